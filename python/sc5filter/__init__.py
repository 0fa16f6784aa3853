"""Read SuperCalc 5 spreadsheet files.

sc5filter reads a SuperCalc 5 file through the sc5filter module, the same
reader, number display and code pages as the sc5view command, and gives
its sheets to Python as rows of cells or as pandas DataFrames.

    import sc5filter

    with sc5filter.open("budget.sc5") as book:
        for sheet in book.sheets:
            print(sheet.number, sheet.shape)
            for row in sheet.rows():
                print([cell.text for cell in row])

    frame = sc5filter.read_sheet("budget.sc5")            # sheet 1, columns A, B, ...
    frames = sc5filter.read_sheets("quarters.sc5", header=0)

Sources: a path (str or os.PathLike), the file's bytes (bytes, bytearray,
memoryview), or a binary file object (read to its end).

Cells: each a Cell of value, text, kind, format and align.  kind is one of
"empty", "text", "number", "date", "time", "error", "infinity", "nan";
value is a str for texts, a float for numbers, a datetime.date for dates,
a datetime.time for times of day, and None for empty cells and special
values.  text is the cell as a reader of the sheet sees it (numbers in
their display format, general numbers to 15 significant digits, dates and
times in ISO 8601).  With raw=True values are as stored: dates and times
are their serial numbers and texts the shortest round-trip form.

Errors: NotSuperCalc5Error (a ValueError) for a file the module refuses,
TruncatedFileError (a ValueError) for a file cut short (open with
strict=False to read what it holds, with a TruncatedFileWarning), and
OSError subclasses (FileNotFoundError, PermissionError, ...) for I/O; each
names the file.

The module: the path given as module=, else the SC5FILTER_MODULE
environment variable, else the module built beside this package, else the
installed one (the prefix's lib/sc5filter/, then Debian's
/usr/lib/<multiarch triplet>/sc5filter/).  Reading releases the interpreter lock, so threads can read
several files at once.

Batch conversion on a Dask cluster: see sc5filter.batch.
"""

from __future__ import annotations

import datetime
import math
import os
import warnings
from typing import IO, TYPE_CHECKING, Iterator, NamedTuple, Optional, Union

from . import _sc5filter

if TYPE_CHECKING:
    import pandas

__all__ = [
    "Cell", "Column", "Format", "NotSuperCalc5Error", "Sheet", "TruncatedFileError",
    "TruncatedFileWarning", "Workbook", "open", "read_sheet", "read_sheets",
]
__version__: str = _sc5filter.__version__  # the module header's SC5FILTER_VERSION_STRING

Source = Union[str, bytes, "os.PathLike[str]", bytearray, memoryview, IO[bytes]]

ENCODINGS = _sc5filter.ENCODINGS  # "cp437", "cp850", "latin1", "raw"


class NotSuperCalc5Error(ValueError):
    """The file is not a SuperCalc 5 file (the module refused it)."""


class TruncatedFileError(ValueError):
    """The file is cut short inside a sheet."""


class TruncatedFileWarning(UserWarning):
    """A file cut short was read as far as it goes (strict=False)."""


class Format(NamedTuple):
    """A number's display format: style ("general", "fixed", "currency",
    "percent", "scientific", "date", "time"), decimals and thousands
    separators (for the fixed-point styles)."""

    style: str
    decimals: int = 0
    thousands: bool = False


class Cell(NamedTuple):
    """One cell: its value, its text as shown, its kind, its display format
    (None but for numbers, dates and times) and its alignment ("left",
    "right", "center", "repeat", "none")."""

    value: Union[None, str, float, datetime.date, datetime.time]
    text: str
    kind: str
    format: Optional[Format]
    align: str


class Column(NamedTuple):
    """A column of a sheet: its heading ("A" .. "IV") and width in characters."""

    heading: str
    width: int


EMPTY = Cell(None, "", "empty", None, "none")
_EPOCH = datetime.date(1970, 1, 1)
_FORMATS: dict = {}


def _format(style, decimals, thousands):
    key = (style, decimals, thousands)
    found = _FORMATS.get(key)
    if found is None:
        found = _FORMATS.setdefault(key, Format(*key))
    return found


def _time_of_day(days):
    microseconds = round((days - math.floor(days)) * 86_400_000_000)
    if microseconds >= 86_400_000_000:
        microseconds = 86_400_000_000 - 1
    seconds, micro = divmod(microseconds, 1_000_000)
    return datetime.time(seconds // 3600, seconds // 60 % 60, seconds % 60, micro)


def _cell(fields, raw):
    kind, value, text, style, decimals, thousands, align, stored = fields
    if kind == "empty":
        return EMPTY
    if kind in ("date", "time"):
        if raw:
            value = stored
        elif kind == "date":
            try:
                value = _EPOCH + datetime.timedelta(days=math.floor(value))
            except (OverflowError, ValueError):
                value = stored  # outside the calendar Python knows: the serial
        else:
            value = _time_of_day(value)
    return Cell(value, text, kind, None if style is None else _format(style, decimals, thousands),
                align)


def _name(source) -> str:
    if isinstance(source, (str, os.PathLike)):
        return os.fsdecode(source)
    name = getattr(source, "name", None)
    return os.fsdecode(name) if isinstance(name, (str, bytes)) else "<bytes>"


# The exception of each failure code of the compiled half: a file the
# module refuses, or one too large to be a SuperCalc 5 file, is not one.
_EXCEPTIONS = {
    "format": NotSuperCalc5Error,
    "too-large": NotSuperCalc5Error,
    "truncated": TruncatedFileError,
    "memory": MemoryError,
}


def _raise(failure, name):
    code, number, message = failure
    if code == "system":
        raise OSError(number, message, name)  # FileNotFoundError, PermissionError, ... by errno
    raise _EXCEPTIONS[code](f"{name}: {message}")


def _module_path(module) -> str:
    if module is not None:
        return os.fspath(module)
    if os.environ.get("SC5FILTER_MODULE"):
        return ""
    beside = os.path.join(os.path.dirname(__file__), "libsc5filter.so")
    return beside if os.path.exists(beside) else ""


class Sheet:
    """One sheet of a workbook: its number (from 1), its columns (those any
    view of it shows), its rows up to the last stored cell, and its stored
    cells."""

    def __init__(self, workbook: "Workbook", index, columns, rows, cells, date_base):
        self._workbook = workbook
        self.index: int = index
        self.number: int = index + 1
        self.name: str = _sc5filter.sheet_name(index)  # "Sheet1", as sc5view names it
        self.columns: list = [Column(h, w) for h, w in columns]
        self.nrows: int = rows
        self.cells: int = cells
        self.date_base: int = date_base  # Julian Day Number of serial 61 (1 March 1900)

    @property
    def shape(self) -> tuple:
        """(rows, columns), as a DataFrame of the sheet has them."""
        return (self.nrows, len(self.columns))

    def rows(self, raw: bool = False) -> Iterator[tuple]:
        """Every row up to the last stored cell, as a tuple of Cell (one for
        each column), read lazily a few rows at a time in flat memory."""
        handle, failure = _sc5filter.open_rows(self._workbook._book, self.index, raw)
        if failure is not None:
            _raise(failure, self._workbook.name)
        while True:
            batch = handle.next(64)
            if not batch:
                return
            for row in batch:
                yield tuple(_cell(fields, raw) for fields in row)

    def __repr__(self):
        return f"<Sheet {self.number}: {self.nrows} rows x {len(self.columns)} columns, {self.cells} cells>"


class Workbook:
    """An open SuperCalc 5 file: its sheets and a summary in info.  A context
    manager; nothing needs closing, but `with` reads as users expect."""

    def __init__(self, book, name: str, module_path: str):
        self._book = book
        self.name = name
        self.sheets: list = [Sheet(self, *fields) for fields in book.sheets]
        truncated = book.truncated_sheet
        self.truncated_sheet: Optional[int] = None if truncated < 0 else truncated + 1
        self.info: dict = {
            "file": name,
            "format": "SuperCalc 5",
            "sheets": len(self.sheets),
            "cells": sum(sheet.cells for sheet in self.sheets),
            "truncated_sheet": self.truncated_sheet,
            "module": _sc5filter.module_path(module_path),
        }

    def sheet(self, number: Union[int, str]) -> Sheet:
        """The sheet of this number (from 1) or name ("Sheet2", or "2"), as
        sc5view's --sheet takes it."""
        index = number - 1 if isinstance(number, int) else _sc5filter.sheet_index(number)
        if index is None:
            raise ValueError(f"{self.name}: not a sheet's number or name: {number!r}")
        if not 0 <= index < len(self.sheets):
            raise IndexError(f"{self.name}: has no sheet {index + 1} (it has {len(self.sheets)})")
        return self.sheets[index]

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return False

    def __repr__(self):
        return f"<Workbook {self.name!r}: {len(self.sheets)} sheets>"


def open(source: Source, encoding: str = "cp437", *, module=None, strict: bool = True) -> Workbook:
    """Opens a SuperCalc 5 file and measures its sheets (one pass).

    encoding is the code page of the file's texts: "cp437" (the default),
    "cp850", "latin1", or "raw" (bytes unchanged, decoded as UTF-8 with
    replacement).  A file cut short raises TruncatedFileError unless
    strict=False, which warns and keeps what it holds."""
    name = _name(source)
    if encoding.lower() not in ENCODINGS:
        raise ValueError(f"unknown encoding {encoding!r} (one of {', '.join(ENCODINGS)})")
    if isinstance(source, (str, os.PathLike)):
        data, is_path = os.fsencode(source), True
    elif isinstance(source, (bytes, bytearray, memoryview)):
        data, is_path = bytes(source), False
    elif hasattr(source, "read"):
        data, is_path = source.read(), False
        if not isinstance(data, bytes):
            raise TypeError(f"{name}: a binary file is needed, not a text file")
    else:
        raise TypeError(f"cannot read a SuperCalc 5 file from {type(source).__name__}")
    module_path = _module_path(module)
    book, failure = _sc5filter.open_workbook(data, is_path, encoding.lower(), module_path)
    if failure is not None:
        _raise(failure, name)
    workbook = Workbook(book, name, module_path)
    if workbook.truncated_sheet is not None:
        message = f"truncated inside sheet {workbook.truncated_sheet}"
        if strict:
            _raise(("truncated", 0, message), name)
        warnings.warn(f"{name}: {message}; what it holds is read", TruncatedFileWarning,
                      stacklevel=2)
    return workbook


def read_sheet(source: Union[Source, Workbook], sheet: Union[int, str] = 1, raw: bool = False,
               header: Optional[int] = None, encoding: str = "cp437", *, module=None,
               strict: bool = True) -> "pandas.DataFrame":
    """One sheet (its number from 1, or its name, "Sheet2") as a pandas DataFrame.

    One column per sheet column, named by its heading (A, B, ...) or, with
    header=N, by the texts of row N (from 0), the rows after it the data.
    The index holds the sheet's row numbers.  Numbers are float64, a column
    of dates is datetime64, texts and mixed columns are objects (dates in
    them as Timestamps, times as datetime.time), empty cells NaN (NaT).
    Special values (error, infinity, nan cells) are NaN, their markers kept
    in frame.attrs["specials"] by reference ("B3": "ERR")."""
    from ._frames import sheet_frame

    book = source if isinstance(source, Workbook) else open(source, encoding, module=module,
                                                            strict=strict)
    return sheet_frame(book.sheet(sheet), raw, header)


def read_sheets(source: Union[Source, Workbook], raw: bool = False, header: Optional[int] = None,
                encoding: str = "cp437", *, module=None, strict: bool = True) -> dict:
    """Every sheet as a DataFrame, by sheet number (from 1), as
    pandas.read_excel(sheet_name=None) gives them; see read_sheet."""
    from ._frames import sheet_frame

    book = source if isinstance(source, Workbook) else open(source, encoding, module=module,
                                                            strict=strict)
    return {sheet.number: sheet_frame(sheet, raw, header) for sheet in book.sheets}
