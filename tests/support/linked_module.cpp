// The linked routines in the host's routine record.
#include "support/linked_module.h"

namespace sc5test {

const sc5host::Routines& linkedModule() {
  static const sc5host::Routines routines{
      &FxStreamOpen, &FxStreamSection, &FxStreamRead, &FxStreamTell, &FxStreamSeek,
      &FxGetInfo,    &FxGetData,       &FxSetData,    &FxLocalUp,    &FxLocalDown,
      &FxAllocProc,  &FxFreeProc,      &FxSetUser,    &FxSetSoRtn};
  return routines;
}

}  // namespace sc5test
