"""What the Python module's tests share: the built program, scratch
folders, and the readers the files are checked with.

CTest runs each test file with PYTHONPATH naming the built module's folder,
LUMEQ_PROGRAM the built program and LUMEQ_SOURCE_DIR the source tree.
"""

import os
import subprocess
import tempfile
import unittest

import numpy as np

PROGRAM = os.environ.get("LUMEQ_PROGRAM", "")
SOURCE_DIR = os.environ.get("LUMEQ_SOURCE_DIR", "")
BUILD_DIR = os.environ.get("LUMEQ_BUILD_DIR", "")


def run_program(arguments, cwd=None):
    """Runs lumeq with `arguments`; returns (status, standard error)."""
    result = subprocess.run([PROGRAM] + list(arguments), cwd=cwd, capture_output=True, text=True, timeout=600)
    return result.returncode, result.stderr


HELP_POINTER = " See 'lumeq --help'."


def program_error(arguments, cwd=None):
    """The one line lumeq refuses `arguments` with, without "lumeq: " and
    the pointer to --help that follows a line about the options."""
    status, err = run_program(arguments, cwd)
    assert status != 0, f"lumeq {' '.join(arguments)} was not refused"
    lines = err.splitlines()
    assert len(lines) == 1 and lines[0].startswith("lumeq: "), err
    line = lines[0][len("lumeq: "):]
    return line[:-len(HELP_POINTER)] if line.endswith(HELP_POINTER) else line


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def write_file(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def read_surface_ply(path):
    """The surface PLY as the writer lays it out (binary little endian:
    vertices of x y z nx ny nz, faces of a uchar 3 and three int32), read
    from its header's own counts: (vertices, normals, triangles)."""
    data = read_file(path)
    end = data.index(b"end_header\n") + len(b"end_header\n")
    header = data[:end].decode("ascii").splitlines()
    counts = {line.split()[1]: int(line.split()[2]) for line in header if line.startswith("element ")}
    vertex_bytes = counts["vertex"] * 24
    table = np.frombuffer(data, dtype="<f4", count=counts["vertex"] * 6, offset=end).reshape(-1, 6)
    face_type = np.dtype([("n", "u1"), ("corners", "<i4", 3)])
    faces = np.frombuffer(data, dtype=face_type, count=counts["face"], offset=end + vertex_bytes)
    assert np.all(faces["n"] == 3), path
    return table[:, 0:3], table[:, 3:6], faces["corners"]


def read_vtp(path):
    """The particles of a .vtp frame, read with VTK's XML reader (the one
    ParaView uses): its points and its arrays by name."""
    import vtk
    from vtk.util.numpy_support import vtk_to_numpy

    reader = vtk.vtkXMLPolyDataReader()
    reader.SetFileName(path)
    reader.Update()
    data = reader.GetOutput()
    arrays = {"Points": vtk_to_numpy(data.GetPoints().GetData())}
    point_data = data.GetPointData()
    for k in range(point_data.GetNumberOfArrays()):
        arrays[point_data.GetArrayName(k)] = vtk_to_numpy(point_data.GetArray(k))
    return arrays


def same_bits(a, b):
    """Whether two float32 arrays hold the same bits (NaN included)."""
    a = np.ascontiguousarray(a, dtype=np.float32)
    b = np.ascontiguousarray(b, dtype=np.float32)
    return a.shape == b.shape and np.array_equal(a.view(np.uint32), b.view(np.uint32))


class ScratchTestCase(unittest.TestCase):
    """A test with a scratch folder of its own, `self.scratch`."""

    def setUp(self):
        self._folder = tempfile.TemporaryDirectory(prefix="lumeq-python-")
        self.scratch = self._folder.name

    def tearDown(self):
        self._folder.cleanup()

    def path(self, *names):
        return os.path.join(self.scratch, *names)
