"""A sheet as a pandas DataFrame, from the arrays the compiled half fills
in one read: rows and columns chosen as read_excel chooses them, each
column typed by the kinds of cells it holds."""

from __future__ import annotations

import datetime
from typing import Any, Callable, Hashable, Iterable, Mapping, Optional, Sequence, Union

import numpy
import pandas

from . import _sc5filter
from ._workbook import Sheet, _raise, _time_of_day

# Cell kinds as the compiled half codes them.
EMPTY, TEXT, NUMBER, DATE, TIME, ERROR, INFINITY, NAN = (
    _sc5filter.KINDS.index(name)
    for name in ("empty", "text", "number", "date", "time", "error", "infinity", "nan"))
_EPOCH = pandas.Timestamp("1970-01-01")
_PY_EPOCH = datetime.datetime(1970, 1, 1)
# Serial 61 is the day of the sheet's date base (a Julian Day Number); the
# Unix epoch is Julian Day 2440588.
_SERIAL_61, _UNIX_EPOCH_JULIAN_DAY = 61, 2440588
Usecols = Union[None, str, Sequence[int], Sequence[str], Callable[[Hashable], bool]]
Skiprows = Union[None, int, Sequence[int], Callable[[int], bool]]
IndexCol = Union[None, int, str, Sequence[Union[int, str]]]
Dtype = Union[None, str, type, numpy.dtype, Mapping[Hashable, Any]]


def _dates(values: numpy.ndarray) -> Optional[pandas.DatetimeIndex]:
    """Days from 1970 as datetime64[ns]; None when one lies outside its range."""
    present = values[~numpy.isnan(values)]
    if present.size and (present.min() < -106_751 or present.max() > 106_750):
        return None
    return pandas.to_datetime(values * 86_400_000_000_000, unit="ns")


def _date(days: float, serial_offset: int) -> object:
    """A date (days from 1970) as a Timestamp; past the nanosecond range a
    datetime.datetime, as read_excel gives it; past the year 9999, which no
    Python date reaches, the serial as stored."""
    try:
        return _EPOCH + pandas.Timedelta(days=days)
    except (OverflowError, ValueError):
        pass
    try:
        return _PY_EPOCH + datetime.timedelta(days=days)
    except OverflowError:
        return days - serial_offset


def _object_column(column: numpy.ndarray, kinds: numpy.ndarray,
                   serial_offset: int) -> numpy.ndarray:
    """A column of mixed cells (an array of this read's own, changed in
    place): its dates and times made values."""
    for row in numpy.flatnonzero(kinds == DATE):
        column[row] = _date(column[row], serial_offset)
    for row in numpy.flatnonzero(kinds == TIME):
        column[row] = _time_of_day(column[row])
    return column


def _letter_columns(text: str) -> list[int]:
    """The columns of "B:D", "A,C,E:F": letters and ranges, as read_excel reads them."""
    columns: list[int] = []
    for part in text.split(","):
        found = _sc5filter.column_range(part.strip())
        if found is None:
            raise ValueError(f"usecols: not a column or a range of the columns A to IV, left to "
                             f"right: {part.strip()!r}")
        columns.extend(range(found[0], found[1] + 1))
    return columns


def _rows(count: int, header: Optional[int], skiprows: Skiprows,
          nrows: Optional[int]) -> tuple[Optional[int], numpy.ndarray]:
    """The header row and the data rows (indices from 0) that header,
    skiprows and nrows leave, as read_excel counts them: skiprows first,
    then the header among the rows left, the data after it."""
    kept = numpy.arange(count)
    if skiprows is None:
        pass
    elif isinstance(skiprows, bool):
        raise TypeError(f"skiprows is a count, a list of rows or a callable, not {skiprows!r}")
    elif isinstance(skiprows, (int, numpy.integer)):
        if skiprows < 0:
            raise ValueError(f"skiprows cannot be negative: {skiprows}")
        kept = kept[skiprows:]
    elif callable(skiprows):
        kept = kept[[not skiprows(int(i)) for i in kept]]
    else:
        skip = numpy.asarray(list(skiprows), dtype=numpy.int64)
        kept = kept[~numpy.isin(kept, skip)]
    header_row = None
    if header is not None:
        if isinstance(header, bool) or not isinstance(header, (int, numpy.integer)):
            raise TypeError(f"header is a row number (from 0) or None, not {header!r}")
        if not 0 <= header < kept.size:
            raise ValueError(f"header row {header} is outside the sheet's {kept.size} rows")
        header_row = int(kept[header])
        kept = kept[header + 1:]
    if nrows is not None:
        if isinstance(nrows, bool) or not isinstance(nrows, (int, numpy.integer)) or nrows < 0:
            raise ValueError(f"nrows is a count of rows, not {nrows!r}")
        kept = kept[:nrows]
    return header_row, kept


def _header_name(values: numpy.ndarray, kinds: numpy.ndarray, text: Any, row: int,
                 column: int, heading: str, serial_offset: int) -> Hashable:
    """A column's name from its cell in the header row, as read_excel names
    it: the text, the number (an int when whole) or the date; an empty or
    special cell leaves the column its heading."""
    kind = kinds[column, row]
    if kind == TEXT:
        return text
    value = float(values[column, row])
    if kind == NUMBER:
        return int(value) if value.is_integer() else value
    if kind == DATE:
        return _date(value, serial_offset)
    if kind == TIME:
        return _time_of_day(value)
    return heading


def _unique(names: list[Hashable]) -> list[Hashable]:
    """Names made unique as pandas makes them: a repeated name gains ".1", ".2"."""
    seen: dict[Hashable, int] = {}
    taken = set(names)
    out: list[Hashable] = []
    for name in names:
        if name not in seen:
            seen[name] = 0
            out.append(name)
            continue
        count = seen[name]
        while True:
            count += 1
            candidate = f"{name}.{count}"
            if candidate not in taken:
                break
        seen[name] = count
        taken.add(candidate)
        out.append(candidate)
    return out


def _columns(usecols: Usecols, names: list[Hashable], headings: list[str],
             width: int) -> list[int]:
    """The columns (from 0) that usecols picks, in the sheet's order."""
    if usecols is None:
        return list(range(width))
    if isinstance(usecols, str):
        picked = _letter_columns(usecols)
    elif callable(usecols):
        return [j for j in range(width) if usecols(names[j])]
    else:
        wanted: list[Any] = list(usecols)
        if all(isinstance(c, (int, numpy.integer)) and not isinstance(c, bool) for c in wanted):
            picked = [int(c) for c in wanted]
        elif all(isinstance(c, str) for c in wanted):
            missing = [c for c in wanted if c not in names]
            if missing:
                raise ValueError(f"usecols names no column {', '.join(map(repr, missing))}")
            picked = [names.index(c) for c in wanted]
        else:
            raise ValueError("usecols is column letters, a list of numbers or of names, or a "
                             "callable")
    outside = sorted({c for c in picked if not 0 <= c < width})
    if outside:
        last = headings[width - 1] if width else "none"
        shown = ", ".join(_sc5filter.column_heading(c) if c >= 0 else str(c) for c in outside)
        raise ValueError(f"usecols reaches past the last column holding a cell ({last}): {shown}")
    return sorted(set(picked))


def _as_text(value: object) -> object:
    """A value as read_excel's dtype=str gives it: whole numbers without a
    fraction, empty cells left NaN."""
    if isinstance(value, float):
        if value != value:
            return value
        return str(int(value)) if value.is_integer() else str(value)
    return str(value)


def _typed(series: pandas.Series, dtype: Any) -> pandas.Series:
    if dtype is str or dtype == "str" or dtype is numpy.str_:
        return pandas.Series([_as_text(v) for v in series.astype(object)], index=series.index,
                             name=series.name, dtype=object)
    return series.astype(dtype)


def sheet_frame(sheet: Sheet, raw: bool = False, header: Optional[int] = None,
                usecols: Usecols = None, nrows: Optional[int] = None, skiprows: Skiprows = None,
                index_col: IndexCol = None, dtype: Dtype = None) -> pandas.DataFrame:
    name = sheet.workbook.name
    arrays, failure = _sc5filter.sheet_columns(sheet.workbook._book, sheet.index, raw)
    if failure is not None:
        _raise(failure, name)
    assert arrays is not None
    # Column buffers, columns x rows; the columns holding texts or special
    # values also as objects, one row of `objects` each.
    values, kinds, mixed, objects, specials = arrays
    slot = {column: i for i, column in enumerate(mixed)}
    serial_offset = sheet.date_base - _SERIAL_61 - _UNIX_EPOCH_JULIAN_DAY
    # The declared columns past the last one holding a cell are left out.
    stored = numpy.flatnonzero((kinds != EMPTY).any(axis=1))
    width = int(stored[-1]) + 1 if stored.size else 0
    count = values.shape[1]
    headings = [column.heading for column in sheet.columns]
    try:
        header_row, kept = _rows(count, header, skiprows, nrows)
        names: list[Hashable] = list(headings[:width])
        if header_row is not None:
            names = _unique([_header_name(values, kinds, objects[slot[j], header_row]
                                          if j in slot else None, header_row, j, headings[j],
                                          serial_offset) for j in range(width)])
        picked = _columns(usecols, names, headings, width)
    except ValueError as error:
        raise ValueError(f"{name}: sheet {sheet.number}: {error}") from None
    # Contiguous rows are a view of the buffers, not a copy.
    rows: Union[slice, numpy.ndarray] = kept
    if kept.size and kept[-1] - kept[0] + 1 == kept.size:
        rows = slice(int(kept[0]), int(kept[-1]) + 1)
    elif not kept.size:
        rows = slice(0, 0)
    # Which kinds each column holds, as bits, in one pass over the sheet.
    chosen = kinds[:, rows]
    present = numpy.bitwise_or.reduce(numpy.left_shift(numpy.uint16(1), chosen), axis=1) \
        if chosen.shape[1] else numpy.zeros(values.shape[0], dtype=numpy.uint16)
    numeric = (1 << EMPTY) | (1 << NUMBER) | (1 << ERROR) | (1 << INFINITY) | (1 << NAN)
    dates = (1 << EMPTY) | (1 << DATE) | (1 << ERROR) | (1 << INFINITY) | (1 << NAN)
    times = (1 << DATE) | (1 << TIME)
    data: dict[Hashable, Any] = {}
    for j in picked:
        bits = int(present[j])
        if bits & ~numeric == 0:
            data[names[j]] = values[j, rows]
            continue
        if bits & ~dates == 0:
            converted = _dates(numpy.where(kinds[j, rows] == DATE, values[j, rows], numpy.nan))
            if converted is not None:
                data[names[j]] = converted
                continue
        column = objects[slot[j], rows] if j in slot else values[j, rows].astype(object)
        if bits & times:
            column = _object_column(column, kinds[j, rows], serial_offset)
        data[names[j]] = column
    index = pandas.RangeIndex(rows.start + 1, rows.stop + 1, name="row") \
        if isinstance(rows, slice) else pandas.Index(kept + 1, name="row")
    # Arrays, not Series: the frame takes them under its index as they are.
    frame = pandas.DataFrame(data, index=index, columns=[names[j] for j in picked], copy=False)
    if dtype is not None:
        frame = _apply_dtype(frame, dtype, name, sheet.number)
    if index_col is not None:
        frame = frame.set_index(_index_names(index_col, list(frame.columns), name, sheet.number))
    in_rows = numpy.zeros(count, dtype=numpy.bool_)
    in_rows[kept] = True
    in_columns = set(picked)
    frame.attrs["sheet"] = sheet.number
    frame.attrs["sheet_name"] = sheet.name
    frame.attrs["file"] = name
    frame.attrs["specials"] = {f"{headings[c]}{r + 1}": marker for r, c, marker in specials
                               if in_rows[r] and c in in_columns}
    return frame


def _apply_dtype(frame: pandas.DataFrame, dtype: Dtype, name: str,
                 number: int) -> pandas.DataFrame:
    wanted: Iterable[tuple[Hashable, Any]]
    if isinstance(dtype, Mapping):
        missing = [key for key in dtype if key not in frame.columns]
        if missing:
            raise ValueError(f"{name}: sheet {number}: dtype names no column "
                             f"{', '.join(map(repr, missing))}")
        wanted = dtype.items()
    else:
        wanted = [(column, dtype) for column in frame.columns]
    for column, kind in wanted:
        try:
            frame[column] = _typed(frame[column], kind)
        except (TypeError, ValueError) as error:
            raise ValueError(f"{name}: sheet {number}: column {column}: {error}") from None
    return frame


def _index_names(index_col: IndexCol, columns: list[Hashable], name: str,
                 number: int) -> list[Hashable]:
    """The columns index_col names: positions among the columns read, or names."""
    chosen: list[Any] = [index_col] if isinstance(index_col, (int, str, numpy.integer)) \
        else list(index_col or [])
    names: list[Hashable] = []
    for item in chosen:
        if isinstance(item, str):
            if item not in columns:
                raise ValueError(f"{name}: sheet {number}: index_col names no column {item!r}")
            names.append(item)
        elif 0 <= item < len(columns):
            names.append(columns[int(item)])
        else:
            raise ValueError(f"{name}: sheet {number}: index_col {item} is past the "
                             f"{len(columns)} columns read")
    return names
