# The compiled half of sc5filter; the package's public names wrap it.
from typing import Optional

import numpy

# (kind, errno, message): kind "format", "system" or "memory".
Failure = tuple[str, int, str]
# (kind, value, text, style, decimals, thousands, align, stored)
CellFields = tuple[str, object, str, Optional[str], int, bool, str, float]

FORMATS: list[str]
__version__: str

class _Workbook:
    # (index, [(heading, width)], rows, cells, date base)
    @property
    def sheets(self) -> list[tuple[int, list[tuple[str, int]], int, int, int]]: ...
    @property
    def truncated_sheet(self) -> int: ...

class _Rows:
    def next(self, count: int) -> list[tuple[CellFields, ...]]: ...

def open_workbook(source: bytes, is_path: bool, encoding: str,
                  module: str) -> tuple[Optional[_Workbook], Optional[Failure]]: ...
def open_rows(workbook: _Workbook, sheet: int,
              raw: bool) -> tuple[Optional[_Rows], Optional[Failure]]: ...
def sheet_columns(
    workbook: _Workbook, sheet: int, raw: bool
) -> tuple[Optional[tuple[numpy.ndarray, numpy.ndarray, list[tuple[int, int, str]]]],
           Optional[Failure]]: ...
def convert(input: str, directory: str, format: str, module: str, raw: bool, encoding: str,
            date_format: str, time_format: str) -> tuple[bool, list[str]]: ...
def module_path(path: str) -> str: ...
