// The Python package's reading, free of Python: a workbook measured once
// when opened (each sheet's columns, rows, cells and the place it starts),
// rows of one sheet pulled in steps in flat memory, and a whole sheet as
// columns of values for a data frame.  Everything reads through the host
// library, as sc5view does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cell.h"
#include "encoding.h"
#include "failure.h"
#include "module.h"
#include "number_format.h"
#include "reader.h"
#include "value_kind.h"

namespace sc5py {

// Asked now and then while a long read runs: false ends the read there
// (the user asked to stop).
using KeepGoing = std::function<bool()>;

struct SheetInfo {
  int index = 0;
  std::vector<sc5host::Column> columns;  // the columns shown (see shownColumns)
  int32_t firstColumn = 0;
  int32_t rows = 0;  // up to the last stored cell
  int64_t cells = 0;
  int32_t dateBase = 0;
  sc5host::Reader::Place place;  // before the sheet
  bool measured = true;          // false: passed over, its place alone known
};

// Opens the workbook's input afresh for one reader; null with `error` set.
using InputOpener = std::function<std::unique_ptr<sc5host::InputFile>(sc5host::Failure& error)>;

// A workbook's file, read by path; bytes in memory reach it as a memory
// file the Python half writes them into once; a file of another file
// system through `opener`, a buffer at a time.
struct Workbook {
  const sc5host::Module* module = nullptr;
  std::string path;
  InputOpener opener;  // when set, in place of opening `path`
  sc5host::Encoding encoding = sc5host::Encoding::Cp437;
  std::vector<SheetInfo> sheets;
  int truncatedSheet = -1;  // the first sheet cut short, or -1
};

// Opens and measures a workbook; false with `error` set, or with no error
// when `keepGoing` said to stop.  With `only` at 0 or more, the sheets
// before that one are passed over unmeasured and reading stops after it:
// `sheets` then ends with it, or holds every sheet when the file has
// fewer.  `workbook.path` and `workbook.opener` are taken as set.
bool openWorkbook(const sc5host::Module& module, sc5host::Encoding encoding, Workbook& workbook,
                  sc5host::Failure& error, const KeepGoing& keepGoing, int only = -1);

using Kind = sc5host::ValueKind;

// One cell as the package hands it on.
struct CellValue {
  Kind kind = Kind::Empty;
  double value = 0;  // the number as stored (a date's or time's serial)
  double days = 0;   // a date's or time's serial as days from 1970-01-01
  std::string text;  // as shown; a text cell's UTF-8 text
  sc5host::NumberFormat format;
  uint32_t alignment = 0;
};

// Days from 1970-01-01 of a date serial (with its time of day as the
// fraction), for dates and datetimes in Python and NumPy.
double unixDays(double serial, int32_t dateBase);

// Rows of one sheet, pulled a few at a time through the module's pauses,
// from a reader of its own, so that several may be read at once.
class RowReader {
 public:
  RowReader(const Workbook& workbook, int sheet, bool raw);
  ~RowReader();
  bool open(sc5host::Failure& error);
  // Up to `count` further rows (each of the sheet's shown columns); empty
  // once every row up to the last stored cell has been given.
  std::vector<std::vector<CellValue>> next(size_t count);

  struct Pull;

 private:
  std::unique_ptr<Pull> pull_;
};

// A whole sheet as columns: for each cell its kind, and for numbers, dates
// and times the value (dates and times as days from 1970), NaN elsewhere;
// the texts apart.  Column-major (columns x rows), so that each column is
// one run of memory, as a data frame's column is.
struct SheetColumns {
  int32_t rows = 0;
  int32_t columns = 0;
  std::vector<double> values;
  std::vector<uint8_t> kinds;  // Kind
  struct Text {
    int32_t row;
    int32_t column;
    std::string text;  // a text's UTF-8, or a special value's marker
  };
  std::vector<Text> texts;
};

// A sheet's stored cells in the order read, each with its place (the
// column counted from the sheet's first shown one), kind, value as stored
// (numbers, dates and times; NaN for the rest) and text as the row reader
// gives it.  The texts are one run of UTF-8, cell i's ending at ends[i]
// (the first starting at 0), so that reading a sheet makes no string a cell.
struct SheetCells {
  std::vector<int32_t> rows;
  std::vector<int16_t> columns;
  std::vector<uint8_t> kinds;  // Kind
  std::vector<double> values;
  std::string text;
  std::vector<size_t> ends;
};

// For each cell of `cells`, the first cell of a text or special value
// whose text is the same as its own (itself for the first of a text, and
// for every number), so that a repeated text becomes one string however
// many cells hold it.
std::vector<uint32_t> firstOfEachText(const SheetCells& cells);

// False with `error` set, or with no error when `keepGoing` said to stop.
bool readCells(const Workbook& workbook, int sheet, bool raw, SheetCells& out,
               sc5host::Failure& error, const KeepGoing& keepGoing);

// False with `error` set, or with no error when `keepGoing` said to stop.
bool readColumns(const Workbook& workbook, int sheet, bool raw, SheetColumns& out,
                 sc5host::Failure& error, const KeepGoing& keepGoing);

}  // namespace sc5py
