#!/usr/bin/env python3
"""The embedding example, written from the public header alone, places every
stored cell of every example where sc5view's JSON places it, with the same
text or number."""
import json
import pathlib
import re
import subprocess
import sys

print_cells, module, sc5view, examples = sys.argv[1:5]
line = re.compile(r'sheet (\d+) ([A-Z]+\d+): (?:"(.*)"|(\S+) \(display kind \d+\)|special value)$')
failures = 0
for example in sorted(pathlib.Path(examples).glob("*.sc5")):
    printed = subprocess.run([print_cells, module, str(example)], capture_output=True, text=True,
                             check=True).stdout.splitlines()
    got = []
    for text in printed:
        match = line.match(text)
        assert match, f"{example.name}: unexpected line {text!r}"
        sheet, ref, label, number = match.groups()
        got.append((int(sheet), ref, label if label is not None else
                    float(number) if number is not None else None))
    document = json.loads(subprocess.run([sc5view, "-t", "json", "--raw",
                                          str(example)], capture_output=True, text=True,
                                         check=True).stdout)
    expected = []
    for sheet in document["sheets"]:
        for cell in sheet["cells"]:
            value = cell["value"] if cell["kind"] in ("text", "number", "date", "time") else None
            expected.append((sheet["index"], cell["ref"],
                             float(value) if cell["kind"] in ("number", "date", "time") else value))
    if got != expected:
        failures += 1
        print(f"{example.name}: first difference at cell "
              f"{next(i for i, (a, b) in enumerate(zip(got + [None], expected + [None])) if a != b)}")
    else:
        print(f"{example.name}: {len(got)} cells placed alike")
sys.exit(1 if failures else 0)
