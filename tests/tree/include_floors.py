#!/usr/bin/env python3
"""The tree's include graph runs down its layers.

The layers, from the ground up: the public header (include/), the module
(src/), the host library with the computations over a sheet (host/), the
conversion (convert/); on them the front ends (the interactive view in
tools/sc5view/view, the command line in the rest of tools/sc5view, python/,
fuzz/, bench/, tests/, examples/), which never include one another but
that the command line, and a benchmark or test of the view, include the
view, and a test of the command line's parser includes the command line;
beside them, for the tests, fuzz, bench and sc5make, the file builder
(tools/sc5build), the test hosts (tests/support) and the reference reader
(tests/reference).  A file includes only its own layer and the layers it
stands on; no two parts (a header with its source: committer.h and
committer.cpp) include each other, nor does any longer cycle close; and the
module's folders are floors, each including only itself and those below.
An include names a file beside it, or one under the tree's root or under
one of ROOTS: "host/file_view.h", "sc5view/view/viewer.h", "reader.h".

    include_floors.py ROOT
"""
import pathlib
import re
import sys

FLOORS = ["platform", "state", "input", "supercalc", "interface"]  # the module's, from the ground up

# What each layer may include, itself among them.
BELOW = {
    "include": {"include"},
    "src": {"include", "src"},
    "host": {"include", "host"},
    "convert": {"include", "host", "convert"},
    "sc5build": {"include", "sc5build"},
    "support": {"include", "src", "host", "sc5build", "support"},
    "reference": {"include", "sc5build", "support", "reference"},
    "view": {"include", "host", "convert", "view"},
    "sc5view": {"include", "host", "convert", "view", "sc5view"},
    "sc5make": {"include", "host", "sc5build", "sc5make"},
    "python": {"include", "host", "convert", "python"},
    "fuzz": {"include", "src", "host", "convert", "sc5build", "support", "reference", "fuzz"},
    "bench": {"include", "src", "host", "convert", "sc5build", "support", "view", "bench"},
    "tests": {"include", "src", "host", "convert", "sc5build", "support", "reference", "view",
              "sc5view", "tests"},
    "examples": {"include", "examples"},
}
# A layer by the folder it is, the longest first.
FOLDERS = [("tools/sc5build", "sc5build"), ("tools/sc5view/view", "view"), ("tools/sc5view", "sc5view"), ("tools/sc5make", "sc5make"),
           ("tests/support", "support"), ("tests/reference", "reference"), ("include", "include"), ("src", "src"), ("host", "host"),
           ("convert", "convert"), ("python/src", "python"), ("fuzz", "fuzz"), ("bench", "bench"),
           ("tests", "tests"), ("examples", "examples")]
# Where a quoted include is looked for after the including file's own folder:
# the tree's root (a library's header by its folder) and the include folders.
ROOTS = ["", "include", "src", "host", "convert", "tools", "tests"]

root = pathlib.Path(sys.argv[1]).resolve()
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
wrong = []


def layer_of(path):
    relative = path.relative_to(root).as_posix()
    for folder, layer in FOLDERS:
        if relative.startswith(folder + "/"):
            return layer
    return None


files = [p for folder, _ in FOLDERS for p in sorted((root / folder).rglob("*"))
         if p.suffix in (".h", ".c", ".cpp") and p.is_file()]
files = sorted(set(files))


def part(path):
    """A header and its source are one part: the path without its suffix."""
    return path.with_suffix("")


graph = {}  # part: the parts it includes
for path in files:
    layer = layer_of(path)
    for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        match = include.match(line)
        if not match:
            continue
        name = match[1]
        where = f"{path.relative_to(root)}:{number}"
        own = path.parent / name
        found = [own.resolve()] if own.is_file() else \
            list(dict.fromkeys((root / r / name).resolve() for r in ROOTS if (root / r / name).is_file()))
        if not found:
            wrong.append(f"{where}: \"{name}\" is no file of the tree")
            continue
        if len(found) > 1:
            wrong.append(f"{where}: \"{name}\" names " + " and ".join(str(f.relative_to(root)) for f in found))
        target = found[0]
        graph.setdefault(part(path), set()).add(part(target))
        other = layer_of(target)
        if other not in BELOW[layer]:
            wrong.append(f"{where}: {layer} includes {other} ({target.relative_to(root)})")
        if layer == "src" and other == "src":
            floor, up = (p.relative_to(root / "src").parts[0] for p in (path, target))
            if floor not in FLOORS or FLOORS.index(up) > FLOORS.index(floor):
                wrong.append(f"{where}: src/{floor}/ includes src/{up}/")

# Cycles between parts, by a depth-first walk: a part reached again while
# it is open.
state, stack = {}, []


def walk(path):
    state[path] = "open"
    stack.append(path)
    for target in sorted(graph.get(path, ())):
        if target == path:
            continue  # a source including its own header
        if state.get(target) == "open":
            cycle = stack[stack.index(target):] + [target]
            wrong.append("a cycle: " + " -> ".join(str(p.relative_to(root)) for p in cycle))
        elif target not in state:
            walk(target)
    stack.pop()
    state[path] = "done"


sys.setrecursionlimit(10000)
for path in sorted(graph):
    if path not in state:
        walk(path)

print("\n".join(wrong) or f"{len(files)} files: every include runs down, and none comes back")
sys.exit(1 if wrong else 0)
