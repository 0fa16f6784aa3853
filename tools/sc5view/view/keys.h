// The keys the view acts on, in the terminal's terms and its own: a typed
// character is its code, every other key a code above them.
#pragma once

#include <cstdint>
#include <string>

namespace sc5view {

using Key = int32_t;

inline constexpr Key kNoKey = -1;       // nothing came within the wait
inline constexpr Key kEndOfInput = -2;  // no more keys will come
inline constexpr Key kResize = -3;      // the terminal changed size
inline constexpr Key kTab = '\t';
inline constexpr Key kEnter = '\n';
inline constexpr Key kEscape = 27;
inline constexpr Key kBackspace = 127;

inline constexpr Key kSpecial = 0x110000;  // past every character
enum SpecialKey : Key {
  kUp = kSpecial,
  kDown,
  kLeft,
  kRight,
  kShiftUp,
  kShiftDown,
  kShiftLeft,
  kShiftRight,
  kPageUp,
  kPageDown,
  kHome,
  kEnd,
  kCtrlHome,
  kCtrlEnd,
  kShiftTab,
};

// The key as the help and the manual spell it: "Up", "Shift+Up", "Page Down",
// "Ctrl+Home", "Tab", "Esc", or the character itself.
std::string keyName(Key key);

}  // namespace sc5view
