"""read_sheet with pandas' parameters, held against pandas.read_excel of
the XLSX that sc5view writes of the same file: the same sheets, rows,
columns, names, index and values, on the examples and a generated ledger.

Where the two differ by design the comparison says so: read_sheet's index
is the sheet's row numbers where read_excel counts from 0, a column is
named by its heading where read_excel has a number (header=None) or
"Unnamed: N" (an empty header cell), numbers are float64 where read_excel
makes whole ones int64, and a special value is NaN (its marker in
frame.attrs["specials"]) where the workbook holds the marker."""

import datetime
import math
import os
import subprocess
import warnings

import numpy
import pandas
import pytest

import sc5filter
from conftest import generate
from sc5filter._sc5filter import column_heading as heading

SC5VIEW = os.environ["SC5VIEW"]
EXAMPLES = os.environ["EXAMPLES"]


@pytest.fixture(scope="session")
def workbooks(tmp_path_factory):
    """Each example and a ledger of two sheets, with its XLSX."""
    folder = tmp_path_factory.mktemp("frames")
    paths = [os.path.join(EXAMPLES, n) for n in ("budget.sc5", "quarters.sc5", "wide.sc5")]
    paths.append(generate(folder / "ledger.sc5", 20000, 2))
    pairs = {}
    for path in paths:
        xlsx = str(folder / (os.path.splitext(os.path.basename(path))[0] + ".xlsx"))
        subprocess.run([SC5VIEW, "-q", "-t", "xlsx", "-o", xlsx, path], check=True)
        pairs[os.path.basename(path)] = (path, xlsx)
    return pairs


MARKERS = {"#ERR", "#INF", "-#INF", "#NAN"}


def same_value(ours, theirs):
    def missing(v):
        return v is None or v is pandas.NaT or (isinstance(v, float) and math.isnan(v))

    if missing(ours) or missing(theirs):
        return missing(ours) and missing(theirs)
    if isinstance(ours, (float, numpy.floating)) and isinstance(theirs, (int, float, numpy.number)):
        return float(ours) == float(theirs)
    if isinstance(ours, datetime.datetime):
        return pandas.Timestamp(ours) == pandas.Timestamp(theirs)
    return ours == theirs and type(ours) is type(theirs)


def assert_same(ours, theirs, header, index_col=None):
    """ours (read_sheet) against theirs (read_excel) as the module doc says."""
    assert ours.shape == theirs.shape
    # Names: read_excel's positions and "Unnamed: N" are our headings.
    specials = ours.attrs["specials"]
    expected = []
    for j, name in enumerate(theirs.columns):
        if header is None and isinstance(name, int):
            name = heading(name)
        elif isinstance(name, str) and name.startswith("Unnamed: "):
            name = heading(int(name.split(" ")[1]))
        expected.append(name)
    if header is None and index_col is None:
        assert list(ours.columns) == expected
    elif header is not None:
        assert len(ours.columns) == len(expected)
        assert all(same_value(a, b) for a, b in zip(ours.columns, expected)), (ours.columns, expected)
    if index_col is None:
        assert ours.index.name == "row"
    else:
        assert all(same_value(a, b) for a, b in zip(ours.index, theirs.index))
    for j, column in enumerate(ours.columns):
        mine, other = ours.iloc[:, j], theirs.iloc[:, j]
        if other.dtype.kind in "if":
            assert mine.dtype == numpy.float64, column
        elif other.dtype.kind == "M":
            assert mine.dtype.kind == "M", column
        for i in range(len(mine)):
            a, b = mine.iloc[i], other.iloc[i]
            if b in MARKERS and isinstance(a, float) and math.isnan(a):
                assert b in specials.values()
                continue
            assert same_value(a, b), (column, i, a, b)


# (what, file, read_sheet's and read_excel's parameters)
CASES = [
    ("every sheet, no header", "budget.sc5", dict(header=None)),
    ("a header row", "quarters.sc5", dict(header=0)),
    ("a header row below skipped rows", "budget.sc5", dict(header=1, skiprows=1)),
    ("a header and a few rows", "budget.sc5", dict(header=2, nrows=3)),
    ("letters", "budget.sc5", dict(header=None, usecols="B:D")),
    ("letters and ranges", "wide.sc5", dict(header=0, usecols="A,C:E,AM:AN")),
    ("numbers", "budget.sc5", dict(header=None, usecols=[0, 4, 2])),
    ("names", "budget.sc5", dict(header=2, usecols=["Item", "Actual"])),
    ("a callable of names", "budget.sc5", dict(header=2, usecols=lambda n: str(n).startswith("P"))),
    ("rows by number", "budget.sc5", dict(header=None, skiprows=[0, 1, 5])),
    ("rows by a callable", "budget.sc5", dict(header=None, skiprows=lambda i: i % 2 == 0)),
    ("a column as the index", "budget.sc5", dict(header=2, index_col=0, usecols="A,C")),
    ("two columns as the index", "budget.sc5", dict(header=None, index_col=[0, 1], nrows=3)),
    ("texts", "budget.sc5", dict(header=2, dtype=str, nrows=3)),
    ("a type for one column", "budget.sc5", dict(header=2, dtype={"Planned": float}, nrows=3)),
    ("a sheet by name", "quarters.sc5", dict(sheet_name="Sheet2", header=0)),
    ("a sheet by number", "quarters.sc5", dict(sheet_name=2, header=None)),
    ("a list of sheets", "quarters.sc5", dict(sheet_name=[2, "Sheet1"], header=0)),
    ("the ledger", "ledger.sc5", dict(sheet_name=None, header=None)),
    ("the ledger's header and columns", "ledger.sc5",
     dict(sheet_name=1, header=0, usecols="C:H,IP", skiprows=3, nrows=20)),
]


@pytest.mark.parametrize("what,name,options", CASES, ids=[c[0] for c in CASES])
def test_parameters_read_as_read_excel_reads_our_xlsx(workbooks, what, name, options):
    path, xlsx = workbooks[name]
    ours = sc5filter.read_sheet(path, **options)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # openpyxl on its defaults
        theirs = pandas.read_excel(xlsx, **options)
    if isinstance(theirs, dict):
        assert list(ours) == list(theirs)
        for key in theirs:
            assert_same(ours[key], theirs[key], options.get("header"), options.get("index_col"))
    else:
        assert_same(ours, theirs, options.get("header"), options.get("index_col"))


def test_one_sheet_is_read_without_the_sheets_after_it(tmp_path):
    # Cut inside its second sheet: the first reads whole, strict as it is,
    # and the second is refused as a cut one.
    whole = generate(tmp_path / "two.sc5", 20000, 2)
    data = open(whole, "rb").read()
    cut = tmp_path / "cut.sc5"
    cut.write_bytes(data[:len(data) * 3 // 4])
    with pytest.warns(sc5filter.TruncatedFileWarning):
        assert sc5filter.open(cut, strict=False).truncated_sheet == 2
    first = sc5filter.read_sheet(whole)
    for same in (sc5filter.read_sheet(cut), sc5filter.read_sheet(cut, sheet_name="Sheet1"),
                 sc5filter.read_sheet(cut, sheet=1)):
        pandas.testing.assert_frame_equal(same, first)
    with pytest.raises(sc5filter.TruncatedFileError, match="truncated inside sheet 2"):
        sc5filter.read_sheet(cut, sheet_name=1)
    # A sheet past the last is said with the count of them all.
    with pytest.raises(ValueError, match="worksheet index 5 is invalid, 2 worksheets found"):
        sc5filter.read_sheet(whole, sheet_name=5)
    with pytest.raises(IndexError, match="has no sheet 6 \\(it has 2\\)"):
        sc5filter.read_sheet(whole, sheet=6)


def test_sheets_by_number_and_name():
    path = os.path.join(EXAMPLES, "quarters.sc5")
    book = sc5filter.open(path)
    assert [s.name for s in book.sheets] == ["Sheet1", "Sheet2", "Sheet3"]
    assert book.sheet("Sheet2") is book.sheet(2) is book.sheets[1]
    second = sc5filter.read_sheet(path, sheet_name=1)
    for same in (sc5filter.read_sheet(path, sheet=2), sc5filter.read_sheet(path, sheet="Sheet2"),
                 sc5filter.read_sheet(path, "Sheet2"),
                 sc5filter.read_sheet(path, sheet_name="Sheet2"),
                 sc5filter.read_sheets(path)["Sheet2"], sc5filter.read_sheet(book, sheet_name=[1])[1]):
        pandas.testing.assert_frame_equal(same, second)
    assert second.attrs["sheet"] == 2 and second.attrs["sheet_name"] == "Sheet2"
    assert list(sc5filter.read_sheets(path, ["Sheet3", 0])) == ["Sheet3", 0]
    for wrong, error in [(dict(sheet="Sheet9"), IndexError), (dict(sheet=4), IndexError),
                         (dict(sheet_name="Sheet9"), ValueError), (dict(sheet_name=3), ValueError),
                         (dict(sheet=1, sheet_name=1), ValueError),
                         (dict(sheet_name=1.0), TypeError)]:
        with pytest.raises(error, match="quarters.sc5|sheet"):
            sc5filter.read_sheet(path, **wrong)
    # A number by position means another sheet to read_excel (from 0) than
    # to sc5view (from 1): it is refused with both ways of naming it.
    with pytest.raises(TypeError, match=r"sheet_name=1 \(from 0, as read_excel\) or sheet=1"):
        sc5filter.read_sheet(path, 1)


def test_declared_empty_columns_are_left_out_as_read_excel_leaves_them(workbooks):
    # quarters.sc5 declares four columns; its first sheet fills three, its
    # last one; the views still show four.
    path, xlsx = workbooks["quarters.sc5"]
    book = sc5filter.open(path)
    assert [s.shape for s in book.sheets] == [(4, 4), (3, 3), (2, 4)]
    frames = sc5filter.read_sheets(book)
    assert [f.shape for f in frames.values()] == [(4, 3), (3, 3), (2, 1)]
    assert {k: f.shape for k, f in pandas.read_excel(xlsx, sheet_name=None, header=None).items()} \
        == {k: f.shape for k, f in frames.items()}


def test_wrong_parameters_name_the_file_and_what_is_wrong():
    path = os.path.join(EXAMPLES, "budget.sc5")
    for options, message in [
            (dict(usecols="B:F"), "usecols reaches past the last column holding a cell \\(E\\): F"),
            (dict(usecols="D:B"), "usecols: not a column or a range of the columns A to IV, left "
                                  "to right: 'D:B'"),
            (dict(usecols="A,IW"), "usecols: .*: 'IW'"),
            (dict(usecols="B2"), "usecols: .*: 'B2'"),
            (dict(usecols=["Nothing"], header=2), "usecols names no column 'Nothing'"),
            (dict(usecols=[0, "A"]), "usecols is column letters, a list of numbers or of names"),
            (dict(header=12), "header row 12 is outside the sheet's 12 rows"),
            (dict(header=0, skiprows=12), "header row 0 is outside the sheet's 0 rows"),
            (dict(nrows=-1), "nrows is a count of rows, not -1"),
            (dict(skiprows=-1), "skiprows cannot be negative: -1"),
            (dict(index_col="Nothing"), "index_col names no column 'Nothing'"),
            (dict(index_col=5), "index_col 5 is past the 5 columns read"),
            (dict(dtype={"Z": float}), "dtype names no column 'Z'"),
            (dict(dtype=float), "column A: could not convert string to float: 'Budget 1987'")]:
        with pytest.raises(ValueError, match="budget.sc5: sheet 1: " + message):
            sc5filter.read_sheet(path, **options)
    with pytest.raises(TypeError):
        sc5filter.read_sheet(path, header=[0, 1])


def test_rows_keep_their_sheet_row_numbers():
    path = os.path.join(EXAMPLES, "budget.sc5")
    frame = sc5filter.read_sheet(path, header=2, skiprows=[4], nrows=4)
    # Row 3 names the columns; row 5 is skipped; rows 4, 6, 7 and 8 follow.
    assert list(frame.index) == [4, 6, 7, 8]
    assert list(frame["Item"]) == ["Rent", "Heating oil", "Car", "Savings"]
    assert frame["Planned"].dtype == numpy.float64
    assert frame.attrs["specials"] == {"E8": "#ERR"}
    assert sc5filter.read_sheet(path, nrows=0).shape == (0, 5)
    assert list(sc5filter.read_sheet(path, skiprows=10).index) == [11, 12]
