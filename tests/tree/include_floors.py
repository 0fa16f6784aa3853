#!/usr/bin/env python3
"""The module's folders are floors: a file includes only headers of its own
floor or the floors below it, never one above."""
import pathlib
import re
import sys

FLOORS = ["platform", "state", "input", "supercalc", "interface"]  # from the ground up

src = pathlib.Path(sys.argv[1])
include = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/')
wrong = []
for path in sorted(src.rglob("*")):
    if path.suffix not in (".h", ".cpp"):
        continue
    floor = path.relative_to(src).parts[0]
    if floor not in FLOORS:
        wrong.append(f"{path}: not in a floor")
        continue
    for number, line in enumerate(path.read_text().splitlines(), 1):
        match = include.match(line)
        if match and (match[1] not in FLOORS or FLOORS.index(match[1]) > FLOORS.index(floor)):
            wrong.append(f"{path}:{number}: {floor}/ includes {match[1]}/")
print("\n".join(wrong) or "every include runs down")
sys.exit(1 if wrong else 0)
