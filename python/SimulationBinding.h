#ifndef LUMEQ_SIMULATIONBINDING_H
#define LUMEQ_SIMULATIONBINDING_H

#include "export/ScriptedRun.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <filesystem>
#include <memory>

// lumeq.Simulation: a ScriptedRun as Python sees it. Arguments become the
// core's types and arrays numpy's; a refusal raises ValueError, a liquid
// that blew up FloatingPointError and a failed write OSError, each with the
// run's one line. Stepping, the surface and writing let other Python
// threads run meanwhile, and a call on the same simulation from one of
// them is refused until they are done.
class SimulationBinding
{
public:
    SimulationBinding(const std::filesystem::path& nameOrPath, const pybind11::object& threads);
    ~SimulationBinding();

    // `dt` None: the scene's longest step. Ctrl+C stops between steps.
    void step(long long count, const pybind11::object& dt);
    double time() const;
    long long stepCount() const;
    int particleCount() const;
    std::string name() const;

    pybind11::array_t<float> positions() const;
    pybind11::array_t<float> velocities() const;
    pybind11::array_t<float> densities() const;
    pybind11::array_t<float> pressures() const;

    void tilt(float degrees, const pybind11::object& axis);
    void pour(float rate);
    void drain(bool on);
    // `centre` None lifts the ball out; `radius` None keeps its size.
    void push(const pybind11::object& centre, const pybind11::object& radius);

    // (vertices, triangles, normals) as a lumeq.Surface.
    pybind11::object surface();
    // Returns the frame number written.
    int exportFrame(const std::filesystem::path& folder, const pybind11::object& formats, bool withSurface,
                    bool overwrite);
    pybind11::dict parameters() const;
    std::string repr() const;

private:
    // Raises the exception that goes with the run's last outcome.
    [[noreturn]] void raise(ScriptedRun::Outcome outcome) const;
    // Refuses a call while another thread's call is under way.
    void checkIdle() const;

    std::unique_ptr<ScriptedRun> run;
    bool busy = false;
};

#endif
