#ifndef LUMEQ_TRIANGLEMESH_H
#define LUMEQ_TRIANGLEMESH_H

#include "Geometry/BoundingBox.h"

#include <QVector3D>

#include <array>
#include <vector>

// A triangle soup with shared vertices: three vertex indices per triangle,
// counter-clockwise seen from outside once the mesh is oriented.
struct TriangleMesh
{
    using Triangle = std::array<unsigned int, 3>;

    std::vector<QVector3D> vertices;
    std::vector<Triangle> triangles;

    bool isEmpty() const { return triangles.empty(); }

    // The box of the vertices that triangles use; an empty mesh gives the
    // default box at the origin.
    BoundingBox boundingBox() const;

    // Sum of the tetrahedra from a point to each triangle, in double:
    // positive when a closed mesh's triangles face outwards. For a closed
    // mesh the point does not matter; the box's centre keeps rounding small.
    double signedVolume() const;
    // The same over a subset of the triangles, about `centre`.
    double signedVolume(const std::vector<unsigned int>& subset, const QVector3D& centre) const;

    // Moves the box's centre to the origin and scales uniformly so that the
    // largest extent is 1: the mesh then lies in [-0.5, 0.5]^3 as the
    // built-in shapes do. A mesh without extent is left as it is.
    void fitIntoUnitBox();

    // Turns every triangle around, which turns the whole surface inside out.
    void flip();

    // The outward normal of a triangle scaled by twice its area.
    QVector3D areaNormal(size_t triangle) const;

    // The generalised winding number at p: 1 inside a closed, outward mesh,
    // 0 outside, 1/2 on a face. Exact up to rounding but costs a pass over
    // every triangle.
    double windingNumber(const QVector3D& p) const;
    // The same over a subset of the triangles.
    double windingNumber(const QVector3D& p, const std::vector<unsigned int>& subset) const;
};

#endif
