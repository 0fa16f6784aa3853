// The text of a number as a spreadsheet shows it, by its display
// descriptor: general, fixed, currency, percent, scientific, dates and times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cell.h"

namespace sc5host {

struct RenderOptions {
  bool raw = false;        // values as stored: shortest round-trip numbers, date serials
  bool values = false;     // numbers as stored (shortest round-trip), dates and times as shown
  std::string dateFormat;  // strftime pattern replacing the file's date styles
  std::string timeFormat;  // likewise for times of day
  bool isoDates = false;   // ISO 8601 dates unless dateFormat is given
  // General numbers to 15 significant digits, as written at full width,
  // instead of the 10 a column shows.
  bool fullPrecision = false;
};

// A general-format number: `digits` significant digits, trailing zeros
// dropped, plain notation for powers of ten from `lowest` to below
// `highest`, scientific notation outside.
struct GeneralStyle {
  int digits;
  int lowest;
  int highest;
};
// As a spreadsheet's column shows it: ten digits, plain from 1e-5 to 1e10.
inline constexpr GeneralStyle kShownGeneral = {10, -5, 10};
// As a spreadsheet writes it at full width: fifteen digits, plain from 1e-6
// to 1e15 (a computed 0.30000000000000004 is 0.3, 1234567890123 stays whole).
inline constexpr GeneralStyle kFullGeneral = {15, -6, 15};

// The text a spreadsheet would show for a number cell, appended to `out`
// (which then grows only while it is smaller than a text it has held).
void appendNumber(std::string& out, double value, const Display& display, int32_t dateBase,
                  const RenderOptions& options);

// The room a number's text written straight into a buffer may take.
inline constexpr size_t kNumberRoom = 64;
// The text appendNumber makes, written at `out` (kNumberRoom bytes of
// room) for the general, fixed, currency and percent styles and the
// shortest form, where a few multiplications and the double's bits decide
// it: its end, or null for a number these paths leave to appendNumber
// (dates, times, scientific notation, and values whose rounding needs the
// shortest decimal).
char* writeNumber(char* out, double value, const Display& display, const RenderOptions& options);
// The shortest text that reads back as the same double, as std::to_chars
// writes it, at `out` (kNumberRoom bytes of room); its end.  The fast path
// alone: null for what it leaves to std::to_chars.
char* writeShortest(char* out, double value);
char* writeShortestFast(char* out, double value);
// A general number in `style` the same way, null where the fast paths
// leave it to appendNumber (E notation among them).
char* writeGeneralNumber(char* out, double value, const GeneralStyle& style);
// The digits a general number in `style` shows in plain notation, as the
// whole `rounded` over 10^`decimals`, rounded without finding its shortest
// decimal; false when that cannot be decided so (the power of ten of its
// first digit outside the plain ones, a rounding the double's bits leave
// open, a carry into one digit more).  Both ways of rendering take their
// exact digits from here.
bool generalDigitsExactly(double value, const GeneralStyle& style, uint64_t& rounded,
                          int& decimals);
// appendNumber without the fast paths of writeNumber: the way every
// number takes that those paths decline, and what they are checked
// against.
void appendNumberWithoutFastPaths(std::string& out, double value, const Display& display,
                                  int32_t dateBase, const RenderOptions& options);
// The same text on its own.
std::string renderNumber(double value, const Display& display, int32_t dateBase,
                         const RenderOptions& options);
// The shortest text that reads back as the same double.
std::string shortestNumber(double value);
// The number as a column of `width` characters shows it: its text when it
// fits; a general number shortened to fit (fewer decimals while every
// whole digit stays, then E notation with fewer digits, from the 10 or,
// with fullPrecision, 15 digits it is written with); else `width` #.
std::string fitNumber(double value, const Display& display, int32_t dateBase,
                      const RenderOptions& options, size_t width);
// What fitNumber gives a number whose text (appendNumber's) is wider than
// `width`, appended to `out`: for a caller that has made that text already.
void appendFittedNumber(std::string& out, double value, const Display& display,
                        const RenderOptions& options, size_t width);
// fitNumber without the fast paths, for checking them.
std::string fitNumberWithoutFastPaths(double value, const Display& display, int32_t dateBase,
                                      const RenderOptions& options, size_t width);
// Markers of the special values.
const char* specialMarker(CellKind kind, double value);

}  // namespace sc5host
