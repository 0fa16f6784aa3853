// The recording screen: a character grid and a script of keys.
#include "recording_screen.h"

#include "convert/grid_row.h"

namespace sc5view {

using sc5convert::glyphs;

// Plays the terminal in memory. Drawing goes to cells_, and show() copies it to shown_ and
// shownLines_, which the queries read, so a change is not visible to a test before show().
// Scripted keys wait in one queue that readKey and pollKey both take from the front of.
RecordingScreen::RecordingScreen(int height, int width) { resize(height, width); }

void RecordingScreen::resize(int height, int width) {
  height_ = height;
  width_ = width;
  cells_.assign(static_cast<size_t>(height), std::vector<Cell>(static_cast<size_t>(width)));
  shown_ = cells_;
  shownLines_.assign(static_cast<size_t>(height), std::string());
  // The resize goes ahead of keys still waiting. Before the first show(), as in the constructor,
  // none is queued.
  if (shows_ > 0) keys_.push_front({kResize, -1});
}

void RecordingScreen::type(Key key) { keys_.push_back({key, -1}); }

void RecordingScreen::type(const std::string& keys) {
  // Going through unsigned char keeps bytes above 127 positive; a signed 0xFF would turn into -1,
  // which is kNoKey.
  for (const char c : keys)
    type(c == '\r' ? kEnter : static_cast<Key>(static_cast<unsigned char>(c)));
}

void RecordingScreen::typeDuringWork(Key key, int afterPolls) {
  keys_.push_back({key, afterPolls});
}

void RecordingScreen::idle(int waits) {
  for (int i = 0; i < waits; ++i) keys_.push_back({kNoKey, -1});
}

std::string RecordingScreen::text() const {
  std::string out;
  for (const std::string& line : shownLines_) out += line + "\n";
  return out;
}

Style RecordingScreen::styleAt(int y, int x) const {
  return shown_.at(static_cast<size_t>(y)).at(static_cast<size_t>(x)).style;
}

void RecordingScreen::clear() {
  for (auto& row : cells_) row.assign(static_cast<size_t>(width_), Cell{});
}

void RecordingScreen::put(int y, int x, std::string_view text, Style style) {
  if (y < 0 || y >= height_ || x < 0) return;
  auto& row = cells_[static_cast<size_t>(y)];
  for (const std::string_view glyph : glyphs(text)) {
    if (x >= width_) break;
    row[static_cast<size_t>(x++)] = {std::string(glyph), style};
  }
}

// Changes styles and keeps the glyphs. The span is clipped at both sides: x -2 with count 5 paints
// cells 0 to 2.
void RecordingScreen::paint(int y, int x, int count, Style style) {
  if (y < 0 || y >= height_) return;
  auto& row = cells_[static_cast<size_t>(y)];
  for (int i = std::max(x, 0); i < x + count && i < width_; ++i)
    row[static_cast<size_t>(i)].style = style;
}

void RecordingScreen::cursorAt(int, int) {}

void RecordingScreen::show() {
  ++shows_;
  shown_ = cells_;
  for (size_t y = 0; y < shown_.size(); ++y) {
    std::string line;
    for (const Cell& cell : shown_[y]) line += cell.glyph;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    shownLines_[y] = line;
  }
}

bool RecordingScreen::wasSeen(const std::string& text) const {
  for (const std::string& screen : seen_)
    if (screen.find(text) != std::string::npos) return true;
  return false;
}

// The screen is recorded before the key is handed over, so a panel that this key closes is still
// seen. The wait is ignored, and the poll count starts again for the work that follows.
Key RecordingScreen::readKey(int) {
  constexpr size_t kKept = 16;
  seen_.push_back(this->text());
  if (seen_.size() > kKept) seen_.pop_front();
  polls_ = 0;
  if (keys_.empty()) return kEndOfInput;
  const Scripted next = keys_.front();
  keys_.pop_front();
  return next.key;
}

// Looks at the front key alone: a plain key there is left for readKey and holds back those behind
// it. The count runs on after a delivery, so keys set for 3 and 5 come at the third and fifth
// poll.
Key RecordingScreen::pollKey() {
  ++polls_;
  if (keys_.empty() || keys_.front().afterPolls < 0 || polls_ < keys_.front().afterPolls)
    return kNoKey;
  const Key key = keys_.front().key;
  keys_.pop_front();
  return key;
}

void RecordingScreen::setClipboard(std::string_view text) { clipboard_.emplace_back(text); }

}  // namespace sc5view
