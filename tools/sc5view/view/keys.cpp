// Names of the keys, for the help screen and the manual.
#include "keys.h"

namespace sc5view {

std::string keyName(Key key) {
  switch (key) {
    case kUp: return "Up";
    case kDown: return "Down";
    case kLeft: return "Left";
    case kRight: return "Right";
    case kShiftUp: return "Shift+Up";
    case kShiftDown: return "Shift+Down";
    case kShiftLeft: return "Shift+Left";
    case kShiftRight: return "Shift+Right";
    case kPageUp: return "Page Up";
    case kPageDown: return "Page Down";
    case kHome: return "Home";
    case kEnd: return "End";
    case kCtrlHome: return "Ctrl+Home";
    case kCtrlEnd: return "Ctrl+End";
    case kShiftTab: return "Shift+Tab";
    case kTab: return "Tab";
    case kEnter: return "Enter";
    case kEscape: return "Esc";
    case kBackspace: return "Backspace";
    default: break;
  }
  // Codes 33 to 126, the visible ASCII characters, name themselves: 113 gives "q". The cast to
  // char is exact in this range.
  if (key > ' ' && key < 127) return std::string(1, static_cast<char>(key));
  if (key == ' ') return "Space";
  // Whatever is left shows its number, including the negative pseudo-keys and characters beyond
  // ASCII: kResize gives "key -3", 233 gives "key 233".
  return "key " + std::to_string(key);
}

}  // namespace sc5view
