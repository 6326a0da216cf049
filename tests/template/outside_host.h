// A host of our own for the template's tests: it loads a model library
// (dlopen), with the model's side files in a folder of its own, and drives
// it through its exports in the documented order (_setChannelsRedirector,
// TVKInitSizes, _setProviderHookC, _constructFileNames,
// _changeResultFileName, TVKSetFinalTime, OXTALInitModel, one TVKdoAStep or
// OXTALdoAStep2 per interval, OXTALTerminate, TVKSignalModelUnload), keeping
// every row it is sent and the text of standard error.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "interfaces/standalonesimulator/callback_records.h"

namespace outsidehost {

// The host's run: final time, print interval, maximum step and tolerance.
inline constexpr double kFinalTime = 3.0;
inline constexpr double kPrintInterval = 0.01;
inline constexpr double kMaxStep = 0.01;
inline constexpr double kTolerance = 1e-7;

// The step exports: TVKdoAStep and TVKdoAStep2 say 1 when the step is done,
// OXTALdoAStep2 0.
enum class StepExport { TVKdoAStep, OXTALdoAStep2, TVKdoAStep2 };
inline const char *NameOf(StepExport e) {
  return e == StepExport::TVKdoAStep    ? "TVKdoAStep"
         : e == StepExport::TVKdoAStep2 ? "TVKdoAStep2"
                                        : "OXTALdoAStep2";
}

// How the host loads the library: the dlopen mode besides RTLD_NOW, and
// whether from a copy in the host's own folder (a library of its own even
// when another host loaded the same file).
struct Loading {
  int mode = RTLD_LOCAL;
  bool copy = false;
};

// The model library seen from outside, and the host's side of its callbacks.
class Host {
 public:
  // The model's side files from tests/models/<model>, and the library
  // <library>_.dll (the model's own unless named).
  // The side files come from `sideFiles` (relative to the source root) when
  // given.
  explicit Host(const std::string &model, const std::string &library = "",
                const std::string &sideFiles = "", const Loading &loading = {})
      : model_(model) {
    char pattern[] = "/tmp/tvk_outside_XXXXXX";
    if (mkdtemp(pattern)) dir_ = pattern;
    const std::filesystem::path source = std::filesystem::path(TVK_SOURCE_DIR) /
                                         (sideFiles.empty() ? "tests/models/" + model : sideFiles);
    for (const char *suffix : {"_.data", "_.sim", "_.ssf", "_.param", "_.vl"})
      std::filesystem::copy_file(source / (model + suffix), dir_ + "/" + model + suffix);
    std::string path =
        std::string(TVK_BIN_DIR) + "/" + (library.empty() ? model : library) + "_.dll";
    if (loading.copy) {
      const std::string copy = dir_ + "/" + (library.empty() ? model : library) + "_.dll";
      std::filesystem::copy_file(path, copy);
      path = copy;
    }
    library_ = dlopen(path.c_str(), RTLD_NOW | loading.mode);
    channels_.print = [](ChannelsRedirector *record, int channel, const char *text) {
      Host *host = static_cast<Host *>(record->context);
      (channel == 2 ? host->err_ : host->out_) += text;
    };
    channels_.context = this;
    provider_.results = [](ProviderHook *record, const double *row, int count) {
      Host *host = static_cast<Host *>(record->context);
      host->rows.emplace_back(row, row + count);
      if (host->onRow) host->onRow(*host, host->rows.back());
    };
    provider_.context = this;
  }
  Host(const Host &) = delete;
  Host &operator=(const Host &) = delete;
  ~Host() {
    CloseLibrary();
    std::filesystem::remove_all(dir_);
  }

  bool Loaded() const { return library_ != nullptr; }
  // Unloads the library now (dlclose); no export can be called after it.
  void CloseLibrary() {
    if (library_) dlclose(library_);
    library_ = nullptr;
  }

  template <typename F>
  F Export(const char *name) {
    void *symbol = library_ ? dlsym(library_, name) : nullptr;
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<F>(symbol);
  }

  // The set-up calls, in the runner's order, and the final time (none when
  // not given). Without the results hook the library writes the results
  // file <model>_.results of the model's folder itself, and the host is sent
  // no rows.
  void SetUp(std::optional<double> finalTime = kFinalTime, bool resultsHook = true) {
    Export<void (*)(ChannelsRedirector *)>("_setChannelsRedirector")(&channels_);
    int sizes[4];
    Export<int (*)(int *, int *, int *, int *)>("TVKInitSizes")(&sizes[0], &sizes[1], &sizes[2],
                                                                &sizes[3]);
    if (resultsHook) Export<void (*)(ProviderHook *)>("_setProviderHookC")(&provider_);
    const std::string base = dir_ + "/" + model_ + "_";
    Export<int (*)(const char *, const char *)>("_constructFileNames")(base.c_str(), nullptr);
    Export<void (*)(const char *)>("_changeResultFileName")((base + ".results").c_str());
    if (finalTime) SetFinalTime(*finalTime);
  }

  void SetFinalTime(double t) { EXPECT_EQ(Export<int (*)(double)>("TVKSetFinalTime")(t), 1); }

  struct Settings {
    double printInterval = kPrintInterval;
    double tolerance = kTolerance;
    int errorType = 0;
    double start = 0.0;
    int runFlags = 8;  // 9: a continuation of the results file
    int printout = 0;  // the discontinuity printout
  };
  // OXTALInitModel with the settings, and the co-simulation input and output
  // counts and arrays given.
  int Init(const Settings &s, int nInputs = 0, int nOutputs = 0, double *inputs = nullptr,
           double *outputs = nullptr) {
    using InitModel = int (*)(double, double, double, double, int, int, int, int, int, int, int,
                              int, double *, double *);
    return Export<InitModel>("OXTALInitModel")(s.start, s.printInterval, kMaxStep, s.tolerance,
                                               s.errorType, 2, s.printout, 0, s.runFlags, 0,
                                               nInputs, nOutputs, inputs, outputs);
  }
  int Init() { return Init(Settings()); }

  // One step; true when the export says it was done.
  bool Step(StepExport e, double tOut, int nInputs = 0, int nOutputs = 0, double *inputs = nullptr,
            double *outputs = nullptr) {
    using StepFunction = int (*)(double, int, int, double *, double *);
    if (e != StepExport::OXTALdoAStep2)
      return Export<StepFunction>(NameOf(e))(tOut, nInputs, nOutputs, inputs, outputs) == 1;
    return Export<StepFunction>("OXTALdoAStep2")(tOut, nInputs, nOutputs, inputs, outputs) == 0;
  }

  int SetParam(int index, double value) {
    return Export<int (*)(int, double)>("TVKSetParam_double")(index, value);
  }

  // TVKRequestSimulationInterupt, as a host's results callback or signal
  // handler calls it.
  void Interrupt() { Export<void (*)()>("TVKRequestSimulationInterupt")(); }

  // A file of the model's folder, written or read.
  std::string Path(const std::string &suffix) const { return dir_ + "/" + model_ + suffix; }
  void Write(const std::string &suffix, const std::string &text) const {
    FILE *file = std::fopen(Path(suffix).c_str(), "w");
    ASSERT_NE(file, nullptr) << Path(suffix);
    std::fputs(text.c_str(), file);
    std::fclose(file);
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

  // What the model printed on standard error (standard output) since the
  // last call.
  std::string TakeErr() {
    std::string text;
    text.swap(err_);
    return text;
  }
  std::string TakeOut() {
    std::string text;
    text.swap(out_);
    return text;
  }

  std::vector<std::vector<double>> rows;
  // Called with each row as it is sent (during the step that sends it).
  std::function<void(Host &, const std::vector<double> &)> onRow;

 private:
  std::string model_;
  std::string dir_;
  void *library_ = nullptr;
  ChannelsRedirector channels_{};
  ProviderHook provider_{};
  std::string out_, err_;
};

}  // namespace outsidehost
