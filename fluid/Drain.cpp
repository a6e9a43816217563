/*
 * Splits a position's offset from the lowest point into parts along and across downward, which
 * must have unit length.
 */
#include "fluid/Drain.h"

Drain::Drain(const QVector3D& lowestPoint, const QVector3D& down, float radius, float depth)
    : lowest(lowestPoint)
    , downward(down)
    , discRadius(radius)
    , slab(depth)
{
}

bool Drain::takes(const QVector3D& position) const
{
    const QVector3D towardsDrain = lowest - position;
    const float above = QVector3D::dotProduct(towardsDrain, downward);
    const QVector3D across = towardsDrain - above * downward;
    // Positions below the point make above negative and pass the slab test.
    return above < slab && across.lengthSquared() < discRadius * discRadius;
}
