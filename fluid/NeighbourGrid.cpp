/*
 * Sorts particle indices into the cells of a box and decides which cells can hold particles within
 * h of one another. The constructor works out the column stencil once, and neighbourCells()
 * expands the runs that forEachNeighbourRun() makes from it. cellCounts mirrors the size of each
 * cell's list, so adding, removing and clearing change both together. Particles are not tracked as
 * they move: removal needs the cell they were added to.
 */
#include "fluid/NeighbourGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

NeighbourGrid::NeighbourGrid(const BoundingBox& bounds, unsigned cellsX, unsigned cellsY, unsigned cellsZ, float h)
    : box(bounds)
    , cellsX(cellsX)
    , cellsY(cellsY)
    , cellsZ(cellsZ)
    , cellSizeX((bounds.max().x() - bounds.min().x()) / float(cellsX))
    , cellSizeY((bounds.max().y() - bounds.min().y()) / float(cellsY))
    , cellSizeZ((bounds.max().z() - bounds.min().z()) / float(cellsZ))
    , radius(h)
{
    // How many cells h spans on each axis.
    reach[0] = int(std::ceil(h / cellSizeX));
    reach[1] = int(std::ceil(h / cellSizeY));
    reach[2] = int(std::ceil(h / cellSizeZ));

    cellParticles.resize(int(cellsX * cellsY * cellsZ));
    cellCounts.assign(size_t(cellParticles.size()), 0);
    for (int dx = -reach[0]; dx <= reach[0]; ++dx)
        for (int dy = -reach[1]; dy <= reach[1]; ++dy) {
            // Stays -1 when even dz = 0 is too far away. isNeighbourOffset() reads reach, the cell
            // sizes and radius, so these must be set before this loop.
            int zReach = -1;
            while (zReach < reach[2] && isNeighbourOffset(dx, dy, zReach + 1))
                ++zReach;
            columnReaches.push_back(zReach);
        }
}

bool NeighbourGrid::isNeighbourOffset(int dx, int dy, int dz) const
{
    dx = std::abs(dx);
    dy = std::abs(dy);
    dz = std::abs(dz);
    if (dx > reach[0] || dy > reach[1] || dz > reach[2])
        return false;
    // Gap between two cells along one axis: the cells strictly between them.
    auto gap = [](int delta, float size) { return delta == 0 ? 0.0f : float(delta - 1) * size; };
    const float gx = gap(dx, cellSizeX);
    const float gy = gap(dy, cellSizeY);
    const float gz = gap(dz, cellSizeZ);
    const float distance = std::sqrt(gx * gx + gy * gy + gz * gz);
    // With h = 0.09 and cells of 0.05, an offset of 2 along one axis leaves a gap of 0.05 and
    // counts; 3 leaves 0.10 and does not.
    return radius > distance;
}

QVector<int> NeighbourGrid::neighbourCells(int cell) const
{
    QVector<int> list;
    forEachNeighbourRun(cell, [&](int first, int last) {
        // Cells of one column lie cellsX * cellsY apart.
        for (int c = first; c <= last; c += int(cellsX * cellsY))
            list.append(c);
    });
    return list;
}

int NeighbourGrid::axisCoordinate(float offset, float cellSize, unsigned cells)
{
    const float q = offset / cellSize;
    // Below the box (and NaN) clamps to the first cell, on or beyond the
    // upper face to the last.
    if (!(q >= 1.0f))
        return 0;
    const float last = float(cells - 1);
    // Compared as floats before the conversion, because converting a float beyond int's range is
    // undefined.
    if (q >= last)
        return int(cells - 1);
    return int(q);
}

int NeighbourGrid::cellIndex(const QVector3D& point) const
{
    const QVector3D& min = box.min();
    const int x = axisCoordinate(point.x() - min.x(), cellSizeX, cellsX);
    const int y = axisCoordinate(point.y() - min.y(), cellSizeY, cellsY);
    const int z = axisCoordinate(point.z() - min.z(), cellSizeZ, cellsZ);
    return cellIndex(unsigned(x), unsigned(y), unsigned(z));
}

void NeighbourGrid::addParticle(int cell, int particle)
{
    // Duplicates are not checked: a particle added twice is listed twice, and one removal drops
    // one entry.
    cellParticles[cell].append(particle);
    ++cellCounts[size_t(cell)];
}

void NeighbourGrid::clearParticles()
{
    for (QVector<int>& list : cellParticles)
        list.resize(0);
    std::fill(cellCounts.begin(), cellCounts.end(), 0);
}

void NeighbourGrid::removeParticle(int cell, int particle)
{
    QVector<int>& list = cellParticles[cell];
    const int at = list.indexOf(particle);
    if (at < 0)
        return;
    // This changes the list's order, and with it the order in which walks meet the cell's
    // particles.
    list[at] = list.last();
    list.removeLast();
    --cellCounts[size_t(cell)];
}
