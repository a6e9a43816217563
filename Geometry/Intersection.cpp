/*
 * Holds a hit's values as given; a default one is all zeros, its normal included.
 */
#include "Geometry/Intersection.h"

Intersection::Intersection()
    : hitPoint(0.0f, 0.0f, 0.0f)
    , hitNormal(0.0f, 0.0f, 0.0f)
    , parameter(0.0f)
{
}

Intersection::Intersection(const QVector3D& point, const QVector3D& normal, float t)
    : hitPoint(point)
    , hitNormal(normal)
    , parameter(t)
{
}
