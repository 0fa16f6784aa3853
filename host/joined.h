// Text joined from pieces by appending to one string.  Used instead of
// "literal" + std::string, on which GCC 12 at -O3 gives a false -Wrestrict.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace sc5host {

inline std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string out;
  size_t size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  out.reserve(size);
  for (const std::string_view piece : pieces) out.append(piece);
  return out;
}

}  // namespace sc5host
