#ifndef LUMEQ_NEIGHBOURSNAPSHOT_H
#define LUMEQ_NEIGHBOURSNAPSHOT_H

#include <vector>

class NeighbourGrid;

// A copy of the grid's particle lists laid out for fast neighbour walks.
// The lists are stored back to back with z the fastest-varying cell axis, so
// that the cells a neighbour list names for one (x, y) column, which follow
// each other with z ascending, form one contiguous range of slots. Walking
// the ranges of a cell visits the same particles in the same order as
// walking its neighbour-cell list and each cell's particle list.
class NeighbourSnapshot
{
public:
    // A run of consecutive cells in slot order: [firstCell, endCell).
    struct Run
    {
        int firstCell;
        int endCell;
    };

    NeighbourSnapshot(const NeighbourGrid& grid, int particleCount);

    // Makes room for this many particles; allocates only when they grow.
    // Call it outside a parallel region.
    void resize(int particleCount);

    // Copies the present particle lists. Allocates nothing. Called by every
    // thread of a parallel region, it shares the work out among them.
    void capture(const NeighbourGrid& grid);

    // Where a grid cell's particles start in slot order: z fastest, then y,
    // then x.
    int slotOfCell(unsigned x, unsigned y, unsigned z) const { return int(z + cellsZ * (y + cellsY * x)); }

    // Particle index in each slot.
    const int* particles() const { return slotParticles.data(); }
    // For each particle slot, the slot order position of its cell.
    const int* cellSlots() const { return particleCellSlots.data(); }
    // First slot of each cell in slot order, plus the end of the last.
    const int* cellStarts() const { return cellStart.data(); }
    // The runs that stand for a cell's neighbour-cell list, the cell given
    // by its position in slot order.
    const Run* runsBegin(int cellSlot) const { return cellRuns.data() + runStart[cellSlot]; }
    const Run* runsEnd(int cellSlot) const { return cellRuns.data() + runStart[cellSlot + 1]; }

private:
    std::vector<int> slotParticles;
    std::vector<int> particleCellSlots;
    std::vector<int> cellStart;
    std::vector<int> runStart;
    // First slot of each slab of constant x, plus the end of the last.
    std::vector<int> slabStart;
    std::vector<Run> cellRuns;
    unsigned cellsX;
    unsigned cellsY;
    unsigned cellsZ;
};

#endif
