"""pandas.read_excel of sc5view's workbook against sc5filter.read_sheet of
the file: the same frame, but for what a workbook cannot say.  read_excel
names columns and rows from 0 where read_sheet names them A, B, ... and
from 1; a special value is its marker
text ("#ERR") where read_sheet has NaN and keeps the marker in
frame.attrs["specials"]; and whole numbers come back as int."""

import datetime
import os
import struct
import subprocess

import pandas
import pytest

import sc5filter

SC5VIEW = os.environ["SC5VIEW"]
GENERATE = os.environ["GENERATE"]
EXAMPLES = os.environ["EXAMPLES"]
SC5MAKE = os.environ["SC5MAKE"]
DISPLAY_CLASSES = os.path.join(os.path.dirname(__file__), "..", "sc5view", "display_classes.txt")


def sources(tmp_path):
    ledger = tmp_path / "ledger.sc5"
    subprocess.run([GENERATE, "dense", "60000", "2", str(ledger)], check=True, capture_output=True)
    classes = tmp_path / "classes.sc5"
    subprocess.run([SC5MAKE, DISPLAY_CLASSES, str(classes)], check=True)
    examples = [os.path.join(EXAMPLES, n) for n in ("budget.sc5", "quarters.sc5", "wide.sc5")]
    return examples + [str(classes), str(ledger)]


def same(got, want):
    """A cell read_excel gives against read_sheet's, numbers to the bit."""
    if pandas.isna(want):
        return pandas.isna(got)
    if isinstance(want, float):
        return not isinstance(got, str) and struct.pack("<d", float(got)) == struct.pack("<d", want)
    if isinstance(want, (pandas.Timestamp, datetime.datetime)):
        return pandas.Timestamp(got) == pandas.Timestamp(want)
    return got == want


def test_read_excel_gives_read_sheet_s_frame(tmp_path):
    for source in sources(tmp_path):
        book = tmp_path / (os.path.basename(source) + ".xlsx")
        subprocess.run([SC5VIEW, "-q", "-o", str(book), source], check=True)
        frames = sc5filter.read_sheets(source)
        excel = pandas.read_excel(book, sheet_name=None, header=None)
        assert list(excel) == list(frames)  # both keyed by the sheets' names
        for name, frame in frames.items():
            got = excel[name]
            # read_excel's labels are positions; the columns past its last
            # are those the sheet announces and no cell fills.
            assert got.shape[0] == frame.shape[0]
            assert frame.iloc[:, got.shape[1]:].isna().all().all()
            got.columns = frame.columns[:got.shape[1]]
            got.index = frame.index
            specials = frame.attrs["specials"]
            differing = []
            for column in got.columns:
                for row in frame.index:
                    want, value = frame.at[row, column], got.at[row, column]
                    marker = specials.get(f"{column}{row}")
                    if marker is not None:
                        ok = value == marker
                    else:
                        ok = same(value, want)
                    if not ok:
                        differing.append((f"{column}{row}", want, value))
            assert differing[:5] == [], (source, name)
