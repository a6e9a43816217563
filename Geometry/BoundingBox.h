#ifndef LUMEQ_BOUNDINGBOX_H
#define LUMEQ_BOUNDINGBOX_H

#include <QVector3D>

// An axis-aligned box given by its lower and upper corner.
class BoundingBox
{
public:
    BoundingBox();
    BoundingBox(const QVector3D& min, const QVector3D& max);

    const QVector3D& min() const { return lower; }
    const QVector3D& max() const { return upper; }

private:
    QVector3D lower;
    QVector3D upper;
};

#endif
