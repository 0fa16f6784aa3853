// Starting the view: the file opened before the terminal is taken, the
// signal watcher set to give the terminal back, and what went wrong with
// the file said again on standard error once the terminal is back.
#include "run_view.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "convert/cleanup.h"
#include "curses_screen.h"
#include "terminal_text.h"
#include "viewer.h"

namespace sc5view {

using sc5convert::handleSignals;
using sc5host::terminalSafe;

namespace {

// The terminal screen while it is up, for the signal watcher.
std::atomic<CursesScreen*> shownScreen{nullptr};

}  // namespace

int runViewer(const sc5host::Module& module, const std::string& input, const ViewOptions& options) {
  const std::string name = input == "-" ? "(standard input)" : input;
  handleSignals([] {
    if (CursesScreen* screen = shownScreen.load()) screen->restore();
  });
  ViewerOptions viewing;
  viewing.path = input;
  viewing.encoding = options.encoding;
  if (const char* clipboard = std::getenv("SC5VIEW_CLIPBOARD"); clipboard != nullptr)
    viewing.clipboardFile = clipboard;
  Viewer viewer(module, viewing);
  std::string error;
  if (!viewer.open(error)) {
    std::fprintf(stderr, "sc5view: %s: %s\n", terminalSafe(name).c_str(),
                 terminalSafe(error).c_str());
    return 1;
  }
  std::unique_ptr<CursesScreen> screen = CursesScreen::open(options.colour, error);
  if (!screen) {
    std::fprintf(stderr, "sc5view: %s\n", terminalSafe(error).c_str());
    return 1;
  }
  shownScreen = screen.get();
  const int status = viewer.run(*screen);
  screen->restore();
  shownScreen = nullptr;
  screen.reset();
  const std::string note = viewer.fileNote(false);
  if (!note.empty())
    std::fprintf(stderr, "sc5view: %s: %s\n", terminalSafe(name).c_str(),
                 terminalSafe(note).c_str());
  return status;
}

}  // namespace sc5view
