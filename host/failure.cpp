// The failure codes by name.
#include "failure.h"

namespace sc5host {

const char* failureName(FailureCode code) {
  // By FailureCode, in its order.
  static constexpr const char* kNames[kFailureCodes] = {"none",      "format", "too-large",
                                                        "truncated", "system", "memory"};
  const auto index = static_cast<size_t>(code);
  return index < kFailureCodes ? kNames[index] : kNames[0];
}

}  // namespace sc5host
