"""Imports a run folder into Debian's Blender as the film does and checks the
liquid mesh Volume to Mesh makes of it, frame by frame.

    blender -b --factory-startup --python-exit-code 1 --python blender_check.py -- RUN_DIR SCRIPTS_DIR

The run must hold liquid_K.vdb, surface_K.ply (the polygoniser's surface,
--surface) and run.json for every frame. At each frame the mesh must lie
inside the container no farther than the polygoniser's own surface does,
give or take a voxel, enclose a volume within 3 % of the surface's, and
have its centre of volume within a quarter voxel of the surface's.
Prints one line per frame; raises (exit status 1) on a problem.
"""

import json
import os
import sys

import bmesh
import bpy
import numpy as np
from mathutils import Matrix

argv = sys.argv[sys.argv.index("--") + 1:]
run_dir, scripts_dir = argv[0], argv[1]
sys.path.insert(0, scripts_dir)
import blender_film as film  # noqa: E402


def read_surface_ply(path):
    """The triangles of a surface PLY, as faces list their corners."""
    with open(path, "rb") as f:
        raw = f.read()
    body = raw.find(b"end_header\n") + len(b"end_header\n")
    header = raw[:body].decode("ascii").split("\n")
    vertices = int(next(line for line in header if line.startswith("element vertex")).split()[2])
    faces = int(next(line for line in header if line.startswith("element face")).split()[2])
    points = np.frombuffer(raw, dtype="<f4", count=6 * vertices, offset=body).reshape(-1, 6)[:, :3]
    corners = np.frombuffer(raw, dtype=np.dtype([("n", "u1"), ("i", "<i4", 3)]), count=faces,
                            offset=body + 24 * vertices)["i"]
    return points.astype(np.float64)[corners]


def volume_and_centre(triangles):
    """Signed volume and centre of volume of a closed triangle mesh: the
    tetrahedra from the origin to each face."""
    volumes = np.einsum("ij,ij->i", triangles[:, 0], np.cross(triangles[:, 1], triangles[:, 2])) / 6.0
    centres = triangles.sum(axis=1) / 4.0
    total = float(volumes.sum())
    return total, (centres * volumes[:, None]).sum(axis=0) / total


def outside(shape, points):
    """How far each point (in the container's own frame) lies outside it."""
    if shape == "sphere":
        return np.linalg.norm(points, axis=1) - 0.5
    if shape == "cube":
        return np.abs(points).max(axis=1) - 0.5
    if shape == "cylinder":
        radial = np.hypot(points[:, 0], points[:, 2]) - 0.5
        return np.maximum(radial, np.abs(points[:, 1]) - 0.5)
    raise RuntimeError(f"no test for a {shape} container")


def to_container(matrix, points):
    inverse = np.array(matrix.inverted())
    homogeneous = np.hstack([points, np.ones((len(points), 1))])
    return (homogeneous @ inverse.T)[:, :3]


def main():
    with open(os.path.join(run_dir, "run.json")) as f:
        description = json.load(f)
    frames = description["frames"]
    shape = description["container"]["shape"]
    voxel = description["voxel_size"]

    scene = film.clear_scene()
    volume = film.import_liquid(run_dir, [frame["liquid"] for frame in frames], voxel)
    liquid = film.add_liquid_mesh(scene, volume)
    container = film.add_container(scene, description, frames)

    problems = []
    for k, frame in enumerate(frames):
        scene.frame_set(k + 1)
        depsgraph = bpy.context.evaluated_depsgraph_get()
        evaluated = liquid.evaluated_get(depsgraph)
        mesh = evaluated.to_mesh()
        world = np.array(evaluated.matrix_world)
        co = np.array([v.co[:] for v in mesh.vertices], dtype=np.float64)
        if len(co) == 0:
            problems.append(f"frame {k}: Volume to Mesh made no mesh")
            continue
        co_world = (np.hstack([co, np.ones((len(co), 1))]) @ world.T)[:, :3]
        shell = bmesh.new()
        shell.from_mesh(mesh)
        bmesh.ops.triangulate(shell, faces=shell.faces[:])
        faces = np.array([[loop.vert.index for loop in face.loops] for face in shell.faces])
        shell.free()
        evaluated.to_mesh_clear()
        mesh_volume, mesh_centre = volume_and_centre(co_world[faces])

        # The container's frame in Blender's world, as the film places it.
        placement = container.matrix_world.copy()
        beyond = float(outside(shape, to_container(placement, co_world)).max())
        surface = read_surface_ply(os.path.join(run_dir, f"surface_{k:06d}.ply"))
        # The same triangles in Blender's world: y up to z up.
        surface_world = surface.reshape(-1, 3) @ np.array(film.Y_UP_TO_Z_UP.to_3x3()).T
        surface_beyond = float(outside(shape, to_container(placement, surface_world)).max())
        surface_volume, surface_centre = volume_and_centre(surface_world.reshape(-1, 3, 3))
        ratio = mesh_volume / surface_volume
        apart = float(np.linalg.norm(mesh_centre - surface_centre))
        print(f"frame {k}: {len(co)} vertices, {beyond:+.4f} m beyond the container (surface {surface_beyond:+.4f}), "
              f"volume {mesh_volume:.5f} against the surface's {surface_volume:.5f} ({100 * (ratio - 1):+.2f} %), "
              f"centres {apart:.4f} m apart")
        if beyond > max(surface_beyond, 0.0) + voxel:
            problems.append(f"frame {k}: the mesh reaches {beyond:.4f} m beyond the container")
        if apart > 0.25 * voxel:
            problems.append(f"frame {k}: the mesh's centre lies {apart:.4f} m from the surface's")
        if not 0.97 <= ratio <= 1.03:
            problems.append(f"frame {k}: volume {mesh_volume:.5f}, the surface's {surface_volume:.5f}")
    if problems:
        raise RuntimeError("; ".join(problems))
    print(f"checked {len(frames)} frames")


main()
