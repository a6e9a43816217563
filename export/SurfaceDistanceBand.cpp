#include "export/SurfaceDistanceBand.h"

#include "fluid/Lanes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Voxels along x per slab: a triangle's widened box spans about two.
const int slabWidth = 8;

// The voxels of the box within `band` of a triangle's bounding box, in the
// box's own numbering; false when there are none or the triangle is not
// finite.
bool reach(const float* corners, float band, const int* lower, const int* extent, int* from, int* to)
{
    for (int a = 0; a < 3; ++a) {
        const float low = std::min({ corners[a], corners[3 + a], corners[6 + a] }) - band;
        const float high = std::max({ corners[a], corners[3 + a], corners[6 + a] }) + band;
        if (!std::isfinite(low) || !std::isfinite(high))
            return false;
        from[a] = std::max(int(std::ceil(low)) - lower[a], 0);
        to[a] = std::min(int(std::floor(high)) - lower[a], extent[a] - 1);
        if (from[a] > to[a])
            return false;
    }
    return true;
}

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

// The squared distance from eight points (x, y, z[lane]) to the segment
// from v along e (invLength2 = 1 / |e|^2, 0 for a point):
// t = clamp((p - v).e / |e|^2, 0, 1), |p - v - t e|^2.
inline __attribute__((always_inline)) Floats8 segmentDistance2(float wx, float wy, const Floats8& wz,
                                                               const float* e, float invLength2)
{
    const Floats8 zero = {}, one = zero + 1.0f;
    Floats8 t = ((wx * e[0] + wy * e[1]) + wz * e[2]) * invLength2;
    t = t > zero ? t : zero;
    t = t < one ? t : one;
    const Floats8 qx = wx - t * e[0];
    const Floats8 qy = wy - t * e[1];
    const Floats8 qz = wz - t * e[2];
    return qx * qx + qy * qy + qz * qz;
}

// Every triangle of the list that reaches slab `slab`, over that slab's
// voxels. A point whose projection onto the triangle's plane falls inside
// the triangle is as far from it as from the plane; any other is nearest
// to one of its edges.
__attribute__((target_clones("avx2", "default"))) void measureSlab(const float* vertices, const int* triangles,
                                                                     int count, int slab, float band,
                                                                     const int* lower, const int* extent,
                                                                     float* squared)
{
    const Floats8 lanes = { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f };
    const Floats8 zero = {};
    const int slabEnd = std::min((slab + 1) * slabWidth, extent[0]) - 1;
    for (int n = 0; n < count; ++n) {
        const float* corner = vertices + 9 * size_t(triangles[n]);
        int from[3], to[3];
        if (!reach(corner, band, lower, extent, from, to))
            continue;
        from[0] = std::max(from[0], slab * slabWidth);
        to[0] = std::min(to[0], slabEnd);
        if (from[0] > to[0])
            continue;

        // Edges e_k from corner k to the next, the normal n = e_0 x -e_2,
        // the unit normal and the inward edge normals m_k = n x e_k.
        float edge[3][3], normal[3], unit[3], inward[3][3], invLength2[3];
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a)
                edge[k][a] = corner[3 * ((k + 1) % 3) + a] - corner[3 * k + a];
        const float back[3] = { -edge[2][0], -edge[2][1], -edge[2][2] };
        cross(edge[0], back, normal);
        const float length = std::sqrt(dot(normal, normal));
        for (int a = 0; a < 3; ++a)
            unit[a] = length > 0.0f ? normal[a] / length : 0.0f;
        for (int k = 0; k < 3; ++k) {
            cross(normal, edge[k], inward[k]);
            const float length2 = dot(edge[k], edge[k]);
            invLength2[k] = length2 > 0.0f ? 1.0f / length2 : 0.0f;
        }

        for (int x = from[0]; x <= to[0]; ++x)
            for (int y = from[1]; y <= to[1]; ++y) {
                float* row = squared + (size_t(x) * size_t(extent[1]) + size_t(y)) * size_t(extent[2]);
                // p - corner k on x and y, the same for the whole row.
                float wx[3], wy[3];
                for (int k = 0; k < 3; ++k) {
                    wx[k] = float(x + lower[0]) - corner[3 * k];
                    wy[k] = float(y + lower[1]) - corner[3 * k + 1];
                }
                for (int z = from[2]; z <= to[2]; z += 8) {
                    // The last eight of the row at most: voxels past the
                    // triangle's reach are measured too, which is harmless.
                    const int first = std::min(z, extent[2] - 8);
                    const Floats8 pz = float(first + lower[2]) + lanes;
                    Floats8 wz[3];
                    for (int k = 0; k < 3; ++k)
                        wz[k] = pz - corner[3 * k + 2];
                    const Floats8 plane = (wx[0] * unit[0] + wy[0] * unit[1]) + wz[0] * unit[2];
                    Floats8 side[3];
                    for (int k = 0; k < 3; ++k)
                        side[k] = (wx[k] * inward[k][0] + wy[k] * inward[k][1]) + wz[k] * inward[k][2];
                    const auto inside = (side[0] > zero) & (side[1] > zero) & (side[2] > zero);
                    Floats8 nearest = segmentDistance2(wx[0], wy[0], wz[0], edge[0], invLength2[0]);
                    for (int k = 1; k < 3; ++k) {
                        const Floats8 d = segmentDistance2(wx[k], wy[k], wz[k], edge[k], invLength2[k]);
                        nearest = d < nearest ? d : nearest;
                    }
                    const Floats8 distance2 = inside ? plane * plane : nearest;
                    const Floats8 kept = Lanes::loadFloats(row + first);
                    Lanes::store(row + first, distance2 < kept ? distance2 : kept);
                }
            }
    }
}

} // namespace

void SurfaceDistanceBand::measure(const float* vertices, int triangleCount, float band)
{
    // The box: the finite triangles' bounds widened by the band, at least
    // eight voxels along z for the eight-wide rows.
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
    extent[2] = std::max(extent[2], 8);
    squared.assign(size_t(extent[0]) * size_t(extent[1]) * size_t(extent[2]), std::numeric_limits<float>::infinity());

    // The triangles of each slab (a counting sort by slab).
    const int slabs = (extent[0] + slabWidth - 1) / slabWidth;
    slabStart.assign(size_t(slabs) + 1, 0);
    auto slabRange = [&](int t, int& first, int& last) {
        int from[3], to[3];
        if (!reach(vertices + 9 * size_t(t), band, lower, extent, from, to))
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
        measureSlab(vertices, slabTriangles.data() + slabStart[size_t(s)], slabStart[size_t(s) + 1] - slabStart[size_t(s)],
                    s, band, lower, extent, squared.data());
}
