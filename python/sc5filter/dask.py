"""Many SuperCalc 5 files as one Dask DataFrame, one partition a sheet.

    import sc5filter.dask

    cells = sc5filter.dask.read_sheets("/data/archive/**/*.sc5")
    numbers = cells[cells.kind == "number"]
    totals = numbers.groupby(["file", "sheet"]).value.sum().compute()

read_sheets(paths_or_glob) returns a dask.dataframe of every stored cell of
every sheet of every file, built with dd.from_map: each sheet is read where
its partition is computed, on a thread, a process or a cluster's worker.
Its shape is long, one row a stored cell:

    file    str       the file's absolute path
    sheet   int16     the sheet's number, from 1
    row     int32     the cell's row, from 1
    column  category  its column's heading, A to IV
    kind    category  text, number, date, time, error, infinity, nan
    value   float64   a number, date or time as stored (a date's or time's
                      serial); NaN for the others
    text    str       the cell as read_sheet and Sheet.rows give its text:
                      a text itself, a number as shown, a date or time in
                      ISO 8601, a special value's marker (raw=True: as
                      stored)

Why long, and not the wide frames of read_sheet with an explicit meta: a
Dask DataFrame has one set of columns and one dtype a column for all its
partitions, and the sheets of an archive share neither.  They differ in
width, and a column of numbers in one sheet holds texts in another, so a
wide meta would be a guess that fails on the first sheet unlike it (or
every file would have to be read first to merge them).  The long shape is
the same for every sheet whatever it holds, its dtypes are exact, and it
holds the stored cells only, so a sparse sheet stays small.  A sheet's wide
frame is a pivot away (frame.pivot(index="row", columns="column",
values=...)), or read_sheet on the worker through to_delayed.

to_delayed(paths_or_glob) gives one dask.delayed Workbook a file, for
custom work (dask.delayed(f)(book)); to_bag(paths_or_glob) the same cells
as read_sheets as a dask.bag of dicts, one partition a sheet.

Paths: a glob pattern (** reaches into subfolders), a folder (walked for
*.sc5 in any case), a file, or a list of these; links are followed once.
Each file is opened here once to count its sheets; the workers open it
again by path, so every worker must see the files where this process
does.  encoding, raw, strict and module are those of sc5filter.open and
read_sheet.
"""

from __future__ import annotations

import concurrent.futures
import os
import threading
from typing import TYPE_CHECKING, Any, Iterable, Optional, Union

import numpy
import pandas

from . import _sc5filter
from ._inputs import find
from ._workbook import Workbook, _raise, open as open_workbook

if TYPE_CHECKING:
    import dask.bag
    import dask.dataframe
    from dask.delayed import Delayed

__all__ = ["read_sheets", "to_bag", "to_delayed"]

Paths = Union[str, "os.PathLike[str]", Iterable[Union[str, "os.PathLike[str]"]]]

# The kinds of stored cells, in the compiled half's order.
_KINDS = [kind for kind in _sc5filter.KINDS if kind != "empty"]
_HEADINGS = [_sc5filter.column_heading(c) for c in range(256)]
META = pandas.DataFrame({
    "file": pandas.Series([], dtype=object),
    "sheet": pandas.Series([], dtype="int16"),
    "row": pandas.Series([], dtype="int32"),
    "column": pandas.Categorical([], categories=_HEADINGS),
    "kind": pandas.Categorical([], categories=_KINDS),
    "value": pandas.Series([], dtype="float64"),
    "text": pandas.Series([], dtype=object),
})


def paths_of(paths_or_glob: Paths) -> list[str]:
    """The files a pattern, folder, file or list of them names, each once."""
    if isinstance(paths_or_glob, (str, os.PathLike)):
        sources = [os.fspath(paths_or_glob)]
    else:
        sources = [os.fspath(p) for p in paths_or_glob]
    return [found.path for found in find(sources)]


# Workbooks opened in this process, by file, size and time, and how they
# were opened: every sheet of a file is a partition, and opening it
# measures all of them.
_OPENED: dict[tuple[Any, ...], Workbook] = {}
_OPENED_LOCK = threading.Lock()
_KEEP = 8


def _opened(path: str, encoding: str, module: Optional[str], strict: bool) -> Workbook:
    info = os.stat(path)
    key = (path, info.st_size, info.st_mtime_ns, encoding, module, strict)
    with _OPENED_LOCK:
        book = _OPENED.get(key)
    if book is None:
        book = open_workbook(path, encoding, module=module, strict=strict)
        with _OPENED_LOCK:
            while len(_OPENED) >= _KEEP:
                _OPENED.pop(next(iter(_OPENED)))
            _OPENED[key] = book
    return book


def sheet_cells(path: str, sheet: int, raw: bool = False, encoding: str = "cp437",
                module: Optional[str] = None, strict: bool = True) -> pandas.DataFrame:
    """One sheet's (from 0) stored cells in the long shape of read_sheets."""
    book = _opened(path, encoding, module, strict)
    cells, failure = _sc5filter.sheet_cells(book._book, sheet, raw)
    if failure is not None:
        _raise(failure, book.name)
    assert cells is not None
    rows, columns, kinds, values, texts = cells
    first = _HEADINGS.index(book.sheets[sheet].columns[0].heading) \
        if book.sheets[sheet].columns else 0
    count = len(texts)
    # Stored cells are never empty: kind codes 1 .. 7 are _KINDS' 0 .. 6.
    return pandas.DataFrame({
        "file": pandas.Series(numpy.full(count, book.name, dtype=object), dtype=object),
        "sheet": numpy.full(count, sheet + 1, dtype=numpy.int16),
        "row": rows + 1,
        "column": pandas.Categorical.from_codes(columns.astype(numpy.int16) + first,
                                                categories=_HEADINGS),
        "kind": pandas.Categorical.from_codes(kinds.astype(numpy.int8) - 1, categories=_KINDS),
        "value": values,
        "text": pandas.Series(texts, dtype=object),
    })


def _partition(part: tuple[str, int], raw: bool, encoding: str, module: Optional[str],
               strict: bool) -> pandas.DataFrame:
    return sheet_cells(part[0], part[1], raw, encoding, module, strict)


def _sheets(paths: list[str], encoding: str, module: Optional[str],
            strict: bool) -> list[tuple[str, int]]:
    """(file, sheet from 0) for every sheet of every file, each file opened
    here once (several at a time: reading releases the interpreter lock)."""
    def count(path: str) -> int:
        return len(_opened(path, encoding, module, strict).sheets)

    workers = min(32, max(1, len(paths)), _sc5filter.usable_cpus())
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        counts = list(pool.map(count, paths))
    return [(path, sheet) for path, n in zip(paths, counts) for sheet in range(n)]


def read_sheets(paths_or_glob: Paths, *, raw: bool = False, encoding: str = "cp437",
                module: Optional[str] = None, strict: bool = True) -> dask.dataframe.DataFrame:
    """Every stored cell of every sheet of every file, one partition a
    sheet, in the long shape the module's manual describes."""
    import dask.dataframe as dd

    if module is not None:
        module = os.path.abspath(module)
    parts = _sheets(paths_of(paths_or_glob), encoding, module, strict)
    if not parts:
        return dd.from_pandas(META, npartitions=1)
    return dd.from_map(_partition, parts, meta=META, label="sc5filter-sheets",
                       enforce_metadata=False, raw=raw, encoding=encoding, module=module,
                       strict=strict)


def _bag_partition(parts: list[tuple[str, int]], raw: bool, encoding: str,
                   module: Optional[str], strict: bool) -> list[dict[str, Any]]:
    records: list[dict[str, Any]] = []
    for path, sheet in parts:
        frame = sheet_cells(path, sheet, raw, encoding, module, strict)
        frame["column"] = frame["column"].astype(object)
        frame["kind"] = frame["kind"].astype(object)
        records.extend(frame.to_dict("records"))
    return records


def to_bag(paths_or_glob: Paths, *, raw: bool = False, encoding: str = "cp437",
           module: Optional[str] = None, strict: bool = True) -> dask.bag.Bag:
    """The cells of read_sheets as a dask.bag of dicts (file, sheet, row,
    column, kind, value, text), one partition a sheet."""
    import dask.bag as db

    if module is not None:
        module = os.path.abspath(module)
    parts = _sheets(paths_of(paths_or_glob), encoding, module, strict)
    bag = db.from_sequence(parts, npartitions=max(1, len(parts)))
    return bag.map_partitions(_bag_partition, raw, encoding, module, strict)


def to_delayed(paths_or_glob: Paths, *, encoding: str = "cp437", module: Optional[str] = None,
               strict: bool = True) -> list[Delayed]:
    """One dask.delayed Workbook a file, opened where it is computed."""
    import dask

    if module is not None:
        module = os.path.abspath(module)
    opened = dask.delayed(open_workbook, pure=True)
    return [opened(path, encoding, module=module, strict=strict,
                   dask_key_name=f"sc5filter-open-{dask.base.tokenize(path, _stamp(path))}")
            for path in paths_of(paths_or_glob)]


def _stamp(path: str) -> tuple[int, int]:
    """A file's size and time, so that a changed file is a new task."""
    try:
        info = os.stat(path)
    except OSError:
        return (-1, -1)
    return (info.st_size, info.st_mtime_ns)
