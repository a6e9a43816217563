#ifndef LUMEQ_NEIGHBOURSNAPSHOT_H
#define LUMEQ_NEIGHBOURSNAPSHOT_H

#include "fluid/NeighbourGrid.h"

#include <vector>

// A copy of the grid's particle lists laid out for fast neighbour walks.
// The lists are stored back to back with z the fastest-varying cell axis, so
// that the neighbour cells of one (x, y) column, which a walk takes one
// after the other with z ascending, form one contiguous range of slots.
// Walking those ranges visits the same particles in the same order as
// walking the neighbour cells and each cell's particle list.
class NeighbourSnapshot
{
public:
    explicit NeighbourSnapshot(const NeighbourGrid& grid);

    // Sizes the arrays for this many particles; allocates only when they
    // grow (and the per-cell arrays the first time). Call it before
    // capture(), outside a parallel region.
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
    // For each particle slot, whether its cell lies at least the grid's
    // reach away from every face of the grid, so that every neighbour
    // cell lies inside it.
    const unsigned char* interiorSlots() const { return slotInterior.data(); }
    // First slot of each cell in slot order, plus the end of the last.
    const int* cellStarts() const { return cellStart.data(); }

    // Calls visit(firstSlot, endSlot) for each run of slots that a walk
    // from the cell at the given slot order position takes, in walk order.
    template <typename Visit>
    void forEachNeighbourRange(const NeighbourGrid& grid, int cellSlot, Visit visit) const
    {
        const unsigned z = unsigned(cellSlot) % cellsZ;
        const unsigned y = unsigned(cellSlot) / cellsZ % cellsY;
        const unsigned x = unsigned(cellSlot) / (cellsZ * cellsY);
        const int* start = cellStart.data();
        grid.forEachNeighbourRun(grid.cellIndex(x, y, z), [&](int firstCell, int lastCell) {
            const int first = slotOfCell(unsigned(firstCell) % cellsX, unsigned(firstCell) / cellsX % cellsY,
                                         unsigned(firstCell) / (cellsX * cellsY));
            // The run's cells follow each other in slot order.
            visit(start[first], start[first + (lastCell - firstCell) / int(cellsX * cellsY) + 1]);
        });
    }

    unsigned cellCountX() const { return cellsX; }
    unsigned cellCountY() const { return cellsY; }
    unsigned cellCountZ() const { return cellsZ; }

private:
    std::vector<int> slotParticles;
    std::vector<int> particleCellSlots;
    std::vector<unsigned char> slotInterior;
    std::vector<int> cellStart;
    // First slot of each slab of constant x, plus the end of the last.
    std::vector<int> slabStart;
    unsigned cellsX;
    unsigned cellsY;
    unsigned cellsZ;
};

#endif
