// A file as the interactive view reads it: any rows of any sheet on
// demand, in flat memory, through the module's own pause and resume.
//
// While it reads a sheet forward it keeps a position record every
// `rowsPerMark` rows (a mark); to show rows r .. r + n it goes back to the
// nearest mark at or before r, reads on, and pauses the module once those
// rows are complete.  Nothing of a sheet is held but its marks and the rows
// asked for, so a file of any size opens after reading one screen, and any
// row is a restore plus at most rowsPerMark rows away once it has been
// passed.  Sheets are found by reading on; rows past the last stored cell
// are empty.  The number of sheets is known from the start: the file's
// sheet directory lists them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cell.h"
#include "cell_ref.h"
#include "encoding.h"
#include "module.h"
#include "reader.h"

namespace sc5host {

struct ViewCell {
  CellKind kind = CellKind::Empty;
  uint32_t alignment = 0;
  double value = 0;
  Display display;
  std::string text;  // a text's UTF-8
};
using ViewRow = std::vector<ViewCell>;  // every position of the row, from column A

// The rows of a sheet a file has at most.
inline constexpr int32_t kMaxRows = kGridRows;

// The number of sheets the file's directory lists, read as the module's
// open reads it (the signature, the first record, then records up to the
// directory); 0 when there is no directory to read.  Leaves the input at
// its start.
int sheetsInDirectory(InputFile& input);

class FileView {
 public:
  // A mark every `positionsPerMark` grid positions (rows of any width):
  // a screen of any sheet is then a restore plus at most that much reading
  // away, well under a millisecond at the module's speed.
  static constexpr int32_t kPositionsPerMark = 16384;
  FileView(const Module& module, std::unique_ptr<InputFile> input, Encoding encoding,
           int32_t positionsPerMark = kPositionsPerMark);
  ~FileView();
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;

  // Opens the file and starts its first sheet; false with `error` set.
  bool open(Failure& error);

  // The sheets the file's directory lists.
  int sheetCount() const;
  // Sheets met so far, and whether that is all of them.
  int sheetsKnown() const;
  bool allSheetsKnown() const;
  // Makes `sheet` (0-based) the current one, reading on through the sheets
  // before it when they have not been met; false when the file has fewer.
  bool selectSheet(int sheet);
  int sheet() const;
  const SheetStart& sheetStart() const;
  // Positions of each row (the announced columns and the extra one).
  int32_t positions() const;

  // Rows first .. first + count - 1 of the current sheet into `rows`.
  void rows(int32_t first, int32_t count, std::vector<ViewRow>& rows);
  // Rows `list` of the current sheet (any order, repeats allowed) into
  // `rows`, rows[i] holding row list[i]: read in the sheet's order, each
  // from the nearest mark unless the reading passes it on the way.
  void rowList(std::span<const int32_t> list, std::vector<ViewRow>& rows);
  // Reads the current sheet to its end: its last stored cell's row and the
  // last column holding a cell are then known.
  void readToEnd();
  bool endKnown() const;
  // Rows up to the last stored cell met so far (all of them once the end
  // is known), and the columns up to the last one holding a cell.
  int32_t rowsSeen() const;
  int32_t columnsSeen() const;
  // The last column holding a cell met so far (-1 for none).
  int32_t lastColumnSeen() const;

  // Told the row a long reading has reached, at each mark; false stops it.
  using Progress = std::function<bool(int32_t row)>;
  // Told each stored cell (its text the file's bytes, valid during the
  // call); false ends the scan after it.
  using Visitor = std::function<bool(const Cell&)>;
  enum class ScanEnd { Finished, Stopped, Interrupted };
  // Every stored cell of rows first .. last of the current sheet, in row
  // order, to `visit`; `progress` (when given) decides at each mark
  // whether to go on.
  ScanEnd scan(int32_t first, int32_t last, const Visitor& visit,
               const Progress& progress = nullptr);
  // Every stored cell of the rows in `list` (any order; rows off the grid
  // ignored), in row order, by one scan from the lowest of them to the
  // highest.
  ScanEnd scanRows(std::span<const int32_t> list, const Visitor& visit,
                   const Progress& progress = nullptr);
  // The cell as the view holds it: a text in UTF-8.
  ViewCell viewCell(const Cell& cell) const;

  // The first cell after (row, column), in row order, whose text as the
  // grid shows it (`shown`) contains `needle`, case-insensitively.
  // `progress` is told the row reached now and then and stops the search
  // when it returns false.  False when none (or stopped).
  using Shown = std::function<std::string(const ViewCell&)>;
  bool find(const std::string& needle, int32_t row, int32_t column, const Shown& shown,
            const Progress& progress, int32_t& foundRow, int32_t& foundColumn);

  // Reads on where nothing has been read yet, about `positions` grid
  // positions (the current sheet first, then every sheet in turn), so that
  // the view learns the whole file while nobody types; false once every
  // sheet has been read to its end.
  bool readAhead(int64_t positions);

  // How the module's reading ended early, as the converters say it: the
  // first sheet inside which it read past the end of the file (-1 when
  // none so far), and a system read error met ("read error: ..."; empty
  // when none).
  int truncatedSheet() const;
  const std::string& readError() const;

  // Rows read since the file was opened, for the benchmark and the tests.
  int64_t rowsRead() const;
  int32_t rowsPerMark() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace sc5host
