#!/usr/bin/python3
"""Reads a run folder back with the readers users open it with and checks it.

    read_back.py RUN_DIR [EXPECTED_DIR]

Every .vtp is read with VTK's vtkXMLPolyDataReader (the reader ParaView
uses), every .ply with vtkPLYReader and, for the properties VTK ignores,
with numpy from the header's own description. frames.pvd is parsed as XML
(VTK itself has no reader for collections; ParaView's is its own), and so
is run.json as JSON. Every liquid_K.vdb is read with Debian's pyopenvdb
(its grids and times; their values are checked in the .vdb tests), and
every particles_K.vdb must be an OpenVDB file (pyopenvdb reads no points).
Where EXPECTED_DIR holds the values the test had in memory for a file, they
must match bit for bit:
  frame_K.particles.f32   count x 10 float32: x y z vx vy vz density raw_density pressure volume
  surface_K.triangles.f32 vertices x 6 float32: x y z nx ny nz
  times.txt               lines "frame_K.vtp SECONDS"
Prints one line per problem and exits 1 if there is any, else prints a
summary and exits 0.
"""

import json
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

import numpy as np
import pyopenvdb as vdb
import vtk
from vtk.util.numpy_support import vtk_to_numpy

problems = []


def problem(text):
    problems.append(text)


def same_bits(a, b):
    a = np.ascontiguousarray(a, dtype=np.float32)
    b = np.ascontiguousarray(b, dtype=np.float32)
    return a.shape == b.shape and np.array_equal(a.view(np.uint32), b.view(np.uint32))


def read_with(reader_class, path):
    """Runs a VTK reader, counting the errors it reports."""
    reader = reader_class()
    errors = []
    reader.AddObserver("ErrorEvent", lambda obj, event: errors.append(event))
    reader.SetFileName(path)
    reader.Update()
    if errors or reader.GetErrorCode() != 0:
        problem(f"{path}: VTK's {reader_class.__name__} reported an error")
    return reader.GetOutput()


def expected(expected_dir, name):
    if not expected_dir:
        return None
    path = os.path.join(expected_dir, name)
    return np.fromfile(path, dtype="<f4") if os.path.exists(path) else None


def check_vtp(path, expect):
    data = read_with(vtk.vtkXMLPolyDataReader, path)
    n = data.GetNumberOfPoints()
    if n == 0:
        problem(f"{path}: no points")
        return False
    if data.GetNumberOfVerts() != n or data.GetNumberOfPolys() != 0:
        problem(f"{path}: {data.GetNumberOfVerts()} vertex cells for {n} points")
    verts = data.GetVerts()
    if not np.array_equal(vtk_to_numpy(verts.GetConnectivityArray()), np.arange(n)):
        problem(f"{path}: vertex cell i is not point i")
    if not np.array_equal(vtk_to_numpy(verts.GetOffsetsArray()), np.arange(n + 1)):
        problem(f"{path}: vertex cells are not one point each")
    points = vtk_to_numpy(data.GetPoints().GetData())
    arrays = {}
    for name, components in (("velocity", 3), ("density", 1), ("raw_density", 1), ("pressure", 1), ("volume", 1)):
        array = data.GetPointData().GetArray(name)
        if array is None or array.GetNumberOfComponents() != components or array.GetDataTypeAsString() != "float":
            problem(f"{path}: no Float32 point array '{name}' of {components} components")
            return False
        arrays[name] = vtk_to_numpy(array)
    if expect is not None:
        expect = expect.reshape(-1, 10)
        for label, got, want in (("positions", points, expect[:, 0:3]), ("velocity", arrays["velocity"], expect[:, 3:6]),
                                 ("density", arrays["density"], expect[:, 6]),
                                 ("raw_density", arrays["raw_density"], expect[:, 7]),
                                 ("pressure", arrays["pressure"], expect[:, 8]), ("volume", arrays["volume"], expect[:, 9])):
            if not same_bits(got, want):
                problem(f"{path}: {label} differ from the particles in memory")
    return True


def ply_header(path):
    """The header's lines and the offset of the body."""
    with open(path, "rb") as f:
        raw = f.read()
    end = raw.find(b"end_header\n")
    if end < 0:
        problem(f"{path}: no end_header")
        return None, None, None
    lines = raw[:end].decode("ascii").split("\n")[:-1]
    return lines, raw, end + len("end_header\n")


def check_particle_ply(path, expect):
    lines, raw, body = ply_header(path)
    if lines is None:
        return False
    names = ["x", "y", "z", "vx", "vy", "vz", "density", "raw_density", "pressure", "volume"]
    match = re.fullmatch(r"element vertex (\d+)", lines[3]) if len(lines) > 3 else None
    want_lines = ["ply", "format binary_little_endian 1.0", "comment Lumeq particles"]
    if not match or lines[:3] != want_lines or lines[4:] != [f"property float {n}" for n in names]:
        problem(f"{path}: unexpected header {lines}")
        return False
    n = int(match.group(1))
    records = np.frombuffer(raw, dtype=np.dtype([(name, "<f4") for name in names]), count=n, offset=body)
    if len(raw) != body + 40 * n:
        problem(f"{path}: {len(raw) - body} bytes of vertices for {n} vertices")
    data = read_with(vtk.vtkPLYReader, path)
    points = vtk_to_numpy(data.GetPoints().GetData()) if data.GetPoints() else np.zeros((0, 3))
    table = np.stack([records[name] for name in names], axis=1)
    if not same_bits(points, table[:, 0:3]):
        problem(f"{path}: vtkPLYReader's points differ from the vertex records")
    if expect is not None and not same_bits(table, expect.reshape(-1, 10)):
        problem(f"{path}: vertex records differ from the particles in memory")
    return True


def check_surface_ply(path, expect):
    lines, raw, body = ply_header(path)
    if lines is None:
        return False
    vertex_count = int(lines[3].split()[2])
    face_count = int(lines[10].split()[2])
    if face_count * 3 != vertex_count:
        problem(f"{path}: {face_count} faces for {vertex_count} vertices")
    if len(raw) != body + 24 * vertex_count + 13 * face_count:
        problem(f"{path}: {len(raw) - body} bytes of body for {vertex_count} vertices and {face_count} faces")
    faces = np.frombuffer(raw, dtype=np.dtype([("n", "u1"), ("i", "<i4", 3)]), count=face_count,
                          offset=body + 24 * vertex_count)
    corners = faces["i"].astype(np.int64)
    if not (np.all(faces["n"] == 3) and np.array_equal(np.sort(corners, axis=1).reshape(-1), np.arange(vertex_count))):
        problem(f"{path}: faces are not the triangles of three consecutive vertices")
        return False
    # Each face turns towards where its vertex normals point (the side
    # readers show lit); nearly edge-on cases are left out, as single
    # precision may decide them either way.
    records = np.frombuffer(raw, dtype="<f4", count=6 * vertex_count, offset=body).reshape(-1, 6).astype(np.float64)
    p = records[corners, 0:3]
    normal_sum = records[corners, 3:6].sum(axis=1)
    face_normal = np.cross(p[:, 1] - p[:, 0], p[:, 2] - p[:, 0])
    facing = (face_normal * normal_sum).sum(axis=1)
    clear = np.abs(facing) > 1e-3 * np.linalg.norm(face_normal, axis=1) * np.linalg.norm(normal_sum, axis=1)
    if np.any(facing[clear] < 0):
        problem(f"{path}: {np.count_nonzero(facing[clear] < 0)} of {face_count} faces turn away from their normals")
    if vertex_count == 0:
        return True  # vtkPLYReader refuses a file without vertices
    data = read_with(vtk.vtkPLYReader, path)
    if data.GetNumberOfPoints() != vertex_count or data.GetNumberOfPolys() != face_count:
        problem(f"{path}: vtkPLYReader found {data.GetNumberOfPoints()} points and {data.GetNumberOfPolys()} polygons")
        return False
    polys = data.GetPolys()
    if not np.array_equal(vtk_to_numpy(polys.GetConnectivityArray()), corners.reshape(-1)):
        problem(f"{path}: vtkPLYReader's triangles differ from the faces in the file")
    normals = data.GetPointData().GetNormals()
    if normals is None:
        problem(f"{path}: vtkPLYReader found no normals")
        return False
    if expect is not None:
        expect = expect.reshape(-1, 6)
        if not same_bits(vtk_to_numpy(data.GetPoints().GetData()), expect[:, 0:3]):
            problem(f"{path}: vertices differ from the polygoniser's")
        if not same_bits(vtk_to_numpy(normals), expect[:, 3:6]):
            problem(f"{path}: normals differ from the polygoniser's")
    return True


def check_vdb_frames(run_dir, names, want):
    """The .vdb frames and run.json; returns run.json's frames."""
    liquids = [n for n in names if n.startswith("liquid_")]
    particles = [n for n in names if n.startswith("particles_")]
    if not liquids and "run.json" not in names:
        return []
    if [n[len("liquid_"):] for n in liquids] != [n[len("particles_"):] for n in particles]:
        problem(f"{run_dir}: liquid files {liquids} do not match particle files {particles}")
    try:
        with open(os.path.join(run_dir, "run.json")) as f:
            description = json.load(f)
        frames = [(frame["liquid"], frame["time"]) for frame in description["frames"]]
        for key in ("eye", "look_at", "up", "vertical_fov_degrees"):
            description["camera"][key]
        if not description["container"]["vertices"] or not description["container"]["triangles"]:
            problem("run.json: the container has no mesh")
        if "fluid_to_world" not in description["frames"][0]:
            problem("run.json: the first frame does not place the container")
    except (OSError, ValueError, KeyError, IndexError, TypeError) as error:
        problem(f"run.json: {error!r}")
        return []
    if [f for f, _ in frames] != liquids:
        problem(f"run.json lists {[f for f, _ in frames]}, the folder holds {liquids}")
    if want is not None and [t for _, t in frames] != [t for _, t in want]:
        if any(abs(a - b) > 1e-8 * max(1.0, abs(b)) for (_, a), (_, b) in zip(frames, want)) or len(frames) != len(want):
            problem(f"run.json: times {[t for _, t in frames]}, expected {[t for _, t in want]}")
    times = dict(frames)
    for name in liquids:
        path = os.path.join(run_dir, name)
        grids = {grid.name: grid for grid in vdb.readAllGridMetadata(path)}
        if sorted(grids) != ["density", "surface"]:
            problem(f"{path}: grids {sorted(grids)}, expected density and surface")
            continue
        if grids["surface"].gridClass != vdb.GridClass.LEVEL_SET or grids["density"].gridClass != vdb.GridClass.FOG_VOLUME:
            problem(f"{path}: grid classes {grids['surface'].gridClass} and {grids['density'].gridClass}")
        if name in times and any(abs(g.metadata["time"] - times[name]) > 1e-12 for g in grids.values()):
            problem(f"{path}: time {grids['surface'].metadata['time']}, run.json says {times[name]}")
    for name in particles:
        with open(os.path.join(run_dir, name), "rb") as f:
            magic = f.read(4)
        # OpenVDB's magic number, 0x56444220 ("VDB "), little endian.
        if magic != b" BDV":
            problem(f"{run_dir}/{name}: not an OpenVDB file")
    return frames


def main():
    run_dir = sys.argv[1]
    expected_dir = sys.argv[2] if len(sys.argv) > 2 else None
    names = sorted(os.listdir(run_dir))
    pattern = re.compile(r"(frame_\d{6,}\.(vtp|ply)|surface_\d{6,}\.ply|(liquid|particles)_\d{6,}\.vdb|frames\.pvd|run\.json)")
    for name in names:
        if not pattern.fullmatch(name):
            problem(f"{run_dir}: unexpected file {name}")

    vtps = [n for n in names if n.endswith(".vtp")]
    root = None
    if vtps or "frames.pvd" in names:
        try:
            root = ElementTree.parse(os.path.join(run_dir, "frames.pvd")).getroot()
        except (OSError, ElementTree.ParseError) as error:
            problem(f"frames.pvd: {error}")
    listed = []
    if root is not None:
        if root.tag != "VTKFile" or root.get("type") != "Collection":
            problem("frames.pvd: not a VTK collection")
        listed = [(d.get("file"), float(d.get("timestep"))) for d in root.iter("DataSet")]
        if [f for f, _ in listed] != vtps:
            problem(f"frames.pvd lists {[f for f, _ in listed]}, the folder holds {vtps}")
        times = [t for _, t in listed]
        if any(b <= a for a, b in zip(times, times[1:])):
            problem(f"frames.pvd: times do not increase: {times}")
    want = None
    if expected_dir and os.path.exists(os.path.join(expected_dir, "times.txt")):
        with open(os.path.join(expected_dir, "times.txt")) as f:
            want = [(line.split()[0], float(line.split()[1])) for line in f if line.strip()]
        if vtps and ([f for f, _ in want] != [f for f, _ in listed] or any(
                abs(a - b) > 1e-8 * max(1.0, abs(b)) for (_, a), (_, b) in zip(listed, want))):
            problem(f"frames.pvd: times {listed}, expected {want}")
    described = check_vdb_frames(run_dir, names, want)
    if not vtps:
        listed = described

    compared = 0
    checked = 0
    for name in names:
        stem, suffix = os.path.splitext(name)
        path = os.path.join(run_dir, name)
        if name.startswith("frame_"):
            expect = expected(expected_dir, stem + ".particles.f32")
            check = check_vtp if suffix == ".vtp" else check_particle_ply
        elif name.startswith("surface_"):
            expect = expected(expected_dir, stem + ".triangles.f32")
            check = check_surface_ply
        else:
            continue
        checked += check(path, expect)
        compared += expect is not None

    plys = [n for n in names if n.startswith("frame_") and n.endswith(".ply")]
    if plys and vtps and [os.path.splitext(n)[0] for n in plys] != [os.path.splitext(n)[0] for n in vtps]:
        problem(f"{run_dir}: particle files {plys} do not match {vtps}")
    checked += len([n for n in names if n.endswith(".vdb")])
    if expected_dir:
        for name in os.listdir(expected_dir):
            if name.endswith(".f32") and name.split(".")[0] not in [os.path.splitext(n)[0] for n in names]:
                problem(f"{run_dir}: no file for the expected {name}")

    if problems:
        for text in problems[:20]:
            print(text)
        sys.exit(1)
    print(f"read back {checked} files, {compared} of them against memory; {len(listed)} frames listed")


main()
