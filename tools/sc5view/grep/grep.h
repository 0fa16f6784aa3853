// sc5view grep PATTERN [FILE|DIR]...: the cells of every sheet of every
// file whose shown text (or with --value stored value) matches, as
// FILE:SHEET!CELL:text lines or JSON Lines, with grep's options and exit
// status (0 something selected, 1 nothing, 2 an error).
#pragma once

namespace sc5view {

// Runs grep on the arguments after the word "grep" (argv[0] is "grep");
// the exit status.
int runGrep(int argc, char** argv);

}  // namespace sc5view
