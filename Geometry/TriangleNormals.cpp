#include "Geometry/TriangleNormals.h"

#include "Geometry/TriangleMesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

long cellOf(float coordinate, double cell)
{
    return long(std::floor(double(coordinate) / cell));
}

std::uint64_t pack(long x, long y, long z)
{
    // 21 bits an axis: cells far apart may share a key, which costs only
    // triangles that are then too far to be the nearest.
    const std::uint64_t mask = (1u << 21) - 1u;
    return (std::uint64_t(x) & mask) << 42 | (std::uint64_t(y) & mask) << 21 | (std::uint64_t(z) & mask);
}

} // namespace

TriangleNormals::TriangleNormals(const TriangleMesh& triangles, double cellSize)
    : mesh(triangles)
    , surface(triangles)
    , cell(cellSize)
{
    areaNormals.reserve(mesh.triangles.size());
    for (std::uint32_t t = 0; t < std::uint32_t(mesh.triangles.size()); ++t) {
        const TriangleMesh::Triangle& corners = mesh.triangles[t];
        const QVector3D a = mesh.vertices[corners[0]], b = mesh.vertices[corners[1]], c = mesh.vertices[corners[2]];
        areaNormals.push_back(mesh.areaNormal(t));
        all.push_back(t);
        // Every cell the triangle's box meets, widened a little so that a
        // point a hair off the surface still finds it.
        long low[3], high[3];
        for (int axis = 0; axis < 3; ++axis) {
            const float lo = std::min({ a[axis], b[axis], c[axis] }), hi = std::max({ a[axis], b[axis], c[axis] });
            const double margin = 1e-3 * cell;
            low[axis] = cellOf(float(double(lo) - margin), cell);
            high[axis] = cellOf(float(double(hi) + margin), cell);
        }
        for (long x = low[0]; x <= high[0]; ++x)
            for (long y = low[1]; y <= high[1]; ++y)
                for (long z = low[2]; z <= high[2]; ++z)
                    cells[pack(x, y, z)].push_back(t);
    }
}

std::uint64_t TriangleNormals::keyOf(const QVector3D& p) const
{
    return pack(cellOf(p.x(), cell), cellOf(p.y(), cell), cellOf(p.z(), cell));
}

QVector3D TriangleNormals::at(const QVector3D& p) const
{
    const auto found = cells.find(keyOf(p));
    // A point off every cell (far from the surface) asks every triangle.
    const QVector3D sum = nearestNormal(found != cells.end() ? found->second : all, p);
    return sum.isNull() ? sum : sum.normalized();
}

QVector3D TriangleNormals::nearestNormal(const std::vector<std::uint32_t>& candidates, const QVector3D& p) const
{
    std::vector<float> distances(candidates.size());
    float nearest = std::numeric_limits<float>::infinity();
    for (size_t k = 0; k < candidates.size(); ++k) {
        distances[k] = (surface.nearestOn(candidates[k], p) - p).length();
        nearest = std::min(nearest, distances[k]);
    }
    // Triangles that meet at an edge or a corner are all as near to a point
    // on it, up to rounding.
    const float tie = nearest + float(1e-5 * cell);
    QVector3D sum;
    for (size_t k = 0; k < candidates.size(); ++k)
        if (distances[k] <= tie)
            sum += areaNormals[candidates[k]];
    return sum;
}
