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


def add_camera(scene, description):
    """The window's camera: camera space looks down -z with y up in both programs."""
    view = description["camera"]
    eye = Vector(view["eye"])
    forward = (Vector(view["look_at"]) - eye).normalized()
    right = forward.cross(Vector(view["up"])).normalized()
    up = right.cross(forward)
    placement = Matrix.Identity(4)
    for row in range(3):
        placement[row][0] = right[row]
        placement[row][1] = up[row]
        placement[row][2] = -forward[row]
        placement[row][3] = eye[row]
    data = bpy.data.cameras.new("camera")
    data.sensor_fit = "VERTICAL"
    data.angle_y = math.radians(view["vertical_fov_degrees"])
    data.clip_start = 0.01
    data.clip_end = 200.0
    camera = bpy.data.objects.new("camera", data)
    camera.matrix_world = Y_UP_TO_Z_UP @ placement
    scene.collection.objects.link(camera)
    scene.camera = camera


def add_sun(scene):
    data = bpy.data.lights.new("sun", "SUN")
    data.energy = 3.0
    data.color = (1.0, 0.93, 0.78)
    data.angle = math.radians(2.0)
    sun = bpy.data.objects.new("sun", data)
    # A sun light shines down its own -z.
    towards = (Y_UP_TO_Z_UP @ SUN_DIRECTION.to_4d()).to_3d()
    sun.rotation_euler = (-towards).to_track_quat("-Z", "Y").to_euler()
    scene.collection.objects.link(sun)


def face_pixels(path):
    """A face's sRGB values as rows from the top, columns from the left."""
    image = bpy.data.images.load(path)
    width, height = image.size
    pixels = np.empty(width * height * 4, dtype=np.float32)
    image.pixels.foreach_get(pixels)
    bpy.data.images.remove(image)
    # Blender stores the bottom row first.
    return pixels.reshape(height, width, 4)[::-1, :, :3]


def environment_image(faces_dir, out_path, width=4096):
    """The six cube-map faces resampled to the equirectangular image that
    Blender's Environment Texture takes. Returns None without the faces."""
    names = ["XP", "XN", "YP", "YN", "ZP", "ZN"]
    paths = [os.path.join(faces_dir, f"{name}.png") for name in names]
    if not all(os.path.exists(path) for path in paths):
        return None
    faces = [face_pixels(path) for path in paths]
    size = faces[0].shape[0]
    height = width // 2

    # Blender's direction of each pixel centre (u = 0.5 looks along +x,
    # u = 0.25 along +y; the bottom row looks down), then Lumeq's.
    u = (np.arange(width) + 0.5) / width
    v = (np.arange(height) + 0.5) / height
    azimuth = (0.5 - u)[None, :] * 2.0 * np.pi
    elevation = (v - 0.5)[:, None] * np.pi
    bx = np.cos(elevation) * np.cos(azimuth)
    by = np.cos(elevation) * np.sin(azimuth)
    bz = np.sin(elevation) * np.ones_like(azimuth)
    x, y, z = bx, bz, -by

    # OpenGL's cube-map face selection: the major axis picks the face, the
    # other two give (s, t), t = 0 in the first image row.
    ax, ay, az = np.abs(x), np.abs(y), np.abs(z)
    face = np.where((ax >= ay) & (ax >= az), np.where(x > 0, 0, 1),
                    np.where(ay >= az, np.where(y > 0, 2, 3), np.where(z > 0, 4, 5)))
    major = np.choose(face, [ax, ax, ay, ay, az, az])
    sc = np.choose(face, [-z, z, x, x, x, -x])
    tc = np.choose(face, [-y, -y, z, -z, -y, -y])
    s = (sc / major + 1.0) * 0.5
    t = (tc / major + 1.0) * 0.5
    # Bilinear between the face's texel centres, so that the checkerboard's
    # edges do not come out as steps.
    x = np.clip(s * size - 0.5, 0.0, size - 1.0)
    y = np.clip(t * size - 0.5, 0.0, size - 1.0)
    x0 = np.minimum(x.astype(int), size - 2)
    y0 = np.minimum(y.astype(int), size - 2)
    fx = (x - x0)[..., None]
    fy = (y - y0)[..., None]
    stacked = np.stack(faces)
    rgb = ((1 - fy) * ((1 - fx) * stacked[face, y0, x0] + fx * stacked[face, y0, x0 + 1])
           + fy * ((1 - fx) * stacked[face, y0 + 1, x0] + fx * stacked[face, y0 + 1, x0 + 1]))

    image = bpy.data.images.new("environment", width, height, alpha=False)
    rgba = np.concatenate([rgb, np.ones((height, width, 1), dtype=np.float32)], axis=2)
    image.pixels.foreach_set(rgba.astype(np.float32).ravel())
    image.filepath_raw = out_path
    image.file_format = "PNG"
    image.save()
    bpy.data.images.remove(image)
    return out_path


def add_world(scene, faces_dir, work_dir):
    world = bpy.data.worlds.new("sky")
    world.use_nodes = True
    scene.world = world
    background = world.node_tree.nodes["Background"]
    path = environment_image(faces_dir, os.path.join(work_dir, "environment.png"))
    if path is None:
        say(f"no cube-map faces in {faces_dir}: a plain sky instead")
        background.inputs["Color"].default_value = (0.55, 0.7, 0.9, 1.0)
        return
    texture = world.node_tree.nodes.new("ShaderNodeTexEnvironment")
    texture.image = bpy.data.images.load(path)
    world.node_tree.links.new(texture.outputs["Color"], background.inputs["Color"])


def set_up_render(scene, width, height, samples, fps):
    scene.render.engine = "CYCLES"
    scene.cycles.device = "CPU"
    scene.cycles.samples = samples
    # Debian's build has no denoiser; asking for one fails the render.
    scene.cycles.use_denoising = False
    scene.cycles.use_adaptive_sampling = False
    # Light passes through two surfaces of the liquid and back out.
    scene.cycles.max_bounces = 12
    scene.cycles.transmission_bounces = 12
    scene.cycles.transparent_max_bounces = 8
    scene.cycles.caustics_reflective = False
    scene.cycles.caustics_refractive = False
    scene.render.resolution_x = width
    scene.render.resolution_y = height
    scene.render.resolution_percentage = 100
    scene.render.fps = fps[0]
    scene.render.fps_base = fps[1]
    scene.render.image_settings.file_format = "PNG"
    scene.render.image_settings.color_mode = "RGB"
    # Filmic would shift the sky's colours away from the window's.
    scene.view_settings.view_transform = "Standard"
    scene.view_settings.look = "None"


def frame_rate(frames):
    """Blender's fps and fps_base for the run's mean frame interval."""
    if len(frames) < 2:
        return 24, 1.0
    interval = (frames[-1]["time"] - frames[0]["time"]) / (len(frames) - 1)
    if interval <= 0.0:
        return 24, 1.0
    fps = max(1, min(240, round(1.0 / interval)))
    return fps, fps * interval


def render_frames(scene, png_dir, first, last):
    count = last - first + 1
    started = time.monotonic()
    paths = []
    for n, k in enumerate(range(first, last + 1)):
        frame_start = time.monotonic()
        scene.frame_set(k + 1)
        path = os.path.join(png_dir, f"frame_{k:06d}.png")
        scene.render.filepath = path
        bpy.ops.render.render(write_still=True)
        paths.append(path)
        took = time.monotonic() - frame_start
        left = (time.monotonic() - started) / (n + 1) * (count - n - 1)
        say(f"frame {n + 1} of {count} (run frame {k}) in {took:.1f} s, about {left:.0f} s left")
    return paths


def encode_film(paths, mp4_path, width, height, fps):
    """The PNG frames as an H.264 MP4, through Blender's sequencer."""
    film = bpy.data.scenes.new("film")
    film.render.resolution_x = width
    film.render.resolution_y = height
    film.render.resolution_percentage = 100
    film.render.fps = fps[0]
    film.render.fps_base = fps[1]
    film.view_settings.view_transform = "Standard"
    editor = film.sequence_editor_create()
    strip = editor.sequences.new_image("frames", paths[0], 1, 1)
    for path in paths[1:]:
        strip.elements.append(os.path.basename(path))
    film.frame_start = 1
    film.frame_end = len(paths)
    film.render.image_settings.file_format = "FFMPEG"
    film.render.ffmpeg.format = "MPEG4"
    film.render.ffmpeg.codec = "H264"
    film.render.ffmpeg.constant_rate_factor = "HIGH"
    film.render.ffmpeg.ffmpeg_preset = "GOOD"
    film.render.filepath = mp4_path
    film.render.use_file_extension = False
    bpy.ops.render.render(animation=True, scene=film.name)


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
