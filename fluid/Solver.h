#ifndef LUMEQ_SOLVER_H
#define LUMEQ_SOLVER_H

#include "fluid/InstructionSet.h"
#include "fluid/StepFigures.h"

#include <vector>

class SPH;

// How the liquid moves in one step: its densities and forces, the motion
// of every particle up to the walls, and the grid's cell lists brought up
// to date. The fluid calls it once per step, after the hand's touches;
// each solver keeps its own per-particle data.
class Solver
{
public:
    virtual ~Solver();

    // Advances every particle of `fluid` by dt seconds. Returns false when
    // some particle's position or velocity is no longer finite.
    virtual bool step(SPH& fluid, float dt) = 0;

    // The scene files' name of the solver.
    virtual const char* name() const = 0;
    // The longest next step the solver allows the liquid as it stands now,
    // at most the fluid's longest step.
    virtual float longestStep(const SPH& fluid) const;
    // The iterations of the last step (none for a solver that does not
    // iterate); the fluid adds the step's length and density error.
    virtual void lastIterations(int& density, int& divergence) const;

    // The particles were put back at their start: what the solver carries
    // from step to step starts again, so that the steps after it are those
    // after the start.
    virtual void restart() {}
    // The particles at these indices, in this order, are the only ones
    // left, now at indices 0, 1, 2, ...
    virtual void keepParticles(const std::vector<int>& kept) { (void)kept; }
    // Particles were added, taken away or put elsewhere between steps.
    virtual void particlesMoved() {}

    // The instruction set of the solver's vector passes; each gives the
    // same bits.
    virtual void setInstructionSet(Lanes::InstructionSet set) = 0;
    virtual Lanes::InstructionSet instructionSet() const = 0;
    // Particles the solver's arrays hold before they must grow.
    virtual int capacity() const = 0;
};

#endif
