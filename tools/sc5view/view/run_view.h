// The interactive view on the terminal, as sc5view starts it.
#pragma once

#include <string>

#include "host/encoding.h"
#include "host/module.h"

namespace sc5view {

struct ViewOptions {
  sc5host::Encoding encoding = sc5host::Encoding::Cp437;
  bool colour = true;  // where the terminal has colours (and NO_COLOR is not set)
};

// Shows `input` until the user quits; the exit status: 0, or 1 (with a
// message on standard error) when the file cannot be shown, or turned out
// cut short, unreadable or changed while it was shown.  SIGINT, SIGTERM
// and SIGHUP give the terminal back and end the process with 128 + the
// signal.
int runViewer(const sc5host::Module& module, const std::string& input, const ViewOptions& options);

}  // namespace sc5view
