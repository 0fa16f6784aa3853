"""Many SuperCalc 5 files as Dask collections: a wide frame of one sheet of
every file (one partition a file), or every stored cell in a long frame
(one partition a sheet).

    import sc5filter.dask

    ledgers = sc5filter.dask.read_sheet("/data/archive/**/*.sc5", header=0)
    cells = sc5filter.dask.read_sheets("s3://bucket/archive/**/*.sc5")
    numbers = cells[cells.kind == "number"]
    totals = numbers.groupby(["file", "sheet"]).value.sum().compute()
    cells.attrs["failures"]       # the files that could not be read, and why

read_sheet(paths_or_glob, sheet_name=0, ...) takes read_sheet's parameters
(sheet_name, header, usecols, nrows, skiprows, index_col, dtype, raw) and
gives each file's sheet as sc5filter.read_sheet gives it, one partition a
file, as dd.read_csv gives a CSV file.  Its meta (columns and dtypes) is
the first readable file's frame unless given as meta=; every partition is
checked against it: a column the meta lacks, or one of another dtype that
cannot be widened to the meta's (numbers and dates to an object column),
is a ValueError naming the file and the column.  A column the meta has and
a file lacks is NaN (NaT for dates) there.  include_path_column=True (or a
column name) adds a categorical "path" column of each row's file, as
dd.read_csv does.

read_sheets(paths_or_glob) is the long shape, for archives whose sheets
share nothing: every stored cell of every sheet, one row a cell:

    file    category  the file: its absolute path, or its URL; the
                      categories are every file of the collection, in its
                      order, as dd.read_csv's include_path_column makes
                      its path column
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

Its dtypes are the same whatever a sheet holds, and it holds the stored
cells only, so a sparse sheet stays small; a sheet's wide frame is a pivot
away (frame.pivot(index="row", columns="column", values=...)).

to_delayed(paths_or_glob) gives one dask.delayed Workbook a file, for
custom work (dask.delayed(f)(book)); to_bag(paths_or_glob) the cells of
read_sheets as a dask.bag of dicts, one partition a sheet.

Bad files: errors="record" (the default) leaves a file that cannot be read
out and says why as data: a pandas DataFrame of file, error (the failure's
code: "format" for a file that is not a SuperCalc 5 file, "truncated" for
one cut short, "system" for a read error, "sheet" for a file without the
sheet asked for) and message, in frame.attrs["failures"] (bag.failures and
the list's .failures for to_bag and to_delayed).  A cut file's readable
part stays, and it is recorded too.  errors="skip" leaves bad files out,
cut ones whole, and records nothing; errors="raise" raises the first
failure (NotSuperCalc5Error, TruncatedFileError, OSError) as
sc5filter.open does.  strict=False takes a cut file as read_sheet does,
as no failure.  Every file is opened here once, several at a time, to find
the failures before any work: the collections' partitions are the files
and sheets that read.  A file that fails later, once the collection is
made (it changed), raises under "raise" and otherwise gives no rows, with
a warning naming it.

Paths: a glob pattern (** reaches into subfolders), a folder (walked for
*.sc5 in any case), a file, or a list of these; links are followed once.
A URL of an fsspec file system ("file://...", "memory://...", "s3://..."
where its package is installed) is read through that file system, with
storage_options as Dask's readers take them, a buffer at a time through
its file objects (never copied whole).  Every worker must reach the files
where this process does.  encoding, raw, strict and module are those of
sc5filter.open and read_sheet.
"""

from __future__ import annotations

import concurrent.futures
import fnmatch
import os
import threading
import warnings
from typing import TYPE_CHECKING, Any, Callable, Iterable, NamedTuple, Optional, Union

import numpy
import pandas

from . import _sc5filter
from ._inputs import find
from ._workbook import (NotSuperCalc5Error, TruncatedFileError, TruncatedFileWarning, Workbook,
                        _raise, open_fs, open_source)

if TYPE_CHECKING:
    import dask.bag
    import dask.dataframe
    from dask.delayed import Delayed

    from ._frames import Dtype, IndexCol, Skiprows, Usecols
    from ._workbook import SheetKey

__all__ = ["read_sheet", "read_sheets", "to_bag", "to_delayed"]

Paths = Union[str, "os.PathLike[str]", Iterable[Union[str, "os.PathLike[str]"]]]
ERRORS = ("raise", "skip", "record")

# The kinds of stored cells, in the compiled half's order.
_KINDS = [kind for kind in _sc5filter.KINDS if kind != "empty"]
_HEADINGS = [_sc5filter.column_heading(c) for c in range(256)]
# The long shape's frame; a collection's own has its files as the
# categories of "file" (long_meta).
META = pandas.DataFrame({
    "file": pandas.Categorical([], categories=pandas.Index([], dtype=object)),
    "sheet": pandas.Series([], dtype="int16"),
    "row": pandas.Series([], dtype="int32"),
    "column": pandas.Categorical([], categories=_HEADINGS),
    "kind": pandas.Categorical([], categories=_KINDS),
    "value": pandas.Series([], dtype="float64"),
    "text": pandas.Series([], dtype=object),
})
class Failures(pandas.DataFrame):
    """The failures of errors="record": a row a file (file, error code,
    message).  Compared with == as a whole, True or False, because a
    collection holds it in its attrs and pandas compares attrs when it
    joins frames (dd.concat of two archives): an elementwise answer there
    would raise.  Anything made from it is a plain DataFrame."""

    @property
    def _constructor(self) -> type[pandas.DataFrame]:
        return pandas.DataFrame

    def __eq__(self, other: object) -> bool:
        return isinstance(other, pandas.DataFrame) and self.equals(other)

    def __ne__(self, other: object) -> bool:
        return not self == other

    __hash__ = None  # type: ignore[assignment]


FAILURE_COLUMNS = ("file", "error", "message")


class File(NamedTuple):
    """A file of an archive: its name (absolute path or URL), the fsspec
    file system it is on (None for a local file) and its path there."""

    name: str
    fs: Any
    path: str


def _is_local(fs: Any) -> bool:
    protocol = fs.protocol if isinstance(fs.protocol, str) else fs.protocol[0]
    return protocol in ("file", "local")


def files_of(paths_or_glob: Paths, storage_options: Optional[dict[str, Any]] = None) -> list[File]:
    """The files a pattern, folder, file, URL or list of them names, each once."""
    if isinstance(paths_or_glob, (str, os.PathLike)):
        sources = [os.fspath(paths_or_glob)]
    else:
        sources = [os.fspath(p) for p in paths_or_glob]
    found: list[File] = []
    taken: set[tuple[int, str]] = set()

    def add(file: File) -> None:
        key = (id(file.fs), file.name)
        if key not in taken:
            taken.add(key)
            found.append(file)

    for source in sources:
        if "://" not in source and not storage_options:
            for item in find([source]):
                add(File(item.path, None, item.path))
            continue
        import fsspec  # type: ignore[import]

        fs, path = fsspec.core.url_to_fs(source, **(storage_options or {}))
        if _is_local(fs):
            for item in find([path]):
                add(File(item.path, None, item.path))
            continue
        if any(c in path for c in "*?["):
            paths = sorted(fs.glob(path))
        elif fs.isdir(path):
            paths = sorted(p for p in fs.find(path) if fnmatch.fnmatch(p.lower(), "*.sc5"))
        else:
            paths = [path]
        for one in paths:
            add(File(fs.unstrip_protocol(one), fs, one))
    return found


def paths_of(paths_or_glob: Paths, storage_options: Optional[dict[str, Any]] = None) -> list[str]:
    """The files a pattern, folder, file, URL or list of them names, each
    once: absolute paths, and URLs for other file systems."""
    return [file.name for file in files_of(paths_or_glob, storage_options)]


def _open_file(file: File, encoding: str, module: Optional[str], strict: bool,
               only: int = -1) -> Workbook:
    if file.fs is None:
        return open_source(file.path, encoding, module, strict, only)
    return open_fs(file.fs, file.path, file.name, encoding, module=module, strict=strict,
                   only=only)


def _stamp(file: File) -> Any:
    """What changes when a file changes: its size and time, or its file
    system's key of it."""
    try:
        if file.fs is None:
            info = os.stat(file.path)
            return (info.st_size, info.st_mtime_ns)
        return file.fs.ukey(file.path)
    except (OSError, ValueError):
        return None


# Workbooks opened in this process, by file, its stamp and how they were
# opened: every file is opened (measured) once when a collection is made,
# and its partitions, computed on threads of this process, take the same
# workbook instead of measuring it again.  A workbook is its sheets'
# places and sizes, a few kilobytes.
_OPENED: dict[tuple[Any, ...], Workbook] = {}
_OPENED_LOCK = threading.Lock()
_KEEP = 1024


def _opened(file: File, encoding: str, module: Optional[str], strict: bool,
            only: int = -1) -> Workbook:
    key = (file.name, id(file.fs), _stamp(file), encoding, module, strict, only)
    with _OPENED_LOCK:
        book = _OPENED.get(key)
    if book is None:
        with warnings.catch_warnings():
            # Cut files reach here only once they were found and said.
            warnings.simplefilter("ignore", TruncatedFileWarning)
            book = _open_file(file, encoding, module, strict, only)
        with _OPENED_LOCK:
            while len(_OPENED) >= _KEEP:
                _OPENED.pop(next(iter(_OPENED)))
            _OPENED[key] = book
    return book


def _failure(error: Exception, name: str) -> tuple[str, str]:
    """A failure's code and message, as the failures frame holds them."""
    if isinstance(error, OSError):
        return "system", error.strerror or str(error)
    code = "format" if isinstance(error, NotSuperCalc5Error) else \
        "truncated" if isinstance(error, TruncatedFileError) else \
        "memory" if isinstance(error, MemoryError) else "sheet"
    message = str(error)
    return code, message[len(name) + 2:] if message.startswith(name + ": ") else message


class _Checked(NamedTuple):
    books: list[tuple[File, Workbook]]   # the files kept, in order
    failures: Failures


def _check(files: list[File], encoding: str, module: Optional[str], strict: bool, errors: str,
           only: int = -1, wanted: Optional[Callable[[Workbook], None]] = None) -> _Checked:
    """Every file opened once (several at a time: reading releases the
    interpreter lock), the failures found and handled as `errors` says.
    `wanted` raises ValueError for a workbook without what is asked of it."""
    if errors not in ERRORS:
        raise ValueError(f"errors is one of {', '.join(map(repr, ERRORS))}, not {errors!r}")

    def attempt(file: File) -> tuple[Optional[Workbook], Optional[Exception]]:
        try:
            book = _opened(file, encoding, module, False, only)
            if strict and book.truncated_sheet is not None:
                error = TruncatedFileError(f"{file.name}: truncated inside sheet "
                                           f"{book.truncated_sheet}")
                return (book if errors == "record" else None), error
            if wanted is not None:
                wanted(book)
            return book, None
        except (OSError, ValueError, MemoryError) as error:
            return None, error

    workers = min(32, max(1, len(files)), _sc5filter.usable_cpus())
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        results = list(pool.map(attempt, files))
    books, rows = [], []
    for file, (book, error) in zip(files, results):
        if error is not None:
            if errors == "raise":
                raise error
            if errors == "record":
                rows.append((file.name, *_failure(error, file.name)))
        if book is not None:
            books.append((file, book))
    failures = Failures(rows, columns=list(FAILURE_COLUMNS), dtype=object)
    return _Checked(books, failures)


def _late(error: Exception, name: str, errors: str) -> None:
    """A file that fails once its collection is made: raised, or warned."""
    if errors == "raise":
        raise error
    warnings.warn(f"{name}: left out: {error}", RuntimeWarning, stacklevel=3)


def _module(module: Optional[str]) -> Optional[str]:
    return os.path.abspath(module) if module is not None else None


# The long shape.

def long_meta(files: Union[list[str], pandas.CategoricalDtype]) -> pandas.DataFrame:
    """The long shape's empty frame for a collection of these files (or
    the dtype of its "file" column): they are the categories of "file"."""
    if not isinstance(files, pandas.CategoricalDtype):
        files = pandas.CategoricalDtype(pandas.Index(files, dtype=object))
    return META.assign(file=pandas.Categorical([], dtype=files))


class _Cells(pandas.DataFrame):
    """A partition of the long shape as it is made: a DataFrame whose
    partitions Dask joins as pandas.concat joins them when they share their
    columns and dtypes (the files of a collection are the categories of
    every partition's "file"), rather than by taking every partition's
    columns apart and recoding each categorical (dask.dataframe.methods.concat),
    which copies each partition twice.  What is made of it is a DataFrame."""

    @property
    def _constructor(self) -> Callable[..., pandas.DataFrame]:
        return pandas.DataFrame


def _concat_cells(frames: list[Any], axis: Any = 0, join: str = "outer", uniform: bool = False,
                  filter_warning: bool = True, ignore_index: bool = False,
                  **kwargs: Any) -> pandas.DataFrame:
    """Dask's concat for partitions of the long shape: pandas.concat when
    they are alike, which gives what Dask's own gives; else Dask's own."""
    from dask.dataframe.backends import concat_pandas

    first = frames[0]
    if axis in (0, "index") and all(
            type(frame) is _Cells and frame.columns.equals(first.columns)
            and frame.dtypes.equals(first.dtypes) for frame in frames):
        return pandas.concat(frames, ignore_index=ignore_index)
    return concat_pandas(frames, axis=axis, join=join, uniform=uniform,
                         filter_warning=filter_warning, ignore_index=ignore_index, **kwargs)


_REGISTERED: list[bool] = []


def _register_concat() -> None:
    if not _REGISTERED:
        from dask.dataframe.dispatch import concat_dispatch

        concat_dispatch.register(_Cells)(_concat_cells)
        _REGISTERED.append(True)


def sheet_cells(file: Union[File, str], sheet: int, raw: bool = False, encoding: str = "cp437",
                module: Optional[str] = None, strict: bool = True,
                files: Optional[pandas.CategoricalDtype] = None) -> pandas.DataFrame:
    """One sheet's (from 0) stored cells in the long shape of read_sheets,
    from the compiled half's arrays as they are; `files` is the dtype of
    the "file" column, whose categories hold this file (itself alone by
    default)."""
    if isinstance(file, str):
        file = File(file, None, file)
    book = _opened(file, encoding, module, strict)
    cells, failure = _sc5filter.sheet_cells(book._book, sheet, raw)
    if failure is not None:
        _raise(failure, book.name)
    assert cells is not None
    rows, columns, kinds, values, texts = cells
    first = _HEADINGS.index(book.sheets[sheet].columns[0].heading) \
        if book.sheets[sheet].columns else 0
    count = len(texts)
    if files is None:
        files = pandas.CategoricalDtype(pandas.Index([book.name], dtype=object))
    # Stored cells are never empty: kind codes 1 .. 7 are _KINDS' 0 .. 6.
    return _Cells({
        "file": pandas.Categorical.from_codes(
            numpy.full(count, files.categories.get_loc(book.name), dtype=numpy.int32),
            dtype=files),
        "sheet": numpy.full(count, sheet + 1, dtype=numpy.int16),
        "row": rows + 1,
        "column": pandas.Categorical.from_codes(columns.astype(numpy.int16) + first,
                                                categories=_HEADINGS),
        "kind": pandas.Categorical.from_codes(kinds.astype(numpy.int8) - 1, categories=_KINDS),
        "value": values,
        "text": texts,
    }, copy=False)


def _partition(part: tuple[File, int], raw: bool, encoding: str, module: Optional[str],
               errors: str, files: pandas.CategoricalDtype) -> pandas.DataFrame:
    _register_concat()  # where the partitions are joined: here, or on a worker
    try:
        # Cut files reach a partition only when they are to be read.
        return sheet_cells(part[0], part[1], raw, encoding, module, False, files)
    except (OSError, ValueError, MemoryError) as error:
        _late(error, part[0].name, errors)
        return _Cells(long_meta(files))


def _sheets(checked: _Checked) -> list[tuple[File, int]]:
    """(file, sheet from 0) for every sheet of every file kept."""
    return [(file, sheet) for file, book in checked.books for sheet in range(len(book.sheets))]


def read_sheets(paths_or_glob: Paths, *, raw: bool = False, encoding: str = "cp437",
                module: Optional[str] = None, strict: bool = True, errors: str = "record",
                storage_options: Optional[dict[str, Any]] = None) -> dask.dataframe.DataFrame:
    """Every stored cell of every sheet of every file, one partition a
    sheet, in the long shape the module's manual describes; the files that
    fail as errors= says (frame.attrs["failures"] for "record")."""
    import dask.dataframe as dd

    module = _module(module)
    checked = _check(files_of(paths_or_glob, storage_options), encoding, module, strict, errors)
    parts = _sheets(checked)
    meta = long_meta([file.name for file, _ in checked.books])
    _register_concat()
    if not parts:
        frame = dd.from_pandas(meta, npartitions=1)
    else:
        frame = dd.from_map(_partition, parts, meta=meta, label="sc5filter-sheets",
                            enforce_metadata=False, raw=raw, encoding=encoding, module=module,
                            errors=errors, files=meta["file"].dtype)
    if errors == "record":
        frame.attrs["failures"] = checked.failures
    return frame


# The wide shape.

class _Wide(NamedTuple):
    """How each file's frame is read and made to fit the meta."""

    sheet_name: SheetKey
    options: dict[str, Any]
    encoding: str
    module: Optional[str]
    meta: pandas.DataFrame
    path_column: Optional[str]
    paths: list[str]  # the path column's categories
    errors: str


def _widened(column: pandas.Series, dtype: Any) -> Optional[pandas.Series]:
    """A column as the meta's dtype where that loses nothing (anything to
    object, numbers to float64); None where it would."""
    if column.dtype == dtype:
        return column
    if dtype == object:
        return column.astype(object)
    if pandas.api.types.is_float_dtype(dtype) and (
            pandas.api.types.is_numeric_dtype(column.dtype)
            and not pandas.api.types.is_bool_dtype(column.dtype)):
        return column.astype(dtype)
    if column.isna().all():
        missing = _missing(len(column), dtype)
        return None if missing is None else pandas.Series(missing, index=column.index,
                                                          name=column.name)
    return None


def _missing(count: int, dtype: Any) -> Any:
    """`count` missing values of a dtype (NaN, NaT, <NA>), or None for a
    dtype without one."""
    kind = getattr(dtype, "kind", None)
    if kind == "f" or kind == "O":
        return numpy.full(count, numpy.nan, dtype=dtype)
    if kind in ("M", "m"):
        return numpy.full(count, numpy.datetime64("NaT"), dtype=dtype) if kind == "M" else \
            numpy.full(count, numpy.timedelta64("NaT"), dtype=dtype)
    if isinstance(dtype, pandas.api.extensions.ExtensionDtype):
        try:
            return pandas.array([None] * count, dtype=dtype)
        except (TypeError, ValueError):
            return None
    return None


def fit(frame: pandas.DataFrame, meta: pandas.DataFrame, name: str) -> pandas.DataFrame:
    """A file's frame with the meta's columns, in its order and dtypes: a
    column the file lacks is NaN; one the meta lacks, or one of a dtype the
    meta's cannot hold, is a ValueError naming the file and the column."""
    if list(frame.columns) == list(meta.columns) and (frame.dtypes == meta.dtypes).all():
        return frame  # as the meta has it already: taken as it is
    extra = [c for c in frame.columns if c not in meta.columns]
    if extra:
        raise ValueError(f"{name}: column {extra[0]!r} is not among the meta's columns "
                         f"({', '.join(map(repr, meta.columns))}); give meta= with it, or "
                         f"usecols=")
    data: dict[Any, Any] = {}
    for column, dtype in meta.dtypes.items():
        if column in frame.columns:
            fitted = _widened(frame[column], dtype)
            if fitted is None:
                raise ValueError(f"{name}: column {column!r} is {frame[column].dtype}, the meta "
                                 f"says {dtype}; give meta= or dtype= for it")
            data[column] = fitted.array
        else:
            data[column] = _missing(len(frame), dtype)
            if data[column] is None:
                raise ValueError(f"{name}: column {column!r} is missing, and the meta's "
                                 f"{dtype} cannot hold NaN for it")
    fitted_frame = pandas.DataFrame(data, index=frame.index, columns=meta.columns, copy=False)
    fitted_frame.attrs.update(frame.attrs)
    return fitted_frame


def _wide_partition(file: File, how: _Wide) -> pandas.DataFrame:
    from . import read_sheet as read_one

    try:
        book = _opened(file, how.encoding, how.module, False, _only(how.sheet_name))
        frame = read_one(book, sheet_name=how.sheet_name, **how.options)
    except (OSError, ValueError, MemoryError) as error:
        _late(error, file.name, how.errors)
        return how.meta.copy()
    if how.path_column is not None:
        path = pandas.Series(pandas.Categorical.from_codes(
            numpy.full(len(frame), how.paths.index(file.name), dtype=numpy.int32),
            categories=how.paths), index=frame.index, name=how.path_column)
        frame = pandas.concat([frame, path], axis=1)
    return fit(frame, how.meta, file.name)


def _only(sheet_name: SheetKey) -> int:
    """The index of the one sheet a workbook is opened for, or -1 for all."""
    if isinstance(sheet_name, int) and not isinstance(sheet_name, bool) and sheet_name >= 0:
        return sheet_name
    if isinstance(sheet_name, str):
        index = _sc5filter.sheet_index(sheet_name)
        if index is not None and _sc5filter.sheet_name(index) == sheet_name:
            return index
    return -1


def read_sheet(paths_or_glob: Paths, sheet_name: SheetKey = 0, *, header: Optional[int] = None,
               usecols: Usecols = None, nrows: Optional[int] = None, skiprows: Skiprows = None,
               index_col: IndexCol = None, dtype: Dtype = None, raw: bool = False,
               encoding: str = "cp437", module: Optional[str] = None, strict: bool = True,
               meta: Optional[pandas.DataFrame] = None,
               include_path_column: Union[bool, str] = False, errors: str = "record",
               storage_options: Optional[dict[str, Any]] = None) -> dask.dataframe.DataFrame:
    """One sheet (sheet_name: a number from 0 or a name) of every file as
    sc5filter.read_sheet gives it, one partition a file, checked against
    `meta` (the first readable file's frame unless given); the files that
    fail as errors= says (frame.attrs["failures"] for "record")."""
    import dask.dataframe as dd

    from . import read_sheet as read_one

    if isinstance(sheet_name, (list, type(None))) or isinstance(sheet_name, bool):
        raise TypeError("sheet_name is one sheet (a number from 0 or a name) for a frame of "
                        "every file; read_sheets gives every sheet's cells")
    module = _module(module)
    options: dict[str, Any] = dict(header=header, usecols=usecols, nrows=nrows,
                                   skiprows=skiprows, index_col=index_col, dtype=dtype, raw=raw)
    files = files_of(paths_or_glob, storage_options)
    checked = _check(files, encoding, module, strict, errors, _only(sheet_name),
                     wanted=_sheet_check(sheet_name))
    path_column = None
    if include_path_column:
        path_column = include_path_column if isinstance(include_path_column, str) else "path"
    names = [file.name for file, _ in checked.books]
    if meta is None:
        if checked.books:
            meta = read_one(checked.books[0][1], sheet_name=sheet_name, **options).iloc[:0]
        else:
            meta = pandas.DataFrame()
    else:
        meta = meta.iloc[:0]
    if path_column is not None and path_column not in meta.columns:
        meta = meta.assign(**{path_column: pandas.Categorical([], categories=names)})
    meta.attrs.clear()
    how = _Wide(sheet_name, options, encoding, module, meta, path_column, names, errors)
    if not checked.books:
        frame = dd.from_pandas(meta, npartitions=1)
    else:
        frame = dd.from_map(_wide_partition, [file for file, _ in checked.books], meta=meta,
                            label="sc5filter-sheet", enforce_metadata=False, how=how)
    if errors == "record":
        frame.attrs["failures"] = checked.failures
    return frame


def _sheet_check(sheet_name: SheetKey) -> Callable[[Workbook], None]:
    def check(book: Workbook) -> None:
        from . import _by_sheet_name
        _by_sheet_name(book, sheet_name)
    return check


# The bag and the delayed workbooks.

def _bag_partition(parts: list[tuple[File, int]], raw: bool, encoding: str,
                   module: Optional[str], errors: str) -> list[dict[str, Any]]:
    records: list[dict[str, Any]] = []
    for part in parts:
        frame = _partition(part, raw, encoding, module, errors,
                           pandas.CategoricalDtype(pandas.Index([part[0].name], dtype=object)))
        frame = frame.assign(file=frame["file"].astype(object),
                             column=frame["column"].astype(object),
                             kind=frame["kind"].astype(object))
        records.extend(frame.to_dict("records"))
    return records


def to_bag(paths_or_glob: Paths, *, raw: bool = False, encoding: str = "cp437",
           module: Optional[str] = None, strict: bool = True, errors: str = "record",
           storage_options: Optional[dict[str, Any]] = None) -> dask.bag.Bag:
    """The cells of read_sheets as a dask.bag of dicts (file, sheet, row,
    column, kind, value, text), one partition a sheet; the failures of
    errors="record" in bag.failures."""
    import dask.bag as db

    module = _module(module)
    checked = _check(files_of(paths_or_glob, storage_options), encoding, module, strict, errors)
    parts = _sheets(checked)
    bag = db.from_sequence(parts, npartitions=max(1, len(parts)))
    bag = bag.map_partitions(_bag_partition, raw, encoding, module, errors)
    if errors == "record":
        setattr(bag, "failures", checked.failures)
    return bag


class Workbooks(list[Any]):
    """The delayed workbooks of to_delayed, with the failures of
    errors="record" in .failures."""

    failures: Failures


def _workbook(file: File, encoding: str, module: Optional[str], strict: bool) -> Workbook:
    with warnings.catch_warnings():
        # A cut file reaches here only once it was found and said.
        warnings.simplefilter("ignore", TruncatedFileWarning)
        return _open_file(file, encoding, module, strict)


def to_delayed(paths_or_glob: Paths, *, encoding: str = "cp437", module: Optional[str] = None,
               strict: bool = True, errors: str = "record",
               storage_options: Optional[dict[str, Any]] = None) -> list[Delayed]:
    """One dask.delayed Workbook a file that reads, opened where it is
    computed; the failures of errors="record" in the list's .failures."""
    import dask

    module = _module(module)
    checked = _check(files_of(paths_or_glob, storage_options), encoding, module, strict, errors)
    opened = dask.delayed(_workbook, pure=True)
    books = Workbooks(
        opened(file, encoding, module, strict and book.truncated_sheet is None,
               dask_key_name=f"sc5filter-open-{dask.base.tokenize(file.name, _stamp(file))}")
        for file, book in checked.books)
    books.failures = checked.failures
    return books
