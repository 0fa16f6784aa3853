// What a run shows of a reader: every host file call with its arguments and
// result, every output routine call with its arguments and the records it
// was given, the result of every stream routine and the position record
// after every FxStreamRead.  Two runs agree when their event lists are equal.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sc5ref {

struct Event {
  enum Kind : uint8_t {
    Open,      // a: result; bytes: the OpenInfoRecord after the call
    Section,   // a: result
    Read,      // a: result
    Seek,      // a: FxStreamSeek's result
    Position,  // bytes: the position record after FxStreamRead (FxGetData)
    Saved,     // bytes: the position record a pause took (FxStreamTell, FxGetData)
    HostRead,  // a: size asked, b: result, c: count, d: the host file's position
    HostSeek,  // a: origin, b: offset, c: result
    Break,     // a: kind, b: second argument, c: the host's answer
    TextCell,  // a: length, b: more; bytes: header (12) and piece
    TextMore,  // a: length, b: more, c: piece offset from the first piece; bytes: piece
    DataCell,  // bytes: the CellRecord (40)
    ColumnsBegin,
    ColumnInfo,  // a: width; bytes: heading up to its NUL
    ColumnsEnd,
    SectionStart,    // a, b, c: the arguments
    SectionSetting,  // a, b, c, d: the arguments
    QueryRange,      // a: first argument, b: the range value before the host wrote it
    UserValues,      // a, b: user values that arrived damaged
  };
  Event(Kind k, int64_t a_ = 0, int64_t b_ = 0, int64_t c_ = 0, int64_t d_ = 0,
        std::string bytes_ = {})
      : kind(k), a(a_), b(b_), c(c_), d(d_), bytes(std::move(bytes_)) {}

  Kind kind;
  int64_t a, b, c, d;
  std::string bytes;
  bool operator==(const Event&) const = default;
};

std::string describe(const Event& event);

// Empty when the lists are equal; otherwise where they first differ, with
// `context` events on either side of it.
std::string firstDifference(const std::vector<Event>& module, const std::vector<Event>& reference,
                            size_t context = 6);

}  // namespace sc5ref
