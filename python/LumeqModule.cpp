// The Python module `lumeq`: the simulation core without a window, for
// scripts (docs/python.md).

#include "python/SimulationBinding.h"

#include <pybind11/stl/filesystem.h>

namespace py = pybind11;
using namespace pybind11::literals;

// Python runs this body once, when the module is first imported, with the GIL held. The name lumeq
// here must agree with the built library's file name and with the "lumeq" that Surface's module
// and SimulationBinding::surface spell out: a rename in one place alone breaks the import or the
// lookup of Surface. An exception thrown in here makes the import itself fail.
PYBIND11_MODULE(lumeq, module)
{
    module.doc() = "Lumeq's liquid without a window: open a scene, step it, tilt and touch it, read its particles "
                   "and surface as numpy arrays and write its frames as the headless run does.";
    // Fixed when the module is compiled, so a new version number shows in Python only after a
    // rebuild.
    module.attr("__version__") = LUMEQ_VERSION;

    // Made once at import, since SimulationBinding::surface looks the type up under this attribute
    // for every result and passes its values by position: the field order here must stay vertices,
    // triangles, normals. Naming the module makes the type report itself as lumeq.Surface and lets
    // pickle find it again; otherwise namedtuple would have to guess the module from the calling
    // frame.
    module.attr("Surface") = py::module_::import("collections")
                                 .attr("namedtuple")("Surface", "vertices triangles normals", "module"_a = "lumeq");
    // Replaces the text that namedtuple generates. On the shapes: a surface of two triangles has V
    // = 6, so vertices and normals have six rows each and triangles has two.
    module.attr("Surface").attr("__doc__") =
        "The liquid's surface in the world frame: vertices (V x 3 float32, metres), triangles (V/3 x 3 int32 "
        "vertex indices, each turned to face where its normals point) and normals (V x 3 float32, unit). A "
        "triangle soup: every triangle has three vertices of its own.";

    // The Python object owns its SimulationBinding, which is destroyed with it. Arguments that
    // default to None arrive as plain Python objects, so the binding tells "not given" from a
    // number itself. The properties have no setters, and assigning to one raises AttributeError.
    // Each read of an array property calls its getter again and copies every particle, so a script
    // that loops over particles does well to keep the array in a variable. After kw_only, export
    // takes formats, surface and overwrite by name only. The default axis is one tuple made at
    // import and shared by all calls, which works because tuples cannot change.
    py::class_<SimulationBinding>(module, "Simulation",
                                  "One scene's liquid, stepped from Python. Its particles and surface are in the "
                                  "world frame (metres, y up), as in the files the headless run writes.")
        .def(py::init<const std::filesystem::path&, const py::object&>(), "path_or_builtin_name"_a,
             "threads"_a = py::none(),
             "Opens a built-in scene by its name ('Sphere', 'Cube', 'Cylinder', 'Sphere - High resolution'; any "
             "case), a scene file (.json) or a mesh file (as a container half full of 3000 particles). threads: "
             "how many threads step it (None: all cores). Raises ValueError with the command line's one line "
             "if the scene cannot be used.")
        .def("step", &SimulationBinding::step, "n"_a = 1, "dt"_a = py::none(),
             "Makes n steps of dt seconds (None: the scene's longest step, or a divergence-free liquid's own CFL step "
             "at each step, as --headless does). A dt longer than "
             "the longest stable step raises ValueError; a liquid that stops being finite raises "
             "FloatingPointError naming the step, and steps no more. Ctrl+C stops it between steps.")
        .def_property_readonly("time", &SimulationBinding::time, "Seconds of liquid since the start.")
        .def_property_readonly("step_count", &SimulationBinding::stepCount, "Steps made since the start.")
        .def_property_readonly("particle_count", &SimulationBinding::particleCount, "How many particles there are.")
        .def_property_readonly("name", &SimulationBinding::name, "The scene's name.")
        .def_property_readonly("positions", &SimulationBinding::positions,
                               "N x 3 float32: each particle's position in the world (m); a new copy.")
        .def_property_readonly("velocities", &SimulationBinding::velocities,
                               "N x 3 float32: each particle's velocity in the world (m/s); a new copy.")
        .def_property_readonly("densities", &SimulationBinding::densities,
                               "N float32: each particle's raw density, the plain kernel sum (kg/m^3), as the "
                               "files' raw_density; a new copy.")
        .def_property_readonly("pressures", &SimulationBinding::pressures,
                               "N float32: each particle's dimensionless pressure, raw density over rest density "
                               "minus 1, as the files' pressure; a new copy.")
        .def("tilt", &SimulationBinding::tilt, "degrees"_a, "axis"_a = py::make_tuple(0, 0, 1),
             "Turns the container, and the liquid's frame with it, by degrees about axis (in the world, through the "
             "container's centre), as dragging with Space held does. A first tilt about z is --tilt's.")
        .def("pour", &SimulationBinding::pour, "rate"_a,
             "Opens the tap near the container's top at rate particles per second of liquid (up to four times "
             "the starting count); 0 closes it.")
        .def("drain", &SimulationBinding::drain, "on"_a = true,
             "Opens (True) or closes (False) the drain at the container's lowest point for its tilt.")
        .def("push", &SimulationBinding::push, "centre"_a, "radius"_a = py::none(),
             "Puts the pushing ball at centre (world, m), or moves it there over the scene's longest step if it "
             "is in already; radius in metres (None: its own, or a tenth of the container's largest side). "
             "push(None) lifts it out.")
        .def("surface", &SimulationBinding::surface,
             "The liquid's surface as it stands, polygonised as the window and the surface PLY have it: a "
             "lumeq.Surface of vertices, triangles and normals.")
        .def("export", &SimulationBinding::exportFrame, "folder"_a, py::kw_only(), "formats"_a = py::none(),
             "surface"_a = false, "overwrite"_a = false,
             "Writes the liquid as it stands as the next frame of a run in folder, as --headless does, and "
             "returns its number: 0 on the first call for a folder, then 1, 2, ... formats: 'vtp,ply' (the "
             "default), a list such as ['vtp', 'vdb'], as --formats takes them; surface: the surface PLY too. "
             "The first call creates the folder or refuses one that is not empty unless overwrite, which "
             "replaces an earlier run's files. frames.pvd and run.json follow at most once a second and are "
             "complete when the Simulation is gone.")
        .def_property_readonly("parameters", &SimulationBinding::parameters,
                               "The liquid's constants, its step and grids (the scene's physics) as a dict.")
        .def("__repr__", &SimulationBinding::repr);
}
