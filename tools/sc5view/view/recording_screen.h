// A screen in memory for the tests: what is drawn stays in a grid of
// characters and styles, keys come from a script, and the clipboard is
// kept.  A script runs out with kEndOfInput, which ends the view's loop.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "screen.h"

namespace sc5view {

class RecordingScreen : public Screen {
 public:
  RecordingScreen(int height, int width);

  // Keys for the view to read, in order.  A key typed "during" a long
  // reading is queued with pollKey's count: it comes at that poll.
  void type(Key key);
  void type(const std::string& keys);
  void typeDuringWork(Key key, int afterPolls);
  // A wait in which no key comes (the view works while nobody types).
  void idle(int waits = 1);
  void resize(int height, int width);

  // The rows as drawn at the last show(), right spaces trimmed.
  const std::vector<std::string>& lines() const { return shownLines_; }
  std::string text() const;  // every line, each ended by \n
  const std::string& line(int y) const { return shownLines_.at(static_cast<size_t>(y)); }
  Style styleAt(int y, int x) const;
  int shows() const { return shows_; }
  // What was on the screen each time a key was asked for (the last few):
  // a panel that a key closes is seen here.
  const std::deque<std::string>& seen() const { return seen_; }
  bool wasSeen(const std::string& text) const;
  // Every text put on the clipboard, in order.
  const std::vector<std::string>& clipboard() const { return clipboard_; }
  bool keysLeft() const { return !keys_.empty(); }

  int height() const override { return height_; }
  int width() const override { return width_; }
  void clear() override;
  void put(int y, int x, std::string_view text, Style style) override;
  void paint(int y, int x, int count, Style style) override;
  void cursorAt(int y, int x) override;
  void show() override;
  Key readKey(int milliseconds) override;
  Key pollKey() override;
  void setClipboard(std::string_view text) override;

 private:
  struct Cell {
    std::string glyph = " ";
    Style style = Style::Normal;
  };
  struct Scripted {
    Key key;
    int afterPolls;  // -1: read by readKey
  };
  int height_, width_;
  std::vector<std::vector<Cell>> cells_, shown_;
  std::vector<std::string> shownLines_;
  std::deque<Scripted> keys_;
  std::vector<std::string> clipboard_;
  std::deque<std::string> seen_;
  int shows_ = 0;
  int polls_ = 0;
};

}  // namespace sc5view
