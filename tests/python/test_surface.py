"""The surface from Python: its arrays, its frame, and the same numbers as
the surface PLY."""

import os
import unittest

import numpy as np

import lumeq
from support import ScratchTestCase, read_surface_ply, same_bits


class Surface(ScratchTestCase):
    def test_arrays_are_a_triangle_soup_with_unit_normals(self):
        simulation = lumeq.Simulation("Sphere")
        simulation.step(5)
        surface = simulation.surface()
        self.assertIsInstance(surface, lumeq.Surface)
        vertices, triangles, normals = surface
        v = len(vertices)
        self.assertGreater(v, 0)
        self.assertEqual(v % 3, 0)
        for name, array, shape, dtype in (("vertices", vertices, (v, 3), np.float32),
                                          ("triangles", triangles, (v // 3, 3), np.int32),
                                          ("normals", normals, (v, 3), np.float32)):
            with self.subTest(array=name):
                self.assertEqual(array.shape, shape)
                self.assertEqual(array.dtype, dtype)
                self.assertIs(getattr(surface, name), array)
        # Triangle t owns vertices 3t, 3t + 1 and 3t + 2, starting with 3t.
        first = 3 * np.arange(v // 3)
        np.testing.assert_array_equal(triangles[:, 0], first)
        np.testing.assert_array_equal(np.sort(triangles, axis=1), np.stack([first, first + 1, first + 2], axis=1))
        np.testing.assert_allclose(np.linalg.norm(normals, axis=1), 1.0, atol=1e-5)
        # Each triangle is turned to face where its normals point.
        corners = vertices[triangles].astype(np.float64)
        facing = np.cross(corners[:, 1] - corners[:, 0], corners[:, 2] - corners[:, 0])
        along = np.einsum("ij,ij->i", facing, normals[triangles].astype(np.float64).sum(axis=1))
        self.assertTrue(np.all(along >= 0))

    def test_surface_encloses_the_particles_in_the_world_frame(self):
        simulation = lumeq.Simulation("Cube")
        simulation.tilt(30)
        simulation.step(10)
        vertices = simulation.surface().vertices
        positions = simulation.positions
        # The surface lies around the liquid: its box holds the particles'
        # box, and exceeds it by less than h = 0.09 m on every side.
        low, high = positions.min(axis=0), positions.max(axis=0)
        self.assertTrue(np.all(vertices.min(axis=0) <= low) and np.all(vertices.max(axis=0) >= high))
        self.assertTrue(np.all(low - vertices.min(axis=0) < 0.09) and np.all(vertices.max(axis=0) - high < 0.09))

    def test_a_tilt_turns_the_surface_with_the_liquid(self):
        simulation = lumeq.Simulation("Cylinder")
        simulation.step(5)
        before = simulation.surface()
        # A quarter turn about z maps (x, y, z) to (-y, x, z), exactly.
        simulation.tilt(90)
        after = simulation.surface()
        for array in ("vertices", "normals"):
            b, a = getattr(before, array), getattr(after, array)
            np.testing.assert_array_equal(a[:, 0], -b[:, 1])
            self.assertTrue(same_bits(a[:, 1], b[:, 0]))
            self.assertTrue(same_bits(a[:, 2], b[:, 2]))
        np.testing.assert_array_equal(after.triangles, before.triangles)

    def test_arrays_hold_the_numbers_the_surface_ply_holds(self):
        simulation = lumeq.Simulation("Sphere")
        simulation.tilt(35, (1, 0, 1))
        simulation.step(8)
        surface = simulation.surface()
        simulation.export(self.path("run"), formats="ply", surface=True)
        vertices, normals, triangles = read_surface_ply(self.path("run", "surface_000000.ply"))
        self.assertTrue(same_bits(surface.vertices, vertices))
        self.assertTrue(same_bits(surface.normals, normals))
        np.testing.assert_array_equal(surface.triangles, triangles)

    def test_surface_follows_the_liquid_only_when_it_moved(self):
        simulation = lumeq.Simulation("Sphere")
        first = simulation.surface().vertices
        self.assertTrue(np.array_equal(simulation.surface().vertices, first))
        simulation.step()
        self.assertFalse(np.array_equal(simulation.surface().vertices, first))


if __name__ == "__main__":
    unittest.main()
