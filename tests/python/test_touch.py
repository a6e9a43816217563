"""Touching the liquid from Python: the tap, the drain and the ball."""

import unittest

import numpy as np

import lumeq
from support import ScratchTestCase, write_file

# A unit cube filled to 0.3 of its height with 1000 particles: room above
# the liquid for the tap. Each particle's share is 0.3 / 1000 m^3, so the
# spacing is its cube root, 0.0669 m.
HALF_EMPTY = '{ "name": "Tank", "container": { "shape": "cube" }, "fluid": { "particles": 1000, "fill": 0.3 } }'
SPACING = (0.3 / 1000) ** (1 / 3)


def distances(simulation, centre):
    return np.linalg.norm(simulation.positions.astype(np.float64) - np.asarray(centre, dtype=np.float64), axis=1)


class Touch(ScratchTestCase):
    def tank(self):
        write_file(self.path("tank.json"), HALF_EMPTY)
        return lumeq.Simulation(self.path("tank.json"))

    def test_pouring_adds_the_rate_and_stops_when_closed(self):
        simulation = self.tank()
        simulation.pour(600)
        simulation.step(50)
        added = simulation.particle_count - 1000
        # 600 particles a second of liquid, in whole layers of rate x
        # spacing / (1 m/s) = 40.1 points, rounded up: at most that and
        # one layer more. The tap is in the air above the liquid, where
        # few of its points are refused.
        self.assertGreater(added, 0.5 * 600 * simulation.time)
        self.assertLessEqual(added, 600 * simulation.time + 41)
        # Asking again at the same rate keeps the tap's clock: ten calls of
        # five steps pour as one call of fifty.
        again = self.tank()
        for _ in range(10):
            again.pour(600)
            again.step(5)
        self.assertEqual(again.particle_count, simulation.particle_count)
        simulation.pour(0)
        simulation.step(20)
        self.assertEqual(simulation.particle_count, 1000 + added)

    def test_draining_takes_liquid_away_until_closed(self):
        simulation = self.tank()
        simulation.drain(True)
        counts = []
        for _ in range(4):
            simulation.step(25)
            counts.append(simulation.particle_count)
        self.assertLess(counts[0], 1000)
        self.assertTrue(all(later < earlier for earlier, later in zip(counts, counts[1:])), counts)
        simulation.drain(False)
        simulation.step(20)
        self.assertEqual(simulation.particle_count, counts[-1])

    def test_the_ball_pushes_the_liquid_out_of_itself(self):
        simulation = lumeq.Simulation("Sphere")
        simulation.step(10)
        centre = simulation.positions.mean(axis=0)
        radius = 0.15
        self.assertGreater(np.count_nonzero(distances(simulation, centre) < radius), 50)
        simulation.push(centre, radius)
        simulation.step()
        # Walls, the ball among them, come last in a step: every particle
        # ends it outside the ball (1 mm out, in float).
        self.assertGreaterEqual(distances(simulation, centre).min(), radius - 1e-5)

        # Moved, the ball heads for its new centre no faster than sound,
        # sqrt(5000 / 998.29) = 2.24 m/s: 0.0224 m a step, so 0.1 m takes
        # five steps.
        target = centre + np.array([0.1, 0.0, 0.0], dtype=np.float32)
        simulation.push(target)
        simulation.step(1)
        self.assertLess(distances(simulation, target).min(), radius - 0.05)
        simulation.step(5)
        self.assertGreaterEqual(distances(simulation, target).min(), radius - 1e-5)

        # Lifted out, the liquid flows back where it was.
        simulation.push(None)
        simulation.step(30)
        self.assertLess(distances(simulation, target).min(), radius * 0.5)

    def test_the_ball_is_placed_in_the_world_and_tilts_with_the_container(self):
        simulation = lumeq.Simulation("Sphere")
        simulation.tilt(40, (1, 0, 0))
        simulation.step(5)
        centre = simulation.positions.mean(axis=0)
        simulation.push(centre, 0.12)
        simulation.step()
        self.assertGreaterEqual(distances(simulation, centre).min(), 0.12 - 1e-5)
        # A quarter turn about y carries the ball from (x, y, z) to (z, y, -x).
        simulation.tilt(90, (0, 1, 0))
        simulation.step()
        carried = np.array([centre[2], centre[1], -centre[0]])
        self.assertGreaterEqual(distances(simulation, carried).min(), 0.12 - 1e-5)

    def test_the_ball_starts_at_a_tenth_of_the_container(self):
        # The Sphere's container is 1 m across: a ball of 0.1 m. Particles
        # between 0.1 and 0.2 m from its centre stay there.
        simulation = lumeq.Simulation("Sphere")
        centre = simulation.positions.mean(axis=0)
        between = (distances(simulation, centre) > 0.105) & (distances(simulation, centre) < 0.2)
        simulation.push(centre)
        simulation.step()
        self.assertGreaterEqual(distances(simulation, centre).min(), 0.1 - 1e-5)
        self.assertLess(distances(simulation, centre).min(), 0.11)
        self.assertGreater(np.count_nonzero(between), 0)


if __name__ == "__main__":
    unittest.main()
