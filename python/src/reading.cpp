// Workbooks, rows and columns for the Python package, through the host
// library's reader and display code.
#include "reading.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "cell_ref.h"
#include "extent.h"
#include "host_file.h"
#include "number_text.h"

namespace sc5py {

namespace {

using sc5host::CellKind;

// Cells between two questions to keepGoing: well under a millisecond of
// reading, even of empty cells.
constexpr uint32_t kCellsBetweenChecks = 1 << 16;

// Ends the reader's step every kCellsBetweenChecks cells, so that a long
// read can be stopped between steps.
struct Steps {
  uint32_t cells = 0;
  bool due() { return ++cells % kCellsBetweenChecks == 0; }
};

// Reads the sheet the reader starts next into `sink`, asking keepGoing
// between steps; false when there is no further sheet or it said to stop
// (`stopped` then set).
template <typename Sink>
bool readSheetInSteps(sc5host::Reader& reader, Sink& sink, const KeepGoing& keepGoing,
                      bool& stopped) {
  if (!reader.startSheet(sink)) return false;
  while (reader.continueSheet())
    if (!keepGoing()) {
      stopped = true;
      return false;
    }
  return true;
}

// The rendering of the data formats: ISO dates and times, general numbers
// at full precision; or the values as stored.
sc5host::RenderOptions renderOptions(bool raw) {
  sc5host::RenderOptions options;
  options.raw = raw;
  options.isoDates = true;
  options.fullPrecision = true;
  return options;
}

// A delivered cell as the package names it and shows it.
CellValue valueOf(const sc5host::Cell& cell, int32_t dateBase, sc5host::Encoding encoding,
                  const sc5host::RenderOptions& render) {
  CellValue out;
  out.alignment = cell.alignment;
  out.value = cell.value;
  switch (cell.kind) {
    case CellKind::Empty: out.value = 0; break;
    case CellKind::Text:
      out.kind = Kind::Text;
      out.text = sc5host::toUtf8(cell.text, encoding);
      break;
    case CellKind::Number:
      out.format = sc5host::numberFormat(cell.display);
      out.kind = sc5host::valueKind(cell);
      out.text = sc5host::renderNumber(cell.value, cell.display, dateBase, render);
      out.days = unixDays(cell.value, dateBase);
      break;
    default: out.kind = sc5host::valueKind(cell); break;
  }
  if (out.kind >= Kind::Error) out.text = sc5host::specialMarker(cell.kind, cell.value);
  return out;
}

std::unique_ptr<sc5host::InputFile> inputOf(const Workbook& workbook, sc5host::Failure& error) {
  return workbook.opener ? workbook.opener(error) : sc5host::openInput(workbook.path, error);
}

// A reader of the workbook's file, at the start of `sheet`.
std::unique_ptr<sc5host::Reader> readerAt(const Workbook& workbook, int sheet,
                                          sc5host::Failure& error) {
  auto input = inputOf(workbook, error);
  if (!input) return nullptr;
  auto reader = std::make_unique<sc5host::Reader>(*workbook.module, std::move(input));
  if (!reader->open(error)) return nullptr;
  reader->returnTo(workbook.sheets[static_cast<size_t>(sheet)].place);
  return reader;
}

}  // namespace

namespace {

// Asked whether to pause after every grid position, empty ones among them,
// though it is given the stored cells only.
constexpr sc5host::SinkNeeds kStoredCellsInSteps{false, true};

struct MeasureInSteps : sc5host::ExtentSink {
  Steps steps;
  bool pause() override { return steps.due(); }
  sc5host::SinkNeeds needs() const override { return kStoredCellsInSteps; }
};

// Takes a sheet's cells and keeps nothing: the sheets before the one asked
// for are read through to reach it, as the module reaches a sheet.
struct PassOver : sc5host::CellSink {
  Steps steps;
  int index = 0;
  int32_t dateBase = 0;
  void sheetStart(const sc5host::SheetStart& sheet) override {
    index = sheet.index;
    dateBase = sheet.dateBase;
  }
  bool pause() override { return steps.due(); }
  sc5host::SinkNeeds needs() const override { return kStoredCellsInSteps; }
};

}  // namespace

bool openWorkbook(const sc5host::Module& module, sc5host::Encoding encoding, Workbook& workbook,
                  sc5host::Failure& error, const KeepGoing& keepGoing, int only) {
  workbook.module = &module;
  workbook.encoding = encoding;
  workbook.sheets.clear();
  workbook.truncatedSheet = -1;
  auto input = inputOf(workbook, error);
  if (!input) return false;
  sc5host::Reader reader(module, std::move(input));
  if (!reader.open(error)) return false;
  bool stopped = false;
  for (;;) {
    SheetInfo info;
    info.place = reader.place();
    if (only >= 0 && static_cast<int>(workbook.sheets.size()) < only) {
      PassOver skip;
      if (!readSheetInSteps(reader, skip, keepGoing, stopped)) break;
      info.index = skip.index;
      info.dateBase = skip.dateBase;
      info.measured = false;
      workbook.sheets.push_back(std::move(info));
      continue;
    }
    MeasureInSteps measure;
    if (!readSheetInSteps(reader, measure, keepGoing, stopped)) break;
    const sc5host::ShownColumns shown = sc5host::shownColumns(measure.sheet, {}, measure.extent);
    const std::vector<uint32_t> widths =
        sc5host::shownWidths(measure.sheet, shown.first, shown.end);
    for (int32_t c = shown.first; c < shown.end; ++c)
      info.columns.push_back(
          {sc5host::columnHeading(c), widths[static_cast<size_t>(c - shown.first)]});
    info.index = measure.sheet.index;
    info.firstColumn = shown.first;
    info.rows = measure.extent.rows;
    info.cells = measure.extent.cells;
    info.dateBase = measure.sheet.dateBase;
    workbook.sheets.push_back(std::move(info));
    if (only >= 0) break;
  }
  if (stopped) return false;
  if (reader.inputFailed()) {
    error = reader.failure();
    return false;
  }
  workbook.truncatedSheet = reader.truncatedSheet();
  return true;
}

double unixDays(double serial, int32_t dateBase) {
  // Serial 61 is the day whose Julian Day Number is the date base; the
  // Unix epoch is Julian Day 2440588.
  constexpr int64_t kBaseSerial = 61;
  constexpr int64_t kUnixEpochJulianDay = 2440588;
  return serial + static_cast<double>(int64_t{dateBase} - kBaseSerial - kUnixEpochJulianDay);
}

// Collects the rows the reader delivers and pauses it once `wanted` rows
// are complete; a row is complete when the next one begins or the sheet
// ends.
struct RowReader::Pull : sc5host::CellSink {
  const Workbook& workbook;
  const SheetInfo& sheet;
  sc5host::RenderOptions render;
  std::unique_ptr<sc5host::Reader> reader;
  std::vector<std::vector<CellValue>> complete;
  std::vector<CellValue> row;  // the row being delivered
  int32_t rowIndex = 0;        // its index
  size_t wanted = 0;
  bool reading = false;  // the sheet is started and not yet ended

  Pull(const Workbook& book, int index, bool raw)
      : workbook(book),
        sheet(book.sheets[static_cast<size_t>(index)]),
        render(renderOptions(raw)) {}

  void finishRowsBefore(int32_t next) {
    while (rowIndex < next && rowIndex < sheet.rows) {
      complete.push_back(std::move(row));
      row.assign(sheet.columns.size(), CellValue{});
      ++rowIndex;
    }
  }

  void sheetStart(const sc5host::SheetStart&) override {
    row.assign(sheet.columns.size(), CellValue{});
  }

  void cell(const sc5host::Cell& cell) override {
    finishRowsBefore(cell.row);
    const int32_t index = cell.column - sheet.firstColumn;
    if (cell.kind == CellKind::Empty || cell.row >= sheet.rows || index < 0 ||
        index >= static_cast<int32_t>(row.size()))
      return;
    row[static_cast<size_t>(index)] = valueOf(cell, sheet.dateBase, workbook.encoding, render);
  }

  void sheetEnd() override { finishRowsBefore(sheet.rows); }

  bool pause() override { return complete.size() >= wanted; }
};

RowReader::RowReader(const Workbook& workbook, int sheet, bool raw)
    : pull_(std::make_unique<Pull>(workbook, sheet, raw)) {}

RowReader::~RowReader() = default;

bool RowReader::open(sc5host::Failure& error) {
  pull_->reader = readerAt(pull_->workbook, pull_->sheet.index, error);
  if (!pull_->reader) return false;
  pull_->reading = pull_->reader->startSheet(*pull_);
  return true;
}

std::vector<std::vector<CellValue>> RowReader::next(size_t count) {
  Pull& p = *pull_;
  p.wanted = count;
  while (p.reading && p.complete.size() < count) p.reading = p.reader->continueSheet();
  std::vector<std::vector<CellValue>> rows;
  if (p.complete.size() <= count) {
    rows.swap(p.complete);
  } else {
    rows.assign(std::make_move_iterator(p.complete.begin()),
                std::make_move_iterator(p.complete.begin() + static_cast<std::ptrdiff_t>(count)));
    p.complete.erase(p.complete.begin(), p.complete.begin() + static_cast<std::ptrdiff_t>(count));
  }
  return rows;
}

namespace {

struct ColumnSink : sc5host::CellSink {
  const Workbook& workbook;
  const SheetInfo& sheet;
  sc5host::RenderOptions render;
  bool raw;
  SheetColumns& out;

  ColumnSink(const Workbook& book, const SheetInfo& info, bool asStored, SheetColumns& columns)
      : workbook(book), sheet(info), render(renderOptions(asStored)), raw(asStored), out(columns) {}

  Steps steps;
  bool pause() override { return steps.due(); }
  sc5host::SinkNeeds needs() const override { return kStoredCellsInSteps; }

  void cell(const sc5host::Cell& cell) override {
    const int32_t index = cell.column - sheet.firstColumn;
    if (cell.kind == CellKind::Empty || cell.row >= out.rows || index < 0 || index >= out.columns)
      return;
    const size_t at =
        static_cast<size_t>(index) * static_cast<size_t>(out.rows) + static_cast<size_t>(cell.row);
    switch (cell.kind) {
      case CellKind::Text:
        out.kinds[at] = static_cast<uint8_t>(Kind::Text);
        out.texts.push_back({cell.row, index, sc5host::toUtf8(cell.text, workbook.encoding)});
        break;
      case CellKind::Number: {
        // As stored, a date or a time is its serial, a number.
        const Kind kind = raw ? Kind::Number : sc5host::valueKind(cell);
        out.kinds[at] = static_cast<uint8_t>(kind);
        out.values[at] = kind == Kind::Date ? unixDays(cell.value, sheet.dateBase) : cell.value;
        break;
      }
      default: {
        out.kinds[at] = static_cast<uint8_t>(sc5host::valueKind(cell));
        out.texts.push_back({cell.row, index, sc5host::specialMarker(cell.kind, cell.value)});
      }
    }
  }
};

struct CellsSink : sc5host::CellSink {
  const Workbook& workbook;
  const SheetInfo& sheet;
  sc5host::RenderOptions render;
  SheetCells& out;
  Steps steps;

  CellsSink(const Workbook& book, const SheetInfo& info, bool raw, SheetCells& cells)
      : workbook(book), sheet(info), render(renderOptions(raw)), out(cells) {}

  void cell(const sc5host::Cell& cell) override {
    const int32_t index = cell.column - sheet.firstColumn;
    if (cell.kind == CellKind::Empty || cell.row >= sheet.rows || index < 0 ||
        index >= static_cast<int32_t>(sheet.columns.size()))
      return;
    // The kind and text as valueOf gives them, appended in place.
    const Kind kind = sc5host::valueKind(cell);
    switch (cell.kind) {
      case CellKind::Text: sc5host::appendUtf8(out.text, cell.text, workbook.encoding); break;
      case CellKind::Number:
        sc5host::appendNumber(out.text, cell.value, cell.display, sheet.dateBase, render);
        break;
      default: out.text += sc5host::specialMarker(cell.kind, cell.value);
    }
    out.rows.push_back(cell.row);
    out.columns.push_back(static_cast<int16_t>(index));
    out.kinds.push_back(static_cast<uint8_t>(kind));
    out.values.push_back(cell.kind == CellKind::Number ? cell.value
                                                       : std::numeric_limits<double>::quiet_NaN());
    out.ends.push_back(out.text.size());
  }

  bool pause() override { return steps.due(); }
  sc5host::SinkNeeds needs() const override { return kStoredCellsInSteps; }
};

// Reads the sheet `reader` starts next into `sink` to its end; false when
// keepGoing said to stop or the input failed (`error` then set).
template <typename Sink>
bool readWhole(sc5host::Reader& reader, Sink& sink, sc5host::Failure& error,
               const KeepGoing& keepGoing) {
  bool stopped = false;
  readSheetInSteps(reader, sink, keepGoing, stopped);
  if (stopped) return false;
  if (reader.inputFailed()) {
    error = reader.failure();
    return false;
  }
  return true;
}

}  // namespace

bool readCells(const Workbook& workbook, int sheet, bool raw, SheetCells& out,
               sc5host::Failure& error, const KeepGoing& keepGoing) {
  const SheetInfo& info = workbook.sheets[static_cast<size_t>(sheet)];
  auto reader = readerAt(workbook, sheet, error);
  if (!reader) return false;
  out = {};
  const auto cells = static_cast<size_t>(info.cells);
  out.rows.reserve(cells);
  out.columns.reserve(cells);
  out.kinds.reserve(cells);
  out.values.reserve(cells);
  out.ends.reserve(cells);
  out.text.reserve(cells * 8);  // a short text or number a cell; grown past that
  CellsSink sink(workbook, info, raw, out);
  return readWhole(*reader, sink, error, keepGoing);
}

std::vector<uint32_t> firstOfEachText(const SheetCells& cells) {
  const size_t count = cells.ends.size();
  std::vector<uint32_t> first(count);
  const std::string_view all(cells.text);
  const auto textOf = [&](size_t i) {
    const size_t start = i == 0 ? 0 : cells.ends[i - 1];
    return all.substr(start, cells.ends[i] - start);
  };
  // Texts and special values' markers repeat (a label down a column); the
  // numbers shown seldom do, and are each their own.
  size_t repeatable = 0;
  for (size_t i = 0; i < count; ++i) {
    first[i] = static_cast<uint32_t>(i);
    repeatable += static_cast<Kind>(cells.kinds[i]) == Kind::Text ||
                  static_cast<Kind>(cells.kinds[i]) >= Kind::Error;
  }
  // Open addressing, at most half full: each slot holds a cell + 1, or 0.
  size_t size = 16;
  while (size < 2 * repeatable) size *= 2;
  std::vector<uint32_t> slots(size, 0);
  const std::hash<std::string_view> hash;
  for (size_t i = 0; i < count; ++i) {
    const auto kind = static_cast<Kind>(cells.kinds[i]);
    if (kind != Kind::Text && kind < Kind::Error) continue;
    const std::string_view text = textOf(i);
    size_t at = hash(text) & (size - 1);
    while (slots[at] != 0 && textOf(slots[at] - 1) != text) at = (at + 1) & (size - 1);
    if (slots[at] == 0) slots[at] = static_cast<uint32_t>(i + 1);
    first[i] = slots[at] - 1;
  }
  return first;
}

bool readColumns(const Workbook& workbook, int sheet, bool raw, SheetColumns& out,
                 sc5host::Failure& error, const KeepGoing& keepGoing) {
  const SheetInfo& info = workbook.sheets[static_cast<size_t>(sheet)];
  auto reader = readerAt(workbook, sheet, error);
  if (!reader) return false;
  out = {};
  out.rows = info.rows;
  out.columns = static_cast<int32_t>(info.columns.size());
  const size_t cells = static_cast<size_t>(out.rows) * static_cast<size_t>(out.columns);
  out.values.assign(cells, std::numeric_limits<double>::quiet_NaN());
  out.kinds.assign(cells, static_cast<uint8_t>(Kind::Empty));
  ColumnSink sink(workbook, info, raw, out);
  return readWhole(*reader, sink, error, keepGoing);
}

}  // namespace sc5py
