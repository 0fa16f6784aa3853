"""The Python package against sc5view: every cell's value equals
`sc5view --raw -t jsonl` and its text `sc5view -t jsonl`, frames have the
sheet's shape and typed columns, every way of handing a file over reads the
same, refused and cut files raise what a Python user expects, and threads
read files side by side."""

import datetime
import errno
import io
import json
import math
import os
import pathlib
import shutil
import subprocess
import sys
import threading

import numpy
import pandas
import pytest

import sc5filter
from sc5filter import _workbook
from sc5filter._workbook import _time_of_day

SC5VIEW = os.environ["SC5VIEW"]
GENERATE = os.environ["GENERATE"]
EXAMPLES = os.environ["EXAMPLES"]
SC5MAKE = os.environ["SC5MAKE"]
EXAMPLE_FILES = [os.path.join(EXAMPLES, n) for n in ("budget.sc5", "quarters.sc5", "wide.sc5")]
DISPLAY_CLASSES = os.path.join(os.path.dirname(__file__), "..", "sc5view", "display_classes.txt")


@pytest.fixture(scope="module")
def ledger(tmp_path_factory):
    path = tmp_path_factory.mktemp("ledger") / "ledger.sc5"
    subprocess.run([GENERATE, "dense", "60000", "2", str(path)], check=True, capture_output=True)
    return str(path)


@pytest.fixture(scope="module")
def classes(tmp_path_factory):
    """Every display class, times of day among them."""
    path = tmp_path_factory.mktemp("classes") / "classes.sc5"
    subprocess.run([SC5MAKE, DISPLAY_CLASSES, str(path)], check=True)
    return str(path)


def jsonl(path, *options):
    """Every stored cell by (sheet, row, column), all from 1."""
    out = subprocess.run([SC5VIEW, "-t", "jsonl", *options, path], capture_output=True,
                         check=True).stdout
    cells = {}
    for line in out.splitlines():
        row = json.loads(line)
        for cell in row["cells"]:
            cells[(row["sheet"], cell["row"], cell["column"])] = cell
    return cells


def cells_of(book, raw):
    found = {}
    for sheet in book.sheets:
        first = column_number(sheet.columns[0].heading) if sheet.columns else 1
        for r, row in enumerate(sheet.rows(raw=raw), start=1):
            assert len(row) == len(sheet.columns)
            for c, cell in enumerate(row, start=first):
                if cell.kind != "empty":
                    found[(sheet.number, r, c)] = cell
        assert r == sheet.nrows
    return found


def column_number(heading):
    number = 0
    for letter in heading:
        number = number * 26 + ord(letter) - 64
    return number


def test_every_cell_is_what_sc5view_writes(ledger, classes):
    kinds = set()
    for path in EXAMPLE_FILES + [ledger, classes]:
        book = sc5filter.open(path)
        raw, shown = jsonl(path, "--raw"), jsonl(path)
        got_raw, got_shown = cells_of(book, True), cells_of(book, False)
        assert got_raw.keys() == raw.keys() == got_shown.keys(), path
        for place, expected in raw.items():
            cell = got_raw[place]
            assert cell.kind == expected["kind"] == got_shown[place].kind, place
            kinds.add(cell.kind)
            assert cell.value == expected["value"], place
            assert cell.text == expected["text"], place
            assert got_shown[place].text == shown[place]["text"], place
            assert cell.align == expected["align"], place
            if "format" in expected:
                assert cell.format.style == expected["format"], place
                assert cell.format.decimals == expected.get("decimals", 0), place
    assert kinds == {"text", "number", "date", "time", "error", "infinity"}


def test_dates_and_times_are_python_values():
    book = sc5filter.open(os.path.join(EXAMPLES, "budget.sc5"))
    cell = list(book.sheets[0].rows())[3][4]  # E4
    assert (cell.kind, cell.value, cell.text) == ("date", datetime.date(1987, 2, 1), "1987-02-01")
    assert _time_of_day(0.75) == datetime.time(18, 0)
    assert _time_of_day(0.5 + 1.5 / 86400) == datetime.time(12, 0, 1, 500000)


def test_frames_have_the_sheets_shape_types_and_values(ledger):
    book = sc5filter.open(ledger)
    raw = jsonl(ledger, "--raw")
    for sheet in book.sheets:
        frame = sc5filter.read_sheet(book, sheet=sheet.number)
        last = max(c for (s, r, c) in raw if s == sheet.number)
        assert frame.shape == (sheet.nrows, last)
        assert list(frame.columns) == [c.heading for c in sheet.columns][:last]
        assert list(frame.index) == list(range(1, sheet.nrows + 1))
        kinds = {}
        for (s, r, c), cell in raw.items():
            if s == sheet.number:
                kinds.setdefault(c, set()).add(cell["kind"])
        for c, heading in enumerate(frame.columns, start=1):
            column = frame[heading]
            if kinds.get(c, set()) <= {"number", "error", "nan", "infinity"}:
                assert column.dtype == numpy.float64, heading
            elif kinds[c] == {"date"}:
                assert str(column.dtype).startswith("datetime64"), heading
            else:
                assert column.dtype == object, heading
        for (s, r, c), cell in raw.items():
            if s != sheet.number:
                continue
            value = frame.iat[r - 1, c - 1]
            if cell["kind"] == "number":
                assert value == cell["value"], (r, c)
            elif cell["kind"] == "text":
                assert value == cell["value"], (r, c)
            elif cell["kind"] == "date":
                assert isinstance(value, (pandas.Timestamp, datetime.time)), (r, c)
            else:
                assert math.isnan(value), (r, c)
                assert frame.attrs["specials"][cell["ref"]] == cell["text"]


def test_a_header_row_names_the_columns():
    frames = sc5filter.read_sheets(os.path.join(EXAMPLES, "quarters.sc5"), header=0)
    assert list(frames) == ["Sheet1", "Sheet2", "Sheet3"]
    # The declared column D holds nothing: left out, as read_excel leaves it.
    assert list(frames["Sheet1"].columns) == ["Q1 1988", "Units", "Revenue"]
    assert frames["Sheet1"].shape == (3, 3)
    assert frames["Sheet1"]["Units"].dtype == numpy.float64
    assert frames["Sheet1"].loc[4, "Units"] == 2160.0  # row 4 of the sheet
    with pytest.raises(ValueError):
        sc5filter.read_sheet(os.path.join(EXAMPLES, "quarters.sc5"), header=9)


def test_sheets_by_number_or_by_name():
    path = os.path.join(EXAMPLES, "quarters.sc5")
    book = sc5filter.open(path)
    assert [sheet.name for sheet in book.sheets] == ["Sheet1", "Sheet2", "Sheet3"]
    for name in (2, "2", "Sheet2", "sheet2"):
        assert book.sheet(name) is book.sheets[1]
    pandas.testing.assert_frame_equal(sc5filter.read_sheet(path, "Sheet3"),
                                      sc5filter.read_sheet(path, sheet=3))
    with pytest.raises(IndexError, match="has no sheet 9"):
        book.sheet("Sheet9")
    with pytest.raises(ValueError, match="not a sheet's number or name: 'Q1'"):
        book.sheet("Q1")


def test_paths_bytes_and_file_objects_read_the_same():
    path = os.path.join(EXAMPLES, "quarters.sc5")
    with open(path, "rb") as f:
        data = f.read()
    expected = sc5filter.read_sheets(path)
    for source in (data, bytearray(data), memoryview(data), io.BytesIO(data), pathlib.Path(path)):
        got = sc5filter.read_sheets(source)
        assert got.keys() == expected.keys()
        for number in got:
            pandas.testing.assert_frame_equal(got[number], expected[number],
                                              check_like=False, check_exact=True)


def test_refused_missing_and_cut_files_raise_naming_the_file(tmp_path):
    junk = tmp_path / "junk.sc5"
    junk.write_bytes(b"not a spreadsheet at all" * 40)
    with pytest.raises(sc5filter.NotSuperCalc5Error, match="junk.sc5: not a SuperCalc 5 file"):
        sc5filter.open(junk)
    assert issubclass(sc5filter.NotSuperCalc5Error, ValueError)
    with pytest.raises(FileNotFoundError) as missing:
        sc5filter.open(tmp_path / "missing.sc5")
    assert missing.value.filename.endswith("missing.sc5")
    with pytest.raises(IsADirectoryError):
        sc5filter.open(tmp_path)
    with pytest.raises(sc5filter.NotSuperCalc5Error, match="<bytes>"):
        sc5filter.open(b"")
    with pytest.raises(TypeError):
        sc5filter.open(io.StringIO("text"))

    with open(os.path.join(EXAMPLES, "budget.sc5"), "rb") as f:
        whole = f.read()
    cut = tmp_path / "cut.sc5"
    cut.write_bytes(whole[: len(whole) * 2 // 3])
    with pytest.raises(sc5filter.TruncatedFileError, match="cut.sc5: truncated inside sheet 1"):
        sc5filter.open(cut)
    with pytest.warns(sc5filter.TruncatedFileWarning):
        book = sc5filter.open(cut, strict=False)
    kept = cells_of(book, True)
    full = cells_of(sc5filter.open(os.path.join(EXAMPLES, "budget.sc5")), True)
    assert 0 < len(kept) < len(full)
    assert all(full[place] == cell for place, cell in list(kept.items())[:-1])


def test_exceptions_come_from_the_failure_codes(tmp_path):
    # Every code the compiled half can report has its exception.
    assert set(_workbook._EXCEPTIONS) | {"system"} == set(sc5filter._sc5filter.FAILURES)
    large = tmp_path / "large.sc5"
    with open(large, "wb") as f:
        f.write(b"SuperCalc90b")  # the signature, or it is refused as junk first
        f.truncate(1 << 31)  # sparse: past the format's reach without the disk
    with pytest.raises(sc5filter.NotSuperCalc5Error, match="large.sc5: too large for a SuperCalc 5 file"):
        sc5filter.open(large)
    unreadable = tmp_path / "unreadable.sc5"
    unreadable.write_bytes(b"x")
    unreadable.chmod(0)
    if not os.access(unreadable, os.R_OK):  # root reads it anyway
        with pytest.raises(PermissionError) as denied:
            sc5filter.open(unreadable)
        assert denied.value.errno == errno.EACCES and denied.value.filename == str(unreadable)
    # The code decides, whatever the message says.
    for code, number, raised in (("system", errno.EIO, OSError), ("system", errno.ENOENT, FileNotFoundError),
                                 ("memory", 0, MemoryError), ("truncated", 0, sc5filter.TruncatedFileError),
                                 ("format", 0, sc5filter.NotSuperCalc5Error)):
        with pytest.raises(raised) as caught:
            _workbook._raise((code, number, "out of memory"), "f.sc5")
        assert type(caught.value) is raised or code == "system"
        if code == "system":
            assert caught.value.errno == number


def test_threads_read_files_side_by_side(tmp_path):
    paths = []
    for i in range(6):
        path = tmp_path / f"f{i}.sc5"
        subprocess.run([GENERATE, "dense", str(5000 + 1000 * i), str(path)], check=True)
        paths.append(str(path))
    expected = {p: sc5filter.read_sheet(p) for p in paths}
    results, errors = {}, []

    def read(path):
        try:
            results[path] = (sc5filter.read_sheet(path), sum(1 for _ in sc5filter.open(path).sheets[0].rows()))
        except Exception as error:  # reported below
            errors.append(error)

    threads = [threading.Thread(target=read, args=(p,)) for p in paths * 2]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    for path in paths:
        pandas.testing.assert_frame_equal(results[path][0], expected[path])
        assert results[path][1] == expected[path].shape[0]


def test_the_package_reads_as_a_manual():
    assert "read_sheet" in sc5filter.__doc__
    for name in sc5filter.__all__:
        assert getattr(sc5filter, name).__doc__, name
    # Its face is its public names and its modules, none of what built them.
    import types

    public = {name for name in dir(sc5filter) if not name.startswith("_")}
    modules = {name for name in public if isinstance(getattr(sc5filter, name), types.ModuleType)}
    assert public - modules == set(sc5filter.__all__)
    assert all(getattr(sc5filter, m).__name__ == f"sc5filter.{m}" for m in modules)


def test_usable_cpus_follow_the_affinity_mask():
    """The count a batch sizes itself by is the mask's, not the machine's."""
    assert 1 <= sc5filter._sc5filter.usable_cpus() <= len(os.sched_getaffinity(0))
    if not shutil.which("taskset"):
        pytest.skip("taskset is not installed")
    pinned = subprocess.run(
        ["taskset", "-c", "0", sys.executable, "-c",
         "import sc5filter; print(sc5filter._sc5filter.usable_cpus())"],
        capture_output=True, text=True, check=True)
    assert pinned.stdout.strip() == "1"


def test_dates_past_the_nanosecond_range_stay_dates(dates_file):
    frame = sc5filter.read_sheet(dates_file)
    # A column of dates pandas can hold is datetime64, time of day kept.
    assert str(frame["A"].dtype) == "datetime64[ns]"
    assert frame.at[3, "A"] == pandas.Timestamp("1987-02-03 12:00")
    # One date past 2262 makes the column objects, each date still a date:
    # a Timestamp where one reaches, a datetime past that, and the serial as
    # stored past the year 9999, which no Python date reaches.
    assert frame["B"].dtype == object
    assert frame.at[1, "B"] == datetime.datetime(9999, 12, 31)
    assert type(frame.at[1, "B"]) is datetime.datetime
    assert frame.at[2, "B"] == pandas.Timestamp("2201-03-02")
    assert frame.at[3, "B"] == 3000000.0
    assert frame.at[4, "B"] == 99999999.0
    assert list(frame["C"]) == [pandas.Timestamp("1987-02-01"), "x",
                                datetime.datetime(9999, 12, 31), frame.at[4, "C"]]
    assert math.isnan(frame.at[4, "C"])
    # Below a header row, the same.
    below = sc5filter.read_sheet(dates_file, header=0)
    assert list(below.columns) == [pandas.Timestamp("1987-02-01"), datetime.datetime(9999, 12, 31),
                                   "1987-02-01 00:00:00.1"]
    assert list(below.iloc[:2, 1]) == [pandas.Timestamp("2201-03-02"), 3000000.0]
    # The row API and the frame agree on every date.
    rows = list(sc5filter.open(dates_file).sheets[0].rows())
    assert rows[0][1].value == datetime.date(9999, 12, 31)
    assert rows[2][1].value == 3000000.0


def test_the_compiled_half_says_what_it_links_against():
    # As the dynamic linker finds them: libisal exactly when it says "isal".
    from sc5filter import _sc5filter

    linked = subprocess.run(["ldd", _sc5filter.__file__], capture_output=True, text=True,
                            check=True).stdout
    assert "zlib" in _sc5filter.LINKED and "libz.so" in linked
    assert ("isal" in _sc5filter.LINKED) == ("libisal" in linked), (_sc5filter.LINKED, linked)
