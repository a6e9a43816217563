#ifndef LUMEQ_PLACEDSHAPE_H
#define LUMEQ_PLACEDSHAPE_H

#include "Geometry/BoundingBox.h"

#include <QMatrix4x4>
#include <QVector3D>

class Geometry;
class Intersection;
class Ray;

// A shape set into its parent's space by an affine placement (scale,
// rotation, translation): answers the shape's questions in the parent's
// space. The placement is rounded to float once; an identity placement
// passes every question straight through, so that an unplaced shape gives
// exactly the answers it gives on its own. Only reads; safe from every
// thread at once.
class PlacedShape
{
public:
    PlacedShape(const Geometry* shape, const QMatrix4x4& placement);

    const Geometry* shape() const { return placed; }
    bool isIdentity() const { return identity; }
    // The placement as it was given, before rounding.
    const QMatrix4x4& placement() const { return matrix; }

    // The ray's parameter is the same in both spaces, so hits compare
    // across shapes; the normal is the unit outward normal in this space.
    bool intersect(const Ray& ray, Intersection& intersection) const;
    // The same hit if it lies on the segment from the origin to origin +
    // direction (t <= 1).
    bool intersectSegment(const Ray& ray, Intersection& intersection) const;
    bool contains(const QVector3D& point) const;
    // The box around the placed shape's box.
    BoundingBox boundingBox() const;
    QVector3D randomPoint() const;
    QVector3D farthestPoint(const QVector3D& direction) const;
    // Where the shape's own origin lands.
    QVector3D centre() const;

    QVector3D toShape(const QVector3D& point) const;
    QVector3D fromShape(const QVector3D& point) const;

private:
    QVector3D linearToShape(const QVector3D& vector) const;
    // A hit in the shape's space, carried out into this one.
    Intersection fromShape(const Intersection& local) const;

    const Geometry* placed;
    QMatrix4x4 matrix;
    bool identity;
    // Rows of the 3x4 placement and of its inverse, and the matrix that
    // carries normals out of the shape (the inverse's transpose).
    float forward[3][4];
    float inverse[3][4];
};

#endif
