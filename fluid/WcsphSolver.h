#ifndef LUMEQ_WCSPHSOLVER_H
#define LUMEQ_WCSPHSOLVER_H

#include "fluid/CellMoves.h"
#include "fluid/NeighbourSnapshot.h"
#include "fluid/ParticleLanes.h"
#include "fluid/Solver.h"

#include <QVector3D>

#include <atomic>

class NeighbourGrid;
struct Particle;

// The weakly compressible step: a density pass, then pressure from the
// density by a linear equation of state, viscosity, cohesion and gravity,
// and a semi-implicit Euler move of every particle up to the walls, all in
// one parallel region. The passes run eight or sixteen particles at a time
// over a copy of the particles in neighbour-walk order (ParticleLanes), so
// that every sum keeps its order and its bits on any number of threads.
class WcsphSolver : public Solver
{
public:
    explicit WcsphSolver(const NeighbourGrid& grid);

    bool step(SPH& fluid, float dt) override;
    const char* name() const override { return "wcsph"; }

    void setInstructionSet(Lanes::InstructionSet set) override { lanes.setInstructionSet(set); }
    Lanes::InstructionSet instructionSet() const override { return lanes.instructionSet(); }
    int capacity() const override { return bufferRoom; }

private:
    // Room in the per-particle arrays for the present count.
    void growBuffers(int count);
    // The force pass and the move, on every thread of the step's region.
    void computeAccelerationsAndIntegrate(SPH& fluid, Particle* particles, int count, float dt,
                                          const QVector3D& gLocal, const ParticleLanes::Constants& constants,
                                          std::atomic<bool>& nonFinite);

    NeighbourSnapshot snapshot;
    // The particles in neighbour-walk order, copied at the start of each
    // step so that the walks stream through memory, and the density and
    // force passes over them. Reading these instead of the particles keeps
    // the passes off the particle array but for one write per particle,
    // which is prefetched.
    ParticleLanes lanes;
    CellMoves moves;
    // How many particles the arrays have room for.
    int bufferRoom = 0;
};

#endif
