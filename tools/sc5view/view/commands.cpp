// Looking commands up, and naming their keys.
#include "commands.h"

namespace sc5view {

const Command* commandFor(Key key) {
  for (const Command& command : commands())
    for (const Key k : command.keys)
      if (k == key) return &command;
  return nullptr;
}

std::string keysOf(const Command& command) {
  std::string text;
  for (const Key key : command.keys) text += (text.empty() ? "" : ", ") + keyName(key);
  return text;
}

}  // namespace sc5view
