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

    const int cells = int(cellsX * cellsY * cellsZ);
    cellNeighbours.resize(cells);
    cellParticles.resize(cells);
    for (unsigned x = 0; x < cellsX; ++x)
        for (unsigned y = 0; y < cellsY; ++y)
            for (unsigned z = 0; z < cellsZ; ++z)
                buildNeighbourList(x, y, z);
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
    return radius > distance;
}

void NeighbourGrid::buildNeighbourList(unsigned cx, unsigned cy, unsigned cz)
{
    const int x0 = std::max(int(cx) - reach[0], 0), x1 = std::min(int(cx) + reach[0] + 1, int(cellsX));
    const int y0 = std::max(int(cy) - reach[1], 0), y1 = std::min(int(cy) + reach[1] + 1, int(cellsY));
    const int z0 = std::max(int(cz) - reach[2], 0), z1 = std::min(int(cz) + reach[2] + 1, int(cellsZ));

    QVector<int>& list = cellNeighbours[cellIndex(cx, cy, cz)];
    for (int x = x0; x < x1; ++x)
        for (int y = y0; y < y1; ++y)
            for (int z = z0; z < z1; ++z)
                if (isNeighbourOffset(x - int(cx), y - int(cy), z - int(cz)))
                    list.append(cellIndex(unsigned(x), unsigned(y), unsigned(z)));
}

int NeighbourGrid::axisCoordinate(float offset, float cellSize, unsigned cells)
{
    const float q = offset / cellSize;
    // Below the box (and NaN) clamps to the first cell, on or beyond the
    // upper face to the last.
    if (!(q >= 1.0f))
        return 0;
    const float last = float(cells - 1);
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
    cellParticles[cell].append(particle);
}

void NeighbourGrid::clearParticles()
{
    for (QVector<int>& list : cellParticles)
        list.resize(0);
}

void NeighbourGrid::removeParticle(int cell, int particle)
{
    QVector<int>& list = cellParticles[cell];
    const int at = list.indexOf(particle);
    if (at < 0)
        return;
    list[at] = list.last();
    list.removeLast();
}
