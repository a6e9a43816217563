#include "python/ParameterDict.h"

#include "fluid/FluidParameters.h"

#include <pybind11/stl.h>

#include <charconv>
#include <cstdlib>

namespace py = pybind11;

// A field added to the struct needs its line below; this stops the build
// until it has one.
static_assert(sizeof(FluidParameters) == 88, "FluidParameters has changed: give its new fields a key in ParameterDict");

namespace {

// The shortest decimal that reads back as the same float: 998.29 rather
// than 998.2899780273438, and numpy.float32 of it is the constant itself.
double shortest(float value)
{
    char text[32];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    *written.ptr = '\0';
    return std::strtod(text, nullptr);
}

} // namespace

py::dict ParameterDict::of(const FluidParameters& p)
{
    auto number = [](float value) { return py::float_(shortest(value)); };
    auto vector = [&](const QVector3D& v) { return py::make_tuple(number(v.x()), number(v.y()), number(v.z())); };
    py::dict d;
    d["rest_density"] = number(p.restDensity);
    d["viscosity"] = number(p.viscosity);
    d["stiffness"] = number(p.stiffness);
    d["surface_tension"] = number(p.surfaceTension);
    d["gravity"] = vector(p.gravity);
    d["smoothing_length"] = number(p.smoothingLength);
    d["longest_step"] = number(p.maxTimeStep);
    d["grid_cells"] = py::tuple(py::cast(p.gridCells));
    d["surface_cells"] = py::tuple(py::cast(p.surfaceCells));
    d["solver"] = p.solver == FluidParameters::Solver::Dfsph ? "dfsph" : "wcsph";
    d["density_tolerance"] = number(p.densityTolerance);
    d["divergence_tolerance"] = number(p.divergenceTolerance);
    d["max_density_iterations"] = p.maxDensityIterations;
    d["max_divergence_iterations"] = p.maxDivergenceIterations;
    d["cfl"] = number(p.cfl);
    d["wall_viscosity"] = number(p.wallViscosity);
    return d;
}
