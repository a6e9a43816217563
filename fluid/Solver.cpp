/*
 * Defaults for a solver that neither shortens the fluid's longest step nor iterates.
 */
#include "fluid/Solver.h"

#include "fluid/SPH.h"

Solver::~Solver() = default;

float Solver::longestStep(const SPH& fluid) const
{
    return fluid.maxTimeStep();
}

void Solver::lastIterations(int& density, int& divergence) const
{
    density = 0;
    divergence = 0;
}
