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
// a step sends are those of the print times it passed, at those times.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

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

ModelCase Slope(const char *name) {
  using namespace slopetruth;
  return {name,
          {{kVelocity1, [](double t) { return Motion(Mass1(), t).v; }, kVelocityTolerance},
           {kDisplacement1, [](double t) { return Motion(Mass1(), t).x; }, kPositionTolerance},
           {kVelocity2, [](double t) { return Motion(Mass2(), t).v; }, kVelocityTolerance},
           {kDisplacement2, [](double t) { return Motion(Mass2(), t).x; }, kPositionTolerance}}};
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
// of a freshly loaded library gives, bit for bit.
TEST(OutsideCallerExamples, ASecondInitialisationOfAnExampleModelRunsAsAFirstOne) {
  const struct {
    const char *model;
    std::vector<double> firstStops;
    bool terminate;
    double start;
  } cases[] = {
      {"tossvik", {0.4}, true, 0.0}, {"tossvik", {0.4037}, false, 0.0},
      {"tossvik", {3.0}, true, 1.0}, {"tossvik", {0.1, 0.4}, false, 0.7},
      {"velmara", {0.4}, true, 0.0}, {"velmara", {0.4037}, false, 0.0},
      {"velmara", {3.0}, true, 1.0}, {"velmara", {0.1, 0.4}, false, 0.7},
  };
  for (StepExport e : {StepExport::TVKdoAStep, StepExport::OXTALdoAStep2}) {
    for (const auto &c : cases) {
      const std::string where = std::string(c.model) + ", " + NameOf(e) + ", " +
                                (c.terminate ? "after the termination" : "without one") +
                                ", from " + std::to_string(c.start);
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

}  // namespace
