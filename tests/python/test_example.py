"""The worked example of docs/python.md, examples/tilted-tank.py, runs on
the module and draws its plot (shortened: 0.3 s upright, 1 s after the
tilt)."""

import os
import re
import subprocess
import unittest

from support import SOURCE_DIR, ScratchTestCase


class Example(ScratchTestCase):
    def test_tilted_tank_plots_the_surface_heights(self):
        out = self.path("tank.png")
        result = subprocess.run(["/usr/bin/python3", os.path.join(SOURCE_DIR, "examples", "tilted-tank.py"),
                                 "--settle", "0.3", "--seconds", "1", "--out", out],
                                capture_output=True, text=True, timeout=600)
        self.assertEqual(result.returncode, 0, result.stderr)
        line = result.stdout.strip()
        match = re.fullmatch(r"frames=(\d+) depth=([0-9.]+) period=(\S+) theory=([0-9.]+) out=(.+)", line)
        self.assertIsNotNone(match, line)
        # A sample every 0.02 s or a little more (whole steps of the tank's
        # 0.0042 s) over 1 s.
        self.assertTrue(45 <= int(match.group(1)) <= 51, line)
        # The liquid starts 0.35 m deep and settles lower, never empty.
        self.assertTrue(0.1 < float(match.group(2)) < 0.36, line)
        self.assertEqual(match.group(5), out)

        import matplotlib.image

        image = matplotlib.image.imread(out)
        self.assertEqual(image.shape[:2], (450, 800))


if __name__ == "__main__":
    unittest.main()
