#include "kernel_fixture.h"

namespace {
using tvktest::KernelTest;

TEST_F(KernelTest, RunTypesSetTheRunFlags) {
  MakeSystem(1, 1, 1);
  ValidateRuntype(8);
  EXPECT_EQ(isdynrun_(), 1);
  EXPECT_EQ(initnec_(), 1);
  EXPECT_EQ(staborcs_(), 0);
  EXPECT_EQ(IsIntOptDisabled(), 0);

  ValidateRuntype(12);
  EXPECT_EQ(staborcs_(), 1);
  ClearStabilizingRun();
  EXPECT_EQ(staborcs_(), 0);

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
  TVK_EXPECT_EXIT_CODE(ValidateRuntype(3), 1);
  EXPECT_EQ(Err(), "\nThe runtype option is not valid\n"
                   "Dynamic or Stabilizing, or both, needs to be selected\n");
}

TEST_F(KernelTest, EveryValidationStartsFromTheDefaults) {
  MakeSystem(1, 1, 1);
  ValidateRuntype(8);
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
  EXPECT_EQ(isprint_(), 1);
  EXPECT_EQ(isVisibilityEnforced_(), 1);
  TVK_EXPECT_EXIT_CODE(isconrun_(), 1);
  EXPECT_EQ(Err(), "A call has been made to the function isconrun before critical variables "
                   "have been initialized. \nDo not call this function from the initialization  "
                   "function of a submodel.\n");
  // A setter before validation does not make the guarded queries usable.
  SetIsInit_();
  TVK_EXPECT_EXIT_CODE(isinit_(), 1);
}

TEST_F(KernelTest, FlagSettersIgnoreValuesOtherThanZeroAndOne) {
  MakeSystem(1, 1, 1);
  ValidateRuntype(8);
  EXPECT_EQ(setislinearization_(2), 2);
  EXPECT_EQ(islinearization_(), 0);
  EXPECT_EQ(setisJacobianEvaluation_(1), 1);
  EXPECT_EQ(isJacobianEvaluation_(), 1);
  EXPECT_EQ(setisJacobianEvaluation_(-1), -1);
  EXPECT_EQ(isJacobianEvaluation_(), 1);
}

TEST_F(KernelTest, FixedTimeStepNeedsTheFixedStepSolver) {
  MakeSystem(1, 1, 1);
  ValidateRuntype(8);
  TVK_EXPECT_EXIT_CODE(getfixedtimestep_(), 1);
  EXPECT_EQ(Err(), "getfixedtimestep> using variable step solver\n");
  SetIsUsingFixedSolver(1);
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
}  // namespace
