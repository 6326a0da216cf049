// Life cycle of a model library through its exports, for both variants of the
// template (compiled once with the explicit and once with the implicit test
// model; TVK_TEST_MODEL names it).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "runtime/kernel/vector_state.h"
#include "tests/common/dirty_vector_state.h"
#include "tests/template/model_harness.h"
#include "runtime/parameters/gp_direct.h"
#include "template/model_descriptor.h"

namespace tmpltest {
namespace {

class LifeCycle : public ModelTest {
 protected:
  LifeCycle() : ModelTest(TVK_TEST_MODEL) {}
  static bool Explicit() {
    return tvkModelDescriptor.numDifferentialStates == tvkModelDescriptor.numUnknowns;
  }
};

int CountOf(const std::string &text, const std::string &part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(LifeCycle, VersionAndSizesNeedNoSetUp) {
  EXPECT_EQ(TVKGetTemplateVersion(), 100);
  int sizes[4] = {-1, -1, -1, -1};
  EXPECT_EQ(TVKInitSizes(&sizes[0], &sizes[1], &sizes[2], &sizes[3]), 1);
  EXPECT_EQ(sizes[0], 0);
  EXPECT_EQ(sizes[1], 0);
  EXPECT_EQ(sizes[2], 4);
  EXPECT_EQ(sizes[3], Explicit() ? 0 : 2);
  int again[4] = {-1, -1, -1, -1};
  EXPECT_EQ(TVKGetSizes(&again[0], &again[1], &again[2], &again[3]), 1);
  EXPECT_EQ(std::vector<int>(again, again + 4), std::vector<int>(sizes, sizes + 4));
  EXPECT_EQ(GetGlobalSystem(), nullptr);
}

TEST_F(LifeCycle, FirstSetUpCreatesTheRecordOnceAndRegistersThePipeReader) {
  _setChannelsRedirector(&host_.channels);
  GlobalSystem *system = GetGlobalSystem();
  ASSERT_NE(system, nullptr);
  const std::string line = "Instantiating a system with " +
                           std::to_string(tvkModelDescriptor.numUnknowns) + " unknowns.\n";
  EXPECT_EQ(host_.Out(), line) << "the line of the creation reaches the runner on channel 1";

  SetUpModel();
  _setChannelsRedirector(&host_.channels);
  EXPECT_EQ(GetGlobalSystem(), system);
  EXPECT_EQ(CountOf(host_.Out(), "Instantiating"), 1);

  // The kernel's slave launchers find the pipe reader by name; it forwards
  // to the runner's record with the handle and the channel.
  auto *reader = reinterpret_cast<int (*)(intptr_t, int)>(
      TvkGetDataStore(system, "Activate_Pipe_Reading_Thread", 0));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader(41, 2), 17);
  ASSERT_EQ(host_.pipeRequests.size(), 1u);
  EXPECT_EQ(host_.pipeRequests[0], std::make_pair(intptr_t(41), 2));
  // A second registration replaces the entry instead of adding one.
  int stores = 0;
  for (DataStore *d = system->dataStores; d; d = d->next)
    if (std::strcmp(d->name, "Activate_Pipe_Reading_Thread") == 0) ++stores;
  EXPECT_EQ(stores, 1);
}

TEST_F(LifeCycle, RunToTheFinalTimeFollowsTheClosedFormMotion) {
  SetUpModel();
  const std::string previous = "results of an earlier run";
  std::ofstream(Base() + ".results", std::ios::binary) << previous;
  ASSERT_EQ(Init(), 0) << host_.Err();
  ASSERT_EQ(host_.rows.size(), 1u) << "the first row is sent during initialisation";
  EXPECT_EQ(host_.rows[0][0], 0.0);
  ASSERT_EQ(OXTALdoAStep2(4.0, 0, 0, nullptr, nullptr), 0) << host_.Err();
  EXPECT_EQ(GetGlobalSystem()->time, 4.0);
  ASSERT_EQ(host_.rows.size(), 401u);
  for (size_t i = 0; i < host_.rows.size(); ++i) {
    ASSERT_EQ(host_.rows[i].size(), size_t(1 + kNumVariables));
    EXPECT_NEAR(host_.rows[i][0], 0.01 * double(i), 1e-9);
  }
  const Deviation deviation = CompareWithTruth(host_.rows);
  EXPECT_LT(deviation.position, 2e-6);
  EXPECT_LT(deviation.velocity, 4e-5);
  // Gravity, anchor and spring rates as the submodels report them.
  const std::vector<double> &last = host_.rows.back();
  EXPECT_EQ(last[1 + 0], 9.81);
  EXPECT_EQ(last[1 + 5], 200.0);
  EXPECT_NEAR(last[1 + 17], slopetruth::HelicalRate(80e9, 0.02, 0.002, 10), 1e-9);
  EXPECT_EQ(Terminate(), 0);
  // With a results record handed in, the runner keeps the results file,
  // header and rows: the model leaves the file alone.
  std::ifstream results(Base() + ".results", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(results), std::istreambuf_iterator<char>()),
            previous);
  for (const auto &entry : std::filesystem::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().find(".results."), std::string::npos)
        << entry.path();
}

TEST_F(LifeCycle, RunFlagsWithoutDynamicOrStabilizingRefuseToInitialise) {
  SetUpModel();
  Options options;
  options.runFlags = 1;  // continuation only
  EXPECT_EQ(Init(options), 1);
  EXPECT_NE(host_.Err().find("\nThe runtype option is not valid\n"), std::string::npos);
  EXPECT_NE(host_.Err().find("Dynamic or Stabilizing, or both, needs to be selected\n"),
            std::string::npos);
  // The at-end functions receive the code of the fatal exit.
  static int seenCode = -1;
  static int seenArgument = -1;
  TvkInstallAtEnd(
      [](int code, int argument) {
        seenCode = code;
        seenArgument = argument;
      },
      42);
  EXPECT_EQ(Terminate(), 0);
  EXPECT_EQ(seenCode, 1);
  EXPECT_EQ(seenArgument, 42);
}

struct FatalCase {
  const char *what;
  int explicitLine;
  int implicitLine;
  const char *value;
  std::vector<const char *> messages;
};

TEST_F(LifeCycle, SubmodelParameterErrorsEndInitialisationWithCodeOne) {
  const std::vector<FatalCase> cases = {
      {"negative gravity",
       0,
       0,
       "-9.81",
       {"\nThe value of gravity must be positive.\n", "\nFatal error in GRAV0 instance 1.\n"}},
      {"pulse ratio of 100",
       6,
       6,
       "100",
       {"\nPulse ratio must be strictly lower than 100.", "\nFatal error in SQW00 instance 1.\n"}},
      {"no active coils",
       16,
       16,
       "0",
       {"\nnumber of active coils must be in range [1..1000].\n",
        "\nFatal error in SPR000A instance 1.\n"}},
      {"massless second mass",
       30,
       32,
       "0",
       {"\nMass must be positive\n", "\nFatal error in MAS001 instance 2.\n"}},
  };
  for (const FatalCase &c : cases) {
    SCOPED_TRACE(c.what);
    StartAfresh();
    SetDataLine(Explicit() ? c.explicitLine : c.implicitLine, c.value);
    SetUpModel();
    EXPECT_EQ(Init(), 1);
    for (const char *message : c.messages)
      EXPECT_NE(host_.Err().find(message), std::string::npos) << message << " in " << host_.Err();
    EXPECT_NE(host_.Err().find("Terminating the program.\n"), std::string::npos);
    EXPECT_NE(host_.Out().find("Total CPU time"), std::string::npos);
    EXPECT_TRUE(host_.rows.empty());
    // The step export refuses to integrate a model whose initialisation failed.
    EXPECT_EQ(OXTALdoAStep2(1.0, 0, 0, nullptr, nullptr), 1);
  }
}

// A fatal exit with code 0 during initialisation (the kernel's way of ending
// a call without an error code) returns 0 like a success, but the integrator
// never started: the run export refuses to step such a model.
TEST_F(LifeCycle, AnInitialisationEndedWithCodeZeroCannotBeStepped) {
  SetUpModel();
  GlobalSystem *system = GetGlobalSystem();
  system->readFileHook = [](GlobalSystem *, double *, double *) { TvkExit(0); };
  EXPECT_EQ(Init(), 0);
  EXPECT_TRUE(host_.rows.empty());
  EXPECT_EQ(host_.Out().find("Total CPU time"), std::string::npos) << "no CPU time for code 0";
  EXPECT_EQ(OXTALdoAStep2(1.0, 0, 0, nullptr, nullptr), 1);
  EXPECT_NE(host_.Err().find("has not been initialised"), std::string::npos) << host_.Err();
  EXPECT_TRUE(host_.rows.empty());
  system->readFileHook = TvkReadFile;
}

TEST_F(LifeCycle, AnOutputTimeBelowTheCurrentTimeFails) {
  SetUpModel();
  ASSERT_EQ(Init(), 0);
  ASSERT_EQ(OXTALdoAStep2(1.0, 0, 0, nullptr, nullptr), 0);
  const size_t rows = host_.rows.size();
  EXPECT_EQ(OXTALdoAStep2(0.5, 0, 0, nullptr, nullptr), 1);
  EXPECT_NE(host_.Err().find("trying to integrate backwards\n"), std::string::npos);
  EXPECT_EQ(host_.rows.size(), rows);
  EXPECT_EQ(GetGlobalSystem()->time, 1.0);
}

TEST_F(LifeCycle, AStepWithTheWrongInputCountFails) {
  SetUpModel();
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(OXTALdoAStep2(1.0, 1, 0, nullptr, nullptr), 1);
  EXPECT_NE(host_.Err().find("TVKInputs> Expected 0 inputs but got 1\n"), std::string::npos);
  EXPECT_EQ(host_.rows.size(), 1u);
}

// A host whose own code leaves the upper vector state in use (the runner's
// Qt code does), before a call or in a callback, hands the model a thread in
// which every libm call would pay for it: the model runs with it cleared, and
// its rows are unchanged.
TEST_F(LifeCycle, TheModelRunsWithTheUpperVectorStateClearedWhateverTheHostLeft) {
  if (tvk::UpperVectorStateInUse() < 0) GTEST_SKIP() << "the processor cannot report it";
  SetUpModel();
  tvktest::DirtyUpperVectorState();
  ASSERT_EQ(Init(), 0) << host_.Err();
  std::vector<int> inUse;
  host_.onRow = [&inUse](const std::vector<double> &) {
    inUse.push_back(tvk::UpperVectorStateInUse());
    tvktest::DirtyUpperVectorState();
  };
  for (int k = 1; k <= 8; ++k) {
    tvktest::DirtyUpperVectorState();
    ASSERT_EQ(tvk::UpperVectorStateInUse(), 1);
    ASSERT_EQ(OXTALdoAStep2(0.5 * k, 0, 0, nullptr, nullptr), 0) << host_.Err();
  }
  ASSERT_EQ(inUse.size(), 400u);
  EXPECT_EQ(std::count(inUse.begin(), inUse.end(), 1), 0);
  const Deviation deviation = CompareWithTruth(host_.rows);
  EXPECT_LT(deviation.position, 2e-6);
  EXPECT_LT(deviation.velocity, 4e-5);
}

TEST_F(LifeCycle, InterruptFromTheResultsCallbackEndsTheRunEarly) {
  SetUpModel();
  ASSERT_EQ(Init(), 0);
  host_.onRow = [](const std::vector<double> &row) {
    if (row[0] >= 1.0) TVKRequestSimulationInterupt();
  };
  EXPECT_EQ(OXTALdoAStep2(4.0, 0, 0, nullptr, nullptr), 0);
  ASSERT_FALSE(host_.rows.empty());
  EXPECT_GE(host_.rows.back()[0], 1.0);
  EXPECT_LT(host_.rows.back()[0], 1.1) << "the driver stops at its next check of the flag";
  EXPECT_LT(host_.rows.size(), 120u);
  // OXTALdoAStep2 returns 0 for an interrupted step, and the model stays at
  // the time it reached, that of its last row (not at 4 s).
  EXPECT_EQ(GetGlobalSystem()->time, host_.rows.back()[0]);
  // The rows up to the interruption are right.
  const Deviation deviation = CompareWithTruth(host_.rows);
  EXPECT_LT(deviation.position, 2e-6);
}

// The host asks for the interrupt from its own thread while the run goes on
// in the model's: the run sees the request and stops at its next check. The
// run waits in its results callback until the request is made, so the
// request always falls inside the run.
TEST_F(LifeCycle, InterruptFromAnotherThreadEndsTheRunEarly) {
  SetUpModel();
  ASSERT_EQ(Init(), 0);
  std::atomic<bool> reached{false}, requested{false};
  host_.onRow = [&](const std::vector<double> &row) {
    if (row[0] < 1.0 || reached.exchange(true)) return;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!requested.load() && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::yield();
  };
  int result = -1;
  std::atomic<bool> returned{false};
  std::thread run([&] {
    result = OXTALdoAStep2(4.0, 0, 0, nullptr, nullptr);
    returned.store(true);
  });
  while (!reached.load() && !returned.load()) std::this_thread::yield();
  TVKRequestSimulationInterupt();
  requested.store(true);
  run.join();
  ASSERT_TRUE(reached.load()) << host_.Err();
  EXPECT_EQ(result, 0);
  ASSERT_FALSE(host_.rows.empty());
  EXPECT_LT(host_.rows.back()[0], 1.1) << "the run stops at its next check of the flag";
  EXPECT_EQ(GetGlobalSystem()->time, host_.rows.back()[0]);
  const Deviation deviation = CompareWithTruth(host_.rows);
  EXPECT_LT(deviation.position, 2e-6);
}

TEST_F(LifeCycle, InterruptDuringInitialisationMakesItReportOne) {
  SetUpModel();
  host_.onRow = [](const std::vector<double> &) { TVKRequestSimulationInterupt(); };
  EXPECT_EQ(Init(), 1);
  EXPECT_EQ(host_.rows.size(), 1u);
}

// Without a results record the model writes the results file itself: a new
// file that replaces the previous one only once the initialisation has
// succeeded; a refused initialisation leaves the previous file as it was.
TEST_F(LifeCycle, OwnResultsFileReplacesThePreviousOneOnlyAfterASuccessfulInitialisation) {
  _setProviderHookC(nullptr);  // no results record from an earlier test
  _setChannelsRedirector(&host_.channels);
  _constructFileNames(Base().c_str(), nullptr);
  const std::string path = Base() + ".results";
  const std::string previous = "results of an earlier run";
  std::ofstream(path, std::ios::binary) << previous;
  auto read = [&path] {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  auto leftovers = [this] {
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir_))
      count += entry.path().filename().string().find(".results.") != std::string::npos;
    return count;
  };
  // The message on the missing .lock file (printed after the results file
  // was prepared) asks for the interrupt: the initialisation reports 1.
  host_.channels.print = [](ChannelsRedirector *, int, const char *text) {
    if (std::strstr(text, ".lock")) TVKRequestSimulationInterupt();
  };
  EXPECT_EQ(Init(), 1);
  EXPECT_EQ(read(), previous);
  EXPECT_EQ(leftovers(), 0);
  EXPECT_EQ(Terminate(), 0);
  EXPECT_EQ(read(), previous);

  // A fresh record (the interrupt asked for stays with the old one).
  TVKSignalModelUnload();
  host_.channels.print = [](ChannelsRedirector *, int, const char *) {};
  terminated_ = false;
  _setChannelsRedirector(&host_.channels);
  _constructFileNames(Base().c_str(), nullptr);
  ASSERT_EQ(Init(), 0);
  const std::string header = read();
  ASSERT_GE(header.size(), 8u);  // the header of all 25 variables, at least
  int32_t fields[2];
  std::memcpy(fields, header.data(), sizeof fields);
  EXPECT_EQ(fields[1], kNumVariables);
  ASSERT_EQ(OXTALdoAStep2(0.1, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(Terminate(), 0);
  std::memcpy(fields, read().data(), sizeof fields);
  EXPECT_GE(fields[0], 10);  // 0.01, ..., 0.1, and the start row of the implicit driver
  EXPECT_EQ(read().size(), 8u + size_t(fields[0]) * 8u * (1 + kNumVariables));
  EXPECT_EQ(leftovers(), 0);
}

TEST_F(LifeCycle, ASecondSetUpAfterUnloadCreatesAFreshRecord) {
  SetUpModel();
  ASSERT_EQ(Init(), 0);
  ASSERT_EQ(OXTALdoAStep2(1.0, 0, 0, nullptr, nullptr), 0);
  ASSERT_EQ(Terminate(), 0);
  TVKSignalModelUnload();
  EXPECT_EQ(GetGlobalSystem(), nullptr);

  host_.Reset();
  terminated_ = false;
  SetUpModel();
  GlobalSystem *fresh = GetGlobalSystem();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(CountOf(host_.Out(), "Instantiating a system with"), 1);
  EXPECT_EQ(fresh->time, -1e30);
  EXPECT_EQ(fresh->firstCall, 1);
  EXPECT_EQ(fresh->runFlags, nullptr);
  // The new record runs the model from its start again.
  ASSERT_EQ(Init(), 0) << host_.Err();
  ASSERT_EQ(OXTALdoAStep2(4.0, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(host_.rows.size(), 401u);
  EXPECT_LT(CompareWithTruth(host_.rows).position, 2e-6);
}

// A daemon host may run one loaded model several times on one system
// record: the end of every run, not only of the first, clears the system's
// records of one run (discontinuity handling, wall clock), so the third run
// starts from their initial values.
TEST_F(LifeCycle, EveryRunsEndClearsTheSystemsRecordsOfOneRun) {
  SetUpModel();
  GlobalSystem *system = GetGlobalSystem();
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    terminated_ = false;
    ASSERT_EQ(Init(), 0) << host_.Err();
    ExpectRunRecordsUnmarked(system);
    MarkRunRecords();
    EXPECT_EQ(system->discontinuityHandling->panicStepDowns, 1);
    EXPECT_EQ(system->wallClock->enabled, 1);
    ASSERT_EQ(OXTALdoAStep2(0.1, 0, 0, nullptr, nullptr), 0) << host_.Err();
    ASSERT_EQ(Terminate(), 0);
    ExpectRunRecordsUnmarked(system);
  }
  EXPECT_EQ(GetGlobalSystem(), system);
}

TEST_F(LifeCycle, StabilizingOnlyRunDoesNotIntegrate) {
  SetUpModel();
  Options options;
  options.runFlags = 4;
  ASSERT_EQ(Init(options), 0) << host_.Err();
  const size_t rows = host_.rows.size();
  EXPECT_EQ(OXTALdoAStep2(4.0, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(host_.rows.size(), rows);
  EXPECT_EQ(GetGlobalSystem()->time, 0.0);
}

TEST_F(LifeCycle, OptionsBecomeRunParameters) {
  SetUpModel();
  TVKSetStabilizingOptions(3);
  TVKSetMinDisHanOption(1);
  Options options;
  options.printInterval = -0.1;
  options.maxTimeStep = 1.0;
  options.cautious = 1;
  options.errorType = 1;
  options.tolerance = 1e-6;
  ASSERT_EQ(Init(options), 0) << host_.Err();
  const RunParams *params = GetGlobalSystem()->runParams;
  EXPECT_EQ(params->printInterval, 0.1);
  EXPECT_EQ(params->resultsOff, 1);
  EXPECT_EQ(params->maxTimeStep, 0.1) << "cautious: the maximum step is the print interval";
  EXPECT_EQ(params->stabilizingOptions, 3 + 4);
  EXPECT_EQ(params->minDisHandling, 1);
  EXPECT_EQ(params->cautious, 1);
  EXPECT_EQ(params->runType, 8);
  EXPECT_EQ(params->absTolerance, 1e-16) << "relative error test";
  EXPECT_EQ(params->relTolerance, 1e-6);
}

// Records the construction level and the first-call flag of every model
// evaluation, then evaluates the model.
struct EvaluationLog {
  static std::vector<std::pair<int, int>> &Calls() {
    static std::vector<std::pair<int, int>> calls;
    return calls;
  }
  static inline TvkResidualFunction residual = nullptr;
  static inline TvkDerivativeFunction derivative = nullptr;
  static void Residual(GlobalSystem *s, double t, const double *y, const double *yp, double *r,
                       int *flag) {
    Calls().emplace_back(s->constructionLevel, s->firstCall);
    residual(s, t, y, yp, r, flag);
  }
  static void Derivative(GlobalSystem *s, double *d, double *y, double t, int *flag) {
    Calls().emplace_back(s->constructionLevel, s->firstCall);
    derivative(s, d, y, t, flag);
  }
};

TEST_F(LifeCycle, AssemblyEvaluatesTheModelTwiceBeforeTheIntegratorStarts) {
  SetUpModel();
  GlobalSystem *system = GetGlobalSystem();
  EXPECT_EQ(IsAssemblyNecessary_(), 0);
  const int yes = 1;
  SetAssemblyNecessary_(&yes);
  if (Explicit()) {
    EvaluationLog::derivative = system->derivativeFunction;
    system->derivativeFunction = EvaluationLog::Derivative;
  } else {
    EvaluationLog::residual = system->residualFunction;
    system->residualFunction = EvaluationLog::Residual;
  }
  ASSERT_EQ(Init(), 0) << host_.Err();
  const auto &calls = EvaluationLog::Calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], std::make_pair(1, 1));
  EXPECT_EQ(calls[1], std::make_pair(2, 1));
  EXPECT_EQ(calls[2].first, 0) << "the integrator evaluates at construction level 0";
  EXPECT_EQ(system->constructionLevel, 0);
}

TEST_F(LifeCycle, ParameterExportsReadAndWriteTheModelTables) {
  SetUpModel();
  ModelData *data = tvkModelDescriptor.modelData;
  const int stateEntry = Explicit() ? 20 : 21;  // displacement of mass 1
  const int fixedEntry = Explicit() ? 21 : 22;  // F000 force
  const int coilsEntry = 16;                    // SPR000A 1 active coils
  const int modeEntry = 2;                      // GRAV0 out-of-range mode

  struct TypeCase {
    int entry;
    int result;
    int type;
  };
  for (const TypeCase &c :
       {TypeCase{0, 1, 1}, TypeCase{1, 1, 0}, TypeCase{4, 1, 2}, TypeCase{stateEntry, 1, 1},
        TypeCase{fixedEntry, 1, 1}, TypeCase{data->numEntries, -3, -1}, TypeCase{-1, -3, -1}}) {
    int type = -1;
    EXPECT_EQ(TVKGetParam_type(c.entry, &type), c.result) << "entry " << c.entry;
    if (c.result == 1) {
      EXPECT_EQ(type, c.type) << "entry " << c.entry;
    }
  }

  // A wrong type is refused and leaves the entry as it was.
  EXPECT_EQ(TVKSetParam_int(0, 3), -4);
  EXPECT_EQ(data->entries[0].status, 1);
  double gravity = 0.0;

  // Values set by the host survive a later load of the data file.
  ASSERT_EQ(TVKLoadParameters(), 1);
  EXPECT_EQ(TVKSetParam_int(coilsEntry, 20), 1);
  EXPECT_EQ(data->entries[coilsEntry].status, 2);
  SetDataLine(coilsEntry, "30");
  SetDataLine(modeEntry, "3");
  ASSERT_EQ(TVKLoadParameters(), 1);
  int value = 0;
  EXPECT_EQ(TVKGetParam_int(coilsEntry, &value), 1);
  EXPECT_EQ(value, 20);
  EXPECT_EQ(TVKGetParam_int(modeEntry, &value), 1);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(TVKGetParam_double(0, &gravity), 1);
  EXPECT_EQ(gravity, 9.81);

  const char *text = nullptr;
  EXPECT_EQ(TVKGetParam_string(4, &text), 1);
  EXPECT_STREQ(text, "none");
  EXPECT_EQ(TVKSetParam_string(4, "gravity.tab"), 1);
  EXPECT_EQ(TVKGetParam_string(4, &text), 1);
  EXPECT_STREQ(text, "gravity.tab");
  EXPECT_EQ(TVKSetParam_string(0, "x"), -4);

  // States and fixed variables are reals bound to variables.
  double x = -1.0;
  EXPECT_EQ(TVKSetParam_double(stateEntry, 0.02), 1);
  EXPECT_EQ(TVKGetParam_double(stateEntry, &x), 1);
  EXPECT_EQ(x, 0.02);
  EXPECT_EQ(GetGlobalSystem()->states[1], 0.02);
  int entry = -9;
  int kind = -9;
  EXPECT_EQ(TVKFindParamFromVariable(kDisplacement1, &entry, &kind), 1);
  EXPECT_EQ(entry, stateEntry);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(TVKFindParamFromVariable(12, &entry, &kind), 1);
  EXPECT_EQ(entry, fixedEntry);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(TVKFindParamFromVariable(0, &entry, &kind), -3) << "gravity is bound to no entry";
  EXPECT_EQ(entry, -1);
}

TEST_F(LifeCycle, ErrorTextsOfTheParameterCodes) {
  SetUpModel();
  char text[128];
  struct Case {
    int code;
    std::string expected;
  };
  for (const Case &c : {Case{1, "No error."}, Case{-1, "Unable to open " + Base() + ".data."},
                        Case{-3, "Invalid parameter index."}, Case{-7, "Unknown error"}}) {
    EXPECT_EQ(TVKGetErrorMsg(c.code, text, sizeof text), 1);
    EXPECT_EQ(std::string(text), c.expected);
  }
  // The text is cut so that it and its end fit into the buffer.
  char small[8];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(TVKGetErrorMsg(-3, small, sizeof small), 1);
  EXPECT_STREQ(small, "Invalid");
}

// A host that loads the parameter data file learns why it could not be
// loaded, not only the code: the loader's text reaches its error channel.
TEST_F(LifeCycle, LoadingTheParameterDataFileTellsTheHostWhy) {
  SetUpModel();
  const int coilsEntry = 16;  // SPR000A 1 active coils, an integer
  SetDataLine(coilsEntry, "many");
  host_.Reset();
  EXPECT_NE(TVKLoadParameters(), 1);
  EXPECT_NE(host_.Err().find("Check parameters of SPR000A instance 1.\n"), std::string::npos)
      << host_.Err();
  std::filesystem::remove(Base() + ".data");
  host_.Reset();
  EXPECT_EQ(TVKLoadParameters(), -1);
  EXPECT_EQ(host_.Err(), "Unable to open " + Base() + ".data.\n");
}

TEST_F(LifeCycle, DisplayVariableValues) {
  SetUpModel();
  ASSERT_EQ(Init(), 0);
  const int indexes[] = {5, kNumVariables};
  double values[2] = {0.0, 0.0};
  EXPECT_EQ(TVKGetDisplayVariableValues(2, indexes, values), -1000);
  EXPECT_EQ(values[0], GetGlobalSystem()->variables[5]);
  EXPECT_EQ(values[0], 200.0);
  EXPECT_EQ(values[1], 1e40);
  EXPECT_EQ(TVKGetDisplayVariableValues(1, indexes, values), 0);
  EXPECT_EQ(TVKGetDisplayVariableValues(0, indexes, values), -1);
  EXPECT_EQ(TVKGetDisplayVariableValues(1, nullptr, values), -1);
}

TEST_F(LifeCycle, WorkingDirectoryWithOrWithoutSlashGivesTheSameNames) {
  SetUpModel();
  const std::string expected = dir_ + "/" + model_ + "_.data";
  for (const std::string &directory : {dir_, dir_ + "/"}) {
    EXPECT_EQ(TVKWorkingDir(directory.c_str()), 0);
    EXPECT_EQ(std::string(GetDataFileName()), expected) << directory;
  }
  EXPECT_EQ(TVKWorkingDir(""), 0);
  EXPECT_EQ(std::string(GetDataFileName()), model_ + "_.data");
}

TEST_F(LifeCycle, GlobalParameterExportsSetOrAdd) {
  SetUpModel();
  EXPECT_EQ(TVKChangeOrAddRealGlobalParamValue("slope", 30.0), 1);
  EXPECT_EQ(TVKChangeOrAddIntGlobalParamValue("coils", 10), 1);
  EXPECT_EQ(TVKChangeOrAddTextGlobalParamValue("fluid", "air"), 1);
  EXPECT_EQ(TVKChangeOrAddRealGlobalParamValue("slope", 20.0), 1);
  const TVKGlobalParams *store = GetGlobalSystem()->globalParams;
  ASSERT_EQ(store->numNumeric, 2);
  EXPECT_EQ(store->numericValues[0], 20.0);
  EXPECT_EQ(store->numericValues[1], 10.0);
  ASSERT_EQ(store->numText, 1);
  EXPECT_STREQ(store->textValues[0], "air");
}

TEST_F(LifeCycle, PortExportsHandOutEmptyListsThatCanBeFreed) {
  SetUpModel();
  int count = -1;
  char **names = nullptr;
  EXPECT_EQ(TVKModelGetInputVariables(&count, &names), 0);
  EXPECT_EQ(count, 0);
  EXPECT_NE(names, nullptr);
  int outCount = -1;
  char **outNames = nullptr;
  EXPECT_EQ(TVKModelGetOutputVariables(&outCount, &outNames), 0);
  EXPECT_EQ(outCount, 0);
  TVKModelFreeVariableLablesAndUnits(&count, &names, &outNames);
  EXPECT_EQ(names, nullptr);
  EXPECT_EQ(outNames, nullptr);
  TVKModelFreeVariableLablesAndUnits(&count, nullptr, nullptr);

  // With a count, every element below it is released too.
  int two = 2;
  char **labels = static_cast<char **>(std::malloc(2 * sizeof(char *)));
  labels[0] = strdup("a");
  labels[1] = nullptr;
  TVKModelFreeVariableLablesAndUnits(&two, &labels, nullptr);
  EXPECT_EQ(labels, nullptr);
}

TEST_F(LifeCycle, TextGoesToTheRunnerByChannelAndFilesStayFiles) {
  SetUpModel();
  host_.texts.clear();
  tvkfprintf(stdout, "value %d\n", 3);
  tvkfprintf(stderr, "problem %s", "here");
  ASSERT_EQ(host_.texts.size(), 2u);
  EXPECT_EQ(host_.texts[0].channel, 1);
  EXPECT_EQ(host_.texts[0].text, "value 3\n");
  EXPECT_EQ(host_.texts[1].channel, 2);
  EXPECT_EQ(host_.texts[1].text, "problem here");

  // A long message arrives whole, in one piece.
  const std::string longText(5000, 'z');
  EXPECT_EQ(tvkfprintf(stdout, "<%s>", longText.c_str()), 5002);
  ASSERT_EQ(host_.texts.size(), 3u);
  EXPECT_EQ(host_.texts[2].text, "<" + longText + ">");

  // Another open file gets the text itself.
  const std::string path = dir_ + "/other.txt";
  FILE *file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  tvkfprintf(file, "to the file %d", 7);
  std::fclose(file);
  EXPECT_EQ(host_.texts.size(), 3u);
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "to the file 7");

  // Without a text record the library is silent, files included.
  _setChannelsRedirector(nullptr);
  EXPECT_EQ(tvkfprintf(stdout, "lost\n"), 0);
  file = std::fopen(path.c_str(), "w");
  tvkfprintf(file, "lost too");
  std::fclose(file);
  std::ifstream again(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), "");
  EXPECT_EQ(host_.texts.size(), 3u);
  // And no pipe reader can be asked for.
  auto *reader = reinterpret_cast<int (*)(intptr_t, int)>(
      TvkGetDataStore(GetGlobalSystem(), "Activate_Pipe_Reading_Thread", 0));
  EXPECT_EQ(reader(3, 1), 0);
  EXPECT_TRUE(host_.pipeRequests.empty());
}

TEST_F(LifeCycle, TimeLinesFollowTheMonitorModeAndRowsTheResultsRecord) {
  // The results record handed in before the text record still takes the
  // rows: the order of the two set-up calls does not matter.
  _setProviderHookC(&host_.provider);
  _setChannelsRedirector(&host_.channels);
  _constructFileNames(Base().c_str(), nullptr);
  Options options;
  options.monitorMode = 0;
  ASSERT_EQ(Init(options), 0) << host_.Err();
  ASSERT_EQ(OXTALdoAStep2(0.055, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(host_.rows.size(), 6u);
  EXPECT_EQ(CountOf(host_.Out(), "Time = "), 6);
  EXPECT_NE(host_.Out().find("Time = 0.05\n"), std::string::npos);

  // Without a results record the rows stop; the progress lines go on.
  _setProviderHookC(nullptr);
  ASSERT_EQ(OXTALdoAStep2(0.105, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(host_.rows.size(), 6u);
  EXPECT_EQ(CountOf(host_.Out(), "Time = "), 11);
}

TEST_F(LifeCycle, SilentMonitorModeStillSendsRows) {
  SetUpModel();
  ASSERT_EQ(Init(), 0);
  ASSERT_EQ(OXTALdoAStep2(0.055, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(host_.rows.size(), 6u);
  EXPECT_EQ(host_.Out().find("Time = "), std::string::npos);
}

TEST_F(LifeCycle, ExportsThatNeedTheRecordFailWithoutIt) {
  EXPECT_EQ(Init(), 1);
  EXPECT_EQ(OXTALdoAStep2(1.0, 0, 0, nullptr, nullptr), 1);
  EXPECT_EQ(OXTALTerminate(), 0);
  EXPECT_EQ(TVKInputs(0, nullptr), 0);
  EXPECT_EQ(TVKOutputs(1.0, 0, nullptr), 0);
  EXPECT_EQ(TVKInitializeConditions(0.0, 0), 0);
  EXPECT_EQ(TVKdoAStep2(1.0, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(TVKdoAStep(1.0, 0, 0, nullptr, nullptr), 0);
  const int index = 0;
  double value = 0.0;
  EXPECT_EQ(TVKGetDisplayVariableValues(1, &index, &value), -1);
  TVKTerminate();
  TVKRequestSimulationInterupt();
  TVKSetStabilizingOptions(1);
  TVKSetMinDisHanOption(1);
  EXPECT_EQ(GetGlobalSystem(), nullptr);
}

}  // namespace
}  // namespace tmpltest
