#!/usr/bin/python3
"""Checks the layers of the source tree from its includes.

Each folder is one layer and may include only its own files and those of the
layers below it:

    Geometry -> fluid -> surface -> scene -> export -> render -> app

The core (the first five) includes no header of Qt's widgets, of QtOpenGL or
of OpenGL itself, and no file includes itself round a circle. The Python
module (python/) stands on the core beside the drawing: it includes the
core's files and its own, and is bound by the core's rule on headers.
Prints every fault it finds, one a line, and exits with 1 if there is any.

    check_layers.py SOURCE_DIR QT_INCLUDE_DIR
"""
import os
import re
import sys

LAYERS = ["Geometry", "fluid", "surface", "scene", "export", "render", "app"]
CORE = set(LAYERS[:5])
# Folders beside the layers, each with the layers it may use.
BESIDE = {"python": CORE}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def sources(root):
    for layer in LAYERS + sorted(BESIDE):
        folder = os.path.join(root, layer)
        for name in sorted(os.listdir(folder)):
            if name.endswith((".h", ".cpp", ".inc")):
                yield layer, layer + "/" + name


def forbidden_headers(qt_include):
    """The headers a file of the core must not name: every header of
    QtWidgets and QtOpenGL, and OpenGL's own."""
    names = set()
    for module in ("QtWidgets", "QtOpenGL"):
        folder = os.path.join(qt_include, module)
        for name in os.listdir(folder):
            names.add(name)
            names.add(module + "/" + name)
        names.add(module)
    return names


def main():
    root, qt_include = sys.argv[1], sys.argv[2]
    banned = forbidden_headers(qt_include)
    faults = []
    graph = {}
    for layer, path in sources(root):
        with open(os.path.join(root, path), encoding="utf-8") as f:
            text = f.read()
        graph[path] = []
        for quote, target in INCLUDE.findall(text):
            if quote == "<":
                if (layer in CORE or layer in BESIDE) and (target in banned or target.startswith(("GL/", "QOpenGL", "QGL"))):
                    faults.append(f"{path}: the core includes <{target}>")
                continue
            top = target.split("/")[0]
            if top not in LAYERS and top not in BESIDE:
                continue
            if layer in BESIDE:
                if top != layer and top not in BESIDE[layer]:
                    faults.append(f"{path}: {layer} includes {target}, outside the layers it stands on")
            elif top in BESIDE or LAYERS.index(top) > LAYERS.index(layer):
                faults.append(f"{path}: {layer} includes {target}, a layer above it")
            graph[path].append(target)

    # No circle of includes: a depth-first walk that meets a file still on
    # its path has found one.
    state = {}

    def visit(node, trail):
        state[node] = "open"
        for nxt in graph.get(node, []):
            if state.get(nxt) == "open":
                start = trail.index(nxt) if nxt in trail else 0
                faults.append("circle of includes: " + " -> ".join(trail[start:] + [node, nxt]))
            elif nxt not in state:
                visit(nxt, trail + [node])
        state[node] = "done"

    for node in sorted(graph):
        if node not in state:
            visit(node, [])

    for fault in faults:
        print(fault)
    print(f"checked {len(graph)} files of {len(LAYERS)} layers and {len(BESIDE)} beside them: {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
