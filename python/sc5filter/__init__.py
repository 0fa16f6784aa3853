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

    frame = sc5filter.read_sheet("budget.sc5")            # the first sheet, columns A, B, ...
    frames = sc5filter.read_sheets("quarters.sc5", header=0)  # {"Sheet1": ..., ...}
    units = sc5filter.read_sheet("quarters.sc5", sheet_name="Sheet2", header=0, usecols="A:B")

Sources: a path (str or os.PathLike), the file's bytes (bytes, bytearray,
memoryview), or a binary file object (read to its end).  A Workbook and
its Sheets pickle, so that they can be sent to other processes (a Dask
worker): by path, or with their bytes.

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
module beside the sc5view on PATH, else the installed one (the prefix's
lib/sc5filter/, then Debian's /usr/lib/<multiarch triplet>/sc5filter/).  Reading releases the interpreter lock, so threads can read
several files at once.

Batch conversion on a Dask cluster: see sc5filter.batch.
"""

from __future__ import annotations

from typing import TYPE_CHECKING as _TYPE_CHECKING
from typing import overload as _overload

from ._sc5filter import __version__  # the module header's SC5FILTER_VERSION_STRING
from . import _sc5filter
from ._workbook import (Cell, Column, Format, NotSuperCalc5Error, Sheet, TruncatedFileError,
                        TruncatedFileWarning, Workbook, open)
from ._workbook import open_source as _open_source

if _TYPE_CHECKING:
    from typing import Optional, Union

    import pandas

    from ._frames import Dtype, IndexCol, Skiprows, Usecols
    from ._sources import Source
    from ._workbook import Module, SheetKey

    SheetNames = Optional[list[SheetKey]]

__all__ = [
    "Cell", "Column", "Format", "NotSuperCalc5Error", "Sheet", "TruncatedFileError",
    "TruncatedFileWarning", "Workbook", "open", "read_sheet", "read_sheets",
]


def _open_book(source: Union[Source, Workbook], encoding: str, module: Module,
              strict: bool) -> Workbook:
    if isinstance(source, Workbook):
        return source
    return open(source, encoding, module=module, strict=strict)


def _by_sheet_name(book: Workbook, key: SheetKey) -> Sheet:
    """A sheet as read_excel's sheet_name names it: a number from 0 or a name."""
    if isinstance(key, str):
        for sheet in book.sheets:
            if sheet.name == key:
                return sheet
        raise ValueError(f"{book.name}: worksheet named {key!r} not found "
                         f"(it has {', '.join(s.name for s in book.sheets)})")
    if isinstance(key, bool) or not isinstance(key, int):
        raise TypeError(f"sheet_name is a number from 0, a name, a list or None, not {key!r}")
    if not 0 <= key < len(book.sheets):
        raise ValueError(f"{book.name}: worksheet index {key} is invalid, "
                         f"{len(book.sheets)} worksheets found")
    return book.sheets[key]


@_overload
def read_sheet(source: Union[Source, Workbook], named: Optional[str] = None, /, *,
               sheet: Optional[SheetKey] = None, sheet_name: SheetKey = 0,
               header: Optional[int] = None, usecols: Usecols = None, nrows: Optional[int] = None,
               skiprows: Skiprows = None, index_col: IndexCol = None, dtype: Dtype = None,
               raw: bool = False, encoding: str = "cp437", module: Module = None,
               strict: bool = True) -> pandas.DataFrame: ...


@_overload
def read_sheet(source: Union[Source, Workbook], named: None = None, /, *,
               sheet: None = None, sheet_name: SheetNames,
               header: Optional[int] = None, usecols: Usecols = None, nrows: Optional[int] = None,
               skiprows: Skiprows = None, index_col: IndexCol = None, dtype: Dtype = None,
               raw: bool = False, encoding: str = "cp437", module: Module = None,
               strict: bool = True) -> dict[SheetKey, pandas.DataFrame]: ...


def read_sheet(source: Union[Source, Workbook], named: Optional[str] = None, /, *,
               sheet: Optional[SheetKey] = None, sheet_name: Union[SheetKey, SheetNames] = 0,
               header: Optional[int] = None, usecols: Usecols = None, nrows: Optional[int] = None,
               skiprows: Skiprows = None,
               index_col: IndexCol = None, dtype: Dtype = None, raw: bool = False,
               encoding: str = "cp437", module: Module = None,
               strict: bool = True) -> Union[pandas.DataFrame, dict[SheetKey, pandas.DataFrame]]:
    """A sheet as a pandas DataFrame, with read_excel's parameters.

    The sheet: by position a name ("Sheet2"); `sheet` counts from 1 as
    sc5view's --sheet does, or names it; else `sheet_name` as read_excel
    takes it: a number from 0 (the first sheet by default), a name, or a list of either, or None
    for every sheet; a list or None gives a dict of frames, keyed by name
    for None, by the keys given for a list.  A number given by position
    (read_sheet(f, 1)) raises TypeError, since read_excel counts it from 0
    and sc5view from 1: name it sheet_name= or sheet=.  One sheet asked
    for is the only one measured and read: the sheets before it are read
    through, none after it, so a file cut short after it reads whole.

    The frame: one column per sheet column up to the last one holding a
    cell (declared columns past it are left out, as read_excel leaves them
    out), named by its heading (A, B, ...); every row up to the last stored
    cell, the index the sheet's row numbers (from 1, named "row").
    header=N names the columns by the cells of row N (from 0, counted after
    skiprows), as read_excel does: a text by itself, a number as an int
    when whole; an empty cell leaves the heading.  The rows above it are
    left out, the data rows follow it.  skiprows: a count of rows at the
    top, a list of row numbers (from 0), or a callable given each row
    number that says True to skip it.  nrows: at most this many data rows.
    usecols: column letters and ranges ("B:D", "A,C:E"), a list of column
    numbers (from 0) or names, or a callable given each name.  index_col:
    a column (a number among the columns read, or a name), or a list of
    them, as the index instead of the row numbers.  dtype: one type for
    every column, or a dict by column name; str gives read_excel's texts
    (whole numbers without ".0", empty cells NaN).

    How each kind of cell comes out (raw=False):
      number     float64; a column of numbers (and empty or special
                 cells) is a float64 column
      date       a column of dates only is datetime64[ns]; elsewhere, or
                 when one of its dates is outside 1677-2262, each date is
                 a Timestamp where one holds it, a datetime.datetime past
                 that, and the serial as stored past the year 9999
      time       datetime.time, in an object column
      text       str, in an object column
      empty      NaN (NaT in a datetime64 column)
      error, infinity, nan
                 NaN, their markers kept in frame.attrs["specials"] by
                 reference ("E8": "#ERR")
    A column of several kinds is an object column holding each cell as
    above.  raw=True: dates and times are their serials, as stored
    (float64).  frame.attrs also has "file", "sheet" (the number) and
    "sheet_name"."""
    from ._frames import sheet_frame

    if named is not None:
        if not isinstance(named, str):
            raise TypeError(
                f"read_sheet(source, {named!r}): a sheet by its number is not taken by position, "
                f"since read_excel counts it from 0 and sc5view's --sheet from 1: name the "
                f"parameter, sheet_name={named!r} (from 0, as read_excel) or sheet={named!r} "
                f"(from 1, as sc5view)")
        if sheet is not None:
            raise ValueError("give the sheet by position or as sheet=, not both")
        sheet = named
    if sheet is not None and sheet_name != 0:
        raise ValueError("give the sheet as sheet (from 1) or as sheet_name (from 0), not both")

    def frame(of: Sheet) -> pandas.DataFrame:
        return sheet_frame(of, raw, header, usecols, nrows, skiprows, index_col, dtype)

    # One sheet of a file: that sheet alone is measured and read.
    index = _one_sheet(sheet, sheet_name)
    if index is not None and not isinstance(source, Workbook):
        book = _open_source(source, encoding, module, strict, only=index)
        if index < len(book.sheets):
            return frame(book.sheets[index])
        # Past the last sheet: every one was passed over, and the message
        # below counts and names them.
    else:
        book = _open_book(source, encoding, module, strict)
    if sheet is not None:
        return frame(book.sheet(sheet))
    if sheet_name is None:
        return {s.name: frame(s) for s in book.sheets}
    if isinstance(sheet_name, list):
        return {key: frame(_by_sheet_name(book, key)) for key in sheet_name}
    return frame(_by_sheet_name(book, sheet_name))


def _one_sheet(sheet: Optional[SheetKey], sheet_name: Union[SheetKey, SheetNames]) -> Optional[int]:
    """The index (from 0) of the one sheet asked for, or None for several or
    for a name that names none."""
    if sheet is not None:
        index = sheet - 1 if isinstance(sheet, int) else _sc5filter.sheet_index(sheet)
        return index if index is not None and index >= 0 else None
    if isinstance(sheet_name, bool):
        return None
    if isinstance(sheet_name, int):
        return sheet_name if sheet_name >= 0 else None
    if isinstance(sheet_name, str):
        index = _sc5filter.sheet_index(sheet_name)
        if index is not None and index >= 0 and _sc5filter.sheet_name(index) == sheet_name:
            return index
    return None


def read_sheets(source: Union[Source, Workbook], sheet_name: SheetNames = None, *,
                header: Optional[int] = None, usecols: Usecols = None,
                nrows: Optional[int] = None, skiprows: Skiprows = None,
                index_col: IndexCol = None, dtype: Dtype = None, raw: bool = False,
                encoding: str = "cp437", module: Module = None,
                strict: bool = True) -> dict[SheetKey, pandas.DataFrame]:
    """Every sheet (or those of the list sheet_name) as DataFrames, keyed
    by name ("Sheet1", ...), as read_excel(sheet_name=None) gives them;
    the parameters as read_sheet's."""
    return read_sheet(source, sheet_name=sheet_name, header=header, usecols=usecols, nrows=nrows,
                      skiprows=skiprows, index_col=index_col, dtype=dtype, raw=raw,
                      encoding=encoding, module=module, strict=strict)


# The package's face is its public names, not the helpers that made them.
del annotations
