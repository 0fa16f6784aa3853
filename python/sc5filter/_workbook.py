"""Workbooks, sheets and cells: an open file measured once, and its rows
read lazily through the compiled half."""

from __future__ import annotations

import datetime
import math
import os
import warnings
from typing import Any, Callable, Iterator, NamedTuple, Optional, Union

from . import _sc5filter
from ._module import module_path as _module_path
from ._sources import LARGEST_INPUT, TOO_LARGE, MemoryFile, Source, TooLarge, fs_path, in_memory

SheetKey = Union[int, str]
Module = Union[None, str, "os.PathLike[str]"]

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
_FORMATS: dict[tuple[str, int, bool], Format] = {}


def _format(style: str, decimals: int, thousands: bool) -> Format:
    key = (style, decimals, thousands)
    found = _FORMATS.get(key)
    if found is None:
        found = _FORMATS.setdefault(key, Format(*key))
    return found


def _time_of_day(days: float) -> datetime.time:
    microseconds = round((days - math.floor(days)) * 86_400_000_000)
    if microseconds >= 86_400_000_000:
        microseconds = 86_400_000_000 - 1
    seconds, micro = divmod(microseconds, 1_000_000)
    return datetime.time(seconds // 3600, seconds // 60 % 60, seconds % 60, micro)


def _cell(fields: _sc5filter.CellFields, raw: bool) -> Cell:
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


def _name(source: object) -> str:
    if isinstance(source, (str, os.PathLike)):
        return os.fsdecode(source)
    name = getattr(source, "name", None)
    return os.fsdecode(name) if isinstance(name, (str, bytes)) else "<bytes>"


# The exception of each failure code of the compiled half: a file the
# module refuses, or one too large to be a SuperCalc 5 file, is not one.
_EXCEPTIONS: dict[str, type[Exception]] = {
    "format": NotSuperCalc5Error,
    "too-large": NotSuperCalc5Error,
    "truncated": TruncatedFileError,
    "memory": MemoryError,
}


def _raise(failure: _sc5filter.Failure, name: str) -> None:
    code, number, message = failure
    if code == "system":
        raise OSError(number, message, name)  # FileNotFoundError, PermissionError, ... by errno
    raise _EXCEPTIONS[code](f"{name}: {message}")


class Sheet:
    """One sheet of a workbook: its number (from 1), its name ("Sheet1",
    "Sheet2", ..., as sc5view names it), its columns (those any
    view of it shows), its rows up to the last stored cell, and its stored
    cells."""

    def __init__(self, workbook: Workbook, index: int, columns: list[tuple[str, int]], rows: int,
                 cells: int, date_base: int):
        self._workbook = workbook
        self.index: int = index
        self.number: int = index + 1
        self.name: str = _sc5filter.sheet_name(index)
        self.columns: list[Column] = [Column(h, w) for h, w in columns]
        self.nrows: int = rows
        self.cells: int = cells
        self.date_base: int = date_base  # Julian Day Number of serial 61 (1 March 1900)

    @property
    def workbook(self) -> Workbook:
        """The workbook this sheet is part of."""
        return self._workbook

    @property
    def shape(self) -> tuple[int, int]:
        """(rows, columns) as the views show the sheet: every column it
        declares.  A DataFrame of it leaves out the declared columns past
        the last one holding a cell, as read_excel does."""
        return (self.nrows, len(self.columns))

    def rows(self, raw: bool = False) -> Iterator[tuple[Cell, ...]]:
        """Every row up to the last stored cell, as a tuple of Cell (one for
        each column), read lazily a few rows at a time in flat memory."""
        handle, failure = _sc5filter.open_rows(self._workbook._book, self.index, raw)
        if failure is not None:
            _raise(failure, self._workbook.name)
        assert handle is not None
        while True:
            batch = handle.next(64)
            if not batch:
                return
            for row in batch:
                yield tuple(_cell(fields, raw) for fields in row)

    def __reduce__(self) -> tuple[Callable[[Workbook, int], Sheet], tuple[Workbook, int]]:
        return (_sheet_of, (self._workbook, self.index))

    def __repr__(self) -> str:
        return (f"<Sheet {self.number} ({self.name}): {self.nrows} rows x {len(self.columns)} "
                f"columns, {self.cells} cells>")


def _sheet_of(workbook: Workbook, index: int) -> Sheet:
    return workbook.sheets[index]


class Workbook:
    """An open SuperCalc 5 file: its sheets and a summary in info.  A context
    manager; nothing needs closing, but `with` reads as users expect.

    A workbook pickles, to be read in another process: one opened from a
    path as its path (the file is opened again there, and must be there),
    one opened from bytes or a file object with its bytes."""

    def __init__(self, book: _sc5filter._Workbook, name: str, module_path: str):
        self._book = book
        self.name = name
        # How it was opened, for pickling: the path or the memory file, the
        # code page and the module asked for.
        self._path: Optional[bytes] = None
        self._memory: Optional[MemoryFile] = None
        self._fs: Optional[tuple[Any, str]] = None  # (fsspec file system, path)
        self._encoding = "cp437"
        self._module: Optional[str] = None
        # A sheet passed over on the way to the one a read asked for has no
        # sizes; the compiled half refuses to read it.
        self.sheets: list[Sheet] = [Sheet(self, *fields[:5]) for fields in book.sheets]
        truncated = book.truncated_sheet
        self.truncated_sheet: Optional[int] = None if truncated < 0 else truncated + 1
        self.info: dict[str, object] = {
            "file": name,
            "format": "SuperCalc 5",
            "sheets": len(self.sheets),
            "cells": sum(sheet.cells for sheet in self.sheets),
            "truncated_sheet": self.truncated_sheet,
            "module": _sc5filter.module_path(module_path),
        }

    def sheet(self, key: SheetKey) -> Sheet:
        """The sheet of this number (from 1) or name ("Sheet2", or "2"), as
        sc5view's --sheet takes it."""
        if isinstance(key, bool) or not isinstance(key, (int, str)):
            raise TypeError(f"a sheet is a number from 1 or a name, not {key!r}")
        index = key - 1 if isinstance(key, int) else _sc5filter.sheet_index(key)
        if index is None:
            raise ValueError(f"{self.name}: not a sheet's number or name: {key!r}")
        if not 0 <= index < len(self.sheets):
            raise IndexError(f"{self.name}: has no sheet {index + 1} (it has {len(self.sheets)})")
        return self.sheets[index]

    def __enter__(self) -> Workbook:
        return self

    def __exit__(self, *exc: object) -> None:
        return None

    def __reduce__(self) -> tuple[Callable[..., Workbook], tuple[Any, ...]]:
        if self._fs is not None:
            return (_reopen_fs, (self._fs[0], self._fs[1], self.name, self._encoding,
                                 self._module))
        data = self._path if self._memory is None else self._memory.read()
        return (_reopen, (data, self._memory is not None, self.name, self._encoding,
                          self._module))

    def __repr__(self) -> str:
        return f"<Workbook {self.name!r}: {len(self.sheets)} sheets>"


def _reopen(data: bytes, in_memory: bool, name: str, encoding: str,
            module: Optional[str]) -> Workbook:
    """An unpickled workbook, opened again as it was; a cut file was read
    as far as it goes, and is again, without a second warning."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", TruncatedFileWarning)
        book = _open(data if in_memory else None, None if in_memory else data, name, encoding,
                     module, False)
    return book


def _reopen_fs(fs: Any, path: str, name: str, encoding: str, module: Optional[str]) -> Workbook:
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", TruncatedFileWarning)
        return open_fs(fs, path, name, encoding, module=module, strict=False)


def open_fs(fs: Any, path: str, name: str, encoding: str = "cp437", *, module: Module = None,
            strict: bool = True, only: int = -1) -> Workbook:
    """A file of an fsspec file system, read through the file objects it
    opens, a buffer at a time (never copied whole); each reader of the
    workbook opens one of its own.  `only` as for _open."""
    if not isinstance(encoding, str) or encoding.lower() not in ENCODINGS:
        raise ValueError(f"unknown encoding {encoding!r} (one of {', '.join(ENCODINGS)})")
    if module is not None:
        module = os.path.abspath(module)
    module_path = _module_path(module)
    try:
        size = int(fs.size(path))
    except FileNotFoundError as error:
        raise FileNotFoundError(error.errno or 2, "No such file", name) from None
    if size > LARGEST_INPUT:
        raise NotSuperCalc5Error(f"{name}: {TOO_LARGE}")
    book, failure = _sc5filter.open_stream(lambda: fs.open(path, "rb"), size, encoding.lower(),
                                           module_path, only)
    return _made(book, failure, name, encoding, module, module_path, strict, None, None,
                 (fs, path))


def open(source: Source, encoding: str = "cp437", *, module: Module = None,
         strict: bool = True) -> Workbook:
    """Opens a SuperCalc 5 file and measures its sheets (one pass).

    source: a path (str or os.PathLike; a NUL in it raises ValueError), the
    file's bytes (bytes, bytearray, memoryview), or a binary file object,
    read from where it stands to its end.  Bytes are copied once, into a
    file in memory that every reader of the workbook shares; bytes or a
    file object past the format's 2 GiB are refused before they are
    copied (a stream that cannot tell its size, once it passes them).
    encoding is the code page of the file's texts: "cp437" (the default),
    "cp850", "latin1", or "raw" (bytes unchanged, decoded as UTF-8 with
    replacement).  A file cut short raises TruncatedFileError unless
    strict=False, which warns and keeps what it holds.  Ctrl-C stops the
    measuring within a moment (KeyboardInterrupt)."""
    return open_source(source, encoding, module, strict)


def open_source(source: Source, encoding: str, module: Module, strict: bool,
                only: int = -1) -> Workbook:
    """open(), and with `only` at 0 or more that sheet alone, as _open."""
    name = _name(source)
    if not isinstance(encoding, str) or encoding.lower() not in ENCODINGS:
        raise ValueError(f"unknown encoding {encoding!r} (one of {', '.join(ENCODINGS)})")
    if module is not None:
        module = os.path.abspath(module)
    if isinstance(source, (str, os.PathLike)):
        return _open(None, fs_path(source), name, encoding, module, strict, only)
    if isinstance(source, (bytes, bytearray, memoryview)) or hasattr(source, "read"):
        return _open(source, None, name, encoding, module, strict, only)
    raise TypeError(f"cannot read a SuperCalc 5 file from {type(source).__name__}")


def _open(memory_source: Any, path: Optional[bytes], name: str, encoding: str,
          module: Optional[str], strict: bool, only: int = -1) -> Workbook:
    """The workbook, every sheet measured; with `only` at 0 or more, that
    sheet alone (those before it passed over, none after it read), for a
    read of one sheet."""
    memory = None
    target: Union[str, bytes]
    if path is None:
        try:
            memory = in_memory(memory_source)
        except TooLarge:
            raise NotSuperCalc5Error(f"{name}: {TOO_LARGE}") from None
        except TypeError as error:
            raise TypeError(f"{name}: {error}") from None
        target = memory.path
    else:
        target = path
    module_path = _module_path(module)
    book, failure = _sc5filter.open_workbook(target, encoding.lower(), module_path, only)
    return _made(book, failure, name, encoding, module, module_path, strict, path, memory, None)


def _made(book: Optional[_sc5filter._Workbook], failure: Optional[_sc5filter.Failure], name: str,
          encoding: str, module: Optional[str], module_path: str, strict: bool,
          path: Optional[bytes], memory: Optional[MemoryFile],
          fs: Optional[tuple[Any, str]]) -> Workbook:
    if failure is not None:
        _raise(failure, name)
    assert book is not None
    workbook = Workbook(book, name, module_path)
    workbook._path, workbook._memory, workbook._fs = path, memory, fs
    workbook._encoding, workbook._module = encoding, module
    if workbook.truncated_sheet is not None:
        message = f"truncated inside sheet {workbook.truncated_sheet}"
        if strict:
            _raise(("truncated", 0, message), name)
        warnings.warn(f"{name}: {message}; what it holds is read", TruncatedFileWarning,
                      stacklevel=3)
    return workbook
