#ifndef LUMEQ_SURFACESAMPLER_H
#define LUMEQ_SURFACESAMPLER_H

#include <QVector3D>

#include <vector>

class PlacedShape;
struct TriangleMesh;

// Points on a shape's surface about `spacing` apart, evenly, with about one
// point per spacing^2 of area: where a wall's boundary particles sit.
//
// The analytic shapes follow their own parametrisation: a box has a grid
// on each face that runs on across its edges and corners, a cylinder rings
// on its side whose end rings are also its caps' rims, with rings inside
// the caps, and a sphere rings between two poles spaced along a meridian.
// A mesh is covered by Poisson-disk sampling of its triangles by area
// (SampleElimination), evened out by Lloyd's method on its surface
// (SurfaceRelaxation): neither sees its vertices or its edges.
class SurfaceSampler
{
public:
    // Random candidates per point kept on a mesh.
    static constexpr int candidatesPerPoint = 5;

    // The placed shape's surface, in the placed space: even on the placed
    // surface, with the placement's scale along each of the shape's axes
    // taken into account (its turn and move keep distances). A shape of no
    // known kind gives no points.
    static std::vector<QVector3D> sample(const PlacedShape& shape, float spacing);
    // The same surface moved `offset` along its outward normal (inward
    // when negative): a box, a cylinder and a sphere grown by 2 offset
    // along each axis (an ellipsoid's offset only approximately), a mesh's
    // points each moved along its triangle's normal. A shape thinner than
    // twice an inward offset collapses onto its middle.
    static std::vector<QVector3D> sample(const PlacedShape& shape, float spacing, float offset);

    // The unit shapes stretched by `scale` along their own axes, in the
    // stretched space (a sphere of diameter 1 becomes an ellipsoid of
    // diameters `scale`).
    static std::vector<QVector3D> sphere(const QVector3D& scale, float spacing);
    static std::vector<QVector3D> cube(const QVector3D& scale, float spacing);
    static std::vector<QVector3D> cylinder(const QVector3D& scale, float spacing);
    // The triangles, in their own space: round(area / spacing^2) points,
    // at least one, the same every time.
    static std::vector<QVector3D> mesh(const TriangleMesh& mesh, float spacing);
};

#endif
