// Harness of the template tests: one test model (its generated code and the
// template linked into the test program) driven through the exported
// functions as the runner drives it, with callback records that keep every
// text and every results row.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "interfaces/standalonesimulator/callback_records.h"
#include "runtime/kernel/kernel.h"
#include "tests/models/slope_truth.h"
#include "template/model_descriptor.h"
#include "template/model_exports.h"

namespace tmpltest {

// Variable slots of the slope models.
using slopetruth::kDisplacement1;
using slopetruth::kDisplacement2;
using slopetruth::kVelocity1;
using slopetruth::kVelocity2;
constexpr int kNumVariables = 25;

struct Text {
  int channel;
  std::string text;
};

// The runner's side of the two callback records.
struct Host {
  ChannelsRedirector channels{};
  ProviderHook provider{};
  std::vector<Text> texts;
  std::vector<std::vector<double>> rows;
  std::function<void(const std::vector<double> &)> onRow;
  std::vector<std::pair<intptr_t, int>> pipeRequests;

  Host() {
    channels.print = [](ChannelsRedirector *record, int channel, const char *text) {
      Self(record)->texts.push_back({channel, text});
    };
    channels.activatePipe = [](ChannelsRedirector *record, intptr_t handle, int channel) {
      Self(record)->pipeRequests.emplace_back(handle, channel);
      return 17;
    };
    channels.context = this;
    provider.results = [](ProviderHook *record, const double *row, int count) {
      Host *host = static_cast<Host *>(record->context);
      host->rows.emplace_back(row, row + count);
      if (host->onRow) host->onRow(host->rows.back());
    };
    provider.context = this;
  }
  Host(const Host &) = delete;
  Host &operator=(const Host &) = delete;
  static Host *Self(ChannelsRedirector *record) { return static_cast<Host *>(record->context); }

  void Reset() {
    texts.clear();
    rows.clear();
    onRow = nullptr;
    pipeRequests.clear();
  }

  std::string Channel(int channel) const {
    std::string all;
    for (const Text &t : texts)
      if (t.channel == channel) all += t.text;
    return all;
  }
  std::string Out() const { return Channel(1); }
  std::string Err() const { return Channel(2); }
};

// A model directory in a temporary folder with the test model's side files,
// set up through the exports in the runner's order.
class ModelTest : public ::testing::Test {
 protected:
  // The side files come from tests/models/<model>, or from `sourceFolder`
  // (relative to the source root) when given.
  explicit ModelTest(std::string model, std::string sourceFolder = "")
      : model_(std::move(model)), sourceFolder_(std::move(sourceFolder)) {}

  void SetUp() override {
    char pattern[] = "/tmp/tvk_template_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    const std::filesystem::path source =
        std::filesystem::path(TVK_SOURCE_DIR) /
        (sourceFolder_.empty() ? "tests/models/" + model_ : sourceFolder_);
    for (const char *suffix : {"_.data", "_.sim", "_.ssf", "_.param", "_.vl"}) {
      std::filesystem::copy_file(source / (model_ + suffix), dir_ + "/" + model_ + suffix);
    }
    // Values set by the host stay user-defined for the life of the library;
    // every test starts from the data file again.
    ModelData *data = tvkModelDescriptor.modelData;
    for (int i = 0; i < data->numEntries; ++i) data->entries[i].status = 1;
  }

  void TearDown() override {
    if (GetGlobalSystem() && !terminated_) OXTALTerminate();
    TVKSignalModelUnload();
    tvkInstallFprintf(vfprintf);
    std::filesystem::remove_all(dir_);
  }

  // Ends the test's model and starts again from a fresh folder and host, as
  // a new test would, for tests that run a table of cases.
  void StartAfresh() {
    TearDown();
    SetUp();
    terminated_ = false;
    host_.Reset();
  }

  std::string Base() const { return dir_ + "/" + model_ + "_"; }

  // _setChannelsRedirector, TVKInitSizes, _setProviderHookC,
  // _constructFileNames and _changeResultFileName, as the runner calls them.
  void SetUpModel() {
    _setChannelsRedirector(&host_.channels);
    int sizes[4];
    TVKInitSizes(&sizes[0], &sizes[1], &sizes[2], &sizes[3]);
    _setProviderHookC(&host_.provider);
    _constructFileNames(Base().c_str(), nullptr);
    _changeResultFileName((Base() + ".results").c_str());
    TVKSetFinalTime(4.0);  // the final time of the models' run settings
  }

  // OXTALInitModel with the run settings of the models' .sim file unless
  // changed.
  struct Options {
    double tStart = 0.0;
    double printInterval = 0.01;
    double maxTimeStep = 1.0;
    double tolerance = 1e-8;
    int errorType = 0;
    int monitorMode = 2;
    int discontinuityPrintout = 0;
    int runStatistics = 0;
    int runFlags = 8;
    int cautious = 0;
    int nInputs = 0;
    int nOutputs = 0;
  };
  int Init() { return Init(Options()); }
  int Init(const Options &o) {
    return OXTALInitModel(o.tStart, o.printInterval, o.maxTimeStep, o.tolerance, o.errorType,
                          o.monitorMode, o.discontinuityPrintout, o.runStatistics, o.runFlags,
                          o.cautious, o.nInputs, o.nOutputs, nullptr, nullptr);
  }

  void SetDataLine(int index, const std::string &value) {
    const std::string path = Base() + ".data";
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_LT(size_t(index), lines.size());
    lines[size_t(index)] = value;
    std::ofstream out(path, std::ios::trunc);
    for (const std::string &line : lines) out << line << "\n";
  }

  using Deviation = slopetruth::Deviation;
  static Deviation CompareWithTruth(const std::vector<std::vector<double>> &rows) {
    return slopetruth::CompareRows(rows);
  }

  int Terminate() {
    terminated_ = true;
    return OXTALTerminate();
  }

  // Leaves in the system's records of one run what a run may leave there: a
  // panic step reduction in the discontinuity record and a request for
  // wall-clock synchronisation (mode 0 only measures: no run waits).
  static void MarkRunRecords() {
    stepdn_();
    SignalSimulationNeedSync(0, 2.0);
  }

  // The system's records of one run hold nothing MarkRunRecords leaves.
  static void ExpectRunRecordsUnmarked(const GlobalSystem *system) {
    const DiscontinuityHandling &d = *system->discontinuityHandling;
    EXPECT_EQ(d.panicStepDowns, 0);
    EXPECT_EQ(d.noStepDownYet, 1);
    EXPECT_EQ(d.lastStepDownTime, 0.0);
    const WallClockSyncHandling &w = *system->wallClock;
    EXPECT_EQ(w.enabled, 0);
    EXPECT_EQ(w.speedFactor, 0.0);
  }

  std::string model_;
  std::string sourceFolder_;
  std::string dir_;
  Host host_;
  bool terminated_ = false;
};

}  // namespace tmpltest
