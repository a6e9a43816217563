#!/usr/bin/python3
"""Runs scripts/plot-dam-break on runs made up here, whose fronts are known,
and checks what it says against the experiment's table and the PNG it
writes. Usage: plot_dam_break_test.py SCRIPT"""

import math
import os
import struct
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else None
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "validation")
WIDTH = 0.1
G = 9.81


def experiment():
    rows = []
    with open(os.path.join(DATA, "martin-moyce-1952-front.dat")) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                T, Z = line.split()
                rows.append((float(T), float(Z)))
    return rows


def write_ply(path, points):
    header = ("ply\nformat binary_little_endian 1.0\nelement vertex %d\n" % len(points)
              + "".join("property float %s\n" % p for p in ("x", "y", "z", "vx", "vy", "vz", "density"))
              + "end_header\n")
    with open(path, "wb") as f:
        f.write(header.encode("ascii"))
        for x, y, z in points:
            f.write(struct.pack("<7f", x, y, z, 0.0, 0.0, 0.0, 1000.0))


def frame_points(wall, front, height):
    """A frame flowing along -x from `wall`: 1000 particles of which the ten
    farthest in the liquid lie at `front` and four drops far beyond it, so
    the 99.5th percentile is the front and the largest is a drop; the 40
    particles near the wall reach `height` the same way."""
    points = []
    for k in range(956):
        d = front * (0.3 + 0.7 * k / 956.0) if k < 946 else front
        points.append((wall - d, 0.01, 0.0))
    for k in range(40):
        y = height * (k + 1) / 30.0 if k < 30 else height
        points.append((wall - 0.01, y, 0.0))
    for k in range(4):
        points.append((wall - 50.0 * WIDTH, 0.01, 0.0))
    return points


def run_script(*args):
    done = subprocess.run([sys.executable, SCRIPT] + list(args), capture_output=True, text=True)
    summary = {}
    if done.returncode == 0:
        last = done.stdout.strip().split("\n")[-1]
        summary = dict(item.split("=") for item in last.split())
    return done, summary


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    return struct.unpack(">II", head[16:24])


class PlotDamBreakTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def test_run_folder_ten_per_cent_ahead(self):
        # Frames at t = 0 and at each of the table's T; the front 10 % ahead of
        # Z at each, so every point's error is +0.10 whatever the interpolation.
        run = os.path.join(self.folder.name, "run")
        os.mkdir(run)
        scale = math.sqrt(2.0 * G / WIDTH)
        frames = [(0.0, 1.0)] + [(T / scale, 1.1 * Z) for T, Z in experiment()]
        wall = 0.5
        with open(os.path.join(run, "frames.pvd"), "w") as pvd:
            pvd.write('<VTKFile type="Collection"><Collection>\n')
            for k, (t, Z) in enumerate(frames):
                write_ply(os.path.join(run, "frame_%06d.ply" % k), frame_points(wall, Z * WIDTH, 0.15))
                pvd.write('<DataSet timestep="%.9g" file="frame_%06d.vtp"/>\n' % (t, k))
            pvd.write("</Collection></VTKFile>\n")
        png = os.path.join(self.folder.name, "out", "front.png")
        done, summary = run_script(run, "--width", str(WIDTH), "--wall", str(wall), "--flow=-x",
                                   "--floor", "0", "--out", png)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(summary["front_points"], str(len(experiment())))
        self.assertEqual(summary["front_missing"], "0")
        self.assertAlmostEqual(float(summary["front_mean_error"]), 0.10, delta=2e-4)
        self.assertAlmostEqual(float(summary["front_max_abs_error"]), 0.10, delta=2e-4)
        # Two panels (front and height) of 5 x 4.2 inches at 100 dpi.
        self.assertEqual(png_size(png), (1000, 420))

    def test_text_file_interpolated_and_cut_at_its_end(self):
        # Z = 1 + T on a line from T = 0 to T = 2: each point up to T = 2 has
        # error (1 + T) / Z - 1; the points after T = 2 are missing.
        scale = math.sqrt(2.0 * G / WIDTH)
        text = os.path.join(self.folder.name, "front.txt")
        with open(text, "w") as f:
            f.write("# t front\n%.9g %.9g\n0 %.9g\n" % (2.0 / scale, 3.0 * WIDTH, WIDTH))
        png = os.path.join(self.folder.name, "front.png")
        done, summary = run_script(text, "--width", str(WIDTH), "--out", png)
        self.assertEqual(done.returncode, 0, done.stderr)
        inside = [(1.0 + T) / Z - 1.0 for T, Z in experiment() if T <= 2.0]
        self.assertEqual(summary["front_points"], str(len(inside)))
        self.assertEqual(summary["front_missing"], str(len(experiment()) - len(inside)))
        self.assertAlmostEqual(float(summary["front_mean_error"]), sum(inside) / len(inside), delta=2e-4)
        self.assertAlmostEqual(float(summary["front_max_abs_error"]), max(map(abs, inside)), delta=2e-4)
        # One panel: no heights in the file.
        self.assertEqual(png_size(png), (500, 420))

    def test_folder_without_frames_is_refused(self):
        done, _ = run_script(self.folder.name, "--width", str(WIDTH),
                             "--out", os.path.join(self.folder.name, "x.png"))
        self.assertEqual(done.returncode, 2)
        self.assertIn("frames.pvd", done.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.folder.name, "x.png")))


if __name__ == "__main__":
    unittest.main()
