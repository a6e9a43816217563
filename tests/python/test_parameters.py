"""The liquid's constants as a dict: every field, under the scene file's
names, with the values the scene gave."""

import json
import unittest

import lumeq
from support import ScratchTestCase, write_file

KEYS = {"rest_density", "viscosity", "stiffness", "surface_tension", "gravity", "smoothing_length", "longest_step",
        "grid_cells", "surface_cells", "solver", "density_tolerance", "divergence_tolerance",
        "max_density_iterations", "max_divergence_iterations", "cfl", "wall_viscosity"}


class Parameters(ScratchTestCase):
    def test_built_in_scene_has_the_documented_defaults(self):
        parameters = lumeq.Simulation("Cube").parameters
        self.assertEqual(set(parameters), KEYS)
        # docs/scene-files.md's defaults, and resources/Scenes/cube.json's
        # h, grids and longest step.
        expected = {"rest_density": 998.29, "viscosity": 20.0, "stiffness": 5000.0, "surface_tension": 0.3,
                    "gravity": (0.0, -9.81, 0.0), "smoothing_length": 0.09, "longest_step": 0.01,
                    "grid_cells": (20, 20, 20), "surface_cells": (30, 30, 30), "solver": "wcsph",
                    "density_tolerance": 0.0001, "divergence_tolerance": 0.001, "max_density_iterations": 100,
                    "max_divergence_iterations": 100, "cfl": 0.4, "wall_viscosity": 0.0002}
        self.assertEqual(parameters, expected)
        # Plain Python values, so that the dict goes into JSON as it is.
        self.assertEqual(json.loads(json.dumps(parameters))["grid_cells"], [20, 20, 20])

    def test_scene_file_physics_come_through_under_their_names(self):
        write_file(self.path("thick.json"), json.dumps({
            "container": {"shape": "cube"},
            "fluid": {"particles": 800, "fill": 0.5},
            "physics": {"viscosity": 0.1, "stiffness": 4000, "surfaceTension": 0.25, "restDensity": 1000,
                        "gravity": [0.5, -5, 0], "smoothingLength": 0.1, "gridCells": [10, 12, 14],
                        "surfaceCells": 25, "longestStep": 0.004, "solver": "dfsph", "densityTolerance": 0.05,
                        "divergenceTolerance": 0.2, "maxDensityIterations": 30, "maxDivergenceIterations": 40,
                        "cfl": 0.25, "wallViscosity": 0.001}}))
        parameters = lumeq.Simulation(self.path("thick.json")).parameters
        # The tolerances are fractions here, per cent in the file.
        expected = {"rest_density": 1000.0, "viscosity": 0.1, "stiffness": 4000.0, "surface_tension": 0.25,
                    "gravity": (0.5, -5.0, 0.0), "smoothing_length": 0.1, "longest_step": 0.004,
                    "grid_cells": (10, 12, 14), "surface_cells": (25, 25, 25), "solver": "dfsph",
                    "density_tolerance": 0.0005, "divergence_tolerance": 0.002, "max_density_iterations": 30,
                    "max_divergence_iterations": 40, "cfl": 0.25, "wall_viscosity": 0.001}
        self.assertEqual(parameters, expected)

    def test_numbers_are_the_shortest_decimals_of_their_floats(self):
        parameters = lumeq.Simulation("Sphere - High resolution").parameters
        # resources/Scenes/sphere-high-resolution.json. h is held as the
        # float 0.0599999987, given as the 0.06 the file says.
        cases = [("smoothing_length", 0.06), ("longest_step", 0.008), ("grid_cells", (40, 40, 40)),
                 ("surface_cells", (80, 80, 80))]
        for key, value in cases:
            with self.subTest(key=key):
                self.assertEqual(parameters[key], value)

    def test_the_dict_is_a_copy(self):
        simulation = lumeq.Simulation("Cube")
        parameters = simulation.parameters
        parameters["stiffness"] = 1.0
        self.assertEqual(simulation.parameters["stiffness"], 5000.0)


if __name__ == "__main__":
    unittest.main()
