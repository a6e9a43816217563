#ifndef LUMEQ_MESHBUILDER_H
#define LUMEQ_MESHBUILDER_H

#include "Geometry/TriangleMesh.h"

#include <QPointF>

#include <vector>

// Closed, outward triangle meshes made from a few numbers, for the example
// scenes and for checking the mesh shape against the analytic ones.
class MeshBuilder
{
public:
    // The solid swept by turning a profile about the y axis. The profile
    // runs from a point on the axis (x = 0) through points off it (x > 0,
    // the radius; y, the height) to another point on the axis. Each point
    // off the axis becomes a ring of `segments` vertices.
    static TriangleMesh revolve(const std::vector<QPointF>& profile, int segments);

    // A sphere of radius 0.5 about the origin with its vertices on the
    // sphere: `rings` rings between the poles, `segments` around.
    static TriangleMesh sphere(int rings, int segments);

    // The cube [-0.5, 0.5]^3, each face cut into `divisions` x `divisions`
    // squares of two triangles.
    static TriangleMesh cube(int divisions);
};

#endif
