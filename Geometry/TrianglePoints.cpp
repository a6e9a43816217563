/*
 * Sums the mesh's triangle areas once in the constructor; draw() searches those running sums to
 * pick triangles in proportion to their area. nearestOn() uses none of the sums and works on a
 * triangle's corners alone. Both read the mesh through a reference, so it has to outlive this
 * object and keep its triangles as they were at construction.
 */
#include "Geometry/TrianglePoints.h"

#include "Geometry/TriangleMesh.h"

#include <algorithm>
#include <cmath>
#include <random>

TrianglePoints::TrianglePoints(const TriangleMesh& mesh)
    : mesh(mesh)
    , total(0.0)
{
    cumulativeArea.reserve(mesh.triangles.size());
    for (size_t t = 0; t < mesh.triangles.size(); ++t) {
        total += 0.5 * double(mesh.areaNormal(t).length());
        cumulativeArea.push_back(total);
    }
}

void TrianglePoints::draw(int count, std::uint64_t seed, std::vector<QVector3D>& points,
                          std::vector<std::uint32_t>& triangles) const
{
    points.clear();
    triangles.clear();
    // Both lists stay empty for a mesh without triangles or area; written as a negation, the test
    // also catches a NaN total.
    if (cumulativeArea.empty() || !(total > 0.0))
        return;
    std::mt19937_64 generator(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    points.reserve(size_t(count));
    triangles.reserve(size_t(count));
    for (int k = 0; k < count; ++k) {
        const double pick = unit(generator) * total;
        // The first sum above `pick` marks the triangle, so one without area is passed over: areas
        // 1, 0, 3 give sums 1, 1, 4, and a pick of 1 lands on the third. The min covers a pick
        // rounded up to `total`, where the search returns the end.
        const size_t t = std::min(size_t(std::upper_bound(cumulativeArea.begin(), cumulativeArea.end(), pick)
                                         - cumulativeArea.begin()),
                                  cumulativeArea.size() - 1);
        // Without the root the points would crowd towards `a`: r1 must stay below 0.5 in only a
        // quarter of the draws, as the half-size triangle at `a` holds a quarter of the area.
        const double r1 = std::sqrt(unit(generator)), r2 = unit(generator);
        const TriangleMesh::Triangle& corners = mesh.triangles[t];
        const QVector3D& a = mesh.vertices[corners[0]];
        const QVector3D& b = mesh.vertices[corners[1]];
        const QVector3D& c = mesh.vertices[corners[2]];
        QVector3D p;
        for (int axis = 0; axis < 3; ++axis)
            p[axis] = float((1.0 - r1) * double(a[axis]) + r1 * (1.0 - r2) * double(b[axis]) + r1 * r2 * double(c[axis]));
        points.push_back(p);
        triangles.push_back(std::uint32_t(t));
    }
}

QVector3D TrianglePoints::nearestOn(std::uint32_t triangle, const QVector3D& p) const
{
    // Ericson, Real-Time Collision Detection, 5.1.5: which of the corner,
    // edge and face regions the point projects into, by barycentric signs.
    const TriangleMesh::Triangle& corners = mesh.triangles[triangle];
    const QVector3D a = mesh.vertices[corners[0]], b = mesh.vertices[corners[1]], c = mesh.vertices[corners[2]];
    const QVector3D ab = b - a, ac = c - a, ap = p - a;
    const float d1 = QVector3D::dotProduct(ab, ap), d2 = QVector3D::dotProduct(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f)
        return a;
    const QVector3D bp = p - b;
    const float d3 = QVector3D::dotProduct(ab, bp), d4 = QVector3D::dotProduct(ac, bp);
    if (d3 >= 0.0f && d4 <= d3)
        return b;
    const float vc = d1 * d4 - d3 * d2;
    // d1 - d3 is the squared length of ab. For a = (0,0,0), b = (4,0,0), c = (0,4,0) and p =
    // (1,-1,0), d1 is 4 and d3 is -12, which gives a quarter of ab: (1,0,0).
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
        return a + d1 / (d1 - d3) * ab;
    const QVector3D cp = p - c;
    const float d5 = QVector3D::dotProduct(ab, cp), d6 = QVector3D::dotProduct(ac, cp);
    if (d6 >= 0.0f && d5 <= d6)
        return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
        return a + d2 / (d2 - d6) * ac;
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f)
        return b + (d4 - d3) / ((d4 - d3) + (d5 - d6)) * (c - b);
    const float denominator = 1.0f / (va + vb + vc);
    return a + ab * (vb * denominator) + ac * (vc * denominator);
}
