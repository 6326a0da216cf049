// A host of our own: a program that loads a model library (dlopen) and drives
// it through its exports in the documented order (_setChannelsRedirector,
// TVKInitSizes, _setProviderHookC, _constructFileNames,
// _changeResultFileName, TVKSetFinalTime, OXTALInitModel, one TVKdoAStep or
// OXTALdoAStep2 per interval, OXTALTerminate, TVKSignalModelUnload), as a
// co-simulation host does, on models whose motion has a closed form:
//  - pushspring (explicit; it does not report the co-simulation sample time,
//    so only the integrator can end a step at its end time): a mass on a
//    spring pushed from 1.25 s on;
//  - slopeode and slopedae (explicit and implicit; generated-style code): two
//    masses on springs whose anchor steps at 0.5, 1, 2.5 and 3 s.
// Each stop is checked against the closed form, and so is every row: the rows
// a step sends are those of the print times it passed, at those times. The
// last section drives hosts that hand no results hook, for which a library
// writes the results file itself (the slope models and the examples tossvik
// and velmara).
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "tests/common/file_size_limit.h"
#include "tests/models/pushspring/pushspring_truth.h"
#include "tests/models/slope_truth.h"
#include "tests/template/outside_host.h"

namespace {

using namespace outsidehost;

// Largest distance from the closed form at tolerance 1e-7 over 3 s (measured
// up to 6.5e-5 m/s and 3.8e-6 m; 2.1e-4 m/s for the implicit model after the
// 430 restarts of the many small steps, each from order 1): a stop or a row
// a print interval off is off by up to 0.2 m/s and 0.01 m.
constexpr double kVelocityTolerance = 5e-4;
constexpr double kPositionTolerance = 2e-5;
// A row's time against its print time k x 0.01 (the running sum of the
// intervals drifts by roundings only).
constexpr double kRowTimeTolerance = 1e-9;
// Largest distance from the closed form (m/s or m) of a run at tolerance
// 1e-10 stepped a millisecond at a time that goes on with the solver.
constexpr double kContinuedTolerance = 2e-8;

// One checked variable: its slot and its closed-form value at t.
struct Checked {
  int slot;
  std::function<double(double)> truth;
  double tolerance;
};

struct ModelCase {
  const char *name;
  std::vector<Checked> checked;
};

ModelCase PushSpring() {
  return {
      "pushspring",
      {{pushtruth::kVelocity, [](double t) { return pushtruth::Motion(t).v; }, kVelocityTolerance},
       {pushtruth::kDisplacement, [](double t) { return pushtruth::Motion(t).x; },
        kPositionTolerance}}};
}

// The slope models with their anchor's first switch at `delay`, within the
// tolerances given.
ModelCase Slope(const char *name, double delay = slopetruth::kDelay,
                double velocityTolerance = kVelocityTolerance,
                double positionTolerance = kPositionTolerance) {
  using namespace slopetruth;
  return {
      name,
      {{kVelocity1, [delay](double t) { return Motion(Mass1(), t, delay).v; }, velocityTolerance},
       {kDisplacement1, [delay](double t) { return Motion(Mass1(), t, delay).x; },
        positionTolerance},
       {kVelocity2, [delay](double t) { return Motion(Mass2(), t, delay).v; }, velocityTolerance},
       {kDisplacement2, [delay](double t) { return Motion(Mass2(), t, delay).x; },
        positionTolerance}}};
}

ModelCase CaseNamed(const std::string &name) {
  return name == "pushspring" ? PushSpring() : Slope(name == "slopeode" ? "slopeode" : "slopedae");
}

// The model's checked variables at a stop against the closed form at t (of
// a run from `start`).
void ExpectState(Host &host, const ModelCase &model, double t, const std::string &where,
                 double start = 0.0) {
  for (const Checked &c : model.checked)
    EXPECT_NEAR(host.Value(c.slot), c.truth(t - start), c.tolerance)
        << where << ": variable " << c.slot << " at " << t;
}

// The model's checked variables, as they are.
std::vector<double> StateOf(Host &host, const ModelCase &model) {
  std::vector<double> values;
  for (const Checked &c : model.checked) values.push_back(host.Value(c.slot));
  return values;
}

// The rows sent up to a stop at tOut of a run from `start`: one per print
// time up to tOut, at its time, in order, each against the closed form of
// the time since the start (the models' sources count their times from the
// run's start).
void ExpectRowsUpTo(const Host &host, const ModelCase &model, double tOut, const std::string &where,
                    double start = 0.0) {
  const size_t expected = size_t(std::floor((tOut - start) / kPrintInterval + 1e-6)) + 1;
  ASSERT_EQ(host.rows.size(), expected) << where << ": rows after the stop at " << tOut;
  for (size_t k = 0; k < host.rows.size(); ++k) {
    const std::vector<double> &row = host.rows[k];
    ASSERT_NEAR(row[0], start + double(k) * kPrintInterval, kRowTimeTolerance)
        << where << ": row " << k;
    for (const Checked &c : model.checked)
      EXPECT_NEAR(row[1 + size_t(c.slot)], c.truth(row[0] - start), c.tolerance)
          << where << ": row at " << row[0] << ", variable " << c.slot;
  }
}

struct Sequence {
  const char *name;
  std::vector<double> stops;
};

std::vector<Sequence> Sequences() {
  std::vector<double> small;
  for (int k = 1; 0.0037 * k < 1.6; ++k) small.push_back(0.0037 * k);
  small.push_back(kFinalTime);
  return {
      {"on the print grid", {0.1, 0.11, 0.37, kFinalTime}},
      {"one end between print times", {0.1, 0.105, 0.37, kFinalTime}},
      {"odd ends, two around the push",
       {0.013, 0.0271, 0.1049, 0.5555, 1.2499, 1.2501, kFinalTime}},
      {"one step over many print intervals", {2.345, kFinalTime}},
      {"many small odd steps", small},
      {"an empty step after an odd end", {0.5013, 0.5013, 0.73, kFinalTime}},
  };
}

class OutsideCaller : public ::testing::TestWithParam<const char *> {};

TEST_P(OutsideCaller, EveryStopIsTheStateAtItsEndAndTheRowsThoseOfThePrintTimesPassed) {
  const ModelCase model = CaseNamed(GetParam());
  for (StepExport e : {StepExport::TVKdoAStep, StepExport::OXTALdoAStep2}) {
    for (const Sequence &sequence : Sequences()) {
      const std::string where = std::string(NameOf(e)) + ", " + sequence.name;
      SCOPED_TRACE(where);
      Host host(model.name);
      ASSERT_TRUE(host.Loaded()) << dlerror();
      host.SetUp();
      ASSERT_EQ(host.Init(), 0) << host.TakeErr();
      ExpectRowsUpTo(host, model, 0.0, where);
      for (double stop : sequence.stops) {
        ASSERT_TRUE(host.Step(e, stop)) << "stop at " << stop << ": " << host.TakeErr();
        ExpectState(host, model, stop, where);
        ExpectRowsUpTo(host, model, stop, where);
        if (testing::Test::HasFailure()) break;
      }
      EXPECT_EQ(host.Terminate(), 0);
      host.Unload();
      EXPECT_EQ(host.TakeErr().find("failed"), std::string::npos);
      if (testing::Test::HasFailure()) return;
    }
  }
}

TEST_P(OutsideCaller, AnEndTimeThatCannotBeReachedIsRefusedAndTheModelStaysWhereItWas) {
  const ModelCase model = CaseNamed(GetParam());
  const struct {
    double end;
    const char *line;
  } bad[] = {{std::numeric_limits<double>::quiet_NaN(), "is not a finite number"},
             {std::numeric_limits<double>::infinity(), "is not a finite number"},
             {-std::numeric_limits<double>::infinity(), "is not a finite number"},
             {kFinalTime + 0.5, "is after the final time of the run"}};
  for (StepExport e : {StepExport::TVKdoAStep, StepExport::OXTALdoAStep2}) {
    for (const auto &[end, line] : bad) {
      const std::string where = std::string(NameOf(e)) + " to " + std::to_string(end);
      SCOPED_TRACE(where);
      Host host(model.name);
      ASSERT_TRUE(host.Loaded()) << dlerror();
      host.SetUp();
      ASSERT_EQ(host.Init(), 0) << host.TakeErr();
      ASSERT_TRUE(host.Step(e, 0.1)) << host.TakeErr();
      host.TakeErr();
      std::vector<double> before;
      for (const Checked &c : model.checked) before.push_back(host.Value(c.slot));
      const size_t rows = host.rows.size();

      EXPECT_FALSE(host.Step(e, end));
      EXPECT_NE(host.TakeErr().find(line), std::string::npos);
      for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(host.Value(model.checked[i].slot), before[i]) << "variable " << i;
      EXPECT_EQ(host.rows.size(), rows);

      // The run goes on from where it was.
      ASSERT_TRUE(host.Step(e, 0.5)) << host.TakeErr();
      ExpectState(host, model, 0.5, where);
      ExpectRowsUpTo(host, model, 0.5, where);
      EXPECT_EQ(host.Terminate(), 0);
      host.Unload();
    }
  }
}

TEST_P(OutsideCaller, AStepAfterTheTerminationIsRefused) {
  const ModelCase model = CaseNamed(GetParam());
  for (StepExport e : {StepExport::TVKdoAStep, StepExport::OXTALdoAStep2}) {
    SCOPED_TRACE(NameOf(e));
    Host host(model.name);
    ASSERT_TRUE(host.Loaded()) << dlerror();
    host.SetUp();
    ASSERT_EQ(host.Init(), 0) << host.TakeErr();
    ASSERT_TRUE(host.Step(e, 0.3)) << host.TakeErr();
    ASSERT_EQ(host.Terminate(), 0);
    host.TakeErr();
    const size_t rows = host.rows.size();
    const double velocity = host.Value(model.checked[0].slot);

    EXPECT_FALSE(host.Step(e, 0.8));
    EXPECT_NE(host.TakeErr().find("has been terminated"), std::string::npos);
    EXPECT_EQ(host.rows.size(), rows) << "no row after the results were closed";
    EXPECT_EQ(host.Value(model.checked[0].slot), velocity);

    // A new initialisation starts a new run that steps again.
    host.rows.clear();
    ASSERT_EQ(host.Init(), 0) << host.TakeErr();
    ASSERT_TRUE(host.Step(e, 0.25)) << host.TakeErr();
    ExpectState(host, model, 0.25, NameOf(e));
    EXPECT_EQ(host.Terminate(), 0);
    host.Unload();
  }
}

TEST_P(OutsideCaller, RunSettingsThatCannotBeUsedAreRefusedByTheInitialisation) {
  const ModelCase model = CaseNamed(GetParam());
  struct Case {
    const char *name;
    Host::Settings settings;
    const char *named;  // the setting the line names; null: the settings are usable
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"error type 4", {kPrintInterval, kTolerance, 4}, "error type 4"},
      {"error type 3", {kPrintInterval, kTolerance, 3}, "error type 3"},
      {"error type -1", {kPrintInterval, kTolerance, -1}, "error type -1"},
      {"tolerance 0", {kPrintInterval, 0.0, 0}, "tolerance 0"},
      {"negative tolerance", {kPrintInterval, -1e-7, 0}, "tolerance -1e-07"},
      {"tolerance NaN", {kPrintInterval, nan, 0}, "tolerance nan"},
      {"print interval 0", {0.0, kTolerance, 0}, "print interval 0"},
      {"print interval NaN", {nan, kTolerance, 0}, "print interval nan"},
      {"relative error test", {kPrintInterval, kTolerance, 1}, nullptr},
      {"absolute error test", {kPrintInterval, 1e-9, 2}, nullptr},
      {"negative print interval: results off", {-kPrintInterval, kTolerance, 0}, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Host host(model.name);
    ASSERT_TRUE(host.Loaded()) << dlerror();
    host.SetUp();
    const int result = host.Init(c.settings);
    const std::string err = host.TakeErr();
    if (c.named) {
      EXPECT_EQ(result, 1);
      EXPECT_NE(err.find(std::string("The ") + c.named + " cannot be used"), std::string::npos)
          << err;
      EXPECT_TRUE(host.rows.empty());
      EXPECT_FALSE(host.Step(StepExport::OXTALdoAStep2, 0.1));
      EXPECT_NE(host.TakeErr().find("has not been initialised"), std::string::npos);
    } else {
      ASSERT_EQ(result, 0) << err;
      ASSERT_TRUE(host.Step(StepExport::OXTALdoAStep2, 0.105)) << host.TakeErr();
      ExpectState(host, model, 0.105, c.name);
    }
    EXPECT_EQ(host.Terminate(), 0);
    host.Unload();
  }
}

// A second initialisation starts a new run, after the termination or
// without it: its first row at its start time, then steps from there as in a
// first run (each against the closed form of the time since that start),
// never a row of the earlier run's time.
TEST_P(OutsideCaller, ASecondInitialisationStartsANewRun) {
  const ModelCase model = CaseNamed(GetParam());
  const struct {
    const char *name;
    std::vector<double> firstStops;
    bool terminate;
    double start;  // of the second run
  } cases[] = {
      {"after the termination, from the same start", {0.1, 0.4037}, true, 0.0},
      {"after the termination, at a later start", {0.4}, true, 0.7},
      {"after a run to the final time, at a later start", {kFinalTime}, true, 0.7},
      {"without a termination, from the same start", {0.4037}, false, 0.0},
      {"without a termination, at a later start", {0.1, 0.4}, false, 0.7},
  };
  for (StepExport e : {StepExport::TVKdoAStep, StepExport::OXTALdoAStep2}) {
    for (const auto &c : cases) {
      const std::string where = std::string(NameOf(e)) + ", " + c.name;
      SCOPED_TRACE(where);
      Host host(model.name);
      ASSERT_TRUE(host.Loaded()) << dlerror();
      host.SetUp();
      ASSERT_EQ(host.Init(), 0) << host.TakeErr();
      for (double stop : c.firstStops) ASSERT_TRUE(host.Step(e, stop)) << host.TakeErr();
      if (c.terminate) {
        ASSERT_EQ(host.Terminate(), 0);
      }

      host.rows.clear();
      Host::Settings settings;
      settings.start = c.start;
      ASSERT_EQ(host.Init(settings), 0) << host.TakeErr();
      ExpectRowsUpTo(host, model, c.start, where, c.start);
      ExpectState(host, model, c.start, where, c.start);
      for (double stop : {c.start + 0.1, c.start + 0.3963, c.start + 0.9, kFinalTime}) {
        ASSERT_TRUE(host.Step(e, stop)) << "stop at " << stop << ": " << host.TakeErr();
        ExpectState(host, model, stop, where, c.start);
        ExpectRowsUpTo(host, model, stop, where, c.start);
        if (testing::Test::HasFailure()) return;
      }
      EXPECT_EQ(host.Terminate(), 0);
      host.Unload();
      EXPECT_EQ(host.TakeErr().find("failed"), std::string::npos);
    }
  }
}

// A first run from a later start: the output times are sums of the print
// interval from the start, and drift from the print grid by roundings (the
// one of 2.4 from 1.5 is 2.4000000000000097); a step that starts the solver
// afresh (every OXTALdoAStep2) must not take that drift for a change of
// the interval and send the last row again. One row per print time, each at
// its time and against the closed form.
TEST_P(OutsideCaller, ARunFromALaterStartSendsOneRowPerPrintTime) {
  const ModelCase model = CaseNamed(GetParam());
  for (StepExport e : {StepExport::TVKdoAStep, StepExport::OXTALdoAStep2}) {
    for (double start : {0.7, 1.5, 2.3}) {
      const std::string where = std::string(NameOf(e)) + ", from " + std::to_string(start);
      SCOPED_TRACE(where);
      Host host(model.name);
      ASSERT_TRUE(host.Loaded()) << dlerror();
      host.SetUp();
      Host::Settings settings;
      settings.start = start;
      ASSERT_EQ(host.Init(settings), 0) << host.TakeErr();
      ExpectRowsUpTo(host, model, start, where, start);
      std::vector<double> stops;
      for (double d : {0.1, 0.3963, 0.9})
        if (start + d < kFinalTime) stops.push_back(start + d);
      stops.push_back(kFinalTime);
      for (double stop : stops) {
        ASSERT_TRUE(host.Step(e, stop)) << "stop at " << stop << ": " << host.TakeErr();
        ExpectState(host, model, stop, where, start);
        ExpectRowsUpTo(host, model, stop, where, start);
        if (testing::Test::HasFailure()) return;
      }
      EXPECT_EQ(host.Terminate(), 0);
      host.Unload();
    }
  }
}

// The example models (no closed form), the explicit tossvik and the implicit
// velmara: a second initialisation, after the termination or without it, at
// the start or later, gives the rows and the states a first initialisation
// of a freshly loaded library gives, bit for bit; also when the host
// requested an interrupt after the first run's last step (velmara's start
// search stopped at once on it: no row, states NaN).
TEST(OutsideCallerExamples, ASecondInitialisationOfAnExampleModelRunsAsAFirstOne) {
  const struct {
    const char *model;
    std::vector<double> firstStops;
    bool terminate;
    double start;
    bool interrupt = false;
  } cases[] = {
      {"tossvik", {0.4}, true, 0.0},       {"tossvik", {0.4037}, false, 0.0},
      {"tossvik", {3.0}, true, 1.0},       {"tossvik", {0.1, 0.4}, false, 0.7},
      {"tossvik", {0.5}, true, 0.0, true}, {"tossvik", {0.5}, false, 0.0, true},
      {"velmara", {0.4}, true, 0.0},       {"velmara", {0.4037}, false, 0.0},
      {"velmara", {3.0}, true, 1.0},       {"velmara", {0.1, 0.4}, false, 0.7},
      {"velmara", {0.5}, true, 0.0, true}, {"velmara", {0.5}, false, 0.0, true},
  };
  for (StepExport e : {StepExport::TVKdoAStep, StepExport::OXTALdoAStep2}) {
    for (const auto &c : cases) {
      const std::string where = std::string(c.model) + ", " + NameOf(e) + ", " +
                                (c.terminate ? "after the termination" : "without one") +
                                ", from " + std::to_string(c.start) +
                                (c.interrupt ? ", an interrupt requested before" : "");
      SCOPED_TRACE(where);
      const std::string side = std::string("examples/") + c.model;
      Host::Settings settings;
      settings.printInterval = 0.01;
      settings.tolerance = 1e-6;
      const std::vector<double> stops = {c.start + 0.1, c.start + 0.2963, c.start + 0.5};
      // The rows and the states at the stops of a run from the start.
      auto second = [&](Host &host) {
        std::vector<std::vector<double>> seen;
        host.rows.clear();
        settings.start = c.start;
        EXPECT_EQ(host.Init(settings), 0) << host.TakeErr();
        for (double stop : stops) {
          EXPECT_TRUE(host.Step(e, stop)) << stop << ": " << host.TakeErr();
          std::vector<double> state;
          for (int slot = 0; slot < 6; ++slot) state.push_back(host.Value(slot));
          seen.push_back(state);
        }
        seen.insert(seen.end(), host.rows.begin(), host.rows.end());
        EXPECT_EQ(host.Terminate(), 0);
        host.Unload();
        return seen;
      };
      Host fresh(c.model, "", side);
      ASSERT_TRUE(fresh.Loaded()) << dlerror();
      fresh.SetUp(4.0);
      const auto expected = second(fresh);

      Host again(c.model, "", side);
      ASSERT_TRUE(again.Loaded()) << dlerror();
      again.SetUp(4.0);
      settings.start = 0.0;
      ASSERT_EQ(again.Init(settings), 0) << again.TakeErr();
      for (double stop : c.firstStops) ASSERT_TRUE(again.Step(e, stop)) << again.TakeErr();
      if (c.interrupt) again.Interrupt();
      if (c.terminate) {
        ASSERT_EQ(again.Terminate(), 0);
      }
      const auto seen = second(again);
      ASSERT_EQ(seen.size(), expected.size());
      for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], expected[i]) << "entry " << i;
      if (testing::Test::HasFailure()) return;
    }
  }
}

// The run ends at its final time: the one the host set last with
// TVKSetFinalTime, before the set-up exports or again during the run, or the
// default of 100 when it set none. A step to a time before it, or to it,
// ends there; a step past it is refused with a line that names the final
// time and how it was set, and the model keeps its state, its time and its
// rows. A final time that is not a finite number is refused (result 0, with
// a line that names it once the host's channels are set) and the earlier
// one stays.
TEST_P(OutsideCaller, AStepPastTheFinalTimeIsRefusedWhereverTheFinalTimeComesFrom) {
  const ModelCase model = CaseNamed(GetParam());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char *name;
    std::optional<double> beforeSetUp;
    std::optional<double> inSetUp;
    std::optional<double> afterInit;
    double finalTime;
    const char *how;
    double before;  // a step before the refused one
    double after;   // and one after it (pushspring's closed form holds up to 51.25 s)
    // Final times the host tries to set before the set-up exports, and
    // after the initialisation: each refused.
    std::vector<double> notFiniteBeforeSetUp = {};
    std::vector<double> notFiniteAfterInit = {};
  } cases[] = {
      {"never set", {}, {}, {}, 100.0, "(100, the default", 15.0, 15.5},
      {"set before the set-up exports",
       10.0,
       {},
       {},
       10.0,
       "(10, set with TVKSetFinalTime)",
       7.5,
       10.0},
      {"set again after the initialisation",
       {},
       kFinalTime,
       20.0,
       20.0,
       "(20, set with TVKSetFinalTime)",
       15.0,
       20.0},
      {"never set, infinity and NaN refused before the set-up exports",
       {},
       {},
       {},
       100.0,
       "(100, the default",
       15.0,
       15.5,
       {inf, nan}},
      {"set, then NaN and infinities refused during the run",
       10.0,
       {},
       {},
       10.0,
       "(10, set with TVKSetFinalTime)",
       7.5,
       10.0,
       {},
       {nan, inf, -inf}},
  };
  for (StepExport e : {StepExport::TVKdoAStep, StepExport::OXTALdoAStep2}) {
    for (const auto &c : cases) {
      const std::string where = std::string(NameOf(e)) + ", final time " + c.name;
      SCOPED_TRACE(where);
      Host host(model.name);
      ASSERT_TRUE(host.Loaded()) << dlerror();
      const auto setFinalTime = host.Export<int (*)(double)>("TVKSetFinalTime");
      if (c.beforeSetUp) host.SetFinalTime(*c.beforeSetUp);
      for (double t : c.notFiniteBeforeSetUp) EXPECT_EQ(setFinalTime(t), 0) << t;
      host.SetUp(c.inSetUp);
      // A tight tolerance: the runs are long against the closed form.
      Host::Settings settings;
      settings.tolerance = 1e-10;
      ASSERT_EQ(host.Init(settings), 0) << host.TakeErr();
      if (c.afterInit) host.SetFinalTime(*c.afterInit);
      for (double t : c.notFiniteAfterInit) {
        EXPECT_EQ(setFinalTime(t), 0) << t;
        const std::string err = host.TakeErr();
        char named[64];
        std::snprintf(named, sizeof named, "The final time %g cannot be used", t);
        EXPECT_NE(err.find(std::string("TVKSetFinalTime> ") + named), std::string::npos) << err;
      }

      ASSERT_TRUE(host.Step(e, c.before)) << host.TakeErr();
      ExpectState(host, model, c.before, where);
      ExpectRowsUpTo(host, model, c.before, where);
      host.TakeErr();

      const std::vector<double> state = StateOf(host, model);
      const size_t rows = host.rows.size();
      EXPECT_FALSE(host.Step(e, c.finalTime + 7.5));
      const std::string err = host.TakeErr();
      EXPECT_NE(err.find("is after the final time of the run " + std::string(c.how)),
                std::string::npos)
          << err;
      EXPECT_EQ(StateOf(host, model), state);
      EXPECT_EQ(host.rows.size(), rows);

      // The run goes on from where it was (to its final time when it is near).
      ASSERT_TRUE(host.Step(e, c.after)) << host.TakeErr();
      ExpectState(host, model, c.after, where);
      ExpectRowsUpTo(host, model, c.after, where);
      EXPECT_EQ(host.Terminate(), 0);
      host.Unload();
      if (testing::Test::HasFailure()) return;
    }
  }
}

// A start time that is not a finite number is refused by the initialisation
// with a line that names it: no row, and no step until a usable
// initialisation.
TEST_P(OutsideCaller, AStartTimeThatIsNotAFiniteNumberIsRefused) {
  const ModelCase model = CaseNamed(GetParam());
  const struct {
    double start;
    const char *named;
  } cases[] = {{std::numeric_limits<double>::quiet_NaN(), "start time nan"},
               {std::numeric_limits<double>::infinity(), "start time inf"},
               {-std::numeric_limits<double>::infinity(), "start time -inf"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.named);
    Host host(model.name);
    ASSERT_TRUE(host.Loaded()) << dlerror();
    host.SetUp();
    Host::Settings settings;
    settings.start = c.start;
    EXPECT_EQ(host.Init(settings), 1);
    const std::string err = host.TakeErr();
    EXPECT_NE(err.find(std::string("OXTALInitModel> The ") + c.named + " cannot be used"),
              std::string::npos)
        << err;
    EXPECT_TRUE(host.rows.empty());
    for (StepExport e : {StepExport::TVKdoAStep, StepExport::OXTALdoAStep2}) {
      EXPECT_FALSE(host.Step(e, 0.1));
      EXPECT_NE(host.TakeErr().find("has not been initialised"), std::string::npos);
    }
    // A usable start runs.
    ASSERT_EQ(host.Init(), 0) << host.TakeErr();
    ASSERT_TRUE(host.Step(StepExport::TVKdoAStep, 0.105)) << host.TakeErr();
    ExpectState(host, model, 0.105, c.named);
    EXPECT_EQ(host.Terminate(), 0);
    host.Unload();
  }
}

// A force step dF on an undamped oscillator of rate k and mass m, from its
// time on: what it adds to the motion dt after it.
struct Addition {
  double x;
  double v;
};
Addition ForceStepResponse(double k, double m, double dF, double dt) {
  const double w = std::sqrt(k / m);
  return {dF / k * (1.0 - std::cos(w * dt)), dF / k * w * std::sin(w * dt)};
}

// The cold-start test of the co-simulation step: TVKdoAStep goes on with the
// solver's history from its fourth call on while the inputs (none here)
// stay the same, where OXTALdoAStep2 starts the solver afresh at every call;
// a parameter the host sets between two steps is a changed input, and the
// next step starts the solver afresh too. With tight tolerances and many
// short steps, restarting at every step costs accuracy; going on does not.
TEST_P(OutsideCaller, UnchangedInputsGoOnWithTheSolverAChangedParameterStartsItAfresh) {
  const ModelCase model = CaseNamed(GetParam());
  const bool push = model.name == std::string("pushspring");
  // The force the host changes: pushspring's push (on since 1.25 s), or the
  // external force on the first mass of the slope models (a fixed variable,
  // variable 12).
  int forceParameter = 3;
  const double force = push ? pushtruth::kPush : slopetruth::Mass1().externalForce;
  const double changedForce = force + 20.0;
  const double rate = push ? pushtruth::kRate : slopetruth::Mass1().rate;
  const double mass = push ? pushtruth::kMass : slopetruth::Mass1().mass;
  // The push adds to the motion, the external force takes from it.
  const double sign = push ? 1.0 : -1.0;
  const double first = push ? 1.3 : 0.05;
  constexpr int kSteps = 1000;
  constexpr double kShortStep = 0.001;
  std::vector<double> stops;
  for (int k = 0; k <= kSteps; ++k) stops.push_back(first + k * kShortStep);

  // One run of the stops with the step export, at tolerance 1e-10; the
  // parameter changed before the fourth call when asked. The states after
  // each call.
  auto run = [&](StepExport e, bool change) {
    std::vector<std::vector<double>> states;
    Host host(model.name);
    EXPECT_TRUE(host.Loaded()) << dlerror();
    if (!host.Loaded()) return states;
    host.SetUp();
    if (!push) {
      int kind = -1;
      EXPECT_EQ(host.Export<int (*)(int, int *, int *)>("TVKFindParamFromVariable")(
                    12, &forceParameter, &kind),
                1);
    }
    Host::Settings settings;
    settings.tolerance = 1e-10;
    EXPECT_EQ(host.Init(settings), 0) << host.TakeErr();
    for (size_t i = 0; i < stops.size(); ++i) {
      if (change && i == 3) {
        EXPECT_EQ(host.SetParam(forceParameter, changedForce), 1);
      }
      if (!host.Step(e, stops[i])) {
        ADD_FAILURE() << NameOf(e) << " to " << stops[i] << ": " << host.TakeErr();
        break;
      }
      states.push_back(StateOf(host, model));
    }
    EXPECT_EQ(host.Terminate(), 0);
    host.Unload();
    return states;
  };
  // Largest distance from the closed form over the stops (velocity and
  // position of the changed mass), with the force changed at the fourth
  // stop's start when asked.
  auto worst = [&](const std::vector<std::vector<double>> &states, bool change) {
    double largest = 0.0;
    for (size_t i = 0; i < states.size(); ++i) {
      const double t = stops[i];
      double x = push ? pushtruth::Motion(t).x : slopetruth::Motion(slopetruth::Mass1(), t).x;
      double v = push ? pushtruth::Motion(t).v : slopetruth::Motion(slopetruth::Mass1(), t).v;
      if (change && i >= 3) {
        const Addition a = ForceStepResponse(rate, mass, changedForce - force, t - stops[2]);
        x += sign * a.x;
        v += sign * a.v;
      }
      largest = std::max({largest, std::fabs(states[i][0] - v), std::fabs(states[i][1] - x)});
    }
    return largest;
  };

  const auto continued = run(StepExport::TVKdoAStep, false);
  const auto restarted = run(StepExport::OXTALdoAStep2, false);
  ASSERT_EQ(continued.size(), stops.size());
  ASSERT_EQ(restarted.size(), stops.size());
  // The first three calls start the solver afresh in both runs.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(continued[i], restarted[i]) << "stop " << i;
  size_t same = 3;
  while (same < stops.size() && continued[same] == restarted[same]) ++same;
  EXPECT_LT(same, stops.size()) << "TVKdoAStep started the solver afresh at every call";
  const double continuedError = worst(continued, false);
  const double restartedError = worst(restarted, false);
  RecordProperty("continued", testing::PrintToString(continuedError));
  RecordProperty("restarted", testing::PrintToString(restartedError));
  EXPECT_LT(continuedError, kContinuedTolerance) << "restarted: " << restartedError;

  // The changed force: the fourth call starts afresh in both runs, and both
  // follow the motion under the changed force.
  const auto changedContinued = run(StepExport::TVKdoAStep, true);
  const auto changedRestarted = run(StepExport::OXTALdoAStep2, true);
  ASSERT_EQ(changedContinued.size(), stops.size());
  ASSERT_EQ(changedRestarted.size(), stops.size());
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(changedContinued[i], changedRestarted[i]) << "stop " << i;
  EXPECT_NE(changedContinued[3], continued[3]);
  EXPECT_LT(worst(changedContinued, true), kContinuedTolerance);
  EXPECT_LT(worst(changedRestarted, true), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(ClosedFormModels, OutsideCaller,
                         ::testing::Values("pushspring", "slopeode", "slopedae"));

// A fixed-step run keeps its rule for intervals shorter than its step: such
// an interval is carried into the next step (the state stays that of the
// last time reached), unless it ends at the final time; longer intervals are
// divided into equal steps and end at their end time. (The stops stay before
// the push, which a fixed step does not locate.)
TEST(OutsideCallerFixedStep, AnIntervalShorterThanTheStepIsCarriedLongerOnesLand) {
  const ModelCase model = PushSpring();
  Host host("pushspring");
  ASSERT_TRUE(host.Loaded()) << dlerror();
  host.SetUp();
  using SetUpFixedStep = int (*)(double, int, int, int, int, int, double, double);
  ASSERT_EQ(host.Export<SetUpFixedStep>("TVKSetUpFixedStepSolver2")(0.0, 0, 0, 8, 2, 4, 0.001,
                                                                    kPrintInterval),
            0)
      << host.TakeErr();
  struct Stop {
    double end;
    double stateAt;  // the time whose state the model holds after the step
  };
  // Runge-Kutta of order 4 with 1 ms steps: its error is far below the
  // tolerances.
  const Stop stops[] = {{0.1, 0.1},       {0.1004, 0.1}, {0.1049, 0.1049}, {0.37, 0.37},
                        {0.9995, 0.9995}, {1.0, 0.9995}, {1.2437, 1.2437}};
  for (const Stop &s : stops) {
    SCOPED_TRACE(s.end);
    ASSERT_TRUE(host.Step(StepExport::OXTALdoAStep2, s.end)) << host.TakeErr();
    ExpectState(host, model, s.stateAt, "fixed step");
  }
  EXPECT_EQ(host.Terminate(), 0);
  host.Unload();
}

// A model whose descriptor declares a co-simulation input and an output,
// which the template has no way to hand to it or read from it, is not run:
// both initialisations refuse it with a line that names the counts, and no
// step integrates it or writes its outputs.
TEST(OutsideCallerPorts, AModelThatDeclaresInputsAndOutputsIsNotRun) {
  Host host("pushspring", "portspring");
  ASSERT_TRUE(host.Loaded()) << dlerror();
  host.SetUp();
  int sizes[4] = {-1, -1, -1, -1};
  host.Export<int (*)(int *, int *, int *, int *)>("TVKInitSizes")(&sizes[0], &sizes[1], &sizes[2],
                                                                   &sizes[3]);
  EXPECT_EQ(sizes[0], 1);
  EXPECT_EQ(sizes[1], 1);
  double input = 1e6;
  double output = -7.0;
  for (int counts : {1, 0}) {
    SCOPED_TRACE(counts);
    EXPECT_EQ(host.Init(Host::Settings(), counts, counts, &input, &output), 1);
    const std::string err = host.TakeErr();
    EXPECT_NE(err.find("OXTALInitModel> The model declares 1 co-simulation input and 1 output"),
              std::string::npos)
        << err;
    EXPECT_TRUE(host.rows.empty());
    EXPECT_FALSE(host.Step(StepExport::TVKdoAStep, 0.1, 1, 1, &input, &output));
    EXPECT_FALSE(host.Step(StepExport::OXTALdoAStep2, 0.1, 1, 1, &input, &output));
    EXPECT_NE(host.TakeErr().find("has not been initialised"), std::string::npos);
    EXPECT_EQ(output, -7.0);
  }
  using SetUpFixedStep = int (*)(double, int, int, int, int, int, double, double);
  EXPECT_EQ(host.Export<SetUpFixedStep>("TVKSetUpFixedStepSolver2")(0.0, 1, 1, 8, 2, 4, 0.001,
                                                                    kPrintInterval),
            1);
  const std::string err = host.TakeErr();
  EXPECT_NE(err.find("TVKSetUpFixedStepSolver2> The model declares 1 co-simulation input"),
            std::string::npos)
      << err;
  EXPECT_FALSE(host.Step(StepExport::TVKdoAStep, 0.1, 1, 1, &input, &output));
  EXPECT_TRUE(host.rows.empty());
  EXPECT_EQ(output, -7.0);
  EXPECT_EQ(host.Terminate(), 0);
  host.Unload();
}

// The fixed-step set-up refuses a start time that is not a finite number
// with a line that names it.
TEST(OutsideCallerFixedStep, AStartTimeThatIsNotAFiniteNumberIsRefused) {
  for (double start :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(start);
    Host host("pushspring");
    ASSERT_TRUE(host.Loaded()) << dlerror();
    host.SetUp();
    using SetUpFixedStep = int (*)(double, int, int, int, int, int, double, double);
    const auto setUp = host.Export<SetUpFixedStep>("TVKSetUpFixedStepSolver2");
    EXPECT_EQ(setUp(start, 0, 0, 8, 2, 4, 0.001, kPrintInterval), 1);
    const std::string err = host.TakeErr();
    EXPECT_NE(err.find("TVKSetUpFixedStepSolver2> The start time " +
                       std::string(std::isnan(start) ? "nan" : "inf") + " cannot be used"),
              std::string::npos)
        << err;
    EXPECT_TRUE(host.rows.empty());
    EXPECT_FALSE(host.Step(StepExport::OXTALdoAStep2, 0.1));
    EXPECT_NE(host.TakeErr().find("has not been initialised"), std::string::npos);
    // A usable start runs.
    ASSERT_EQ(setUp(0.0, 0, 0, 8, 2, 4, 0.001, kPrintInterval), 0) << host.TakeErr();
    ASSERT_TRUE(host.Step(StepExport::OXTALdoAStep2, 0.1)) << host.TakeErr();
    ExpectState(host, PushSpring(), 0.1, "fixed step");
    EXPECT_EQ(host.Terminate(), 0);
    host.Unload();
  }
}

// ---------------------------------------------------------------------------
// Steps that go on with the solver's history across an event, interrupted
// steps, interrupts before an initialisation, the final row and a final time
// moved during the run.

// The slope models' parameter of the anchor's delay (its first switch).
constexpr int kDelayParameter = 9;
constexpr int kSlopeSlots[4] = {slopetruth::kVelocity1, slopetruth::kDisplacement1,
                                slopetruth::kVelocity2, slopetruth::kDisplacement2};

// The slope models' checked values (the velocity and the position of each
// mass, in the order of kSlopeSlots and of the models' first four unknowns)
// at t, with the anchor's first switch at `delay`.
std::array<double, 4> SlopeTruth(double t, double delay) {
  const slopetruth::State s1 = slopetruth::Motion(slopetruth::Mass1(), t, delay);
  const slopetruth::State s2 = slopetruth::Motion(slopetruth::Mass2(), t, delay);
  return {s1.v, s1.x, s2.v, s2.x};
}

// The largest distance of the values at t from the closed form.
double SlopeError(const std::array<double, 4> &values, double t, double delay) {
  const std::array<double, 4> truth = SlopeTruth(t, delay);
  double worst = 0.0;
  for (size_t i = 0; i < 4; ++i) worst = std::max(worst, std::fabs(values[i] - truth[i]));
  return worst;
}

double SlopeRowError(const std::vector<double> &row, double delay) {
  std::array<double, 4> values{};
  for (size_t i = 0; i < 4; ++i) values[i] = row[1 + size_t(kSlopeSlots[i])];
  return SlopeError(values, row[0], delay);
}

std::array<double, 4> SlopeValues(Host &host) {
  std::array<double, 4> values{};
  for (size_t i = 0; i < 4; ++i) values[i] = host.Value(kSlopeSlots[i]);
  return values;
}

// The time and the values of the free unknowns at the end of a linear-
// analysis file (the last `unknowns` lines, one value each).
struct Analysis {
  bool read = false;
  double time = 0.0;
  std::vector<double> unknowns;
};
Analysis ReadAnalysis(const std::string &path, int unknowns) {
  Analysis a;
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (lines.size() < size_t(unknowns) + 1) return a;
  int s = 0, nu = 0, nz = 0;
  if (std::sscanf(lines.front().c_str(), "%d %d %d %lf", &s, &nu, &nz, &a.time) != 4) return a;
  for (size_t k = lines.size() - size_t(unknowns); k < lines.size(); ++k)
    a.unknowns.push_back(std::strtod(lines[k].c_str(), nullptr));
  a.read = true;
  return a;
}

// A host's steps that go on with the solver's history (TVKdoAStep on
// unchanged inputs, from its fourth call on) while the anchor switches
// inside a step of 10 ms or of 50 ms (at 0.5001 s or 0.5037 s, and again
// 0.5 s later): after each step the model holds the state of the step's end
// (not that of the switch when the solver's last step passed the end and
// met the switch, nor one that integrated the stretch up to the switch
// twice), the switch is met once, at its time, and every row is that of its
// print time, as accurate as one request from the start to the end (the
// runners' run) at tolerances 1e-6 and 1e-10. A linear analysis asked for
// at 0.8 s, during the steps, holds the state of 0.8 s.
TEST(OutsideCallerEvents, ATimedEventInsideAContinuedStepIsMetOnceAtItsTime) {
  constexpr double kEnd = 1.2;
  constexpr double kAnalysisTime = 0.8;
  const struct {
    const char *name;
    int unknowns;
    const char *request;  // of the linear analysis
  } models[] = {{"slopeode", 4, "1\n0.8\n0 fixed states\n0\n0\n"},
                {"slopedae", 6, "1\n0.8\n0 fixed states 2\n0\n0\n"}};
  // The switch 0.1 ms after a step's end (which the solver's step across
  // that end passes, at each tolerance and step size), and 3.7 ms after it.
  for (const auto &m : models) {
    for (double switchTime : {0.5001, 0.5037}) {
      for (double tolerance : {1e-6, 1e-10}) {
        Host::Settings settings;
        settings.tolerance = tolerance;
        // One request from the start to the end.
        double batch = 0.0;
        {
          Host host(m.name);
          ASSERT_TRUE(host.Loaded()) << dlerror();
          host.SetUp(kEnd);
          ASSERT_EQ(host.SetParam(kDelayParameter, switchTime), 1);
          ASSERT_EQ(host.Init(settings), 0) << host.TakeErr();
          ASSERT_TRUE(host.Step(StepExport::OXTALdoAStep2, kEnd)) << host.TakeErr();
          for (const auto &row : host.rows) batch = std::max(batch, SlopeRowError(row, switchTime));
          batch = std::max(batch, SlopeError(SlopeValues(host), kEnd, switchTime));
          EXPECT_EQ(host.Terminate(), 0);
          host.Unload();
        }
        // Steps as accurate as that, up to a little more than the batch's own
        // spread (measured: the steps' largest distance is at most 1.6 times
        // the batch's).
        const double allowed = 2.0 * batch + 1e-12;
        for (double step : {0.01, 0.05}) {
          const std::string where = std::string(m.name) + ", switch at " +
                                    testing::PrintToString(switchTime) + ", tolerance " +
                                    testing::PrintToString(tolerance) + ", steps of " +
                                    testing::PrintToString(step);
          SCOPED_TRACE(where);
          Host host(m.name);
          ASSERT_TRUE(host.Loaded()) << dlerror();
          host.SetUp(kEnd);
          host.Write("_.la", m.request);
          ASSERT_EQ(host.SetParam(kDelayParameter, switchTime), 1);
          ASSERT_EQ(host.Init(settings), 0) << host.TakeErr();
          double worstStop = 0.0, worstStopAt = 0.0;
          for (int k = 1; k * step < kEnd + 1e-9; ++k) {
            const double stop = std::min(k * step, kEnd);
            ASSERT_TRUE(host.Step(StepExport::TVKdoAStep, stop)) << stop << ": " << host.TakeErr();
            const double error = SlopeError(SlopeValues(host), stop, switchTime);
            if (error > worstStop) {
              worstStop = error;
              worstStopAt = stop;
            }
          }
          ASSERT_EQ(host.rows.size(), size_t(std::lround(kEnd / kPrintInterval)) + 1);
          double worstRow = 0.0, worstRowAt = 0.0;
          for (size_t k = 0; k < host.rows.size(); ++k) {
            ASSERT_NEAR(host.rows[k][0], double(k) * kPrintInterval, kRowTimeTolerance) << k;
            const double error = SlopeRowError(host.rows[k], switchTime);
            if (error > worstRow) {
              worstRow = error;
              worstRowAt = host.rows[k][0];
            }
          }
          RecordProperty("batch", testing::PrintToString(batch));
          RecordProperty("steps", testing::PrintToString(std::max(worstStop, worstRow)));
          EXPECT_LE(worstStop, allowed)
              << "at the stop at " << worstStopAt << " (one request: " << batch << ")";
          EXPECT_LE(worstRow, allowed)
              << "in the row at " << worstRowAt << " (one request: " << batch << ")";
          const Analysis analysis = ReadAnalysis(host.Path("_.jac0"), m.unknowns);
          ASSERT_TRUE(analysis.read) << host.TakeErr();
          EXPECT_NEAR(analysis.time, kAnalysisTime, 1e-12);
          std::array<double, 4> analysed{};
          for (size_t i = 0; i < 4; ++i) analysed[i] = analysis.unknowns[i];
          EXPECT_LE(SlopeError(analysed, kAnalysisTime, switchTime), allowed);
          EXPECT_EQ(host.Terminate(), 0);
          host.Unload();
          EXPECT_EQ(host.TakeErr().find("failed"), std::string::npos);
        }
      }
    }
  }
}

// The same at the final time: the last step of the run passes it and meets
// the anchor's switch 0.1 ms after it. The model stays at the final time
// with its state there; a final time raised then lets the run go on from
// that state, and the switch is met once, at its time.
TEST(OutsideCallerEvents, ASwitchJustAfterTheFinalTimeIsMetOnceWhenTheFinalTimeIsRaised) {
  constexpr double kSwitch = 0.5001;  // and 0.5 s later, just after 1 s
  for (const char *name : {"slopeode", "slopedae"}) {
    for (StepExport e : {StepExport::TVKdoAStep, StepExport::OXTALdoAStep2}) {
      const std::string where = std::string(name) + ", " + NameOf(e);
      SCOPED_TRACE(where);
      Host host(name);
      ASSERT_TRUE(host.Loaded()) << dlerror();
      host.SetUp(1.0);
      ASSERT_EQ(host.SetParam(kDelayParameter, kSwitch), 1);
      Host::Settings settings;
      settings.tolerance = 1e-10;
      ASSERT_EQ(host.Init(settings), 0) << host.TakeErr();
      double worst = 0.0;
      for (int k = 1; k <= 120; ++k) {
        const double stop = k / 100.0;
        if (k == 101) host.SetFinalTime(1.2);
        ASSERT_TRUE(host.Step(e, stop)) << stop << ": " << host.TakeErr();
        worst = std::max(worst, SlopeError(SlopeValues(host), stop, kSwitch));
      }
      ASSERT_EQ(host.rows.size(), 121u);
      for (size_t k = 0; k < host.rows.size(); ++k) {
        ASSERT_NEAR(host.rows[k][0], double(k) * kPrintInterval, kRowTimeTolerance) << k;
        worst = std::max(worst, SlopeRowError(host.rows[k], kSwitch));
      }
      EXPECT_LT(worst, 1e-7);
      EXPECT_EQ(host.Terminate(), 0);
      host.Unload();
    }
  }
}

// The anchor's first switch a few roundings before the final time (1 s):
// the run ends with one row at the final time itself, holding the state
// after the switch, however the host's steps reach it (one step, as the
// runners make, or steps of 0.1 s). (The implicit model wrote the row of
// its restart there, at 0.99999999999999956, in place of the final time's:
// the run ended short of its final time.)
TEST(OutsideCallerEvents, ASwitchAFewRoundingsBeforeTheFinalTimeLeavesTheFinalRowAtIt) {
  const double kSwitch = 1.0 - 4.0 * std::numeric_limits<double>::epsilon() / 2.0;
  for (const char *name : {"slopeode", "slopedae"}) {
    for (StepExport e : {StepExport::TVKdoAStep, StepExport::OXTALdoAStep2}) {
      for (const double step : {1.0, 0.1}) {
        const std::string where =
            std::string(name) + ", " + NameOf(e) + ", steps of " + std::to_string(step);
        SCOPED_TRACE(where);
        Host host(name);
        ASSERT_TRUE(host.Loaded()) << dlerror();
        host.SetUp(1.0);
        ASSERT_EQ(host.SetParam(kDelayParameter, kSwitch), 1);
        Host::Settings settings;
        settings.tolerance = 1e-10;
        ASSERT_EQ(host.Init(settings), 0) << host.TakeErr();
        for (int k = 1; k * step <= 1.0 + 1e-9; ++k)
          ASSERT_TRUE(host.Step(e, k == int(std::lround(1.0 / step)) ? 1.0 : k * step))
              << host.TakeErr();
        ASSERT_EQ(host.rows.size(), 101u);
        double worst = 0.0;
        for (size_t k = 0; k < host.rows.size(); ++k) {
          ASSERT_NEAR(host.rows[k][0], double(k) * kPrintInterval, kRowTimeTolerance) << k;
          worst = std::max(worst, SlopeRowError(host.rows[k], kSwitch));
        }
        EXPECT_EQ(host.rows.back()[0], 1.0);
        EXPECT_LT(worst, 1e-7);
        EXPECT_LT(SlopeError(SlopeValues(host), 1.0, kSwitch), 1e-7);
        EXPECT_EQ(host.Terminate(), 0);
        host.Unload();
      }
    }
  }
}

// A timed event that lands on the end of a step (the anchor's first switch
// at the end of the fifth step, off the print grid of 10 ms, or a rounding
// before that end): after the step the model's state and its variables
// (TVKGetDisplayVariableValues) are those of the end, on the closed form,
// as after every other step. Before, an implicit model whose solver's last
// step passed a print time and landed on the switch kept the variables of
// that print time (with steps of 45, 55 and 105 ms: up to 1.3e-2 m/s and
// 7.2e-4 m off). Steps of 25, 45, 55 and 105 ms, and steps to 0.1, 0.205 and
// 0.3 s with the switch at 0.205 s; tolerance 1e-6.
TEST(OutsideCallerEvents, AStepThatEndsOnATimedEventLeavesTheModelAtItsEnd) {
  struct Case {
    std::string name;
    std::vector<double> stops;
    double event;
  };
  std::vector<Case> cases;
  for (double step : {0.025, 0.045, 0.055, 0.105}) {
    std::vector<double> stops;
    for (int k = 1; k <= 8; ++k) stops.push_back(k * step);
    const std::string steps = "steps of " + testing::PrintToString(step);
    cases.push_back({steps + ", the switch at the fifth step's end", stops, stops[4]});
    cases.push_back({steps + ", the switch a rounding before the fifth step's end", stops,
                     std::nextafter(stops[4], 0.0)});
  }
  cases.push_back(
      {"steps to 0.1, 0.205 and 0.3, the switch at 0.205", {0.1, 0.205, 0.3, 0.4}, 0.205});
  // The stops' distance from the closed form (measured up to 5.3e-5 m/s and
  // 2.2e-6 m).
  constexpr double kStopVelocityTolerance = 3e-4;
  constexpr double kStopPositionTolerance = 2e-5;
  Host::Settings settings;
  settings.tolerance = 1e-6;
  for (const char *name : {"slopeode", "slopedae"}) {
    for (StepExport e : {StepExport::TVKdoAStep, StepExport::OXTALdoAStep2}) {
      for (const Case &c : cases) {
        const std::string where = std::string(name) + ", " + NameOf(e) + ", " + c.name;
        SCOPED_TRACE(where);
        Host host(name);
        ASSERT_TRUE(host.Loaded()) << dlerror();
        host.SetUp();
        ASSERT_EQ(host.SetParam(kDelayParameter, c.event), 1);
        ASSERT_EQ(host.Init(settings), 0) << host.TakeErr();
        for (double stop : c.stops) {
          ASSERT_TRUE(host.Step(e, stop)) << stop << ": " << host.TakeErr();
          const std::array<double, 4> values = SlopeValues(host);
          const std::array<double, 4> truth = SlopeTruth(stop, c.event);
          for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(values[i], truth[i],
                        i % 2 == 0 ? kStopVelocityTolerance : kStopPositionTolerance)
                << "value " << i << " after the step to " << stop;
        }
        EXPECT_EQ(host.Terminate(), 0);
        host.Unload();
        if (testing::Test::HasFailure()) return;
      }
    }
  }
}

// The time an interrupted step's line names ("... the model stays at <t>,
// the time it reached ..."); NaN when there is no such line.
double StaysAt(const std::string &err) {
  const std::string said = "was interrupted (TVKRequestSimulationInterupt): the model stays at ";
  const size_t at = err.find(said);
  if (at == std::string::npos) return std::nan("");
  const size_t from = at + said.size();
  const size_t to = err.find(", the time it reached", from);
  if (to == std::string::npos) return std::nan("");
  return std::strtod(err.substr(from, to - from).c_str(), nullptr);
}

// A step to tOut during which the host's results callback requests the
// interrupt (TVKRequestSimulationInterupt) at the first row at or after
// `at`, and the time the model says it reached: TVKdoAStep and TVKdoAStep2
// return 0 with the line that names it; OXTALdoAStep2, whose 0 means the
// step reached its end or was interrupted (the runners stop their runs so,
// and say so themselves), prints nothing, and the time is that of its last
// row. NaN when the step did not go so.
double StepInterruptedAtRow(Host &host, StepExport e, double tOut, double at) {
  host.TakeErr();
  bool asked = false;
  host.onRow = [&](Host &h, const std::vector<double> &row) {
    if (!asked && row[0] >= at - 1e-9) {
      asked = true;
      h.Interrupt();
    }
  };
  const bool done = host.Step(e, tOut);
  host.onRow = nullptr;
  const std::string err = host.TakeErr();
  EXPECT_TRUE(asked) << "no row at or after " << at;
  if (!asked || host.rows.empty()) return std::nan("");
  if (e == StepExport::OXTALdoAStep2) {
    EXPECT_TRUE(done) << err;
    EXPECT_EQ(err.find("interrupted"), std::string::npos) << err;
    return host.rows.back()[0];
  }
  EXPECT_FALSE(done) << "an interrupted step says it was done";
  char line[64];
  std::snprintf(line, sizeof line, "The step to %.17g was interrupted", tOut);
  EXPECT_NE(err.find(line), std::string::npos) << err;
  const double reached = StaysAt(err);
  EXPECT_FALSE(std::isnan(reached)) << err;
  return reached;
}

// A host's interrupt (TVKRequestSimulationInterupt, here from its results
// callback at the row of 0.83 s) during a step from 0.5 to 1.5 s:
// TVKdoAStep and TVKdoAStep2 return 0 with a line that names the time the
// model reached, and the model stays there: its state and its variables
// those of that time, its rows those of the print times up to it. The next
// step goes on from there, its rows from the first print time after it,
// each against the closed form. OXTALdoAStep2, whose 0 means the step
// reached its end or was interrupted (the runners stop their runs so, and
// say so themselves), prints nothing, and its model stays at the time it
// reached all the same.
TEST_P(OutsideCaller, AnInterruptedStepSaysSoAndTheModelStaysAtTheTimeItReached) {
  const ModelCase model = CaseNamed(GetParam());
  constexpr double kInterruptAt = 0.83;
  for (StepExport e :
       {StepExport::TVKdoAStep, StepExport::TVKdoAStep2, StepExport::OXTALdoAStep2}) {
    SCOPED_TRACE(NameOf(e));
    Host host(model.name);
    ASSERT_TRUE(host.Loaded()) << dlerror();
    host.SetUp();
    ASSERT_EQ(host.Init(), 0) << host.TakeErr();
    // Four steps: TVKdoAStep goes on with the solver's history from here.
    for (double stop : {0.1, 0.2, 0.3, 0.5}) ASSERT_TRUE(host.Step(e, stop)) << host.TakeErr();
    const double reached = StepInterruptedAtRow(host, e, 1.5, kInterruptAt);
    ASSERT_FALSE(std::isnan(reached));
    EXPECT_GE(reached, kInterruptAt - 1e-9);
    EXPECT_LT(reached, 1.5);
    ExpectState(host, model, reached, "after the interrupt");
    ExpectRowsUpTo(host, model, reached, "after the interrupt");

    // The next steps go on from there.
    for (double stop : {1.6, 2.0}) {
      ASSERT_TRUE(host.Step(e, stop)) << host.TakeErr();
      ExpectState(host, model, stop, "after the interrupt");
      ExpectRowsUpTo(host, model, stop, "after the interrupt");
    }
    EXPECT_EQ(host.Terminate(), 0);
    host.Unload();
    if (testing::Test::HasFailure()) return;
  }
}

// The interrupt request of the library a host's SIGTERM handler stops.
void (*g_requestInterrupt)() = nullptr;
extern "C" void RequestInterruptOnSignal(int) {
  if (g_requestInterrupt) g_requestInterrupt();
}

// The same from a host's signal handler, inside the solver's step: the slope
// models' stop variants send their process SIGTERM at the first evaluation
// of the step that passes 0.8399 s (tests/models/stop_probe.h), and the
// host's handler requests the interrupt. TVKdoAStep returns 0 with the line,
// the model stays at the time it reached (its state that time's), and every
// row is at its print time; the next steps go on from there, with the rows
// of every print time after it. (The step passes the print time 0.84: its
// row is sent, from the solver's interpolation, and the next rows are those
// of 0.85 on, not ones a rounding off the grid.)
TEST(OutsideCallerSignals, AStepInterruptedFromASignalHandlerSaysSoAndGoesOnFromWhereItStopped) {
  struct sigaction handler {
  }, previous{};
  handler.sa_handler = RequestInterruptOnSignal;
  sigemptyset(&handler.sa_mask);
  ASSERT_EQ(sigaction(SIGTERM, &handler, &previous), 0);
  setenv("SLOPE_STOP_PROBE_AT", "step 0.8399", 1);
  const ModelCase models[] = {Slope("slopeode"), Slope("slopedae")};
  for (const ModelCase &model : models) {
    SCOPED_TRACE(model.name);
    const std::string name = model.name;
    Host host(name, name == "slopeode" ? "slopestopode" : "slopestopdae");
    ASSERT_TRUE(host.Loaded()) << dlerror();
    g_requestInterrupt = host.Export<void (*)()>("TVKRequestSimulationInterupt");
    host.SetUp();
    ASSERT_EQ(host.Init(), 0) << host.TakeErr();
    for (double stop : {0.1, 0.2, 0.3, 0.5})
      ASSERT_TRUE(host.Step(StepExport::TVKdoAStep, stop)) << host.TakeErr();
    host.TakeErr();
    EXPECT_FALSE(host.Step(StepExport::TVKdoAStep, 1.5));
    const double reached = StaysAt(host.TakeErr());
    ASSERT_FALSE(std::isnan(reached));
    EXPECT_GT(reached, 0.8399 - 1e-9);
    EXPECT_LT(reached, 0.86);
    ExpectState(host, model, reached, "after the interrupt");
    for (double stop : {1.6, 2.0}) {
      ASSERT_TRUE(host.Step(StepExport::TVKdoAStep, stop)) << host.TakeErr();
      ExpectState(host, model, stop, "after the interrupt");
    }
    // Every row at its print time, against the closed form; every print
    // time after the stop has its row, and so has every one before 0.83.
    double last = -1.0;
    for (const auto &row : host.rows) {
      const double print = std::round(row[0] / kPrintInterval) * kPrintInterval;
      EXPECT_NEAR(row[0], print, kRowTimeTolerance);
      EXPECT_GT(row[0], last + 0.5 * kPrintInterval) << "a row again, or out of order";
      const bool gapAllowed = last >= 0.83 - 1e-9 && row[0] <= reached + kPrintInterval;
      if (last >= 0.0 && !gapAllowed) {
        EXPECT_NEAR(row[0], last + kPrintInterval, 1e-9) << "a row left out";
      }
      last = row[0];
      for (const Checked &c : model.checked)
        EXPECT_NEAR(row[1 + size_t(c.slot)], c.truth(row[0]), c.tolerance)
            << "row at " << row[0] << ", variable " << c.slot;
    }
    EXPECT_NEAR(last, 2.0, kRowTimeTolerance);
    EXPECT_EQ(host.Terminate(), 0);
    host.Unload();
    g_requestInterrupt = nullptr;
  }
  unsetenv("SLOPE_STOP_PROBE_AT");
  sigaction(SIGTERM, &previous, nullptr);
}

// An implicit model stepped at print interval 1 ms (maximum step 10 ms) and
// interrupted from the host's signal handler in a step that passes several
// print times (the stop variant's probe at the first evaluation of the step
// that passes 0.8399 s): the step sends the rows of the print times it
// passed, those of the same steps without the interrupt bit for bit, and
// the model stays at the last of them: its time (the one the line names),
// and its state and variables, those of that row and of the closed form.
// The next steps go on from there with the rows of every print time after
// it. TVKdoAStep goes on with the solver's history, OXTALdoAStep2 starts it
// afresh at every step.
TEST(OutsideCallerSignals,
     AnImplicitStepInterruptedAcrossPrintTimesSendsTheirRowsAndStaysAtTheLast) {
  constexpr double kAfter = 0.8399;
  constexpr double kInterval = 0.001;
  struct sigaction handler {
  }, previous{};
  handler.sa_handler = RequestInterruptOnSignal;
  sigemptyset(&handler.sa_mask);
  ASSERT_EQ(sigaction(SIGTERM, &handler, &previous), 0);
  const ModelCase model = Slope("slopedae");
  Host::Settings settings;
  settings.printInterval = kInterval;
  // Each run loads a copy of the stop variant of its own: the probe reads
  // its plan once per library.
  const Loading ownCopy{RTLD_LOCAL, true};
  const double stops[] = {0.1, 0.2, 0.3, 0.5, 1.5, 1.6, 2.0};
  for (StepExport e : {StepExport::TVKdoAStep, StepExport::OXTALdoAStep2}) {
    SCOPED_TRACE(NameOf(e));
    unsetenv("SLOPE_STOP_PROBE_AT");
    std::vector<std::vector<double>> whole;
    {
      Host host("slopedae", "slopestopdae", "", ownCopy);
      ASSERT_TRUE(host.Loaded()) << dlerror();
      host.SetUp();
      ASSERT_EQ(host.Init(settings), 0) << host.TakeErr();
      for (double stop : stops) ASSERT_TRUE(host.Step(e, stop)) << host.TakeErr();
      EXPECT_EQ(host.Terminate(), 0);
      host.Unload();
      whole = host.rows;
    }

    setenv("SLOPE_STOP_PROBE_AT", "step 0.8399", 1);
    Host host("slopedae", "slopestopdae", "", ownCopy);
    ASSERT_TRUE(host.Loaded()) << dlerror();
    g_requestInterrupt = host.Export<void (*)()>("TVKRequestSimulationInterupt");
    host.SetUp();
    ASSERT_EQ(host.Init(settings), 0) << host.TakeErr();
    for (double stop : {0.1, 0.2, 0.3, 0.5}) ASSERT_TRUE(host.Step(e, stop)) << host.TakeErr();
    host.TakeErr();
    const bool done = host.Step(e, 1.5);
    const std::string err = host.TakeErr();
    ASSERT_FALSE(host.rows.empty());
    const double lastRow = host.rows.back()[0];
    if (e == StepExport::TVKdoAStep) {
      EXPECT_FALSE(done) << "an interrupted step says it was done";
      EXPECT_EQ(StaysAt(err), lastRow) << err;
    } else {
      EXPECT_TRUE(done) << err;
    }
    // The rows of the print times the step passed after 0.8399 s (two at
    // least: 0.84 and 0.841).
    EXPECT_GT(lastRow, kAfter + kInterval);
    EXPECT_LT(lastRow, kAfter + 0.02);
    ASSERT_LT(host.rows.size(), whole.size());
    for (size_t k = 0; k < host.rows.size(); ++k)
      ASSERT_EQ(host.rows[k], whole[k]) << "row " << k << " at " << host.rows[k][0];
    ExpectState(host, model, lastRow, "after the interrupt");
    for (const Checked &c : model.checked)
      EXPECT_EQ(host.Value(c.slot), host.rows.back()[1 + size_t(c.slot)])
          << "variable " << c.slot << " is not that of the last row";

    // The next steps: every print time after the last row has its row.
    for (double stop : {1.6, 2.0}) {
      ASSERT_TRUE(host.Step(e, stop)) << host.TakeErr();
      ExpectState(host, model, stop, "after the interrupt");
    }
    for (size_t k = 1; k < host.rows.size(); ++k) {
      const std::vector<double> &row = host.rows[k];
      EXPECT_NEAR(row[0], host.rows[k - 1][0] + kInterval, kRowTimeTolerance) << "row " << k;
      for (const Checked &c : model.checked)
        EXPECT_NEAR(row[1 + size_t(c.slot)], c.truth(row[0]), c.tolerance)
            << "row at " << row[0] << ", variable " << c.slot;
    }
    EXPECT_NEAR(host.rows.back()[0], 2.0, kRowTimeTolerance);
    EXPECT_EQ(host.rows.size(), whole.size());
    EXPECT_EQ(host.Terminate(), 0);
    host.Unload();
    g_requestInterrupt = nullptr;
  }
  unsetenv("SLOPE_STOP_PROBE_AT");
  sigaction(SIGTERM, &previous, nullptr);
}

// An interrupt requested before an initialisation (after a step, with the
// run terminated or not) is not left to stop the new run: its first row is
// that of the start time, and its steps go as a first run's.
TEST_P(OutsideCaller, AnInterruptRequestedBeforeAnInitialisationDoesNotStopTheNewRun) {
  const ModelCase model = CaseNamed(GetParam());
  for (StepExport e : {StepExport::TVKdoAStep, StepExport::OXTALdoAStep2}) {
    for (bool terminate : {true, false}) {
      const std::string where = std::string(NameOf(e)) + (terminate ? ", terminated" : "");
      SCOPED_TRACE(where);
      Host host(model.name);
      ASSERT_TRUE(host.Loaded()) << dlerror();
      host.SetUp();
      ASSERT_EQ(host.Init(), 0) << host.TakeErr();
      ASSERT_TRUE(host.Step(e, 0.5)) << host.TakeErr();
      host.Interrupt();
      if (terminate) {
        ASSERT_EQ(host.Terminate(), 0);
      }
      host.rows.clear();
      ASSERT_EQ(host.Init(), 0) << host.TakeErr();
      ExpectRowsUpTo(host, model, 0.0, where);
      ExpectState(host, model, 0.0, where);
      for (double stop : {0.1, 0.4037, 0.9}) {
        ASSERT_TRUE(host.Step(e, stop)) << stop << ": " << host.TakeErr();
        ExpectState(host, model, stop, where);
        ExpectRowsUpTo(host, model, stop, where);
      }
      EXPECT_EQ(host.Terminate(), 0);
      host.Unload();
      if (testing::Test::HasFailure()) return;
    }
  }
}

// The final row comes once however the host's steps reach the final time:
// by steps of 0.1 added up a hundred times (which end at
// 9.99999999999998), then one to 10; by steps to a rounding short of it,
// then to it; and by steps to it, then to a rounding past it (within its
// margin). One row per print time, each at its time.
TEST_P(OutsideCaller, TheFinalRowIsSentOnceHoweverTheStepsReachTheFinalTime) {
  const ModelCase model = CaseNamed(GetParam());
  constexpr double kLongFinalTime = 10.0;
  std::vector<double> summed, justShort, justPast;
  double sum = 0.0;
  for (int k = 1; k <= 100; ++k) {
    sum += 0.1;
    summed.push_back(sum);
  }
  summed.push_back(kLongFinalTime);
  for (int k = 1; k < 100; ++k) justShort.push_back(k / 10.0);
  justShort.push_back(std::nextafter(kLongFinalTime, 0.0));
  justShort.push_back(kLongFinalTime);
  for (int k = 1; k <= 100; ++k) justPast.push_back(k / 10.0);
  justPast.push_back(std::nextafter(kLongFinalTime, 11.0));
  const Sequence sequences[] = {{"0.1 added up a hundred times, then the final time", summed},
                                {"a rounding short of the final time, then to it", justShort},
                                {"to the final time, then a rounding past it", justPast}};
  for (StepExport e : {StepExport::TVKdoAStep, StepExport::OXTALdoAStep2}) {
    for (const Sequence &sequence : sequences) {
      const std::string where = std::string(NameOf(e)) + ", " + sequence.name;
      SCOPED_TRACE(where);
      Host host(model.name);
      ASSERT_TRUE(host.Loaded()) << dlerror();
      host.SetUp(kLongFinalTime);
      ASSERT_EQ(host.Init(), 0) << host.TakeErr();
      for (double stop : sequence.stops)
        ASSERT_TRUE(host.Step(e, stop)) << stop << ": " << host.TakeErr();
      ExpectRowsUpTo(host, model, kLongFinalTime, where);
      ExpectState(host, model, kLongFinalTime, where);
      EXPECT_EQ(host.Terminate(), 0);
      host.Unload();
      if (testing::Test::HasFailure()) return;
    }
  }
}

// A final time raised after the run reached it (and one lowered, reached,
// then raised) lets the run go on as a final time raised before it was
// reached does: the rows of every print time after it, at the times a run
// with the last final time all along sends them (only the row at a final
// time reached on the way is at that time itself), each against the closed
// form; a final time between two print times adds its own row. So does one
// lowered before the next print time and raised again before the run
// reached it.
TEST_P(OutsideCaller, AFinalTimeRaisedAfterItWasReachedLetsTheRunGoOnOnItsGrid) {
  const ModelCase model = CaseNamed(GetParam());
  // A step to a time, or a new final time.
  struct Action {
    bool finalTime;
    double t;
  };
  const auto step = [](double t) { return Action{false, t}; };
  const auto setFinal = [](double t) { return Action{true, t}; };
  const struct {
    const char *name;
    double firstFinal;
    std::vector<Action> actions;
    std::vector<double> reached;  // final times the run reached on the way
  } cases[] = {
      {"raised twice after it was reached",
       1.0,
       {step(0.4), setFinal(1.5), step(1.5), setFinal(2.0), step(2.0)},
       {1.5}},
      {"lowered, reached, raised",
       2.0,
       {step(1.0), setFinal(1.5), step(1.5), setFinal(2.0), step(2.0)},
       {1.5}},
      {"raised before it was reached", 1.0, {step(0.4), setFinal(2.0), step(1.5), step(2.0)}, {}},
      {"lowered before the next print time, raised before it was reached",
       2.0,
       {step(1.0), setFinal(1.005), step(1.003), setFinal(2.0), step(2.0)},
       {}},
      {"between two print times, reached, raised",
       1.0,
       {step(0.4), setFinal(1.505), step(1.505), setFinal(2.0), step(2.0)},
       {1.505}},
  };
  for (StepExport e : {StepExport::TVKdoAStep, StepExport::OXTALdoAStep2}) {
    for (const auto &c : cases) {
      const std::string where = std::string(NameOf(e)) + ", " + c.name;
      SCOPED_TRACE(where);
      // The same steps with the last final time from the start.
      std::vector<std::vector<double>> reference;
      {
        Host host(model.name);
        ASSERT_TRUE(host.Loaded()) << dlerror();
        host.SetUp(2.0);
        ASSERT_EQ(host.Init(), 0) << host.TakeErr();
        for (const Action &a : c.actions) {
          if (!a.finalTime) {
            ASSERT_TRUE(host.Step(e, a.t)) << a.t << ": " << host.TakeErr();
          }
        }
        reference = host.rows;
        EXPECT_EQ(host.Terminate(), 0);
        host.Unload();
      }
      Host host(model.name);
      ASSERT_TRUE(host.Loaded()) << dlerror();
      host.SetUp(c.firstFinal);
      ASSERT_EQ(host.Init(), 0) << host.TakeErr();
      for (const Action &a : c.actions) {
        if (a.finalTime) {
          host.SetFinalTime(a.t);
        } else {
          ASSERT_TRUE(host.Step(e, a.t)) << a.t << ": " << host.TakeErr();
          ExpectState(host, model, a.t, where);
        }
      }
      // The rows less those at an old final time between two print times.
      std::vector<std::vector<double>> rows;
      for (const auto &row : host.rows) {
        bool ownRow = false;
        for (double t : c.reached)
          if (row[0] == t && std::fabs(t / kPrintInterval - std::round(t / kPrintInterval)) > 1e-6)
            ownRow = true;
        if (!ownRow) rows.push_back(row);
      }
      ASSERT_EQ(rows.size(), reference.size());
      ASSERT_EQ(rows.size(), size_t(std::lround(2.0 / kPrintInterval)) + 1);
      for (size_t k = 0; k < rows.size(); ++k) {
        bool atAFinalTime = false;
        for (double t : c.reached) atAFinalTime = atAFinalTime || rows[k][0] == t;
        if (atAFinalTime) {
          EXPECT_NEAR(rows[k][0], reference[k][0], kRowTimeTolerance) << "row " << k;
        } else {
          EXPECT_EQ(rows[k][0], reference[k][0]) << "row " << k;
        }
        for (const Checked &ch : model.checked)
          EXPECT_NEAR(rows[k][1 + size_t(ch.slot)], ch.truth(rows[k][0]), ch.tolerance)
              << "row at " << rows[k][0] << ", variable " << ch.slot;
      }
      EXPECT_EQ(host.Terminate(), 0);
      host.Unload();
      if (testing::Test::HasFailure()) return;
    }
  }
}

// The fixed-step set-up, like OXTALInitModel, does not leave an interrupt
// requested before it to stop the new run.
TEST(OutsideCallerFixedStep, AnInterruptRequestedBeforeTheSetUpDoesNotStopTheNewRun) {
  Host host("pushspring");
  ASSERT_TRUE(host.Loaded()) << dlerror();
  host.SetUp();
  using SetUpFixedStep = int (*)(double, int, int, int, int, int, double, double);
  const auto setUp = host.Export<SetUpFixedStep>("TVKSetUpFixedStepSolver2");
  ASSERT_EQ(setUp(0.0, 0, 0, 8, 2, 4, 0.001, kPrintInterval), 0) << host.TakeErr();
  ASSERT_TRUE(host.Step(StepExport::OXTALdoAStep2, 0.3)) << host.TakeErr();
  host.Interrupt();
  ASSERT_EQ(setUp(0.0, 0, 0, 8, 2, 4, 0.001, kPrintInterval), 0) << host.TakeErr();
  for (double stop : {0.1, 0.37}) {
    ASSERT_TRUE(host.Step(StepExport::OXTALdoAStep2, stop)) << host.TakeErr();
    ExpectState(host, PushSpring(), stop, "fixed step");
  }
  EXPECT_EQ(host.Terminate(), 0);
  host.Unload();
}

// ---------------------------------------------------------------------------
// Fixed-step runs (TVKSetUpFixedStepSolver2) stepped by a host: the rows of
// the print times once each over any steps, and interrupted steps.

// The fixed step of these runs: Runge-Kutta of order 4 at 1 ms. Its
// intervals are divided into steps of 1 to 1.3 ms (a host's interval off
// the print grid), and a print time off those steps has its row at the first
// step that reaches it.
constexpr double kFixedStep = 0.001;
constexpr double kLongestFixedStep = 0.0013;
// Its error against the closed forms: the method's phase error of
// (w h)^5 / 120 a step, at w <= 20 rad/s and h <= 1.3 ms, adds up to 1e-6
// rad over the longest run's 10,000 steps, 1.3e-7 m/s at the models'
// speeds (measured: 3.4e-8 m/s and 1.8e-9 m at most); a state a step off
// its time is off by 1.7e-3 m/s and 1.7e-4 m or more.
constexpr double kFixedStepVelocityTolerance = 1e-6;
constexpr double kFixedStepPositionTolerance = 1e-7;

// TVKSetUpFixedStepSolver2: a dynamic run from 0 with the fixed step, the
// Runge-Kutta method (type 2) of order 4, and the host's print interval.
int SetUpFixedStep(Host &host) {
  using SetUp = int (*)(double, int, int, int, int, int, double, double);
  return host.Export<SetUp>("TVKSetUpFixedStepSolver2")(0.0, 0, 0, 8, 2, 4, kFixedStep,
                                                        kPrintInterval);
}

// The fixed-step runs' models: pushspring before its push (the runs end by
// 1.2 s), which a fixed step does not locate, and slopeode with its anchor's
// first switch where the host puts it (it sets the delay before the set-up):
// at 100 s, after the runs, or at the .data's 0.5 s, where the steps of a
// host on the print grid end (the switches at 0.5, 1 and 2.5 s are taken at
// the end of the fixed step that reaches them, exactly).
constexpr double kFarSwitch = 100.0;
ModelCase FixedStepModel(const std::string &name, double switchAt) {
  if (name == "pushspring")
    return {"pushspring",
            {{pushtruth::kVelocity, [](double t) { return pushtruth::Motion(t).v; },
              kFixedStepVelocityTolerance},
             {pushtruth::kDisplacement, [](double t) { return pushtruth::Motion(t).x; },
              kFixedStepPositionTolerance}}};
  return Slope("slopeode", switchAt, kFixedStepVelocityTolerance, kFixedStepPositionTolerance);
}

// Loads the model, sets its final time (and slopeode's switch) and sets the
// fixed-step run up.
void StartFixedStepRun(Host &host, const ModelCase &model, double finalTime, double switchAt) {
  ASSERT_TRUE(host.Loaded()) << dlerror();
  host.SetUp(finalTime);
  if (model.name == std::string("slopeode")) {
    ASSERT_EQ(host.SetParam(kDelayParameter, switchAt), 1);
  }
  ASSERT_EQ(SetUpFixedStep(host), 0) << host.TakeErr();
  EXPECT_TRUE(host.rows.empty()) << "the set-up sends no row";
}

// The rows of a fixed-step run whose model reached `reached`: one per print
// time k x 0.01 up to it (within a rounding), in order, each at the first
// fixed step that reached it (at the print time, or less than `late` after
// it), against the closed form of its own time.
void ExpectFixedStepRows(const Host &host, const ModelCase &model, double reached, double late,
                         const std::string &where) {
  const size_t expected = size_t(std::floor(reached / kPrintInterval + 1e-6)) + 1;
  ASSERT_EQ(host.rows.size(), expected) << where << ": rows up to " << reached;
  for (size_t k = 0; k < host.rows.size(); ++k) {
    const std::vector<double> &row = host.rows[k];
    const double print = double(k) * kPrintInterval;
    ASSERT_GE(row[0], print - kRowTimeTolerance) << where << ": row " << k;
    ASSERT_LE(row[0], print + late + kRowTimeTolerance) << where << ": row " << k;
    for (const Checked &c : model.checked)
      EXPECT_NEAR(row[1 + size_t(c.slot)], c.truth(row[0]), c.tolerance)
          << where << ": row at " << row[0] << ", variable " << c.slot;
  }
}

// A host's steps to the final time, on and off the print grid, over a fixed-
// step run whose first interval is a whole number of the fixed step (which
// makes the run's print times those of the host's print interval): one row
// per print time, each at the first step that reaches it (at its time when
// the host's intervals are whole numbers of the fixed step), the final
// time's once, against the closed form; the model after each step at its
// end, or where it was when the interval was shorter than the step and
// carried into the next one. The final time is reached by steps on the grid
// (also across slopeode's switches, at their times and over them), by steps
// off it (some shorter than the step), by 1 ms
// steps added up 1,200 times (1.1999999999999786) and 0.1 s steps added up
// 100 times (9.99999999999998) before a step to it, by a step a rounding
// short of it and one to it, by one to it and one a rounding past it, and
// it is raised twice after the run reached it. (Before, every step sent its
// start's row again, and a step ending off the grid sent a row there and
// counted the next ones from it.)
TEST(OutsideCallerFixedStep, HostStepsGetOneRowPerPrintTimeAndTheFinalRowOnce) {
  // A step to a time, or a new final time.
  struct Action {
    bool finalTime;
    double t;
  };
  const auto steps = [](std::vector<double> stops) {
    std::vector<Action> actions;
    for (double t : stops) actions.push_back({false, t});
    return actions;
  };
  std::vector<double> smallOdd, millisecondsAdded, tenthsAdded, justShort, justPast;
  for (int k = 0; 0.1 + 0.0037 * k < 1.6; ++k) smallOdd.push_back(0.1 + 0.0037 * k);
  smallOdd.push_back(3.0);
  double sum = 0.0;
  for (int k = 0; k < 1200; ++k) millisecondsAdded.push_back(sum += 0.001);
  millisecondsAdded.push_back(1.2);
  sum = 0.0;
  for (int k = 0; k < 100; ++k) tenthsAdded.push_back(sum += 0.1);
  tenthsAdded.push_back(10.0);
  for (int k = 1; k < 100; ++k) justShort.push_back(k / 10.0);
  justShort.push_back(std::nextafter(10.0, 0.0));
  justShort.push_back(10.0);
  for (int k = 1; k <= 100; ++k) justPast.push_back(k / 10.0);
  justPast.push_back(std::nextafter(10.0, 11.0));
  const struct {
    const char *name;
    const char *model;
    double finalTime;
    std::vector<Action> actions;
    double late;  // how long after its print time a row may come
    double switchAt = kFarSwitch;
  } cases[] = {
      {"on the print grid", "pushspring", 1.2, steps({0.1, 0.11, 0.37, 0.8, 1.2}), 0.0},
      {"off the print grid, two intervals shorter than the step", "pushspring", 1.2,
       steps({0.013, 0.0271, 0.1049, 0.1053, 0.5555, 0.9995, 1.0, 1.1237, 1.2}), kLongestFixedStep},
      {"1 ms added up 1,200 times, then the final time", "pushspring", 1.2,
       steps(millisecondsAdded), 0.0},
      {"on the print grid", "slopeode", 3.0, steps({0.1, 0.11, 0.37, 2.345, 3.0}), 0.0},
      {"on the print grid, at and over the switches at 0.5, 1 and 2.5 s", "slopeode", 3.0,
       steps({0.1, 0.37, 0.5, 0.73, 1.2, 2.5, 3.0}), 0.0, slopetruth::kDelay},
      {"many small odd steps", "slopeode", 3.0, steps(smallOdd), kLongestFixedStep},
      {"0.1 added up 100 times, then the final time", "slopeode", 10.0, steps(tenthsAdded), 0.0},
      {"a rounding short of the final time, then to it", "slopeode", 10.0, steps(justShort), 0.0},
      {"to the final time, then a rounding past it", "slopeode", 10.0, steps(justPast), 0.0},
      {"the final time raised twice after it was reached",
       "slopeode",
       1.0,
       {{false, 0.4}, {true, 1.5}, {false, 1.5}, {true, 2.0}, {false, 2.0}},
       0.0},
  };
  for (StepExport e : {StepExport::TVKdoAStep, StepExport::OXTALdoAStep2}) {
    for (const auto &c : cases) {
      const std::string where = std::string(NameOf(e)) + ", " + c.model + ", " + c.name;
      SCOPED_TRACE(where);
      const ModelCase model = FixedStepModel(c.model, c.switchAt);
      Host host(model.name);
      StartFixedStepRun(host, model, c.finalTime, c.switchAt);
      if (testing::Test::HasFatalFailure()) return;
      double finalTime = c.finalTime;
      double at = 0.0;  // where the model is
      for (const Action &a : c.actions) {
        if (a.finalTime) {
          host.SetFinalTime(finalTime = a.t);
          continue;
        }
        ASSERT_TRUE(host.Step(e, a.t)) << a.t << ": " << host.TakeErr();
        // An interval shorter than the step is carried into the next one,
        // unless it reaches the final time.
        if (a.t - at >= 0.5 * kFixedStep || a.t >= finalTime - 1e-9) at = a.t;
        ExpectState(host, model, at, where + ", after the step to " + std::to_string(a.t));
        ExpectFixedStepRows(host, model, at, c.late,
                            where + ", after the step to " + std::to_string(a.t));
        if (testing::Test::HasFailure()) return;
      }
      EXPECT_NEAR(host.rows.back()[0], finalTime, 1e-12);
      EXPECT_EQ(host.Terminate(), 0);
      host.Unload();
      EXPECT_EQ(host.TakeErr().find("interrupted"), std::string::npos);
    }
  }
}

// A host's interrupt (TVKRequestSimulationInterupt from its results
// callback, at the row of 0.83 s) during a fixed-step host step to 1.1 s:
// the run stops after the fixed step it was taking. TVKdoAStep and
// TVKdoAStep2 return 0 with the line that names the time the model reached,
// and the model stays at the end of that fixed step (its state and
// variables that time's, against the closed form; before, its clock went
// to 1.1 with the state of 0.83, and every later state was 0.27 s off);
// OXTALdoAStep2 returns 0 and prints nothing, its model there all the same.
// The next steps go on from there, with the rows of the print times after
// it, once each (before, the next step sent the row of its start again).
// Also when the host's steps lie off the print grid, so that the row that
// asks for the interrupt, and the time reached, lie off it too; and at the
// row of slopeode's switch at 0.5 s, which the next step takes at its time.
// A second set-up then starts a new run: its first row at the start time,
// and one row per print time.
TEST(OutsideCallerFixedStep, AnInterruptedStepSaysSoAndGoesOnFromTheLastFixedStep) {
  const std::vector<double> onTheGrid = {0.1, 0.2, 0.3, 0.5},
                            offTheGrid = {0.013, 0.0271, 0.1049, 0.5555};
  const struct {
    const char *model;
    const char *name;
    std::vector<double> before;  // the steps before the interrupted one
    double interruptAt;
    double late;
    double switchAt = kFarSwitch;
  } cases[] = {
      {"pushspring", "on the print grid", onTheGrid, 0.83, 0.0},
      {"pushspring", "off the print grid", offTheGrid, 0.83, kLongestFixedStep},
      {"slopeode", "on the print grid", onTheGrid, 0.83, 0.0},
      {"slopeode", "off the print grid", offTheGrid, 0.83, kLongestFixedStep},
      {"slopeode",
       "at the row of the switch at 0.5 s",
       {0.1, 0.2, 0.3},
       0.5,
       0.0,
       slopetruth::kDelay},
  };
  for (const auto &c : cases) {
    const ModelCase model = FixedStepModel(c.model, c.switchAt);
    for (StepExport e :
         {StepExport::TVKdoAStep, StepExport::TVKdoAStep2, StepExport::OXTALdoAStep2}) {
      const std::string where = std::string(NameOf(e)) + ", " + c.model + ", " + c.name;
      SCOPED_TRACE(where);
      Host host(model.name);
      StartFixedStepRun(host, model, 1.2, c.switchAt);
      if (testing::Test::HasFatalFailure()) return;
      for (double stop : c.before) ASSERT_TRUE(host.Step(e, stop)) << host.TakeErr();
      const double reached = StepInterruptedAtRow(host, e, 1.1, c.interruptAt);
      ASSERT_FALSE(std::isnan(reached));
      EXPECT_EQ(reached, host.rows.back()[0]) << "the step whose row asked for the interrupt";
      EXPECT_GE(reached, c.interruptAt - 1e-9);
      EXPECT_LE(reached, c.interruptAt + c.late + 1e-9);
      ExpectState(host, model, reached, where + ", after the interrupt");
      ExpectFixedStepRows(host, model, reached, c.late, where + ", after the interrupt");

      // The next steps go on from there.
      for (double stop : {1.15, 1.2}) {
        ASSERT_TRUE(host.Step(e, stop)) << host.TakeErr();
        ExpectState(host, model, stop, where + ", after the interrupt");
        ExpectFixedStepRows(host, model, stop, c.late, where + ", after the interrupt");
      }

      // A second set-up starts a new run.
      host.rows.clear();
      ASSERT_EQ(SetUpFixedStep(host), 0) << host.TakeErr();
      for (double stop : {0.1, 0.37}) {
        ASSERT_TRUE(host.Step(e, stop)) << host.TakeErr();
        ExpectState(host, model, stop, where + ", a second run");
        ExpectFixedStepRows(host, model, stop, 0.0, where + ", a second run");
      }
      EXPECT_EQ(host.Terminate(), 0);
      host.Unload();
      if (testing::Test::HasFailure()) return;
    }
  }
}

// A host's fixed-step run with the step and the print interval both 10 ms,
// stepped at random intervals of 3 to 47 ms (Runge-Kutta of order 4 and
// Adams-Bashforth of order 2): one row per print time of the run, each at
// the first fixed step that reaches it (no later than one print interval
// after it). The run's print times are counted in the steps of its first
// interval: with a first interval of 20 ms (two whole steps) they are those
// of the runner's rows, which a host's one step to the final time gives (as
// the runners step); with a first interval of 33 ms (three steps of 11 ms)
// they are every 11 ms. (Before, later intervals were divided into steps of
// up to 11.75 ms, and a step that passed two print times sent one row: 9 of
// 89 print times had none.) Runge-Kutta's rows are also checked against the
// closed form at their own times (its error at this step, 2e-4 m/s and 1e-5
// m at most, is far below a row a step off its time, 0.04 m/s and 3e-3 m).
TEST(OutsideCallerFixedStep, StepsAtRandomIntervalsGetOneRowPerPrintTimeOfTheRun) {
  // The final time is a print time of both counts (297 x 10 ms, 270 x 11
  // ms): a step that passed the last print time before it and ended at it
  // sent one row for both.
  static constexpr double kStep = 0.01, kFinal = 2.97;
  using SetUp = int (*)(double, int, int, int, int, int, double, double);
  // A fixed-step run of slopeode (its switches after the run) stepped to
  // each stop; its rows.
  const auto run = [](int type, int order, const std::vector<double> &stops) {
    Host host("slopeode");
    EXPECT_TRUE(host.Loaded()) << dlerror();
    host.SetUp(kFinal);
    EXPECT_EQ(host.SetParam(kDelayParameter, kFarSwitch), 1);
    EXPECT_EQ(host.Export<SetUp>("TVKSetUpFixedStepSolver2")(0.0, 0, 0, 8, type, order, kStep,
                                                             kPrintInterval),
              0)
        << host.TakeErr();
    for (double stop : stops) EXPECT_TRUE(host.Step(StepExport::TVKdoAStep, stop)) << stop;
    EXPECT_EQ(host.Terminate(), 0);
    host.Unload();
    return host.rows;
  };
  std::mt19937 random(105);
  std::uniform_real_distribution<double> interval(0.003, 0.047);
  const auto randomStops = [&](double first) {
    std::vector<double> stops = {first};
    while (stops.back() + 0.047 < kFinal) stops.push_back(stops.back() + interval(random));
    stops.push_back(kFinal);
    return stops;
  };
  const ModelCase truth = Slope("slopeode", kFarSwitch, 2e-3, 2e-4);
  for (const auto &[type, order, name] : {std::tuple{2, 4, "Runge-Kutta of order 4"},
                                          std::tuple{1, 2, "Adams-Bashforth of order 2"}}) {
    const std::vector<std::vector<double>> runner = run(type, order, {kFinal});
    ASSERT_EQ(runner.size(), 298u) << name;
    for (const double first : {0.02, 0.033}) {
      const std::string where = std::string(name) + ", first interval " + std::to_string(first);
      SCOPED_TRACE(where);
      const std::vector<std::vector<double>> rows = run(type, order, randomStops(first));
      // The run's print times: the runner's with a first interval of whole
      // steps; every 11 ms (the first interval's step) otherwise.
      const double print = first == 0.02 ? kPrintInterval : 0.011;
      std::vector<double> printTimes;
      for (double k = 0.0; k * print < kFinal - 1e-9; k += 1.0) printTimes.push_back(k * print);
      printTimes.push_back(kFinal);
      ASSERT_EQ(rows.size(), printTimes.size());
      if (first == 0.02) {
        ASSERT_EQ(rows.size(), runner.size());
      }
      for (size_t k = 0; k < rows.size(); ++k) {
        const double t = rows[k][0];
        if (first == 0.02) {
          EXPECT_GE(t, runner[k][0] - 1e-12) << "row " << k;
        }
        EXPECT_GE(t, printTimes[k] - 1e-12) << "row " << k;
        EXPECT_LE(t, printTimes[k] + print + 1e-12) << "row " << k;
        if (k > 0) {
          EXPECT_LT(rows[k - 1][0], printTimes[k] - 1e-12) << "row " << k;
        }
        if (type != 2) continue;
        for (const Checked &c : truth.checked)
          EXPECT_NEAR(rows[k][1 + size_t(c.slot)], c.truth(t), c.tolerance)
              << "row at " << t << ", variable " << c.slot;
      }
      EXPECT_EQ(rows.back()[0], kFinal);
    }
  }
}

// The line that follows the one naming a value that is not a finite number
// where a fixed-step run stops, for its step and method.
std::string FixedStepStopLine(const std::string &step, const std::string &method) {
  return "The run is stopped: the fixed step (" + step + " s) may be too large for the " + method +
         ", whose values then grow without bound. The rows before this time are kept, but the "
         "last of them may already be far off, as such values grow for many steps before they "
         "are no longer numbers: continue the results file from the last of them with a smaller "
         "step only where its values are still right, otherwise run the model again with a "
         "smaller step.\n";
}

// Where a fixed-step run stopped, in what it printed on standard error: the
// time of the line naming a variable that is not a finite number (nan, inf
// or -inf), which the line of FixedStepStopLine follows; NaN (a failure
// added) without them.
double FixedStepStopTime(const std::string &err, const std::string &step,
                         const std::string &method) {
  const size_t line = err.find("\nAt t=");
  double at = std::nan("");
  char what[16] = "";
  if (line == std::string::npos ||
      std::sscanf(err.c_str() + line,
                  "\nAt t=%lf the variable %*s (number %*d of the variable list) is %15[^,], not a "
                  "finite number.",
                  &at, what) != 2) {
    ADD_FAILURE() << "no line naming a value that is not a finite number: " << err;
    return std::nan("");
  }
  EXPECT_TRUE(std::string(what) == "nan" || std::string(what) == "inf" ||
              std::string(what) == "-inf")
      << what;
  EXPECT_NE(err.find(".\n" + FixedStepStopLine(step, method), line), std::string::npos) << err;
  return at;
}

// A host's fixed-step run of tossvik whose values blow up (Adams-Bashforth
// of order 1 at 1 ms: not a number from 0.26 s on) fails the step whose row
// holds the first value that is not a finite number, as the runners' run
// does: TVKdoAStep and TVKdoAStep2 return 0, OXTALdoAStep2 1, with the line
// naming the variable and the time and the one saying that the step may be
// too large for the method; every row sent before it is numbers, one per
// print time up to it. (Before, every step succeeded and sent rows of
// NaN.)
TEST(OutsideCallerFixedStep, AStepWhoseRowIsNotAFiniteNumberFails) {
  using SetUp = int (*)(double, int, int, int, int, int, double, double);
  for (StepExport e :
       {StepExport::TVKdoAStep, StepExport::TVKdoAStep2, StepExport::OXTALdoAStep2}) {
    SCOPED_TRACE(NameOf(e));
    Host host("tossvik", "", "examples/tossvik");
    ASSERT_TRUE(host.Loaded()) << dlerror();
    host.SetUp(4.0);
    ASSERT_EQ(
        host.Export<SetUp>("TVKSetUpFixedStepSolver2")(0.0, 0, 0, 8, 1, 1, 0.001, kPrintInterval),
        0)
        << host.TakeErr();
    double failedAt = std::nan("");
    for (int k = 1; k <= 80 && std::isnan(failedAt); ++k) {
      const double stop = 0.05 * k;
      if (!host.Step(e, stop)) failedAt = stop;
    }
    ASSERT_FALSE(std::isnan(failedAt)) << "every step to 4 s succeeded";
    const double at =
        FixedStepStopTime(host.TakeErr(), "0.001", "Adams-Bashforth method of order 1");
    ASSERT_FALSE(host.rows.empty());
    EXPECT_GT(at, failedAt - 0.05);
    EXPECT_LE(at, failedAt + 1e-12);
    for (size_t k = 0; k < host.rows.size(); ++k) {
      EXPECT_NEAR(host.rows[k][0], 0.01 * double(k), 1e-12) << "row " << k;
      for (double value : host.rows[k])
        ASSERT_TRUE(std::isfinite(value)) << "row " << k << " at " << host.rows[k][0];
    }
    EXPECT_GT(at, host.rows.back()[0]) << "a step after the last row";
    EXPECT_LE(at, host.rows.back()[0] + 0.01 + 1e-12) << "up to the print time after it";
    host.Unload();
  }
}

// The own model's oscillator (examples/own_model: 2 kg on 800 N/m, omega =
// 20 rad/s) run by a host with Runge-Kutta of order 4 at 0.5 s, which is
// unstable there (omega h = 10): its state grows about 400-fold a step and
// is no longer numbers after about 120 steps. Steps of 0.5 s, each one
// fixed step, with a row every step (the reference: every step's end is a
// row's), a row every tenth step (print interval 5 s), and the results off
// (a negative print interval), every variable saved or only the two
// constants (the spring rate and the fixed point): the step that leaves a
// value that is not a finite number fails, the same step in every set-up,
// with or without a row, with the step export's failure result
// (TVKdoAStep and TVKdoAStep2 0, OXTALdoAStep2 1), the line naming the
// variable and the time and the one saying why; every step before it
// succeeded, and every row sent is numbers. (Before, only a step whose
// row held a saved value that was not a number failed: the others returned
// 1 and went on from a state of NaN.)
TEST(OutsideCallerFixedStep, AStepThatLeavesAValueThatIsNotFiniteFailsRowOrNoRow) {
  using SetUp = int (*)(double, int, int, int, int, int, double, double);
  const std::string constantsOnly =
      "0 MASS01 instance 1 velocity [m/s]\n0 MASS01 instance 1 displacement [m]\n"
      "0 MASS01 instance 1 acceleration [m/s/s]\n0 SPR000A instance 1 spring deflection [m]\n"
      "1 SPR000A instance 1 spring rate [N/m]\n0 MASS01 instance 1 force [N]\n"
      "1 _FIXED instance 1 fixed point [m]\n";
  const struct {
    const char *label;
    double printInterval;  // negative: the results off
    bool constantsOnly;
  } cases[] = {
      {"a row every step, every variable saved (the reference)", 0.5, false},
      {"a row every step, only constants saved", 0.5, true},
      {"a row every tenth step, every variable saved", 5.0, false},
      {"a row every tenth step, only constants saved", 5.0, true},
      {"the results off, every variable saved", -5.0, false},
      {"the results off, only constants saved", -5.0, true},
  };
  for (StepExport e :
       {StepExport::TVKdoAStep, StepExport::TVKdoAStep2, StepExport::OXTALdoAStep2}) {
    double reference = std::nan("");
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(NameOf(e)) + ", " + c.label);
      Host host("oscillator", "", "examples/own_model");
      ASSERT_TRUE(host.Loaded()) << dlerror();
      if (c.constantsOnly) host.Write("_.ssf", constantsOnly);
      host.SetUp(200.0);
      ASSERT_EQ(
          host.Export<SetUp>("TVKSetUpFixedStepSolver2")(0.0, 0, 0, 8, 2, 4, 0.5, c.printInterval),
          0)
          << host.TakeErr();
      double failedAt = std::nan("");
      for (int k = 1; k <= 400 && std::isnan(failedAt); ++k)
        if (!host.Step(e, 0.5 * k)) failedAt = 0.5 * k;
      ASSERT_FALSE(std::isnan(failedAt)) << "every step to 200 s succeeded";
      if (std::isnan(reference)) reference = failedAt;
      EXPECT_EQ(failedAt, reference);
      EXPECT_EQ(FixedStepStopTime(host.TakeErr(), "0.5", "Runge-Kutta method of order 4"),
                failedAt);
      if (c.printInterval > 0.0) {
        ASSERT_FALSE(host.rows.empty());
        EXPECT_LT(host.rows.back()[0], failedAt);
        EXPECT_GE(host.rows.back()[0] + c.printInterval, failedAt);
      }
      for (size_t k = 0; k < host.rows.size(); ++k) {
        if (c.printInterval > 0.0) {
          EXPECT_NEAR(host.rows[k][0], c.printInterval * double(k), 1e-12) << "row " << k;
        }
        for (double value : host.rows[k])
          ASSERT_TRUE(std::isfinite(value)) << "row " << k << " at " << host.rows[k][0];
      }
      host.Unload();
    }
  }
}

// A host's continuation of a stored file whose state (the last row, every
// variable saved) holds a value that is not a finite number, as a fixed-step
// run that went on past such values left it: OXTALInitModel and the
// fixed-step set-up, with run flags 9, refuse it (result 1) with the line
// naming the file and the variable, and the file is left as it was, for a
// host with a results hook and one that leaves the file to the library.
// (Before, the continuation started from that state.)
TEST(OutsideCallerFixedStep, AStoredStateThatIsNotFiniteIsNotContinued) {
  using SetUp = int (*)(double, int, int, int, int, int, double, double);
  std::string stored;
  {
    Host first("oscillator", "", "examples/own_model");
    ASSERT_TRUE(first.Loaded()) << dlerror();
    first.SetUp(1.0, false);
    ASSERT_EQ(first.Export<SetUp>("TVKSetUpFixedStepSolver2")(0.0, 0, 0, 8, 2, 4, 0.01, 0.01), 0)
        << first.TakeErr();
    ASSERT_TRUE(first.Step(StepExport::OXTALdoAStep2, 1.0)) << first.TakeErr();
    ASSERT_EQ(first.Terminate(), 0) << first.TakeErr();
    first.Unload();
    std::ifstream in(first.Path("_.results"), std::ios::binary);
    stored.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_EQ(stored.size(), 8u + 101u * 8u * 8u);
  // The velocity of the last row.
  const double nan = std::nan("");
  std::memcpy(stored.data() + stored.size() - 7 * 8, &nan, 8);
  for (const bool resultsHook : {true, false}) {
    for (const bool fixedStep : {false, true}) {
      SCOPED_TRACE(std::string(resultsHook ? "a results hook" : "no results hook") +
                   (fixedStep ? ", the fixed-step set-up" : ", OXTALInitModel"));
      Host host("oscillator", "", "examples/own_model");
      ASSERT_TRUE(host.Loaded()) << dlerror();
      {
        std::ofstream out(host.Path("_.results"), std::ios::binary);
        out.write(stored.data(), std::streamsize(stored.size()));
      }
      host.SetUp(2.0, resultsHook);
      Host::Settings settings;
      settings.runFlags = 9;
      const int result =
          fixedStep ? host.Export<SetUp>("TVKSetUpFixedStepSolver2")(0.0, 0, 0, 9, 2, 4, 0.01, 0.01)
                    : host.Init(settings);
      EXPECT_EQ(result, 1);
      const std::string err = host.TakeErr();
      EXPECT_NE(err.find("oscillator_.results' holds a value that is not a finite number in the "
                         "record of all variables of its last counted row: the variable "
                         "MASS01_1.velocity (number 1 of the variable list) is nan,\ncannot "
                         "perform continuation run.\n"),
                std::string::npos)
          << err;
      EXPECT_TRUE(host.rows.empty());
      std::ifstream in(host.Path("_.results"), std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                stored);
      host.Unload();
    }
  }
}

// ---------------------------------------------------------------------------
// The results file a model library writes itself, for a host that hands it
// no results hook (<model>_.results in the model's folder).

// What such a file holds: its header, its counted records and, with a
// saved subset, the record of all variables after them. `consistent` when
// its size is that of what its header counts (a runner continues only such
// a file).
struct OwnFile {
  bool read = false;
  bool consistent = false;
  std::int64_t size = 0;
  std::int32_t count = 0;
  std::int32_t field = 0;  // the variable count, or minus the saved count
  std::vector<std::int32_t> saved;
  std::vector<std::vector<double>> records;
  std::vector<double> full;
};

OwnFile ReadOwnFile(const std::string &path, int variables) {
  OwnFile f;
  std::ifstream in(path, std::ios::binary);
  if (!in) return f;
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  f.size = std::int64_t(bytes.size());
  if (bytes.size() < 8) return f;
  std::memcpy(&f.count, bytes.data(), 4);
  std::memcpy(&f.field, bytes.data() + 4, 4);
  const bool subset = f.field <= 0;
  const std::int64_t saved = subset ? -std::int64_t(f.field) : f.field;
  const std::int64_t header = subset ? 8 + 4 * saved : 8;
  const std::int64_t record = 8 * (1 + saved);
  const std::int64_t full = subset ? 8 * (1 + std::int64_t(variables)) : 0;
  if (f.count < 0 || f.size < header || (f.size - header) / record < f.count) return f;
  f.saved.resize(size_t(subset ? saved : 0));
  if (!f.saved.empty()) std::memcpy(f.saved.data(), bytes.data() + 8, 4 * f.saved.size());
  for (std::int32_t k = 0; k < f.count; ++k) {
    std::vector<double> row(size_t(1 + saved));
    std::memcpy(row.data(), bytes.data() + header + record * k, size_t(record));
    f.records.push_back(row);
  }
  const std::int64_t end = header + record * f.count;
  f.consistent = f.size == end + full;
  if (subset && f.consistent) {
    f.full.resize(size_t(1 + variables));
    std::memcpy(f.full.data(), bytes.data() + end, size_t(full));
  }
  f.read = true;
  return f;
}

// The first time that is not later than the one before it; NaN when each
// is.
double RepeatedTime(const std::vector<std::vector<double>> &records) {
  for (size_t k = 1; k < records.size(); ++k)
    if (!(records[k][0] > records[k - 1][0])) return records[k][0];
  return std::nan("");
}

// The two example models, which the library's own file is written for in
// these tests besides the slope models (their side files from examples/).
struct OwnFileModel {
  const char *name;
  const char *sideFiles;
  double tolerance;
};
constexpr OwnFileModel kOwnFileModels[] = {{"slopeode", "", kTolerance},
                                           {"slopedae", "", kTolerance},
                                           {"tossvik", "examples/tossvik", 1e-6},
                                           {"velmara", "examples/velmara", 1e-6}};

// For a host that hands no results hook: the library loaded from a copy in
// the model's folder (a library of its own, which a runner in that folder
// loads as well).
constexpr Loading kOwnCopy{RTLD_LOCAL, true};

// The results file a model library writes itself has one row per time, as
// the runners' files do: the start row once (an implicit model's search
// for its consistent start sent a row of its own at the start time first,
// which the runners never store), and in a continuation of the file (run
// flags 9) the row of the time it goes on from once, the stored one (the
// continuation's own start row followed it). Its rows are those a results
// hook is sent, bit for bit.
TEST(OutsideCallerOwnFile, TheLibrarysOwnFileHasOneRowPerTime) {
  for (const OwnFileModel &m : kOwnFileModels) {
    // The implicit example is slow: a shorter run.
    const double first = std::string(m.name) == "velmara" ? 0.2 : 1.0;
    const double second = 2 * first;
    for (StepExport e : {StepExport::TVKdoAStep, StepExport::OXTALdoAStep2}) {
      const std::string where = std::string(m.name) + ", " + NameOf(e);
      SCOPED_TRACE(where);
      Host::Settings settings;
      settings.tolerance = m.tolerance;
      // The rows a results hook is sent.
      std::vector<std::vector<double>> sent;
      {
        Host hooked(m.name, "", m.sideFiles);
        ASSERT_TRUE(hooked.Loaded()) << dlerror();
        hooked.SetUp(3.0);
        ASSERT_EQ(hooked.Init(settings), 0) << hooked.TakeErr();
        for (double stop : {first / 2, first}) ASSERT_TRUE(hooked.Step(e, stop)) << stop;
        EXPECT_EQ(hooked.Terminate(), 0);
        hooked.Unload();
        sent = hooked.rows;
      }
      ASSERT_EQ(sent.size(), size_t(std::lround(first / kPrintInterval)) + 1);
      const int variables = int(sent[0].size()) - 1;

      Host host(m.name, "", m.sideFiles, kOwnCopy);
      ASSERT_TRUE(host.Loaded()) << dlerror();
      host.SetUp(3.0, false);
      ASSERT_EQ(host.Init(settings), 0) << host.TakeErr();
      for (double stop : {first / 2, first}) ASSERT_TRUE(host.Step(e, stop)) << stop;
      EXPECT_EQ(host.Terminate(), 0) << host.TakeErr();
      EXPECT_TRUE(host.rows.empty());
      const OwnFile stored = ReadOwnFile(host.Path("_.results"), variables);
      ASSERT_TRUE(stored.consistent) << stored.size << " bytes, " << stored.count << " records";
      EXPECT_EQ(stored.field, variables);
      EXPECT_TRUE(std::isnan(RepeatedTime(stored.records)))
          << "two rows at " << RepeatedTime(stored.records);
      EXPECT_EQ(stored.records, sent);

      // The continuation.
      settings.runFlags = 9;
      ASSERT_EQ(host.Init(settings), 0) << host.TakeErr();
      for (double stop : {(first + second) / 2, second}) ASSERT_TRUE(host.Step(e, stop)) << stop;
      EXPECT_EQ(host.Terminate(), 0) << host.TakeErr();
      host.Unload();
      const OwnFile continued = ReadOwnFile(host.Path("_.results"), variables);
      ASSERT_TRUE(continued.consistent)
          << continued.size << " bytes, " << continued.count << " records";
      EXPECT_TRUE(std::isnan(RepeatedTime(continued.records)))
          << "two rows at " << RepeatedTime(continued.records);
      ASSERT_EQ(continued.records.size(), size_t(std::lround(second / kPrintInterval)) + 1);
      for (size_t k = 0; k < continued.records.size(); ++k) {
        if (k < stored.records.size()) {
          EXPECT_EQ(continued.records[k], stored.records[k]) << "stored row " << k;
        }
        EXPECT_NEAR(continued.records[k][0], double(k) * kPrintInterval, kRowTimeTolerance);
      }
      if (testing::Test::HasFailure()) return;
    }
  }
}

// Runs the runner (OXTALRunner) on the model of the host's folder, with the
// run settings of its .sim file changed to the final time and run flags
// given, and to the host's print interval and maximum step; its exit
// status, its output in `out`.
int RunRunner(const Host &host, double finalTime, int runFlags, std::string *out) {
  std::ifstream in(host.Path("_.sim"));
  std::vector<std::vector<std::string>> lines;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> words;
    for (size_t at = 0; at < line.size();) {
      const size_t from = line.find_first_not_of(' ', at);
      if (from == std::string::npos) break;
      const size_t to = std::min(line.find(' ', from), line.size());
      words.push_back(line.substr(from, to - from));
      at = to;
    }
    lines.push_back(words);
  }
  if (lines.size() < 2 || lines[0].size() < 4 || lines[1].size() < 5) return -1;
  lines[0][1] = testing::PrintToString(finalTime);
  lines[0][2] = testing::PrintToString(kPrintInterval);
  lines[0][3] = testing::PrintToString(kMaxStep);
  lines[1][4] = std::to_string(runFlags);
  std::string text;
  for (const auto &words : lines) {
    for (size_t k = 0; k < words.size(); ++k) text += (k ? " " : "") + words[k];
    text += "\n";
  }
  host.Write("_.sim", text);
  const std::string runner = std::string(TVK_BIN_DIR) + "/OXTALRunner";
  const std::string modelPath = host.Path("");
  const std::string log = host.Path("_runner.log");
  std::vector<char *> argv = {const_cast<char *>(runner.c_str()),
                              const_cast<char *>(modelPath.c_str()), nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) ::_exit(126);
    ::execv(runner.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  std::ifstream logged(log);
  out->assign(std::istreambuf_iterator<char>(logged), std::istreambuf_iterator<char>());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

// The cases of a library's own file that cannot take a step's rows: the
// model, its side files and variable count, whether it saves all its
// variables but the first (a subset, with the record of all variables after
// the counted rows: the save-flag file and the runner's variable list say
// so), the end of the stored run, and a step from there whose rows are more
// than one write of the library takes (64 KiB of records: 167 rows of
// tossvik, 170 of its subset, 20 of velmara), which the file size limit
// stops.
struct FailedWriteCase {
  const char *name;
  OwnFileModel model;
  int variables;
  bool allButTheFirst;
  double stored;
  double failedStep;
  double finalTime;
};

const FailedWriteCase kFailedWriteCases[] = {
    {"tossvik, all variables saved", kOwnFileModels[2], 48, false, 1.0, 3.0, 4.0},
    {"tossvik, all variables but the first saved", kOwnFileModels[2], 48, true, 1.0, 3.0, 4.0},
    {"velmara, all variables saved", kOwnFileModels[3], 399, false, 0.2, 0.5, 0.6},
};

// The side files of a case that saves all variables but the first.
void SaveAllButTheFirst(const Host &host, int variables) {
  std::string flags = "0 not saved\n";
  for (int k = 1; k < variables; ++k) flags += "1 saved\n";
  host.Write("_.ssf", flags);
  std::ifstream in(host.Path("_.vl"));
  std::string list((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t first = list.find("SAVE_VALUE=\"1\"");
  ASSERT_NE(first, std::string::npos);
  list.replace(first, 14, "SAVE_VALUE=\"0\"");
  host.Write("_.vl", list);
}

// The stored file of a case, and the line of a write to it that failed.
struct AfterFailedWrite {
  OwnFile stored;
  std::string line;
};

// A host without a results hook that continues the library's own file
// (run flags 9) from the stored run of the case, under a file size limit of
// the stored file and 5.5 records: the step of the case fails, saying so
// (checked here; a fatal failure when the host does not get so far).

void StepIntoAFailedWrite(Host &host, const FailedWriteCase &c, StepExport e,
                          AfterFailedWrite *after) {
  ASSERT_TRUE(host.Loaded()) << dlerror();
  if (c.allButTheFirst) SaveAllButTheFirst(host, c.variables);
  host.SetUp(c.finalTime, false);
  Host::Settings settings;
  settings.tolerance = c.model.tolerance;
  ASSERT_EQ(host.Init(settings), 0) << host.TakeErr();
  ASSERT_TRUE(host.Step(e, c.stored)) << host.TakeErr();
  ASSERT_EQ(host.Terminate(), 0) << host.TakeErr();
  const std::string path = host.Path("_.results");
  after->line = "Cannot write to file `" + path + "'";
  after->stored = ReadOwnFile(path, c.variables);
  ASSERT_TRUE(after->stored.consistent);
  ASSERT_EQ(after->stored.count, std::lround(c.stored / kPrintInterval) + 1);

  settings.runFlags = 9;
  ASSERT_EQ(host.Init(settings), 0) << host.TakeErr();
  host.TakeErr();
  const std::int64_t record = 8 * std::int64_t(after->stored.records[0].size());
  tvktest::FileSizeLimit limit(rlim_t(after->stored.size + 5 * record + record / 2));
  ASSERT_TRUE(limit.ok());
  EXPECT_FALSE(host.Step(e, c.failedStep));
  const std::string err = host.TakeErr();
  EXPECT_NE(err.find(after->line), std::string::npos) << err;
}

// What the file holds after the failed write: exactly the rows its header
// counts (its size is that of the count), the stored ones first, bit for
// bit, then at most the five rows of an earlier write that fitted, one per
// print time; with a subset, the record of all variables of the last of
// them after them.
void ExpectTheRowsItCounts(const Host &host, const FailedWriteCase &c,
                           const AfterFailedWrite &after) {
  const OwnFile &stored = after.stored;
  const OwnFile now = ReadOwnFile(host.Path("_.results"), c.variables);
  ASSERT_TRUE(now.read);
  EXPECT_TRUE(now.consistent) << now.size << " bytes for a count of " << now.count;
  EXPECT_GE(now.count, stored.count);
  EXPECT_LE(now.count, stored.count + 5);
  for (size_t k = 0; k < now.records.size(); ++k) {
    if (k < stored.records.size()) {
      EXPECT_EQ(now.records[k], stored.records[k]) << "stored row " << k;
    } else {
      EXPECT_NEAR(now.records[k][0], double(k) * kPrintInterval, kRowTimeTolerance) << k;
    }
  }
  if (!now.full.empty()) {
    EXPECT_EQ(now.full[0], now.records.back()[0]);
    for (size_t j = 0; j < now.saved.size(); ++j)
      EXPECT_EQ(now.full[1 + size_t(now.saved[j])], now.records.back()[1 + j]) << j;
  }
}

// A host without a results hook whose file cannot take a step's rows (a
// real file size limit, RLIMIT_FSIZE, of the stored file and 5.5 records,
// under a continuation of that file): the step fails (TVKdoAStep 0,
// OXTALdoAStep2 1) with the line "Cannot write to file `<file>'", and the
// file keeps exactly the rows its header counts (before, the rows the
// failed write dropped stayed counted, and the next write that fitted wrote
// that count: 386 records counted in a file of 203, which a runner refuses
// to continue). The run's rows after the failed write would follow a gap,
// from a model stopped part of the way through its step: the file takes
// none of them, and the next step and the termination fail with the line
// as well. Afterwards a runner continues the file (run flags 9) to the
// final time as it continues one of its own: one row per print time after
// the stored ones, the stored rows kept.
TEST(OutsideCallerOwnFile, AWriteThatFailsLeavesTheFileWithTheRowsItCounts) {
  for (const FailedWriteCase &c : kFailedWriteCases) {
    for (StepExport e : {StepExport::TVKdoAStep, StepExport::OXTALdoAStep2}) {
      const std::string where = std::string(c.name) + ", " + NameOf(e);
      SCOPED_TRACE(where);
      Host host(c.model.name, "", c.model.sideFiles, kOwnCopy);
      AfterFailedWrite after;
      StepIntoAFailedWrite(host, c, e, &after);
      if (testing::Test::HasFatalFailure()) return;
      ExpectTheRowsItCounts(host, c, after);
      {
        tvktest::FileSizeLimit limit(rlim_t(after.stored.size + 1000 * 8 * 400));
        ASSERT_TRUE(limit.ok());
        EXPECT_FALSE(host.Step(e, c.failedStep + 0.02));
        EXPECT_NE(host.TakeErr().find(after.line), std::string::npos);
        EXPECT_EQ(host.Terminate(), 1);
        EXPECT_NE(host.TakeErr().find(after.line), std::string::npos);
      }
      host.Unload();
      ExpectTheRowsItCounts(host, c, after);
      const OwnFile failed = ReadOwnFile(host.Path("_.results"), c.variables);

      // A runner continues the file.
      std::string out;
      ASSERT_EQ(RunRunner(host, c.finalTime, 9, &out), 0) << out;
      const OwnFile continued = ReadOwnFile(host.Path("_.results"), c.variables);
      ASSERT_TRUE(continued.consistent) << continued.size << " bytes, " << continued.count;
      ASSERT_EQ(continued.count, std::lround(c.finalTime / kPrintInterval) + 1);
      for (size_t k = 0; k < continued.records.size(); ++k) {
        if (k < failed.records.size()) {
          EXPECT_EQ(continued.records[k], failed.records[k]) << "stored row " << k;
        }
        EXPECT_NEAR(continued.records[k][0], double(k) * kPrintInterval, kRowTimeTolerance) << k;
      }
      if (testing::Test::HasFailure()) return;
    }
  }
}

// An unload after a write that failed, the run not terminated, releases
// the run as any unload does, without the termination's lines: the step
// said that it could not write, and the unload says it no more (before, it
// printed the write line again, then the CPU-time line of a fatal exit).
// The file keeps the rows it counts.
TEST(OutsideCallerOwnFile, AnUnloadAfterAFailedWriteSaysNothingMore) {
  for (const FailedWriteCase &c : kFailedWriteCases) {
    SCOPED_TRACE(c.name);
    Host host(c.model.name, "", c.model.sideFiles, kOwnCopy);
    AfterFailedWrite after;
    StepIntoAFailedWrite(host, c, StepExport::TVKdoAStep, &after);
    if (testing::Test::HasFatalFailure()) return;
    host.TakeOut();
    host.Unload();
    const std::string err = host.TakeErr(), out = host.TakeOut();
    EXPECT_EQ(err.find(after.line), std::string::npos) << err;
    EXPECT_EQ(out.find("Total CPU time"), std::string::npos) << out;
    EXPECT_EQ(err.find("Total CPU time"), std::string::npos) << err;
    ExpectTheRowsItCounts(host, c, after);
    if (testing::Test::HasFailure()) return;
  }
}

// A termination that could not write the run's rows still ends the run:
// the at-end registry and the submodels' stores are released, so that a new
// initialisation in the same load starts clean (before, the pneumatic gases
// of the run were left, and it failed with "gas with index 1 is already
// defined"). Its run is that of a freshly loaded library, row for row.
TEST(OutsideCallerOwnFile, AFailedTerminationStillEndsTheRun) {
  for (const FailedWriteCase &c : kFailedWriteCases) {
    const StepExport e = StepExport::TVKdoAStep;
    SCOPED_TRACE(c.name);
    Host host(c.model.name, "", c.model.sideFiles, kOwnCopy);
    AfterFailedWrite after;
    StepIntoAFailedWrite(host, c, e, &after);
    if (testing::Test::HasFatalFailure()) return;
    {
      tvktest::FileSizeLimit limit(rlim_t(after.stored.size));
      ASSERT_TRUE(limit.ok());
      EXPECT_EQ(host.Terminate(), 1);
      EXPECT_NE(host.TakeErr().find(after.line), std::string::npos);
    }
    // A new run in the same load, and one of a freshly loaded library.
    Host::Settings settings;
    settings.tolerance = c.model.tolerance;
    auto run = [&](Host &h) {
      std::vector<std::vector<double>> states;
      EXPECT_EQ(h.Init(settings), 0) << h.TakeErr();
      for (double stop : {0.05, 0.1}) {
        EXPECT_TRUE(h.Step(e, stop)) << h.TakeErr();
        std::vector<double> state;
        for (int slot = 0; slot < 6; ++slot) state.push_back(h.Value(slot));
        states.push_back(state);
      }
      EXPECT_EQ(h.Terminate(), 0) << h.TakeErr();
      h.Unload();
      return states;
    };
    const auto again = run(host);
    const OwnFile rerun = ReadOwnFile(host.Path("_.results"), c.variables);
    Host fresh(c.model.name, "", c.model.sideFiles, kOwnCopy);
    ASSERT_TRUE(fresh.Loaded()) << dlerror();
    if (c.allButTheFirst) SaveAllButTheFirst(fresh, c.variables);
    fresh.SetUp(c.finalTime, false);
    EXPECT_EQ(run(fresh), again);
    const OwnFile first = ReadOwnFile(fresh.Path("_.results"), c.variables);
    EXPECT_TRUE(rerun.consistent);
    EXPECT_EQ(rerun.records, first.records);
    EXPECT_EQ(rerun.count, 11);
    if (testing::Test::HasFailure()) return;
  }
}

// ---------------------------------------------------------------------------
// A host's rows where its steps end on events, against the runner's (one
// request from the start to the final time, as the runners make it). An
// explicit model takes the end of each step that starts its solver afresh
// for a timed event (its co-simulation sample time).

// An explicit model whose timed event at 0.5 s switches the variable
// `level` (slopeode's anchor, tossvik's square-wave valve current), and
// how close its other variables come to the runner's (relative to their
// largest size in the runner's rows) when a host's steps start the solver
// afresh.
struct SwitchedModel {
  const char *name;
  const char *sideFiles;
  int level;
  double tolerance;  // 0: only the switched variable is compared
};
// (tossvik's state events after the switch, which a host's steps locate a
// little apart from the runner's, leave some of its variables more than
// 1e-3 of their range from the runner's.)
constexpr SwitchedModel kSwitchedModels[] = {{"slopeode", "", 1, 1e-3},
                                             {"tossvik", "examples/tossvik", 24, 0.0}};

// The runner's rows of the model from 0 to `finalTime`: one request.
std::vector<std::vector<double>> RunnersRows(const SwitchedModel &m, double finalTime,
                                             const Host::Settings &settings) {
  Host host(m.name, "", m.sideFiles);
  EXPECT_TRUE(host.Loaded()) << dlerror();
  if (!host.Loaded()) return {};
  host.SetUp(finalTime);
  EXPECT_EQ(host.Init(settings), 0) << host.TakeErr();
  EXPECT_TRUE(host.Step(StepExport::OXTALdoAStep2, finalTime)) << host.TakeErr();
  EXPECT_EQ(host.Terminate(), 0);
  host.Unload();
  return host.rows;
}

// The largest size of each column of the rows.
std::vector<double> SizesOf(const std::vector<std::vector<double>> &rows) {
  std::vector<double> sizes(rows.empty() ? 0 : rows[0].size(), 0.0);
  for (const auto &row : rows)
    for (size_t i = 0; i < row.size() && i < sizes.size(); ++i)
      sizes[i] = std::max(sizes[i], std::fabs(row[i]));
  return sizes;
}

// A host's row against the runner's row of the same time: the switched
// variable exactly, the others within the model's tolerance of their sizes.
void ExpectRunnersRow(const SwitchedModel &m, const std::vector<double> &row,
                      const std::vector<double> &runners, const std::vector<double> &sizes,
                      const std::string &where) {
  ASSERT_EQ(row.size(), runners.size()) << where;
  EXPECT_EQ(row[0], runners[0]) << where;
  EXPECT_EQ(row[1 + size_t(m.level)], runners[1 + size_t(m.level)])
      << where << ": the switched variable in the row at " << row[0];
  for (size_t i = 1; i < row.size() && m.tolerance > 0.0; ++i)
    EXPECT_NEAR(row[i], runners[i], m.tolerance * sizes[i])
        << where << ": variable " << i - 1 << " in the row at " << row[0];
}

// Steps that end on the timed event at 0.5 s, where the summed print times
// put a print time a few roundings after it (0.5000000000000007 at 10 ms):
// the row there holds the state after the event, as the runner's row does
// (tossvik's valve current 12 mA, slopeode's anchor 0.05 m and the force of
// its first spring -2.63 N), in the rows a results hook is sent and in the
// file the library writes itself, whatever the step export and the steps
// (0.1 s and 0.01 s). Every other row is the runner's too. Before, the row
// held the state before the event (-12 mA; 0 m and 7.37 N).
TEST(OutsideCallerEvents, ARowAfterATimedEventWhereAStepEndsIsTheRunnersRow) {
  constexpr double kEnd = 1.0;
  Host::Settings settings;
  settings.tolerance = 1e-6;
  for (const SwitchedModel &m : kSwitchedModels) {
    const std::vector<std::vector<double>> runners = RunnersRows(m, kEnd, settings);
    ASSERT_EQ(runners.size(), 101u);
    const std::vector<double> sizes = SizesOf(runners);
    // The print time after the event, and its level after it.
    const std::vector<double> &after = runners[50];
    ASSERT_GT(after[0], 0.5);
    ASSERT_LT(after[0], 0.5 + 1e-14);
    ASSERT_NE(after[1 + size_t(m.level)], runners[49][1 + size_t(m.level)]);
    for (StepExport e :
         {StepExport::TVKdoAStep, StepExport::TVKdoAStep2, StepExport::OXTALdoAStep2}) {
      for (double step : {0.1, 0.01}) {
        for (bool ownFile : {false, true}) {
          const std::string where = std::string(m.name) + ", " + NameOf(e) + ", steps of " +
                                    testing::PrintToString(step) +
                                    (ownFile ? ", the library's own file" : ", hook rows");
          SCOPED_TRACE(where);
          Host host(m.name, "", m.sideFiles, ownFile ? kOwnCopy : Loading{});
          ASSERT_TRUE(host.Loaded()) << dlerror();
          host.SetUp(kEnd, !ownFile);
          ASSERT_EQ(host.Init(settings), 0) << host.TakeErr();
          for (int k = 1; k * step < kEnd + 1e-9; ++k)
            ASSERT_TRUE(host.Step(e, std::min(k * step, kEnd))) << host.TakeErr();
          EXPECT_EQ(host.Terminate(), 0) << host.TakeErr();
          host.Unload();
          std::vector<std::vector<double>> rows = host.rows;
          if (ownFile) {
            const OwnFile file = ReadOwnFile(host.Path("_.results"), int(runners[0].size()) - 1);
            ASSERT_TRUE(file.consistent);
            rows = file.records;
          }
          ASSERT_EQ(rows.size(), runners.size());
          for (size_t k = 0; k < rows.size(); ++k)
            ExpectRunnersRow(m, rows[k], runners[k], sizes, where);
          if (testing::Test::HasFailure()) return;
        }
      }
    }
  }
}

// The steps that start the solver afresh (a step of OXTALdoAStep2 or
// TVKdoAStep2; TVKdoAStep's first three) and end before the final time.
std::vector<double> FreshStepEnds(StepExport e, const std::vector<double> &stops) {
  std::vector<double> ends(stops.begin(), stops.end() - 1);
  if (e == StepExport::TVKdoAStep && ends.size() > 3) ends.resize(3);
  return ends;
}

// With the discontinuity printout on (OXTALInitModel's flag), a host's rows
// are the runner's rows, in time order, and at the end of each step that
// starts the solver afresh before the final time the two rows of the timed
// event there: the one before it at the step's end and the restart's at the
// double after it, both with the state of the step's end (where the model's
// own event falls on that end, these are the runner's rows of that event).
// Steps of 10 ms, 13 ms and 0.1 s; slopeode to 1.2 s (its anchor switches
// at 0.5 and 1 s) and tossvik to 1 s (its square wave at 0.5 s, state events
// after it, which the host's steps locate a little apart from the runner's).
// Before, the restart's row came at the next step's start, after the row of
// a print time a few roundings after the step's end: the times went back at
// nearly every step (OXTALdoAStep2 at 10 ms: 307 rows, 99 times back).
TEST(OutsideCallerEvents, WithTheDiscontinuityPrintoutAHostsTimesNeverGoBack) {
  Host::Settings settings;
  settings.tolerance = 1e-6;
  settings.printout = 1;
  for (const SwitchedModel &m : kSwitchedModels) {
    const double end = std::string(m.name) == "slopeode" ? 1.2 : 1.0;
    const std::vector<std::vector<double>> runners = RunnersRows(m, end, settings);
    ASSERT_GT(runners.size(), size_t(std::lround(end / kPrintInterval)) + 1);
    const std::vector<double> sizes = SizesOf(runners);
    for (StepExport e :
         {StepExport::TVKdoAStep, StepExport::TVKdoAStep2, StepExport::OXTALdoAStep2}) {
      for (double step : {0.01, 0.013, 0.1}) {
        const std::string where =
            std::string(m.name) + ", " + NameOf(e) + ", steps of " + testing::PrintToString(step);
        SCOPED_TRACE(where);
        Host host(m.name, "", m.sideFiles);
        ASSERT_TRUE(host.Loaded()) << dlerror();
        host.SetUp(end);
        ASSERT_EQ(host.Init(settings), 0) << host.TakeErr();
        std::vector<double> stops;
        for (int k = 1; k * step < end + 1e-9; ++k) stops.push_back(std::min(k * step, end));
        if (stops.back() < end) stops.push_back(end);
        for (double stop : stops) ASSERT_TRUE(host.Step(e, stop)) << stop << ": " << host.TakeErr();
        EXPECT_EQ(host.Terminate(), 0);
        host.Unload();
        const std::vector<std::vector<double>> &rows = host.rows;
        for (size_t k = 1; k < rows.size(); ++k)
          ASSERT_GE(rows[k][0], rows[k - 1][0])
              << "row " << k << " after the row at " << rows[k - 1][0];
        // The runner's rows, by time; each is met once.
        std::vector<bool> met(runners.size(), false);
        auto runnersRowAt = [&](double t) -> int {
          for (size_t r = 0; r < runners.size(); ++r)
            if (!met[r] && runners[r][0] == t) return int(r);
          return -1;
        };
        // The runner's level at t: that of its last row at or before t.
        auto levelAt = [&](double t) {
          double level = runners[0][1 + size_t(m.level)];
          for (const auto &row : runners)
            if (row[0] <= t) level = row[1 + size_t(m.level)];
          return level;
        };
        std::vector<double> expectedExtra;
        for (double stepEnd : FreshStepEnds(e, stops)) {
          expectedExtra.push_back(stepEnd);
          expectedExtra.push_back(std::nextafter(stepEnd, 2.0));
        }
        std::vector<std::vector<double>> unmatched;
        for (const auto &row : rows) {
          const int r = runnersRowAt(row[0]);
          if (r >= 0) {
            met[size_t(r)] = true;
            ExpectRunnersRow(m, row, runners[size_t(r)], sizes, where);
            continue;
          }
          const auto extra = std::find(expectedExtra.begin(), expectedExtra.end(), row[0]);
          if (extra != expectedExtra.end()) {
            expectedExtra.erase(extra);
            EXPECT_EQ(row[1 + size_t(m.level)], levelAt(row[0])) << "the row at " << row[0];
            continue;
          }
          unmatched.push_back(row);
        }
        // The runner's rows of an event at a step's end are those rows.
        for (auto it = expectedExtra.begin(); it != expectedExtra.end();) {
          const auto same = std::find_if(runners.begin(), runners.end(),
                                         [&](const auto &row) { return row[0] == *it; });
          it = same != runners.end() ? expectedExtra.erase(it) : it + 1;
        }
        EXPECT_TRUE(expectedExtra.empty())
            << "no row at " << (expectedExtra.empty() ? 0.0 : expectedExtra.front());
        // What is left: the rows of the state events that the steps locate
        // apart from the runner's, pairwise within 1e-6 s (none for slopeode).
        // A step of TVKdoAStep that goes on with the solver's history ends
        // without a timed event: at the final time the run has the row of
        // the final time, not the printout's row before an event there.
        std::vector<double> missed;
        bool finalOnce = e == StepExport::TVKdoAStep;
        for (size_t r = 0; r < runners.size(); ++r) {
          if (met[r]) continue;
          if (finalOnce && runners[r][0] == end) {
            finalOnce = false;
            continue;
          }
          missed.push_back(runners[r][0]);
        }
        EXPECT_FALSE(finalOnce) << "two rows at the final time";
        ASSERT_EQ(unmatched.size(), missed.size())
            << "the runner's row at " << (missed.empty() ? 0.0 : missed.front()) << ", the row at "
            << (unmatched.empty() ? 0.0 : unmatched.front()[0]);
        for (size_t k = 0; k < missed.size(); ++k) {
          EXPECT_NE(std::string(m.name), "slopeode") << "a row at " << unmatched[k][0];
          EXPECT_NEAR(unmatched[k][0], missed[k], 1e-6);
        }
        if (testing::Test::HasFailure()) return;
      }
    }
  }
}

// With the printout, a host's last step to the final time (1 s) that
// passes it and meets the anchor's switch just after it (at 1.0001 s) does
// not land on the switch: its rows end at the final time. A final time
// raised then (to 1.2 s) lets the run meet the switch once, with its two
// rows at its time and at the double after it. Before, the row before the
// switch came with TVKdoAStep's step to 1 s, after the final time's row,
// and again when the run went on. Steps of 10 ms; OXTALdoAStep2, whose last
// step ends on the timed event of its end, is a control.
TEST(OutsideCallerEvents, WithThePrintoutASwitchJustAfterTheFinalTimeHasItsRowsOnce) {
  constexpr double kSwitch = 1.0001;  // the anchor's high level from 0.5001 s
  Host::Settings settings;
  settings.tolerance = 1e-10;
  settings.printout = 1;
  for (StepExport e : {StepExport::TVKdoAStep, StepExport::OXTALdoAStep2}) {
    SCOPED_TRACE(NameOf(e));
    Host host("slopeode");
    ASSERT_TRUE(host.Loaded()) << dlerror();
    host.SetUp(1.0);
    ASSERT_EQ(host.SetParam(kDelayParameter, kSwitch - slopetruth::kPulse), 1);
    ASSERT_EQ(host.Init(settings), 0) << host.TakeErr();
    for (int k = 1; k <= 120; ++k) {
      if (k == 101) {
        for (const auto &row : host.rows) ASSERT_LE(row[0], 1.0) << "a row after the final time";
        host.SetFinalTime(1.2);
      }
      ASSERT_TRUE(host.Step(e, k / 100.0)) << host.TakeErr();
    }
    EXPECT_EQ(host.Terminate(), 0);
    host.Unload();
    std::vector<std::vector<double>> atSwitch;
    for (size_t k = 0; k < host.rows.size(); ++k) {
      const std::vector<double> &row = host.rows[k];
      if (k > 0) ASSERT_GE(row[0], host.rows[k - 1][0]) << "row " << k;
      if (row[0] == kSwitch || row[0] == std::nextafter(kSwitch, 2.0)) atSwitch.push_back(row);
      EXPECT_LT(SlopeRowError(row, kSwitch - slopetruth::kPulse), 1e-7) << "the row at " << row[0];
    }
    ASSERT_EQ(atSwitch.size(), 2u);
    EXPECT_EQ(atSwitch[0][0], kSwitch);
    EXPECT_EQ(atSwitch[0][1 + 1], slopetruth::kHigh);  // the anchor before the switch
    EXPECT_EQ(atSwitch[1][1 + 1], slopetruth::kLow);   // and after it
  }
}

// A final time a few roundings after the print time that follows the
// anchor's switch (1e-13 to 5e-12 s after it; the switch at 1 s and at
// 2.5 s, whose print times the summed times put a few roundings after
// them): the run ends with its row at the final time exactly, once, holding
// the state after the switch, however the host's steps reach it (one step,
// as the runners make, or steps of 0.1 s and of 0.01 s, the last to the
// final time); the rows before it are those of a run that goes on, the
// print time's included unless the final time lies within the drift of the
// summed times of it (then the final time takes its place). Before, from
// about 2e-13 to 2e-12 s after the print time, the run ended at the print
// time, without a row at its final time.
TEST(OutsideCallerEvents, AFinalTimeAFewRoundingsAfterTheRowAfterASwitchHasItsRow) {
  Host::Settings settings;
  settings.tolerance = 1e-10;
  for (double switchTime : {1.0, 2.5}) {
    // A run that goes on, and the print time after the switch.
    std::vector<std::vector<double>> goesOn;
    {
      Host host("slopeode");
      ASSERT_TRUE(host.Loaded()) << dlerror();
      host.SetUp(switchTime + 0.5);
      ASSERT_EQ(host.Init(settings), 0) << host.TakeErr();
      ASSERT_TRUE(host.Step(StepExport::OXTALdoAStep2, switchTime + 0.5)) << host.TakeErr();
      EXPECT_EQ(host.Terminate(), 0);
      host.Unload();
      goesOn = host.rows;
    }
    const size_t after = size_t(std::lround(switchTime / kPrintInterval));
    ASSERT_GT(goesOn.size(), after);
    const double printTime = goesOn[after][0];
    ASSERT_GT(printTime, switchTime);
    ASSERT_LT(printTime, switchTime + 1e-13);
    for (double past : {1e-13, 2e-13, 5e-13, 1e-12, 2e-12, 5e-12}) {
      const double finalTime = printTime + past;
      // The summed print times' drift: k + 16 roundings over k intervals.
      const double drift =
          (double(after) + 16.0) * std::numeric_limits<double>::epsilon() * finalTime;
      const size_t before = past > drift ? after + 1 : after;
      struct Way {
        const char *name;
        StepExport e;
        double step;  // 0: one step
      };
      for (const Way &way :
           {Way{"one step", StepExport::OXTALdoAStep2, 0.0},
            Way{"TVKdoAStep, steps of 0.1", StepExport::TVKdoAStep, 0.1},
            Way{"TVKdoAStep, steps of 0.01", StepExport::TVKdoAStep, 0.01},
            Way{"OXTALdoAStep2, steps of 0.1", StepExport::OXTALdoAStep2, 0.1},
            Way{"OXTALdoAStep2, steps of 0.01", StepExport::OXTALdoAStep2, 0.01}}) {
        SCOPED_TRACE("final time " + testing::PrintToString(finalTime) + ", " + way.name);
        Host host("slopeode");
        ASSERT_TRUE(host.Loaded()) << dlerror();
        host.SetUp(finalTime);
        ASSERT_EQ(host.Init(settings), 0) << host.TakeErr();
        for (int k = 1; way.step > 0.0 && k * way.step < finalTime - 1e-9; ++k)
          ASSERT_TRUE(host.Step(way.e, k * way.step)) << host.TakeErr();
        ASSERT_TRUE(host.Step(way.e, finalTime)) << host.TakeErr();
        EXPECT_EQ(host.Terminate(), 0);
        host.Unload();
        const std::vector<std::vector<double>> &rows = host.rows;
        ASSERT_EQ(rows.size(), before + 1);
        EXPECT_EQ(rows.back()[0], finalTime);
        for (size_t k = 0; k < before; ++k) {
          EXPECT_EQ(rows[k][0], goesOn[k][0]) << "row " << k;
          EXPECT_EQ(rows[k][1 + 1], goesOn[k][1 + 1]) << "the anchor in the row at " << rows[k][0];
          EXPECT_LT(SlopeRowError(rows[k], slopetruth::kDelay), 1e-7)
              << "the row at " << rows[k][0];
        }
        EXPECT_EQ(rows.back()[1 + 1], slopetruth::Anchor(finalTime)) << "the anchor at the end";
        EXPECT_LT(SlopeRowError(rows.back(), slopetruth::kDelay), 1e-7);
        if (testing::Test::HasFailure()) return;
      }
    }
  }
}

// The bytes of a file; nullopt when there is none.
std::optional<std::string> BytesOf(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How many times `line` is in `text`.
int Occurrences(const std::string &text, const std::string &line) {
  int count = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
  return count;
}

// A host without a results hook whose file another process cuts (to 1,000
// bytes), removes or moves away (renamed to kept.results in its folder),
// during a first run (after a write of its rows) or while a continuation of
// the file starts (after the initialisation, before its first write): the
// step whose write finds it so fails with a line saying what became of it
// (TVKdoAStep 0, OXTALdoAStep2 1), and the file is stopped for the rest of
// the run, as after a write that failed: every later step fails with the
// line again, and so does the termination (with its code). The file stays
// as the other process left it (moved away, with the rows written before,
// and nothing under the name). Before, the later steps and the termination
// succeeded, their rows going nowhere; a file moved away during the run
// got the rest of its rows, and a continuation's stored file moved away
// got the continuation's rows under its new name. A new initialisation in
// the same load starts clean.
TEST(OutsideCallerOwnFile, AFileAnotherProcessChangedStaysStoppedForTheRestOfTheRun) {
  enum class Change { Cut, Removed, MovedAway };
  const OwnFileModel &m = kOwnFileModels[2];  // tossvik
  for (const bool continuation : {false, true}) {
    for (const Change change : {Change::Cut, Change::Removed, Change::MovedAway}) {
      for (StepExport e : {StepExport::TVKdoAStep, StepExport::OXTALdoAStep2}) {
        SCOPED_TRACE(std::string(continuation ? "a continuation, " : "a first run, ") +
                     (change == Change::Cut       ? "cut"
                      : change == Change::Removed ? "removed"
                                                  : "moved away") +
                     ", " + NameOf(e));
        Host host(m.name, "", m.sideFiles, kOwnCopy);
        ASSERT_TRUE(host.Loaded()) << dlerror();
        host.SetUp(10.0, false);
        Host::Settings settings;
        settings.tolerance = m.tolerance;
        const std::string path = host.Path("_.results");
        const std::string kept =
            (std::filesystem::path(path).parent_path() / "kept.results").string();
        // The first run to 2 s (201 rows, more than one write takes), or to
        // 1 s and then a continuation of its file (101 rows).
        ASSERT_EQ(host.Init(settings), 0) << host.TakeErr();
        ASSERT_TRUE(host.Step(e, continuation ? 1.0 : 2.0)) << host.TakeErr();
        const double end = continuation ? 1.0 : 2.0;
        if (continuation) {
          ASSERT_EQ(host.Terminate(), 0) << host.TakeErr();
          settings.runFlags = 9;
          ASSERT_EQ(host.Init(settings), 0) << host.TakeErr();
        }
        host.TakeErr();
        const std::optional<std::string> before = BytesOf(path);
        ASSERT_TRUE(before);
        ASSERT_GT(before->size(), 1000u);
        const std::string size = std::to_string(before->size());
        const std::string file = "\nThe results file '" + path + "' ";
        std::string line;
        switch (change) {
          case Change::Cut:
            ASSERT_EQ(::truncate(path.c_str(), 1000), 0);
            line = continuation ? file +
                                      "was written by another process while the continuation "
                                      "started (its size went from " +
                                      size +
                                      " to 1000 bytes, its record count staying 101),\ncannot "
                                      "perform continuation run.\n"
                                : file +
                                      "was written or cut by another process during the run (its "
                                      "size went from " +
                                      size +
                                      " to 1000 bytes): the run is stopped, and nothing more of "
                                      "it is written to the file.\n";
            break;
          case Change::Removed:
            ASSERT_EQ(::unlink(path.c_str()), 0);
            line = continuation ? file +
                                      "was removed or replaced while the continuation started,\n"
                                      "cannot perform continuation run.\n"
                                : file +
                                      "was removed or replaced during the run: its records are "
                                      "lost.\n";
            break;
          case Change::MovedAway:
            ASSERT_EQ(::rename(path.c_str(), kept.c_str()), 0);
            line = continuation ? file +
                                      "was moved away before the run wrote to it: it is not "
                                      "continued, and the run's records are not written.\n"
                                : file +
                                      "was moved away during the run: the run is stopped, and "
                                      "its records are in '" +
                                      std::filesystem::canonical(kept).string() + "'.\n";
            break;
        }
        const std::optional<std::string> left = BytesOf(change == Change::MovedAway ? kept : path);
        // A step whose rows are more than one write takes (200 rows), then
        // a later one and the termination.
        EXPECT_FALSE(host.Step(e, end + 2.0));
        std::string err = host.TakeErr();
        EXPECT_EQ(Occurrences(err, line), 1) << err;
        EXPECT_FALSE(host.Step(e, end + 2.05));
        err = host.TakeErr();
        EXPECT_EQ(Occurrences(err, line), 1) << err;
        EXPECT_EQ(host.Terminate(), 1);
        err = host.TakeErr();
        EXPECT_EQ(Occurrences(err, line), 1) << err;
        // The file as the other process left it.
        EXPECT_EQ(BytesOf(change == Change::MovedAway ? kept : path), left);
        if (change != Change::Cut) {
          EXPECT_FALSE(std::filesystem::exists(path));
        }
        if (change == Change::MovedAway) {
          EXPECT_EQ(continuation ? *left : left->substr(0, before->size()), *before);
          const OwnFile moved = ReadOwnFile(kept, 48);
          EXPECT_TRUE(moved.consistent) << moved.size << " bytes, " << moved.count << " records";
        }
        // A new initialisation in the same load starts clean.
        settings.runFlags = 8;
        ASSERT_EQ(host.Init(settings), 0) << host.TakeErr();
        EXPECT_TRUE(host.Step(e, 0.1)) << host.TakeErr();
        EXPECT_EQ(host.Terminate(), 0) << host.TakeErr();
        host.Unload();
        const OwnFile fresh = ReadOwnFile(path, 48);
        EXPECT_TRUE(fresh.consistent);
        EXPECT_EQ(fresh.count, 11);
        if (testing::Test::HasFailure()) return;
      }
    }
  }
}

// A host's continuation of the library's own file whose stored file
// another process only reads between the initialisation and the first
// write, putting its times back with whole seconds (as cpio -a or file -p
// do, which also sets the modification time to whole seconds): it was
// refused ("... (it was written in place, its record count and size
// unchanged) ..."); it now goes on, its file that of the same continuation
// of a file left alone, byte for byte. One whose state to start from (its
// last row, or with a subset the record of all variables after it) is
// rewritten in place there, its times put back as they were (as on a file
// system of whole-second times, where a rewrite within the second leaves
// them so), went on from the state before the rewrite; it is now refused
// with that line, and stays as the other process left it. Every variable
// saved, and all but the first.
TEST(OutsideCallerOwnFile, AContinuationIsRefusedForAWriteNotForItsTimesPutBack) {
  const OwnFileModel &m = kOwnFileModels[2];  // tossvik
  constexpr int kVariables = 48;
  for (const bool allButTheFirst : {false, true}) {
    // The first run to 1 s, and its initialised continuation.
    auto continuing = [&](Host &host) {
      ASSERT_TRUE(host.Loaded()) << dlerror();
      if (allButTheFirst) SaveAllButTheFirst(host, kVariables);
      host.SetUp(4.0, false);
      Host::Settings settings;
      settings.tolerance = m.tolerance;
      ASSERT_EQ(host.Init(settings), 0) << host.TakeErr();
      ASSERT_TRUE(host.Step(StepExport::TVKdoAStep, 1.0)) << host.TakeErr();
      ASSERT_EQ(host.Terminate(), 0) << host.TakeErr();
      settings.runFlags = 9;
      ASSERT_EQ(host.Init(settings), 0) << host.TakeErr();
    };
    Host reference(m.name, "", m.sideFiles, kOwnCopy);
    continuing(reference);
    if (testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(reference.Step(StepExport::TVKdoAStep, 3.0)) << reference.TakeErr();
    ASSERT_EQ(reference.Terminate(), 0) << reference.TakeErr();
    reference.Unload();
    const std::optional<std::string> continued = BytesOf(reference.Path("_.results"));
    ASSERT_TRUE(continued);
    ASSERT_EQ(ReadOwnFile(reference.Path("_.results"), kVariables).count, 301);
    for (const bool rewrite : {false, true}) {
      SCOPED_TRACE(std::string(allButTheFirst ? "all but the first saved, " : "all saved, ") +
                   (rewrite ? "rewritten in place, its times put back as they were"
                            : "its times put back to whole seconds"));
      Host host(m.name, "", m.sideFiles, kOwnCopy);
      continuing(host);
      if (testing::Test::HasFatalFailure()) return;
      host.TakeErr();
      const std::string path = host.Path("_.results");
      const OwnFile stored = ReadOwnFile(path, kVariables);
      ASSERT_TRUE(stored.consistent);
      std::string bytes = *BytesOf(path);
      struct stat before = {};
      ASSERT_EQ(::stat(path.c_str(), &before), 0);
      if (rewrite) {
        // The values of the state it starts from, times 1 + 1e-9.
        const size_t row = 8 * stored.records[0].size();
        const size_t from =
            allButTheFirst ? bytes.size() - 8 * (1 + kVariables) : bytes.size() - row;
        for (size_t at = from + 8; at < bytes.size(); at += 8) {
          double value;
          std::memcpy(&value, bytes.data() + at, 8);
          value *= 1 + 1e-9;
          std::memcpy(bytes.data() + at, &value, 8);
        }
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, bytes.data() + from, bytes.size() - from, off_t(from)),
                  ssize_t(bytes.size() - from));
        ::close(fd);
      }
      const struct timespec times[2] = {
          rewrite ? before.st_atim : timespec{before.st_atim.tv_sec, 0},
          rewrite ? before.st_mtim : timespec{before.st_mtim.tv_sec, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
      if (!rewrite) {
        EXPECT_TRUE(host.Step(StepExport::TVKdoAStep, 3.0)) << host.TakeErr();
        EXPECT_EQ(host.Terminate(), 0) << host.TakeErr();
        host.Unload();
        EXPECT_TRUE(BytesOf(path) == continued) << "not the continuation of the file left alone";
        continue;
      }
      const std::string line = "\nThe results file '" + path +
                               "' was written by another process while the continuation started "
                               "(it was written in place, its record count and size "
                               "unchanged),\ncannot perform continuation run.\n";
      EXPECT_FALSE(host.Step(StepExport::TVKdoAStep, 3.0));
      const std::string err = host.TakeErr();
      EXPECT_EQ(Occurrences(err, line), 1) << err;
      EXPECT_EQ(host.Terminate(), 1);
      host.Unload();
      EXPECT_TRUE(BytesOf(path) == bytes) << "not as the other process left it";
    }
  }
}

}  // namespace
