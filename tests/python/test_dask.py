"""sc5filter.dask: every stored cell of an archive as one Dask DataFrame,
one partition a sheet, on a LocalCluster of worker processes and on a
`dask scheduler` with `dask worker` processes; every row equals what
read_sheet and Sheet.rows give of the same cell.  The bag and the delayed
workbooks carry the same."""

import math
import os
import shutil

import dask
import pandas
import pytest

import sc5filter
import sc5filter.dask
from conftest import generate

EXAMPLES = os.environ["EXAMPLES"]


@pytest.fixture(scope="module")
def archive(tmp_path_factory, dates_file):
    """Files of different widths and kinds in nested folders, one of them
    reached through a linked subfolder."""
    top = tmp_path_factory.mktemp("archive")
    os.makedirs(top / "a" / "b")
    for name in ("budget.sc5", "quarters.sc5"):
        shutil.copy(os.path.join(EXAMPLES, name), top / "a" / name)
    shutil.copy(os.path.join(EXAMPLES, "wide.sc5"), top / "a" / "b" / "WIDE.SC5")
    shutil.copy(dates_file, top / "a" / "b" / "dates.sc5")
    generate(top / "a" / "ledger.sc5", 30000, 3)
    elsewhere = tmp_path_factory.mktemp("elsewhere")
    generate(elsewhere / "sparse.sc5", 3000, shape="sparse")
    os.symlink(elsewhere, top / "a" / "linked")
    return top


def expected_cells(path):
    """The long rows read_sheets must give of a file, from the row API."""
    rows = []
    book = sc5filter.open(path)
    for sheet in book.sheets:
        for r, (shown, stored) in enumerate(zip(sheet.rows(), sheet.rows(raw=True)), start=1):
            for column, cell, raw in zip(sheet.columns, shown, stored):
                if cell.kind == "empty":
                    continue
                value = raw.value if cell.kind in ("number", "date", "time") else math.nan
                rows.append((path, sheet.number, r, column.heading, cell.kind, value, cell.text))
    return rows


def assert_every_row_is_read_sheets(frame, paths):
    assert list(frame.columns) == ["file", "sheet", "row", "column", "kind", "value", "text"]
    got = sorted(frame.itertuples(index=False, name=None), key=lambda t: t[:3] + (len(t[3]), t[3]))
    expected = sorted((row for p in paths for row in expected_cells(p)),
                      key=lambda t: t[:3] + (len(t[3]), t[3]))
    assert len(got) == len(expected)
    for mine, theirs in zip(got, expected):
        assert mine[:5] + mine[6:] == theirs[:5] + theirs[6:], mine
        assert mine[5] == theirs[5] or (math.isnan(mine[5]) and math.isnan(theirs[5])), mine
    # And the values are read_sheet's, cell by cell: numbers as stored, texts.
    for path in paths:
        stored = sc5filter.read_sheets(path, raw=True)
        shown = sc5filter.read_sheets(path)
        for name, sheet in stored.items():
            number = int(name[len("Sheet"):])
            cells = frame[(frame.file == path) & (frame.sheet == number)]
            for row in cells.itertuples(index=False):
                if row.kind in ("number", "date", "time"):
                    assert sheet.at[row.row, row.column] == row.value
                elif row.kind == "text":
                    assert shown[name].at[row.row, row.column] == row.text
                else:
                    assert sheet.attrs["specials"][f"{row.column}{row.row}"] == row.text


def test_the_long_frame_has_a_partition_a_sheet_and_exact_types(archive):
    cells = sc5filter.dask.read_sheets(str(archive / "**" / "*.sc5"))
    paths = sc5filter.dask.paths_of(str(archive / "**" / "*.sc5"))
    # WIDE.SC5 is not *.sc5 to a glob; the linked folder is walked.
    assert sorted(os.path.relpath(p, archive) for p in paths) == [
        "a/b/dates.sc5", "a/budget.sc5", "a/ledger.sc5", "a/linked/sparse.sc5", "a/quarters.sc5"]
    sheets = sum(len(sc5filter.open(p).sheets) for p in paths)
    assert cells.npartitions == sheets
    assert dict(cells.dtypes.astype(str)) == {
        "file": "category", "sheet": "int16", "row": "int32", "column": "category",
        "kind": "category", "value": "float64", "text": "object"}
    # The files are the categories of "file", in the collection's order, as
    # dd.read_csv's include_path_column makes its path column.
    assert list(cells.file.cat.categories) == paths
    computed = cells.compute(scheduler="threads")
    assert dict(computed.dtypes.astype(str)) == dict(cells.dtypes.astype(str))
    assert list(computed.file.cat.categories) == paths
    assert_every_row_is_read_sheets(computed, paths)
    # Joined as Dask joins frames of its own, whole and in fewer partitions.
    from dask.dataframe.backends import concat_pandas

    parts = [pandas.DataFrame(p) for p in dask.compute(*cells.to_delayed(), scheduler="threads")]
    pandas.testing.assert_frame_equal(computed, concat_pandas(parts, uniform=True))
    fewer = cells.repartition(npartitions=2).compute(scheduler="threads")
    pandas.testing.assert_frame_equal(fewer, concat_pandas(parts, uniform=True))
    assert type(computed) is pandas.DataFrame and type(fewer) is pandas.DataFrame
    # dd.concat of two collections, whose files differ, has both's files.
    import dask.dataframe as dd

    both = dd.concat([sc5filter.dask.read_sheets(paths[:2], errors="skip"),
                      sc5filter.dask.read_sheets(paths[2:], errors="skip")]
                     ).compute(scheduler="threads")
    assert sorted(both.file.cat.categories) == sorted(paths)
    pandas.testing.assert_frame_equal(both, concat_pandas(parts, uniform=True),
                                      check_categorical=False)
    # A folder is walked for *.sc5 in any case.
    assert len(sc5filter.dask.paths_of(archive)) == len(paths) + 1


def test_a_local_cluster_of_worker_processes(archive):
    from dask.distributed import Client, LocalCluster

    paths = sc5filter.dask.paths_of(archive)
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        frame = client.compute(sc5filter.dask.read_sheets(archive)).result()
        assert_every_row_is_read_sheets(frame, paths)
        books = client.gather(client.compute(sc5filter.dask.to_delayed(paths)))
        assert [b.info for b in books] == [sc5filter.open(p).info for p in paths]


def test_a_scheduler_and_workers_of_their_own(archive, scheduler):
    from dask.distributed import Client

    paths = sc5filter.dask.paths_of(archive)
    with Client(scheduler) as client:
        cells = sc5filter.dask.read_sheets(paths)
        frame = client.compute(cells).result()
        assert_every_row_is_read_sheets(frame, paths)
        # A computation on the cells runs there too.
        numbers = cells[cells.kind == "number"].groupby("file").value.sum()
        assert client.compute(numbers).result().to_dict() == pytest.approx(
            frame[frame.kind == "number"].groupby("file").value.sum().to_dict())
        bag = sc5filter.dask.to_bag(paths)
        assert bag.npartitions == cells.npartitions
        records = client.compute(bag).result()
        assert pandas.DataFrame(records)[list(frame.columns)].astype(str).values.tolist() \
            == frame.astype(str).values.tolist()
        # The wide frames, one partition a file, are read_sheet's there too.
        wide = sc5filter.dask.read_sheet(paths, usecols="A:B", dtype=object,
                                         include_path_column=True)
        got = client.compute(wide).result()
        for path in paths:
            mine = got[got.path == path].drop(columns="path")
            pandas.testing.assert_frame_equal(
                mine, sc5filter.read_sheet(path, usecols="A:B", dtype=object))


def test_no_files_is_an_empty_frame(tmp_path):
    empty = sc5filter.dask.read_sheets(str(tmp_path / "*.sc5"))
    assert len(empty.compute(scheduler="sync")) == 0
    assert list(empty.columns) == list(sc5filter.dask.META.columns)


def test_a_bad_file_is_named_before_any_work(tmp_path):
    (tmp_path / "bad.sc5").write_bytes(b"not a spreadsheet")
    with pytest.raises(sc5filter.NotSuperCalc5Error, match="bad.sc5: not a SuperCalc 5 file"):
        sc5filter.dask.read_sheets(tmp_path, errors="raise")
    # By default it is said as data, and the archive reads on.
    assert sc5filter.dask.read_sheets(tmp_path).attrs["failures"].values.tolist() == [
        [str(tmp_path / "bad.sc5"), "format", "not a SuperCalc 5 file"]]
