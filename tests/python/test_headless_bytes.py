"""A scene stepped from Python writes the same files as the same headless
run of the program, byte for byte."""

import gc
import os
import re
import unittest

import numpy as np

import lumeq
from support import SOURCE_DIR, ScratchTestCase, read_file, run_program


class SameAsHeadless(ScratchTestCase):
    def run_both(self, scene, options, steps, every, script):
        """Runs `lumeq --headless` with `options`, then the same from Python:
        `script(simulation, write)` steps the scene, calling write() for
        each frame. Returns both folders."""
        headless, python = self.path("headless"), self.path("python")
        status, err = run_program(["--headless", "--steps", str(steps), "--every", str(every), *options,
                                   "--out", headless])
        self.assertEqual(status, 0, err)
        formats = options[options.index("--formats") + 1] if "--formats" in options else None
        surface = "--surface" in options
        threads = int(options[options.index("--threads") + 1]) if "--threads" in options else None
        simulation = lumeq.Simulation(scene, threads=threads)
        frames = []
        script(simulation, lambda: frames.append(simulation.export(python, formats=formats, surface=surface)))
        self.assertEqual(frames, list(range(steps // every + 1)))
        # The collection and the description are complete once it is gone.
        del simulation
        gc.collect()
        self.assertEqual(sorted(os.listdir(python)), sorted(os.listdir(headless)))
        return headless, python

    def assertSameBytes(self, headless, python, names):
        self.assertTrue(names)
        for name in names:
            with self.subTest(file=name):
                self.assertEqual(read_file(os.path.join(python, name)), read_file(os.path.join(headless, name)))

    def test_tilted_cube_with_its_surface(self):
        def script(simulation, write):
            simulation.tilt(30)
            write()
            for _ in range(4):
                simulation.step(10)
                write()

        headless, python = self.run_both("Cube", ["--scene", "Cube", "--tilt", "30", "--surface"], 40, 10, script)
        names = sorted(os.listdir(headless))
        self.assertIn("surface_000004.ply", names)
        self.assertSameBytes(headless, python, names)

    def test_poured_sphere_on_two_threads(self):
        def script(simulation, write):
            simulation.tilt(20)
            simulation.pour(2000)
            write()
            for _ in range(3):
                simulation.step(20)
                write()

        headless, python = self.run_both("sphere", ["--scene", "Sphere", "--tilt", "20", "--pour", "2000",
                                                    "--threads", "2"], 60, 20, script)
        self.assertSameBytes(headless, python, sorted(os.listdir(headless)))
        # The tap poured: the last frame holds more particles than the first.
        self.assertGreater(os.path.getsize(os.path.join(python, "frame_000003.ply")),
                           os.path.getsize(os.path.join(python, "frame_000000.ply")))

    def test_scene_file_with_its_own_step(self):
        hourglass = os.path.join(SOURCE_DIR, "examples", "hourglass.json")

        def script(simulation, write):
            write()
            for _ in range(2):
                simulation.step(15, dt=0.005)
                write()

        headless, python = self.run_both(hourglass, ["--scene-file", hourglass, "--dt", "0.005"], 30, 15, script)
        self.assertSameBytes(headless, python, sorted(os.listdir(headless)))

    def test_divergence_free_liquid_takes_its_own_steps(self):
        # Without dt, each step is the liquid's CFL step, which follows its
        # speed, as the headless run's: a fixed step would outrun it.
        tank = os.path.join(SOURCE_DIR, "examples", "tank.json")

        def script(simulation, write):
            simulation.tilt(10)
            write()
            for _ in range(2):
                simulation.step(12)
                write()

        headless, python = self.run_both(tank, ["--scene-file", tank, "--tilt", "10"], 24, 12, script)
        self.assertSameBytes(headless, python, sorted(os.listdir(headless)))

    def test_vdb_frames_hold_the_same_grids(self):
        import pyopenvdb as vdb

        def script(simulation, write):
            simulation.tilt(15)
            write()
            simulation.step(10)
            write()

        headless, python = self.run_both("Cylinder", ["--scene", "Cylinder", "--tilt", "15", "--formats", "vdb,ply"],
                                         10, 10, script)
        names = sorted(os.listdir(headless))
        self.assertSameBytes(headless, python, [n for n in names if n.endswith((".ply", ".json"))])
        # Every OpenVDB file carries a random UUID of its own: the liquid's
        # grids are compared instead, and the points files with it masked.
        for name in (n for n in names if n.startswith("liquid_")):
            for grid in ("surface", "density"):
                with self.subTest(file=name, grid=grid):
                    ours = vdb.read(os.path.join(python, name), grid)
                    theirs = vdb.read(os.path.join(headless, name), grid)
                    self.assertEqual(ours.activeVoxelCount(), theirs.activeVoxelCount())
                    self.assertEqual(ours.evalActiveVoxelBoundingBox(), theirs.evalActiveVoxelBoundingBox())
                    self.assertEqual(dict(ours.metadata), dict(theirs.metadata))
                    low, high = theirs.evalActiveVoxelBoundingBox()
                    shape = tuple(h - l + 1 for l, h in zip(low, high))
                    a, b = np.zeros(shape, np.float32), np.zeros(shape, np.float32)
                    ours.copyToArray(a, ijk=low)
                    theirs.copyToArray(b, ijk=low)
                    self.assertTrue(np.array_equal(a.view(np.uint32), b.view(np.uint32)))
        uuid = re.compile(rb"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")
        for name in (n for n in names if n.startswith("particles_")):
            with self.subTest(file=name):
                ours, theirs = (read_file(os.path.join(folder, name)) for folder in (python, headless))
                self.assertEqual(len(uuid.findall(theirs)), 1)
                self.assertEqual(uuid.sub(b"UUID", ours), uuid.sub(b"UUID", theirs))


if __name__ == "__main__":
    unittest.main()
