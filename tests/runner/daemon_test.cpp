// The daemon in this process, driving the fixture model library: guards,
// the run-flags word, state seen from a results sink during the run, and a
// model that prints more than the message buffer holds; and the types
// through which the daemon calls a model library's exports.
#include "runner/daemon_tavrik_open.h"
#include "runner/model_library.h"
#include "template/model_exports.h"
#include "tests/runner/support/runner_test_support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string_view>
#include <type_traits>

using namespace runnertest;

namespace {

// Calling a function through a pointer of another type is undefined even
// where the calling convention would agree, so every slot has exactly the
// type of the export the template defines.
#define SLOT_HAS_EXPORT_TYPE(name) \
  static_assert(std::is_same_v<decltype(ModelLibrary::name), decltype(&::name)>, #name)
SLOT_HAS_EXPORT_TYPE(OXTALInitModel);
SLOT_HAS_EXPORT_TYPE(TVKSetUpFixedStepSolver2);
SLOT_HAS_EXPORT_TYPE(TVKSetUpFixedStepSolver);
SLOT_HAS_EXPORT_TYPE(TVKdoAStep);
SLOT_HAS_EXPORT_TYPE(OXTALdoAStep2);
SLOT_HAS_EXPORT_TYPE(TVKInputs);
SLOT_HAS_EXPORT_TYPE(TVKOutputs);
SLOT_HAS_EXPORT_TYPE(TVKInitSizes);
SLOT_HAS_EXPORT_TYPE(OXTALTerminate);
SLOT_HAS_EXPORT_TYPE(TVKWorkingDir);
SLOT_HAS_EXPORT_TYPE(TVKSetFinalTime);
SLOT_HAS_EXPORT_TYPE(TVKInstallfprintf);
SLOT_HAS_EXPORT_TYPE(_setProviderHookC);
SLOT_HAS_EXPORT_TYPE(_setChannelsRedirector);
SLOT_HAS_EXPORT_TYPE(_constructFileNames);
SLOT_HAS_EXPORT_TYPE(_changeResultFileName);
SLOT_HAS_EXPORT_TYPE(TVKGetParam_int);
SLOT_HAS_EXPORT_TYPE(TVKGetParam_double);
SLOT_HAS_EXPORT_TYPE(TVKGetParam_string);
SLOT_HAS_EXPORT_TYPE(TVKGetParam_type);
SLOT_HAS_EXPORT_TYPE(TVKSetParam_int);
SLOT_HAS_EXPORT_TYPE(TVKSetParam_double);
SLOT_HAS_EXPORT_TYPE(TVKSetParam_string);
SLOT_HAS_EXPORT_TYPE(TVKFindParamFromVariable);
SLOT_HAS_EXPORT_TYPE(TVKChangeOrAddIntGlobalParamValue);
SLOT_HAS_EXPORT_TYPE(TVKChangeOrAddRealGlobalParamValue);
SLOT_HAS_EXPORT_TYPE(TVKChangeOrAddTextGlobalParamValue);
SLOT_HAS_EXPORT_TYPE(TVKLoadParameters);
SLOT_HAS_EXPORT_TYPE(TVKGetErrorMsg);
SLOT_HAS_EXPORT_TYPE(TVKSignalModelUnload);
SLOT_HAS_EXPORT_TYPE(TVKRequestSimulationInterupt);
SLOT_HAS_EXPORT_TYPE(TVKGetTemplateVersion);
SLOT_HAS_EXPORT_TYPE(TVKDisableOptimizedSolver);
SLOT_HAS_EXPORT_TYPE(TVKSetStabilizingOptions);
SLOT_HAS_EXPORT_TYPE(TVKSetMinDisHanOption);
#undef SLOT_HAS_EXPORT_TYPE

qsizetype countOf(const QByteArray &text, const QByteArray &part) {
  const std::string_view haystack(text.constData(), static_cast<std::size_t>(text.size()));
  const std::string_view needle(part.constData(), static_cast<std::size_t>(part.size()));
  qsizetype count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + 1))
    ++count;
  return count;
}

QByteArray messages(OXTALDaemonTavrikOpen &daemon) { return takeMessages(daemon); }

// A results sink that looks at the daemon while rows arrive.
class ObservingSink : public ResultsSink {
 public:
  explicit ObservingSink(OXTALDaemonTavrikOpen *daemon) : daemon_(daemon) {}
  void setVariableTable(const VariableTable *) override {}
  void prepare() override {}
  void start() override {}
  void beginRun() override {}
  void add(double time, const double *, int, int) override {
    if (time > 0.495 && time < 0.505) {
      progressAtHalf = daemon_->progress();
      canStartDuringRun = daemon_->canStart();
      statusDuringRun = daemon_->status();
    }
  }
  void end() override {}
  int progressAtHalf = -1;
  bool canStartDuringRun = true;
  QString statusDuringRun;

 private:
  OXTALDaemonTavrikOpen *daemon_;
};

// A results sink that, when the initialisation starts the results output,
// asks for a second initialisation and then whether a run could start.
class SecondInitialisationSink : public ResultsSink {
 public:
  explicit SecondInitialisationSink(OXTALDaemonTavrikOpen *daemon) : daemon_(daemon) {}
  void setVariableTable(const VariableTable *) override {}
  void prepare() override {}
  void start() override {
    int status = 0;
    secondAccepted = daemon_->initializeModel(&status);
    canStartAfterIt = daemon_->canStart();
  }
  void beginRun() override {}
  void add(double, const double *, int, int) override {}
  void end() override {}
  bool secondAccepted = true;
  bool canStartAfterIt = true;

 private:
  OXTALDaemonTavrikOpen *daemon_;
};

}  // namespace

TEST(Daemon, GuardsBeforeAndAfterTheRun) {
  ModelDirectory dir;
  QDir::setCurrent(dir.path());
  OXTALDaemonTavrikOpen daemon(nullptr);
  EXPECT_FALSE(daemon.interruptSimulation());
  EXPECT_FALSE(daemon.canStart());
  int status = 0;
  EXPECT_FALSE(daemon.initializeModel(&status));
  EXPECT_EQ(messages(daemon),
            "\nSTDERR: Model is not loaded\nSTDERR: Model is not loaded\nSTDERR: Model is not "
            "loaded");
  EXPECT_EQ(daemon.status(), "Init error");

  ASSERT_TRUE(daemon.loadModel("decay"));
  EXPECT_EQ(daemon.status(), "Load Error");
  EXPECT_EQ(daemon.stateCount(), 1);
  ASSERT_TRUE(daemon.readSimulationData(QString()));
  EXPECT_EQ(daemon.status(), "Loaded");
  EXPECT_EQ(daemon.variables().count(), 4);
  EXPECT_EQ(daemon.parameters().count(), 6);
  messages(daemon);
  EXPECT_FALSE(daemon.interruptSimulation());
  EXPECT_EQ(messages(daemon), "\nSTDERR: Simulation is not running");
  EXPECT_TRUE(daemon.canStart());
}

// An initialisation refused because another one holds the model leaves that
// one's hold alone: nothing else may start until it has ended.
TEST(Daemon, ARefusedInitialisationLeavesTheOneInProgressHoldingTheModel) {
  ModelDirectory dir;
  QDir::setCurrent(dir.path());
  OXTALDaemonTavrikOpen daemon(nullptr);
  auto sink = std::make_unique<SecondInitialisationSink>(&daemon);
  SecondInitialisationSink *second = sink.get();
  daemon.results().setMonitorSink(std::move(sink));
  ASSERT_TRUE(loadAndInitialise(daemon)) << messages(daemon).constData();
  EXPECT_FALSE(second->secondAccepted);
  EXPECT_FALSE(second->canStartAfterIt);
  EXPECT_TRUE(messages(daemon).contains("\nSTDERR: Simulation is already being initialized"));
  EXPECT_EQ(daemon.status(), "Initialized");
  EXPECT_TRUE(daemon.canStart());
}

TEST(Daemon, RunObservedFromAResultsSink) {
  ModelDirectory dir;
  QDir::setCurrent(dir.path());
  OXTALDaemonTavrikOpen daemon(nullptr);
  auto sink = std::make_unique<ObservingSink>(&daemon);
  ObservingSink *observer = sink.get();
  daemon.results().setMonitorSink(std::move(sink));
  ASSERT_TRUE(loadAndInitialise(daemon));
  EXPECT_EQ(daemon.status(), "Initialized");
  int status = -1;
  ASSERT_TRUE(daemon.runToFinalTime(&status));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(observer->progressAtHalf, 50);
  EXPECT_FALSE(observer->canStartDuringRun);
  EXPECT_EQ(observer->statusDuringRun, "Running");
  EXPECT_EQ(daemon.status(), "Finished");
  EXPECT_TRUE(messages(daemon).contains("\nSTDERR: Simulation is already running"));
  EXPECT_EQ(daemon.currentTime(), 1.0);
  EXPECT_EQ(daemon.results().currentTime(), 0.0);
  double y = 0.0;
  ASSERT_TRUE(daemon.results().value(0, y));
  EXPECT_NEAR(y, decay(1.0, 2.0, 1.0), 1e-10);
}

// The run-flags word recombines the run-type bits of the run settings.
TEST(Daemon, RunFlagsRepeatTheRunTypeOfTheSettings) {
  ScratchDirectory dir;
  OXTALDaemonTavrikCommonOptions settings(nullptr);
  EXPECT_EQ(settings.runFlags(), 0);
  EXPECT_EQ(settings.startTime(), 0.0);
  for (int runType : {8, 9, 10, 4, 12, 8 + 16, 8 + 32, 8 + 32 + 64, 8 + 128, 8 + 256, 511}) {
    dir.write("m_.sim", "0.5 2 0.1 0.1 1e-6 0.001 4 0\n0 2 0 0 " + QByteArray::number(runType) +
                            " 0 0 0 0 0\n");
    ASSERT_TRUE(settings.readSimulationParameters("m", ""));
    EXPECT_EQ(settings.runFlags(), runType) << runType;
    EXPECT_EQ(settings.silentMode(), 2);
  }
  EXPECT_EQ(settings.startTime(), 0.5);
  EXPECT_EQ(settings.finalTime(), 2.0);
  settings.setStartTime(1.0 / 3.0);
  EXPECT_EQ(settings.startTime(), 1.0 / 3.0);
  EXPECT_EQ(OXTALDaemonTavrikCommonOptions::number("not a number"), 0.0);
}

// A model that prints about 30.3 million characters: the buffer keeps the
// first 30 million and the notice, the overflow file the rest.
TEST(Daemon, MessageBufferOverflowsAtThirtyMillionCharacters) {
  ModelDirectory dir;
  dir.setDataLine(2, "300");
  dir.setDataLine(3, "1000");
  QDir::setCurrent(dir.path());
  TestLog log;
  QByteArray text;
  {
    OXTALDaemonTavrikOpen daemon(&log.log());
    ASSERT_TRUE(loadAndInitialise(daemon));
    int status = -1;
    ASSERT_TRUE(daemon.runToFinalTime(&status));
    daemon.takeMessages(text);
  }
  const QByteArray notice =
      "\nSTDERR: Exceeded OXTALDaemon message buffer. Subsequent messages will be stored in "
      "the model directory in file:";
  ASSERT_EQ(countOf(text, notice), 1);
  const qsizetype at = text.indexOf(notice);
  EXPECT_GT(at, 30000000);
  EXPECT_LT(at, 30000000 + 1010);
  EXPECT_TRUE(text.startsWith("\nSTDOUT: Instantiating a system with 1 unknowns."));
  EXPECT_FALSE(text.contains("Time ="));
  EXPECT_FALSE(text.contains("decay: terminating"));
  const QString overflowName = QString::fromLocal8Bit(text.mid(at + notice.size()));
  ASSERT_TRUE(overflowName.endsWith(".std.log"));
  QFile overflow(dir.path() + "/" + overflowName);
  ASSERT_TRUE(overflow.open(QIODevice::ReadOnly));
  const QByteArray stored = overflow.readAll();
  EXPECT_TRUE(stored.startsWith(text.left(1000)));
  EXPECT_TRUE(stored.endsWith("\nSTDOUT: decay: terminating")) << stored.right(200).constData();
  // 101 rows of 300 lines of 1000 characters, each collected with its
  // "\nSTDOUT: " prefix, and the two lines of the model.
  const qsizetype chatter = 101 * 300;
  EXPECT_EQ(countOf(stored, "\nSTDOUT: " + QByteArray(1000, 'x')), chatter);
}

// The library is not left mapped: neither after run data that cannot be
// read, nor when a daemon that only bound it goes away.
TEST(Daemon, LibrariesAreReleased) {
  ModelDirectory dir;
  QDir::setCurrent(dir.path());
  const QByteArray path = QFile::encodeName(dir.file("_.dll"));
  auto mapped = [&path] {
    void *handle = ::dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);
    return handle != nullptr;
  };
  {
    OXTALDaemonTavrikOpen daemon(nullptr);
    ASSERT_TRUE(daemon.loadModel("decay"));
    EXPECT_TRUE(mapped());
  }
  EXPECT_FALSE(mapped());
  dir.remove("_.vl");
  OXTALDaemonTavrikOpen daemon(nullptr);
  ASSERT_TRUE(daemon.loadModel("decay"));
  EXPECT_FALSE(daemon.readSimulationData(QString()));
  EXPECT_FALSE(mapped());
  EXPECT_FALSE(daemon.isLoaded());
  EXPECT_TRUE(messages(daemon).endsWith("\nSTDERR: Unable to read variable information (vl-file)"));
}

// Run data that can no longer be read after a good first reading: the model
// is released, the daemon no longer counts as loaded, and its end calls
// nothing of the released library.
TEST(Daemon, RefusedSecondReadingReleasesTheModel) {
  ModelDirectory dir;
  QDir::setCurrent(dir.path());
  {
    OXTALDaemonTavrikOpen daemon(nullptr);
    ASSERT_TRUE(daemon.loadModel("decay"));
    ASSERT_TRUE(daemon.readSimulationData(QString()));
    dir.remove("_.vl");
    EXPECT_FALSE(daemon.readSimulationData(QString()));
    EXPECT_FALSE(daemon.isLoaded());
    messages(daemon);
    EXPECT_FALSE(daemon.canStart());
    EXPECT_EQ(messages(daemon), "\nSTDERR: Model is not loaded");
  }
  const QByteArray path = QFile::encodeName(dir.file("_.dll"));
  void *handle = ::dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(handle, nullptr);
  if (handle) ::dlclose(handle);
}
