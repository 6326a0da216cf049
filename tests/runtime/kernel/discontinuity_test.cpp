// The discontinuity protocol between submodels and integrators: requests of
// fake submodels run through the model function's calling order and merged
// by resdis, timed and smooth events, samples, panic step reductions and the
// cold-start test.
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/runtime/kernel/services_fixture.h"

namespace {
using tvktest::KernelTest;

// One submodel call: it reads the old flag and may raise the new one or set
// its own flag argument directly.
struct FakeSubmodel {
  const char *name;
  int instance;
  std::function<void(int *flag)> run;
};

// A model evaluation in the order every generated model function follows.
int Evaluate(int f, double t, const std::vector<FakeSubmodel> &submodels) {
  int accumulated = f, reference = f, working = f, stepReductionReported = 0;
  getredstep();
  if (f == 2) SetSimTime(t);
  SetTimeAtThisStep(t);
  for (const FakeSubmodel &sub : submodels) {
    disini_(&working);
    sub.run(&working);
    if (working <= 2) working = getnfg_();
    if (accumulated == 5) continue;  // the linearisation's perturbation step
    if (reference != 5)
      resdis(&accumulated, &working, &reference, sub.name, sub.instance, &stepReductionReported);
  }
  return accumulated;
}

const int kOne = 1;
const int kZero = 1 - 1;

FakeSubmodel Locate(const char *name = "LOC01", int instance = 1) {
  return {name, instance, [](int *) { disloc_(&kOne); }};
}
FakeSubmodel HandleAtEnd(const char *name = "HAN01", int instance = 1) {
  return {name, instance, [](int *) { dishan_(&kOne, &kOne); }};
}
FakeSubmodel Timed(double t, const char *name = "TIM01", int instance = 1) {
  return {name, instance, [t](int *) { distim_(&t); }};
}
FakeSubmodel SmoothTimed(double t, const char *name = "SMO01", int instance = 1) {
  return {name, instance, [t](int *) { sdistim_(&t); }};
}
FakeSubmodel Sample(double t, const char *name = "SAM01", int instance = 1) {
  return {name, instance, [t](int *) { tvksample_(&t); }};
}
FakeSubmodel PanicStep(const char *name = "PAN01", int instance = 1) {
  return {name, instance, [](int *) { stepdn_(); }};
}
FakeSubmodel Quiet(const char *name = "QUI01", int instance = 1) {
  return {name, instance, [](int *) {}};
}
FakeSubmodel Direct(int value, const char *name = "DIR01", int instance = 1) {
  return {name, instance, [value](int *flag) { *flag = value; }};
}

class DiscontinuityTest : public tvktest::SystemTest<2, 4, 2> {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    ring_ = &system_->discontinuityHandling->messages;
    system_->firstCall = 0;  // the model's first evaluation is over
    // The previous accepted step ended at 1.0; the evaluation is at 2.0.
    setfinaltime_(10.0);
    SetTimeAtLastStep(1.0);
  }

  // Kind and name of the ring message at a position.
  std::pair<int, std::string> Message(int position) {
    char text[TVK_DISC_INFO_TEXT_SIZE];
    char name[TVK_DISC_INFO_NAME_SIZE] = "";
    int kind = -1, instance = -1;
    GetDiscInfoFromList(position, text, &kind, name, &instance);
    return {kind, std::string(name) + "/" + std::to_string(instance)};
  }

  MessageRing *ring_ = nullptr;
};

double TwoBelow(double t) { return std::nextafter(std::nextafter(t, -INFINITY), -INFINITY); }

struct ProtocolCase {
  const char *what;
  int evaluationFlag;
  std::vector<FakeSubmodel> submodels;
  int mergedFlag;
  // Kind and "name/instance" of every ring message, oldest first.
  std::vector<std::pair<int, std::string>> messages;
};

TEST_F(DiscontinuityTest, RequestsOfSubmodelsReachTheMergedFlag) {
  const std::vector<ProtocolCase> cases = {
      {"located switch", 2, {Quiet(), Locate("PLMPIV00", 3), Quiet()}, 3, {{0, "PLMPIV00/3"}}},
      {"located switch in a normal evaluation is not recorded", 1, {Locate()}, 1, {}},
      {"located switch while branches are free", 0, {Locate()}, 0, {}},
      {"handled-at-end switch", 2, {HandleAtEnd("SQW00", 2)}, 4, {{0, "SQW00/2"}}},
      {"locate wins over handle-at-end",
       2,
       {HandleAtEnd(), Locate()},
       3,
       {{0, "HAN01/1"}, {0, "LOC01/1"}}},
      {"handle-at-end does not replace locate",
       2,
       {Locate(), HandleAtEnd()},
       3,
       {{0, "LOC01/1"}, {0, "HAN01/1"}}},
      {"timed event inside the step", 2, {Timed(1.5, "T000", 1)}, 6, {{0, "T000/1"}}},
      {"timed event beyond the step only moves the future time", 2, {Timed(3.0)}, 2, {}},
      {"timed event overrides a located switch",
       2,
       {Locate(), Timed(1.5)},
       6,
       {{0, "LOC01/1"}, {0, "TIM01/1"}}},
      {"located switch does not override a timed event",
       2,
       {Timed(1.5), Locate()},
       6,
       {{0, "TIM01/1"}, {0, "LOC01/1"}}},
      {"smooth timed request is a timed request by default",
       2,
       {SmoothTimed(1.5)},
       6,
       {{0, "SMO01/1"}}},
      {"sample time", 2, {Sample(1.75)}, 2, {}},
      {"perturbation flag 5 overrides 6",
       2,
       {Timed(1.5), Direct(5)},
       5,
       {{0, "TIM01/1"}, {0, "DIR01/1"}}},
      {"once 5 is merged the rest is the perturbation step",
       2,
       {Direct(5), Timed(1.5)},
       5,
       {{0, "DIR01/1"}}},
      {"5 does not override a located switch",
       2,
       {Locate(), Direct(5)},
       3,
       {{0, "LOC01/1"}, {0, "DIR01/1"}}},
      {"5 overrides handle-at-end",
       2,
       {HandleAtEnd(), Direct(5)},
       5,
       {{0, "HAN01/1"}, {0, "DIR01/1"}}},
      {"7 is accepted and not merged", 2, {Direct(7)}, 2, {{0, "DIR01/1"}}},
      {"panic step reduction freezes the evaluation",
       2,
       {Locate(), PanicStep("PNJ0002", 4), Timed(1.5)},
       3,
       {{0, "LOC01/1"}, {1, "PNJ0002/4"}}},
      {"panic step reduction first", 2, {PanicStep(), Locate()}, 2, {{1, "PAN01/1"}}},
      {"panic step reduction in a normal evaluation",
       1,
       {PanicStep(), Direct(3)},
       1,
       {{1, "PAN01/1"}}},
  };
  for (const ProtocolCase &c : cases) {
    SCOPED_TRACE(c.what);
    InitDiscontinuityHandling(system_);
    SetTimeAtLastStep(1.0);
    const int merged = Evaluate(c.evaluationFlag, 2.0, c.submodels);
    EXPECT_EQ(merged, c.mergedFlag);
    ASSERT_EQ(ring_->count, int(c.messages.size()));
    for (int i = 0; i < ring_->count; ++i) EXPECT_EQ(Message(i), c.messages[size_t(i)]);
  }
}

TEST_F(DiscontinuityTest, MergeRulesOfResdis) {
  DisableMessages();  // merging alone: no event times are looked up
  struct Merge {
    int accumulated, flag, merged;
  };
  const Merge table[] = {
      {2, 3, 3}, {4, 3, 3}, {5, 3, 3}, {6, 3, 6}, {8, 3, 8}, {2, 4, 4}, {3, 4, 3},
      {5, 4, 5}, {6, 4, 6}, {8, 4, 8}, {2, 5, 5}, {3, 5, 3}, {4, 5, 5}, {6, 5, 5},
      {8, 5, 5}, {2, 6, 6}, {3, 6, 6}, {5, 6, 6}, {8, 6, 6}, {2, 8, 8}, {3, 8, 8},
      {5, 8, 8}, {6, 8, 8}, {2, 7, 2}, {3, 7, 3}, {6, 7, 6}, {2, 2, 2}, {3, 2, 3},
  };
  for (const Merge &m : table) {
    int accumulated = m.accumulated, flag = m.flag, reported = 0;
    const int reference = 2;
    resdis(&accumulated, &flag, &reference, "X", 1, &reported);
    EXPECT_EQ(accumulated, m.merged) << m.accumulated << " + " << m.flag;
    // The working flag goes back to the reference after a merge and is
    // left alone at or below 2.
    EXPECT_EQ(flag, m.flag <= 2 ? m.flag : reference);
  }
  EXPECT_EQ(ring_->count, 0);
}

TEST_F(DiscontinuityTest, EventsAreStampedAndLocatedInTime) {
  // A timed event: its message sits two doubles below the event time, other
  // messages carry the evaluation time.
  EXPECT_EQ(Evaluate(2, 2.0, {Locate(), Timed(1.0 + 0.25)}), 6);
  EXPECT_EQ(GetTimeDiscon(), 1.25);
  EXPECT_EQ(ring_->times[0], 2.0);
  EXPECT_EQ(ring_->times[1], TwoBelow(1.25));
  EXPECT_LT(ring_->times[1], 1.25);

  // A sample request is kept for the step and found by the integrator.
  EXPECT_EQ(Evaluate(2, 2.0, {Sample(1.8), Sample(1.6)}), 2);
  EXPECT_EQ(get_sample_time(), 1.6);
  EXPECT_EQ(is_sample_in_step(1.0, 2.0), 1);
  EXPECT_EQ(is_sample_in_step(1.7, 2.0), 0);
  // At the sample time the submodel is told so.
  set_is_sample_time();
  SetTimeAtThisStep(1.6);
  const double t = 1.6;
  EXPECT_EQ(tvksample_(&t), 1);
  clear_is_sample_time();
  EXPECT_EQ(get_sample_time(), std::numeric_limits<double>::infinity());
}

TEST_F(DiscontinuityTest, MessageOfAnInputChangeNamesTheModelInput) {
  SignalInputChange();
  int flag = 2;
  disini_(&flag);
  SetTimeAtThisStep(2.0);
  // With the input-change mark, a smooth timed request becomes a timed event
  // at the double just above the last step.
  const double ignored = 1.9;
  sdistim_(&ignored);
  EXPECT_EQ(getnfg_(), 6);
  EXPECT_EQ(GetTimeDiscon(), std::nextafter(1.0, 2.0));
  int accumulated = 2, working = 6;
  const int reference = 2;
  int reported = 0;
  resdis(&accumulated, &working, &reference, "SOURCE", 1, &reported);
  EXPECT_EQ(accumulated, 6);
  EXPECT_EQ(working, 2);
  EXPECT_EQ(Message(0),
            std::make_pair(int(TVK_DISC_INPUT_CHANGE), std::string("MODEL_INPUT_CHANGE/0")));
  EXPECT_STREQ(ring_->names[ring_->order[0]], "DYNAMIC_INPUT_CHANGE");
}

TEST_F(DiscontinuityTest, InputChangeMarkLastsUntilResetOrStabilizingRun) {
  ValidateRuntype(TVK_RUN_DYNAMIC);
  SignalInputChange();
  const double t = 1.5;
  int f = 1;
  disini_(&f);
  sdistim_(&t);  // outside a detection evaluation: nothing, the mark stays
  EXPECT_EQ(HasModelInputsChanged(), 1);
  ResetInputSignal();
  EXPECT_EQ(HasModelInputsChanged(), 0);

  // A stabilizing run drops the mark: the request is an ordinary one.
  ValidateRuntype(TVK_RUN_STABILIZING | TVK_RUN_DYNAMIC);
  SignalInputChange();
  SetTimeAtThisStep(2.0);
  f = 2;
  disini_(&f);
  sdistim_(&t);
  EXPECT_EQ(HasModelInputsChanged(), 0);
  EXPECT_EQ(getnfg_(), 6);
  EXPECT_EQ(GetTimeDiscon(), 1.5);
}

TEST_F(DiscontinuityTest, FlagOutsideTheAllowedRangeIsFatal) {
  struct Bad {
    int reference;
    int flag;
    int accumulated;
  };
  for (const Bad &b : {Bad{2, 1, 3}, Bad{2, 9, 2}, Bad{1, 0, 1}, Bad{0, -1, 0}}) {
    ClearCaptured();
    int accumulated = b.accumulated, flag = b.flag, reported = 0;
    TVK_EXPECT_EXIT_CODE(resdis(&accumulated, &flag, &b.reference, "BAD01", 1, &reported), 1);
    EXPECT_EQ(Err(), "Submodel has set discontinuity flag to incorrect value " +
                         std::to_string(b.flag) + "\nOld value was " +
                         std::to_string(b.accumulated) + "\nTerminating program\n\n");
  }
  // Through a whole evaluation: a submodel lowers the new flag to 1 in a
  // detection evaluation.
  ClearCaptured();
  const FakeSubmodel lowers{"LOW01", 1, [](int *) {
                              int *oldFlag = nullptr, *newFlag = nullptr;
                              GetFlagAddresses(&oldFlag, &newFlag);
                              *newFlag = 1;
                            }};
  TVK_EXPECT_EXIT_CODE(Evaluate(2, 2.0, {Locate(), lowers}), 1);
  EXPECT_NE(Err().find("incorrect value 1\nOld value was 3\n"), std::string::npos);
}

TEST_F(DiscontinuityTest, SubmodelRequestRules) {
  // disloc_ outside a detection evaluation changes nothing.
  int f = 1;
  disini_(&f);
  disloc_(&kOne);
  EXPECT_EQ(getnfg_(), 1);
  // In a detection evaluation a handle-at-end request becomes a locate
  // request; a zero request changes nothing.
  f = 2;
  disini_(&f);
  disloc_(&kZero);
  EXPECT_EQ(getnfg_(), 2);
  dishan_(&kOne, &kOne);
  EXPECT_EQ(getnfg_(), 4);
  dishan_(&kOne, &kOne);
  EXPECT_EQ(getnfg_(), 4);
  disloc_(&kOne);
  EXPECT_EQ(getnfg_(), 3);

  // discon_ works on any flag variable.
  int any = 2;
  discon_(&any, &kOne, &kZero);
  EXPECT_EQ(any, 3);
  any = 1;
  discon_(&any, &kOne, &kOne);
  EXPECT_EQ(any, 1);

  // disimp_: the stored branch follows while branches are free, a change is
  // a locate request in a detection evaluation.
  int stored = 0;
  f = 0;
  disini_(&f);
  EXPECT_EQ(disimp_(&kOne, &stored), 1);
  f = 2;
  disini_(&f);
  EXPECT_EQ(disimp_(&kZero, &stored), 1);
  EXPECT_EQ(getnfg_(), 3);

  // The flag addresses are those of the record.
  int *oldFlag = nullptr, *newFlag = nullptr;
  GetFlagAddresses(&oldFlag, &newFlag);
  EXPECT_EQ(oldFlag, &system_->discontinuityHandling->oldFlag);
  EXPECT_EQ(newFlag, &system_->discontinuityHandling->newFlag);
}

// Request sequences of one detection evaluation between the last step at 1
// and the evaluation at 2.
struct TimedCase {
  const char *what;
  int realDistim;
  std::vector<std::pair<char, double>> requests;  // 't' timed, 's' smooth
  int timedReported;
  double timedTime;
  int smoothReported;
  double smoothTime;
  std::vector<int> flagAfterEach;
};

TEST_F(DiscontinuityTest, EarliestEventOfTheStepWins) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<TimedCase> cases = {
      {"two timed, earlier first", 1, {{'t', 1.2}, {'t', 1.6}}, 1, 1.2, 0, 0, {6, 2}},
      {"two timed, later first", 1, {{'t', 1.6}, {'t', 1.2}}, 1, 1.2, 0, 0, {6, 6}},
      {"at the last step is ignored", 1, {{'t', 1.0}}, 0, 0, 0, 0, {2}},
      {"at the evaluation time is kept", 1, {{'t', 2.0}}, 1, 2.0, 0, 0, {6}},
      {"NaN changes nothing", 1, {{'t', nan}}, 0, 0, 0, 0, {2}},
      {"smooth is timed with realDistim", 1, {{'s', 1.5}, {'t', 1.5}}, 1, 1.5, 0, 0, {6, 2}},
      {"tie: timed first keeps timed", 0, {{'t', 1.5}, {'s', 1.5}}, 1, 1.5, 0, 0, {6, 2}},
      {"tie: smooth first gives way to timed", 0, {{'s', 1.5}, {'t', 1.5}}, 1, 1.5, 0, 0, {8, 6}},
      {"earlier smooth replaces timed", 0, {{'t', 1.5}, {'s', 1.4}}, 0, 0, 1, 1.4, {6, 8}},
      {"later smooth is dropped", 0, {{'t', 1.5}, {'s', 1.7}}, 1, 1.5, 0, 0, {6, 2}},
      {"second smooth keeps the earlier time", 0, {{'s', 1.3}, {'s', 1.7}}, 0, 0, 1, 1.3, {8, 8}},
      {"later timed does not replace smooth", 0, {{'s', 1.3}, {'t', 1.7}}, 0, 0, 1, 1.3, {8, 2}},
  };
  for (const TimedCase &c : cases) {
    SCOPED_TRACE(c.what);
    InitDiscontinuityHandling(system_);
    SetTimeAtLastStep(1.0);
    SetDistimFlag(&c.realDistim);
    SetTimeAtThisStep(2.0);
    for (size_t i = 0; i < c.requests.size(); ++i) {
      int f = 2;
      disini_(&f);
      const double t = c.requests[i].second;
      if (c.requests[i].first == 't')
        distim_(&t);
      else
        sdistim_(&t);
      EXPECT_EQ(getnfg_(), c.flagAfterEach[i]) << "request " << i;
    }
    const DiscontinuityHandling *d = system_->discontinuityHandling;
    EXPECT_EQ(d->timedReported, c.timedReported);
    EXPECT_EQ(d->smoothReported, c.smoothReported);
    if (c.timedReported) {
      EXPECT_EQ(GetTimeDiscon(), c.timedTime);
    }
    if (c.smoothReported) {
      EXPECT_EQ(GetTimeSmoothDiscon(), c.smoothTime);
      EXPECT_EQ(has_smooth_discon_been_declared(1.0, 2.0), 1);
      EXPECT_EQ(has_smooth_discon_been_declared(c.smoothTime + 0.01, 2.0), 0);
    }
  }
}

TEST_F(DiscontinuityTest, FutureEventsAndSmoothHandlingSwitches) {
  SetTimeAtThisStep(2.0);
  int f = 2;
  disini_(&f);
  const double later = 5.0, sooner = 4.0, muchLater = 8.0;
  distim_(&later);
  distim_(&muchLater);
  EXPECT_EQ(getnfg_(), 2);
  EXPECT_EQ(GetFutureTimeDiscon(), 5.0);
  distim_(&sooner);
  EXPECT_EQ(GetFutureTimeDiscon(), 4.0);
  EXPECT_DOUBLE_EQ(EstimateNumberOfSteps(2.0, 0.5), 4.0);
  EXPECT_EQ(EstimateNumberOfSteps(4.0, 0.5), 0.0);
  // The next accepted step moves the future time back to the final time.
  SetTimeAtLastStep(2.0);
  EXPECT_EQ(GetFutureTimeDiscon(), 10.0);

  // With smooth handling disabled a smooth request (realDistim 0) does
  // nothing; the next accepted step enables it again.
  const int off = 0;
  SetDistimFlag(&off);
  EXPECT_EQ(IsRealDistim(), 0);
  DisableSmoothFlag();
  SetTimeAtThisStep(3.0);
  disini_(&f);
  const double t = 2.5;
  sdistim_(&t);
  EXPECT_EQ(getnfg_(), 2);
  SetTimeAtLastStep(2.0);
  SetTimeAtThisStep(3.0);
  disini_(&f);
  sdistim_(&t);
  EXPECT_EQ(getnfg_(), 8);

  // Requests outside a detection evaluation are not recorded.
  SetTimeAtThisStep(3.0);
  f = 1;
  disini_(&f);
  distim_(&t);
  sdistim_(&t);
  EXPECT_EQ(getnfg_(), 1);
  EXPECT_EQ(system_->discontinuityHandling->timedReported, 0);
}

TEST_F(DiscontinuityTest, MissingEventTimesAreFatal) {
  TVK_EXPECT_EXIT_CODE(GetTimeDiscon(), 1);
  EXPECT_EQ(Err(),
            "Utility GetTimeDiscon reports the following error:\n"
            "Request for time of discontinuity when none has been reported.\n"
            "This error is fatal.\n");
  ClearCaptured();
  TVK_EXPECT_EXIT_CODE(GetTimeSmoothDiscon(), 1);
  EXPECT_EQ(Err(),
            "Utility GetTimeSmoothDiscon reports the following error:\n"
            "Request for time of smooth discontinuity when none has been reported.\n"
            "This error is fatal.\n");
  // A submodel that sets 6 itself without reporting a time.
  ClearCaptured();
  TVK_EXPECT_EXIT_CODE(Evaluate(2, 2.0, {Direct(6)}), 1);
  EXPECT_NE(Err().find("Request for time of discontinuity"), std::string::npos);
}

TEST_F(DiscontinuityTest, PanicStepDownsAreCountedOncePerEvaluationTime) {
  SetTimeAtThisStep(2.0);
  stepdn_();
  stepdn_();
  stepdn_();
  EXPECT_EQ(GetPanicStepDowns(), 1);
  EXPECT_EQ(getredstep(), 1);
  EXPECT_EQ(getredstep(), 0);
  SetTimeAtThisStep(1.5);  // going back in time is not a new request
  stepdn_();
  EXPECT_EQ(GetPanicStepDowns(), 1);
  SetTimeAtThisStep(2.5);
  stepdn_();
  EXPECT_EQ(GetPanicStepDowns(), 2);
  // The next evaluation drops a pending request before its submodels run.
  EXPECT_EQ(Evaluate(2, 3.0, {Locate()}), 3);
}

TEST_F(DiscontinuityTest, ColdStartNeedFollowsTheRecordedFormula) {
  const double stored[] = {1.0, -2.0, 0.0};
  int coldStart = 7;
  // The first two step calls leave the flag alone.
  CheckIfColdStartNeed(stored, stored, 3, 0, &coldStart);
  CheckIfColdStartNeed(stored, stored, 3, 1, &coldStart);
  EXPECT_EQ(coldStart, 7);
  CheckIfColdStartNeed(stored, stored, 3, 2, &coldStart);
  EXPECT_EQ(coldStart, 0);
  // stored + (stored - incoming) / 5 equals incoming only for equal values:
  // even a change by one unit in the last place asks for a cold start.
  const double tiny[] = {1.0, -2.0, std::nextafter(0.0, 1.0)};
  CheckIfColdStartNeed(stored, tiny, 3, 5, &coldStart);
  EXPECT_EQ(coldStart, 1);
  const double ulp[] = {std::nextafter(1.0, 2.0), -2.0, 0.0};
  CheckIfColdStartNeed(stored, ulp, 3, 5, &coldStart);
  EXPECT_EQ(coldStart, 1);
  const double withNan[] = {1.0, std::nan(""), 0.0};
  CheckIfColdStartNeed(stored, withNan, 3, 5, &coldStart);
  EXPECT_EQ(coldStart, 1);
  // Only the first n values count.
  CheckIfColdStartNeed(stored, ulp + 1, 0, 5, &coldStart);
  EXPECT_EQ(coldStart, 0);
}

TEST_F(DiscontinuityTest, EndOfRunClearsTheRecord) {
  SetTimeAtThisStep(2.0);
  SignalInputChange();
  stepdn_();
  FlushMessage(0, "A", 1);
  DisableMessages();
  TvkCallAtEnd(0);
  const DiscontinuityHandling *d = system_->discontinuityHandling;
  EXPECT_EQ(d->inputsChanged, 0);
  EXPECT_EQ(d->stepDownRequested, 0);
  EXPECT_EQ(d->panicStepDowns, 0);
  EXPECT_EQ(d->noStepDownYet, 1);
  EXPECT_EQ(d->realDistim, 1);
  EXPECT_EQ(d->smoothEnabled, 1);
  EXPECT_EQ(d->messages.count, 0);
  EXPECT_EQ(d->messages.disabled, 0);
  for (int i = 0; i < TVK_RING_SIZE; ++i) EXPECT_EQ(d->messages.order[i], i);
}
}  // namespace
