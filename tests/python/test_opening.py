"""Opening scenes from Python, and the one-line errors, which must be the
command line's."""

import os
import unittest

import numpy as np

import lumeq
from support import SOURCE_DIR, ScratchTestCase, program_error, run_program, write_file

BROKEN = '{ "container": { "shape": "cube" },\n  "fluid": { "particles": -3 } }'
# Stable steps, but a stiffness over a rest density whose forces overflow a
# float.
STIFF = ('{ "container": { "shape": "cube" }, "fluid": { "particles": 400 }, '
         '"physics": { "stiffness": 1e30, "restDensity": 1e-30 } }')


class Opening(ScratchTestCase):
    def test_built_in_scenes_open_by_their_names_in_any_case(self):
        # Counts from the scene files in resources/Scenes/.
        cases = [("Sphere", "Sphere", 3000), ("cube", "Cube", 3000), ("CYLINDER", "Cylinder", 3000),
                 ("sphere - high RESOLUTION", "Sphere - High resolution", 25000)]
        for n, (given, name, count) in enumerate(cases):
            with self.subTest(case=n):
                simulation = lumeq.Simulation(given)
                self.assertEqual(simulation.name, name)
                self.assertEqual(simulation.particle_count, count)
                self.assertEqual(simulation.step_count, 0)
                self.assertEqual(simulation.time, 0.0)

    def test_scene_file_opens_with_its_own_name_and_count(self):
        write_file(self.path("box.json"), '{ "name": "Box", "container": { "shape": "cube", "scale": [1.5, 1, 1] },'
                                          ' "fluid": { "particles": 600 } }')
        for given in (self.path("box.json"), __import__("pathlib").Path(self.path("box.json"))):
            simulation = lumeq.Simulation(given)
            self.assertEqual(simulation.name, "Box")
            self.assertEqual(simulation.particle_count, 600)

    def test_mesh_file_is_a_container_half_full_of_3000_particles(self):
        simulation = lumeq.Simulation(os.path.join(SOURCE_DIR, "examples", "bowl.stl"))
        self.assertEqual(simulation.particle_count, 3000)
        # Fitted into the unit box, y from -0.5 to 0.5; filled to half its
        # height from the bottom: up to y = 0.
        y = simulation.positions[:, 1]
        self.assertLessEqual(y.max(), 0.0)
        self.assertGreater(y.max(), -0.1)
        self.assertGreaterEqual(y.min(), -0.5)

    def test_threads_are_a_count_as_on_the_command_line(self):
        self.assertEqual(lumeq.Simulation("Cube", threads=1).particle_count, 3000)
        for threads in (0, -2, 1025):
            with self.subTest(threads=threads):
                with self.assertRaises(ValueError) as raised:
                    lumeq.Simulation("Cube", threads=threads)
                line = program_error(["--headless", "--scene", "Cube", "--steps", "1", "--threads", str(threads),
                                      "--out", self.path("never")])
                self.assertEqual("--" + str(raised.exception), line)


class Refusals(ScratchTestCase):
    """Each bad input gets the line the command line gives for it, less the
    option's name."""

    def assertSameLine(self, raised, line, python_prefix="", program_prefix=""):
        message = str(raised.exception)
        self.assertTrue(message.startswith(python_prefix), message)
        self.assertTrue(line.startswith(program_prefix), line)
        self.assertEqual(message[len(python_prefix):], line[len(program_prefix):])

    def test_scenes_that_cannot_be_used(self):
        write_file(self.path("bad.json"), BROKEN)
        os.mkdir(self.path("folder.json"))
        cases = [
            # (argument, the command line's options for the same scene)
            (self.path("none.json"), ["--scene-file", self.path("none.json")]),
            (self.path("bad.json"), ["--scene-file", self.path("bad.json")]),
            (self.path("folder.json"), ["--scene-file", self.path("folder.json")]),
            (self.path("missing.stl"), ["--scene-file", self.path("missing.stl")]),
        ]
        for n, (argument, options) in enumerate(cases):
            with self.subTest(case=n):
                with self.assertRaises(ValueError) as raised:
                    lumeq.Simulation(argument)
                line = program_error(["--headless", *options, "--steps", "1", "--out", self.path("never")])
                self.assertSameLine(raised, line)
        self.assertFalse(os.path.exists(self.path("never")))
        # The broken file's line names the file, its line and column.
        with self.assertRaises(ValueError) as raised:
            lumeq.Simulation(self.path("bad.json"))
        self.assertEqual(str(raised.exception), self.path("bad.json") + ":2:27: fluid.particles: -3 is out of range; "
                         "it must be a whole number from 1 to 10000000")

    def test_a_word_that_names_no_scene_lists_the_scenes(self):
        with self.assertRaises(ValueError) as raised:
            lumeq.Simulation("Teapot")
        line = program_error(["--headless", "--scene", "Teapot", "--steps", "1", "--out", self.path("never")])
        self.assertSameLine(raised, line, "", "--scene: ")
        self.assertIn("'Sphere', 'Cube', 'Cylinder' and 'Sphere - High resolution'", str(raised.exception))

    def test_steps_longer_than_stable_or_not_longer_than_zero(self):
        simulation = lumeq.Simulation("Cube")
        for dt in (0.0125, 1e30, 0.0, -0.01, float("nan")):
            with self.subTest(dt=dt):
                with self.assertRaises(ValueError) as raised:
                    simulation.step(1, dt=dt)
                if dt == dt:  # the command line refuses NaN before it is a step
                    line = program_error(["--headless", "--scene", "Cube", "--steps", "1", "--dt", repr(dt),
                                          "--out", self.path("never")])
                    self.assertSameLine(raised, line, "dt: ", "--dt: ")
        # The Cube's longest stable step: 0.3 h / sqrt(k / rho0) = 0.3 * 0.09 / sqrt(5000 / 998.29) = 0.01206 s.
        with self.assertRaises(ValueError) as raised:
            simulation.step(dt=0.0125)
        self.assertEqual(str(raised.exception),
                         "dt: 0.0125 s is longer than the longest stable step of this scene, 0.01206 s.")
        # The longest stable step itself is allowed; nothing was stepped before.
        self.assertEqual(simulation.step_count, 0)
        simulation.step(1, dt=0.01206)
        self.assertEqual(simulation.step_count, 1)

    def test_counts_and_touches_out_of_range(self):
        simulation = lumeq.Simulation("Cube")
        cases = [
            lambda: simulation.step(-1),
            lambda: simulation.pour(-5),
            lambda: simulation.pour(float("nan")),
            lambda: simulation.pour(2e7),
            lambda: simulation.tilt(float("inf")),
            lambda: simulation.tilt(10, (0, 0, 0)),
            lambda: simulation.tilt(10, (0, float("nan"), 1)),
            lambda: simulation.tilt(10, (1, 2)),
            lambda: simulation.tilt(10, "xyz"),
            lambda: simulation.push((0, 0, 0), 0),
            lambda: simulation.push((0, 0, 0), -0.1),
            lambda: simulation.push((float("nan"), 0, 0), 0.1),
            lambda: simulation.push((0, 0), 0.1),
            lambda: simulation.export(self.path("out"), formats="vtp,obj"),
            lambda: simulation.export(self.path("out"), formats=[]),
            lambda: simulation.export(self.path("out"), formats="vtp", surface=True),
            lambda: simulation.export(""),
        ]
        before = simulation.positions
        for n, call in enumerate(cases):
            with self.subTest(case=n):
                with self.assertRaises(ValueError) as raised:
                    call()
                self.assertEqual(len(str(raised.exception).splitlines()), 1)
        # Refused calls change nothing.
        np.testing.assert_array_equal(simulation.positions, before)
        self.assertEqual(simulation.step_count, 0)
        self.assertFalse(os.path.exists(self.path("out")))

    def test_a_liquid_that_blows_up_raises_floating_point_error_naming_the_step(self):
        write_file(self.path("stiff.json"), STIFF)
        simulation = lumeq.Simulation(self.path("stiff.json"))
        simulation.export(self.path("run"))
        with self.assertRaises(FloatingPointError) as raised:
            simulation.step(5)
        message = str(raised.exception)
        self.assertIn("blew up at step 1 ", message)
        self.assertEqual(simulation.step_count, 1)
        # The headless run of the same scene says the same, then where its
        # frames are.
        status, err = run_program(["--headless", "--scene-file", self.path("stiff.json"), "--steps", "5",
                                   "--out", self.path("headless")])
        self.assertEqual(status, 1)
        self.assertTrue(err.startswith("lumeq: " + message.rstrip(".") + ";"), err)
        # It steps no more, and writes nothing more.
        with self.assertRaises(FloatingPointError):
            simulation.step()
        with self.assertRaises(FloatingPointError):
            simulation.export(self.path("run"))
        self.assertEqual(simulation.step_count, 1)
        self.assertEqual(sorted(os.listdir(self.path("run"))), ["frame_000000.ply", "frame_000000.vtp", "frames.pvd"])


if __name__ == "__main__":
    unittest.main()
