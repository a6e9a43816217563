"""The particles as arrays: their shapes and types, their frame, and the
same numbers as the files; stepping and the clock."""

import unittest

import numpy as np

import lumeq
from support import ScratchTestCase, read_vtp, same_bits


class Arrays(ScratchTestCase):
    def test_shapes_types_and_fresh_copies(self):
        simulation = lumeq.Simulation("Sphere")
        simulation.step(3)
        n = simulation.particle_count
        cases = [("positions", (n, 3)), ("velocities", (n, 3)), ("densities", (n,)), ("pressures", (n,))]
        for name, shape in cases:
            with self.subTest(array=name):
                array = getattr(simulation, name)
                self.assertEqual(array.shape, shape)
                self.assertEqual(array.dtype, np.float32)
                self.assertTrue(array.flags.c_contiguous)
                self.assertTrue(np.all(np.isfinite(array)))
                # Each read is a copy of its own: writing to it changes
                # neither the liquid nor the next read.
                kept = array.copy()
                array[...] = 7.0
                np.testing.assert_array_equal(getattr(simulation, name), kept)

    def test_arrays_are_in_the_world_frame(self):
        simulation = lumeq.Simulation("Cube")
        simulation.step(5)
        positions, velocities = simulation.positions, simulation.velocities
        densities, pressures = simulation.densities, simulation.pressures
        # A quarter turn about z maps (x, y, z) to (-y, x, z); Qt turns by
        # 90 degrees exactly, so the values follow exactly (a wall's zero
        # velocity turns into +0, not -0).
        simulation.tilt(90)
        for before, after in ((positions, simulation.positions), (velocities, simulation.velocities)):
            np.testing.assert_array_equal(after[:, 0], -before[:, 1])
            self.assertTrue(same_bits(after[:, 1], before[:, 0]))
            self.assertTrue(same_bits(after[:, 2], before[:, 2]))
        # Densities and pressures have no direction.
        self.assertTrue(same_bits(simulation.densities, densities))
        self.assertTrue(same_bits(simulation.pressures, pressures))
        # A second turn about another axis goes on from the first, in the
        # world: a half turn about x maps (x, y, z) to (x, -y, -z).
        turned = simulation.positions
        simulation.tilt(180, (1, 0, 0))
        self.assertTrue(same_bits(simulation.positions[:, 0], turned[:, 0]))
        np.testing.assert_array_equal(simulation.positions[:, 1], -turned[:, 1])
        np.testing.assert_array_equal(simulation.positions[:, 2], -turned[:, 2])

    def test_raw_density_is_taken_back_from_the_pressure(self):
        simulation = lumeq.Simulation("Cylinder")
        simulation.step(4)
        rest = np.float32(simulation.parameters["rest_density"])
        # raw = (pressure + 1) * rest, in double, rounded once to float.
        expected = ((simulation.pressures.astype(np.float64) + 1.0) * np.float64(rest)).astype(np.float32)
        self.assertTrue(same_bits(simulation.densities, expected))
        # The liquid is squeezed somewhere and thin somewhere.
        self.assertGreater(simulation.densities.max(), rest)
        self.assertLess(simulation.densities.min(), rest)

    def test_arrays_hold_the_numbers_the_files_hold(self):
        simulation = lumeq.Simulation("Cube")
        simulation.tilt(25, (0.3, 0.1, 1))
        simulation.step(6)
        simulation.export(self.path("run"), formats="vtp")
        frame = read_vtp(self.path("run", "frame_000000.vtp"))
        self.assertTrue(same_bits(simulation.positions, frame["Points"]))
        self.assertTrue(same_bits(simulation.velocities, frame["velocity"]))
        self.assertTrue(same_bits(simulation.densities, frame["raw_density"]))
        self.assertTrue(same_bits(simulation.pressures, frame["pressure"]))

    def test_steps_and_the_clock(self):
        simulation = lumeq.Simulation("Sphere")
        simulation.step()
        simulation.step(2)
        self.assertEqual(simulation.step_count, 3)
        # The scene's longest step, 0.01 s as a float, three times.
        longest = np.float64(np.float32(0.01))
        self.assertEqual(simulation.time, 3 * longest)
        simulation.step(4, dt=0.005)
        simulation.step(0, dt=0.001)
        self.assertEqual(simulation.step_count, 7)
        self.assertEqual(simulation.time, 3 * longest + 4 * np.float64(np.float32(0.005)))
        # The liquid moved.
        fresh = lumeq.Simulation("Sphere")
        self.assertFalse(np.array_equal(simulation.positions, fresh.positions))

    def test_same_steps_give_the_same_liquid_on_any_number_of_threads(self):
        runs = []
        for threads in (1, 2, None):
            simulation = lumeq.Simulation("Cube", threads=threads)
            simulation.tilt(20)
            simulation.step(15)
            runs.append((simulation.positions, simulation.velocities))
        for n, (positions, velocities) in enumerate(runs[1:]):
            with self.subTest(run=n + 1):
                self.assertTrue(same_bits(positions, runs[0][0]))
                self.assertTrue(same_bits(velocities, runs[0][1]))


if __name__ == "__main__":
    unittest.main()
