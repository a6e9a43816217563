#ifndef LUMEQ_INTERSECTION_H
#define LUMEQ_INTERSECTION_H

#include <QVector3D>

// Where a ray meets a surface: the point, the unit outward normal there and
// the ray parameter. t means something only after a hit.
class Intersection
{
public:
    Intersection();
    Intersection(const QVector3D& point, const QVector3D& normal, float t);

    const QVector3D& point() const { return hitPoint; }
    const QVector3D& normal() const { return hitNormal; }
    float t() const { return parameter; }

private:
    QVector3D hitPoint;
    QVector3D hitNormal;
    float parameter;
};

#endif
