#include "fluid/NeighbourSnapshot.h"

#include "fluid/NeighbourGrid.h"

NeighbourSnapshot::NeighbourSnapshot(const NeighbourGrid& grid)
    : cellsX(grid.cellCountX())
    , cellsY(grid.cellCountY())
    , cellsZ(grid.cellCountZ())
{
}

void NeighbourSnapshot::resize(int particleCount)
{
    // The per-cell arrays on first use: a snapshot never taken holds none.
    if (cellStart.empty()) {
        cellStart.assign(size_t(cellsX) * cellsY * cellsZ + 1, 0);
        slabStart.assign(size_t(cellsX) + 1, 0);
    }
    const size_t count = particleCount > 0 ? size_t(particleCount) : 0;
    slotParticles.resize(count);
    particleCellSlots.resize(count);
    slotInterior.resize(count);
}

void NeighbourSnapshot::capture(const NeighbourGrid& grid)
{
    // Slabs of constant x are contiguous in slot order: each slab's cells
    // are given their starts within the slab, the slabs are placed one
    // after the other, then the lists are copied in. Three loops, so that
    // a small grid's step waits at few barriers. The loops are shared out
    // when all threads of a team call this.
    const QVector<int>* lists = grid.particleLists();
    const int* counts = grid.particleCounts();
    int* out = slotParticles.data();
    int* start = cellStart.data();
    int* slab = slabStart.data();
    auto inside = [](unsigned at, unsigned cells, int reach) {
        return int(at) >= reach && int(at) + reach < int(cells);
    };
#pragma omp for schedule(static)
    for (unsigned x = 0; x < cellsX; ++x) {
        int next = 0;
        for (unsigned y = 0; y < cellsY; ++y)
            for (unsigned z = 0; z < cellsZ; ++z) {
                start[slotOfCell(x, y, z)] = next;
                next += counts[grid.cellIndex(x, y, z)];
            }
        slab[x + 1] = next;
    }
#pragma omp single
    for (unsigned x = 0; x < cellsX; ++x)
        slab[x + 1] += slab[x];
#pragma omp for schedule(static)
    for (unsigned x = 0; x < cellsX; ++x) {
        const int offset = slab[x];
        const bool insideX = inside(x, cellsX, grid.reachX());
        for (unsigned y = 0; y < cellsY; ++y) {
            const bool insideXY = insideX && inside(y, cellsY, grid.reachY());
            for (unsigned z = 0; z < cellsZ; ++z) {
                const int slot = slotOfCell(x, y, z);
                const int first = start[slot] + offset;
                start[slot] = first;
                const int cell = grid.cellIndex(x, y, z);
                const int count = counts[cell];
                if (count == 0)
                    continue;
                const int* particle = lists[cell].constData();
                const bool interior = insideXY && inside(z, cellsZ, grid.reachZ());
                for (int k = 0; k < count; ++k) {
                    particleCellSlots[size_t(first + k)] = slot;
                    slotInterior[size_t(first + k)] = interior;
                    out[first + k] = particle[k];
                }
            }
        }
    }
    start[cellStart.size() - 1] = slab[cellsX];
}
