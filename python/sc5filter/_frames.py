"""A sheet as a pandas DataFrame, from the arrays the compiled half fills
in one read: each column typed by the kinds of cells it holds."""

from __future__ import annotations

import datetime
import math

import numpy
import pandas

from . import _sc5filter

# Cell kinds as the compiled half codes them.
EMPTY, TEXT, NUMBER, DATE, TIME, ERROR, INFINITY, NAN = range(8)
_EPOCH = pandas.Timestamp("1970-01-01")


def _time_of_day(days):
    from . import _time_of_day

    return _time_of_day(days)


def _dates(values):
    """Days from 1970 as datetime64[ns]; None when one lies outside its range."""
    present = values[~numpy.isnan(values)]
    if present.size and (present.min() < -106_751 or present.max() > 106_750):
        return None
    return pandas.to_datetime(values * 86_400_000_000_000, unit="ns")


def _object_column(values, kinds, texts):
    column = numpy.full(len(values), numpy.nan, dtype=object)
    numbers = kinds == NUMBER
    column[numbers] = values[numbers]
    for row in numpy.flatnonzero(kinds == DATE):
        try:
            column[row] = _EPOCH + pandas.Timedelta(days=float(values[row]))
        except (OverflowError, ValueError):
            column[row] = values[row]
    for row in numpy.flatnonzero(kinds == TIME):
        column[row] = _time_of_day(values[row])
    for row, text in texts:
        column[row] = text
    return column


def _names(sheet, values, kinds, texts, header):
    """The columns' names: headings, or the texts of the header row."""
    names = [column.heading for column in sheet.columns]
    if header is None:
        return names
    in_row = {column: text for row, column, text in texts if row == header}
    for j in range(len(names)):
        if kinds[header, j] == TEXT:
            names[j] = in_row[j]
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
    from . import _raise

    arrays, failure = _sc5filter.sheet_columns(sheet._workbook._book, sheet.index, raw)
    if failure is not None:
        _raise(failure, sheet._workbook.name)
    values, kinds, texts = arrays
    if header is not None and not 0 <= header < values.shape[0]:
        raise ValueError(f"header row {header} is outside the sheet's {values.shape[0]} rows")
    names = _names(sheet, values, kinds, texts, header)
    first = 0 if header is None else header + 1
    specials = {}
    by_column: dict = {j: [] for j in range(values.shape[1])}
    for row, column, text in texts:
        if row < first:
            continue
        if kinds[row, column] == TEXT:
            by_column[column].append((row - first, text))
        else:
            specials[f"{sheet.columns[column].heading}{row + 1}"] = text
    data = {}
    for j, name in enumerate(names):
        v, k = values[first:, j], kinds[first:, j]
        present = set(numpy.unique(k).tolist()) - {EMPTY, ERROR, INFINITY, NAN}
        if present <= {NUMBER}:
            data[name] = pandas.Series(numpy.where(k == NUMBER, v, numpy.nan), dtype="float64")
            continue
        if present == {DATE}:
            dates = _dates(numpy.where(k == DATE, v, numpy.nan))
            if dates is not None:
                data[name] = pandas.Series(dates)
                continue
        data[name] = pandas.Series(_object_column(v, k, by_column[j]), dtype=object)
    frame = pandas.DataFrame(data, columns=names)
    frame.index = pandas.RangeIndex(first + 1, values.shape[0] + 1, name="row")
    frame.attrs["sheet"] = sheet.number
    frame.attrs["file"] = sheet._workbook.name
    frame.attrs["specials"] = specials
    return frame
