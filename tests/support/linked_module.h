// The statically linked test build of the module, held as a host holds the
// routines of a loaded module.
#pragma once

#include "module.h"

namespace sc5test {

const sc5host::Routines& linkedModule();

}  // namespace sc5test
