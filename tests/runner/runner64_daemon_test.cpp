// The daemon of the 64-bit build in this process, driving the fixture model
// library: status texts, the side files through the outside readers, the
// continuation set-up that only sets the writer's flags, models with
// co-simulation counts, and the two operations offered to a host.
#include "runner/daemon_tavrik_open.h"
#include "tests/runner/support/runner_test_support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace runnertest;

static_assert(runnerbuild::kRunner64, "these tests link the 64-bit build");

namespace {

QByteArray messages(OXTALDaemonTavrikOpen &daemon) {
  QByteArray text;
  daemon.takeMessages(text);
  return text;
}

// A model directory that is the current directory while it lives.
struct CurrentModelDirectory : ModelDirectory {
  explicit CurrentModelDirectory(const QString &variant = QStringLiteral("decay_"))
      : ModelDirectory(QStringLiteral("decay"), variant), previous(QDir::currentPath()) {
    QDir::setCurrent(path());
  }
  ~CurrentModelDirectory() { QDir::setCurrent(previous); }
  QString previous;
};

const QByteArray kTiedList = R"(<?xml version="1.0" encoding="UTF-8"?>
<VL checksum="0">
  <VAR Data_Path="DECAY_1.value" HIDDEN="0" SAVE_VALUE="1">
    <TIE_VAR Data_Path="SENSOR_1.input" HIDDEN="0" SAVE_VALUE="0"/>
    <TIE_VAR Data_Path="" HIDDEN="0" SAVE_VALUE="0"/>
    <TIE_VAR Data_Path="SENSOR_2.input" HIDDEN="1" SAVE_VALUE="0"/>
  </VAR>
  <VAR Data_Path="DECAY_1.rate_of_change" HIDDEN="1" SAVE_VALUE="1"/>
  <VAR Data_Path="DECAY_1.rate_constant" HIDDEN="0" SAVE_VALUE="1"/>
  <VAR Data_Path="DECAY_1.scaled_time" HIDDEN="0" SAVE_VALUE="1"/>
</VL>
)";

}  // namespace

TEST(Daemon64, StatusTextsOfLoadingAndReading) {
  CurrentModelDirectory dir;
  {
    OXTALDaemonTavrikOpen daemon(nullptr);
    EXPECT_FALSE(daemon.loadModel(dir.path(), QStringLiteral("absent")));
    EXPECT_EQ(daemon.status(), "DLL load error");
    ASSERT_TRUE(daemon.loadModel(dir.path(), QStringLiteral("decay")));
    EXPECT_EQ(daemon.status(), "DLL loaded");
    ASSERT_TRUE(daemon.readSimulationData(QString()));
    EXPECT_EQ(daemon.status(), "Simulation data loaded");
  }
  // The library is found in the directory given, not in the current one.
  QDir::setCurrent(QDir::tempPath());
  OXTALDaemonTavrikOpen daemon(nullptr);
  ASSERT_TRUE(daemon.loadModel(dir.path(), QStringLiteral("decay")));
  EXPECT_FALSE(daemon.readSimulationData(QString()))
      << "the side files are read in the current directory";
  EXPECT_EQ(daemon.status(), "Simulation data load error");
}

// What each reading failure says, and which status and library state it
// leaves.
TEST(Daemon64, SideFilesThatCannotBeRead) {
  struct Case {
    const char *label;
    const char *suffix;
    QByteArray contents;  // null: remove the file
    QByteArray message;
    bool libraryBound;
  } cases[] = {
      {"a malformed run-settings file", "_.sim", "0 1 0.01\n",
       "\nSTDERR: Unable to read simulation parameters and options", false},
      {"no variable list", "_.vl", QByteArray(),
       "\nSTDERR: Unable to read variable information (vl-file)", false},
      {"a malformed variable list", "_.vl", "<VL><VAR Data_Path=\"a\">\n</VL>",
       "\nSTDERR: Unable to read variable information (vl-file)", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    CurrentModelDirectory dir;
    if (c.contents.isNull())
      dir.remove(c.suffix);
    else
      dir.write(c.suffix, c.contents);
    TestLog log;
    OXTALDaemonTavrikOpen daemon(&log.log());
    ASSERT_TRUE(daemon.loadModel(dir.path(), QStringLiteral("decay")));
    EXPECT_FALSE(daemon.readSimulationData(QString()));
    EXPECT_EQ(daemon.status(), "Simulation data load error");
    EXPECT_EQ(daemon.library().isLoaded(), c.libraryBound);
    const QByteArray text = messages(daemon);
    EXPECT_TRUE(text.endsWith(c.message)) << text.constData();
    if (QByteArray(c.suffix) == "_.vl") {
      EXPECT_TRUE(log.text().contains("): Could not retrieve variable list from VL.\n"));
      EXPECT_EQ(daemon.variables().count(), 0);
    }
  }
}

// The variable list of the batch when it has one, else the "ref" list;
// every variable keeps its data path and the non-empty paths of its tied
// variables, by which it is found too.
TEST(Daemon64, VariableListsByDatasetWithTiedVariables) {
  struct Case {
    const char *label;
    const char *batch;
    const char *batchList;  // the batch's own list, or null
  } cases[] = {
      {"no batch: the ref list", "", nullptr},
      {"batch 3 with only the ref list", "3", nullptr},
      {"batch 3 with its own list", "3", "_.vl.3"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    CurrentModelDirectory dir;
    dir.write("_.vl", kTiedList);
    dir.write("_.ssf", "1 x\n1 y\n1 z\n1 w\n");
    if (c.batchList) {
      QByteArray own = kTiedList;
      own.replace("HIDDEN=\"1\" SAVE_VALUE=\"1\"", "HIDDEN=\"0\" SAVE_VALUE=\"1\"");
      own.replace("SENSOR_1.input", "SENSOR_3.input");
      dir.write(c.batchList, own);
    }
    OXTALDaemonTavrikOpen daemon(nullptr);
    ASSERT_TRUE(daemon.loadModel(dir.path(), QStringLiteral("decay")));
    ASSERT_TRUE(daemon.readSimulationData(QString::fromLatin1(c.batch)))
        << messages(daemon).constData();
    const VariableTable &table = daemon.variables();
    ASSERT_EQ(table.count(), 4);
    const VariableRecord &first = table.variables()[0];
    EXPECT_EQ(first.name, "DECAY_1.value");
    const QString tie = c.batchList ? "SENSOR_3.input" : "SENSOR_1.input";
    EXPECT_EQ(first.ties, (QStringList{tie, "SENSOR_2.input"}));
    EXPECT_EQ(table.indexOf(tie), 0);
    // A hidden variable keeps its place, its name and its saved flag.
    const VariableRecord &hidden = table.variables()[1];
    EXPECT_EQ(hidden.index, 1);
    EXPECT_EQ(hidden.name, "DECAY_1.rate_of_change");
    EXPECT_EQ(hidden.hidden, c.batchList == nullptr);
    EXPECT_TRUE(hidden.saved);
    EXPECT_EQ(table.indexOf("DECAY_1.scaled_time"), 3);
    EXPECT_EQ(table.indexOf("nothing"), -1);
  }
}

// The run settings of the batch when it has its own, else the plain ones; a
// failed reading keeps what was read before.
TEST(Daemon64, RunSettingsByDataset) {
  ScratchDirectory dir;
  dir.write("m_.sim", "0.5 2 0.1 0.1 1e-6 0.001 4 0\n0 2 0 0 9 0 0 0 0 0\n");
  dir.write("m_.sim.3", "0 7 0.1 0.1 1e-6 0.001 4 0\n0 2 0 0 40 0 0 0 0 0\n");
  OXTALDaemonTavrikCommonOptions settings(nullptr);
  EXPECT_EQ(settings.simOptions().getEncodedRunType(), 0);
  EXPECT_EQ(settings.simParams().getFinalTime(), "0");
  struct Case {
    const char *batch;
    double finalTime;
    int runType;
  } cases[] = {{"", 2.0, 9}, {"3", 7.0, 40}, {"4", 2.0, 9}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.batch);
    ASSERT_TRUE(settings.readSimulationParameters("m", c.batch));
    EXPECT_EQ(settings.finalTime(), c.finalTime);
    EXPECT_EQ(settings.runFlags(), c.runType);
  }
  EXPECT_FALSE(settings.readSimulationParameters("absent", ""));
  EXPECT_EQ(settings.finalTime(), 2.0);
  EXPECT_EQ(settings.runFlags(), 9);

  tessane::SIM_OPTIONS options;
  options.word[20] = 5;
  EXPECT_TRUE(readSimSettings(nullptr, &options, "m", "3"));
  EXPECT_EQ(options.getEncodedRunType(), 40);
  EXPECT_EQ(options.word[20], 0) << "all 84 bytes are copied";
}

// Continuation and old final values only set the writer's flags: the
// previous results file is not read (the model library reads it), and a
// file the runner could not use is no reason to refuse.
TEST(Daemon64, ContinuationSetUpSetsTheWritersFlags) {
  struct Case {
    const char *label;
    int mode;
    int word4;
    int word6;
    bool storedFile;
    bool continuation;
    bool oldFinalValues;
  } cases[] = {
      {"mode 0, continuation word 1", 0, 1, 0, true, true, false},
      {"mode 0, continuation word 2", 0, 2, 0, true, false, false},
      {"mode 0, old final values", 0, 0, 3, true, false, true},
      {"mode 0, both", 0, 1, 1, true, true, true},
      {"mode 1", 1, 1, 0, true, false, true},
      {"mode 2", 2, 0, 0, true, true, false},
      {"mode 3", 3, 1, 1, true, false, false},
      {"continuation without a stored file", 2, 0, 0, false, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    CurrentModelDirectory dir;
    // A file of six variables: the fixture has four.
    QByteArray stored(8 + 7 * 8, '\0');
    const std::int32_t head[2] = {1, 6};
    std::memcpy(stored.data(), head, sizeof head);
    if (c.storedFile) dir.write("_.results", stored);
    OXTALDaemonTavrikOpen daemon(nullptr);
    ASSERT_TRUE(daemon.loadModel(dir.path(), QStringLiteral("decay")));
    ASSERT_TRUE(daemon.readSimulationData(QString()));
    ASSERT_TRUE(daemon.setResultsFileName("decay_.results"));
    // Set both flags first: the set-up decides each of them.
    daemon.results().setContinuation(true);
    daemon.results().setOldFinalValues(true);
    daemon.settings().setWord(4, c.word4);
    daemon.settings().setWord(6, c.word6);
    const double start = daemon.settings().startTime();
    ASSERT_TRUE(daemon.prepareContinuationRun(c.mode)) << messages(daemon).constData();
    EXPECT_EQ(daemon.results().isContinuation(), c.continuation);
    EXPECT_EQ(daemon.results().isOldFinalValues(), c.oldFinalValues);
    EXPECT_EQ(daemon.settings().startTime(), start);
    EXPECT_EQ(readFile(dir.file("_.results")), c.storedFile ? stored : QByteArray());
  }
  CurrentModelDirectory dir;
  OXTALDaemonTavrikOpen daemon(nullptr);
  EXPECT_FALSE(daemon.prepareContinuationRun(0));
  EXPECT_EQ(messages(daemon), "\nSTDERR: Model is not loaded");
}

// A model that reports co-simulation inputs is initialised and run like
// any other.
TEST(Daemon64, ModelsWithCosimulationCountsRun) {
  CurrentModelDirectory dir(QStringLiteral("decay_cosim_"));
  OXTALDaemonTavrikOpen daemon(nullptr);
  ASSERT_TRUE(daemon.loadModel(dir.path(), QStringLiteral("decay")));
  EXPECT_EQ(daemon.inputCount(), 1);
  ASSERT_TRUE(daemon.readSimulationData(QString()));
  ASSERT_TRUE(daemon.setResultsFileName("decay_.results"));
  ASSERT_TRUE(daemon.setResultsFileEnabled(true));
  ASSERT_TRUE(daemon.prepareContinuationRun(0));
  int status = -1;
  ASSERT_TRUE(daemon.initializeModel(&status)) << messages(daemon).constData();
  ASSERT_TRUE(daemon.runToFinalTime(&status));
  EXPECT_EQ(status, 0);
  const ResultsFile r = readResults(dir.file("_.results"), 4);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.recordCount, 101);
  EXPECT_NEAR(r.records.back()[1], decay(1.0, 2.0, 1.0), 1e-10);
  EXPECT_FALSE(messages(daemon).contains("cosimulation"));
}

TEST(Daemon64, FinalTimeOfTheRunSettings) {
  OXTALDaemonTavrikOpen daemon(nullptr);
  for (auto [text, value] :
       {std::pair{"2.5", 2.5}, {"1e3", 1000.0}, {"not a number", 0.0}, {"", 0.0}}) {
    SCOPED_TRACE(text);
    tessane::SIM_PARAMS params;
    params.setFinalTime(text);
    daemon.settings().setSimParams(params);
    double finalTime = -1.0;
    OXTALDaemonCommonModel &host = daemon;
    EXPECT_TRUE(host.finalTime(finalTime));
    EXPECT_EQ(finalTime, value);
  }
}

// Asked from another thread while the model runs: the model stops at its
// next step, and the call returns only after the run call has returned.
// The runner's own thread is never killed.
TEST(Daemon64, TerminatingTheModelThreadInterruptsAndWaits) {
  CurrentModelDirectory dir;
  dir.write("_.sim", "0 1000 0.01 0.01 1e-06 0.001 4 0\n0 1 0 0 8 0 0 0 0 0\n");
  OXTALDaemonTavrikOpen daemon(nullptr);
  OXTALDaemonCommonModel &host = daemon;
  host.terminateModelThread();  // nothing runs: nothing happens
  ASSERT_TRUE(daemon.loadModel(dir.path(), QStringLiteral("decay")));
  ASSERT_TRUE(daemon.readSimulationData(QString()));
  ASSERT_TRUE(daemon.setResultsFileName("decay_.results"));
  ASSERT_TRUE(daemon.setResultsFileEnabled(true));
  ASSERT_TRUE(daemon.prepareContinuationRun(0));
  int status = -1;
  ASSERT_TRUE(daemon.initializeModel(&status));

  bool ok = false;
  std::thread model([&] { ok = daemon.runSimulation(1000.0, &status); });
  while (daemon.status() != "Running" || daemon.currentTime() < 0.5) std::this_thread::yield();
  host.terminateModelThread();
  EXPECT_TRUE(daemon.canStart()) << "terminateModelThread returned while the run call went on";
  model.join();
  EXPECT_TRUE(ok);
  EXPECT_LT(daemon.currentTime(), 1000.0);
  host.terminateModelThread();  // the thread is forgotten: nothing happens
}
