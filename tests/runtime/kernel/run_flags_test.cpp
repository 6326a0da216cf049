/*
 * Exercises the kernel's run-type decoding, its run-flag getters and setters, and the presets for
 * the Krylov solver. Each test builds a small system, usually passes a bit-coded run type to
 * ValidateRuntype, then reads the resulting state through query functions or system_->runFlags.
 * Validation comes first because it resets the flags and because guarded queries exit until it has
 * run. Fatal paths are checked by exit code and, in most cases, by the text in Err().
 */
#include <cmath>

#include "tests/runtime/kernel/kernel_fixture.h"

namespace {
using tvktest::KernelTest;

TEST_F(KernelTest, RunTypesSetTheRunFlags) {
  MakeSystem(1, 1, 1);
  ValidateRuntype(8);
  EXPECT_EQ(isdynrun_(), 1);
  EXPECT_EQ(initnec_(), 1);
  EXPECT_EQ(staborcs_(), 0);
  EXPECT_EQ(IsIntOptDisabled(), 0);

  // 12 is 8 + 4: bit 8 alone gave a dynamic run, and adding 4 turns stabilizing on.
  ValidateRuntype(12);
  EXPECT_EQ(staborcs_(), 1);
  ClearStabilizingRun();
  EXPECT_EQ(staborcs_(), 0);

  // 11 is 8 + 2 + 1. The continuation and old-final-values options conflict, so continuation wins,
  // the other is dropped with a warning, and initialization is no longer necessary.
  ValidateRuntype(11);
  EXPECT_NE(Err().find("\nWarning: continuation run selected with 'use old final values' option. "
                       "The second one is not needed.\n"),
            std::string::npos);
  EXPECT_EQ(isusefinval_(), 0);
  EXPECT_EQ(isconrun_(), 1);
  EXPECT_EQ(initnec_(), 0);

  ValidateRuntype(8 + 16 + 256);
  EXPECT_EQ(holdinputs_(), 1);
  EXPECT_EQ(IsIntOptDisabled(), 1);
}

TEST_F(KernelTest, RunTypeWithoutStabilizingOrDynamicIsFatal) {
  MakeSystem(1, 1, 1);
  // 3 is 2 + 1, so neither 8 (dynamic) nor 4 (stabilizing) is set.
  TVK_EXPECT_EXIT_CODE(ValidateRuntype(3), 1);
  EXPECT_EQ(Err(),
            "\nThe runtype option is not valid\n"
            "Dynamic or Stabilizing, or both, needs to be selected\n");
}

TEST_F(KernelTest, EveryValidationStartsFromTheDefaults) {
  MakeSystem(1, 1, 1);
  ValidateRuntype(8);
  // Moves state away from the defaults so that the second validation has something to reset.
  SetIsUsingFixedSolver(1);
  SetIsPrinting(system_);
  SetIsInit_();
  ClearIsInit_();
  setislinearization_(1);
  ValidateRuntype(8);
  EXPECT_EQ(isfixedstepsolver_(), 0);
  EXPECT_EQ(isprint_(), 0);
  EXPECT_EQ(InitPassed_(), 0);
  EXPECT_EQ(islinearization_(), 0);
  EXPECT_EQ(system_->runFlags->maxOrder, 5);
  EXPECT_EQ(system_->runFlags->fixedTimeStep, -0.1);
}

TEST_F(KernelTest, GuardedQueriesBeforeValidationAreFatal) {
  MakeSystem(1, 1, 1);
  // These two queries are unguarded and answer 1 even before validation.
  EXPECT_EQ(isprint_(), 1);
  EXPECT_EQ(isVisibilityEnforced_(), 1);
  TVK_EXPECT_EXIT_CODE(isconrun_(), 1);
  EXPECT_EQ(Err(),
            "A call has been made to the function isconrun before critical variables "
            "have been initialized. \nDo not call this function from the initialization  "
            "function of a submodel.\n");
  // A setter before validation does not make the guarded queries usable.
  SetIsInit_();
  TVK_EXPECT_EXIT_CODE(isinit_(), 1);
}

TEST_F(KernelTest, FlagSettersIgnoreValuesOtherThanZeroAndOne) {
  MakeSystem(1, 1, 1);
  ValidateRuntype(8);
  // The setter returns its argument even when it rejects it, so the return value does not show
  // whether the flag changed.
  EXPECT_EQ(setislinearization_(2), 2);
  EXPECT_EQ(islinearization_(), 0);
  EXPECT_EQ(setisJacobianEvaluation_(1), 1);
  EXPECT_EQ(isJacobianEvaluation_(), 1);
  // The flag is 1 beforehand, which proves that a rejected value keeps the old setting rather than
  // clearing it.
  EXPECT_EQ(setisJacobianEvaluation_(-1), -1);
  EXPECT_EQ(isJacobianEvaluation_(), 1);
}

TEST_F(KernelTest, FixedTimeStepNeedsTheFixedStepSolver) {
  MakeSystem(1, 1, 1);
  ValidateRuntype(8);
  TVK_EXPECT_EXIT_CODE(getfixedtimestep_(), 1);
  EXPECT_EQ(Err(), "getfixedtimestep> using variable step solver\n");
  SetIsUsingFixedSolver(1);
  // Setting the fixed step also updates the current step in runStats.
  SetFixedTimeStep(0.25);
  EXPECT_EQ(getfixedtimestep_(), 0.25);
  EXPECT_EQ(system_->runStats->currentStep, 0.25);
}

TEST_F(KernelTest, BatchRunFollowsTheRunIdExtension) {
  MakeSystem(1, 1, 1);
  ValidateRuntype(8);
  ConstructFileNames(system_, "model_", nullptr);
  EXPECT_EQ(isbatchrun_(), 0);
  ConstructFileNames(system_, "model_", "4");
  EXPECT_EQ(isbatchrun_(), 1);
}

TEST_F(KernelTest, KrylovSolverPresets) {
  MakeSystem(1, 1, 1);
  ValidateRuntype(8);
  const int n = 4;
  int info[20], lwp = 0, liwp = 0, lrw = 0, liw = 0;
  double reals[2];
  FillWorkingArrays(n, info, reals, &lwp, &liwp, &lrw, &liw);
  EXPECT_EQ(info[11], 1);  // Krylov method
  EXPECT_EQ(info[16], 1);
  EXPECT_EQ(reals[0], 0.005);
  EXPECT_EQ(reals[1], 0.05);
  // Lengths of the published layout with maxl = kmp = n and maximum order 5.
  EXPECT_EQ(lrw, 60 + 10 * n + (n + 3) * n + (n + 3) * n + 1 + lwp);
  EXPECT_EQ(liw, 40 + 2 * n + liwp);
  // Sized from the lengths FillWorkingArrays returned, so that call must come first. With n = 4
  // they are 48 + liwp and 157 + lwp.
  std::vector<int> iwork(size_t(liw), 0);
  std::vector<double> rwork(size_t(lrw), 0.0);
  const int algebraic[n] = {0, 0, 1, 0};
  ProcessExtraInitializations(n, 2, algebraic, info, iwork.data(), rwork.data());
  EXPECT_EQ(iwork[40], 1);
  EXPECT_EQ(iwork[41], 1);
  EXPECT_EQ(iwork[42], -1);
  EXPECT_EQ(iwork[43], 1);  // beyond the index but not marked algebraic
  EXPECT_EQ(iwork[2], 5);
  EXPECT_EQ(iwork[23], n);
  EXPECT_EQ(iwork[25], 5);
  EXPECT_EQ(iwork[31], 10);
  EXPECT_EQ(iwork[34], 0);
  EXPECT_EQ(rwork[1], 1e30);
  EXPECT_EQ(rwork[9], 0.05);
  EXPECT_NEAR(rwork[13], std::cbrt(0x1p-52 * 0x1p-52), 1e-25);
  EXPECT_EQ(rwork[14], 0.01);
}
}  // namespace
