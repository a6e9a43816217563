#ifndef LUMEQ_TESTS_MESHCASES_H
#define LUMEQ_TESTS_MESHCASES_H

#include "Geometry/TriangleMesh.h"

#include <QVector3D>

#include <map>
#include <tuple>

// Small helpers that build test meshes out of others.

// Every vertex mapped through p -> scale * p + offset.
inline TriangleMesh transformed(TriangleMesh mesh, float scale, const QVector3D& offset)
{
    for (QVector3D& v : mesh.vertices)
        v = scale * v + offset;
    return mesh;
}

// Both meshes in one, with vertices at the same position joined, as a
// reader joins them.
inline TriangleMesh joined(const TriangleMesh& a, const TriangleMesh& b)
{
    TriangleMesh out;
    std::map<std::tuple<float, float, float>, unsigned int> indexOf;
    for (const TriangleMesh* part : { &a, &b })
        for (const TriangleMesh::Triangle& t : part->triangles) {
            TriangleMesh::Triangle mapped;
            for (int k = 0; k < 3; ++k) {
                const QVector3D& v = part->vertices[t[k]];
                const auto inserted =
                    indexOf.emplace(std::make_tuple(v.x(), v.y(), v.z()), unsigned(out.vertices.size()));
                if (inserted.second)
                    out.vertices.push_back(v);
                mapped[k] = inserted.first->second;
            }
            out.triangles.push_back(mapped);
        }
    return out;
}

#endif
