// The initial-state register: application of set requests, callbacks, the
// review of multiplicity rules and its report.
#include <string>
#include <vector>

#include "runtime/kernel/initial_state_register_types.h"
#include "tests/runtime/kernel/services_fixture.h"

namespace {
using tvktest::KernelTest;

const char *kRule = "==================================\n";
// These texts must match the report character for character, because most tests compare the whole
// captured output and not just parts of it.
const std::string kAppliedHeader = std::string(kRule) +
                                   "succesfully applied set requests\n"
                                   "original initial values visible in Tavrik\n"
                                   "->\n"
                                   "have been replaced with new initial values\n"
                                   "[LABEL] = value   freeText\n";
const std::string kNotTargetedHeader = std::string(kRule) +
                                       "registered variables that were not the target\n"
                                       "of a set request (this is probably normal)\n";
const std::string kProblems =
    "problems were found while overwriting some initial states,\n"
    "see log window for details.\n";
const std::string kFatal = "Error encountered while processing set value requests.\nTerminating.\n";

class RegisterTest : public tvktest::SystemTest<5, 6, 5> {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    for (int i = 0; i < 5; ++i) system_->states[i] = 10.0 + i;
  }
  double *State(int i) { return &system_->states[i]; }
  // Mode 1 asks for the report of what was applied. Mode 0 stays silent unless the review finds a
  // problem.
  void Apply(int mode) { OverloadStatesWithRegister(system_, system_->states, mode); }
};

// Bit 0 means read at most once and bit 1 read at least once. Setting or clearing one bit leaves
// the others alone: 1 becomes 3, and 7 becomes 6 or 5. The readers return 0 or 1 and not the
// masked bit, so 2 reads as 1.
TEST_F(RegisterTest, FlagWords) {
  EXPECT_EQ(registerSetReadAtMostOnce(0), 1);
  EXPECT_EQ(registerSetReadAtLeastOnce(1), 3);
  EXPECT_EQ(registerClearReadAtMostOnce(7), 6);
  EXPECT_EQ(registerClearReadAtLeastOnce(7), 5);
  EXPECT_EQ(registerReadAtMostOnce(6), 0);
  EXPECT_EQ(registerReadAtLeastOnce(2), 1);
  EXPECT_EQ(registerReadAtLeastOnce(1), 0);
}

TEST_F(RegisterTest, NothingRegisteredChangesNothing) {
  Apply(1);
  EXPECT_EQ(system_->states[3], 13.0);
  EXPECT_EQ(Out() + Err(), "");
}

TEST_F(RegisterTest, OneRequestSetsItsState) {
  declareRegisterVariable(system_, "P0", State(3), 0, "PNCS001 instance 1 pressure");
  setRegisterValue(system_, "P0", 2.5, 0, "from the test");
  Apply(0);
  EXPECT_EQ(system_->states[3], 2.5);
  EXPECT_EQ(Out() + Err(), "");
}

TEST_F(RegisterTest, ReportOfASuccessfulRequest) {
  // A null system must lead to the same register as system_: Apply goes through system_ and still
  // finds what was entered here.
  declareRegisterVariable(nullptr, "P0", State(3), 0, "pressure");
  declareRegisterVariable(nullptr, "T0", State(1), 0, "temperature");
  setRegisterValue(nullptr, "P0", 2.5, 0, "user");
  Apply(1);
  EXPECT_EQ(system_->states[3], 2.5);
  EXPECT_EQ(Out(), kAppliedHeader +
                       "----------------------------------\n"
                       "[P0] = 13.000000   pressure\n"
                       "->\n"
                       "[P0] = 2.500000   user\n" +
                       kRule + kNotTargetedHeader + "[T0] = 11.000000   temperature\n" + kRule);
  EXPECT_EQ(Err(), "");
}

TEST_F(RegisterTest, TwoRequestsForOneStateEndTheRun) {
  declareRegisterVariable(system_, "P0", State(3), 0, "pressure");
  setRegisterValue(system_, "P0", 1.0, 0, "first");
  setRegisterValue(system_, "P0", 2.5, 0, "second");
  // The requests are written to the state in the order they were made, and the run ends only after
  // that. This is why the state can be checked after the fatal exit.
  TVK_EXPECT_EXIT_CODE(Apply(0), 1);
  EXPECT_EQ(system_->states[3], 2.5);  // the later request wins
  // Mode 0 found a problem, so the report is printed once.
  EXPECT_EQ(Out(), kAppliedHeader +
                       "[P0] = 13.000000   pressure\n"
                       "->\n"
                       "[P0] = 1.000000   first\n"
                       "[P0] = 2.500000   second\n"
                       "final value 2.500000\n" +
                       kRule);
  EXPECT_EQ(Err(), kProblems + kFatal);
}

TEST_F(RegisterTest, MultipleAffectationOfAReadAtMostOnceVariable) {
  declareRegisterVariable(system_, "P0", State(0), registerSetReadAtMostOnce(0), "once");
  setRegisterValue(system_, "P0", 1.0, 0, "a");
  setRegisterValue(system_, "P0", 2.0, 0, "b");
  // The outcome is the same as without the flag, exit code 1 with the last value kept, but the
  // flag on the variable puts the "erroneous multiple affectations" heading above its block.
  TVK_EXPECT_EXIT_CODE(Apply(1), 1);
  EXPECT_EQ(Out(), kAppliedHeader +
                       "xxxxxx erroneous multiple affectations xxxxxx\n"
                       "[P0] = 10.000000   once\n"
                       "->\n"
                       "[P0] = 1.000000   a\n"
                       "[P0] = 2.000000   b\n"
                       "final value 2.000000\n" +
                       kRule);
  EXPECT_EQ(Err(), kProblems + kFatal);
}

TEST_F(RegisterTest, RequestsWithoutTargets) {
  // Without flags a request that matches nothing is no problem.
  declareRegisterVariable(system_, "A", State(0), 0, "a");
  declareRegisterVariable(system_, "B", State(1), 0, "b");
  setRegisterValue(system_, "Q", 5.0, 0, "nobody");
  Apply(1);
  EXPECT_EQ(Out(), kNotTargetedHeader + "[A] = 10.000000   a\n[B] = 11.000000   b\n" + kRule);
  EXPECT_EQ(Err(), "");

  // With the read-at-least-once flag it ends the run.
  ClearCaptured();
  // A and B are still registered from the first half, so they appear again as not targeted.
  // Nothing was applied, so the header for applied requests is absent.
  setRegisterValue(system_, "R", 6.0, registerSetReadAtLeastOnce(0), "must");
  TVK_EXPECT_EXIT_CODE(Apply(0), 1);
  EXPECT_EQ(Out(), "no target found (error)\n[R] = 6.000000   must\n" + kNotTargetedHeader +
                       "[A] = 10.000000   a\n[B] = 11.000000   b\n" + kRule);
  EXPECT_EQ(Err(), kProblems + kFatal);
}

TEST_F(RegisterTest, ReadAtMostOnceRequestWithSeveralTargets) {
  declareRegisterVariable(system_, "X", State(0), 0, "first x");
  declareRegisterVariable(system_, "X", State(2), 0, "second x");
  setRegisterValue(system_, "X", 7.0, 0, "plain");
  Apply(0);  // several targets are fine without the flag
  EXPECT_EQ(system_->states[0], 7.0);
  EXPECT_EQ(system_->states[2], 7.0);

  ClearCaptured();
  // Apply does not empty the register. Without this call the declarations and the plain request
  // from the first half would take part in the second review.
  freeRegister();
  declareRegisterVariable(system_, "X", State(0), 0, "first x");
  declareRegisterVariable(system_, "X", State(2), 0, "second x");
  setRegisterValue(system_, "X", 8.0, registerSetReadAtMostOnce(0), "once");
  TVK_EXPECT_EXIT_CODE(Apply(0), 1);
  // The old value is 7.000000 because the states keep what the first half wrote. Both targets are
  // set to 8 before the error is reported, and the error lists the free text of each matched
  // variable.
  EXPECT_EQ(Out(), kAppliedHeader +
                       "----------------------------------\n"
                       "[X] = 7.000000   first x\n->\n[X] = 8.000000   once\n"
                       "----------------------------------\n"
                       "[X] = 7.000000   second x\n->\n[X] = 8.000000   once\n" +
                       kRule +
                       "multiple targets matched (error)\n"
                       "[X] = 8.000000   once\n"
                       "first x\n"
                       "second x\n");
}

struct Call {
  std::vector<int> arguments;
  std::vector<double> values;
};
// The callback is a plain function that gets no pointer to the test, so its calls are collected in
// a global. A test that uses it must clear the list first.
std::vector<Call> g_calls;

// The two values read here match the two labels registered below. With a shorter list of states,
// values[1] would lie outside what the test asked for.
void Remember(int a1, int a2, int a3, int a4, int a5, int a6, double *values) {
  g_calls.push_back({{a1, a2, a3, a4, a5, a6}, {values[0], values[1]}});
  values[0] = -1.0;  // a copy: the states do not change
}

TEST_F(RegisterTest, CallbacksHearOfAppliedLabels) {
  g_calls.clear();
  // The two arrays run in parallel, label i belonging to state pointer i, and a null ends each of
  // them.
  const char *labels[] = {"P0", "P1", nullptr};
  double *states[] = {State(3), State(4), nullptr};
  requestCallbackAfterChanges(system_, labels, Remember, 1, 2, 3, 4, 5, 6, states, "cb");
  declareRegisterVariable(system_, "P0", State(3), 0, "p0");
  setRegisterValue(system_, "P9", 1.0, 0, "other");
  Apply(0);
  EXPECT_TRUE(g_calls.empty());  // no request matched its labels

  freeRegister();
  requestCallbackAfterChanges(system_, labels, Remember, 1, 2, 3, 4, 5, 6, states, "cb");
  declareRegisterVariable(system_, "P0", State(3), 0, "p0");
  setRegisterValue(system_, "P0", 2.5, 0, "set");
  setRegisterValue(system_, "P1", 3.5, 0, "no variable");
  Apply(0);
  // One call covers the whole label list. P1 has a request but no declared variable, so its state
  // keeps 10 + 4 = 14.0, yet its value is still passed along with the new 2.5 of P0.
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].arguments, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(g_calls[0].values, (std::vector<double>{2.5, 14.0}));
  EXPECT_EQ(system_->states[3], 2.5);
}

TEST_F(RegisterTest, AddressThatIsNotAStateIsNeverTargeted) {
  double notAState = 1.0;
  declareRegisterVariable(system_, "P0", &notAState, 0, "outside");
  // A pointer outside the states array is accepted but gets the index -1. The request then finds
  // no target although the label matches, and its at-least-once flag turns that into a fatal exit.
  EXPECT_EQ(getSvreg(system_)->stateIndex[0], -1);
  setRegisterValue(system_, "P0", 2.0, registerSetReadAtLeastOnce(0), "req");
  TVK_EXPECT_EXIT_CODE(Apply(0), 1);
  EXPECT_EQ(notAState, 1.0);
  EXPECT_NE(Out().find("no target found (error)\n"), std::string::npos);
}

TEST_F(RegisterTest, RegisterLivesInItsSlotUntilTheEndOfTheRun) {
  declareRegisterVariable(system_, "P0", State(0), 0, "p0");
  // The register hangs in a named property slot of the system record, and the end-of-run call must
  // leave that slot null so that no pointer to the old register remains.
  const int slot = TvkGetPropertyIndex("INITIAL_STATE_REGISTER");
  EXPECT_EQ(system_->propertySlots[slot], getIsreg(system_));
  EXPECT_EQ(getSvreg(system_)->count, 1);
  EXPECT_EQ(getOwreg(system_)->count, 0);
  EXPECT_EQ(getCbreg(system_)->count, 0);
  TvkCallAtEnd(0);
  EXPECT_EQ(system_->propertySlots[slot], nullptr);

  // With 1 as second argument the copy is released by the end-of-run call, so the test must not
  // free it. With 0 the caller owns the copy and frees it. A null text gives an empty heap string,
  // not null.
  char *kept = getCopyOfString("text", 1);
  EXPECT_STREQ(kept, "text");
  TvkCallAtEnd(0);  // frees the copy (LeakSanitizer checks it)
  char *own = getCopyOfString(nullptr, 0);
  EXPECT_STREQ(own, "");
  std::free(own);
}
}  // namespace
