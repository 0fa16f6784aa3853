// HTML: one self-contained page per file, a section and a table per sheet
// with the column headings, widths and alignments, in a monospace face.
// Written to a file, a page that has grown past what a browser lays out in
// a few seconds ends with a link to a next page, where the sheet goes on.
#include <array>
#include <charconv>
#include <cstring>
#include <vector>

#include "empty_rows.h"
#include "escaped_text.h"
#include "html_pages.h"
#include "shown_cell.h"
#include "spill_file.h"
#include "writer.h"

namespace sc5convert {

namespace {

using sc5host::CellKind;

// The bytes a text in HTML is not written as: the markup's own and the
// control characters.
constexpr auto kReplaced = [] {
  std::array<bool, 256> replaced{};
  for (int byte = 0; byte < 0x20; ++byte) replaced[static_cast<size_t>(byte)] = true;
  replaced['&'] = replaced['<'] = replaced['>'] = replaced['"'] = true;
  return replaced;
}();

// The text with its markup characters as references and its control
// characters as '?', its runs of other bytes appended whole.
void appendEscaped(std::string& out, std::string_view text) {
  appendEscapedText(
      out, text, kReplaced, [](std::string_view, size_t) { return false; },
      [](std::string& to, unsigned char byte) { to += byte == '"' ? "&quot;" : "?"; });
}

std::string escaped(std::string_view text) {
  std::string out;
  appendEscaped(out, text);
  return out;
}

void appendNumber(std::string& out, uint64_t number) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

// Table cells (stored cells and row headings) a page holds before the next
// page begins: about 1.5 MB, which a browser shows in a second or two.
constexpr uint64_t kCellsPerPage = 50000;

// Characters of the row-number column.
constexpr uint32_t kRowNumberWidth = 5;

// The CSS width of `columns` columns of `characters` characters in all,
// each with 8px of padding and 1px of border.
std::string columnWidth(uint64_t characters, size_t columns) {
  return "calc(" + std::to_string(characters) + "ch + " + std::to_string(9 * columns) + "px)";
}

bool needsEscaping(std::string_view text) {
  for (const char c : text)
    if (kReplaced[static_cast<unsigned char>(c)]) return true;
  return false;
}

// Appends `text` escaped: a scan for the first byte to replace, and the
// text whole when there is none.
void appendText(std::string& out, std::string_view text) {
  size_t i = 0;
  while (i < text.size() && !kReplaced[static_cast<unsigned char>(text[i])]) ++i;
  if (i == text.size()) {
    out.append(text);
    return;
  }
  out.append(text.data(), i);
  appendEscaped(out, text.substr(i));
}

// The texts of one cell in the making, one set a rendering thread.
struct CellScratch {
  std::string text;
  std::string fitted;
};

// The table body is made in a writer's own bytes (`bytes_`), on whichever
// thread takes the cells: row headings, spans of empty cells, the cells.
// Where the body must wait on the writing thread, a mark says so: a page
// turns there, or the sheet's column count goes there once it is known.
// The running state (`Body`) is what the pipeline carries from block to
// block, so that blocks of one sheet are made side by side.
class HtmlWriter : public FormatWriter {
 public:
  using FormatWriter::FormatWriter;

  bool rendersCells() const override { return true; }

  std::unique_ptr<FormatWriter> runWriter(Output& to) const override {
    auto run = std::make_unique<HtmlWriter>(to, options_);
    run->run_ = true;
    run->takeState(*this);
    return run;
  }
  void takeState(const FormatWriter& from) override {
    const auto& other = static_cast<const HtmlWriter&>(from);
    layout_ = other.layout_;
    body_ = other.body_;
    extent_ = other.extent_;
    measured_ = other.measured_;
  }
  void pass(const sc5host::Cell& cell) override { take<false>(cell); }
  void appendRun(FormatWriter& run, Output& /*bytes*/) override {
    writeBody(static_cast<HtmlWriter&>(run));
  }

  void beginFile(const std::string& name) override {
    pages_.begin(escaped(sc5host::validUtf8(name)));
    // Written directly, a sheet's table waits in the spill until its
    // columns are known; with no spill, each sheet is measured first.
    if (output_->direct()) spill_ = std::make_unique<SpillFile>();
    if (spill_ && !spill_->open()) spill_.reset();
  }

  void endFile() override { pages_.end(); }

  bool finish(std::string& error) override { return pages_.finish(error); }

  bool sync(std::string& error) override { return pages_.sync(error); }
  std::vector<Output*> files() override { return pages_.files(); }

  WriteFailure failure() const override {
    const WriteFailure failure = pages_.failure();
    if (!failure.reason.empty()) return failure;
    if (spill_ && !spill_->failure().empty()) return {output_->path(), spill_->failure()};
    return {};
  }

  void sheetStart(const sc5host::SheetStart& sheet) override {
    // Unmeasured, the columns the sheet announces; a stored cell past them
    // proves the layout short (needsMeasuring), or, spilled, adds columns.
    const sc5host::ShownColumns shown =
        sc5host::shownColumns(sheet, options_.range, measured_ ? extent_ : sc5host::SheetExtent{});
    sheet_ = sheet;
    layout_.dateBase = sheet.dateBase;
    layout_.first = shown.first;
    layout_.widths = sc5host::shownWidths(sheet, shown.first, shown.end);
    layout_.spilled = spill_ != nullptr && !measured_;
    layout_.turnsPages = static_cast<bool>(options_.pages.open);
    const uint64_t onPage = body_.onPage;
    onPageBefore_ = onPage;
    sheetAgain_ = false;
    body_ = Body{};
    body_.onPage = onPage;
    body_.columns = layout_.widths.size();
    bytes_.clear();
    marks_.clear();
    holes_.clear();
    sheetName_ = sc5host::sheetName(sheet.index);
    turnPageIfFull();
    if (!layout_.spilled) openTable("");
  }

  bool writesInOnePass() const override { return !output_->direct() || spill_ != nullptr; }
  bool needsMeasuring() const override { return body_.isShort; }
  bool needsSheetAgain() const override { return sheetAgain_; }

  void cell(const sc5host::Cell& cell) override {
    take<true>(cell);
    if (!run_ && (bytes_.size() >= kBodyChunk || !marks_.empty())) writeBody(*this);
  }

  // A stored cell of the shown columns as its table cell: its alignment, a
  // repeated text as often as it fits, a text wider than its column
  // clipped with the whole of it as the title, and a number wider than its
  // column shown as the grid shows it (shortened, or # where even that does
  // not fit) with its whole text as the title: a clipped number would read
  // as another number.
  void renderCell(std::string& out, const sc5host::Cell& cell, int32_t dateBase) const override {
    const int32_t index = cell.column - layout_.first;
    if (cell.kind == CellKind::Empty || index < 0) return;
    const auto column = static_cast<size_t>(index);
    if (column >= layout_.widths.size() && !layout_.spilled) return;
    const size_t width =
        column < layout_.widths.size() ? layout_.widths[column] : sc5host::kExtraColumnWidth;
    thread_local CellScratch scratch;
    char number[sc5host::kNumberRoom];
    std::string_view text;
    std::string_view title;
    bool plain = false;  // nothing in the text to escape
    switch (cell.kind) {
      case CellKind::Number: {
        if (const char* end =
                sc5host::writeNumber(number, cell.value, cell.display, options_.render)) {
          text = std::string_view(number, static_cast<size_t>(end - number));
          plain = true;
        } else {
          scratch.text.clear();
          sc5host::appendNumberWithoutFastPaths(scratch.text, cell.value, cell.display, dateBase,
                                                options_.render);
          text = scratch.text;
        }
        if ((plain ? text.size() : displayWidth(text)) > width) {
          title = text;
          scratch.fitted.clear();
          sc5host::appendFittedNumber(scratch.fitted, cell.value, cell.display, options_.render,
                                      width);
          text = scratch.fitted;
          plain = true;  // digits, a point, a sign, E or #
        }
        break;
      }
      case CellKind::Text: {
        std::string& made = scratch.text;
        made.clear();
        sc5host::appendUtf8(made, cell.text, options_.encoding);
        const size_t once = made.size();
        if (cell.alignment == FxAlignRepeat && once > 0) {
          const size_t shown = displayWidth(made);
          const size_t times = shown > 0 ? width / shown : 1;
          made.reserve(once * std::max<size_t>(times, 1));
          for (size_t i = 1; i < times; ++i) made.append(made.data(), once);
        }
        text = made;
        break;
      }
      default: text = sc5host::specialMarker(cell.kind, cell.value);
    }
    const ShownAlignment shown = shownAlignment(cell.kind != CellKind::Text, cell.alignment);
    const char* align = shown == ShownAlignment::Right    ? "r"
                        : shown == ShownAlignment::Centre ? "c"
                                                          : "l";
    if (title.empty() && displayWidth(text) > width) title = text;  // clipped
    if (title.empty() && !plain && text.size() <= sc5host::kNumberRoom)
      plain = !needsEscaping(text);
    if (title.empty() && plain && text.size() <= sc5host::kNumberRoom) {
      // The common cell: one piece.
      char piece[sc5host::kNumberRoom + 24] = "<td class=\"r\">";
      piece[11] = align[0];
      std::memcpy(piece + 14, text.data(), text.size());
      std::memcpy(piece + 14 + text.size(), "</td>", 5);
      out.append(piece, 19 + text.size());
      return;
    }
    out += "<td class=\"";
    out += align;
    out += '"';
    if (!title.empty()) {
      out += " title=\"";
      appendText(out, title);
      out += '"';
    }
    out += '>';
    if (plain) {
      out.append(text);
    } else {
      appendText(out, text);
    }
    out += "</td>";
  }

  void sheetEnd() override {
    // The rows up to the last stored cell, the last of them that
    // cell's: unmeasured, the row in hand when it holds cells.
    if (measured_) {
      while (body_.row < extent_.rows) endRow<true>();
    } else if (body_.filled > 0) {
      endRow<true>();
    }
    flushEmptyRows<true>();
    writeBody(*this);
    if (layout_.spilled && !spill_->failure().empty()) {
      // The temporary space ran out (or the file could not be written):
      // nothing of this sheet is written yet, so it is given again and
      // measured first, as every sheet is from here on.
      spill_.reset();
      body_.onPage = onPageBefore_;
      sheetAgain_ = true;
      sheetName_.clear();
      return;
    }
    if (layout_.spilled) {
      // The columns are known now: the table's head, then its body.
      layout_.widths = sc5host::shownWidths(sheet_, layout_.first,
                                            layout_.first + static_cast<int32_t>(body_.columns));
      openTable("");
      spill_->writeTo(page(), holes_, std::to_string(layout_.widths.size()));
      holes_.clear();
    }
    closeTable();
    sheetName_.clear();
  }

 private:
  // Body bytes gathered before they are written on.
  static constexpr size_t kBodyChunk = size_t{1} << 15;

  // What a sheet's table is laid out by, set as it starts.
  struct Layout {
    int32_t dateBase = 0;
    int32_t first = 0;
    std::vector<uint32_t> widths;
    bool spilled = false;     // the body waits in the spill; columns may be added
    bool turnsPages = false;  // further pages may be opened
  };
  // The running state of the body.
  struct Body {
    uint64_t onPage = 0;   // table cells on this page
    size_t columns = 0;    // shown columns (spilled: growing with the cells)
    int32_t row = 0;       // the row in hand
    size_t filled = 0;     // its shown cells so far
    size_t next = 0;       // the column after its last cell so far
    EmptyRows empty;       // empty rows not yet written
    bool isShort = false;  // unmeasured, a cell lay past the columns
  };
  // A place in bytes_ where the writing thread takes over.
  struct Mark {
    size_t at;
    bool turn;  // the page turns here; else the column count goes here
  };

  Output& page() { return pages_.page(); }

  // Takes a cell into the running state, making its bytes when `write`.
  template <bool write>
  void take(const sc5host::Cell& cell) {
    Body& b = body_;
    while (cell.row > b.row) endRow<write>();
    const int32_t index = cell.column - layout_.first;
    if (cell.kind == CellKind::Empty || index < 0) return;
    const auto column = static_cast<size_t>(index);
    if (column >= b.columns) {
      if (!layout_.spilled) {
        if (!measured_) b.isShort = true;
        return;
      }
      b.columns = column + 1;
    }
    if (b.filled == 0) {
      // The row's first cell: the page may turn, the empty rows before it
      // are written, then its heading.
      if (b.onPage >= kCellsPerPage && layout_.turnsPages) {
        if constexpr (write) marks_.push_back({bytes_.size(), true});
        b.onPage = 0;
      }
      flushEmptyRows<write>();
      if constexpr (write) {
        bytes_ += "<tr><th>";
        appendNumber(bytes_, static_cast<uint64_t>(b.row) + 1);
        bytes_ += "</th>";
      }
      ++b.onPage;
    }
    if constexpr (write) {
      // The cells come in column order: each stretch of empty ones before
      // this one is one spanning cell.
      if (column > b.next + 1) {
        bytes_ += "<td colspan=\"";
        appendNumber(bytes_, column - b.next);
        bytes_ += "\"></td>";
      } else if (column == b.next + 1) {
        bytes_ += "<td></td>";
      }
      renderCell(bytes_, cell, layout_.dateBase);
    }
    b.next = column + 1;
    ++b.filled;
    ++b.onPage;
  }

  // Ends the row in hand: a row with cells is closed; nothing after the
  // last cell.
  template <bool write>
  void endRow() {
    Body& b = body_;
    if (!measured_ || b.row < extent_.rows) {
      if (b.filled == 0) {
        b.empty.add(b.row);
      } else if constexpr (write) {
        bytes_ += "</tr>\n";
      }
    }
    b.filled = 0;
    b.next = 0;
    ++b.row;
  }

  template <bool write>
  void flushEmptyRows() {
    Body& b = body_;
    b.empty.flush(
        [&](int32_t row) {
          if constexpr (write) {
            bytes_ += "<tr><th>";
            appendNumber(bytes_, static_cast<uint64_t>(row) + 1);
            bytes_ += "</th></tr>\n";
          }
          b.onPage += 1;
        },
        [&](const std::string& marker) {
          if constexpr (write) {
            bytes_ += "<tr><th></th><td class=\"gap\" colspan=\"";
            if (layout_.spilled) {
              marks_.push_back({bytes_.size(), false});
            } else {
              appendNumber(bytes_, b.columns);
            }
            bytes_ += "\">";
            bytes_ += marker;
            bytes_ += "</td></tr>\n";
          }
          b.onPage += 2;
        });
  }

  // Writes on the body bytes `from` made (this writer's or a run's), as
  // its marks say, and clears them.
  void writeBody(HtmlWriter& from) {
    const std::string_view bytes = from.bytes_;
    size_t done = 0;
    for (const Mark& mark : from.marks_) {
      bodyOut(bytes.substr(done, mark.at - done));
      done = mark.at;
      if (mark.turn) {
        turnPage();
      } else {
        holes_.push_back(spill_->size());
      }
    }
    bodyOut(bytes.substr(done));
    from.bytes_.clear();
    from.marks_.clear();
  }

  void bodyOut(std::string_view bytes) {
    if (layout_.spilled) {
      spill_->write(bytes);
    } else {
      page().write(bytes);
    }
  }

  // The open sheet's section and table with its widths and headings; a
  // sheet going on from the previous page says so.
  void openTable(const std::string& note) {
    // A fixed layout with the table's own width, so that each column keeps
    // the file's width in characters (plus its padding and border) whatever
    // its texts; a wider text runs on over empty cells and has its whole
    // value as a title.
    const std::vector<uint32_t>& widths = layout_.widths;
    uint64_t characters = kRowNumberWidth;
    for (const uint32_t w : widths) characters += w;
    Output& out = page();
    out.write("<section><h2>" + sheetName_ + note +
              "</h2>\n<table style=\"width:" + columnWidth(characters, widths.size() + 1) +
              "\"><colgroup><col style=\"width:" + columnWidth(kRowNumberWidth, 1) + "\">");
    for (const uint32_t w : widths) out.write("<col style=\"width:" + columnWidth(w, 1) + "\">");
    out.write("</colgroup>\n<thead><tr><th></th>");
    for (size_t i = 0; i < widths.size(); ++i)
      out.write("<th>" + columnHeading(layout_.first + static_cast<int32_t>(i)) + "</th>");
    out.write("</tr></thead>\n<tbody>\n");
  }

  void closeTable() { page().write("</tbody></table></section>\n"); }

  void turnPageIfFull() {
    if (body_.onPage >= kCellsPerPage) turnPage();
  }

  // Ends the page with a link to the next and goes on there, the open
  // sheet's table closed before and opened again after; a page that
  // cannot be opened leaves everything on this one, and the failure is
  // reported with the output's.
  void turnPage() {
    if (!pages_.openNext()) return;
    if (!sheetName_.empty()) closeTable();
    pages_.moveOn();
    body_.onPage = 0;
    if (!sheetName_.empty()) openTable(" (continued)");
  }

  HtmlPages pages_{*output_, options_.pages};
  std::string sheetName_;      // the open sheet's heading; empty between sheets
  sc5host::SheetStart sheet_;  // the open sheet, as announced
  Layout layout_;
  Body body_;
  std::string bytes_;                 // body bytes made, not yet written on
  std::vector<Mark> marks_;           // in bytes_
  std::unique_ptr<SpillFile> spill_;  // for an output written directly
  uint64_t onPageBefore_ = 0;         // body_.onPage as the sheet started
  bool sheetAgain_ = false;           // the sheet's spill failed: to be given again
  std::vector<uint64_t> holes_;       // where the spilled body takes the column count
  bool run_ = false;                  // a run's writer: its bytes are written on by the sheet's own
};

}  // namespace

std::unique_ptr<FormatWriter> makeHtmlWriter(Output& output, const WriteOptions& options) {
  return std::make_unique<HtmlWriter>(output, options);
}

}  // namespace sc5convert
