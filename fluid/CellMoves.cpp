/*
 * Carries out a step's cell changes in two phases: every thread scans all particles but edits only
 * its own cells' lists, and the old cells are overwritten only after the barrier, since each scan
 * still reads them.
 */
#include "fluid/CellMoves.h"

#include "fluid/NeighbourGrid.h"
#include "fluid/Particle.h"

#include <omp.h>

void CellMoves::apply(Particle* particles, int count, NeighbourGrid& grid) const
{
    const int* movedTo = cells.data();
    const long long cellTotal = grid.cellCount();
    const int threads = omp_get_num_threads();
    const int own = omp_get_thread_num();
    // Splits the cells into contiguous ranges: with 100 cells and 4 threads, cell 24 belongs to
    // thread 0 and cell 25 to thread 1.
    auto owner = [&](int cell) { return int(cell * threads / cellTotal); };
    for (int i = 0; i < count; ++i) {
        const int from = particles[i].cell;
        const int to = movedTo[i];
        if (to == from)
            continue;
        if (owner(from) == own)
            grid.removeParticle(from, i);
        if (owner(to) == own)
            grid.addParticle(to, i);
    }
#pragma omp barrier
#pragma omp for schedule(static)
    for (int i = 0; i < count; ++i)
        particles[i].cell = movedTo[i];
}
