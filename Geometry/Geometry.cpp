/*
 * Supplies the base behaviour: intersect ends the program unless overridden, and intersectSegment
 * runs it into a local so that a rejected hit never reaches the caller.
 */
#include "Geometry/Geometry.h"

#include "Geometry/Intersection.h"

#include <QtGlobal>

Geometry::~Geometry() = default;

bool Geometry::intersect(const Ray&, Intersection&) const
{
    qFatal("Not impemented");
    return false;
}

bool Geometry::intersectSegment(const Ray& ray, Intersection& intersection) const
{
    Intersection hit;
    if (!intersect(ray, hit) || hit.t() > 1.0f)
        return false;
    intersection = hit;
    return true;
}
