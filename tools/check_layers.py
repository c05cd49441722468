#!/usr/bin/env python3
"""Checks the include graph of src/: layers point one way and nothing cycles.

Each folder of src/ is a layer, listed here from the bottom up. Production code
of a layer includes only its own layer and those below it. The failure codes
include nothing of ours but themselves; the platform nothing but itself and
the strings layer's ASCII letter case.

The platform is three rooms, each a folder of its own: the process around the
run at the bottom, and the file services and the screen on it, apart from each
other. A room includes only itself and the rooms it is built on.

Only the platform includes the system's headers (<unistd.h>, <sys/stat.h> and
the like: every angle include but the C++ standard library's own, which have
neither a dot nor a folder). The exceptions are the tests (*_test.cpp), which
set up what they test with the system's calls, and main.cpp, which builds the
platform's objects and needs none today.

Tests may include what they test from any layer. Exits non-zero and names
every offending include.
"""
import os
import re
import sys

LAYERS = ["failure", "strings", "platform", "numbers", "files", "console", "trap", "conversion"]
SELF_CONTAINED = {"failure", "platform"}
# What a self-contained layer may include of the layers below it.
ALSO_ALLOWED = {"platform": {"strings/ascii.h"}}
# The platform's rooms, each with the rooms it may include besides itself.
ROOMS = {"process": set(), "files": {"process"}, "screen": {"process"}}
# Where system headers are allowed outside the platform.
SYSTEM_HEADER_EXCEPTIONS = ("_test.cpp", "main.cpp")

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
ANGLE_INCLUDE = re.compile(r"^\s*#\s*include\s+<([^>]+)>", re.MULTILINE)


def is_system_header(name):
    return "." in name or "/" in name


def source_files(src):
    """Every .h and .cpp under src/, as (path relative to src, is a test)."""
    for folder, _, names in os.walk(src):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                path = os.path.relpath(os.path.join(folder, name), src)
                yield path, name.endswith("_test.cpp")


def layer_of(path):
    return path.split("/")[0] if "/" in path else None


def room_of(path):
    parts = path.split("/")
    return parts[1] if len(parts) > 2 and parts[0] == "platform" else None


def include_problems(path, target, src):
    layer = layer_of(path)
    target_layer = layer_of(target)
    if target_layer not in LAYERS:
        return f"{path}: includes {target}, which is in no layer"
    if not os.path.exists(os.path.join(src, target)):
        return f"{path}: includes {target}, which does not exist"
    if layer is None:  # main.cpp builds from every layer
        return None
    if layer in SELF_CONTAINED and target_layer != layer and target not in ALSO_ALLOWED.get(layer, set()):
        return f"{path}: includes {target}; {layer} includes nothing of ours"
    if LAYERS.index(target_layer) > LAYERS.index(layer):
        return f"{path}: includes {target} from the higher layer {target_layer}"
    if layer == "platform" and target_layer == "platform":
        room, target_room = room_of(path), room_of(target)
        if target_room is None:
            return f"{path}: includes {target}, which is in no room of the platform"
        if target_room != room and target_room not in ROOMS[room]:
            return f"{path}: includes {target}; the {room} room is not built on the {target_room} room"
    return None


def main():
    src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    problems = []
    graph = {}
    for path, is_test in source_files(src):
        layer = layer_of(path)
        if layer is not None and layer not in LAYERS:
            problems.append(f"{path}: folder {layer} is not a known layer")
            continue
        if layer == "platform" and room_of(path) not in ROOMS:
            problems.append(f"{path}: the platform's files belong in one of its rooms: {', '.join(ROOMS)}")
            continue
        with open(os.path.join(src, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        if layer != "platform" and not path.endswith(SYSTEM_HEADER_EXCEPTIONS):
            for header in ANGLE_INCLUDE.findall(text):
                if is_system_header(header):
                    problems.append(f"{path}: includes the system header <{header}>; only the platform does")
        if is_test:
            continue
        includes = INCLUDE.findall(text)
        graph[path] = includes
        for target in includes:
            problem = include_problems(path, target, src)
            if problem:
                problems.append(problem)

    # Cycles among files, layer rules aside.
    state = {}

    def visit(node, trail):
        state[node] = "open"
        for target in graph.get(node, []):
            if state.get(target) == "open":
                problems.append("include cycle: " + " -> ".join(trail[trail.index(target):] + [target]))
            elif target in graph and target not in state:
                visit(target, trail + [target])
        state[node] = "done"

    for node in sorted(graph):
        if node not in state:
            visit(node, [node])

    for problem in problems:
        print(problem)
    print(f"{len(graph)} files checked, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
