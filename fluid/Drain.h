#ifndef LUMEQ_DRAIN_H
#define LUMEQ_DRAIN_H

#include <QVector3D>

// A drain: a small disc at the container's lowest point, where the liquid
// pools. It takes every particle within its radius of the line through
// that point along `down`, and less than `depth` above the point.
class Drain
{
public:
    Drain(const QVector3D& lowestPoint, const QVector3D& down, float radius, float depth);

    bool takes(const QVector3D& position) const;

    const QVector3D& point() const { return lowest; }
    float radius() const { return discRadius; }

private:
    QVector3D lowest;
    QVector3D downward;
    float discRadius;
    float slab;
};

#endif
