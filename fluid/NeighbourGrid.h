#ifndef LUMEQ_NEIGHBOURGRID_H
#define LUMEQ_NEIGHBOURGRID_H

#include "Geometry/BoundingBox.h"

#include <QVector>
#include <QVector3D>

#include <algorithm>
#include <vector>

// A uniform grid over the fluid box. Each cell lists the particles registered
// in it. A cell's neighbour cells, those whose boxes come closer than h to
// its own, are the same offsets for every cell (clipped at the grid's
// faces): a stencil of columns along z, fixed at construction, so that the
// grid holds nothing per cell but the particle lists. A neighbour search
// walks those cells and applies the exact distance test itself.
class NeighbourGrid
{
public:
    NeighbourGrid(const BoundingBox& bounds, unsigned cellsX, unsigned cellsY, unsigned cellsZ, float h);

    NeighbourGrid(const NeighbourGrid&) = delete;
    NeighbourGrid& operator=(const NeighbourGrid&) = delete;

    // Points outside the box go to the nearest cell on each axis.
    int cellIndex(const QVector3D& point) const;
    int cellIndex(unsigned x, unsigned y, unsigned z) const { return int(x + cellsX * (y + cellsY * z)); }

    // The cell's neighbour cells, itself included, in the order every walk
    // takes them: x, then y, then z ascending.
    QVector<int> neighbourCells(int cell) const;
    // The same cells without building a list: visit(firstCell, lastCell)
    // for each run of neighbour cells along z (cell indices of one column,
    // z ascending, both ends included), in walk order.
    template <typename Visit>
    void forEachNeighbourRun(int cell, Visit visit) const;
    const QVector<int>& particlesInCell(int cell) const { return cellParticles.at(cell); }

    // Whether two cells that lie the given numbers of cells apart on each
    // axis are on each other's neighbour lists (both inside the grid).
    bool isNeighbourOffset(int dx, int dy, int dz) const;
    // How many cells h spans on each axis: no neighbour lies farther.
    int reachX() const { return reach[0]; }
    int reachY() const { return reach[1]; }
    int reachZ() const { return reach[2]; }
    // For cells dx and dy apart on x and y (within the reaches), the largest
    // z offset that is still a neighbour, or -1 when none is. The offsets
    // that are neighbours are those up to it: the gap grows with |dz|.
    int columnReach(int dx, int dy) const
    {
        return columnReaches[size_t((dx + reach[0]) * (2 * reach[1] + 1) + dy + reach[1])];
    }

    void addParticle(int cell, int particle);
    // Empties every cell's list, keeping the lists' room.
    void clearParticles();
    // Moves the cell's last entry into the freed slot. An index that the
    // cell does not hold leaves the list unchanged.
    void removeParticle(int cell, int particle);

    // Whole-grid read access for the passes: one list per cell, and the
    // lists' sizes side by side, so that counting the particles cell by
    // cell does not visit every list.
    const QVector<int>* particleLists() const { return cellParticles.constData(); }
    const int* particleCounts() const { return cellCounts.data(); }

    int cellCount() const { return cellParticles.size(); }
    unsigned cellCountX() const { return cellsX; }
    unsigned cellCountY() const { return cellsY; }
    unsigned cellCountZ() const { return cellsZ; }
    QVector3D cellSize() const { return QVector3D(cellSizeX, cellSizeY, cellSizeZ); }
    const BoundingBox& bounds() const { return box; }

private:
    static int axisCoordinate(float offset, float cellSize, unsigned cells);

    QVector<QVector<int>> cellParticles;
    std::vector<int> cellCounts;
    // columnReach() for every (dx, dy) within the reaches, dx major.
    std::vector<int> columnReaches;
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

template <typename Visit>
void NeighbourGrid::forEachNeighbourRun(int cell, Visit visit) const
{
    const int cx = int(unsigned(cell) % cellsX);
    const int cy = int(unsigned(cell) / cellsX % cellsY);
    const int cz = int(unsigned(cell) / (cellsX * cellsY));
    const int x0 = std::max(cx - reach[0], 0), x1 = std::min(cx + reach[0], int(cellsX) - 1);
    const int y0 = std::max(cy - reach[1], 0), y1 = std::min(cy + reach[1], int(cellsY) - 1);
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y) {
            const int zReach = columnReach(x - cx, y - cy);
            if (zReach < 0)
                continue;
            const int z0 = std::max(cz - zReach, 0), z1 = std::min(cz + zReach, int(cellsZ) - 1);
            visit(cellIndex(unsigned(x), unsigned(y), unsigned(z0)), cellIndex(unsigned(x), unsigned(y), unsigned(z1)));
        }
}

#endif
