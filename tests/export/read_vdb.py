#!/usr/bin/python3
"""Reads a liquid .vdb frame back with Debian's pyopenvdb and checks it.

    read_vdb.py LIQUID_VDB VERTICES_F32 CELL_SIZE TIME FOG_OUT

VERTICES_F32 holds the polygoniser's vertices of the same frame in the
world frame (float32 x y z each). The level set 'surface' must be a level
set whose zero crossing, interpolated trilinearly, lies within half a voxel
of them (all but 1 in 200, which sit on droplets and sheets thinner than a
voxel, where no level set of that voxel can follow: those within one
voxel); 'density' a fog volume on the same transform; both
with TIME in their metadata and a voxel no larger than CELL_SIZE. The fog's
active voxels go to FOG_OUT as records of int32 i, j, k and float32 value,
for the test to compare with the field in memory. Prints one line per
problem and exits 1 if there is any, else prints a summary and exits 0.
"""

import sys

import numpy as np
import pyopenvdb as vdb

problems = []


def problem(text):
    problems.append(text)


def trilinear(values, origin, points):
    """Trilinear interpolation of a dense array whose element [0, 0, 0] is
    the voxel centre `origin` (index space), at points in index space."""
    local = points - origin
    base = np.floor(local).astype(int)
    f = local - base
    result = np.zeros(len(points))
    for dx in (0, 1):
        for dy in (0, 1):
            for dz in (0, 1):
                w = (f[:, 0] if dx else 1 - f[:, 0]) * (f[:, 1] if dy else 1 - f[:, 1]) * (f[:, 2] if dz else 1 - f[:, 2])
                result += w * values[base[:, 0] + dx, base[:, 1] + dy, base[:, 2] + dz]
    return result


def main():
    path, vertices_path, cell, time, fog_out = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4]), sys.argv[5]
    surface = vdb.read(path, "surface")
    density = vdb.read(path, "density")
    if surface.gridClass != vdb.GridClass.LEVEL_SET:
        problem(f"{path}: 'surface' is a {surface.gridClass}, not a level set")
    if density.gridClass != vdb.GridClass.FOG_VOLUME:
        problem(f"{path}: 'density' is a {density.gridClass}, not a fog volume")
    for grid in (surface, density):
        if abs(grid.metadata.get("time", -1.0) - time) > 1e-12:
            problem(f"{path}: '{grid.name}' has time {grid.metadata.get('time')}, expected {time}")
    if abs(vdb.readMetadata(path).get("time", -1.0) - time) > 1e-12:
        problem(f"{path}: the file's time is not {time}")
    voxel = surface.transform.voxelSize()[0]
    if tuple(density.transform.voxelSize()) != tuple(surface.transform.voxelSize()):
        problem(f"{path}: the grids have different voxels")
    if any(abs(v - voxel) > 1e-12 for v in surface.transform.voxelSize()):
        problem(f"{path}: voxels are not cubes: {surface.transform.voxelSize()}")
    if voxel > cell * (1 + 1e-6):
        problem(f"{path}: a voxel of {voxel} is larger than the polygoniser's cell, {cell}")
    if density.background != 0.0:
        problem(f"{path}: the fog's background is {density.background}, not 0")

    # The zero crossing against the polygoniser's vertices.
    vertices = np.fromfile(vertices_path, dtype="<f4").reshape(-1, 3).astype(np.float64)
    worst = 0.0
    far = 0
    if len(vertices):
        index = vertices / voxel
        low = np.floor(index.min(axis=0)).astype(int) - 2
        high = np.ceil(index.max(axis=0)).astype(int) + 2
        values = np.zeros(tuple(high - low + 1), dtype=np.float32)
        surface.copyToArray(values, ijk=tuple(int(c) for c in low))
        phi = trilinear(values.astype(np.float64), low, index)
        worst = float(np.max(np.abs(phi))) / voxel
        far = int(np.count_nonzero(np.abs(phi) > 0.5 * voxel))
        if worst > 1.0 or far * 200 > len(vertices):
            problem(f"{path}: the level set is {worst:.3f} voxels from a surface vertex "
                    f"({far} of {len(vertices)} vertices beyond half a voxel)")
    elif surface.activeVoxelCount() != 0:
        problem(f"{path}: a level set with no surface to cut it from")

    records = []
    for item in density.citerOnValues():
        lo, hi = item.min, item.max
        for i in range(lo[0], hi[0] + 1):
            for j in range(lo[1], hi[1] + 1):
                for k in range(lo[2], hi[2] + 1):
                    records.append((i, j, k, item.value))
    table = np.array(records, dtype=[("i", "<i4"), ("j", "<i4"), ("k", "<i4"), ("value", "<f4")])
    table.tofile(fog_out)

    if problems:
        for text in problems[:20]:
            print(text)
        sys.exit(1)
    print(f"level set within {worst:.3f} voxels of {len(vertices)} vertices, {far} beyond half a voxel; "
          f"{len(records)} fog voxels; voxel {voxel:.6g}")


main()
