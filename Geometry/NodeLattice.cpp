#include "Geometry/NodeLattice.h"

#include <QtGlobal>

NodeLattice::NodeLattice(const BoundingBox& bounds, unsigned cellsX, unsigned cellsY, unsigned cellsZ)
    : box(bounds)
    , cellsX(cellsX)
    , cellsY(cellsY)
    , cellsZ(cellsZ)
{
    // The cell sizes divide by the counts; a caller passing 0 is a bug.
    if (cellsX == 0 || cellsY == 0 || cellsZ == 0)
        qFatal("NodeLattice: every cell count must be at least 1");
    cellSizeX = (box.max().x() - box.min().x()) / float(cellsX);
    cellSizeY = (box.max().y() - box.min().y()) / float(cellsY);
    cellSizeZ = (box.max().z() - box.min().z()) / float(cellsZ);
}

QVector3D NodeLattice::nodePosition(unsigned x, unsigned y, unsigned z) const
{
    // Each product is rounded to a float before the corner is added.
    const float dx = float(x) * cellSizeX;
    const float dy = float(y) * cellSizeY;
    const float dz = float(z) * cellSizeZ;
    return QVector3D(box.min().x() + dx, box.min().y() + dy, box.min().z() + dz);
}
