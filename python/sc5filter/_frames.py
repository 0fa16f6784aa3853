"""A sheet as a pandas DataFrame, from the arrays the compiled half fills
in one read: each column typed by the kinds of cells it holds."""

from __future__ import annotations

import datetime

import numpy
import pandas

# Imported by read_sheet once the package is complete.
from . import _raise, _sc5filter, _time_of_day

# Cell kinds as the compiled half codes them.
EMPTY, TEXT, NUMBER, DATE, TIME, ERROR, INFINITY, NAN = (
    _sc5filter.KINDS.index(name)
    for name in ("empty", "text", "number", "date", "time", "error", "infinity", "nan"))
_EPOCH = pandas.Timestamp("1970-01-01")
_PY_EPOCH = datetime.datetime(1970, 1, 1)
# Serial 61 is the day of the sheet's date base (a Julian Day Number); the
# Unix epoch is Julian Day 2440588.
_SERIAL_61, _UNIX_EPOCH_JULIAN_DAY = 61, 2440588


def _dates(values):
    """Days from 1970 as datetime64[ns]; None when one lies outside its range."""
    present = values[~numpy.isnan(values)]
    if present.size and (present.min() < -106_751 or present.max() > 106_750):
        return None
    return pandas.to_datetime(values * 86_400_000_000_000, unit="ns")


def _date(days, serial_offset):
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


def _object_column(column, kinds, serial_offset):
    """A column of mixed cells: its dates and times made values."""
    column = column.copy()
    for row in numpy.flatnonzero(kinds == DATE):
        column[row] = _date(column[row], serial_offset)
    for row in numpy.flatnonzero(kinds == TIME):
        column[row] = _time_of_day(column[row])
    return column


def _names(sheet, values, kinds, objects, header):
    """The columns' names: headings, or the cells of the header row."""
    names = [column.heading for column in sheet.columns]
    if header is None:
        return names
    for j in range(len(names)):
        if kinds[header, j] == TEXT:
            names[j] = objects[j][header]
        elif kinds[header, j] == NUMBER:
            value = values[header, j]
            names[j] = str(int(value)) if value.is_integer() else repr(value)
    seen: dict = {}
    for j, name in enumerate(names):  # unique, as pandas makes them
        if name in seen:
            seen[name] += 1
            names[j] = f"{name}.{seen[name]}"
        else:
            seen[name] = 0
    return names


def sheet_frame(sheet, raw, header):
    arrays, failure = _sc5filter.sheet_columns(sheet._workbook._book, sheet.index, raw)
    if failure is not None:
        _raise(failure, sheet._workbook.name)
    values, kinds, objects, specials = arrays
    if header is not None and not 0 <= header < values.shape[0]:
        raise ValueError(f"header row {header} is outside the sheet's {values.shape[0]} rows")
    names = _names(sheet, values, kinds, objects, header)
    first = 0 if header is None else header + 1
    # Which kinds each column holds, as bits, in one pass over the sheet.
    present = numpy.bitwise_or.reduce(numpy.left_shift(numpy.uint16(1), kinds[first:]), axis=0) \
        if values.shape[0] > first else numpy.zeros(values.shape[1], dtype=numpy.uint16)
    numeric = (1 << EMPTY) | (1 << NUMBER) | (1 << ERROR) | (1 << INFINITY) | (1 << NAN)
    dates = (1 << EMPTY) | (1 << DATE) | (1 << ERROR) | (1 << INFINITY) | (1 << NAN)
    data = {}
    for j, name in enumerate(names):
        bits = int(present[j])
        v, k = values[first:, j], kinds[first:, j]
        if bits & ~numeric == 0:
            data[name] = pandas.Series(v, dtype="float64")
            continue
        if bits & ~dates == 0:
            converted = _dates(numpy.where(k == DATE, v, numpy.nan))
            if converted is not None:
                data[name] = pandas.Series(converted)
                continue
        column = objects[j][first:] if objects[j] is not None else v.astype(object)
        serial_offset = sheet.date_base - _SERIAL_61 - _UNIX_EPOCH_JULIAN_DAY
        data[name] = pandas.Series(_object_column(column, k, serial_offset), dtype=object)
    frame = pandas.DataFrame(data, columns=names, copy=False)
    frame.index = pandas.RangeIndex(first + 1, values.shape[0] + 1, name="row")
    frame.attrs["sheet"] = sheet.number
    frame.attrs["file"] = sheet._workbook.name
    frame.attrs["specials"] = {f"{sheet.columns[c].heading}{r + 1}": marker
                               for r, c, marker in specials if r >= first}
    return frame
