# The compiled half of sc5filter; the package's public names wrap it.
from typing import IO, Any, Callable, Optional, TypedDict

import numpy

# (code, errno, message): code one of FAILURES.
Failure = tuple[str, int, str]
# (kind, value, text, style, decimals, thousands, align, stored)
CellFields = tuple[str, Any, str, Optional[str], int, bool, str, float]

FORMATS: dict[str, tuple[str, ...]]  # name: the extensions of its outputs, the first naming them
ENCODINGS: tuple[str, ...]
KINDS: list[str]  # value kinds by their codes
FAILURES: list[str]  # "format", "too-large", "truncated", "system", "memory"
__version__: str

# The conversion options, each a row of the compiled option table: name
# ("--sheet"), short ("" or "-x"), keyword ("sheets"), kind ("flag",
# "number", "text", "choice" or "list"), choices, range ((least, most) or
# None), default, help and formats (the names of those it is for, or None).
OPTIONS: tuple[dict[str, Any], ...]

# The options of plan and convert by their keywords (every one of OPTIONS).
class ConversionOptions(TypedDict, total=False):
    sheets: list[str | int] | str
    columns: str
    header_row: int
    rows: str
    where: list[str] | str
    sort: str
    raw: bool
    values: bool
    missing: str
    date_format: str
    time_format: str
    encoding: str
    delimiter: str
    bom: bool
    safe_csv: bool
    width: int
    compression: str
    threads: int  # 1 unless given

class _Workbook:
    # (index, [(heading, width)], rows, cells, date base, measured)
    @property
    def sheets(self) -> list[tuple[int, list[tuple[str, int]], int, int, int, bool]]: ...
    @property
    def truncated_sheet(self) -> int: ...

class _Rows:
    def next(self, count: int) -> list[tuple[CellFields, ...]]: ...

# KeyboardInterrupt (or what a signal handler raises) stops the reading.
# only: that sheet alone (from 0) measured, those before it passed over; -1 for all.
def open_workbook(path: str | bytes, encoding: str, module: str,
                  only: int = -1) -> tuple[Optional[_Workbook], Optional[Failure]]: ...
# The same through the binary file objects opener() returns, one a reader.
def open_stream(opener: Callable[[], IO[bytes]], size: int, encoding: str, module: str,
                only: int = -1) -> tuple[Optional[_Workbook], Optional[Failure]]: ...
def open_rows(workbook: _Workbook, sheet: int,
              raw: bool) -> tuple[Optional[_Rows], Optional[Failure]]: ...
# (values, kinds: columns x rows; the columns holding texts or special values;
# those columns' objects, one row each; [(row, column, marker)])
SheetArrays = tuple[numpy.ndarray, numpy.ndarray, list[int], numpy.ndarray,
                    list[tuple[int, int, str]]]

# KeyboardInterrupt (or what a signal handler raises) stops the reading.
def sheet_columns(workbook: _Workbook, sheet: int,
                  raw: bool) -> tuple[Optional[SheetArrays], Optional[Failure]]: ...
# A sheet's stored cells: (rows, columns, kinds, values as stored, texts as objects:
# a str for each number shown, and one for each different text or marker of the
# sheet, the same str for each repeat).
SheetCells = tuple[numpy.ndarray, numpy.ndarray, numpy.ndarray, numpy.ndarray, numpy.ndarray]

# KeyboardInterrupt (or what a signal handler raises) stops the reading.
def sheet_cells(workbook: _Workbook, sheet: int,
                raw: bool) -> tuple[Optional[SheetCells], Optional[Failure]]: ...
# sc5view's message for a request it refuses, or None; options by the keywords of
# ConversionOptions (TypeError for another).
def plan(format: str, directory: str | bytes, options: dict[str, Any]) -> Optional[str]: ...
# (succeeded, sc5view's messages, stored cells read)
def convert(input: str | bytes, directory: str | bytes, format: str, module: str,
            options: dict[str, Any], temporary_tag: str = ...) -> tuple[bool, list[str], int]: ...
# A command line with a list option's further words joined to its first:
# ["--sheet", "1", "3"] is ["--sheet", "1,3"].
def continue_lists(arguments: list[str]) -> list[str]: ...
# The sheets (from 0) of --sheet's values, in the order asked, each once; None for a bad one.
def sheet_list(lists: list[str]) -> Optional[list[int]]: ...
# The path of a conversion's output: sheet and page from 1, base the folder and
# stem joined; None for a file the format does not make.
def output_path(base: str | bytes, format: str, sheet: int, page: int) -> Optional[str]: ...
def module_path(path: str) -> str: ...
# The libraries deflating workbooks: zlib, and "isal" where ISA-L is linked in or was loaded.
LINKED: tuple[str, ...]
# A sheet's number from 1 ("2") or name ("Sheet2") as its index from 0; None for neither.
def sheet_index(text: str) -> Optional[int]: ...
def sheet_name(index: int) -> str: ...
# The CPUs the process may use: its affinity mask within its cgroup's CPU quota.
def usable_cpus() -> int: ...
def name_owners(stems: list[bytes], formats: list[str]) -> list[int]: ...
# "B:F" or "C" as its first and last columns from 0; None unless both are A to IV, in order.
def column_range(text: str) -> Optional[tuple[int, int]]: ...
def column_heading(column: int) -> str: ...
def terminal_safe(text: bytes) -> str: ...
