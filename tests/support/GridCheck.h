#ifndef LUMEQ_GRIDCHECK_H
#define LUMEQ_GRIDCHECK_H

#include "fluid/SPH.h"

#include <sstream>
#include <string>
#include <vector>

// Whether the neighbour grid matches the particles exactly: every listed
// index is a particle, listed once, in the cell its `cell` field names, and
// that cell is the one its position lies in. Returns the first mismatch, or
// an empty string.
inline std::string gridMismatch(const SPH& fluid)
{
    const ParticleStore& store = fluid.particleStore();
    const NeighbourGrid& grid = fluid.grid();
    const int count = store.count();
    std::vector<int> listedIn(size_t(count), -1);
    std::ostringstream out;
    for (int cell = 0; cell < grid.cellCount(); ++cell) {
        for (const int j : grid.particlesInCell(cell)) {
            if (j < 0 || j >= count) {
                out << "cell " << cell << " lists index " << j;
                return out.str();
            }
            if (listedIn[size_t(j)] >= 0) {
                out << "particle " << j << " listed in cells " << listedIn[size_t(j)] << " and " << cell;
                return out.str();
            }
            listedIn[size_t(j)] = cell;
        }
    }
    for (int i = 0; i < count; ++i) {
        const Particle& p = store[i];
        if (listedIn[size_t(i)] != p.cell) {
            out << "particle " << i << " names cell " << p.cell << " but is listed in " << listedIn[size_t(i)];
            return out.str();
        }
        if (grid.cellIndex(p.position) != p.cell) {
            out << "particle " << i << " names cell " << p.cell << " but lies in " << grid.cellIndex(p.position);
            return out.str();
        }
    }
    return std::string();
}

#endif
