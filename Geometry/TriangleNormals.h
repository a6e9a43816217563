#ifndef LUMEQ_TRIANGLENORMALS_H
#define LUMEQ_TRIANGLENORMALS_H

#include "Geometry/TrianglePoints.h"

#include <QVector3D>

#include <cstdint>
#include <unordered_map>
#include <vector>

struct TriangleMesh;

// The outward normal of a closed, outward-wound triangle mesh at points on
// or near its surface: the normal of the nearest triangle, or on an edge or
// a corner, where several are as near, their normals summed by area. The
// triangles are sorted into the cells of a sparse grid that their boxes
// meet, so that a point looks only at the triangles of its own cell.
class TriangleNormals
{
public:
    // `cell`: the grid's side, in the mesh's units.
    TriangleNormals(const TriangleMesh& mesh, double cell);

    // The unit normal at `p`; the null vector for a mesh without area.
    QVector3D at(const QVector3D& p) const;

private:
    std::uint64_t keyOf(const QVector3D& p) const;
    // The nearest triangles among `candidates`, their normals summed by area.
    QVector3D nearestNormal(const std::vector<std::uint32_t>& candidates, const QVector3D& p) const;

    const TriangleMesh& mesh;
    TrianglePoints surface;
    double cell;
    // Each triangle's normal, its length twice the triangle's area.
    std::vector<QVector3D> areaNormals;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells;
    std::vector<std::uint32_t> all;
};

#endif
