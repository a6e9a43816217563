#ifndef LUMEQ_SOLVER_H
#define LUMEQ_SOLVER_H

#include "fluid/InstructionSet.h"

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

    // The instruction set of the solver's vector passes; each gives the
    // same bits.
    virtual void setInstructionSet(Lanes::InstructionSet set) = 0;
    virtual Lanes::InstructionSet instructionSet() const = 0;
    // Particles the solver's arrays hold before they must grow.
    virtual int capacity() const = 0;
};

#endif
