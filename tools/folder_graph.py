#!/usr/bin/env python3
"""Prints which source folders include which, and fails when the folders form a cycle.

    tools/folder_graph.py [SRC_DIR] [--dot | --check [LISTED_DIR...]]

A folder is a directory directly under src/ (src/platform/qt counts as platform, each room of
src/describe such as src/describe/vision as describe). An edge A -> B means a file in A
includes "B/...". Prints one line per folder with the folders it uses and how many includes
make each edge, then every cycle found; exit status 1 when there is one. --dot prints the
graph in Graphviz's format instead.

--check prints nothing when every include follows the layers below (LAYERS) and there is no
cycle, and when every .cpp file under SRC_DIR and each LISTED_DIR (tests/) is named in that
folder's CMakeLists.txt; otherwise it names each wrong-way include by file and line, and each
file no list names, and exits with 1. Every build runs it (src/CMakeLists.txt), so an include
that points the wrong way, or a new file left out of the lists, fails the build.
"""
import os
import re
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/', re.M)

# The folders each folder may include, as the libraries of src/CMakeLists.txt link them:
#   base -> settings, platform -> describe -> engine -> model -> ui -> app
LAYERS = {
    "base": set(),
    "settings": {"base"},
    "platform": {"base"},
    "describe": {"base", "settings", "platform"},
    "engine": {"base", "settings", "platform", "describe"},
    "model": {"base", "settings", "platform", "describe", "engine"},
    "ui": {"base", "settings", "platform", "describe", "engine", "model"},
    "app": {"base", "settings", "platform", "describe", "engine", "model", "ui"},
}


def wrong_way(src):
    """(file, line, folder included) for every include its folder's layer may not use."""
    found = []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp", ".hpp", ".cc")):
                continue
            path = os.path.join(root, name)
            here = folder_of(src, path)
            allowed = LAYERS.get(here)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m or m.group(1) == here or m.group(1) not in LAYERS:
                        continue
                    if allowed is None or m.group(1) not in allowed:
                        found.append((os.path.relpath(path, src), number, m.group(1)))
    return found


LISTED = re.compile(r'[^\s()"]+\.cpp(?=[\s()"]|$)', re.M)


def unlisted(folder):
    """The .cpp files under `folder` that its CMakeLists.txt does not name, relative to it.

    A name counts as written relative to the folder, alone or after
    ${CMAKE_CURRENT_SOURCE_DIR}/; comments do not count."""
    with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
        text = "\n".join(line.split("#", 1)[0] for line in f.read().splitlines())
    named = set()
    for name in LISTED.findall(text):
        name = name.removeprefix("${CMAKE_CURRENT_SOURCE_DIR}/")
        if "${" not in name:
            named.add(os.path.normpath(name))
    found = []
    for root, dirs, files in os.walk(folder):
        dirs[:] = sorted(d for d in dirs if not d.startswith("."))
        for name in sorted(files):
            if name.endswith(".cpp"):
                path = os.path.relpath(os.path.join(root, name), folder)
                if path not in named:
                    found.append(path)
    return found


def folder_of(src, path):
    return os.path.relpath(path, src).split(os.sep)[0]


def read_graph(src):
    folders = {d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d))}
    edges = defaultdict(lambda: defaultdict(int))
    for root, _, files in os.walk(src):
        for name in files:
            if not name.endswith((".h", ".cpp", ".hpp", ".cc")):
                continue
            path = os.path.join(root, name)
            here = folder_of(src, path)
            with open(path, encoding="utf-8", errors="replace") as f:
                for target in INCLUDE.findall(f.read()):
                    if target in folders and target != here:
                        edges[here][target] += 1
    return sorted(folders), edges


def cycles(folders, edges):
    """Strongly connected components with more than one folder (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in edges.get(v, {}):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for v in folders:
        if v not in index:
            visit(v)
    return found


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    src = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    folders, edges = read_graph(src)
    if "--check" in sys.argv:
        unknown = [f for f in folders if f not in LAYERS]
        for f in unknown:
            print(f"{src}/{f}: a folder with no layer in tools/folder_graph.py", file=sys.stderr)
        bad = wrong_way(src)
        for path, number, target in bad:
            print(f"src/{path}:{number}: includes {target}/, which its layer may not use",
                  file=sys.stderr)
        missing = []
        for folder in [src] + args[1:]:
            for path in unlisted(folder):
                missing.append(path)
                print(f"{os.path.join(folder, path)}: named by no list in "
                      f"{os.path.join(folder, 'CMakeLists.txt')}", file=sys.stderr)
        return 1 if unknown or bad or missing or cycles(folders, edges) else 0
    if "--dot" in sys.argv:
        print("digraph folders {")
        for a in folders:
            for b, n in sorted(edges.get(a, {}).items()):
                print(f'  "{a}" -> "{b}" [label="{n}"];')
        print("}")
        return 0
    for a in folders:
        uses = ", ".join(f"{b} ({n})" for b, n in sorted(edges.get(a, {}).items()))
        print(f"{a:10} -> {uses or '(nothing)'}")
    found = cycles(folders, edges)
    for component in found:
        print("cycle: " + " <-> ".join(component), file=sys.stderr)
        for a in component:
            for b in component:
                if b in edges.get(a, {}):
                    print(f"  {a} -> {b} ({edges[a][b]} includes)", file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
