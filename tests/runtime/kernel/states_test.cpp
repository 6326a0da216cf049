// Locked states (.lock file) and the state-status table of disabled states.
#include <string>
#include <vector>

#include "tests/runtime/kernel/services_fixture.h"

namespace {
using tvktest::KernelTest;

// The first fixture argument gives the 3 explicit states that the lock tests index as 0 to 2. The
// tests of disabled states work on 4 unknowns, so a state can be disabled without having a lock
// flag.
class StatesTest : public tvktest::SystemTest<3, 5, 4> {
 protected:
  // Copies the flags so that a test can compare the whole table at once. The 3 here has to follow
  // the first fixture argument.
  std::vector<int> Locks() {
    return std::vector<int>(system_->lockedStateFlags, system_->lockedStateFlags + 3);
  }
};

TEST_F(StatesTest, LockFileIsReadOnePerExplicitState) {
  struct Case {
    const char *content;
    std::vector<int> locks;
    int result;
    const char *err;
  };
  // Blanks, tabs and line ends all separate flags, and the surplus 9 is ignored. Reading stops at
  // the first flag that is not an int, and the rest become 0. In "1 x 1" the second flag fails, so
  // the message names states 2 to 3, counted from 1, and the final 1 is never used. 99999999999
  // does not fit an int and fails in the same way.
  const Case cases[] = {
      {"1 0 1\n", {1, 0, 1}, 0, ""},
      {"1\n\n  0\t1 9", {1, 0, 1}, 0, ""},
      {"1 0\n",
       {1, 0, 0},
       1,
       "Cannot read file @.lock.\nWill assume explicit states 3 to 3 are unlocked.\n"},
      {"1 x 1\n",
       {1, 0, 0},
       1,
       "Cannot read file @.lock.\nWill assume explicit states 2 to 3 are unlocked.\n"},
      {"",
       {0, 0, 0},
       1,
       "Cannot read file @.lock.\nWill assume explicit states 1 to 3 are unlocked.\n"},
      {"99999999999 1 1",
       {0, 0, 0},
       1,
       "Cannot read file @.lock.\nWill assume explicit states 1 to 3 are unlocked.\n"},
  };
  const std::string circuit = Path("model_");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.content);
    ClearCaptured();
    // None of the expected tables holds a 7, so a flag that the call leaves untouched shows up in
    // the comparison.
    for (int i = 0; i < 3; ++i) system_->lockedStateFlags[i] = 7;
    WriteFile("model_.lock", c.content);
    EXPECT_EQ(SetUpLockedStates(circuit.c_str()), c.result);
    EXPECT_EQ(Locks(), c.locks);
    std::string err = c.err;
    // The full path is known only at run time, so '@' marks its place in the table. The cases
    // without a message have no '@' and stay empty.
    if (const size_t at = err.find('@'); at != std::string::npos) err.replace(at, 1, circuit);
    EXPECT_EQ(Err(), err);
  }
  // The last case in the loop left all flags at 0.
  EXPECT_EQ(IsStateLocked(0), 0);
  WriteFile("model_.lock", "1 0 1");
  SetUpLockedStates(circuit.c_str());
  EXPECT_EQ(IsStateLocked(0), 1);
  EXPECT_EQ(IsStateLocked(1), 0);
  EXPECT_EQ(IsStateLocked(2), 1);

  // A missing file keeps the table as it was.
  ClearCaptured();
  EXPECT_EQ(SetUpLockedStates(Path("other").c_str()), 1);
  EXPECT_EQ(Err(), "Unable to open file " + Path("other") + ".lock\n");
  EXPECT_EQ(Locks(), (std::vector<int>{1, 0, 1}));
}

TEST_F(StatesTest, LocksFromMemory) {
  const int values[] = {0, 1, 1, 5};
  // Two values are too few for 3 states: the call returns 1 and copies nothing, not even the 1 in
  // values[1].
  EXPECT_EQ(SetUpLockedStatesFromMemory(system_, 2, values), 1);
  EXPECT_EQ(Locks(), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(SetUpLockedStatesFromMemory(system_, 3, nullptr), 1);
  // A longer list is accepted, and the 5 beyond the third state is ignored.
  EXPECT_EQ(SetUpLockedStatesFromMemory(system_, 4, values), 0);
  EXPECT_EQ(Locks(), (std::vector<int>{0, 1, 1}));
}

TEST_F(StatesTest, LockOutsideTheTableIsFatal) {
  struct Case {
    int i;
    const char *err;
  };
  // Messages count states from 1, so index -1 is reported as 0 and index 3 as 4. Only the index
  // above the range adds the number of states.
  const Case cases[] = {
      {-1,
       "Fatal error in IsStateLocked.\nRequest for status of explicit state number 0"
       ".\nTerminating the simulation.\n\n"},
      {3,
       "Fatal error in IsStateLocked.\nRequest for status of explicit state number 4"
       " but there are 3 explicit states.\nTerminating the simulation.\n\n"},
  };
  for (const Case &c : cases) {
    ClearCaptured();
    TVK_EXPECT_EXIT_CODE(IsStateLocked(c.i), 1);
    EXPECT_EQ(Err(), c.err);
  }
  // Without a system there is no "but there are" part.
  GlobalSystem *kept = GetGlobalSystem();
  SetGlobalSystem(nullptr);
  ClearCaptured();
  TVK_EXPECT_EXIT_CODE(IsStateLocked(5), 1);
  SetGlobalSystem(kept);
  EXPECT_EQ(Err(),
            "Fatal error in IsStateLocked.\nRequest for status of explicit state number 6"
            ".\nTerminating the simulation.\n\n");
}

TEST_F(StatesTest, DisabledStatesAreMultipliedOut) {
  // Every unknown is enabled while no table exists.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(getStateStatus_(&i), 1);
  const int off = 0, on = 1, bad = 2;
  // The switch must be 0 or 1; a 2 is refused with result 0.
  EXPECT_EQ(enableState_(&system_->states[2], &bad), 0);
  EXPECT_EQ(enableState_(&system_->states[2], &off), 1);
  // Disabling the same state twice succeeds but counts once, which is why numberDisabled is 1
  // below.
  EXPECT_EQ(enableState_(&system_->states[2], &off), 1);
  StateStatus *table = InitializeEnableStatesIfNecessary();
  EXPECT_EQ(table->numberDisabled, 1);
  EXPECT_EQ(table, InitializeEnableStatesIfNecessary());
  int two = 2, zero = 0;
  EXPECT_EQ(getStateStatus_(&two), 0);
  EXPECT_EQ(getStateStatus_(&zero), 1);

  double values[] = {1.5, -2.0, 3.0, 4.0};
  // With a null table the existing one is still found: entry 2 is multiplied by 0 and the others
  // by 1.
  applyStateStatus(values, 4, nullptr);
  EXPECT_EQ(std::vector<double>(values, values + 4), (std::vector<double>{1.5, -2.0, 0.0, 4.0}));

  // Enabling it again returns the count to 0, after which nothing changes.
  EXPECT_EQ(enableState_(&system_->states[2], &on), 1);
  EXPECT_EQ(table->numberDisabled, 0);
  double again[] = {1.5, -2.0, 3.0, 4.0};
  applyStateStatus(again, 4, table);
  EXPECT_EQ(again[2], 3.0);

  // An address that is not a state.
  ClearCaptured();
  double other = 0.0;
  EXPECT_EQ(enableState_(&other, &off), 0);
  EXPECT_EQ(Err(), "\nEnableState error: variable not found in Y array.\n");
  EXPECT_EQ(table->numberDisabled, 0);

  // The end of the run frees the table and empties its slot.
  TvkCallAtEnd(0);
  // The local table pointer is dangling from here on, so only the slot and the status are checked.
  // With no table, state 2 reads as enabled again.
  EXPECT_EQ(system_->propertySlots[TvkGetPropertyIndex("TVK_STATE_STATUS")], nullptr);
  EXPECT_EQ(getStateStatus_(&two), 1);
}
}  // namespace
