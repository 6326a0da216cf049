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
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "interfaces/standalonesimulator/callback_records.h"
#include "tests/models/pushspring/pushspring_truth.h"
#include "tests/models/slope_truth.h"

namespace {

constexpr double kFinalTime = 3.0;
constexpr double kPrintInterval = 0.01;
constexpr double kMaxStep = 0.01;
constexpr double kTolerance = 1e-7;
// Largest distance from the closed form at tolerance 1e-7 over 3 s (measured
// up to 6.5e-5 m/s and 3.8e-6 m; 2.1e-4 m/s for the implicit model after the
// 430 restarts of the many small steps, each from order 1): a stop or a row
// a print interval off is off by up to 0.2 m/s and 0.01 m.
constexpr double kVelocityTolerance = 5e-4;
constexpr double kPositionTolerance = 2e-5;
// A row's time against its print time k x 0.01 (the running sum of the
// intervals drifts by roundings only).
constexpr double kRowTimeTolerance = 1e-9;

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

// The two step exports: TVKdoAStep says 1 when the step is done, OXTALdoAStep2
// 0.
enum class StepExport { TVKdoAStep, OXTALdoAStep2 };
const char *NameOf(StepExport e) {
  return e == StepExport::TVKdoAStep ? "TVKdoAStep" : "OXTALdoAStep2";
}

// The model library seen from outside, and the host's side of its callbacks.
class Host {
 public:
  explicit Host(const std::string &model) : model_(model) {
    char pattern[] = "/tmp/tvk_outside_XXXXXX";
    if (mkdtemp(pattern)) dir_ = pattern;
    const std::filesystem::path source = std::filesystem::path(TVK_SOURCE_DIR) / "tests/models" /
                                         (model == "pushspring" ? "pushspring" : model);
    for (const char *suffix : {"_.data", "_.sim", "_.ssf", "_.param", "_.vl"})
      std::filesystem::copy_file(source / (model + suffix), dir_ + "/" + model + suffix);
    library_ =
        dlopen((std::string(TVK_BIN_DIR) + "/" + model + "_.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
    channels_.print = [](ChannelsRedirector *record, int channel, const char *text) {
      Host *host = static_cast<Host *>(record->context);
      (channel == 2 ? host->err_ : host->out_) += text;
    };
    channels_.context = this;
    provider_.results = [](ProviderHook *record, const double *row, int count) {
      static_cast<Host *>(record->context)->rows.emplace_back(row, row + count);
    };
    provider_.context = this;
  }
  Host(const Host &) = delete;
  Host &operator=(const Host &) = delete;
  ~Host() {
    if (library_) dlclose(library_);
    std::filesystem::remove_all(dir_);
  }

  bool Loaded() const { return library_ != nullptr; }

  template <typename F>
  F Export(const char *name) {
    void *symbol = library_ ? dlsym(library_, name) : nullptr;
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<F>(symbol);
  }

  // The set-up calls, in the runner's order, and the final time.
  void SetUp() {
    Export<void (*)(ChannelsRedirector *)>("_setChannelsRedirector")(&channels_);
    int sizes[4];
    Export<int (*)(int *, int *, int *, int *)>("TVKInitSizes")(&sizes[0], &sizes[1], &sizes[2],
                                                                &sizes[3]);
    Export<void (*)(ProviderHook *)>("_setProviderHookC")(&provider_);
    const std::string base = dir_ + "/" + model_ + "_";
    Export<int (*)(const char *, const char *)>("_constructFileNames")(base.c_str(), nullptr);
    Export<void (*)(const char *)>("_changeResultFileName")((base + ".results").c_str());
    Export<int (*)(double)>("TVKSetFinalTime")(kFinalTime);
  }

  struct Settings {
    double printInterval = kPrintInterval;
    double tolerance = kTolerance;
    int errorType = 0;
  };
  int Init(const Settings &s) {
    using InitModel = int (*)(double, double, double, double, int, int, int, int, int, int, int,
                              int, double *, double *);
    return Export<InitModel>("OXTALInitModel")(0.0, s.printInterval, kMaxStep, s.tolerance,
                                               s.errorType, 2, 0, 0, 8, 0, 0, 0, nullptr, nullptr);
  }
  int Init() { return Init(Settings()); }

  // One step; true when the export says it was done.
  bool Step(StepExport e, double tOut) {
    using StepFunction = int (*)(double, int, int, double *, double *);
    if (e == StepExport::TVKdoAStep)
      return Export<StepFunction>("TVKdoAStep")(tOut, 0, 0, nullptr, nullptr) == 1;
    return Export<StepFunction>("OXTALdoAStep2")(tOut, 0, 0, nullptr, nullptr) == 0;
  }

  int Terminate() { return Export<int (*)()>("OXTALTerminate")(); }
  void Unload() { Export<void (*)()>("TVKSignalModelUnload")(); }

  double Value(int slot) {
    double value = std::nan("");
    EXPECT_EQ(Export<int (*)(int, const int *, double *)>("TVKGetDisplayVariableValues")(1, &slot,
                                                                                         &value),
              0);
    return value;
  }

  // What the model printed on standard error since the last call.
  std::string TakeErr() {
    std::string text;
    text.swap(err_);
    return text;
  }

  std::vector<std::vector<double>> rows;

 private:
  std::string model_;
  std::string dir_;
  void *library_ = nullptr;
  ChannelsRedirector channels_{};
  ProviderHook provider_{};
  std::string out_, err_;
};

// The model's checked variables at a stop against the closed form at t.
void ExpectState(Host &host, const ModelCase &model, double t, const std::string &where) {
  for (const Checked &c : model.checked)
    EXPECT_NEAR(host.Value(c.slot), c.truth(t), c.tolerance)
        << where << ": variable " << c.slot << " at " << t;
}

// The rows sent up to a stop at tOut: one per print time up to tOut, at its
// time, in order, each against the closed form.
void ExpectRowsUpTo(const Host &host, const ModelCase &model, double tOut,
                    const std::string &where) {
  const size_t expected = size_t(std::floor(tOut / kPrintInterval + 1e-6)) + 1;
  ASSERT_EQ(host.rows.size(), expected) << where << ": rows after the stop at " << tOut;
  for (size_t k = 0; k < host.rows.size(); ++k) {
    const std::vector<double> &row = host.rows[k];
    ASSERT_NEAR(row[0], double(k) * kPrintInterval, kRowTimeTolerance) << where << ": row " << k;
    for (const Checked &c : model.checked)
      EXPECT_NEAR(row[1 + size_t(c.slot)], c.truth(row[0]), c.tolerance)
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

}  // namespace
