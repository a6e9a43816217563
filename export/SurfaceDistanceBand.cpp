#include "export/SurfaceDistanceBand.h"

#include "fluid/Lanes.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <limits>

namespace {

using Triangle = SurfaceDistanceBand::Triangle;

// Voxels along x per slab: a triangle's widened box spans about two.
const int slabWidth = 8;
// Stage 1 measures exactly the voxels this near to a triangle.
const float exactReach = 1.0f;
// Room before and after the arrays of nearest points: stage 2 reads the
// neighbours of a whole row of eight, one voxel beyond the box at its
// first and last.
const size_t pad = 8;

float dot(const float* u, const float* v)
{
    return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
}

void cross(const float* u, const float* v, float* out)
{
    out[0] = u[1] * v[2] - u[2] * v[1];
    out[1] = u[2] * v[0] - u[0] * v[2];
    out[2] = u[0] * v[1] - u[1] * v[0];
}

// The edges, the normal n = e_0 x -e_2, the unit normal and the inward edge
// normals m_k = n x e_k of the triangle with these corners.
void describe(const float* corners, Triangle& t)
{
    for (int k = 0; k < 3; ++k)
        for (int a = 0; a < 3; ++a) {
            t.corner[k][a] = corners[3 * k + a];
            t.edge[k][a] = corners[3 * ((k + 1) % 3) + a] - corners[3 * k + a];
        }
    const float back[3] = { -t.edge[2][0], -t.edge[2][1], -t.edge[2][2] };
    float normal[3];
    cross(t.edge[0], back, normal);
    const float length = std::sqrt(dot(normal, normal));
    for (int a = 0; a < 3; ++a)
        t.unit[a] = length > 0.0f ? normal[a] / length : 0.0f;
    for (int k = 0; k < 3; ++k) {
        cross(normal, t.edge[k], t.inward[k]);
        const float length2 = dot(t.edge[k], t.edge[k]);
        t.invLength2[k] = length2 > 0.0f ? 1.0f / length2 : 0.0f;
    }
}

// The voxels of the box within `band` of a triangle's bounding box, in the
// box's own numbering; false when there are none or the triangle is not
// finite.
bool reach(const Triangle& t, float band, const int* lower, const int* extent, int* from, int* to)
{
    for (int a = 0; a < 3; ++a) {
        const float low = std::min({ t.corner[0][a], t.corner[1][a], t.corner[2][a] }) - band;
        const float high = std::max({ t.corner[0][a], t.corner[1][a], t.corner[2][a] }) + band;
        if (!std::isfinite(low) || !std::isfinite(high))
            return false;
        from[a] = std::max(int(std::ceil(low)) - lower[a], 0);
        to[a] = std::min(int(std::floor(high)) - lower[a], extent[a] - 1);
        if (from[a] > to[a])
            return false;
    }
    return true;
}

// The squared distance from points (x, y, z) to the segment from a corner
// along edge e, given w = p - corner (w_z per point; V is float or eight
// lanes): t = clamp(w.e / |e|^2, 0, 1), |w - t e|^2.
template <typename V>
inline __attribute__((always_inline)) V segmentDistance2(float wx, float wy, const V& wz, const float* e,
                                                         float invLength2)
{
    const V zero = V {}, one = zero + 1.0f;
    V t = ((wx * e[0] + wy * e[1]) + wz * e[2]) * invLength2;
    t = t > zero ? t : zero;
    t = t < one ? t : one;
    const V qx = wx - t * e[0];
    const V qy = wy - t * e[1];
    const V qz = wz - t * e[2];
    return qx * qx + qy * qy + qz * qz;
}

// The squared distance from points (x, y, z) to the triangle. A point whose
// projection onto the triangle's plane falls inside the triangle is as far
// from it as from the plane; any other is nearest to one of its edges.
template <typename V>
inline __attribute__((always_inline)) V distance2(const Triangle& t, float x, float y, const V& z)
{
    float wx[3], wy[3];
    V wz[3];
    for (int k = 0; k < 3; ++k) {
        wx[k] = x - t.corner[k][0];
        wy[k] = y - t.corner[k][1];
        wz[k] = z - t.corner[k][2];
    }
    const V zero = V {};
    const V plane = (wx[0] * t.unit[0] + wy[0] * t.unit[1]) + wz[0] * t.unit[2];
    V side[3];
    for (int k = 0; k < 3; ++k)
        side[k] = (wx[k] * t.inward[k][0] + wy[k] * t.inward[k][1]) + wz[k] * t.inward[k][2];
    const auto inside = (side[0] > zero) & (side[1] > zero) & (side[2] > zero);
    V nearest = segmentDistance2(wx[0], wy[0], wz[0], t.edge[0], t.invLength2[0]);
    for (int k = 1; k < 3; ++k) {
        const V d = segmentDistance2(wx[k], wy[k], wz[k], t.edge[k], t.invLength2[k]);
        nearest = d < nearest ? d : nearest;
    }
    return inside ? plane * plane : nearest;
}

// Stage 1 for one slab: every triangle of its list over the slab's voxels
// within exactReach of the triangle's bounding box. Triangles come in index
// order and a tie keeps the first.
__attribute__((target_clones("avx2", "default"))) void measureSlab(const Triangle* triangles, const int* list,
                                                                     int count, int slab, const int* lower,
                                                                     const int* extent, float* squared,
                                                                     int* nearest)
{
    const Floats8 lanes = { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f };
    const int slabEnd = std::min((slab + 1) * slabWidth, extent[0]) - 1;
    for (int n = 0; n < count; ++n) {
        const Triangle& t = triangles[list[n]];
        int from[3], to[3];
        if (!reach(t, exactReach, lower, extent, from, to))
            continue;
        from[0] = std::max(from[0], slab * slabWidth);
        to[0] = std::min(to[0], slabEnd);
        const Ints8 index = Ints8 {} + list[n];
        for (int x = from[0]; x <= to[0]; ++x)
            for (int y = from[1]; y <= to[1]; ++y) {
                const size_t row = (size_t(x) * size_t(extent[1]) + size_t(y)) * size_t(extent[2]);
                for (int z = from[2]; z <= to[2]; z += 8) {
                    // The last eight of the row at most: voxels past the
                    // triangle's reach are measured too, which is harmless.
                    const size_t first = row + size_t(std::min(z, extent[2] - 8));
                    const Floats8 pz = float(std::min(z, extent[2] - 8) + lower[2]) + lanes;
                    const Floats8 d = distance2(t, float(x + lower[0]), float(y + lower[1]), pz);
                    const Floats8 kept = Lanes::loadFloats(squared + first);
                    const Ints8 keptIndex = Lanes::loadInts(nearest + first);
                    const Ints8 closer = d < kept;
                    Lanes::store(squared + first, closer ? d : kept);
                    Lanes::store(nearest + first, closer ? index : keptIndex);
                }
            }
    }
}

// The point of the triangle nearest to p, by the same cases as distance2.
void closestPoint(const Triangle& t, const float* p, float* out)
{
    float w[3][3];
    for (int k = 0; k < 3; ++k)
        for (int a = 0; a < 3; ++a)
            w[k][a] = p[a] - t.corner[k][a];
    bool inside = true;
    for (int k = 0; k < 3; ++k)
        inside = inside && dot(w[k], t.inward[k]) > 0.0f;
    if (inside) {
        const float plane = dot(w[0], t.unit);
        for (int a = 0; a < 3; ++a)
            out[a] = p[a] - plane * t.unit[a];
        return;
    }
    float best = std::numeric_limits<float>::infinity();
    for (int k = 0; k < 3; ++k) {
        const float s = std::min(std::max(dot(w[k], t.edge[k]) * t.invLength2[k], 0.0f), 1.0f);
        float q[3];
        for (int a = 0; a < 3; ++a)
            q[a] = w[k][a] - s * t.edge[k][a];
        const float d = dot(q, q);
        if (d < best) {
            best = d;
            for (int a = 0; a < 3; ++a)
                out[a] = p[a] - q[a];
        }
    }
}

// Stage 2 for one plane of constant x inside the box's outer layer, eight
// voxels of a row at a time: each voxel farther than stage 1's exact reach
// takes the nearest of its 26 neighbours' nearest points, if nearer. Every
// point is on the surface, so no distance comes out too short.
__attribute__((target_clones("avx2", "default"))) void growPlane(int x, const int* lower, const int* extent,
                                                                   float exact, const float* squared,
                                                                   const float* const* point, float* grownSquared,
                                                                   float* const* grownPoint)
{
    const Floats8 lanes = { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f };
    const size_t strideY = size_t(extent[2]);
    const size_t strideX = size_t(extent[1]) * strideY;
    const float px = float(x + lower[0]);
    for (int y = 1; y + 1 < extent[1]; ++y) {
        const float py = float(y + lower[1]);
        for (int z = 0; z < extent[2]; z += 8) {
            const size_t at = size_t(x) * strideX + size_t(y) * strideY + size_t(z);
            const Floats8 start = Lanes::loadFloats(squared + at);
            Floats8 best = start;
            Floats8 nearest[3];
            for (int a = 0; a < 3; ++a)
                nearest[a] = Lanes::loadFloats(point[a] + at);
            const Ints8 open = start >= exact;
            if (Lanes::maskBits(open) != 0) {
                const Floats8 pz = float(z + lower[2]) + lanes;
                // The neighbours' rows; a row's first and last voxels take
                // their z - 1 and z + 1 from the rows before and after it,
                // whose points are as much on the surface.
                for (int dx = -1; dx <= 1; ++dx)
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dz = -1; dz <= 1; ++dz) {
                            const std::ptrdiff_t offset = std::ptrdiff_t(dx) * std::ptrdiff_t(strideX)
                                + std::ptrdiff_t(dy) * std::ptrdiff_t(strideY) + dz;
                            if (offset == 0)
                                continue;
                            const size_t from = size_t(std::ptrdiff_t(at) + offset);
                            const Floats8 qx = Lanes::loadFloats(point[0] + from);
                            const Floats8 qy = Lanes::loadFloats(point[1] + from);
                            const Floats8 qz = Lanes::loadFloats(point[2] + from);
                            const Floats8 ex = px - qx, ey = py - qy, ez = pz - qz;
                            const Floats8 d = ex * ex + ey * ey + ez * ez;
                            const Ints8 closer = (d < best) & open;
                            best = closer ? d : best;
                            nearest[0] = closer ? qx : nearest[0];
                            nearest[1] = closer ? qy : nearest[1];
                            nearest[2] = closer ? qz : nearest[2];
                        }
            }
            Lanes::store(grownSquared + at, best);
            for (int a = 0; a < 3; ++a)
                Lanes::store(grownPoint[a] + at, nearest[a]);
        }
    }
}

} // namespace

void SurfaceDistanceBand::measure(const float* vertices, int triangleCount, float band)
{
    triangles.resize(size_t(std::max(triangleCount, 0)));
    Triangle* triangle = triangles.data();
#pragma omp parallel for schedule(static)
    for (int t = 0; t < triangleCount; ++t)
        describe(vertices + 9 * size_t(t), triangle[t]);

    // The box: the finite triangles' bounds widened by the band. Its outer
    // layer lies a band away from every triangle.
    float low[3], high[3];
    for (int a = 0; a < 3; ++a) {
        low[a] = std::numeric_limits<float>::max();
        high[a] = -low[a];
    }
    bool any = false;
    for (int t = 0; t < triangleCount; ++t) {
        const float* corner = vertices + 9 * size_t(t);
        bool finite = true;
        for (int c = 0; c < 9; ++c)
            finite = finite && std::isfinite(corner[c]);
        if (!finite)
            continue;
        any = true;
        for (int c = 0; c < 3; ++c)
            for (int a = 0; a < 3; ++a) {
                low[a] = std::min(low[a], corner[3 * c + a]);
                high[a] = std::max(high[a], corner[3 * c + a]);
            }
    }
    if (!any) {
        std::fill(lower, lower + 3, 0);
        std::fill(extent, extent + 3, 0);
        squared.clear();
        return;
    }
    for (int a = 0; a < 3; ++a) {
        lower[a] = int(std::floor(low[a] - band));
        extent[a] = int(std::ceil(high[a] + band)) - lower[a] + 1;
    }
    // Rows of whole eights along z, for stage 2's eight-wide steps.
    extent[2] = (extent[2] + 7) / 8 * 8;
    const size_t voxels = size_t(extent[0]) * size_t(extent[1]) * size_t(extent[2]);
    squared.assign(voxels, std::numeric_limits<float>::infinity());
    nearest.assign(voxels, -1);

    // The triangles of each slab (a counting sort by slab, in index order).
    const int slabs = (extent[0] + slabWidth - 1) / slabWidth;
    slabStart.assign(size_t(slabs) + 1, 0);
    auto slabRange = [&](int t, int& first, int& last) {
        int from[3], to[3];
        if (!reach(triangle[t], exactReach, lower, extent, from, to))
            return false;
        first = from[0] / slabWidth;
        last = to[0] / slabWidth;
        return true;
    };
    int first = 0, last = 0;
    for (int t = 0; t < triangleCount; ++t)
        if (slabRange(t, first, last))
            for (int s = first; s <= last; ++s)
                ++slabStart[size_t(s) + 1];
    for (int s = 0; s < slabs; ++s)
        slabStart[size_t(s) + 1] += slabStart[size_t(s)];
    slabTriangles.resize(size_t(slabStart.back()));
    std::vector<int> next(slabStart.begin(), slabStart.end() - 1);
    for (int t = 0; t < triangleCount; ++t)
        if (slabRange(t, first, last))
            for (int s = first; s <= last; ++s)
                slabTriangles[size_t(next[size_t(s)]++)] = t;

#pragma omp parallel for schedule(dynamic, 1)
    for (int s = 0; s < slabs; ++s)
        measureSlab(triangle, slabTriangles.data() + slabStart[size_t(s)],
                    slabStart[size_t(s) + 1] - slabStart[size_t(s)], s, lower, extent, squared.data(), nearest.data());

    // Each voxel's nearest point on its nearest triangle, where it has one.
    for (int a = 0; a < 3; ++a)
        nearestPoint[a].assign(voxels + 2 * pad, std::numeric_limits<float>::infinity());
    const int* nearestTriangle = nearest.data();
#pragma omp parallel for schedule(static)
    for (int x = 0; x < extent[0]; ++x)
        for (int y = 0; y < extent[1]; ++y)
            for (int z = 0; z < extent[2]; ++z) {
                const size_t at = (size_t(x) * size_t(extent[1]) + size_t(y)) * size_t(extent[2]) + size_t(z);
                float q[3] = { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::infinity() };
                if (nearestTriangle[at] >= 0) {
                    const float p[3] = { float(x + lower[0]), float(y + lower[1]), float(z + lower[2]) };
                    closestPoint(triangle[nearestTriangle[at]], p, q);
                }
                for (int a = 0; a < 3; ++a)
                    nearestPoint[a][pad + at] = q[a];
            }
    for (float reached = exactReach; reached < band; reached += 1.0f)
        grow(exactReach * exactReach);
}

void SurfaceDistanceBand::grow(float exact)
{
    // The outer layer lies a band away from every triangle: it is copied.
    grownSquared = squared;
    for (int a = 0; a < 3; ++a)
        grownPoint[a] = nearestPoint[a];
    const float* point[3] = { nearestPoint[0].data() + pad, nearestPoint[1].data() + pad,
                              nearestPoint[2].data() + pad };
    float* grown[3] = { grownPoint[0].data() + pad, grownPoint[1].data() + pad, grownPoint[2].data() + pad };
#pragma omp parallel for schedule(dynamic, 1)
    for (int x = 1; x < extent[0] - 1; ++x)
        growPlane(x, lower, extent, exact, squared.data(), point, grownSquared.data(), grown);
    squared.swap(grownSquared);
    for (int a = 0; a < 3; ++a)
        nearestPoint[a].swap(grownPoint[a]);
}
