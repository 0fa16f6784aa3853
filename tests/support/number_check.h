// Checks the fast paths of number rendering against the way without them
// and against std::to_chars, one number at a time: in every general style,
// fixed, currency and percent (the decimals and separators taken in turn
// from `turn`), fitted to a column, and the shortest form.  Shared by the unit suite, which
// checks a few hundred thousand numbers, and bench/number_check, which
// checks many millions.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>

#include "number_text.h"
#include "sc5filter.h"

namespace sc5test {

struct NumberCheck {
  int64_t renders = 0;  // texts compared
  int64_t fast = 0;     // of them, made by a fast path
  int64_t fitted = 0;   // numbers fitted to a column, compared
  int64_t shortest = 0;
  int64_t shortestFast = 0;
  int64_t mismatches = 0;
  std::string first;  // the first mismatch, described

  void add(const NumberCheck& other) {
    renders += other.renders;
    fast += other.fast;
    fitted += other.fitted;
    shortest += other.shortest;
    shortestFast += other.shortestFast;
    mismatches += other.mismatches;
    if (first.empty()) first = other.first;
  }
};

inline void checkNumber(double value, uint64_t turn, NumberCheck& check) {
  const auto decimals = static_cast<uint32_t>(turn % 16);
  const uint32_t separated = (turn / 16) % 2 != 0 ? FX_FLAGS_SEPARATED : 0u;
  sc5host::RenderOptions shown;
  sc5host::RenderOptions full;
  full.fullPrecision = true;
  sc5host::RenderOptions raw;
  raw.raw = true;
  sc5host::RenderOptions values;
  values.values = true;
  struct Render {
    sc5host::Display display;
    const sc5host::RenderOptions* options;
  };
  const Render renders[] = {
      {{FxDisplayGeneral, 0, 0}, &shown},
      {{FxDisplayGeneral, 0, 0}, &full},
      {{FxDisplayFixed, separated, decimals}, &full},
      {{FxDisplayCurrency, FX_FLAGS_SEPARATED, decimals}, &full},
      {{FxDisplayPercent, 0, decimals}, &full},
      {{FxDisplayGeneral, 0, 0}, &raw},
      {{FxDisplayCurrency, FX_FLAGS_SEPARATED, decimals}, &values},
  };
  std::string fast;
  std::string slow;
  for (const Render& r : renders) {
    fast.clear();
    slow.clear();
    char text[sc5host::kNumberRoom];
    if (sc5host::writeNumber(text, value, r.display, *r.options) != nullptr) ++check.fast;
    ++check.renders;
    sc5host::appendNumber(fast, value, r.display, 0, *r.options);
    sc5host::appendNumberWithoutFastPaths(slow, value, r.display, 0, *r.options);
    if (fast != slow && check.mismatches++ == 0) {
      char bits[32];
      const auto end = std::to_chars(bits, bits + sizeof bits, value, std::chars_format::hex);
      check.first = "value " + std::string(bits, end.ptr) + " display " +
                    std::to_string(r.display.kind) + "/" + std::to_string(r.display.flags) + "/" +
                    std::to_string(r.display.param) + (r.options->raw ? " raw" : "") +
                    (r.options->values ? " values" : "") +
                    (r.options->fullPrecision ? " full" : "") + ": fast \"" + fast +
                    "\", without the fast paths \"" + slow + "\"";
    }
  }
  // A general number fitted to a column, as the grid and HTML show it.
  for (const sc5host::RenderOptions* options : {&shown, &full}) {
    const size_t width = 1 + turn % 20;
    ++check.fitted;
    const std::string fitted =
        sc5host::fitNumber(value, {FxDisplayGeneral, 0, 0}, 0, *options, width);
    const std::string slowly =
        sc5host::fitNumberWithoutFastPaths(value, {FxDisplayGeneral, 0, 0}, 0, *options, width);
    if (fitted != slowly && check.mismatches++ == 0) {
      char bits[32];
      const auto end = std::to_chars(bits, bits + sizeof bits, value, std::chars_format::hex);
      check.first = "value " + std::string(bits, end.ptr) + " fitted to " + std::to_string(width) +
                    ": fast \"" + fitted + "\", without the fast paths \"" + slowly + "\"";
    }
  }
  char ours[sc5host::kNumberRoom];
  char theirs[sc5host::kNumberRoom];
  ++check.shortest;
  if (sc5host::writeShortestFast(ours, value) != nullptr) ++check.shortestFast;
  const std::string mine(ours, sc5host::writeShortest(ours, value));
  const std::string standard(theirs, std::to_chars(theirs, theirs + sizeof theirs, value).ptr);
  if (mine != standard && check.mismatches++ == 0) {
    char bits[32];
    const auto end = std::to_chars(bits, bits + sizeof bits, value, std::chars_format::hex);
    check.first = "value " + std::string(bits, end.ptr) + ": shortest \"" + mine +
                  "\", std::to_chars \"" + standard + "\"";
  }
}

}  // namespace sc5test
