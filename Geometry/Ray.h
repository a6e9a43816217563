#ifndef LUMEQ_RAY_H
#define LUMEQ_RAY_H

#include <QVector3D>

// A ray with an unnormalised direction: the direction's length is the unit
// of the ray parameter, so t = 1 is the ray's end point.
class Ray
{
public:
    Ray(const QVector3D& origin, const QVector3D& direction);

    const QVector3D& origin() const { return start; }
    const QVector3D& direction() const { return dir; }

private:
    QVector3D start;
    QVector3D dir;
};

#endif
