// The daemon's operations for an interactive host, against real model
// libraries: the slope model built with the model template (parameters and
// global parameters) and the fixture model (run settings, results output,
// variables, the guards while a run call is under way, interrupting and
// stopping a run, the monitor read from a second thread during a run).
#include "runner/daemon_tavrik_open.h"
#include "tests/runner/support/runner_test_support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace runnertest;

namespace {

// The slope model (model template, explicit variant) with parameter 2
// marked read only and parameter 0 given by the global parameter "grav".
ModelDirectory slopeDirectory() {
  ModelDirectory dir(QStringLiteral("slope"),
                     QStringLiteral(TVK_SOURCE_DIR "/tests/models/slopeode"),
                     QStringLiteral("slopeode"), QStringLiteral(TVK_BIN_DIR "/slopeode_.dll"));
  QByteArray param = readFile(dir.file("_.param"));
  param.replace("2 Data_Path=GRAV0_1.out_of_range_mode",
                "2 Recompile_Flag=1 Data_Path=GRAV0_1.out_of_range_mode");
  dir.write("_.param", param);
  return dir;
}

// Holds the run at its first row at or after `at` until an interrupt has
// been requested (the daemon's status says so) or the test releases it.
class GateSink : public ResultsSink {
 public:
  GateSink(OXTALDaemonTavrikOpen *daemon, double at) : daemon_(daemon), at_(at) {}
  void setVariableTable(const VariableTable *) override {}
  void prepare() override {}
  void start() override {}
  void beginRun() override {}
  void end() override {}
  void add(double time, const double *, int, int) override {
    if (passed_ || time < at_) return;
    passed_ = true;
    std::unique_lock<std::mutex> lock(mutex_);
    reached_ = true;
    changed_.notify_all();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!released_ && daemon_->status() != "Interrupting" &&
           std::chrono::steady_clock::now() < limit)
      changed_.wait_for(lock, std::chrono::milliseconds(2));
  }
  bool waitReached() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return reached_; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
  }

 private:
  OXTALDaemonTavrikOpen *daemon_;
  double at_;
  bool passed_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false;
  bool released_ = false;
};

// A run to the final time on a thread of its own.
class BackgroundRun {
 public:
  explicit BackgroundRun(OXTALDaemonTavrikOpen &daemon)
      : thread_([this, &daemon] {
          ok_ = daemon.runToFinalTime(&status_);
          done_ = true;
        }) {}
  ~BackgroundRun() { join(); }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  bool done() const { return done_; }
  bool ok() const { return ok_; }
  int status() const { return status_; }

 private:
  std::atomic<bool> done_{false};
  bool ok_ = false;
  int status_ = -1;
  std::thread thread_;
};

}  // namespace

// Each run setting is logged with its value, read back, and stored where the
// initialisation takes it from; a run with a changed end time and print
// interval writes the rows of those settings.
TEST(DaemonHost, RunSettings) {
  ModelDirectory dir;
  QDir::setCurrent(dir.path());
  TestLog log;
  OXTALDaemonTavrikOpen daemon(&log.log());
  ASSERT_TRUE(loadModelData(daemon));
  using D = OXTALDaemonTavrikOpen;
  const struct {
    bool (D::*set)(double);
    bool (D::*get)(double *);
    double value;
    const char *line;
  } reals[] = {
      {&D::setSimulationStartTime, &D::simulationStartTime, 0.25,
       "Set simulation start time: 0.25\n"},
      {&D::setSimulationEndTime, &D::simulationEndTime, 0.5, "Set simulation end time: 0.5\n"},
      {&D::setPrintInterval, &D::printInterval, 0.05, "Set simulation print interval: 0.05\n"},
      {&D::setTolerance, &D::tolerance, 1.2345678e-9, "Set simulation tolerance: 1.23457e-09\n"},
      {&D::setMaximumTimeStep, &D::maximumTimeStep, 0.125,
       "Set simulation maximum time step: 0.125\n"},
      {&D::setFixedTimeStep, &D::fixedTimeStep, 1.0 / 3.0,
       "Set simulation fixed time step: 0.333333\n"},
  };
  for (const auto &r : reals) {
    EXPECT_TRUE((daemon.*r.set)(r.value));
    double back = 0.0;
    EXPECT_TRUE((daemon.*r.get)(&back));
    EXPECT_EQ(back, r.value) << r.line;
    EXPECT_TRUE(log.text().contains(r.line)) << r.line;
  }
  const struct {
    bool (D::*set)(int);
    bool (D::*get)(int *);
    int word;  // -1: the fixed-step order
    const char *line;
  } words[] = {
      {&D::setFixedStepOrder, &D::fixedStepOrder, -1, "Set fixed time step integrator order: %1\n"},
      {&D::setIntegratorType, &D::integratorType, 15, "Set simulation integrator type: %1\n"},
      {&D::setFixedStepIntegratorType, &D::fixedStepIntegratorType, 16,
       "Set fixed time step integrator type: %1\n"},
      {&D::setSimulationMode, &D::simulationMode, 5, "Set simulation mode: %1\n"},
      {&D::setActivityIndexCalculation, &D::activityIndexCalculation, 11,
       "Set dynamic activity index calculation: %1\n"},
      {&D::setHoldInputs, &D::holdInputs, 17, "Set dynamic hold input option: %1\n"},
      {&D::setLockNonPropagationStates, &D::lockNonPropagationStates, 9,
       "Set stabilizing lock non propagation states: %1\n"},
      {&D::setStabilizingDiagnostics, &D::stabilizingDiagnostics, 8,
       "Set stabilizing diagnostics option: %1\n"},
      {&D::setSolverType, &D::solverType, 7, "Set solver type: %1\n"},
      {&D::setOptimizedSolverDisabled, &D::optimizedSolverDisabled, 18,
       "Set disable optimized solver option: %1\n"},
      {&D::setErrorType, &D::errorType, 0, "Set error type: %1\n"},
  };
  int value = 40;
  for (const auto &w : words) {
    ++value;
    EXPECT_TRUE((daemon.*w.set)(value));
    int back = 0;
    EXPECT_TRUE((daemon.*w.get)(&back));
    EXPECT_EQ(back, value) << w.line;
    EXPECT_EQ(w.word < 0 ? daemon.settings().order() : daemon.settings().word(w.word), value)
        << w.line;
    EXPECT_TRUE(log.text().contains(QString::fromLatin1(w.line).arg(value).toLatin1())) << w.line;
  }

  // Whole records in and out; then a run under changed settings.
  SIM_OPTIONS options{};
  options.word[5] = 2;
  EXPECT_TRUE(daemon.setSimOptions(options));
  SIM_OPTIONS optionsBack{};
  EXPECT_TRUE(daemon.simOptions(&optionsBack));
  EXPECT_EQ(optionsBack.word[5], 2);
  EXPECT_EQ(optionsBack.word[15], 0);
  SIM_PARAMS params;
  EXPECT_TRUE(daemon.simParams(&params));
  params.startTime = "0";
  EXPECT_TRUE(daemon.setSimParams(params));
  ASSERT_TRUE(daemon.setSimulationEndTime(0.5) && daemon.setPrintInterval(0.05) &&
              daemon.setTolerance(1e-6));
  ASSERT_TRUE(initialiseAndRun(daemon)) << takeMessages(daemon).constData();
  const ResultsFile file = readResults(dir.file("_.results"), 4);
  ASSERT_EQ(file.records.size(), 11u);
  EXPECT_DOUBLE_EQ(file.records.back()[0], 0.5);
  EXPECT_NEAR(file.records.back()[1], decay(1.0, 2.0, 0.5), 1e-10);
}

// Parameters by name through the model template's exports: values set
// before the initialisation reach the run; wrong types, read-only and
// unknown names fail with their log lines and change nothing.
TEST(DaemonHost, ParametersByName) {
  ModelDirectory dir = slopeDirectory();
  QDir::setCurrent(dir.path());
  TestLog log;
  OXTALDaemonTavrikOpen daemon(&log.log());
  ASSERT_TRUE(daemon.loadModel("slope"));
  ASSERT_TRUE(daemon.readSimulationData(QString()));
  using D = OXTALDaemonTavrikOpen;

  const char *intLine = "Check type of parameters, it might not be an integer value\n";
  const char *realLine = "Check type of parameters, it might not be a double value\n";
  const struct {
    const char *what;
    std::function<bool(D &)> op;
    bool ok;
    std::vector<const char *> lines;
  } cases[] = {
      {"real", [](D &d) { return d.setRealParameter("GRAV0_1.gravity", 3.5); }, true, {}},
      {"integer", [](D &d) { return d.setIntParameter("SPR000A_1.active_coils", 11); }, true, {}},
      {"integer into a real",
       [](D &d) { return d.setIntParameter("SQW00_1.frequency", 2); },
       false,
       {"Unable to set parameter value: SQW00_1.frequency\n", intLine}},
      {"real into an integer",
       [](D &d) { return d.setRealParameter("SPR000A_1.stiffness_mode", 2.0); },
       false,
       {"Unable to set parameter value: SPR000A_1.stiffness_mode\n", realLine}},
      {"read only",
       [](D &d) { return d.setIntParameter("GRAV0_1.out_of_range_mode", 1); },
       false,
       {"Unable to set parameter value: GRAV0_1.out_of_range_mode\n",
        "Read only parameters cannot be changed\n"}},
      {"unknown",
       [](D &d) { return d.setRealParameter("GRAV0_1.nothing", 1.0); },
       false,
       {"Failed to find parameter index of: GRAV0_1.nothing\n"}},
      {"text, not a whole number",
       [](D &d) { return d.setParameterFromText("SPR000A_2.active_coils", "12abc"); },
       true,
       {}},
      {"text to a real",
       [](D &d) { return d.setParameterFromText("SQW00_1.high_value", "0.25"); },
       true,
       {}},
      {"text to a text",
       [](D &d) { return d.setParameterFromText("GRAV0_1.table_file", "other.tab"); },
       true,
       {}},
      {"text, read only",
       [](D &d) { return d.setParameterFromText("GRAV0_1.out_of_range_mode", "1"); },
       false,
       {"Read only parameters cannot be changed\n"}},
  };
  for (const auto &c : cases) {
    const QByteArray before = log.text();
    EXPECT_EQ(c.op(daemon), c.ok) << c.what;
    const QByteArray added = log.text().mid(before.size());
    for (const char *line : c.lines)
      EXPECT_TRUE(added.contains(line)) << c.what << ": " << added.constData();
    if (c.lines.empty()) {
      EXPECT_FALSE(added.contains("Unable")) << c.what << ": " << added.constData();
    }
  }

  // Reading back: each getter writes only what the model gave it.
  double real = -1.0;
  int integer = -1;
  QString text = "untouched";
  EXPECT_TRUE(daemon.realParameter("GRAV0_1.gravity", &real));
  EXPECT_EQ(real, 3.5);
  EXPECT_TRUE(daemon.intParameter("SPR000A_1.active_coils", &integer));
  EXPECT_EQ(integer, 11);
  EXPECT_TRUE(daemon.intParameter("SPR000A_2.active_coils", &integer));
  EXPECT_EQ(integer, 0);
  // 0 coils would fail the spring's initialisation.
  EXPECT_TRUE(daemon.setParameterFromText("SPR000A_2.active_coils", "10"));
  EXPECT_TRUE(daemon.textParameter("GRAV0_1.table_file", &text));
  EXPECT_EQ(text, "other.tab");
  real = -1.0;
  integer = -1;
  text = "untouched";
  EXPECT_FALSE(daemon.realParameter("GRAV0_1.setting_type", &real));
  EXPECT_FALSE(daemon.intParameter("GRAV0_1.gravity", &integer));
  EXPECT_FALSE(daemon.textParameter("GRAV0_1.gravity", &text));
  EXPECT_FALSE(daemon.realParameter("GRAV0_1.nothing", &real));
  EXPECT_EQ(real, -1.0);
  EXPECT_EQ(integer, -1);
  EXPECT_EQ(text, "untouched");
  EXPECT_TRUE(log.text().contains("Unable to get parameter value: GRAV0_1.gravity\n"));
  EXPECT_TRUE(log.text().contains("Check type of parameters, it might not be a string value\n"));

  const struct {
    const char *name;
    bool ok;
    int type;
  } types[] = {
      {"GRAV0_1.gravity", true, 1},    {"GRAV0_1.setting_type", true, 0},
      {"GRAV0_1.table_file", true, 2}, {"MAS001_1.velocity", true, 1},  // a state's start value
      {"F000_1.force", true, 1},                                        // a fixed variable
      {"GRAV0_1.nothing", false, -7}};
  for (const auto &t : types) {
    int type = -7;
    EXPECT_EQ(daemon.parameterType(t.name, &type), t.ok) << t.name;
    EXPECT_EQ(type, t.type) << t.name;
  }
  QStringList names;
  ASSERT_TRUE(daemon.parameterNames(names));
  ASSERT_EQ(names.size(), 34);
  EXPECT_EQ(names.front(), "GRAV0_1.gravity");
  EXPECT_EQ(names.back(), "MAS001_2.displacement");

  // The changed gravity reaches the run (variable 0), the others keep
  // their values from the data file.
  ASSERT_TRUE(daemon.setSimulationEndTime(0.1));
  ASSERT_TRUE(initialise(daemon, "slope")) << takeMessages(daemon).constData();
  // The model has read its data file now: a value set by the host stays,
  // the read-only parameter has the file's value (the refused setter never
  // reached the model).
  EXPECT_TRUE(daemon.intParameter("GRAV0_1.out_of_range_mode", &integer));
  EXPECT_EQ(integer, 2);
  EXPECT_TRUE(daemon.realParameter("GRAV0_1.gravity", &real));
  EXPECT_EQ(real, 3.5);
  int status = -1;
  ASSERT_TRUE(daemon.runToFinalTime(&status)) << takeMessages(daemon).constData();
  const ResultsFile file = readResults(dir.file("_.results"), 25);
  ASSERT_FALSE(file.records.empty());
  for (const std::vector<double> &record : file.records) EXPECT_EQ(record[1], 3.5);
}

// Global parameters: set through the template's store (busy guard only);
// the parameter table knows none of them, so their type is not found; a
// model library without the exports is "not supported" and unchanged.
TEST(DaemonHost, GlobalParameters) {
  ModelDirectory dir = slopeDirectory();
  dir.setDataLine(0, "grav*2");
  QDir::setCurrent(dir.path());
  TestLog log;
  {
    OXTALDaemonTavrikOpen daemon(&log.log());
    EXPECT_FALSE(daemon.setRealGlobalParameter("grav", 1.0));  // nothing bound yet
    EXPECT_EQ(takeMessages(daemon), "\nSTDERR: Model is not loaded");
    ASSERT_TRUE(daemon.loadModel("slope"));
    EXPECT_TRUE(daemon.setRealGlobalParameter("grav", 1.25));
    EXPECT_TRUE(daemon.setIntGlobalParameter("count", 3));
    EXPECT_TRUE(daemon.setTextGlobalParameter("label", "first"));
    ASSERT_TRUE(daemon.readSimulationData(QString()));
    int type = -7;
    EXPECT_FALSE(daemon.globalParameterType("grav", &type));
    EXPECT_EQ(type, -7);
    EXPECT_TRUE(log.text().contains("Failed to find global parameter name: grav\n"));
    QStringList names{"kept"};
    EXPECT_TRUE(daemon.globalParameterNames(names));
    EXPECT_EQ(names, QStringList{"kept"});

    ASSERT_TRUE(daemon.setSimulationEndTime(0.1));
    ASSERT_TRUE(initialiseAndRun(daemon, "slope")) << takeMessages(daemon).constData();
    const ResultsFile file = readResults(dir.file("_.results"), 25);
    ASSERT_FALSE(file.records.empty());
    EXPECT_EQ(file.records.front()[1], 2.5);
  }

  ModelDirectory fixture(QStringLiteral("decay"), QStringLiteral("decay_nooptional_"));
  QDir::setCurrent(fixture.path());
  OXTALDaemonTavrikOpen daemon(&log.log());
  ASSERT_TRUE(daemon.loadModel("decay"));
  takeMessages(daemon);
  EXPECT_FALSE(daemon.setIntGlobalParameter("count", 1));
  EXPECT_FALSE(daemon.setRealGlobalParameter("grav", 1.0));
  EXPECT_FALSE(daemon.setTextGlobalParameter("label", "x"));
  const QByteArray text = takeMessages(daemon);
  EXPECT_EQ(text.count("(not supported by this model library)"), 3) << text.constData();
  EXPECT_TRUE(text.contains(
      "Unable to set global parameter value: grav (not supported by this model library)"));
}

// The results output seen through the daemon: a saved subset chosen by the
// host decides the layout of the results file (whose header the model had
// written from its own save flags), the limit switch, the network
// selection's form, and the variable values of the last row.
TEST(DaemonHost, ResultsOutputAndVariables) {
  ModelDirectory dir;
  QDir::setCurrent(dir.path());
  TestLog log;
  OXTALDaemonTavrikOpen daemon(&log.log());
  ASSERT_TRUE(loadModelData(daemon));

  ASSERT_TRUE(daemon.setSavedVariables({"DECAY_1.scaled_time", "nope", "DECAY_1.value"}));
  QStringList saved;
  ASSERT_TRUE(daemon.savedVariableNames(saved));
  EXPECT_EQ(saved, (QStringList{"DECAY_1.value", "DECAY_1.scaled_time"}));
  EXPECT_TRUE(log.text().contains("Failed to find variable index of: nope\n"));

  EXPECT_FALSE(daemon.results().isLimitExtended());
  ASSERT_TRUE(daemon.setResultsLimitExtended(true));
  EXPECT_TRUE(daemon.results().isLimitExtended());
  ASSERT_TRUE(daemon.setResultsLimitExtended(false));

  QStringList network{"DECAY_1.value", "tvk_simulation_time"};
  EXPECT_FALSE(daemon.selectNetworkVariables(network, 1));
  EXPECT_EQ(network.size(), 2);
  QStringList empty;
  EXPECT_FALSE(daemon.selectNetworkVariables(empty, 1));
  EXPECT_EQ(log.text().count("Resultnetwork list of variables is not correct configured\n"), 2);

  QStringList names;
  ASSERT_TRUE(daemon.variableNames(names));
  EXPECT_EQ(names, (QStringList{"DECAY_1.value", "DECAY_1.rate_of_change", "DECAY_1.rate_constant",
                                "DECAY_1.scaled_time"}));

  ASSERT_TRUE(initialiseAndRun(daemon)) << takeMessages(daemon).constData();
  const ResultsFile file = readResults(dir.file("_.results"), 4);
  ASSERT_TRUE(file.ok);
  EXPECT_EQ(file.variableField, -2);
  EXPECT_EQ(file.savedIndexes, (std::vector<std::int32_t>{0, 3}));
  ASSERT_EQ(file.records.size(), 101u);
  for (const std::vector<double> &record : file.records) {
    ASSERT_EQ(record.size(), 3u);
    EXPECT_NEAR(record[1], decay(1.0, 2.0, record[0]), 1e-10);
    EXPECT_EQ(record[2], 2.0 * record[0]);
  }
  // The full record of the last row follows the counted ones.
  ASSERT_EQ(file.trailing.size(), 5u);
  EXPECT_EQ(file.trailing[0], 1.0);

  double value = -1.0;
  ASSERT_TRUE(daemon.variableValue("DECAY_1.value", &value));
  EXPECT_EQ(value, file.trailing[1]);
  EXPECT_FALSE(daemon.variableValue("nope", &value));
  std::vector<double> values{7.0, 7.0, 7.0, 7.0};
  EXPECT_FALSE(daemon.variableValues({"DECAY_1.rate_constant", "nope", "DECAY_1.value"}, values));
  // Sized to the names; the entries from the missing name on are left as
  // the sizing left them.
  EXPECT_EQ(values, (std::vector<double>{2.0, 7.0, 7.0}));
  ASSERT_TRUE(daemon.variableValues({"DECAY_1.scaled_time", "DECAY_1.rate_of_change"}, values));
  EXPECT_EQ(values, (std::vector<double>{2.0, file.trailing[2]}));
}

// While a run call is under way every operation with the usual or busy
// guard refuses with "Simulation is already running"; the others answer;
// an interrupt stops the run at its next row.
TEST(DaemonHost, GuardsAndInterruptDuringARun) {
  ModelDirectory dir;
  QDir::setCurrent(dir.path());
  OXTALDaemonTavrikOpen daemon(nullptr);
  auto gate = std::make_unique<GateSink>(&daemon, 0.5);
  GateSink *gatePtr = gate.get();
  daemon.results().setNetworkSink(std::move(gate));
  ASSERT_TRUE(loadAndInitialise(daemon));
  takeMessages(daemon);

  using D = OXTALDaemonTavrikOpen;
  std::vector<double> a, b;
  QStringList list;
  double real = 0.0;
  int integer = 0;
  bool flag = false;
  QString text;
  const std::vector<std::function<bool(D &)>> refused{
      [](D &d) { return d.setResultsFileName("other"); },
      [](D &d) { return d.setResultsFileEnabled(false); },
      [](D &d) { return d.setResultsLimitExtended(true); },
      [](D &d) { return d.setSavedVariables({"DECAY_1.value"}); },
      [&](D &d) { return d.savedVariableNames(list); },
      [](D &d) { return d.setNetworkEnabled(true); },
      [](D &d) { return d.setNetworkServer("127.0.0.1", 1); },
      [](D &d) { return d.setNetworkIdentity("a", "b"); },
      [](D &d) { return d.setMonitorEnabled(true); },
      [&](D &d) { return d.isMonitorEnabled(&flag); },
      [](D &d) { return d.selectMonitorVariables({"DECAY_1.value"}); },
      [&](D &d) { return d.monitorVariableNames(list); },
      [](D &d) { return d.setMonitorMode(1); },
      [&](D &d) { return d.monitorMode(&integer); },
      [](D &d) { return d.setMonitorStartTime(0.0); },
      [&](D &d) { return d.monitorStartTime(&real); },
      [](D &d) { return d.setMonitorInterval(0.1); },
      [&](D &d) { return d.monitorInterval(&real); },
      [](D &d) { return d.setMonitorCapacity(10); },
      [&](D &d) { return d.monitorCapacity(&integer); },
      [&](D &d) { return d.takeMonitorSamples(a, b); },
      [&](D &d) { return d.variableValue("DECAY_1.value", &real); },
      [&](D &d) { return d.variableValues({"DECAY_1.value"}, a); },
      [&](D &d) { return d.intParameter("DECAY_1.chatter_lines", &integer); },
      [&](D &d) { return d.realParameter("DECAY_1.rate_constant", &real); },
      [&](D &d) { return d.textParameter("DECAY_1.label", &text); },
      [](D &d) { return d.setIntGlobalParameter("g", 1); },
      [](D &d) { return d.setRealGlobalParameter("g", 1.0); },
      [](D &d) { return d.setTextGlobalParameter("g", "x"); },
  };

  BackgroundRun run(daemon);
  ASSERT_TRUE(gatePtr->waitReached());
  for (std::size_t i = 0; i < refused.size(); ++i)
    EXPECT_FALSE(refused[i](daemon)) << "operation " << i;
  EXPECT_EQ(takeMessages(daemon).count("\nSTDERR: Simulation is already running"),
            static_cast<qsizetype>(refused.size()));
  QStringList names;
  EXPECT_TRUE(daemon.variableNames(names));
  EXPECT_TRUE(daemon.parameterNames(names));
  EXPECT_TRUE(daemon.simulationEndTime(&real));
  EXPECT_EQ(real, 1.0);
  EXPECT_EQ(daemon.status(), "Running");

  ASSERT_TRUE(daemon.interruptSimulation());
  run.join();
  EXPECT_TRUE(run.ok());
  EXPECT_EQ(run.status(), 0);
  EXPECT_TRUE(takeMessages(daemon).contains("\nSTDOUT: Interrupt of simulation requested"));
  const ResultsFile file = readResults(dir.file("_.results"), 4);
  ASSERT_TRUE(file.ok);
  EXPECT_LT(file.records.size(), 101u);
  EXPECT_NEAR(file.records.back()[0], 0.5, 0.0100001);
}

// Stopping a run: the call returns once the run call has returned, and
// the daemon can go on (the run has been terminated and ended normally).
TEST(DaemonHost, TerminateRunThreadWaitsForTheRunToStop) {
  ModelDirectory dir;
  QDir::setCurrent(dir.path());
  OXTALDaemonTavrikOpen daemon(nullptr);
  daemon.terminateRunThread();  // nothing runs: nothing happens
  auto gate = std::make_unique<GateSink>(&daemon, 0.3);
  GateSink *gatePtr = gate.get();
  daemon.results().setNetworkSink(std::move(gate));
  ASSERT_TRUE(loadAndInitialise(daemon));
  takeMessages(daemon);

  BackgroundRun run(daemon);
  ASSERT_TRUE(gatePtr->waitReached());
  daemon.terminateRunThread();
  EXPECT_EQ(daemon.status(), "Finished");
  run.join();
  EXPECT_TRUE(run.ok());
  const ResultsFile file = readResults(dir.file("_.results"), 4);
  ASSERT_TRUE(file.ok);
  EXPECT_NEAR(file.records.back()[0], 0.3, 0.0100001);
  EXPECT_NEAR(file.records.back()[1], decay(1.0, 2.0, file.records.back()[0]), 1e-10);

  int status = -1;
  EXPECT_TRUE(daemon.initializeModel(&status));
  EXPECT_EQ(status, 0);
}

// The monitor through the daemon: a second thread takes samples while the
// run goes on (every row, at most 64 kept), then a run on a 0.05 grid.
TEST(DaemonHost, MonitorSampledDuringARun) {
  ModelDirectory dir;
  dir.write("_.sim", "0 1 1e-4 1e-4 1e-06 0.001 4 0\n0 1 0 0 8 0 0 0 0 0\n");
  QDir::setCurrent(dir.path());
  OXTALDaemonTavrikOpen daemon(nullptr);
  ASSERT_TRUE(loadModelData(daemon));
  ASSERT_TRUE(daemon.setMonitorEnabled(true));
  ASSERT_TRUE(daemon.selectMonitorVariables({"DECAY_1.value"}));
  ASSERT_TRUE(daemon.selectMonitorVariables({"DECAY_1.scaled_time"}));
  QStringList names;
  ASSERT_TRUE(daemon.monitorVariableNames(names));
  EXPECT_EQ(names, (QStringList{"DECAY_1.value", "DECAY_1.scaled_time"}));
  ASSERT_TRUE(daemon.setMonitorCapacity(64));
  ASSERT_TRUE(initialise(daemon));

  std::vector<double> times, values;
  double last = -1.0;
  std::size_t taken = 0, takes = 0;
  auto check = [&] {
    EXPECT_LE(times.size(), 64u);
    ASSERT_EQ(values.size(), 2 * times.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
      EXPECT_GT(times[i], last);
      last = times[i];
      EXPECT_NEAR(values[2 * i], decay(1.0, 2.0, times[i]), 1e-10);
      EXPECT_EQ(values[2 * i + 1], 2.0 * times[i]);
    }
    taken += times.size();
  };
  {
    BackgroundRun run(daemon);
    while (!run.done()) {
      ASSERT_TRUE(daemon.results().takeMonitorSamples(times, values));
      check();
      ++takes;
    }
    run.join();
    ASSERT_TRUE(run.ok());
  }
  const std::size_t takenDuringRun = taken;
  ASSERT_TRUE(daemon.takeMonitorSamples(times, values));
  check();
  EXPECT_EQ(last, 1.0);
  EXPECT_LE(taken, 10001u);
  EXPECT_GT(takes, 1u);
  EXPECT_GT(takenDuringRun, 0u);

  // The grid: the first row at or after each multiple of 0.05.
  ASSERT_TRUE(daemon.setMonitorMode(1));
  ASSERT_TRUE(daemon.setMonitorStartTime(0.0));
  ASSERT_TRUE(daemon.setMonitorInterval(0.05));
  ASSERT_TRUE(daemon.setMonitorCapacity(1000));
  ASSERT_TRUE(initialiseAndRun(daemon));
  ASSERT_TRUE(daemon.takeMonitorSamples(times, values));
  ASSERT_EQ(times.size(), 21u);
  for (std::size_t i = 0; i < times.size(); ++i)
    EXPECT_NEAR(times[i], 0.05 * static_cast<double>(i), 1e-9);
}
