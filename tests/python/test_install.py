"""Installing puts the module where Debian's python3 finds it: a user's
site folder for `make install` (under ~/.local), the system's for the
package (under /usr)."""

import glob
import os
import subprocess
import sys
import unittest

from support import BUILD_DIR, ScratchTestCase

PYTHON = "/usr/bin/python3"
XY = f"python{sys.version_info.major}.{sys.version_info.minor}"


def install(build_dir, prefix, destdir=None):
    environment = dict(os.environ)
    if destdir:
        environment["DESTDIR"] = destdir
    result = subprocess.run(["cmake", "--install", build_dir, "--prefix", prefix, "--strip"], env=environment,
                            capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr


def python_says(code, **environment):
    """What Debian's python3 prints for `code`, started without PYTHONPATH."""
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONUSERBASE", "PYTHONNOUSERSITE")}
    env.update(environment)
    result = subprocess.run([PYTHON, "-c", code], env=env, capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr
    return result.stdout.strip()


class Install(ScratchTestCase):
    def test_a_users_prefix_is_their_site_folder(self):
        base = self.path("home", ".local")
        install(BUILD_DIR, base)
        # The user's site folder for that base, as python3 itself says.
        site = python_says("import site; print(site.getusersitepackages())", PYTHONUSERBASE=base)
        self.assertEqual(site, os.path.join(base, "lib", XY, "site-packages"))
        self.assertEqual(len(glob.glob(os.path.join(site, "lumeq.cpython-*.so"))), 1)
        # Found there with no PYTHONPATH, and it works.
        found = python_says("import lumeq; s = lumeq.Simulation('cube'); s.step(2); print(s.step_count, lumeq.__file__)",
                            PYTHONUSERBASE=base)
        count, where = found.split(" ", 1)
        self.assertEqual(count, "2")
        self.assertEqual(os.path.dirname(where), site)

    def test_system_prefixes_are_folders_on_pythons_path(self):
        path = python_says("import sys; print('\\n'.join(sys.path))").splitlines()
        # Debian's python3: /usr for its own packages, /usr/local for the
        # administrator's.
        cases = [("/usr", "/usr/lib/python3/dist-packages"), ("/usr/local", f"/usr/local/lib/{XY}/dist-packages")]
        for n, (prefix, folder) in enumerate(cases):
            with self.subTest(prefix=prefix):
                root = self.path(f"root{n}")
                install(BUILD_DIR, prefix, destdir=root)
                self.assertIn(folder, path)
                modules = glob.glob(os.path.join(root + folder, "lumeq.cpython-*.so"))
                self.assertEqual(len(modules), 1, os.listdir(root + prefix))
                # The program installs beside it.
                self.assertTrue(os.access(os.path.join(root + prefix, "bin", "lumeq"), os.X_OK))


if __name__ == "__main__":
    unittest.main()
