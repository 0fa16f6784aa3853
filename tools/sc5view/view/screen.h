// What the view draws on and reads keys from: a grid of character cells,
// each with a style, and the keyboard.  The terminal (CursesScreen) and the
// tests' recording screen (RecordingScreen) are its two kinds.
#pragma once

#include <string_view>

#include "keys.h"

namespace sc5view {

enum class Style : uint8_t {
  Normal,
  Heading,   // column headings and row numbers
  Cursor,    // the cell under the cursor, and its heading
  Selected,  // the cells of a selected range
  Bar,       // the sheet bar
  Status,    // the status line and the prompts
  Panel,     // a panel over the grid (the column summary)
};

class Screen {
 public:
  virtual ~Screen() = default;
  virtual int height() const = 0;
  virtual int width() const = 0;
  // Blanks every cell.
  virtual void clear() = 0;
  // Writes `text` (UTF-8, one column for each character) from row y,
  // column x on, in `style`; what passes the right edge is not shown.
  virtual void put(int y, int x, std::string_view text, Style style) = 0;
  // Gives `count` cells from (y, x) on the style, keeping their text.
  virtual void paint(int y, int x, int count, Style style) = 0;
  // Shows the terminal's cursor at (y, x) (a prompt), or hides it (x < 0).
  virtual void cursorAt(int y, int x) = 0;
  // Makes what was written visible.
  virtual void show() = 0;
  // The next key, waiting at most `milliseconds` (forever when negative);
  // kNoKey when none came, kEndOfInput when none will.
  virtual Key readKey(int milliseconds) = 0;
  // A key typed meanwhile, without waiting (Esc during a long reading);
  // kNoKey when none.
  virtual Key pollKey() = 0;
  // Puts `text` on the terminal's clipboard.
  virtual void setClipboard(std::string_view text) = 0;
};

}  // namespace sc5view
