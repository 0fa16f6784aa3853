// Why a file could not be read, as a code a program acts on and a message
// a user reads: every front end reports the message and decides by the
// code (the Python package raises its exceptions from it).
#pragma once

#include <cstdint>
#include <string>

namespace sc5host {

enum class FailureCode : uint8_t {
  None,
  NotSuperCalc5,  // the module refused the file
  TooLarge,       // past 2^31 - 1 bytes, the reach of the format's offsets
  Truncated,      // cut short inside a sheet
  System,         // a system call failed: systemError holds its errno
  OutOfMemory,    // the module's blocks could not be allocated
};

struct Failure {
  FailureCode code = FailureCode::None;
  int systemError = 0;  // errno, for FailureCode::System
  std::string message;  // "not a SuperCalc 5 file", "cannot open: No such file or directory", ...
};

// "none", "format", "too-large", "truncated", "system", "memory".
const char* failureName(FailureCode code);
inline constexpr int kFailureCodes = 6;

}  // namespace sc5host
