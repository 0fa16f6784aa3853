// The view's commands as data: each with the keys that run it, a name, the
// line the help screen and the manual give it, its action, and whether it
// runs without a file.  The help screen is made from this table, and a
// test holds the manual's KEYS section and the README's table of keys
// against it.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "keys.h"

namespace sc5view {

class Viewer;

struct Command {
  std::vector<Key> keys;
  const char* name;
  const char* help;
  void (*action)(Viewer&);
  // Runs while no file is shown (one that could not be read): the rest
  // say what is wrong with the file instead.
  bool withoutFile = false;
};

std::span<const Command> commands();
// The command a key runs; null for none.
const Command* commandFor(Key key);
// Its keys as the help spells them: "Tab, ]".
std::string keysOf(const Command& command);

}  // namespace sc5view
