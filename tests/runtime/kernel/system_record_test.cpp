/*
 * Builds global system records of various sizes and checks what they hold at the start, how they
 * are cleared and backed up, and how exits, property slots, data stores and print flags behave.
 * Most tests get their record from MakeSystem and then call functions that either take it as an
 * argument or find it as the current global system. The sizes decide which work areas exist, so
 * each test picks the smallest or most telling ones for its indexes. Calls that are expected to be
 * fatal go through TVK_EXPECT_EXIT_CODE, which lets the test carry on afterwards.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tests/runtime/kernel/kernel_fixture.h"

namespace {
using tvktest::KernelTest;

TEST_F(KernelTest, ImplicitModelRecordHasTheDaeWorkAreas) {
  // The first size, 34, is smaller than the 48 unknowns, which makes the model implicit. The last
  // size is 0, so no extras are allocated.
  GlobalSystem *s = MakeSystem(34, 399, 48, 0);
  EXPECT_NE(Out().find("Instantiating a system with 48 unknowns.\n"), std::string::npos);
  EXPECT_EQ(GetNumStates(), 48);
  EXPECT_NE(s->implicitWork, nullptr);
  EXPECT_EQ(s->explicitWork, nullptr);
  EXPECT_EQ(s->extras, nullptr);
  EXPECT_NE(s->lockedStateFlags, nullptr);
  EXPECT_EQ(s->firstCall, 1);
  EXPECT_EQ(s->time, -1e30);
  EXPECT_EQ(s->lastPrintTime, 1e-30);
  EXPECT_EQ(*static_cast<int *>(s->propertySlots[0]), 100);
  EXPECT_EQ(s->outputResultsHook, &TVKResOutputResults);
  EXPECT_EQ(s->exitHook, nullptr);
}

TEST_F(KernelTest, ExitHookReachesTheCatcherWithTheCode) {
  GlobalSystem *s = MakeSystem(2, 3, 2);
  // Static storage lets the lambdas write the code without capturing anything.
  static int recorded = 0;
  s->exitHook = [](GlobalSystem *, int code) {
    recorded = code;
    throw tvk::FatalExit{code};
  };
  TVK_EXPECT_EXIT_CODE(TvkExit(7), 7);
  EXPECT_EQ(recorded, 7);
  // A hook that returns still ends in the exception.
  s->exitHook = [](GlobalSystem *, int code) { recorded = code + 100; };
  TVK_EXPECT_EXIT_CODE(TvkExit(3), 3);
  // 3 + 100 shows that the second hook did run, while the exit code stayed at the 3 passed in.
  EXPECT_EQ(recorded, 103);
  SetGlobalSystem(nullptr);
  // With no current system there is no hook to call, yet the exit still carries its code.
  TVK_EXPECT_EXIT_CODE(TvkExit(1), 1);
  SetGlobalSystem(s);
}

TEST_F(KernelTest, ExplicitModelRecordHasTheOdeWorkArea) {
  GlobalSystem *s = MakeSystem(6, 48, 6, 2);
  EXPECT_NE(s->explicitWork, nullptr);
  EXPECT_EQ(s->numExtra, 2);
  EXPECT_NE(s->extras, nullptr);
  EXPECT_TRUE(tvk::IsExplicit(s));
  // Index 77 is the last of the 13 x 6 = 78 doubles.
  s->explicitWork[77] = 1.0;  // 13 x 6 doubles are addressable (ASan checks)
  s->states[5] = 2.0;
  s->assemblyNecessary = 1;
  // Clearing resets the contents but keeps the arrays, so explicitWork and states can still be
  // read below.
  ClearGlobalSystem(s);
  EXPECT_EQ(s->explicitWork[77], 0.0);
  EXPECT_EQ(s->states[5], 0.0);
  EXPECT_EQ(s->assemblyNecessary, 0);
  EXPECT_EQ(s->time, -1e30);
  // The same sizes with a residual function are an implicit model without
  // implicit variables: it has the DAE work area too.
  s->residualFunction = [](GlobalSystem *, double, const double *, const double *, double *,
                           int *) {};
  // Only the residual function has changed, so equal sizes alone do not make a model explicit.
  EXPECT_FALSE(tvk::IsExplicit(s));
  ASSERT_NE(s->implicitWork, nullptr);
  // Index 26 is the last of the 27 ints.
  s->implicitWork[6 + 20] = 1;  // 6 + 21 ints are addressable (ASan checks)
  s->residualFunction = nullptr;
}

TEST_F(KernelTest, PropertyIndexesFollowTheLibraryList) {
  MakeSystem(1, 1, 1);
  EXPECT_EQ(TvkGetPropertyIndex("TVK_STATE_STATUS"), 1);
  EXPECT_EQ(TvkGetPropertyIndex("INITIAL_STATE_REGISTER"), 32);
  EXPECT_EQ(TvkGetPropertyIndex("PLM_assembly"), 59);
  EXPECT_EQ(TvkGetPropertyIndex("ACF_Flows"), 65);
  TVK_EXPECT_EXIT_CODE(TvkGetPropertyIndex("Zero position is not used"), 1);
  // Names are compared exactly: the lower-case form of a known property is unknown, and that is
  // fatal.
  TVK_EXPECT_EXIT_CODE(TvkGetPropertyIndex("acf_flows"), 1);
  EXPECT_NE(Err().find("TvkGetPropertyIndex: Asked for an unknown property (acf_flows)- probably "
                       "mismatch in library versions\n"),
            std::string::npos);
  // The record of the binary-tree slot is freed with the system.
  system_->propertySlots[31] = std::malloc(16);
}

TEST_F(KernelTest, DataStoresAreKeyedByNameAndKey) {
  GlobalSystem *s = MakeSystem(1, 1, 1);
  int a = 0, b = 0, c = 0;
  DataStore *first = TvkNewDataStore(s, "store", 0, &a);
  // The same name and key give back the existing record, with its data pointer replaced by the new
  // one. Another key under the same name makes a separate record.
  EXPECT_EQ(TvkNewDataStore(s, "store", 0, &b), first);
  EXPECT_EQ(TvkGetDataStore(s, "store", 0), &b);
  EXPECT_NE(TvkNewDataStore(s, "store", 1, &c), first);
  EXPECT_EQ(TvkGetDataStore(s, "store", 1), &c);
  EXPECT_EQ(TvkGetDataStore(s, "other", 0), nullptr);
  // Setting never creates a store: a missing one gives 1 and stays missing, while a successful set
  // gives 0.
  EXPECT_EQ(TvkSetDataStore(s, "missing", 0, &a), 1);
  EXPECT_EQ(TvkFindDataStore(s, "missing", 0), nullptr);
  EXPECT_EQ(TvkSetDataStore(s, "store", 1, &a), 0);
  EXPECT_EQ(TvkGetDataStore(s, "store", 1), &a);
}

TEST_F(KernelTest, VariableChangesBelowAFifthOfRoundingDoNotCount) {
  GlobalSystem *s = MakeSystem(1, 3, 1);
  s->variables[0] = 1.0;
  s->variables[2] = -4.0;
  // Takes the snapshot that AreVarsChanged compares with.
  CopyVars(s);
  EXPECT_EQ(AreVarsChanged(s), 0);
  s->variables[1] = std::nextafter(0.0, 1.0);  // tiny, but a fifth of it still moves 0
  EXPECT_EQ(AreVarsChanged(s), 0) << "a fifth of the smallest subnormal rounds to zero";
  s->variables[1] = 0.0;
  // The step above 1.0 is about 2.2e-16. A fifth of it, 4.4e-17, is below half a step, so adding
  // it to 1.0 rounds back to 1.0.
  s->variables[0] = std::nextafter(1.0, 2.0);
  EXPECT_EQ(AreVarsChanged(s), 0);
  s->variables[0] = 1.5;
  EXPECT_EQ(AreVarsChanged(s), 1);
  // A new snapshot takes in the 1.5, so the NaN is the only difference left. NaN fails every
  // ordered comparison, yet it has to count as a change.
  CopyVars(s);
  s->variables[2] = NAN;
  EXPECT_EQ(AreVarsChanged(s), 1);
}

TEST_F(KernelTest, AddressesTurnIntoIndexes) {
  GlobalSystem *s = MakeSystem(10, 4, 10);
  EXPECT_EQ(GetStateVarIndex(&s->states[7]), 7);
  EXPECT_EQ(GetStateVarIndex(&s->variables[1]), -1);
  EXPECT_EQ(GetVarIndex(&s->variables[3]), 3);
  // One past the last of the 4 variables is already outside.
  EXPECT_EQ(GetVarIndex(&s->variables[0] + 4), -1);
  double other = 0;
  EXPECT_EQ(GetStateVarIndex(&other), -1);
  SetVar(2, 5.5);
  EXPECT_EQ(GetVar(2), 5.5);
  TVK_EXPECT_EXIT_CODE(GetVar(4), 1);
  TVK_EXPECT_EXIT_CODE(SetVar(-1, 0.0), 1);
}

TEST_F(KernelTest, FixedVariablesAreAnOwnCopy) {
  GlobalSystem *s = MakeSystem(1, 10, 1);
  int fixed[] = {2, 7};
  SetGlobalSystemFixed(s, 2, fixed);
  // Altering the caller's array after the call must not alter the list: 2 stays fixed and 3 does
  // not become so.
  fixed[0] = 3;
  EXPECT_EQ(IsFixed(2), 1);
  EXPECT_EQ(IsFixed(7), 1);
  EXPECT_EQ(IsFixed(3), 0);
  SetGlobalSystemFixed(s, 1, fixed);  // replaces the list
  EXPECT_EQ(IsFixed(2), 0);
  EXPECT_EQ(IsFixed(3), 1);
}

TEST_F(KernelTest, PrintFlagsCountOnlyWhileARowIsComputed) {
  GlobalSystem *s = MakeSystem(1, 1, 1);
  // 5 is binary 101: the bits for activity and energy are set, the one for power between them is
  // not.
  s->runParams->printFlags = 5;
  EXPECT_EQ(isactivity_(), 1);  // no run flags yet: printing is assumed
  ValidateRuntype(8);
  EXPECT_EQ(isactivity_(), 0);
  SetIsPrinting(s);
  EXPECT_EQ(isactivity_(), 1);
  EXPECT_EQ(ispower_(), 0);
  EXPECT_EQ(isenergy_(), 1);
  int one = 1;
  SetAssemblyNecessary_(&one);
  EXPECT_EQ(IsAssemblyNecessary_(), 1);
  EXPECT_EQ(firstc_(), 1);
  EXPECT_EQ(ConstructionLevel_(), 0);
}

TEST_F(KernelTest, BackupRestoresTimesStatesVariablesAndExtras) {
  GlobalSystem *s = MakeSystem(2, 3, 3, 1);
  // Restoring before any save gives the zeroed backup.
  s->time = 9.0;
  // The restore overwrites the 9.0, even though nothing has been saved.
  DGetBackupOfStatesValues(s);
  EXPECT_EQ(s->time, 0.0);
  s->states[2] = 1.25;
  s->variables[1] = -3.0;
  s->extras[0] = 8.0;
  s->lastPrintTime = 0.75;
  // The time saved is the argument 2.0, not s->time, which is 0.0 at this point.
  DDoBackupOfStatesValues(s, 2.0);
  EXPECT_EQ(s->backup->tout, 1e-30);  // no integrator work area yet
  // Wipes the saved fields so that the values checked below can only come from the backup.
  s->states[2] = s->variables[1] = s->extras[0] = s->lastPrintTime = 0.0;
  DGetBackupOfStatesValues(s);
  EXPECT_EQ(s->time, 2.0);
  EXPECT_EQ(s->lastPrintTime, 0.75);
  EXPECT_EQ(s->states[2], 1.25);
  EXPECT_EQ(s->variables[1], -3.0);
  EXPECT_EQ(s->extras[0], 8.0);
}

TEST_F(KernelTest, InvalidSizesAreRefused) {
  // The first size may not exceed the third, and 5 is more than 4. The next case has a negative
  // size.
  TVK_EXPECT_EXIT_CODE(InitGlobalSystem(5, 3, 4, 0), 1);
  TVK_EXPECT_EXIT_CODE(InitGlobalSystem(-1, 3, 4, 0), 1);
}
}  // namespace
