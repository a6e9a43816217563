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
    // Every cell's count is put at its place in slot order, the slot
    // ranges follow as running sums slab by slab (slabs of constant x are
    // contiguous in slot order), then the lists are copied in. The grid is
    // read in its own order, x fastest, so that its lists are read one
    // after the other. The loops are shared out when all threads of a team
    // call this.
    const QVector<int>* lists = grid.particleLists();
    const int* counts = grid.particleCounts();
    int* out = slotParticles.data();
    int* start = cellStart.data();
    int* slab = slabStart.data();
#pragma omp for schedule(static)
    for (unsigned z = 0; z < cellsZ; ++z)
        for (unsigned y = 0; y < cellsY; ++y) {
            const int* row = counts + grid.cellIndex(0, y, z);
            for (unsigned x = 0; x < cellsX; ++x)
                start[slotOfCell(x, y, z)] = row[x];
        }
#pragma omp for schedule(static)
    for (unsigned x = 0; x < cellsX; ++x) {
        const int* count = start + slotOfCell(x, 0, 0);
        int total = 0;
        for (unsigned c = 0; c < cellsY * cellsZ; ++c)
            total += count[c];
        slab[x + 1] = total;
    }
#pragma omp single
    for (unsigned x = 0; x < cellsX; ++x)
        slab[x + 1] += slab[x];
#pragma omp for schedule(static)
    for (unsigned x = 0; x < cellsX; ++x) {
        int* count = start + slotOfCell(x, 0, 0);
        int next = slab[x];
        for (unsigned c = 0; c < cellsY * cellsZ; ++c) {
            const int particles = count[c];
            count[c] = next;
            next += particles;
        }
    }
    auto inside = [](unsigned at, unsigned cells, int reach) {
        return int(at) >= reach && int(at) + reach < int(cells);
    };
#pragma omp for schedule(static)
    for (unsigned z = 0; z < cellsZ; ++z)
        for (unsigned y = 0; y < cellsY; ++y) {
            const bool insideYZ = inside(y, cellsY, grid.reachY()) && inside(z, cellsZ, grid.reachZ());
            const int rowStart = grid.cellIndex(0, y, z);
            for (unsigned x = 0; x < cellsX; ++x) {
                const int count = counts[rowStart + int(x)];
                if (count == 0)
                    continue;
                const int slot = slotOfCell(x, y, z);
                const int* particle = lists[rowStart + int(x)].constData();
                const int first = start[slot];
                const bool interior = insideYZ && inside(x, cellsX, grid.reachX());
                for (int k = 0; k < count; ++k) {
                    particleCellSlots[size_t(first + k)] = slot;
                    slotInterior[size_t(first + k)] = interior;
                    out[first + k] = particle[k];
                }
            }
        }
    start[cellStart.size() - 1] = slab[cellsX];
}
