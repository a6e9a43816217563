#!/usr/bin/python3
"""Checks that the Python module links none of the window's libraries.

The module is the core alone: the libraries it names as needed (readelf -d)
must include no Qt widgets, no QtOpenGL and no GL library of any vendor.
Prints every forbidden one, one a line, and exits with 1 if there is any.

    check_module_libraries.py MODULE
"""
import re
import subprocess
import sys

FORBIDDEN = re.compile(r"^lib(Qt5Widgets|Qt5OpenGL|GL|GLX|OpenGL|EGL|GLdispatch)\.so")


def needed(path):
    output = subprocess.run(["readelf", "-d", path], capture_output=True, text=True, check=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", output)


def main():
    path = sys.argv[1]
    libraries = needed(path)
    faults = [name for name in libraries if FORBIDDEN.match(name)]
    for name in faults:
        print(f"{path}: needs {name}, a library of the window")
    # A module that names nothing was not read right.
    if not any(name.startswith("libQt5Core.so") for name in libraries):
        print(f"{path}: readelf lists no libQt5Core among {libraries}")
        return 1
    print(f"{path}: {len(libraries)} libraries needed, {len(faults)} of the window's")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
