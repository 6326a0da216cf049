// Hosts of our own that let a library go without terminating its run
// (tests/template/outside_host.h drives the libraries):
//  - TVKSignalModelUnload after a run that was not terminated frees what the
//    run made (the leak checker of the sanitizer build finds nothing), and a
//    library kept loaded runs again as a freshly loaded one.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/template/outside_host.h"

#if defined(__SANITIZE_ADDRESS__)
#define TVK_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TVK_LEAK_CHECK 1
#endif
#endif
#ifdef TVK_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using namespace outsidehost;

constexpr double kRunEnd = 1.0;
constexpr double kFixedStep = 0.001;

struct Sizes {
  int inputs = -1, outputs = -1, states = -1, implicit = -1;
  bool operator==(const Sizes &) const = default;
};

struct ExampleModel {
  const char *name;
  Sizes sizes;
  bool explicitModel;
};

const ExampleModel kTossvik = {"tossvik", {0, 0, 6, 0}, true};
const ExampleModel kVelmara = {"velmara", {0, 0, 34, 14}, false};

std::string SideFiles(const ExampleModel &model) { return std::string("examples/") + model.name; }

// A host of an example model on a copy of its library in the host's folder,
// loaded with `mode`.
class ExampleHost : public Host {
 public:
  ExampleHost(const ExampleModel &model, int mode)
      : Host(model.name, "", SideFiles(model), Loading{mode, true}) {}

  Sizes SizesBy(const char *exportName) {
    Sizes s;
    EXPECT_EQ(Export<int (*)(int *, int *, int *, int *)>(exportName)(&s.inputs, &s.outputs,
                                                                      &s.states, &s.implicit),
              1);
    return s;
  }

  // TVKSetUpFixedStepSolver (the export that calls TVKSetUpFixedStepSolver2):
  // Runge-Kutta of order 4, 1 ms steps, from 0.
  int SetUpFixedStep() {
    using SetUpFixedStepSolver = int (*)(double, int, int, int, int, double, double);
    return Export<SetUpFixedStepSolver>("TVKSetUpFixedStepSolver")(0.0, 0, 0, 2, 4, kFixedStep,
                                                                   kPrintInterval);
  }
};

// How a host starts its model's run: the fixed-step set-up, or
// OXTALInitModel at tolerance 1e-6.
enum class Start { FixedStep, Variable };

void StartRun(ExampleHost &host, Start start) {
  if (start == Start::FixedStep) {
    ASSERT_EQ(host.SetUpFixedStep(), 0) << host.TakeErr();
  } else {
    Host::Settings settings;
    settings.tolerance = 1e-6;
    ASSERT_EQ(host.Init(settings), 0) << host.TakeErr();
  }
}

// The rows of a run of the model loaded alone: started as `start` says,
// stepped to 0.5 and then to the end of the run.
std::vector<std::vector<double>> RowsAlone(const ExampleModel &model, Start start) {
  ExampleHost host(model, RTLD_LOCAL);
  EXPECT_TRUE(host.Loaded()) << dlerror();
  if (!host.Loaded()) return {};
  host.SetUp(kRunEnd);
  StartRun(host, start);
  EXPECT_TRUE(host.Step(StepExport::TVKdoAStep, 0.5)) << host.TakeErr();
  EXPECT_TRUE(host.Step(StepExport::TVKdoAStep, kRunEnd)) << host.TakeErr();
  EXPECT_EQ(host.Terminate(), 0);
  host.Unload();
  return host.rows;
}

// The leak checker of the sanitizer build over the whole process: 0 when no
// block is left that nothing points to.
bool NothingLeaked() {
#ifdef TVK_LEAK_CHECK
  return __lsan_do_recoverable_leak_check() == 0;
#else
  return true;
#endif
}

// The process's open file descriptors.
size_t OpenDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++n;
  return n;
}

// A host initialises an example model, steps once and unloads it
// (TVKSignalModelUnload) without terminating the run, then unloads the
// library too (dlclose) or keeps it: nothing the run made is left behind
// (the pneumatic gases, the real-gas records, ..., no file left open), and
// a library kept loaded runs again as a freshly loaded one, bit for bit. A
// terminated run is the control.
TEST(OutsideCallerLinkage, AnUnloadAfterARunThatWasNotTerminatedFreesWhatTheRunMade) {
#ifndef TVK_LEAK_CHECK
  GTEST_SKIP() << "the leak checker is in the sanitizer build only";
#endif
  ASSERT_TRUE(NothingLeaked()) << "a leak before the first run";
  const std::vector<std::vector<double>> fresh[] = {RowsAlone(kTossvik, Start::Variable),
                                                     RowsAlone(kVelmara, Start::Variable)};
  for (bool terminate : {true, false}) {
    for (const ExampleModel &model : {kTossvik, kVelmara}) {
      for (bool close : {true, false}) {
        const std::string where = std::string(model.name) +
                                  (terminate ? ", terminated" : ", not terminated") +
                                  (close ? ", library unloaded" : ", library kept loaded");
        SCOPED_TRACE(where);
        ExampleHost host(model, RTLD_LOCAL);
        ASSERT_TRUE(host.Loaded()) << dlerror();
        const size_t descriptors = OpenDescriptors();
        host.SetUp(kRunEnd);
        StartRun(host, Start::Variable);
        ASSERT_TRUE(host.Step(StepExport::TVKdoAStep, 0.25)) << host.TakeErr();
        if (terminate) {
          ASSERT_EQ(host.Terminate(), 0);
        }
        host.Unload();
        if (close) host.CloseLibrary();
        EXPECT_TRUE(NothingLeaked()) << "the leak checker's report is above";
        EXPECT_EQ(OpenDescriptors(), descriptors) << "a file of the run was left open";
        if (close) continue;

        host.rows.clear();
        host.SetUp(kRunEnd);
        StartRun(host, Start::Variable);
        ASSERT_TRUE(host.Step(StepExport::TVKdoAStep, 0.5)) << host.TakeErr();
        ASSERT_TRUE(host.Step(StepExport::TVKdoAStep, kRunEnd)) << host.TakeErr();
        EXPECT_EQ(host.Terminate(), 0);
        host.Unload();
        EXPECT_TRUE(host.rows == fresh[model.explicitModel ? 0 : 1])
            << "the rows differ from those of a freshly loaded library";
        EXPECT_TRUE(NothingLeaked()) << "the leak checker's report is above";
      }
    }
  }
}

}  // namespace
