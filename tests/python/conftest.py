"""Fixtures shared by the Python package's suites: files built from a
description with sc5make, and generated ledgers."""

import os
import subprocess

import pytest

SC5MAKE = os.environ["SC5MAKE"]
GENERATE = os.environ["GENERATE"]


def build(directory, name, description):
    """A SuperCalc 5 file built by sc5make from `description`."""
    text = os.path.join(directory, name + ".txt")
    with open(text, "w") as f:
        f.write(description)
    path = os.path.join(directory, name)
    subprocess.run([SC5MAKE, text, path], check=True, capture_output=True)
    os.unlink(text)
    return path


def generate(path, cells, sheets=1, shape="dense"):
    arguments = [GENERATE, shape, str(cells)] + ([str(sheets)] if shape == "dense" else [])
    subprocess.run(arguments + [str(path)], check=True, capture_output=True)
    return str(path)


@pytest.fixture(scope="session")
def dates_file(tmp_path_factory):
    """Dates inside and past the nanosecond range of pandas, past the year
    9999, with a time of day, and mixed with a text."""
    return build(tmp_path_factory.mktemp("dates"), "dates.sc5", """\
file 6 3
sheet
column A 12
row 1
A date 31809 fmt=0x72 code
B date 2958465 fmt=0x72 code
C date 31809 fmt=0x72 code
row 2
A date 31810 fmt=0x72 code
B date 110000 fmt=0x72 code
C label "x"
row 3
A date 31811.5 fmt=0x72 code
B date 3000000 fmt=0x72 code
C date 2958465 fmt=0x72 code
row 4
B date 99999999 fmt=0x72 code
""")
