// The built module as a host meets it: loaded with dlopen, exactly twenty
// exported names, the routine table, and a whole three-sheet file read
// through the table and checked call by call.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>

#include "support/recording_host.h"

namespace {

using namespace sc5build;
using namespace sc5test;

const std::set<std::string> kExports = {
    "FxStreamOpen", "FxStreamSection",  "FxStreamRead",     "FxStreamTell",  "FxStreamSeek",
    "FxGetInfo",    "FxGetData",        "FxSetData",        "FxLocalUp",     "FxLocalDown",
    "FxAllocProc",  "FxFreeProc",       "FxSetUser",        "FxSetSoRtn",    "FxGetRtns",
    "FxDoSpecial",  "FxGetSectionData", "FxSetSectionData", "FxStreamClose", "FxStreamReadRecord"};

// The built module, loaded as sc5view loads it.
struct Loaded {
  sc5host::Module module;
  std::string error;
  // A failed load does not throw: the message stays in error, and the tests that use the module
  // check its handle for null.
  Loaded() { sc5host::loadModule(SC5FILTER_MODULE_PATH, module, error); }
};

const Loaded& loaded() {
  // A function-local static is built on the first call and kept until the program ends, so the
  // tests share one load.
  static const Loaded once;
  return once;
}

TEST(module_abi, exports_exactly_the_twenty_names) {
  // With -D, nm reads the dynamic symbol table, which dlsym searches too; --defined-only drops the
  // names the module imports.
  const std::string command = std::string(SC5_NM) + " -D --defined-only " + SC5FILTER_MODULE_PATH;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> functions;
  std::vector<std::string> others;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::string address, type, name;
    fields >> address >> type >> name;
    // nm marks an absolute symbol with A. The version node is one and no routine, so it is set
    // aside before the check for T. A second such symbol would show in others.
    if (type == "A") {
      others.push_back(name.substr(0, name.find('@')));  // the version node
      continue;
    }
    // T is a global symbol in the code section, so exported data or a weak symbol fails here.
    EXPECT_EQ(type, "T") << name;
    // A versioned name such as NAME@@NODE is cut to NAME; without an @, substr keeps the whole
    // name.
    functions.insert(name.substr(0, name.find('@')));
  }
  pclose(pipe);
  EXPECT_EQ(functions, kExports);
  EXPECT_EQ(others, std::vector<std::string>{"SC5FILTER_1"});
}

TEST(module_abi, no_op_names_share_one_address_with_the_table_slots) {
  const sc5host::Module& m = loaded().module;
  ASSERT_NE(m.handle, nullptr) << loaded().error;
  auto getRtns = reinterpret_cast<FxGetRtnsRtn>(dlsym(m.handle, "FxGetRtns"));
  ASSERT_NE(getRtns, nullptr);
  // Zeroed first, so a slot that the call leaves alone reads as null below.
  FxRoutine table[FxRtnSlotCount] = {};
  getRtns(table, 22);
  void* noOp = dlsym(m.handle, "FxStreamClose");
  // Must hold before the comparisons: dlsym gives null for an unknown name, so if all five names
  // were absent they would compare equal.
  ASSERT_NE(noOp, nullptr);
  for (const char* name :
       {"FxDoSpecial", "FxGetSectionData", "FxSetSectionData", "FxStreamReadRecord"})
    EXPECT_EQ(dlsym(m.handle, name), noOp) << name;
  for (const int slot : {14, 17, 18}) EXPECT_EQ(reinterpret_cast<void*>(table[slot]), noOp) << slot;
  for (const int slot : {15, 16, 19, 20, 21}) EXPECT_EQ(table[slot], nullptr) << slot;
  EXPECT_EQ(reinterpret_cast<void*>(table[FxRtnStreamOpen]), dlsym(m.handle, "FxStreamOpen"));
  EXPECT_EQ(reinterpret_cast<void*>(table[FxRtnSetSoRtn]), dlsym(m.handle, "FxSetSoRtn"));
  EXPECT_EQ(dlsym(m.handle, "sc5NoOpRoutine"), nullptr);
  EXPECT_EQ(dlsym(m.handle, "refill"), nullptr);
}

TEST(module_abi, reads_a_three_sheet_file_through_the_routine_table) {
  const sc5host::Module& m = loaded().module;
  ASSERT_NE(m.handle, nullptr) << loaded().error;
  // The last of the ten bytes selects the kind: the log below shows 8 as a Special, 4 and 1 as
  // texts, and 3 as an empty text with align=0.
  ValueBytes error{};
  error[9] = 8;
  ValueBytes infinity = numberValue(0);
  // The double is stored low byte first, so bytes 6 and 7 hold the sign, the exponent and the top
  // of the fraction: 0x7FF0 is infinity, 0x7FF8 below a NaN. Both reach the host as a Special with
  // their bytes unchanged.
  infinity[6] = 0xF0;
  infinity[7] = 0x7F;
  ValueBytes nine{'n', 'i', 'n', 'e', 'c', 'h', 'a', 'r', 's', 4};
  ValueBytes notANumber = numberValue(0);
  notANumber[6] = 0xF8;
  notANumber[7] = 0x7F;
  const ValueBytes shortText{2, 's', 'h', 'o', 'r', 't', 0, 0, 0, 1};
  // The host gets 'Helloabc': the five letters after the first byte, then the three bytes passed
  // beside the value. The x and y do not reach the text.
  const ValueBytes longText{1, 'H', 'e', 'l', 'l', 'o', 'x', 3, 'y', 1};
  const ValueBytes unknownType{'a', 0, 0, 0, 0, 0, 0, 0, 0, 3};
  FilePlan plan;
  plan.rows = 10;
  plan.columns = 3;
  // The sheets differ in what precedes their cells: the first sets widths (10 by default, 12 for
  // column B), the second gives its own size of two columns, and the third has nothing and takes
  // the plan's three columns, at width 9.
  plan.sheets = {
      Sheet{{sheetDefaults(10, 1, 0x00), columnFormat(1, 12, 0x01)},
            {row(0), cellAt(0, labelBody("Budget")), nextCell(labelBody("=", '\'')), row(1),
             cellAt(1, numberBody(1234.5)), nextCell(dateBody(36526, {0x72, 0x10}))}},
      Sheet{{dimensions(2, 2)},
            {row(0), cellAt(1, secondTextBody("3`14")), row(1), cellAt(0, valueBody(error))}},
      Sheet{{},
            {row(0), cellAt(0, valueBody(infinity)), nextCell(valueBody(nine)),
             nextCell(labelBody(std::string(130, 'x'))), row(1), cellAt(0, valueBody(notANumber)),
             nextCell(valueBody(shortText)), nextCell(valueBody(longText, {}, {'a', 'b', 'c'})),
             row(2), cellAt(0, valueBody(unknownType))}},
  };
  RecordingHost host(build(plan), m.routines);
  const std::string x128(128, 'x');
  // Each row but a sheet's last runs through the announced columns and ends with one more Empty;
  // the last row stops at its last stored cell. In the first sheet that makes four entries for row
  // 0 (Budget, =, Empty, Empty) and three for row 1 (Empty, 1234.5, 36526). Break 4 follows every
  // cell, Break 3 parts the sheets and Break 2 ends the file. The text of 130 characters comes as
  // 128 with more=1, then a More with the last 2.
  expectLog(host.readAll(), {"SectionStart 1 0 0",
                             "SectionSetting 84 2415080 1 0",
                             "ColumnsBegin",
                             "Column A 10",
                             "Column B 12",
                             "Column C 10",
                             "ColumnsEnd",
                             "Text align=1 more=0 'Budget'",
                             "Break 4 0",
                             "Text align=11 more=0 '='",
                             "Break 4 0",
                             "Empty",
                             "Break 4 0",
                             "Empty",
                             "Break 4 0",
                             "Empty",
                             "Break 4 0",
                             "Number 1234.5 kind=4 flags=0x0 param=0x2 align=2",
                             "Break 4 0",
                             "Number 36526 kind=6 flags=0x212200 param=0x650 align=2",
                             "Break 4 0",
                             "Break 3 0",
                             "SectionStart 1 0 0",
                             "SectionSetting 84 2415080 1 0",
                             "ColumnsBegin",
                             "Column A 9",
                             "Column B 9",
                             "ColumnsEnd",
                             "Empty",
                             "Break 4 0",
                             "Text align=2 more=0 '3.14'",
                             "Break 4 0",
                             "Empty",
                             "Break 4 0",
                             "Special 10 align=2 display=0/0/0 value=0000000000000000",
                             "Break 4 0",
                             "Break 3 0",
                             "SectionStart 1 0 0",
                             "SectionSetting 84 2415080 1 0",
                             "ColumnsBegin",
                             "Column A 9",
                             "Column B 9",
                             "Column C 9",
                             "ColumnsEnd",
                             "Special 10 align=2 display=0/0/0 value=000000000000f07f",
                             "Break 4 0",
                             "Text align=1 more=0 'ninechars'",
                             "Break 4 0",
                             "Text align=1 more=1 '" + x128 + "'",
                             "More more=0 'xx'",
                             "Break 4 0",
                             "Empty",
                             "Break 4 0",
                             "Special 10 align=2 display=0/0/0 value=000000000000f87f",
                             "Break 4 0",
                             "Text align=1 more=0 'short'",
                             "Break 4 0",
                             "Text align=1 more=0 'Helloabc'",
                             "Break 4 0",
                             "Empty",
                             "Break 4 0",
                             "Text align=0 more=0 ''",
                             "Break 4 0",
                             "Break 2 0"});
}

}  // namespace
