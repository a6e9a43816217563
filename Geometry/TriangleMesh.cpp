/*
 * Measures a triangle mesh (box, signed volume, area normals, winding numbers) and recentres,
 * rescales or flips it in place. Each measurement is computed afresh from the vertices and
 * indices, so it follows edits at once, and every index must be below the vertex count. Corner
 * order sets the sign of volumes, normals and winding numbers, so flip() negates all three.
 */
#include "Geometry/TriangleMesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Double-precision vector: float corners are widened before they are subtracted, so differences
// and products lose less to rounding.
struct Vec
{
    double x, y, z;
};

Vec toVec(const QVector3D& v)
{
    return Vec{ double(v.x()), double(v.y()), double(v.z()) };
}

Vec sub(const Vec& a, const Vec& b)
{
    return Vec{ a.x - b.x, a.y - b.y, a.z - b.z };
}

double dot(const Vec& a, const Vec& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec cross(const Vec& a, const Vec& b)
{
    return Vec{ a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}

double length(const Vec& a)
{
    return std::sqrt(dot(a, a));
}

// Solid angle of triangle abc seen from the origin (Van Oosterom and
// Strackee): tan(Ω/2) = a·(b×c) / (|a||b||c| + (a·b)|c| + (a·c)|b| + (b·c)|a|).
double solidAngle(const Vec& a, const Vec& b, const Vec& c)
{
    const double la = length(a), lb = length(b), lc = length(c);
    const double numerator = dot(a, cross(b, c));
    // In the triangle's plane Ω is 0, or on the triangle itself the mean of
    // the +-2π on its two sides.
    if (numerator == 0.0)
        return 0.0;
    const double denominator = la * lb * lc + dot(a, b) * lc + dot(a, c) * lb + dot(b, c) * la;
    // atan2 keeps the quadrant when the denominator is negative, so angles beyond π come out
    // right. Corners on the three unit axes give atan2(1, 1) = π/4, so Ω = π/2, an eighth of the
    // full 4π.
    return 2.0 * std::atan2(numerator, denominator);
}

} // namespace

BoundingBox TriangleMesh::boundingBox() const
{
    // Without this the infinite starting bounds below would be returned, lower above upper.
    if (triangles.empty())
        return BoundingBox();
    const float inf = std::numeric_limits<float>::infinity();
    QVector3D lower(inf, inf, inf);
    QVector3D upper(-inf, -inf, -inf);
    for (const Triangle& t : triangles)
        for (unsigned int index : t) {
            const QVector3D& v = vertices[index];
            for (int a = 0; a < 3; ++a) {
                lower[a] = std::min(lower[a], v[a]);
                upper[a] = std::max(upper[a], v[a]);
            }
        }
    return BoundingBox(lower, upper);
}

double TriangleMesh::signedVolume() const
{
    const BoundingBox box = boundingBox();
    const Vec o = toVec(0.5f * (box.min() + box.max()));
    // V = Σ (a-o)·((b-o)×(c-o)) / 6 over the triangles abc.
    double sum = 0.0;
    for (const Triangle& t : triangles) {
        const Vec a = sub(toVec(vertices[t[0]]), o), b = sub(toVec(vertices[t[1]]), o),
                  c = sub(toVec(vertices[t[2]]), o);
        // Each term is six times a tetrahedron's signed volume: corners at the three unit axes
        // about a zero o give 1, hence 1/6.
        sum += dot(a, cross(b, c));
    }
    return sum / 6.0;
}

double TriangleMesh::signedVolume(const std::vector<unsigned int>& subset, const QVector3D& centre) const
{
    // A subset is usually an open surface, whose sum depends on the centre; sums of separate
    // subsets add up to the whole only about the same one.
    const Vec o = toVec(centre);
    double sum = 0.0;
    for (unsigned int i : subset) {
        const Triangle& t = triangles[i];
        const Vec a = sub(toVec(vertices[t[0]]), o), b = sub(toVec(vertices[t[1]]), o),
                  c = sub(toVec(vertices[t[2]]), o);
        sum += dot(a, cross(b, c));
    }
    return sum / 6.0;
}

void TriangleMesh::fitIntoUnitBox()
{
    const BoundingBox box = boundingBox();
    double centre[3];
    double extent = 0.0;
    for (int a = 0; a < 3; ++a) {
        centre[a] = 0.5 * (double(box.min()[a]) + double(box.max()[a]));
        extent = std::max(extent, double(box.max()[a]) - double(box.min()[a]));
    }
    // A zero extent would divide by zero, and an infinite one would give a scale of 0.
    if (!(extent > 0.0) || !std::isfinite(extent))
        return;
    const double scale = 1.0 / extent;
    // Vertices that no triangle uses move too, though they did not count towards the box. With x
    // from 2 to 6 as the largest extent, centre 4 and scale 0.25 send 2 to -0.5 and 6 to 0.5.
    for (QVector3D& v : vertices)
        for (int a = 0; a < 3; ++a)
            v[a] = float((double(v[a]) - centre[a]) * scale);
}

void TriangleMesh::flip()
{
    for (Triangle& t : triangles)
        std::swap(t[1], t[2]);
}

QVector3D TriangleMesh::areaNormal(size_t triangle) const
{
    const Triangle& t = triangles[triangle];
    const Vec a = toVec(vertices[t[0]]), b = toVec(vertices[t[1]]), c = toVec(vertices[t[2]]);
    // Legs of length 1 at a right angle give length 1, twice the area 0.5; a triangle without area
    // gives a null vector. Left unnormalised, sums of these weight each triangle by its area.
    const Vec n = cross(sub(b, a), sub(c, a));
    return QVector3D(float(n.x), float(n.y), float(n.z));
}

double TriangleMesh::windingNumber(const QVector3D& p) const
{
    // w(p) = Σ Ω_i(p) / 4π over the triangles.
    const Vec q = toVec(p);
    // The angles are signed: seen from outside a closed mesh, near and far sides cancel, while
    // from inside they add up to 4π.
    double sum = 0.0;
    for (const Triangle& t : triangles)
        sum += solidAngle(sub(toVec(vertices[t[0]]), q), sub(toVec(vertices[t[1]]), q),
                          sub(toVec(vertices[t[2]]), q));
    return sum / (4.0 * M_PI);
}

double TriangleMesh::windingNumber(const QVector3D& p, const std::vector<unsigned int>& subset) const
{
    const Vec q = toVec(p);
    double sum = 0.0;
    // Separate subsets' results at the same p add up to the whole mesh's number, so a partial sum
    // need not be near 0 or 1.
    for (unsigned int i : subset) {
        const Triangle& t = triangles[i];
        sum += solidAngle(sub(toVec(vertices[t[0]]), q), sub(toVec(vertices[t[1]]), q),
                          sub(toVec(vertices[t[2]]), q));
    }
    return sum / (4.0 * M_PI);
}
