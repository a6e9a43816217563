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

    // Whether two cells that lie the given numbers of cells apart on each
    // axis are on each other's neighbour lists (both inside the grid).
    bool isNeighbourOffset(int dx, int dy, int dz) const;
    // How many cells h spans on each axis: no neighbour lies farther.
    int reachX() const { return reach[0]; }
    int reachY() const { return reach[1]; }
    int reachZ() const { return reach[2]; }

    void addParticle(int cell, int particle);
    // Empties every cell's list, keeping the lists' room.
    void clearParticles();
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
    void buildNeighbourList(unsigned cx, unsigned cy, unsigned cz);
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
    float radius;
    int reach[3];
};

#endif
