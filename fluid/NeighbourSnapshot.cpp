#include "fluid/NeighbourSnapshot.h"

#include "fluid/NeighbourGrid.h"

NeighbourSnapshot::NeighbourSnapshot(const NeighbourGrid& grid)
    : cellStart(size_t(grid.cellCount()) + 1, 0)
    , slabStart(size_t(grid.cellCountX()) + 1, 0)
    , cellsX(grid.cellCountX())
    , cellsY(grid.cellCountY())
    , cellsZ(grid.cellCountZ())
{
}

void NeighbourSnapshot::resize(int particleCount)
{
    const size_t count = particleCount > 0 ? size_t(particleCount) : 0;
    slotParticles.resize(count);
    particleCellSlots.resize(count);
}

void NeighbourSnapshot::capture(const NeighbourGrid& grid)
{
    // Slabs of constant x are contiguous in slot order: count each slab's
    // particles, place the slabs one after the other, then fill them. The
    // loops are shared out when all threads of a team call this.
    const QVector<int>* lists = grid.particleLists();
    int* out = slotParticles.data();
    int* start = cellStart.data();
    int* slab = slabStart.data();
#pragma omp for schedule(static)
    for (unsigned x = 0; x < cellsX; ++x) {
        int count = 0;
        for (unsigned y = 0; y < cellsY; ++y)
            for (unsigned z = 0; z < cellsZ; ++z)
                count += lists[grid.cellIndex(x, y, z)].size();
        slab[x + 1] = count;
    }
#pragma omp single
    for (unsigned x = 0; x < cellsX; ++x)
        slab[x + 1] += slab[x];
#pragma omp for schedule(static)
    for (unsigned x = 0; x < cellsX; ++x) {
        int next = slab[x];
        for (unsigned y = 0; y < cellsY; ++y)
            for (unsigned z = 0; z < cellsZ; ++z) {
                const int slot = slotOfCell(x, y, z);
                start[slot] = next;
                const QVector<int>& list = lists[grid.cellIndex(x, y, z)];
                const int* particle = list.constData();
                const int count = list.size();
                for (int k = 0; k < count; ++k) {
                    particleCellSlots[size_t(next)] = slot;
                    out[next++] = particle[k];
                }
            }
    }
    start[cellStart.size() - 1] = slab[cellsX];
}
