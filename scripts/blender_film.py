"""Renders a Lumeq run folder to PNG frames and an MP4, inside Blender.

Run by scripts/render-in-blender, which checks the command line first:

    blender -b --factory-startup --python-exit-code 1 --python blender_film.py -- \
        RUN_DIR PNG_DIR MP4 FIRST LAST WIDTH HEIGHT SAMPLES FACES_DIR

FIRST and LAST are run frame numbers (liquid_<k>.vdb), both rendered.
Progress goes to standard output as lines that start with "lumeq-film: ".
"""

import json
import math
import os
import sys
import tempfile
import time

import bmesh
import bpy
import numpy as np
from mathutils import Matrix, Vector

# Lumeq's world is y up, Blender's z up: a quarter turn about x maps one
# to the other, (x, y, z) -> (x, -z, y).
Y_UP_TO_Z_UP = Matrix.Rotation(math.radians(90.0), 4, "X")

# The environment's sun, in Lumeq's world (tools/make_cubemap_faces.cpp).
SUN_DIRECTION = Vector((1.0, 0.10, 0.0)).normalized()


def say(text):
    print(f"lumeq-film: {text}", flush=True)


def lumeq_matrix(rows):
    return Matrix([rows[0:4], rows[4:8], rows[8:12], rows[12:16]])


def clear_scene():
    bpy.ops.wm.read_factory_settings(use_empty=True)
    return bpy.context.scene


def import_liquid(run_dir, files, voxel):
    """The .vdb sequence as one volume object; file k shows at frame k + 1."""
    bpy.ops.object.volume_import(filepath=os.path.join(run_dir, files[0]), directory=run_dir,
                                 files=[{"name": name} for name in files])
    volume = bpy.context.active_object
    # Volume to Mesh in Blender 3.4 puts its mesh half a voxel up each axis
    # of the mesh object's space from where OpenVDB places the level set;
    # the volume moved back by as much, the mesh meets the container as the
    # window's surface does.
    volume.matrix_world = Matrix.Translation(Vector((-0.5 * voxel,) * 3)) @ Y_UP_TO_Z_UP
    # Only the mesh cut from it is seen; the fog would render as smoke.
    volume.hide_render = True
    return volume


def water_material():
    material = bpy.data.materials.new("water")
    material.use_nodes = True
    nodes = material.node_tree.nodes
    nodes.clear()
    glass = nodes.new("ShaderNodeBsdfGlass")
    glass.distribution = "SHARP"
    glass.inputs["IOR"].default_value = 1.33
    glass.inputs["Color"].default_value = (0.92, 0.97, 1.0, 1.0)
    output = nodes.new("ShaderNodeOutputMaterial")
    material.node_tree.links.new(glass.outputs["BSDF"], output.inputs["Surface"])
    return material


def add_liquid_mesh(scene, volume):
    """An animated mesh cut from the level set at 0 by Volume to Mesh."""
    mesh = bpy.data.meshes.new("liquid")
    liquid = bpy.data.objects.new("liquid", mesh)
    scene.collection.objects.link(liquid)
    modifier = liquid.modifiers.new("liquid", "VOLUME_TO_MESH")
    modifier.object = volume
    modifier.grid_name = "surface"
    # A new modifier cuts at 0.1; the level set's surface is at 0.
    modifier.threshold = 0.0
    modifier.resolution_mode = "GRID"
    modifier.use_smooth_shade = True
    mesh.materials.append(water_material())
    return liquid


def surface_material(name, colour, metallic, roughness):
    material = bpy.data.materials.new(name)
    material.use_nodes = True
    nodes = material.node_tree.nodes
    nodes.clear()
    bsdf = nodes.new("ShaderNodeBsdfPrincipled")
    bsdf.inputs["Base Color"].default_value = colour
    bsdf.inputs["Metallic"].default_value = metallic
    bsdf.inputs["Roughness"].default_value = roughness
    output = nodes.new("ShaderNodeOutputMaterial")
    material.node_tree.links.new(bsdf.outputs["BSDF"], output.inputs["Surface"])
    return material


def add_shape(scene, name, shape, frames):
    """A shape of the liquid's frame (triangles in that frame) as an object
    that turns with the frame."""
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata([tuple(v) for v in shape["vertices"]], [], [tuple(t) for t in shape["triangles"]])
    # Pairs of triangles in one plane drawn as quads: the wires then follow
    # the shape's rings and seams, not the diagonals between them.
    solid = bmesh.new()
    solid.from_mesh(mesh)
    bmesh.ops.remove_doubles(solid, verts=solid.verts[:], dist=1e-6)
    bmesh.ops.join_triangles(solid, faces=solid.faces[:], angle_face_threshold=math.radians(15.0),
                             angle_shape_threshold=math.radians(180.0))
    solid.to_mesh(mesh)
    solid.free()
    mesh.update()
    obj = bpy.data.objects.new(name, mesh)
    scene.collection.objects.link(obj)

    # The matrix is listed where it changed; it holds until the next one.
    matrix = None
    for k, frame in enumerate(frames):
        if "fluid_to_world" in frame:
            matrix = lumeq_matrix(frame["fluid_to_world"])
            obj.matrix_world = Y_UP_TO_Z_UP @ matrix
            for path in ("location", "rotation_euler", "scale"):
                obj.keyframe_insert(path, frame=k + 1)
    if obj.animation_data and obj.animation_data.action:
        for curve in obj.animation_data.action.fcurves:
            for point in curve.keyframe_points:
                point.interpolation = "CONSTANT"
    return obj


def add_container(scene, description, frames):
    """The container as a thin wireframe that turns with the fluid's frame."""
    obj = add_shape(scene, "container", description["container"], frames)
    wire = obj.modifiers.new("wire", "WIREFRAME")
    wire.thickness = 0.004
    wire.use_replace = True
    obj.data.materials.append(surface_material("container", (0.35, 0.35, 0.38, 1.0), 0.8, 0.3))
    return obj


def add_obstacles(scene, description, frames):
    """The solids standing in the liquid, in the warm grey of the window."""
    material = surface_material("obstacle", (0.67, 0.63, 0.55, 1.0), 0.0, 0.5)
    for k, shape in enumerate(description.get("obstacles", [])):
        obj = add_shape(scene, "obstacle_%d" % k, shape, frames)
        obj.data.materials.append(material)


def main():
    argv = sys.argv[sys.argv.index("--") + 1:]
    run_dir, png_dir, mp4_path = argv[0], argv[1], argv[2]
    first, last, width, height, samples = (int(a) for a in argv[3:8])
    faces_dir = argv[8]

    with open(os.path.join(run_dir, "run.json")) as f:
        description = json.load(f)
    frames = description["frames"]
    fps = frame_rate(frames)

    scene = clear_scene()
    volume = import_liquid(run_dir, [frame["liquid"] for frame in frames], description["voxel_size"])
    add_liquid_mesh(scene, volume)
    add_container(scene, description, frames)
    add_obstacles(scene, description, frames)
    add_camera(scene, description)
    add_sun(scene)
    os.makedirs(png_dir, exist_ok=True)
    work_dir = tempfile.TemporaryDirectory(prefix="lumeq-film-")
    add_world(scene, faces_dir, work_dir.name)
    set_up_render(scene, width, height, samples, fps)
    scene.frame_start = first + 1
    scene.frame_end = last + 1

    say(f"rendering {last - first + 1} frames of {description['scene']} at {width} x {height}, "
        f"{samples} samples, {fps[0] / fps[1]:.2f} frames/s")
    paths = render_frames(scene, png_dir, first, last)
    say(f"encoding {mp4_path}")
    encode_film(paths, mp4_path, width, height, fps)
    work_dir.cleanup()
    say("done")


if __name__ == "__main__":
    main()
