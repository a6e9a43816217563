/*
 * Stores the two corners as given; the default box is the origin alone.
 */
#include "Geometry/BoundingBox.h"

BoundingBox::BoundingBox()
    : lower(0.0f, 0.0f, 0.0f)
    , upper(0.0f, 0.0f, 0.0f)
{
}

BoundingBox::BoundingBox(const QVector3D& min, const QVector3D& max)
    : lower(min)
    , upper(max)
{
}
