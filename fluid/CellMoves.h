#ifndef LUMEQ_CELLMOVES_H
#define LUMEQ_CELLMOVES_H

#include <cstddef>
#include <vector>

class NeighbourGrid;
struct Particle;

// The cell each particle moves into during a step, and the moves made in
// the grid's lists afterwards. The moves go in index order, as one thread
// would make them, so that every cell list, and with it the order of every
// later sum, is the same whatever the number of threads.
class CellMoves
{
public:
    // Room for this many particles; allocates only when it grows.
    void resize(int count) { cells.resize(std::size_t(count)); }
    int* targets() { return cells.data(); }

    // Runs inside a parallel region, on every thread of it: each thread
    // owns a range of cells and makes, in index order, the moves into and
    // out of its own cells; then every particle records its new cell.
    void apply(Particle* particles, int count, NeighbourGrid& grid) const;

private:
    std::vector<int> cells;
};

#endif
