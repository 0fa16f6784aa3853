"""Every way of handing a file over, made safe: a NUL in a path is
refused as open() refuses it, bytes and file objects past the format's
2 GiB are refused before they are copied, no source is copied more than
once, workbooks and sheets pickle, and Ctrl-C stops an open that reads
long."""

import io
import mmap
import os
import pathlib
import pickle
import resource
import signal
import subprocess
import sys
import time
import warnings

import pandas
import pytest

import sc5filter
from conftest import build

EXAMPLES = os.environ["EXAMPLES"]
BUDGET = os.path.join(EXAMPLES, "budget.sc5")
QUARTERS = os.path.join(EXAMPLES, "quarters.sc5")


def test_a_nul_in_a_path_raises_as_open_does(tmp_path):
    (tmp_path / "a").write_bytes(open(BUDGET, "rb").read())  # what the cut name would read
    for path in (f"{tmp_path}/a\x00/etc/passwd.sc5", pathlib.Path(f"{tmp_path}/a\x00.sc5")):
        with pytest.raises(ValueError, match="embedded null byte"):
            open(path, "rb")
        with pytest.raises(ValueError, match="embedded null byte"):
            sc5filter.open(path)
        with pytest.raises(ValueError, match="embedded null byte"):
            sc5filter.read_sheet(path)


@pytest.fixture
def sparse(tmp_path):
    """A file one byte past the format's reach, holding no disk."""
    path = tmp_path / "large.sc5"
    with open(path, "wb") as f:
        f.write(b"SuperCalc90b")  # the signature, or it is refused as junk first
        f.truncate(1 << 31)
    return path


def peak_growth(action):
    """How far the process's peak resident size grew while `action` ran, in bytes."""
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    action()
    return (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) * 1024


def test_sources_past_2_gib_are_refused_before_a_copy(sparse):
    with open(sparse, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as mapped:
        for source in (memoryview(mapped), f):
            started = time.monotonic()
            with pytest.raises(sc5filter.NotSuperCalc5Error,
                               match="too large for a SuperCalc 5 file"):
                sc5filter.open(source)
            assert time.monotonic() - started < 1, source
        # Not one page of the mapping was read, nor copied.
        assert f.tell() == 0
    with pytest.raises(sc5filter.NotSuperCalc5Error, match="large.sc5: too large"):
        sc5filter.open(sparse)


def test_a_source_is_copied_once():
    # 256 MB that the module refuses: every copy is made before it reads.
    # The one copy is the memory file, which the process does not map: its
    # own memory grows by no copy at all.
    data = open(BUDGET, "rb").read()[:4] + bytes(256 << 20)

    def refused(source):
        with pytest.raises(sc5filter.NotSuperCalc5Error):
            sc5filter.open(source)

    for source in (data, bytearray(data), memoryview(data), io.BytesIO(data)):
        grew = peak_growth(lambda: refused(source))
        assert grew < 0.1 * len(data), (type(source), grew)


def test_every_source_reads_the_same_and_a_file_object_is_read_to_its_end():
    data = open(QUARTERS, "rb").read()
    expected = sc5filter.read_sheets(QUARTERS)
    stream = io.BytesIO(b"xx" + data)
    stream.seek(2)
    with open(QUARTERS, "rb") as f:
        for source in (data, bytearray(data), memoryview(data), stream, f,
                       memoryview(bytearray(data)).cast("B", (len(data),))):
            got = sc5filter.read_sheets(source)
            for name in expected:
                pandas.testing.assert_frame_equal(got[name], expected[name])
        assert f.read() == b""
    assert stream.read() == b""
    with pytest.raises(TypeError, match="a binary file is needed"):
        sc5filter.open(io.StringIO("text"))


def test_workbooks_and_sheets_pickle(tmp_path):
    data = open(QUARTERS, "rb").read()
    cut = tmp_path / "cut.sc5"
    whole = open(BUDGET, "rb").read()
    cut.write_bytes(whole[: len(whole) * 2 // 3])
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        cut_book = sc5filter.open(cut, strict=False)
    for book in (sc5filter.open(QUARTERS), sc5filter.open(data), sc5filter.open(io.BytesIO(data)),
                 sc5filter.open(memoryview(data), encoding="cp850"), cut_book):
        with warnings.catch_warnings():
            warnings.simplefilter("error")  # a cut file warns once, when opened
            again = pickle.loads(pickle.dumps(book))
        assert (again.name, again.info, again._encoding) == (book.name, book.info, book._encoding)
        for sheet, copy in zip(book.sheets, again.sheets):
            assert list(sheet.rows()) == list(copy.rows())
            pandas.testing.assert_frame_equal(sc5filter.read_sheet(again, sheet=copy.number),
                                              sc5filter.read_sheet(book, sheet=sheet.number))
        sheet = pickle.loads(pickle.dumps(book.sheets[-1]))
        assert sheet.name == book.sheets[-1].name and sheet.workbook.name == book.name
        assert list(sheet.rows()) == list(book.sheets[-1].rows())
    # A path pickles as a path, not as the file's bytes.
    assert len(pickle.dumps(sc5filter.open(QUARTERS))) < len(data)
    assert len(pickle.dumps(sc5filter.open(data))) > len(data)


def test_ctrl_c_stops_a_long_open(tmp_path):
    # 255 sheets each declared to its last cell: measuring walks every
    # position of each, for seconds.
    description = "file 9999 256\n" + "sheet\nrow 9999\nIV number 1\n" * 255
    path = build(tmp_path, "full.sc5", description)
    assert os.path.getsize(path) < 10_000
    child = subprocess.Popen(
        [sys.executable, "-c", "import sys, sc5filter\nprint('opening', flush=True)\n"
         f"sc5filter.open({path!r})\nprint('opened', flush=True)"],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    assert child.stdout.readline() == "opening\n"
    time.sleep(0.5)
    asked = time.monotonic()
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=30)
    stopped = time.monotonic() - asked
    assert "opened" not in out
    assert err.rstrip().endswith("KeyboardInterrupt"), err
    assert stopped < 1, stopped
