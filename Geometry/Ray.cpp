/*
 * Stores both vectors as given; a zero direction is accepted here.
 */
#include "Geometry/Ray.h"

Ray::Ray(const QVector3D& origin, const QVector3D& direction)
    : start(origin)
    , dir(direction)
{
}
