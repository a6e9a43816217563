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
{
    const int cells = int(cellsX * cellsY * cellsZ);
    cellNeighbours.resize(cells);
    cellParticles.resize(cells);
    for (unsigned x = 0; x < cellsX; ++x)
        for (unsigned y = 0; y < cellsY; ++y)
            for (unsigned z = 0; z < cellsZ; ++z)
                buildNeighbourList(x, y, z, h);
}

void NeighbourGrid::buildNeighbourList(unsigned cx, unsigned cy, unsigned cz, float h)
{
    // How many cells h spans on each axis.
    const int rx = int(std::ceil(h / cellSizeX));
    const int ry = int(std::ceil(h / cellSizeY));
    const int rz = int(std::ceil(h / cellSizeZ));

    const int x0 = std::max(int(cx) - rx, 0), x1 = std::min(int(cx) + rx + 1, int(cellsX));
    const int y0 = std::max(int(cy) - ry, 0), y1 = std::min(int(cy) + ry + 1, int(cellsY));
    const int z0 = std::max(int(cz) - rz, 0), z1 = std::min(int(cz) + rz + 1, int(cellsZ));

    // Gap between two cells along one axis: the cells strictly between them.
    auto gap = [](int a, int b, float size) {
        const int delta = std::abs(a - b);
        return delta == 0 ? 0.0f : float(delta - 1) * size;
    };

    QVector<int>& list = cellNeighbours[cellIndex(cx, cy, cz)];
    for (int x = x0; x < x1; ++x) {
        const float gx = gap(x, int(cx), cellSizeX);
        for (int y = y0; y < y1; ++y) {
            const float gy = gap(y, int(cy), cellSizeY);
            for (int z = z0; z < z1; ++z) {
                const float gz = gap(z, int(cz), cellSizeZ);
                const float distance = std::sqrt(gx * gx + gy * gy + gz * gz);
                if (h > distance)
                    list.append(cellIndex(unsigned(x), unsigned(y), unsigned(z)));
            }
        }
    }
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

void NeighbourGrid::removeParticle(int cell, int particle)
{
    QVector<int>& list = cellParticles[cell];
    const int at = list.indexOf(particle);
    if (at < 0)
        return;
    list[at] = list.last();
    list.removeLast();
}
