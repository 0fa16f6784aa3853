// The host boundary: the routine table and its version thresholds, the proc
// and local blocks, the output-routine registry and the information items.
#include <gtest/gtest.h>

#include <cstring>

#include "interface/no_op.h"
#include "platform/global_memory.h"
#include "sc5filter.h"
#include "state/blocks.h"

namespace {

// A made-up address, different for each slot and never called. Slot 3 gets 0x1003, so a slot that
// was left alone can be told from one that was written, even one written with null.
FxRoutine marker(int i) { return reinterpret_cast<FxRoutine>(static_cast<uintptr_t>(0x1000 + i)); }

struct VersionCase {
  const char* what;
  uint16_t version;
  int lastWritten;  // slots 0..lastWritten are written, the rest keep the host's markers
};

TEST(routine_table, version_thresholds_decide_the_slots_written) {
  // The cases stand on both sides of each threshold: up to 18 the table ends at slot 17, from 19
  // to 21 at slot 18, and from 22 on at slot 21.
  const VersionCase cases[] = {
      {"version 18", 18, 17}, {"version 19", 19, 18},       {"version 21", 21, 18},
      {"version 22", 22, 21}, {"version 65535", 65535, 21}, {"version 0", 0, 17},
  };
  const FxRoutine noOp = sc5::noOpRoutine();
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.what);
    FxRoutine table[FxRtnSlotCount];
    // Filled afresh for each version, so nothing written for the previous case can pass for a
    // result of this one.
    for (int i = 0; i < FxRtnSlotCount; ++i) table[i] = marker(i);
    FxGetRtns(table, c.version);
    // The null entries are expected to be written as null, not skipped; the markers make the
    // difference visible.
    const FxRoutine expected[FxRtnSlotCount] = {reinterpret_cast<FxRoutine>(&FxStreamOpen),
                                                reinterpret_cast<FxRoutine>(&FxStreamSection),
                                                reinterpret_cast<FxRoutine>(&FxStreamRead),
                                                reinterpret_cast<FxRoutine>(&FxStreamTell),
                                                reinterpret_cast<FxRoutine>(&FxStreamSeek),
                                                reinterpret_cast<FxRoutine>(&FxGetInfo),
                                                reinterpret_cast<FxRoutine>(&FxGetData),
                                                reinterpret_cast<FxRoutine>(&FxSetData),
                                                reinterpret_cast<FxRoutine>(&FxLocalUp),
                                                reinterpret_cast<FxRoutine>(&FxLocalDown),
                                                reinterpret_cast<FxRoutine>(&FxAllocProc),
                                                reinterpret_cast<FxRoutine>(&FxFreeProc),
                                                reinterpret_cast<FxRoutine>(&FxSetUser),
                                                reinterpret_cast<FxRoutine>(&FxSetSoRtn),
                                                noOp,
                                                nullptr,
                                                nullptr,
                                                noOp,
                                                noOp,
                                                nullptr,
                                                nullptr,
                                                nullptr};
    for (int i = 0; i < FxRtnSlotCount; ++i) {
      SCOPED_TRACE(i);
      // For version 18, slot 17 must hold the no-op while slot 18 must still be marker(18), the
      // host's own value.
      EXPECT_EQ(table[i], i <= c.lastWritten ? expected[i] : marker(i));
    }
  }
}

// A routine's address as a number read back from memory: an optimiser may
// take two declared functions to differ even when one is an alias of the
// other, and fold their comparison away.
template <typename F>
uintptr_t addressOf(F* routine) {
  const volatile uintptr_t address = reinterpret_cast<uintptr_t>(routine);
  return address;
}

TEST(routine_table, no_op_names_are_one_routine_that_answers_zero) {
  const uintptr_t noOp = addressOf(sc5::noOpRoutine());
  EXPECT_EQ(addressOf(&FxDoSpecial), noOp);
  EXPECT_EQ(addressOf(&FxGetSectionData), noOp);
  EXPECT_EQ(addressOf(&FxSetSectionData), noOp);
  EXPECT_EQ(addressOf(&FxStreamClose), noOp);
  EXPECT_EQ(addressOf(&FxStreamReadRecord), noOp);
  ProcBlock* proc = FxAllocProc();
  ProcBlock before;
  // A byte copy, not an assignment, because memcmp below also compares any padding, which an
  // assignment need not carry over.
  std::memcpy(&before, proc, sizeof before);
  // Called with an argument list of a stream routine, it touches nothing.
  const auto close = reinterpret_cast<uint32_t (*)(LocalBlock*, ProcBlock*)>(
      reinterpret_cast<FxRoutine>(&FxStreamClose));
  EXPECT_EQ(close(nullptr, proc), 0u);
  EXPECT_EQ(std::memcmp(&before, proc, sizeof before), 0);
  FxFreeProc(proc);
}

struct SlotCase {
  int16_t id;
  int slot;
};

TEST(registry, ids_map_to_slots_by_ranges) {
  // The pairs are mostly the ends of runs of ids that share one offset: 36 to 75 go to slots 41 to
  // 80, five higher, while 1 to 30 go one lower. Single ids such as 113, 104 and 114 fall between
  // the runs.
  const SlotCase cases[] = {{1, 0},   {5, 4},    {30, 29},   {113, 30},  {109, 31}, {112, 34},
                            {31, 35}, {35, 39},  {104, 40},  {36, 41},   {75, 80},  {114, 81},
                            {76, 82}, {99, 105}, {103, 109}, {105, 110}, {108, 113}};
  ProcBlock* proc = FxAllocProc();
  LocalBlock* local = nullptr;
  // Must come before any registration, since local up sets every slot back to the no-op.
  FxLocalUp(nullptr, &local, proc);
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(c.id);
    const FxRoutine routine = reinterpret_cast<FxRoutine>(static_cast<uintptr_t>(0x7000 + c.id));
    // The stored routine is also the return value. These addresses are only compared, never
    // called.
    EXPECT_EQ(FxSetSoRtn(c.id, routine, proc), routine);
    EXPECT_EQ(proc->soRoutines[c.slot], routine);
  }
  // Every id 1..114 lands in its own slot.
  bool seen[kSoRoutineSlots] = {};
  // Overwrites what the table above stored, with another base address, so a slot missed here
  // cannot look filled.
  for (int16_t id = 1; id <= 114; ++id)
    FxSetSoRtn(id, reinterpret_cast<FxRoutine>(static_cast<uintptr_t>(0x9000 + id)), proc);
  for (int slot = 0; slot < kSoRoutineSlots; ++slot) {
    // Turns the stored address back into its id. A leftover such as 0x7001 lies below 0x9000 and
    // wraps round to a huge number, which the upper bound rejects.
    const auto id = reinterpret_cast<uintptr_t>(proc->soRoutines[slot]) - 0x9000;
    // These two are assertions because id - 1 indexes seen next; a value out of range has to stop
    // the test first.
    ASSERT_GE(id, 1u);
    ASSERT_LE(id, 114u);
    // Two slots holding the same id would mean that one registration reached both.
    EXPECT_FALSE(seen[id - 1]);
    seen[id - 1] = true;
  }
  HostFile* file = nullptr;
  FxLocalDown(local, &file);
  FxFreeProc(proc);
}

TEST(registry, ids_outside_the_range_store_nothing_and_null_means_no_op) {
  ProcBlock* proc = FxAllocProc();
  LocalBlock* local = nullptr;
  FxLocalUp(nullptr, &local, proc);
  ProcBlock before;
  std::memcpy(&before, proc, sizeof before);
  const FxRoutine routine = reinterpret_cast<FxRoutine>(static_cast<uintptr_t>(0x4242));
  // 0 and 115 lie directly outside the valid ids 1 to 114; -1 and 32767 test a negative id and the
  // largest one.
  for (const int16_t id : {int16_t{0}, int16_t{115}, int16_t{-1}, int16_t{32767}}) {
    SCOPED_TRACE(id);
    // The routine comes back even though nothing was stored, so a host cannot tell from the return
    // value that its id was refused.
    EXPECT_EQ(FxSetSoRtn(id, routine, proc), routine);
  }
  EXPECT_EQ(std::memcmp(&before, proc, sizeof before), 0);
  // After local up the slot already holds the no-op, so a real routine goes in first; otherwise
  // the null registration below would show no change.
  FxSetSoRtn(SoBreak, routine, proc);
  EXPECT_EQ(FxSetSoRtn(SoBreak, nullptr, proc), sc5::noOpRoutine());
  // Slot 4 belongs to id 5 in the mapping tested above.
  EXPECT_EQ(proc->soRoutines[4], sc5::noOpRoutine());
  HostFile* file = nullptr;
  FxLocalDown(local, &file);
  FxFreeProc(proc);
}

TEST(proc_block, starts_zero_filled_and_local_up_resets_the_registry) {
  ProcBlock* proc = FxAllocProc();
  ASSERT_NE(proc, nullptr);
  // The block records its own address as its handle. FxFreeProc depends on this field: with a null
  // handle it does nothing.
  EXPECT_EQ(proc->blockHandle, static_cast<void*>(proc));
  // Before the first local up the slots are null, not the no-op, so they cannot be called yet.
  for (const FxRoutine slot : proc->soRoutines) EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(proc->state.resumeOffset, 0);
  EXPECT_EQ(proc->userValue1, 0u);

  HostFile host{};
  LocalBlock* local = nullptr;
  // Set before local up, to show that the reset of the registry leaves the user values alone.
  FxSetUser(7, 9, proc);
  FxLocalUp(&host, &local, proc);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->hostFile, &host);
  FxSetSoRtn(SoDataCell, reinterpret_cast<FxRoutine>(static_cast<uintptr_t>(0x55)), proc);

  // A second local up undoes the registration; the user values stay.
  LocalBlock* second = nullptr;
  FxLocalUp(&host, &second, proc);
  for (const FxRoutine slot : proc->soRoutines) EXPECT_EQ(slot, sc5::noOpRoutine());
  EXPECT_EQ(proc->userValue1, 7u);
  EXPECT_EQ(proc->userValue2, 9u);

  HostFile* back = nullptr;
  EXPECT_EQ(FxLocalDown(local, &back), &host);
  EXPECT_EQ(back, &host);
  // Cleared so that the check after the second local down proves a new write, not the pointer left
  // by the first.
  back = nullptr;
  EXPECT_EQ(FxLocalDown(second, &back), &host);
  EXPECT_EQ(back, &host);
  FxFreeProc(proc);
}

TEST(proc_block, allocation_failures_give_null_and_still_reset_the_registry) {
  // Makes just the next allocation fail; the FxAllocProc after it succeeds again.
  sc5::failNextAllocations(1);
  EXPECT_EQ(FxAllocProc(), nullptr);

  ProcBlock* proc = FxAllocProc();
  ASSERT_NE(proc, nullptr);
  // Registered without a local up, so that the failing one below has something to reset.
  FxSetSoRtn(SoBreak, reinterpret_cast<FxRoutine>(static_cast<uintptr_t>(0x55)), proc);
  HostFile host{};
  // Starts as a non-null dummy, so the null found afterwards must have been written by FxLocalUp.
  LocalBlock* local = reinterpret_cast<LocalBlock*>(static_cast<uintptr_t>(0x1));
  sc5::failNextAllocations(1);
  FxLocalUp(&host, &local, proc);
  EXPECT_EQ(local, nullptr);
  for (const FxRoutine slot : proc->soRoutines) EXPECT_EQ(slot, sc5::noOpRoutine());
  FxFreeProc(proc);
}

TEST(proc_block, free_of_a_block_without_handle_does_nothing) {
  // A block on the stack: releasing it would be a bad free (the sanitizer
  // build reports one); with a null handle nothing is touched.
  ProcBlock block{};
  // A value other than zero, so that clearing the block would be noticed.
  block.state.resumeOffset = 42;
  FxFreeProc(&block);
  EXPECT_EQ(block.state.resumeOffset, 42);
  EXPECT_EQ(block.blockHandle, nullptr);
}

TEST(info, items_write_exactly_their_bytes) {
  struct Case {
    uint16_t item;
    size_t size;
    std::vector<uint8_t> bytes;  // empty: checked below
  };
  // Numbers are expected with the low byte first: {0x90, 1} is 0x190, or 400, and {0x82, 5} is
  // 0x582, or 1410. Items without bytes get only their size checked in the loop; the 12 and 9
  // bytes of items 8 and 9 are texts of 11 and 8 characters with their terminating zero.
  const Case cases[] = {
      {1, 2, {20, 0}},   {3, 2, {14, 0}}, {4, 2, {0x90, 1}}, {5, 2, {0xB8, 1}},     {6, 2, {1, 0}},
      {7, 2, {0x82, 5}}, {10, 2, {0, 0}}, {11, 2, {0, 0}},   {13, 4, {0, 0, 0, 0}}, {2, 2, {}},
      {8, 12, {}},       {9, 9, {}},      {12, 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    uint8_t area[32];
    std::memset(area, 0xAA, sizeof area);
    EXPECT_EQ(FxGetInfo(area, c.item), 1u);
    // Everything past the item's size must keep the fill byte, since a host may pass an area of
    // exactly that size.
    for (size_t i = c.size; i < sizeof area; ++i) EXPECT_EQ(area[i], 0xAA) << "byte " << i;
    if (!c.bytes.empty()) {
      EXPECT_EQ(std::vector<uint8_t>(area, area + c.size), c.bytes);
    }
  }
  uint16_t stateSize = 0;
  FxGetInfo(&stateSize, FxInfoStateSize);
  EXPECT_EQ(stateSize, sizeof(FilterState));

  // "Mmm dd yyyy", the day padded with a space.
  char date[16];
  FxGetInfo(date, FxInfoBuildDate);
  ASSERT_EQ(std::strlen(date), 11u);
  // The names run together, so a match also has to start at a multiple of three: "anF" is found at
  // 1 but is no month. The test for npos is needed as well, because the largest 64-bit value is
  // itself divisible by 3.
  const size_t month = std::string("JanFebMarAprMayJunJulAugSepOctNovDec").find({date, 3});
  EXPECT_TRUE(month != std::string::npos && month % 3 == 0) << date;
  EXPECT_EQ(date[3], ' ');
  EXPECT_TRUE(date[4] == ' ' || (date[4] >= '1' && date[4] <= '3')) << date;
  EXPECT_TRUE(date[5] >= '0' && date[5] <= '9') << date;
  EXPECT_EQ(date[6], ' ');
  for (int i = 7; i < 11; ++i) EXPECT_TRUE(date[i] >= '0' && date[i] <= '9') << date;
  char time[16];
  FxGetInfo(time, FxInfoBuildTime);
  ASSERT_EQ(std::strlen(time), 8u);
  EXPECT_EQ(time[2], ':');
  EXPECT_EQ(time[5], ':');

  // Different starting values, so that two calls that write nothing cannot pass as equal.
  uint32_t first = 0, second = 1;
  FxGetInfo(&first, FxInfoMarker);
  FxGetInfo(&second, FxInfoMarker);
  EXPECT_EQ(first, second);
}

TEST(info, unknown_items_write_nothing) {
  // 0 and 14 are the direct neighbours of the known items 1 to 13.
  for (const uint16_t item : {uint16_t{0}, uint16_t{14}, uint16_t{65535}}) {
    SCOPED_TRACE(item);
    uint8_t area[16];
    std::memset(area, 0xAA, sizeof area);
    EXPECT_EQ(FxGetInfo(area, item), 0u);
    for (const uint8_t byte : area) EXPECT_EQ(byte, 0xAA);
  }
}

}  // namespace
