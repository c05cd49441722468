#!/usr/bin/env python3
"""Checks the include graph of src/: layers point one way and nothing cycles.

Each folder of src/ is a layer, listed here from the bottom up. Production code
of a layer includes only its own layer and those below it; the platform and
the failure codes include nothing of ours but themselves. Tests (*_test.cpp)
may include what they test from any layer. Exits non-zero and names every
offending include.
"""
import os
import re
import sys

LAYERS = ["failure", "platform", "strings", "numbers", "files", "console", "trap", "conversion"]
SELF_CONTAINED = {"failure", "platform"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def production_files(src):
    for layer in os.listdir(src):
        folder = os.path.join(src, layer)
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            if name.endswith((".h", ".cpp")) and not name.endswith("_test.cpp"):
                yield layer, f"{layer}/{name}"


def main():
    src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    problems = []
    graph = {}
    for layer, path in production_files(src):
        if layer not in LAYERS:
            problems.append(f"{path}: folder {layer} is not a known layer")
            continue
        with open(os.path.join(src, path), encoding="utf-8", errors="replace") as f:
            includes = INCLUDE.findall(f.read())
        graph[path] = includes
        for target in includes:
            target_layer = target.split("/")[0]
            if target_layer not in LAYERS:
                problems.append(f"{path}: includes {target}, which is in no layer")
            elif layer in SELF_CONTAINED and target_layer != layer:
                problems.append(f"{path}: includes {target}; {layer} includes nothing of ours")
            elif LAYERS.index(target_layer) > LAYERS.index(layer):
                problems.append(f"{path}: includes {target} from the higher layer {target_layer}")
            elif not os.path.exists(os.path.join(src, target)):
                problems.append(f"{path}: includes {target}, which does not exist")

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
