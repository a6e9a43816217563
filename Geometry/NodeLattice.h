#ifndef LUMEQ_NODELATTICE_H
#define LUMEQ_NODELATTICE_H

#include "Geometry/BoundingBox.h"

#include <QVector3D>

// The nodes of a regular grid of cells over a box: (cells + 1) nodes on each
// axis, numbered x fastest, then y, then z. A field is sampled at them and
// its surface cut from the samples.
class NodeLattice
{
public:
    // The cell counts must be at least 1.
    NodeLattice(const BoundingBox& bounds, unsigned cellsX, unsigned cellsY, unsigned cellsZ);

    int nodeIndex(unsigned x, unsigned y, unsigned z) const
    {
        return int(x + (cellsX + 1) * (y + (cellsY + 1) * z));
    }
    QVector3D nodePosition(unsigned x, unsigned y, unsigned z) const;
    int nodeCount() const { return int((cellsX + 1) * (cellsY + 1) * (cellsZ + 1)); }

    const BoundingBox& bounds() const { return box; }
    unsigned cellCountX() const { return cellsX; }
    unsigned cellCountY() const { return cellsY; }
    unsigned cellCountZ() const { return cellsZ; }
    QVector3D cellSize() const { return QVector3D(cellSizeX, cellSizeY, cellSizeZ); }

private:
    BoundingBox box;
    unsigned cellsX;
    unsigned cellsY;
    unsigned cellsZ;
    float cellSizeX;
    float cellSizeY;
    float cellSizeZ;
};

#endif
