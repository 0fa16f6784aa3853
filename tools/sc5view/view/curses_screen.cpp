// The terminal screen: ncurses does the drawing and the key sequences; a
// wait for keys is a poll outside the lock, so that the signal watcher can
// give the terminal back at any moment without drawing over it.  A signal
// the watcher cannot take (an abort or a fault of this thread's own) gives
// it back with the modes and sequences kept when the screen opened.
#include "curses_screen.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "convert/grid_row.h"

// Last: its macros would rename names of the headers above.
#include <curses.h>

namespace sc5view {

using sc5convert::glyphs;

namespace {

// Keys that terminals send in more than one way, as codes of our own.
constexpr int kCursesCtrlHome = KEY_MAX + 1;
// Codes above KEY_MAX cannot collide with those of ncurses, so getch can return them and keyOf can
// tell them apart.
constexpr int kCursesCtrlEnd = KEY_MAX + 2;
constexpr int kCursesShiftUp = KEY_MAX + 3;
constexpr int kCursesShiftDown = KEY_MAX + 4;

// Numbering starts at 1 because pair 0 is the terminal's default and is not set by init_pair.
enum Pair : short {
  kHeadingPair = 1,
  kCursorPair,
  kSelectedPair,
  kBarPair,
  kStatusPair,
  kPanelPair
};

// The terminal's own codes for these keys, and the xterm and rxvt ones.
void defineKeys() {
  // Needs the terminal that newterm sets up, both to look up capabilities and to register
  // sequences.
  for (const auto& [capability, code] :
       {std::pair{"kHOM5", kCursesCtrlHome}, std::pair{"kEND5", kCursesCtrlEnd},
        std::pair{"kUP", kCursesShiftUp}, std::pair{"kDN", kCursesShiftDown}}) {
    const char* sequence = tigetstr(capability);
    // tigetstr gives null for a capability the terminal lacks and -1 for a name that is not a
    // string capability; neither may reach define_key.
    if (sequence != nullptr && sequence != reinterpret_cast<char*>(-1)) define_key(sequence, code);
  }
  define_key("\033[1;5H", kCursesCtrlHome);
  define_key("\033[1;5F", kCursesCtrlEnd);
  define_key("\033[7^", kCursesCtrlHome);  // rxvt
  define_key("\033[8^", kCursesCtrlEnd);
  define_key("\033[1;2A", kCursesShiftUp);
  define_key("\033[1;2B", kCursesShiftDown);
  // ncurses already has codes for shifted left and right, so these sequences map to them and keyOf
  // needs one case for each.
  define_key("\033[1;2C", KEY_SRIGHT);
  define_key("\033[1;2D", KEY_SLEFT);
  define_key("\033[a", kCursesShiftUp);  // rxvt
  define_key("\033[b", kCursesShiftDown);
  define_key("\033[c", KEY_SRIGHT);
  define_key("\033[d", KEY_SLEFT);
}

Key keyOf(int code) {
  switch (code) {
    case KEY_UP: return kUp;
    case KEY_DOWN: return kDown;
    case KEY_LEFT: return kLeft;
    case KEY_RIGHT: return kRight;
    // Many terminal descriptions report Shift with Up or Down as the scroll keys, hence two codes
    // for each.
    case KEY_SR:
    case kCursesShiftUp: return kShiftUp;
    case KEY_SF:
    case kCursesShiftDown: return kShiftDown;
    case KEY_SLEFT: return kShiftLeft;
    case KEY_SRIGHT: return kShiftRight;
    case KEY_PPAGE: return kPageUp;
    case KEY_NPAGE: return kPageDown;
    case KEY_HOME: return kHome;
    case KEY_END: return kEnd;
    case kCursesCtrlHome: return kCtrlHome;
    case kCursesCtrlEnd: return kCtrlEnd;
    case KEY_BTAB: return kShiftTab;
    case KEY_ENTER:
    case '\r':
    case '\n': return kEnter;
    case KEY_BACKSPACE:
    case 8:
    case 127: return kBackspace;
    case KEY_RESIZE: return kResize;
    default: break;
  }
  // Plain characters stand for themselves, so 'q' comes back as 'q'; function keys not listed
  // above become kNoKey, which takeKey skips.
  return code >= 0 && code < KEY_MIN ? code : kNoKey;
}

// What a crash gives the terminal back: kept as the screen opens, used by
// a signal handler, which may only write and set the modes.
struct CrashRestore {
  std::atomic<bool> armed{false};
  int ttyFd = -1;
  int outFd = -1;
  termios modes{};
  char leave[256]{};  // attributes off, the cursor shown, the alternate screen left
  size_t leaveSize = 0;
};
CrashRestore crashRestore;

// The signals that end the process from the thread that caused them, which
// no watcher can wait for.
constexpr int kCrashSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

void giveTerminalBackOnCrash(int signal) {
  if (crashRestore.armed.exchange(false)) {
    for (size_t done = 0; done < crashRestore.leaveSize;) {
      const ssize_t wrote =
          write(crashRestore.outFd, crashRestore.leave + done, crashRestore.leaveSize - done);
      if (wrote <= 0) break;
      done += static_cast<size_t>(wrote);
    }
    tcsetattr(crashRestore.ttyFd, TCSADRAIN, &crashRestore.modes);
  }
  // Ends by the same signal as untouched: the default action, taken as
  // this handler returns.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

void appendCapability(const char* name) {
  const char* sequence = tigetstr(name);
  if (sequence == nullptr || sequence == reinterpret_cast<char*>(-1)) return;
  const size_t size = std::strlen(sequence);
  if (crashRestore.leaveSize + size > sizeof crashRestore.leave) return;
  std::memcpy(crashRestore.leave + crashRestore.leaveSize, sequence, size);
  crashRestore.leaveSize += size;
}

// Keeps the terminal's modes (before the screen changes them) and its
// sequences for leaving the screen, and handles the crash signals not
// ignored or handled already.
void armCrashRestore(int ttyFd, const termios& modes) {
  crashRestore.ttyFd = ttyFd;
  crashRestore.outFd = fileno(stdout);
  crashRestore.modes = modes;
  crashRestore.leaveSize = 0;
  for (const char* name : {"sgr0", "cnorm", "rmcup"}) appendCapability(name);
  for (const int signal : kCrashSignals) {
    struct sigaction action {};
    if (sigaction(signal, nullptr, &action) != 0 || action.sa_handler != SIG_DFL) continue;
    action.sa_handler = giveTerminalBackOnCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(signal, &action, nullptr);
  }
  crashRestore.armed = true;
}

}  // namespace

// Defined here so that the header needs no curses.h and none of its macros.
struct CursesScreen::Terminal {
  SCREEN* screen = nullptr;
  std::FILE* keys = nullptr;  // the terminal, opened for the keys
  int keysFd = -1;
  // True from a successful open until restore(); the methods that touch the terminal check it
  // under the lock.
  bool active = false;
};

std::unique_ptr<CursesScreen> CursesScreen::open(bool colour, std::string& error) {
  std::unique_ptr<CursesScreen> self(new CursesScreen);
  self->terminal_ = std::make_unique<Terminal>();
  Terminal& t = *self->terminal_;
  std::setlocale(LC_ALL, "");
  t.keys = std::fopen("/dev/tty", "r");
  std::FILE* input = t.keys != nullptr ? t.keys : stdin;
  t.keysFd = fileno(input);
  termios modes{};
  const bool kept = tcgetattr(t.keysFd, &modes) == 0;
  t.screen = newterm(nullptr, stdout, input);
  if (t.screen == nullptr) {
    const char* term = std::getenv("TERM");
    error = std::string("cannot use this terminal (TERM=") + (term != nullptr ? term : "") + ")";
    return nullptr;
  }
  t.active = true;
  set_term(t.screen);
  cbreak();
  noecho();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(25);
  curs_set(0);
  defineKeys();
  if (kept) armCrashRestore(t.keysFd, modes);
  const char* noColour = std::getenv("NO_COLOR");
  self->colours_ = colour && has_colors() && (noColour == nullptr || *noColour == '\0');
  if (self->colours_) {
    start_color();
    use_default_colors();
    init_pair(kHeadingPair, COLOR_BLACK, COLOR_CYAN);
    init_pair(kCursorPair, COLOR_BLACK, COLOR_YELLOW);
    init_pair(kSelectedPair, COLOR_BLACK, COLOR_GREEN);
    init_pair(kBarPair, COLOR_WHITE, COLOR_BLUE);
    init_pair(kStatusPair, COLOR_BLACK, COLOR_WHITE);
    init_pair(kPanelPair, COLOR_WHITE, COLOR_BLUE);
  }
  return self;
}

CursesScreen::~CursesScreen() {
  // Takes the lock itself, so it must not be held here. The key stream is closed last because the
  // screen reads from it.
  restore();
  if (terminal_ && terminal_->screen != nullptr) delscreen(terminal_->screen);
  if (terminal_ && terminal_->keys != nullptr) std::fclose(terminal_->keys);
}

void CursesScreen::restore() {
  std::lock_guard lock(mutex_);
  if (!terminal_ || !terminal_->active) return;
  terminal_->active = false;
  crashRestore.armed = false;
  curs_set(1);
  endwin();
  std::fflush(stdout);
}

namespace {

attr_t attributeOf(Style style, bool colours) {
  if (colours) {
    switch (style) {
      case Style::Normal: return A_NORMAL;
      case Style::Heading: return COLOR_PAIR(kHeadingPair);
      case Style::Cursor: return COLOR_PAIR(kCursorPair);
      case Style::Selected: return COLOR_PAIR(kSelectedPair);
      case Style::Bar: return COLOR_PAIR(kBarPair);
      case Style::Status: return COLOR_PAIR(kStatusPair);
      case Style::Panel: return COLOR_PAIR(kPanelPair);
    }
  }
  // Reached without colours: the cursor and panels are reversed, a selection is underlined, and
  // headings and bars are bold.
  switch (style) {
    case Style::Normal: return A_NORMAL;
    case Style::Cursor: return A_REVERSE;
    case Style::Selected: return A_UNDERLINE;
    case Style::Panel: return A_REVERSE;
    default: return A_BOLD;
  }
}

}  // namespace

int CursesScreen::height() const {
  std::lock_guard lock(mutex_);
  return terminal_->active ? getmaxy(stdscr) : 0;
}

int CursesScreen::width() const {
  std::lock_guard lock(mutex_);
  return terminal_->active ? getmaxx(stdscr) : 0;
}

void CursesScreen::clear() {
  std::lock_guard lock(mutex_);
  if (terminal_->active) erase();
}

void CursesScreen::put(int y, int x, std::string_view text, Style style) {
  std::lock_guard lock(mutex_);
  if (!terminal_->active || y < 0 || y >= getmaxy(stdscr) || x < 0) return;
  const int room = getmaxx(stdscr) - x;
  if (room <= 0) return;
  std::string shown;
  int count = 0;
  // Cuts between glyphs, not bytes, so that a character of several bytes is not split at the right
  // edge.
  for (const std::string_view glyph : glyphs(text)) {
    if (count == room) break;
    shown.append(glyph);
    ++count;
  }
  const attr_t attribute = attributeOf(style, colours_);
  attron(attribute);
  mvaddstr(y, x, shown.c_str());
  attroff(attribute);
}

void CursesScreen::paint(int y, int x, int count, Style style) {
  std::lock_guard lock(mutex_);
  if (!terminal_->active || count <= 0) return;
  const attr_t attribute = attributeOf(style, colours_);
  // mvchgat takes the colour pair apart from the other attributes, so a selected cell in colour is
  // passed as pair 3 with no attribute bits. It leaves the characters in place, which is why text
  // is put first and painted afterwards.
  const short pair = static_cast<short>(PAIR_NUMBER(attribute));
  mvchgat(y, x, count, attribute & ~A_COLOR, pair, nullptr);
}

void CursesScreen::cursorAt(int y, int x) {
  std::lock_guard lock(mutex_);
  cursorY_ = y;
  cursorX_ = x;
}

void CursesScreen::show() {
  std::lock_guard lock(mutex_);
  if (!terminal_->active) return;
  // A negative column means no visible cursor. The move comes last because drawing text moves the
  // cursor too.
  if (cursorX_ >= 0) {
    curs_set(1);
    move(cursorY_, cursorX_);
  } else {
    curs_set(0);
  }
  refresh();
}

Key CursesScreen::takeKey() {
  // After restore() this ends a readKey that is still waiting, at its next turn.
  if (!terminal_->active) return kEndOfInput;
  for (;;) {
    const int code = getch();
    if (code == ERR) return kNoKey;
    const Key key = keyOf(code);
    if (key != kNoKey) return key;  // else a key the view has no use for
  }
}

Key CursesScreen::readKey(int milliseconds) {
  // A resize is noticed by ncurses between waits, so a wait is cut into
  // short ones.
  constexpr int kSlice = 100;
  int waited = 0;
  for (;;) {
    int fd = -1;
    {
      std::lock_guard lock(mutex_);
      // Asked before polling, because ncurses may already hold keys it has read, which poll would
      // not report.
      const Key key = takeKey();
      if (key != kNoKey) return key;
      fd = terminal_->keysFd;
    }
    if (milliseconds >= 0 && waited >= milliseconds) return kNoKey;
    // A wait of 250 ms is cut into 100, 100 and 50; a negative one goes on in slices of 100 until
    // a key or the end of input.
    const int slice = milliseconds < 0 ? kSlice : std::min(kSlice, milliseconds - waited);
    pollfd keys{fd, POLLIN, 0};
    const int ready = poll(&keys, 1, slice);
    // A hangup counts as the end only when nothing is left to read, so keys typed before it still
    // arrive.
    if (ready > 0 && (keys.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 &&
        (keys.revents & POLLIN) == 0)
      return kEndOfInput;
    if (ready == 0) waited += slice;
  }
}

Key CursesScreen::pollKey() {
  std::lock_guard lock(mutex_);
  return takeKey();
}

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The bytes go through uint8_t so that those from 0x80 up do not spread their sign over the
    // other bits.
    const uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16 |
                       static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8 |
                       static_cast<uint8_t>(bytes[i + 2]);
    for (const int shift : {18, 12, 6, 0}) out += kDigits[(v >> shift) & 63];
  }
  // One or two bytes left over are padded to four digits: "M" gives "TQ==" and "Ma" gives "TWE=".
  if (i < bytes.size()) {
    uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

void CursesScreen::setClipboard(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (!terminal_->active) return;
  // After the screen is up to date, straight to the terminal: ncurses would
  // count the sequence's characters as drawn.
  refresh();
  // Base64 also keeps control characters of the text from ending the sequence early. No answer is
  // read, so the caller cannot learn whether the terminal accepted it.
  const std::string sequence = "\033]52;c;" + base64(text) + "\a";
  std::fwrite(sequence.data(), 1, sequence.size(), stdout);
  std::fflush(stdout);
}

}  // namespace sc5view
