#ifndef LUMEQ_NEIGHBOURGRID_H
#define LUMEQ_NEIGHBOURGRID_H

#include "Geometry/BoundingBox.h"

#include <QVector>
#include <QVector3D>

// A uniform grid over the fluid box. Each cell lists the particles registered
// in it and, fixed at construction, every cell whose box comes closer than h
// to its own; a neighbour search walks those lists and applies the exact
// distance test itself.
class NeighbourGrid
{
public:
    NeighbourGrid(const BoundingBox& bounds, unsigned cellsX, unsigned cellsY, unsigned cellsZ, float h);

    NeighbourGrid(const NeighbourGrid&) = delete;
    NeighbourGrid& operator=(const NeighbourGrid&) = delete;

    // Points outside the box go to the nearest cell on each axis.
    int cellIndex(const QVector3D& point) const;
    int cellIndex(unsigned x, unsigned y, unsigned z) const { return int(x + cellsX * (y + cellsY * z)); }

    const QVector<int>& neighbourCells(int cell) const { return cellNeighbours.at(cell); }
    const QVector<int>& particlesInCell(int cell) const { return cellParticles.at(cell); }

    void addParticle(int cell, int particle);
    // Moves the cell's last entry into the freed slot. An index that the
    // cell does not hold leaves the list unchanged.
    void removeParticle(int cell, int particle);

    // Whole-grid read access for the passes: one list per cell.
    const QVector<int>* neighbourLists() const { return cellNeighbours.constData(); }
    const QVector<int>* particleLists() const { return cellParticles.constData(); }

    int cellCount() const { return cellParticles.size(); }
    unsigned cellCountX() const { return cellsX; }
    unsigned cellCountY() const { return cellsY; }
    unsigned cellCountZ() const { return cellsZ; }
    QVector3D cellSize() const { return QVector3D(cellSizeX, cellSizeY, cellSizeZ); }
    const BoundingBox& bounds() const { return box; }

private:
    void buildNeighbourList(unsigned cx, unsigned cy, unsigned cz, float h);
    static int axisCoordinate(float offset, float cellSize, unsigned cells);

    QVector<QVector<int>> cellNeighbours;
    QVector<QVector<int>> cellParticles;
    BoundingBox box;
    unsigned cellsX;
    unsigned cellsY;
    unsigned cellsZ;
    float cellSizeX;
    float cellSizeY;
    float cellSizeZ;
};

#endif
