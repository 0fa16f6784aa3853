// Section start: the announcement of a sheet and its columns.
#pragma once

#include "state/blocks.h"

namespace sc5 {

// Announces the sheet being delivered (SoSectionStart, SoSectionSetting)
// and its columns A to the last, each with its heading and width, loading
// its layout first when another sheet is loaded.  The reading position is
// left where it was found.
void announceSection(ProcBlock& proc);

}  // namespace sc5
