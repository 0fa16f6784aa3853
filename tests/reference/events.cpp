// Events as one line of text each, and the report of the first difference.
#include "reference/events.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace sc5ref {

namespace {

// Cuts the result at 255 characters, so parts of open length, such as hex dumps and texts, are
// appended by the callers. The arguments go through varargs: their types have to match the format
// exactly, hence PRId64 for the event's numbers.
std::string format(const char* fmt, auto... args) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, fmt, args...);
  return buffer;
}

// Covers `from` up to but not including `to`, cut to the string's length. The cast keeps a byte of
// 0x80 or more from being sign-extended to eight digits.
std::string hex(const std::string& bytes, size_t from = 0, size_t to = std::string::npos) {
  std::string out;
  for (size_t i = from; i < bytes.size() && i < to; ++i)
    out += format("%02x", static_cast<uint8_t>(bytes[i]));
  return out;
}

// The backslash is escaped as well, as \x5c, so a text that contains "\x0a" as letters cannot be
// mistaken for one with a line feed.
std::string quoted(const std::string& bytes, size_t from) {
  std::string out = "'";
  for (size_t i = from; i < bytes.size(); ++i) {
    const auto c = static_cast<uint8_t>(bytes[i]);
    out += c >= 0x20 && c < 0x7F && c != '\\' ? std::string(1, static_cast<char>(c))
                                              : format("\\x%02x", c);
  }
  return out + "'";
}

// Gives 0 when fewer than four bytes are left, so a short record can still be printed.
uint32_t word(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

std::string position(const std::string& r) {
  auto i16 = [&](size_t at) {
    // Low byte first and signed: FF FF is -1, the record row before any row record. u16 gives
    // 65535 for the same bytes.
    return static_cast<int16_t>(static_cast<uint8_t>(r[at]) | static_cast<uint8_t>(r[at + 1]) << 8);
  };
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(i16(at)); };
  // The fields below index without a check, so a record of another size is shown as plain hex.
  if (r.size() != 20) return "(" + hex(r) + ")";
  return format("resume=%d sheet=%d row=%d col=%u recordRow=%d pending=%d,%u recordCol=%u [%s]",
                static_cast<int32_t>(word(r, 0)), i16(4), i16(6), u16(8), i16(10), i16(12), u16(14),
                u16(16), hex(r, 18).c_str());
}

}  // namespace

// The indentation shows who was called: stream routines at the margin, output routines by two, the
// host file by four. It only serves the report; equality is decided on the events themselves.
std::string describe(const Event& e) {
  switch (e.kind) {
    case Event::Open: return format("FxStreamOpen -> %" PRId64 " info=", e.a) + hex(e.bytes);
    case Event::Section: return format("FxStreamSection -> %" PRId64, e.a);
    case Event::Read: return format("FxStreamRead -> %" PRId64, e.a);
    case Event::Seek: return format("FxStreamSeek -> %" PRId64, e.a);
    case Event::Position: return "  position " + position(e.bytes);
    case Event::Saved: return "  pause at " + position(e.bytes);
    case Event::HostRead:
      return format("    host read %" PRId64 " at %" PRId64 " -> %" PRId64 ", %" PRId64 " bytes",
                    e.a, e.d, e.b, e.c);
    case Event::HostSeek:
      return format("    host seek %" PRId64 " %" PRId64 " -> %" PRId64, e.a, e.b, e.c);
    case Event::Break:
      return format("  SoBreak %" PRId64 " %" PRId64 " (answered %" PRId64 ")", e.a, e.b, e.c);
    case Event::TextCell:
      return format("  SoTextCell length=%" PRId64 " more=%" PRId64 " header=", e.a, e.b) +
             hex(e.bytes, 0, 12) + " " + quoted(e.bytes, 12);
    case Event::TextMore:
      return format("  SoTextMore length=%" PRId64 " more=%" PRId64 " at +%" PRId64 " ", e.a, e.b,
                    e.c) +
             quoted(e.bytes, 0);
    case Event::DataCell: {
      // The value is at byte 28, which is not aligned for a double, so it is copied out. Seventeen
      // digits tell any two different finite doubles apart, and the hex dump shows the rest.
      double value = 0;
      if (e.bytes.size() == 40) std::memcpy(&value, e.bytes.data() + 28, 8);
      return format("  SoDataCell type=%u display=%u/0x%x/0x%x align=%u value=%.17g ",
                    word(e.bytes, 4), word(e.bytes, 8), word(e.bytes, 12), word(e.bytes, 16),
                    word(e.bytes, 20), value) +
             "[" + hex(e.bytes) + "]";
    }
    case Event::ColumnsBegin: return "  SoColumnsBegin";
    case Event::ColumnInfo: return format("  SoColumnInfo width=%" PRId64 " ", e.a) + e.bytes;
    case Event::ColumnsEnd: return "  SoColumnsEnd";
    case Event::SectionStart:
      return format("  SoSectionStart %" PRId64 " %" PRId64 " %" PRId64, e.a, e.b, e.c);
    case Event::SectionSetting:
      return format("  SoSectionSetting %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64, e.a, e.b,
                    e.c, e.d);
    case Event::QueryRange:
      return format("  SoQueryRange %" PRId64 " (preset 0x%08" PRIx64 ")", e.a, e.b);
    case Event::UserValues: return format("  user values damaged: %" PRId64 ", %" PRId64, e.a, e.b);
  }
  return "?";
}

// Finds the length of the common start. If one list is merely the beginning of the other, they
// differ where the shorter one ends, and its side reads "(none)".
std::string firstDifference(const std::vector<Event>& module, const std::vector<Event>& reference,
                            size_t context) {
  const size_t n = std::min(module.size(), reference.size());
  size_t at = 0;
  while (at < n && module[at] == reference[at]) ++at;
  if (at == n && module.size() == reference.size()) return {};
  std::string out = format("event streams differ at event %zu (module %zu events, reference %zu)\n",
                           at, module.size(), reference.size());
  // Compared first because the subtraction is unsigned and would wrap near the start of the list.
  const size_t from = at > context ? at - context : 0;
  // These events are equal in both lists, so one side is enough. For a difference at 10 with
  // context 6 they are 4 to 9, and the pairs below are 10 to 16.
  for (size_t i = from; i < at; ++i) out += format("   %6zu   ", i) + describe(module[i]) + "\n";
  for (size_t i = at; i < at + context + 1; ++i) {
    if (i >= module.size() && i >= reference.size()) break;
    out += format(" %s %6zu m ", i == at ? ">" : " ", i) +
           (i < module.size() ? describe(module[i]) : "(none)") + "\n";
    out += "          r " + (i < reference.size() ? describe(reference[i]) : "(none)") + "\n";
  }
  return out;
}

}  // namespace sc5ref
