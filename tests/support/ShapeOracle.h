#ifndef LUMEQ_SHAPEORACLE_H
#define LUMEQ_SHAPEORACLE_H

#include "Geometry/Cube.h"
#include "Geometry/Cylinder.h"
#include "Geometry/Geometry.h"
#include "Geometry/Sphere.h"

#include <QVector3D>

#include <algorithm>
#include <cmath>

// How far a point lies outside one of the unit shapes centred on the
// origin (cube of side 1, cylinder and sphere of radius 0.5), in double
// precision and sharing no code with the shapes: negative inside, 0 on the
// boundary. Tests compare it with their own tolerance.
enum class UnitShape
{
    Cube,
    Cylinder,
    Sphere,
};

inline double shapeExcess(UnitShape shape, double x, double y, double z)
{
    switch (shape) {
    case UnitShape::Cube:
        return std::max({ std::fabs(x), std::fabs(y), std::fabs(z) }) - 0.5;
    case UnitShape::Cylinder:
        return std::max(std::sqrt(x * x + z * z) - 0.5, std::fabs(y) - 0.5);
    case UnitShape::Sphere:
        return std::sqrt(x * x + y * y + z * z) - 0.5;
    }
    return 0.0;
}

inline double shapeExcess(UnitShape shape, const QVector3D& p)
{
    return shapeExcess(shape, p.x(), p.y(), p.z());
}

// The unit shape a container is.
inline UnitShape unitShapeOf(const Geometry* geometry)
{
    if (dynamic_cast<const Cylinder*>(geometry))
        return UnitShape::Cylinder;
    if (dynamic_cast<const Sphere*>(geometry))
        return UnitShape::Sphere;
    return UnitShape::Cube;
}

#endif
