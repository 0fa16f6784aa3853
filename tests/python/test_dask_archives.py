"""sc5filter.dask over archives as a data engineer meets them: wide frames
equal to read_sheet file by file and to dd.read_csv of sc5view's CSV; bad
files (not a SuperCalc 5 file, cut short, unreadable) under each setting of
errors= in every reader; files of fsspec file systems read through their
file objects a buffer at a time."""

import errno
import os
import shutil
import subprocess

import dask.dataframe as dd
import fsspec
import numpy
import pandas
import pytest
from fsspec.implementations.memory import MemoryFile, MemoryFileSystem

import sc5filter
import sc5filter.dask
from conftest import generate

SC5VIEW = os.environ["SC5VIEW"]
EXAMPLES = os.environ["EXAMPLES"]


@pytest.fixture(scope="module")
def ledgers(tmp_path_factory):
    """Three generated ledgers of two sheets, 250 columns wide, of
    different lengths and kinds of columns."""
    top = tmp_path_factory.mktemp("ledgers")
    return [generate(top / f"ledger{n}.sc5", n, 2) for n in (3000, 8000, 20000)]


def partitions(frame):
    return [frame.get_partition(i).compute(scheduler="sync") for i in range(frame.npartitions)]


@pytest.mark.parametrize("options", [
    dict(dtype=object),
    dict(sheet_name=1, usecols="A:C,F", dtype=object),
    dict(sheet_name="Sheet2", skiprows=2, nrows=4, usecols=[0, 3], dtype=str),
    dict(usecols="B:D", raw=True, dtype=object, index_col=0),
], ids=["every column", "second sheet, some columns", "rows and columns by number",
        "raw, an index column"])
def test_the_wide_frames_are_read_sheet_file_by_file(ledgers, options):
    frame = sc5filter.dask.read_sheet(ledgers, **options)
    assert frame.npartitions == len(ledgers)
    for path, got in zip(ledgers, partitions(frame)):
        pandas.testing.assert_frame_equal(got, sc5filter.read_sheet(path, **options))
    whole = frame.compute(scheduler="threads")
    pandas.testing.assert_frame_equal(
        whole, pandas.concat([sc5filter.read_sheet(p, **options) for p in ledgers]))


def test_the_meta_is_the_first_files_and_every_file_is_held_to_it(ledgers):
    # The first ledger has number columns where the others hold texts too.
    first = sc5filter.read_sheet(ledgers[0])
    frame = sc5filter.dask.read_sheet(ledgers)
    pandas.testing.assert_series_equal(frame.dtypes, first.dtypes)
    unlike = next(c for c in first.columns if first[c].dtype == "float64" and
                  sc5filter.read_sheet(ledgers[1])[c].dtype == object)
    with pytest.raises(ValueError, match=f"ledger8000.sc5: column '{unlike}' is object, the "
                                         f"meta says float64"):
        frame.compute(scheduler="sync")
    # A column of numbers fits a meta's object column, and a column the
    # meta lacks is named.
    objects = sc5filter.dask.read_sheet(ledgers, meta=first.astype(object))
    pandas.testing.assert_frame_equal(objects.get_partition(0).compute(), first.astype(object))
    with pytest.raises(ValueError, match=r"ledger\d+.sc5: column 'B' is not among the meta's"):
        sc5filter.dask.read_sheet(ledgers, usecols="A:B", meta=first[["A"]]).compute()


def test_missing_columns_are_nan_and_the_path_column_is_read_csvs(ledgers, tmp_path):
    meta = pandas.DataFrame({"A": pandas.Series([], dtype=object),
                             "later": pandas.Series([], dtype="float64"),
                             "when": pandas.Series([], dtype="datetime64[ns]")})
    frame = sc5filter.dask.read_sheet(ledgers, usecols="A", dtype=object, meta=meta,
                                      include_path_column=True)
    assert list(frame.columns) == ["A", "later", "when", "path"]
    got = frame.compute(scheduler="threads")
    assert got["later"].isna().all() and got["when"].isna().all()
    assert got["when"].dtype == "datetime64[ns]"
    assert got["path"].dtype == "category"
    assert list(got["path"].cat.categories) == ledgers
    for path in ledgers:
        assert (got["path"] == path).sum() == len(sc5filter.read_sheet(path))
    # As dd.read_csv names and types its path column.
    named = sc5filter.dask.read_sheet(ledgers, usecols="A", dtype=object,
                                      include_path_column="source")
    assert named.dtypes["source"] == "category"


def test_dd_read_csv_of_sc5views_csv_gives_the_same_values(ledgers, tmp_path):
    out = tmp_path / "csv"
    subprocess.run([SC5VIEW, "-q", "-t", "csv", "--values", "-o", f"{out}/", *ledgers],
                   check=True)
    csv = [os.path.join(out, n) for n in sorted(os.listdir(out))]
    assert len(csv) == 2 * len(ledgers)  # a file a sheet
    for sheet in range(2):
        ours = sc5filter.dask.read_sheet(ledgers, sheet_name=sheet, dtype=object)
        # ledger3000.csv, ledger3000.sheet2.csv, ... in the ledgers' order
        theirs = dd.read_csv([str(out / os.path.basename(p)).replace(
            ".sc5", ".csv" if sheet == 0 else ".sheet2.csv") for p in ledgers], header=None,
            dtype=str, keep_default_na=False)
        a, b = ours.compute(scheduler="threads"), theirs.compute(scheduler="threads")
        assert a.shape == b.shape
        for mine, text in zip(a.to_numpy().ravel(), b.to_numpy().ravel()):
            if isinstance(mine, float) and numpy.isnan(mine):
                assert text == ""
            elif isinstance(mine, float):
                assert float(text) == pytest.approx(mine, rel=1e-14)
            else:
                assert text == mine


# Bad files.

@pytest.fixture(scope="module")
def bad_archive(tmp_path_factory, ledgers):
    """Two ledgers; a file that is not a SuperCalc 5 file; one cut short
    in its first sheet; one whose every read fails (a link to this
    process's memory file, which gives EIO at offset 0, to root too)."""
    top = tmp_path_factory.mktemp("bad")
    for path in ledgers[1:]:
        shutil.copy(path, top)
    (top / "notes.sc5").write_text("minutes of the meeting\n")
    whole = open(ledgers[2], "rb").read()
    (top / "cut.sc5").write_bytes(whole[:len(whole) // 3])
    os.symlink("/proc/self/mem", top / "unreadable.sc5")
    return top


EXPECTED_FAILURES = [("cut.sc5", "truncated", "truncated inside sheet 1"),
                     ("notes.sc5", "format", "not a SuperCalc 5 file"),
                     ("unreadable.sc5", "system", "read error: Input/output error")]


def failures_of(found):
    return sorted((os.path.basename(f), code, message)
                  for f, code, message in found.itertuples(index=False))


def cut_cells(archive):
    with pytest.warns(sc5filter.TruncatedFileWarning):
        return sc5filter.read_sheet(str(archive / "cut.sc5"), strict=False, dtype=object)


def good(archive):
    return sorted(str(archive / n) for n in ("ledger20000.sc5", "ledger8000.sc5"))


def test_errors_record_keeps_going_and_says_why(bad_archive):
    cells = sc5filter.dask.read_sheets(bad_archive)
    assert failures_of(cells.attrs["failures"]) == EXPECTED_FAILURES
    got = cells.compute(scheduler="threads")
    assert sorted(set(got.file)) == sorted(good(bad_archive) + [str(bad_archive / "cut.sc5")])
    # The cut file's readable part stays, as read_sheet reads it.
    cut = got[got.file == str(bad_archive / "cut.sc5")]
    assert len(cut) == cut_cells(bad_archive).notna().sum().sum() > 0
    wide = sc5filter.dask.read_sheet(bad_archive, dtype=object)
    assert failures_of(wide.attrs["failures"]) == EXPECTED_FAILURES
    pandas.testing.assert_frame_equal(wide.get_partition(0).compute(), cut_cells(bad_archive))
    bag = sc5filter.dask.to_bag(bad_archive)
    assert failures_of(bag.failures) == EXPECTED_FAILURES
    assert len(bag.compute(scheduler="threads")) == len(got)
    books = sc5filter.dask.to_delayed(bad_archive)
    assert failures_of(books.failures) == EXPECTED_FAILURES
    import dask
    opened = dask.compute(*books, scheduler="threads")
    assert [b.name for b in opened] == [str(bad_archive / "cut.sc5")] + good(bad_archive)
    assert opened[0].truncated_sheet == 1


def test_archives_with_failures_join(bad_archive, ledgers):
    # dd.concat compares the collections' attrs: the same failures stay,
    # other failures are dropped as pandas drops attrs that differ.
    import dask.dataframe as dd
    bad = sc5filter.dask.read_sheets(bad_archive)
    both = dd.concat([bad, sc5filter.dask.read_sheets(bad_archive)])
    assert failures_of(both.attrs["failures"]) == EXPECTED_FAILURES
    assert len(both.compute(scheduler="threads")) == 2 * len(bad.compute(scheduler="threads"))
    other = sc5filter.dask.read_sheets([ledgers[0], str(bad_archive / "notes.sc5")])
    assert "failures" not in dd.concat([bad, other]).attrs
    failures = bad.attrs["failures"]
    assert failures[failures.error == "format"].file.map(os.path.basename).tolist() == ["notes.sc5"]


def test_errors_skip_leaves_bad_files_out(bad_archive):
    readers = [sc5filter.dask.read_sheets(bad_archive, errors="skip"),
               sc5filter.dask.read_sheet(bad_archive, dtype=object, errors="skip")]
    for frame in readers:
        assert "failures" not in frame.attrs
    assert sorted(set(readers[0].compute(scheduler="threads").file)) == good(bad_archive)
    assert readers[1].npartitions == 2
    assert len(sc5filter.dask.to_bag(bad_archive, errors="skip").compute()) == \
        len(readers[0].compute())
    assert len(sc5filter.dask.to_delayed(bad_archive, errors="skip")) == 2
    # strict=False reads a cut file as read_sheet does, as no failure.
    lenient = sc5filter.dask.read_sheets(bad_archive, strict=False)
    assert failures_of(lenient.attrs["failures"]) == EXPECTED_FAILURES[1:]


@pytest.mark.parametrize("bad, error, message", [
    ("notes.sc5", sc5filter.NotSuperCalc5Error, "notes.sc5: not a SuperCalc 5 file"),
    ("cut.sc5", sc5filter.TruncatedFileError, "cut.sc5: truncated inside sheet 1"),
    ("unreadable.sc5", OSError, "Input/output error"),
])
@pytest.mark.parametrize("reader", ["read_sheets", "read_sheet", "to_bag", "to_delayed"])
def test_errors_raise_names_the_file_before_any_work(bad_archive, ledgers, bad, error, message,
                                                     reader):
    with pytest.raises(error, match=message):
        getattr(sc5filter.dask, reader)([ledgers[0], str(bad_archive / bad)], errors="raise")


def test_errors_is_one_of_three(ledgers):
    with pytest.raises(ValueError, match="errors is one of 'raise', 'skip', 'record'"):
        sc5filter.dask.read_sheets(ledgers, errors="ignore")


def test_a_file_without_the_sheet_is_a_failure(ledgers):
    one = str(os.path.join(EXAMPLES, "budget.sc5"))
    frame = sc5filter.dask.read_sheet([ledgers[0], one], sheet_name=1, dtype=object)
    assert frame.npartitions == 1
    assert [tuple(r) for r in frame.attrs["failures"].itertuples(index=False)] == [
        (one, "sheet", "worksheet index 1 is invalid, 1 worksheets found")]


# fsspec file systems.

class CountingFileSystem(MemoryFileSystem):
    """A memory file system that counts its file objects' reads and their
    sizes, and fails every read of a file named bad.sc5."""

    protocol = "counting"
    root_marker = "/"
    store: dict = {}  # its own, not memory://'s
    pseudo_dirs = [""]
    reads: list = []
    made: list = []  # the storage options of each instance made

    def __init__(self, **options):
        super().__init__()
        self.made.append(options)

    @classmethod
    def _strip_protocol(cls, path):
        if path.startswith("counting://"):
            path = path[len("counting://"):]
        return MemoryFileSystem._strip_protocol(path)

    def _open(self, path, mode="rb", **kwargs):
        opened = super()._open(path, mode, **kwargs)
        reads = self.reads

        class Counted(MemoryFile):
            def readinto(self, buffer):
                if path.endswith("bad.sc5"):
                    raise OSError(errno.EIO, "the disk is gone")
                reads.append(len(buffer))
                return super().readinto(buffer)

        counted = Counted(None, path, opened.getvalue())
        return counted


fsspec.register_implementation("counting", CountingFileSystem, clobber=True)


@pytest.fixture(scope="module")
def in_memory(ledgers, tmp_path_factory):
    """The ledgers in /archive, and a large file in /big, on memory:// and
    counting://."""
    large = generate(tmp_path_factory.mktemp("large") / "large.sc5", 400_000)
    for protocol in ("memory", "counting"):
        fs = fsspec.filesystem(protocol)
        for path in ledgers:
            fs.pipe(f"/archive/{os.path.basename(path)}", open(path, "rb").read())
        fs.pipe("/big/large.sc5", open(large, "rb").read())
    yield ledgers + [large]
    for protocol in ("memory", "counting"):
        for folder in ("/archive", "/big"):
            fsspec.filesystem(protocol).rm(folder, recursive=True)


def test_urls_of_fsspec_file_systems_read_as_local_files(in_memory):
    ledgers = in_memory[:3]
    local = sc5filter.dask.read_sheets(ledgers).compute(scheduler="threads")
    folder = os.path.dirname(ledgers[0])
    for url in ["memory://archive/*.sc5", "memory://archive", "file://" + folder,
                "file://" + ledgers[1]]:
        cells = sc5filter.dask.read_sheets(url).compute(scheduler="threads")
        assert len(set(cells.file)) == (1 if url.endswith(".sc5") and "*" not in url else 3)
        order = ["file", "sheet", "row", "column"]
        # The file columns' categories are each collection's own files.
        mine = cells.assign(file=cells.file.astype(object).map(os.path.basename)).sort_values(order)
        theirs = local.assign(file=local.file.astype(object).map(os.path.basename)).sort_values(order)
        theirs = theirs[theirs.file.isin(set(mine.file))]
        pandas.testing.assert_frame_equal(mine.reset_index(drop=True),
                                          theirs.reset_index(drop=True))
    assert sc5filter.dask.paths_of("memory://archive/ledger3000.sc5") == [
        "memory:///archive/ledger3000.sc5"]
    wide = sc5filter.dask.read_sheet("memory://archive/ledger*.sc5", dtype=object,
                                     include_path_column=True)
    assert list(wide.compute().path.cat.categories) == [
        f"memory:///archive/{n}" for n in sorted(os.path.basename(p) for p in ledgers)]
    # storage_options reach the file system, as Dask's readers pass them.
    CountingFileSystem.made.clear()
    assert sc5filter.dask.paths_of("counting://archive/ledger3000.sc5",
                                   storage_options={"flavour": "sour"}) == [
        "counting:///archive/ledger3000.sc5"]
    assert CountingFileSystem.made == [{"flavour": "sour"}]


def test_a_file_object_is_read_a_buffer_at_a_time(in_memory):
    CountingFileSystem.reads.clear()
    large = os.path.getsize(in_memory[-1])
    assert large > 2 << 20
    frame = sc5filter.dask.read_sheet("counting://big/large.sc5")
    pandas.testing.assert_frame_equal(frame.compute(), sc5filter.read_sheet(in_memory[-1]))
    assert CountingFileSystem.reads and max(CountingFileSystem.reads) <= 1 << 20
    # Read whole by the check, the meta and the partition, a buffer at a time.
    assert sum(CountingFileSystem.reads) >= large


def test_a_read_error_of_a_file_system_is_a_failure(in_memory):
    fs = fsspec.filesystem("counting")
    fs.pipe("/archive/bad.sc5", open(in_memory[0], "rb").read())
    cells = sc5filter.dask.read_sheets("counting://archive/*.sc5")
    assert [tuple(r) for r in cells.attrs["failures"].itertuples(index=False)] == [
        ("counting:///archive/bad.sc5", "system", "read error: [Errno 5] the disk is gone")]
    with pytest.raises(OSError, match="the disk is gone"):
        sc5filter.dask.read_sheets("counting://archive/bad.sc5", errors="raise")
