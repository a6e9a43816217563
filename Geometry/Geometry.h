#ifndef LUMEQ_GEOMETRY_H
#define LUMEQ_GEOMETRY_H

#include "Geometry/BoundingBox.h"
#include "Geometry/MeshData.h"

#include <QVector3D>

class Intersection;
class Ray;

// Base of the unit shapes centred on the origin of their own space: pure
// geometry, which the liquid collides with and the drawing draws.
class Geometry
{
public:
    Geometry() = default;
    virtual ~Geometry();

    // Called from every thread of the fluid's integration pass at once: an
    // override may read only the shape and its arguments.
    virtual bool intersect(const Ray& ray, Intersection& intersection) const;
    // The same hit if it lies on the segment from the origin to origin +
    // direction (t <= 1), else false with `intersection` untouched. A
    // shape may answer this much faster than the unbounded query.
    virtual bool intersectSegment(const Ray& ray, Intersection& intersection) const;
    // Whether the point lies inside the shape or on its boundary; the same
    // threads call it.
    virtual bool contains(const QVector3D& point) const = 0;
    // Whether every segment between two points of the shape stays inside
    // it: then the line from the centre out to a point crosses the
    // boundary once.
    virtual bool isConvex() const { return false; }
    virtual BoundingBox boundingBox() const = 0;
    // The point of the shape farthest along `direction`: where liquid
    // pools when `direction` is down. Where a face or an edge is farthest,
    // its middle.
    virtual QVector3D farthestPoint(const QVector3D& direction) const = 0;
    virtual QVector3D randomPoint() const = 0;
    // The triangles the shape is drawn with, in its own space.
    virtual MeshData drawnMesh() const = 0;

    Geometry(const Geometry&) = delete;
    Geometry& operator=(const Geometry&) = delete;

protected:
    // Maps a value of rand() to [-1, 1); the scale is 2^-31, not 1/RAND_MAX.
    static double unitRandom(int r) { return 2.0 * double(r) * (1.0 / 2147483648.0) - 1.0; }
};

#endif
