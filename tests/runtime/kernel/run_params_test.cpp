#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/runtime/kernel/kernel_fixture.h"

namespace {
using tvktest::KernelTest;

TEST_F(KernelTest, SimFileFillsTheRunParameters) {
  WriteFile("m.sim", "0 10 0.01 1e30 1e-5 0.001 2 0\r\n0 0 0 0 8\t0 0 0 5 0 trailing words\n");
  RunParams p{};
  char error[512] = "";
  ASSERT_EQ(readsimfile(&p, Path("m.sim").c_str(), error), 1);
  EXPECT_EQ(p.startTime, 0.0);
  EXPECT_EQ(p.finalTime, 10.0);
  EXPECT_EQ(p.printInterval, 0.01);
  EXPECT_EQ(p.maxTimeStep, 1e30);
  EXPECT_EQ(p.tolerance, 1e-5);
  EXPECT_EQ(p.fixedStep, 0.001);
  EXPECT_EQ(p.fixedStepOrder, 2);
  EXPECT_EQ(p.runType, 8);
  EXPECT_EQ(p.printFlags, 5);
  EXPECT_EQ(p.laMode, 0);
  EXPECT_STREQ(error, "");
}

TEST_F(KernelTest, BadSimFilesAreRejectedWholeAndLeaveTheRecord) {
  const struct {
    const char *content;
    const char *why;
  } cases[] = {
      {"0 10 0.01 1e30 1e-5 0.001 2 0 0 0 0 0 8 0 0 0 5", "17 values"},
      {"", "empty"},
      {"0 10 0.01 1e30 1e-5 0.001 2 0 0 0 0 0 8 0 x 0 5 0", "an integer that is not a number"},
      {"0 10 0.01 1e30 abc 0.001 2 0 0 0 0 0 8 0 0 0 5 0", "a real that is not a number"},
      {"0 10 0.01 1e30 1e-5 0.001 2 0 0 0 0 0 8.5 0 0 0 5 0", "a fraction in an integer"},
      {"0 10 0.01 1e30 1e-5 0.001 2 0 0 0 0 0 99999999999 0 0 0 5 0", "an integer out of range"},
  };
  for (const auto &c : cases) {
    WriteFile("bad.sim", c.content);
    RunParams p{};
    p.finalTime = 77.0;
    char error[512] = "";
    EXPECT_EQ(readsimfile(&p, Path("bad.sim").c_str(), error), 0) << c.why;
    EXPECT_EQ(std::string(error), "Unable to read file " + Path("bad.sim") + "\n") << c.why;
    EXPECT_EQ(p.finalTime, 77.0) << c.why;
  }
  char error[512] = "";
  RunParams p{};
  EXPECT_EQ(readsimfile(&p, Path("missing.sim").c_str(), error), 0);
  EXPECT_EQ(std::string(error), "Unable to open file " + Path("missing.sim") + "\n");
  EXPECT_EQ(Out() + Err(), "");  // the reader itself prints nothing
}

TEST_F(KernelTest, FixedStepOrderIsTruncatedTowardZero) {
  for (auto [text, order] : {std::pair{"2.9", 2}, std::pair{"-1.5", -1}}) {
    WriteFile("o.sim", std::string("0 1 0.1 1 1e-3 0.1 ") + text + " 0 0 0 0 0 8 0 0 0 0 0");
    RunParams p{};
    ASSERT_EQ(readsimfile(&p, Path("o.sim").c_str(), nullptr), 1);
    EXPECT_EQ(p.fixedStepOrder, order) << text;
  }
}

TEST_F(KernelTest, SimValuesFromTwoTexts) {
  char reals[] = "0 10 0.01 1e30 1e-5 0.001 2 0.5";
  char ints[] = "1 2 3 4 8 0 0 1 7 1";
  char *texts[] = {reals, ints};
  RunParams p{};
  ASSERT_EQ(readsimfromchararrays(&p, texts, 2), 1);
  EXPECT_EQ(p.laPeriod, 0.5);
  EXPECT_EQ(p.errorType, 1);
  EXPECT_EQ(p.minDisHandling, 1);
  EXPECT_EQ(p.laMode, 1);
  EXPECT_EQ(readsimfromchararrays(&p, texts, 1), 0);
  char shortInts[] = "1 2 3";
  char *bad[] = {reals, shortInts};
  EXPECT_EQ(readsimfromchararrays(&p, bad, 2), 0);
}

TEST_F(KernelTest, RegistrationKeepsTimesUnlessTheIntervalIsValid) {
  RegisterRunParams(0, 1e-4, 0, 0, 0, 0, 8, 2, 0.1, 0.0, 0.0, 5.0);
  EXPECT_EQ(getfinaltime_(), 100.0);
  EXPECT_EQ(getstarttime_(), 0.0);
  RegisterRunParams(0, 1e-4, 0, 0, 0, 0, 8, 2, 0.1, 1.0, 3.0, 5.0);
  EXPECT_EQ(getstarttime_(), 1.0);
  EXPECT_EQ(getfinaltime_(), 3.0);
  EXPECT_EQ(gettinc_(), 0.1 * (1.0 + 10.0 * 0x1p-52));
  double h = 9.0;
  CheckMaxStep(&h);
  EXPECT_EQ(h, 5.0);
}

TEST_F(KernelTest, MaximumStepOnlyDecreases) {
  double h = 0.5;
  EXPECT_EQ(setmaxstep_(&h), 1);
  h = 1.0;
  EXPECT_EQ(setmaxstep_(&h), 0);
  double big = 3.0;
  CheckMaxStep(&big);
  EXPECT_EQ(big, 0.5);
  h = 0.0;
  EXPECT_EQ(setmaxstep_(&h), -1);
  EXPECT_EQ(Err(), "Invalid value for maximum time step in setmaxstep\n");
}

TEST_F(KernelTest, ToleranceMappingByErrorType) {
  double tol = 1e-4;
  int type = 1;
  setintol_(&tol, &type);
  double a = -1, r = -1;
  MapToleranceWithError(&a, &r, 1);
  EXPECT_EQ(a, 1e-16);
  EXPECT_EQ(r, 1e-4);
  MapToleranceWithError(&a, &r, 0);
  EXPECT_EQ(a, 1e-4);
  EXPECT_EQ(r, 1e-4);
  MapToleranceWithError(&a, &r, 2);
  EXPECT_EQ(a, 1e-4);
  EXPECT_EQ(r, 0.0);
  a = r = -7;
  MapToleranceWithError(&a, &r, 3);
  EXPECT_EQ(a, -7);
  EXPECT_EQ(r, -7);
  // Invalid registrations change nothing.
  double zero = 0.0;
  int bad = 5;
  setintol_(&zero, &type);
  setintol_(&tol, &bad);
  EXPECT_EQ(
      Err(),
      "Invalid value for error tolerance in setintol\nInvalid value error test in setintol\n");

  RunParams p{};
  p.tolerance = 1e-3;
  for (auto [errType, absTol, relTol] :
       {std::tuple{0, 1e-3, 1e-3}, std::tuple{1, 1e-16, 1e-3}, std::tuple{2, 1e-3, 0.0}}) {
    p.errorType = errType;
    tvkSetupTolerance(&p);
    EXPECT_EQ(p.absTolerance, absTol);
    EXPECT_EQ(p.relTolerance, relTol);
  }
}

TEST_F(KernelTest, UnregisteredToleranceComesFromTheRunParameters) {
  MakeSystem(2, 2, 2);
  system_->runParams->tolerance = 2e-6;
  system_->runParams->errorType = 0;
  double a = 0, r = 0, h = 1e9;
  CheckSimParams(&a, &r, &h);
  EXPECT_EQ(a, 2e-6);
  EXPECT_EQ(r, 2e-6);
  EXPECT_EQ(h, 1e9);  // below the global maximum step: unchanged
}

TEST_F(KernelTest, PerStateErrorModeOverridesTheRegisteredType) {
  MakeSystem(8, 8, 8);
  RegisterRunParams(0, 1e-3, 0, 0, 0, 0, 8, 2, 0.1, 0, 0, 1);
  EnforceErrorMode_(&system_->states[5], 2);
  double a[8], r[8];
  EXPECT_EQ(AssignTolerances(a, r, 8), 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(a[i], 1e-3) << i;
    EXPECT_EQ(r[i], i == 5 ? 0.0 : 1e-3) << i;
  }
  double notAState = 0;
  TVK_EXPECT_EXIT_CODE(EnforceErrorMode_(&notAState, 0), 1);
  EXPECT_EQ(Err(),
            "Unable to locate given variable in state array\n"
            "while trying to enforce error test mode.\n");
  ClearCaptured();
  TVK_EXPECT_EXIT_CODE(EnforceErrorMode_(&system_->states[1], 4), 1);
  EXPECT_EQ(Err(),
            "Trying to enforce invalid mode for error test and var. rank 1.\n"
            "Valid values are 0:mixed, 1:relative, 2:absolute.\n");
  // The arrays go at the end of the run.
  TvkCallAtEnd(0);
  EXPECT_EQ(AssignTolerances(a, r, 8), 8);
  EXPECT_EQ(r[5], 1e-3);
}

TEST_F(KernelTest, OutputTimeIsRealignedAfterAnIntervalChange) {
  recordtinc_(0.1);
  double tinc = 0, tout = 1.0;
  UpgradeTout(0.0, &tinc, &tout, 0.0);
  EXPECT_EQ(tinc, gettinc_());
  EXPECT_NEAR(tout, 0.1, 1e-12);
  // Realigned once: a second call changes nothing.
  tout = 1.0;
  UpgradeTout(0.0, &tinc, &tout, 0.0);
  EXPECT_EQ(tout, 1.0);
  recordtinc_(0.0);
  TVK_EXPECT_EXIT_CODE(UpgradeTout(0.0, &tinc, &tout, 0.0), 1);
  EXPECT_EQ(Err(), "\nIllegal communication interval detected (0).\nValue should be positive.\n");
}

// Output times are summed, each the last plus the interval the integrator
// passes (recorded, 10 machine epsilons larger), and the final time is the
// last: a sum within its drift of the final time is the final time (a
// million intervals' sum is 7.9e-12 off), and a final time between two sums
// comes after the last sum before it; none follows it within an interval.
TEST_F(KernelTest, OutputTimesAreSummedAndEndAtTheFinalTime) {
  recordtinc_(1e-6);
  const double recorded = gettinc_();
  ASSERT_EQ(recorded, 1e-6 * (1.0 + 10.0 * tvk::KernelMachineEpsilon()));
  StartOutputTimes(0.0, 1.0);
  double tout = 0.0, summed = 0.0;
  int rows = 0;
  while (tout < 1.0) {
    tout = NextOutputTime(tout, recorded);
    summed += recorded;
    ++rows;
    if (tout < 1.0) {
      ASSERT_EQ(tout, summed) << rows;
    }
  }
  EXPECT_EQ(rows, 1000000);
  EXPECT_EQ(tout, 1.0);
  EXPECT_GT(std::fabs(summed - 1.0), 1e-12) << "the sum drifts";

  // The drifts of the runs: short of the final time (two rows a
  // rounding apart) and past it (no row at the final time).
  for (const double interval : {2e-4, 1e-4}) {
    const double finalTime = interval == 2e-4 ? 2.0 : 4.0;
    recordtinc_(interval);
    StartOutputTimes(0.0, finalTime);
    double last = 0.0, t = 0.0;
    int count = 0;
    while (t < finalTime) {
      last = t;
      t = NextOutputTime(t, gettinc_());
      ++count;
    }
    EXPECT_EQ(t, finalTime) << interval;
    EXPECT_EQ(count, static_cast<int>(std::lround(finalTime / interval))) << interval;
    // An interval before it, to the sum's drift (4e-12 s at 1e-4 s), not a
    // rounding.
    EXPECT_NEAR(finalTime - last, interval, 1e-6 * interval) << interval;
  }

  // A final time between two sums, and from a start of its own.
  recordtinc_(0.1);
  StartOutputTimes(2.0, 2.35);
  std::vector<double> times;
  for (double t = 2.0; t < 2.35;) times.push_back(t = NextOutputTime(t, gettinc_()));
  ASSERT_EQ(times.size(), 4u);
  EXPECT_EQ(times[0], 2.0 + gettinc_());
  EXPECT_EQ(times[2], times[1] + gettinc_());
  EXPECT_EQ(times[3], 2.35);
  // After the final time there is none within an interval: the solvers
  // write rows up to the final time plus one interval.
  EXPECT_GT(NextOutputTime(2.35, gettinc_()), 2.35 + gettinc_());
  // An interval other than the recorded one is summed as given.
  EXPECT_EQ(NextOutputTime(2.05, 0.02), 2.05 + 0.02);
  // A final time raised after its row was written: the output times go on
  // on their grid, with the sum the old final time took the place of.
  EXPECT_EQ(SetOutputFinalTime(3.0, NextOutputTime(2.35, gettinc_()), gettinc_()),
            times[2] + gettinc_());
  EXPECT_EQ(NextOutputTime(2.35, gettinc_()), 2.35 + gettinc_());
}

// A continuation's output times go on from the last one of the run it
// continues. One of a run from 0 stopped there (on the grid from 0 within
// its drift) is a sum from 0 that has drifted: the continued sums are the
// uninterrupted run's, and the one that ends there a drift before the final
// time is the final time (tossvik's file of 0.04 s records cut after
// 38,070 and continued to 1,600 s wrote 1599.9999999991251 and 1600). A
// start off that grid (a run that ended at a final time of its own) keeps
// its sums: the last one, 0.02 s before the final time, is no drift of it
// (a control).
TEST_F(KernelTest, AContinuationsOutputTimesEndAtTheFinalTimeAsTheUninterruptedRunsDo) {
  MakeSystem(1, 1, 1);
  recordtinc_(0.04);
  const double interval = gettinc_();
  ValidateRuntype(TVK_RUN_DYNAMIC);
  StartOutputTimes(0.0, 1600.0);
  std::vector<double> whole = {0.0};
  while (whole.back() < 1600.0) whole.push_back(NextOutputTime(whole.back(), interval));
  ASSERT_EQ(whole.size(), 40001u);
  ValidateRuntype(TVK_RUN_DYNAMIC | TVK_RUN_CONTINUATION);
  StartOutputTimes(whole[38069], 1600.0);
  std::vector<double> times = {whole[38069]};
  while (times.back() < 1600.0) times.push_back(NextOutputTime(times.back(), interval));
  ASSERT_EQ(times.size(), 40001u - 38069u);
  for (std::size_t k = 0; k < times.size(); ++k) EXPECT_EQ(times[k], whole[38069 + k]) << k;
  EXPECT_NEAR(times[times.size() - 2], 1599.96, 1e-8);
  // A continuation from a final time of its own, off the grid from 0.
  recordtinc_(0.1);
  ValidateRuntype(TVK_RUN_DYNAMIC | TVK_RUN_CONTINUATION);
  StartOutputTimes(1e6 + 0.55, 1e6 + 0.97);
  times = {1e6 + 0.55};
  while (times.back() < 1e6 + 0.97) times.push_back(NextOutputTime(times.back(), gettinc_()));
  ASSERT_EQ(times.size(), 6u);
  EXPECT_NEAR(times[4], 1e6 + 0.95, 1e-9);
  EXPECT_EQ(times[5], 1e6 + 0.97);
}

// The margin within which the solvers take an output time and a time near t
// for one time. Relative to |t|, it moves a negative time the same way as a
// positive one (a time multiplied by a number just below 1 moves up when
// negative: the margin pointed the wrong way), it is 0 at t = 0, and from
// large times it stays a small part of the print interval (1e-12 of 1e6 is
// a whole interval of 1e-6 s) while still holding a few roundings of t.
TEST_F(KernelTest, TheTimeMarginIsRelativeToTheMagnitudeOfTheTime) {
  const double eps = tvk::KernelMachineEpsilon();
  for (const double t : {7.0, -7.0, 1.0, -1.0, 0.35, -0.35, 1e-9, -1e-9}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(tvk::TimeMargin(t, 0.1), 1e-12 * std::fabs(t));
    EXPECT_LT(tvk::EarlierByMargin(t, 0.1), t);
    EXPECT_GT(tvk::LaterByMargin(t, 0.1), t);
    EXPECT_EQ(tvk::TimeMargin(-t, 0.1), tvk::TimeMargin(t, 0.1));
  }
  EXPECT_EQ(tvk::TimeMargin(0.0, 0.1), 0.0);
  EXPECT_EQ(tvk::EarlierByMargin(0.0, 0.1), 0.0);
  EXPECT_EQ(tvk::LaterByMargin(0.0, 0.1), 0.0);
  // From 1e6 at 1e-6 s: far below an interval, above a rounding of t.
  for (const double t : {1e6, -1e6}) {
    const double margin = tvk::TimeMargin(t, 1e-6);
    EXPECT_LE(margin, 1e-6 * 1e-6 + 8.0 * eps * 1e6);
    EXPECT_GE(margin, 8.0 * eps * 1e6);
    EXPECT_GT(tvk::LaterByMargin(t, 1e-6), std::nextafter(t, HUGE_VAL));
    EXPECT_LT(tvk::EarlierByMargin(t, 1e-6), std::nextafter(t, -HUGE_VAL));
  }
  // A time a rounding after t is within its margin, one 1e-6 s after it
  // (an interval) is not.
  EXPECT_LE(std::nextafter(1e6, 2e6), tvk::LaterByMargin(1e6, 1e-6));
  EXPECT_GT(1e6 + 1e-6, tvk::LaterByMargin(1e6, 1e-6));
  EXPECT_LE(std::nextafter(-1.0, 0.0), tvk::LaterByMargin(-1.0, 1e-6));
  EXPECT_GT(-1.0 + 1e-6, tvk::LaterByMargin(-1.0, 1e-6));
}

// A start a rounding before the final time is followed by the final time
// (not by a time beyond it, where no row is written).
TEST_F(KernelTest, AStartARoundingBeforeTheFinalTimeIsFollowedByIt) {
  recordtinc_(0.1);
  const double start = 1e6, finalTime = std::nextafter(std::nextafter(1e6, 2e6), 2e6);
  StartOutputTimes(start, finalTime);
  EXPECT_EQ(NextOutputTime(start, gettinc_()), finalTime);
  EXPECT_GT(NextOutputTime(finalTime, gettinc_()), finalTime + gettinc_());
}

// The output time one interval after a run's start time, t + interval
// rounded to the doubles near t, is no change of interval: from these start
// times (the stored end times of continuations that failed) it exceeds the
// interval by up to 2.4e-15 and was moved back onto t. A change of interval
// is still followed there.
TEST_F(KernelTest, OutputTimeOneIntervalAheadIsNotRealignedAtAnyStartTime) {
  const double uround = std::numeric_limits<double>::epsilon();
  for (double t : {3.0, 8.0, 9.0, 10.0, 12.0, 15.0, 20.0, 35.2, 1e6}) {
    SCOPED_TRACE(t);
    recordtinc_(0.002);
    double tinc = 0;
    const double next = t + gettinc_();
    double tout = next;
    UpgradeTout(t, &tinc, &tout, uround);
    EXPECT_EQ(tout, next);
    recordtinc_(0.001);
    tout = next;
    UpgradeTout(t, &tinc, &tout, uround);
    EXPECT_NEAR(tout - t, 0.001, 1e-12 * std::max(1.0, t));
  }
}

// The output times of a run from a later start are sums of the interval
// from it, and drift from the print grid: from 1.5 with 0.01 the one after
// a step ending at 2.4 is 2.41000000000001, 1e-14 more than 2.4 plus the
// interval (more than the rounding of t + interval). A step from the
// grid time or from the summed time before it, whose solver starts afresh,
// keeps that output time (it was moved back onto the row just sent); a
// change of interval is still followed.
TEST_F(KernelTest, TheDriftOfTheSummedOutputTimesIsNoChangeOfInterval) {
  const double uround = std::numeric_limits<double>::epsilon();
  for (double start : {0.7, 1.5, 2.3, 10.0, 123.4}) {
    SCOPED_TRACE(start);
    recordtinc_(0.01);
    const double interval = gettinc_();
    StartOutputTimes(start, start + 10.0);
    double sum = start;
    for (int k = 0; k < 1000; ++k) {
      const double next = NextOutputTime(sum, interval);
      for (double t : {start + 0.01 * k, sum}) {
        recordtinc_(0.01);
        double tinc = 0;
        double tout = next;
        UpgradeTout(t, &tinc, &tout, uround);
        ASSERT_EQ(tout, next) << "step " << k << " from " << t;
        recordtinc_(0.004);
        UpgradeTout(t, &tinc, &tout, uround);
        // Back by whole intervals of 0.004 to within one of t.
        ASSERT_NEAR(tout - t, 0.002, 1e-9) << "step " << k << " from " << t;
      }
      sum = next;
    }
  }
}

TEST_F(KernelTest, SmallRegistrations) {
  EXPECT_EQ(registertincmodifier_(), 1);
  EXPECT_EQ(registertincmodifier_(), 0);
  EXPECT_EQ(getAllowedConsRestarts(), 20);
  setAllowedConsRestarts(3);
  EXPECT_EQ(getAllowedConsRestarts(), 3);
  EnforceTVKInitStep(1e-4);
  EXPECT_EQ(getTVKInitStep(), 1e-4);
  EXPECT_EQ(Out(), "Setting time stepping initial value to 0.0001...\n");
  MakeSystem(1, 1, 1);
  EnableMinDisHan(system_);
  EXPECT_EQ(system_->runParams->minDisHandling, 1);
}

TEST_F(KernelTest, CosimulationOptionsFromLocalOrMasterSettings) {
  int settings[11] = {0, 2, 1, 0, 1, 1, 1, 0, 1, 1, 42};
  int options[8];
  const double times[3] = {0.5, 1e-3, 0.01};
  double out[3];
  setcosimrunparams(settings, options, times, out);
  const int expected[8] = {1, 0, 1, 1, 0, 0, 8 + 1 + 256 + 16, 42};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(options[i], expected[i]) << i;
  EXPECT_EQ(out[0], 0.01);
  EXPECT_EQ(out[1], 0.5);
  EXPECT_EQ(out[2], 1e-3);

  settings[0] = 1;
  MakeSystem(1, 1, 1);
  TVK_EXPECT_EXIT_CODE(setcosimrunparams(settings, options, times, out), 1);
  EXPECT_NE(Err().find("Impossible to load master run parameters"), std::string::npos);
  RegisterRunParams(2, 1e-5, 1, 1, 0, 1, 12, 2, 0.2, 0, 0, 0.05);
  setcosimrunparams(settings, options, times, out);
  const int master[8] = {2, 2, 1, 1, 1, 0, 8, 42};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(options[i], master[i]) << i;
  EXPECT_EQ(out[0], 0.05);
  EXPECT_EQ(out[1], 0.2);
  EXPECT_EQ(out[2], 1e-5);
}

TEST_F(KernelTest, VariableIndexFromItsTitleInTheSaveFlagFile) {
  MakeSystem(1, 3, 1);
  ConstructFileNames(system_, Path("m_").c_str(), nullptr);
  EXPECT_EQ(GetVarIndexFromTitle("MAS001", 1, "x"), -1);
  EXPECT_NE(Err().find("Unable to open '" + Path("m_.ssf") + "'\n"), std::string::npos);
  WriteFile("m_.ssf",
            "1 position MAS001 instance 1 x [m]\n0 velocity MAS001 instance 1 v [m/s]\n"
            "1 force PNJ0002 instance 12 f [N]\n");
  EXPECT_EQ(GetVarIndexFromTitle("MAS001", 1, "v"), 1);
  EXPECT_EQ(GetVarIndexFromTitle("PNJ0002", 12, "f"), 2);
  ClearCaptured();
  EXPECT_EQ(GetVarIndexFromTitle("PNJ0002", 1, "f"), -1);
  EXPECT_EQ(Err(), "\nUnable to find rank of variable ' PNJ0002 instance 1 f '\n");
}
}  // namespace
