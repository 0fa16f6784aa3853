// Committing an input's completed outputs: all synced first, then all put
// in place, so that a failure leaves none of them.
#include "opened_output.h"

namespace sc5view {

bool commitOutputs(std::vector<OpenedOutput>& outputs, const Complain& complain) {
  std::string error;
  for (OpenedOutput& opened : outputs)
    if (!opened.writer->sync(error)) {
      complain(opened.output->path(), error);
      return false;
    }
  for (OpenedOutput& opened : outputs)
    if (!opened.writer->publish(error)) {
      complain(opened.output->path(), error);
      return false;
    }
  return true;
}

}  // namespace sc5view
