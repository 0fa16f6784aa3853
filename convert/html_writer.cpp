// HTML: one self-contained page per file, a section and a table per sheet
// with the column headings, widths and alignments, in a monospace face.
// Written to a file, a page that has grown past what a browser lays out in
// a few seconds ends with a link to a next page, where the sheet goes on.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <vector>

#include "empty_rows.h"
#include "escaped_text.h"
#include "grid_row.h"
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
  std::string made;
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
    layout_.announced = static_cast<size_t>(
        std::max<int32_t>(sc5host::shownColumns(sheet, options_.range, {}).end - shown.first, 0));
    layout_.widths = sc5host::shownWidths(sheet, shown.first, shown.end);
    layout_.starts.assign(1, 0);
    for (const uint32_t w : layout_.widths) layout_.starts.push_back(layout_.starts.back() + w);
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

  // A stored cell of the shown columns as its table cell: its alignment and
  // the text the grid shows of it (shown_cell's rule): a repeating label
  // across its column, a number or special value wider than its room
  // shortened, or #s where even that does not fit, with its whole text as
  // the title (a clipped number would read as another number); a text wider
  // than its column clipped, with the whole of it as the title.  A text
  // that runs on to the left takes its table cell from take().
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
        if (text.size() > numberRoom(width)) {
          // Shortened as the grid shortens it (gridNumber), with a space
          // kept before the next column.
          title = text;
          scratch.fitted.clear();
          sc5host::appendFittedNumber(scratch.fitted, cell.value, cell.display, options_.render,
                                      numberRoom(width));
          text = shownCellText(true, cell.alignment, scratch.fitted, width, scratch.made);
          plain = true;  // digits, a point, a sign, E or #
        }
        break;
      }
      case CellKind::Text: {
        std::string& made = scratch.text;
        made.clear();
        sc5host::appendUtf8(made, cell.text, options_.encoding);
        text = made;
        if (cell.alignment == FxAlignRepeat) {
          // Across its column as the grid fills it, the label as the title
          // where it is wider than the column.
          if (displayWidth(made) > width) title = made;
          text = shownCellText(false, cell.alignment, made, width, scratch.made);
        }
        break;
      }
      default:
        text = sc5host::specialMarker(cell.kind, cell.value);
        if (text.size() > numberRoom(width)) {
          title = text;
          text = shownCellText(true, cell.alignment, text, width, scratch.made);
        }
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
    std::vector<size_t> starts;  // each column's first character, and the end of the last
    size_t announced = 0;        // the columns the sheet announces (measured or not)
    bool spilled = false;        // the body waits in the spill; columns may be added
    bool turnsPages = false;     // further pages may be opened
  };
  // A text wider than its column: where it lies depends on the next filled
  // column of its row, so its table cell waits for it.
  struct Waiting {
    bool on = false;
    size_t column = 0;   // its column
    size_t gapFrom = 0;  // the first empty column before it
    size_t free = 0;     // the first character the cells before it leave free
    size_t length = 0;   // its glyphs
    uint32_t alignment = 0;
    std::string bytes;  // the file's text
  };
  // Characters of a text shown in the column the next text's cell takes,
  // which that cell shows at its start: in `column`, `glyphs` of them.
  struct Carried {
    bool on = false;
    size_t column = 0;
    size_t glyphs = 0;
    std::string text;
  };
  // A text about to be placed after the waiting one: its alignment, its
  // glyphs, and its column's first character and width.
  struct Claim {
    uint32_t alignment;
    size_t length;
    size_t start;
    size_t width;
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
    // The row's layout as the grid's (placeText): the character after the
    // last text placed (before the next filled column cuts it), and after
    // the last filled column.
    size_t reach = 0;
    size_t filledEnd = 0;
    size_t seen = 0;  // the column after the last of the sheet's cells so far
    Waiting waiting;  // a text waiting for the next filled column
    Carried carried;  // what the text before leaves to the waiting one's cell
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
    // The cells come in column order: a text waiting for the next filled
    // column takes its place now, then the stretch of empty cells before
    // this one is one spanning cell, unless a text that runs on to the left
    // spans some of it.
    const size_t start = columnStart(column);
    const size_t width = widthOf(column);
    // A text wider than its column (a repeating label fills its column
    // whatever its width): its glyphs, no more than its bytes.
    const size_t length =
        cell.kind == CellKind::Text && cell.text.size() > width && cell.alignment != FxAlignRepeat
            ? textLength(cell.text)
            : 0;
    if (b.waiting.on) {
      const Claim claim{cell.alignment, length, start, width};
      settle<write>(start, length > width ? &claim : nullptr);
    }
    if (length > width) {
      Waiting& w = b.waiting;
      w.on = true;
      w.column = column;
      w.gapFrom = b.next;
      w.free = std::max(std::min(b.reach, start), b.filledEnd);
      w.length = length;
      w.alignment = cell.alignment;
      w.bytes.assign(cell.text);  // the cell's bytes last only as long as the call
    } else if constexpr (write) {
      appendGap(column - b.next);
      renderCell(bytes_, cell, layout_.dateBase);
    }
    b.reach = 0;  // a text waiting sets it as it takes its place
    b.next = column + 1;
    b.seen = std::max(b.seen, b.next);
    b.filledEnd = start + width;
    ++b.filled;
    ++b.onPage;
  }

  // What a row's last text may run on to: no filled column after it.
  static constexpr size_t kNoNext = SIZE_MAX / 4;

  // The first character of a column, and its width, past the announced
  // columns too (spilled).
  size_t columnStart(size_t column) const {
    const size_t announced = layout_.widths.size();
    return column <= announced
               ? layout_.starts[column]
               : layout_.starts[announced] + (column - announced) * sc5host::kExtraColumnWidth;
  }
  size_t widthOf(size_t column) const {
    return column < layout_.widths.size() ? layout_.widths[column] : sc5host::kExtraColumnWidth;
  }
  // The column a character lies in.
  size_t columnAt(size_t character) const {
    const std::vector<size_t>& starts = layout_.starts;
    if (character >= starts.back())
      return layout_.widths.size() + (character - starts.back()) / sc5host::kExtraColumnWidth;
    return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), character) -
                               starts.begin()) -
           1;
  }

  // The glyphs of a file's text as the grid shows it: in a code page, a
  // character a byte.
  size_t textLength(std::string_view bytes) const {
    if (options_.encoding != sc5host::Encoding::Raw) return bytes.size();
    size_t length = 0;
    forEachGlyph(bytes, [&](std::string_view) {
      ++length;
      return true;
    });
    return length;
  }

  // `count` empty cells as one.
  void appendGap(size_t count) {
    if (count > 1) {
      bytes_ += "<td colspan=\"";
      appendNumber(bytes_, count);
      bytes_ += "\"></td>";
    } else if (count == 1) {
      bytes_ += "<td></td>";
    }
  }

  // The waiting text's table cell, now that the next filled column of its
  // row starts at character `next` (kNoNext: none): over the columns the
  // grid shows it in, what the grid shows of it there, padded with spaces
  // to where the grid has it.
  //
  // `claim`: the next filled column's text, wider than its column.  Where
  // the grid may have both texts in one column (this one ending in it,
  // that one running on to the left into it), the column goes to that
  // one's cell, which shows this one's characters there at its start.
  template <bool write>
  void settle(size_t next, const Claim* claim = nullptr) {
    Body& b = body_;
    Waiting& w = b.waiting;
    w.on = false;
    const size_t start = columnStart(w.column);
    const size_t width = widthOf(w.column);
    const TextPlace place = placeText(false, w.alignment, w.length, start, width, w.free, next);
    size_t shown = place.shown(w.length);
    b.reach = place.from + shown;
    Carried carry;  // for the next text's cell
    // Its own column and the empty ones it reaches; past the table's last
    // column, it runs on as the browser lays it out.
    // (From the column the text before left it, with that text's
    // characters there.)
    const size_t first = b.carried.on && b.carried.column == w.gapFrom
                             ? w.gapFrom
                             : std::max(w.gapFrom, std::min(columnAt(place.from), w.column));
    size_t last = shown > 0 ? columnAt(place.from + shown - 1) : w.column;
    // The columns a text may span are those the sheet announces and those
    // of the cells so far, the same whether the sheet was measured first
    // or is written in one pass.
    last = std::min(std::max(last, w.column), std::max(layout_.announced, b.seen) - 1);
    if (claim != nullptr) {
      // Where that text may start: a right-aligned one where the grid puts
      // it, a centred one (which its own next filled column may push left)
      // as far left as the cells before leave it.
      const size_t free = std::max(std::min(b.reach, claim->start), b.filledEnd);
      const size_t from = shownAlignment(false, claim->alignment) == ShownAlignment::Centre
                              ? free
                              : placeText(false, claim->alignment, claim->length, claim->start,
                                          claim->width, free, kNoNext)
                                    .from;
      const size_t wanted = columnAt(from);
      if (wanted > w.column && wanted <= last) {
        // What the grid shows of this text in that column goes at the
        // start of that one's cell.
        const size_t kept = columnStart(wanted) - place.from;
        carry.on = true;
        carry.column = wanted;
        size_t at = 0;
        forEachGlyph(converted(w.bytes), [&](std::string_view glyph) {
          if (at >= shown) return false;
          if (at++ >= kept) {
            carry.text += glyph;
            ++carry.glyphs;
          }
          return true;
        });
        last = wanted - 1;
        shown = std::min(shown, kept);
      }
    }
    if constexpr (write) {
      appendGap(first - w.gapFrom);
      const size_t firstStart = columnStart(first);
      const size_t end = columnStart(last + 1);
      const size_t lead = place.from > firstStart ? place.from - firstStart : 0;
      const size_t after = firstStart + lead + shown;
      // The text before's characters in this cell's first column, where
      // this text leaves them room.
      const bool carried = b.carried.on && b.carried.column == first && lead >= b.carried.glyphs;
      renderRunOn(w, last - first + 1, lead, shown, end > after ? end - after : 0,
                  carried ? &b.carried : nullptr);
    }
    b.carried = std::move(carry);
    b.next = last + 1;
  }

  // A text in UTF-8, in a buffer of the thread's, valid until the next call.
  std::string_view converted(std::string_view bytes) const {
    thread_local std::string made;
    made.clear();
    sc5host::appendUtf8(made, bytes, options_.encoding);
    return made;
  }

  // A text over the `span` columns of its table cell: `lead` spaces, its
  // first `shown` glyphs, `trail` spaces; its whole text as the title.
  void renderRunOn(const Waiting& w, size_t span, size_t lead, size_t shown, size_t trail,
                   const Carried* carried) {
    const std::string_view made = converted(w.bytes);
    const ShownAlignment alignment = shownAlignment(false, w.alignment);
    bytes_ += alignment == ShownAlignment::Right    ? "<td class=\"r\""
              : alignment == ShownAlignment::Centre ? "<td class=\"c\""
                                                    : "<td class=\"l\"";
    if (span > 1) {
      bytes_ += " colspan=\"";
      appendNumber(bytes_, span);
      bytes_ += '"';
    }
    bytes_ += " title=\"";
    appendText(bytes_, made);
    bytes_ += "\">";
    if (carried != nullptr) {
      appendText(bytes_, carried->text);
      lead -= carried->glyphs;
    }
    bytes_.append(lead, ' ');
    // Its first `shown` glyphs: a run of printable ASCII (a glyph a byte)
    // in one piece, else glyph by glyph.
    size_t end = 0;
    while (end < shown && end < made.size() && static_cast<unsigned char>(made[end]) >= 0x20 &&
           static_cast<unsigned char>(made[end]) < 0x7F)
      ++end;
    if (end == shown || end == made.size()) {
      appendText(bytes_, made.substr(0, end));
    } else {
      forEachGlyph(made, [&](std::string_view glyph) {
        if (shown == 0) return false;
        --shown;
        appendText(bytes_, glyph);
        return true;
      });
    }
    bytes_.append(trail, ' ');
    bytes_ += "</td>";
  }

  // Ends the row in hand: a row with cells is closed; nothing after the
  // last cell.
  template <bool write>
  void endRow() {
    Body& b = body_;
    if (!measured_ || b.row < extent_.rows) {
      if (b.filled == 0) {
        b.empty.add(b.row);
      } else {
        if (b.waiting.on) settle<write>(kNoNext);
        if constexpr (write) bytes_ += "</tr>\n";
      }
    }
    b.waiting.on = false;
    b.carried = Carried{};
    b.filled = 0;
    b.next = 0;
    b.reach = 0;
    b.filledEnd = 0;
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
