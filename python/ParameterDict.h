#ifndef LUMEQ_PARAMETERDICT_H
#define LUMEQ_PARAMETERDICT_H

#include <pybind11/pybind11.h>

struct FluidParameters;

// Simulation.parameters: every field of FluidParameters under its
// scene-file key in snake case (maxTimeStep is longestStep there), the one
// place that names them for Python. Values are in the struct's units, the
// tolerances fractions rather than the file's per cent; numbers are Python
// floats and ints, vectors and cell counts tuples of three, the solver its
// scene-file name.
class ParameterDict
{
public:
    static pybind11::dict of(const FluidParameters& parameters);
};

#endif
