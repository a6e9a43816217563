#include "fluid/BoundaryGrid.h"

#include "fluid/CubicSplineKernel.h"

#include <algorithm>
#include <cmath>

BoundaryGrid::BoundaryGrid(const NeighbourGrid& neighbourGrid)
    : grid(neighbourGrid)
    , cellsX(neighbourGrid.cellCountX())
    , cellsY(neighbourGrid.cellCountY())
    , cellsZ(neighbourGrid.cellCountZ())
{
}

void BoundaryGrid::assign(const std::vector<QVector3D>& points, const std::vector<float>& volumes)
{
    const size_t n = points.size();
    px.resize(n);
    py.resize(n);
    pz.resize(n);
    weights.resize(n);
    pointSlots.resize(n);
    cellStart.assign(size_t(cellsX) * cellsY * cellsZ + 1, 0);
    // A stable counting sort by slot: counts, starts, then the points in
    // their given order.
    const unsigned perColumn = cellsX * cellsY;
    for (size_t k = 0; k < n; ++k) {
        const unsigned cell = unsigned(grid.cellIndex(points[k]));
        pointSlots[k] = slotOfCell(cell % cellsX, cell / cellsX % cellsY, cell / perColumn);
        ++cellStart[size_t(pointSlots[k]) + 1];
    }
    for (size_t s = 1; s < cellStart.size(); ++s)
        cellStart[s] += cellStart[s - 1];
    std::vector<int> next(cellStart.begin(), cellStart.end() - 1);
    for (size_t k = 0; k < n; ++k) {
        const size_t at = size_t(next[size_t(pointSlots[k])]++);
        px[at] = points[k].x();
        py[at] = points[k].y();
        pz[at] = points[k].z();
        weights[at] = volumes[k];
    }
    // The cells whose walks meet a point: those around each cell that
    // holds one (a cell is on another's neighbour list both ways).
    reached.assign(size_t(cellsX) * cellsY * cellsZ, 0);
    for (unsigned x = 0; x < cellsX; ++x)
        for (unsigned y = 0; y < cellsY; ++y)
            for (unsigned z = 0; z < cellsZ; ++z) {
                const int slot = slotOfCell(x, y, z);
                if (cellStart[size_t(slot)] == cellStart[size_t(slot) + 1])
                    continue;
                grid.forEachNeighbourRun(grid.cellIndex(x, y, z), [&](int firstCell, int lastCell) {
                    for (int c = firstCell; c <= lastCell; c += int(perColumn))
                        reached[size_t(c)] = 1;
                });
            }
}

std::vector<float> BoundaryGrid::volumesOf(const std::vector<QVector3D>& points, const NeighbourGrid& grid,
                                           const CubicSplineKernel& kernel)
{
    // The points in a grid of their own, weighed by their index so that
    // each sum can be written back to its point.
    BoundaryGrid sorted(grid);
    std::vector<float> index(points.size());
    for (size_t k = 0; k < points.size(); ++k)
        index[k] = float(k);
    sorted.assign(points, index);
    const float h2 = kernel.supportRadius() * kernel.supportRadius();
    std::vector<float> volumes(points.size(), 0.0f);
    for (int b = 0; b < sorted.count(); ++b) {
        const float xb = sorted.px[size_t(b)], yb = sorted.py[size_t(b)], zb = sorted.pz[size_t(b)];
        float sum = 0.0f;
        sorted.forEachRange(grid.cellIndex(QVector3D(xb, yb, zb)), [&](int first, int end) {
            for (int k = first; k < end; ++k) {
                const float dx = xb - sorted.px[size_t(k)], dy = yb - sorted.py[size_t(k)], dz = zb - sorted.pz[size_t(k)];
                const float r2 = dx * dx + dy * dy + dz * dz;
                if (r2 < h2)
                    sum += kernel.value(std::sqrt(r2));
            }
        });
        // V_b = 1 / sum_k W_bk; the point itself keeps the sum above zero.
        volumes[size_t(sorted.weights[size_t(b)])] = 1.0f / sum;
    }
    return volumes;
}
