"""A Lotus 1-2-3 worksheet (WK1) of the same cells as a SuperCalc 5 file,
for the peer converters bench/convert.py measures beside sc5view: the
cells as `sc5view --raw -t jsonl` gives them (the first sheet), numbers as
NUMBER records (fixed formats with their decimals, the others general) and
texts as LABEL records.

    python3 bench/wk1.py SC5VIEW FILE.sc5 OUT.wk1
"""

import json
import struct
import subprocess
import sys

BOF, EOF, RANGE, NUMBER, LABEL = 0x00, 0x01, 0x06, 0x0E, 0x0F
GENERAL = 0xFF  # the worksheet's default format
FIXED = 0x80    # protection off, fixed, the decimals in the low bits
MOST_ROWS = 8192


def record(out, kind, body):
    out.write(struct.pack("<HH", kind, len(body)) + body)


def write(sc5view, source, path):
    """The worksheet; its rows and columns."""
    lines = subprocess.run([sc5view, "--raw", "-t", "jsonl", "--sheet", "1", source],
                           capture_output=True, check=True, text=True).stdout.splitlines()
    cells = [cell for line in lines for cell in json.loads(line)["cells"]]
    rows = max((c["row"] for c in cells), default=1)
    columns = max((c["column"] for c in cells), default=1)
    if rows > MOST_ROWS or columns > 256:
        sys.exit(f"{source}: {rows} rows, {columns} columns do not fit a worksheet")
    with open(path, "wb") as out:
        record(out, BOF, struct.pack("<H", 0x0406))
        record(out, RANGE, struct.pack("<HHHH", 0, 0, columns - 1, rows - 1))
        for cell in cells:
            at = (cell["column"] - 1, cell["row"] - 1)
            if cell["kind"] == "text":
                text = cell["value"].encode("cp437", "replace")[:239]
                record(out, LABEL, struct.pack("<BHH", GENERAL, *at) + b"'" + text + b"\0")
            elif cell["kind"] in ("number", "date"):
                style = FIXED | min(cell.get("decimals", 0), 15) if cell.get("format") == "fixed" else GENERAL
                record(out, NUMBER, struct.pack("<BHHd", style, *at, float(cell["value"])))
        record(out, EOF, b"")
    return rows, columns


if __name__ == "__main__":
    print(write(*sys.argv[1:4]))
