#ifndef LUMEQ_SURFACETESTFIELDS_H
#define LUMEQ_SURFACETESTFIELDS_H

#include "Geometry/ImplicitSurface.h"

#include <QVector3D>

#include <cmath>

// Fields with known zero levels for the polygoniser tests.

// Positive inside a ball, gradient pointing away from the centre (towards
// lower values), as the fluid's field does.
class BallField : public ImplicitSurface
{
public:
    BallField(const QVector3D& centre, float radius) : centre(centre), radius(radius) {}

    void evaluate(const QVector3D& point, float& value, QVector3D& gradient) const override
    {
        const QVector3D r = point - centre;
        value = radius - r.length();
        gradient = r;
    }

    QVector3D centre;
    float radius;
};

// Positive below the plane z = height, negative above it.
class SlabField : public ImplicitSurface
{
public:
    explicit SlabField(float height) : height(height) {}

    void evaluate(const QVector3D& point, float& value, QVector3D& gradient) const override
    {
        value = height - point.z();
        gradient = QVector3D(0.0f, 0.0f, 1.0f);
    }

    float height;
};

// Returns a value that encodes the position, so a test can tell which point
// each node was sampled at.
class CoordinateField : public ImplicitSurface
{
public:
    void evaluate(const QVector3D& point, float& value, QVector3D& gradient) const override
    {
        value = point.x() + 10.0f * point.y() + 100.0f * point.z();
        gradient = point;
    }
};

// Only points with x below `limit` and z below `height` are inside.
class CornerField : public ImplicitSurface
{
public:
    CornerField(float limit, float height) : limit(limit), height(height) {}

    void evaluate(const QVector3D& point, float& value, QVector3D& gradient) const override
    {
        value = (point.x() < limit && point.z() < height) ? 1.0f : -1.0f;
        gradient = QVector3D(1.0f, 0.0f, 1.0f);
    }

    float limit;
    float height;
};

#endif
