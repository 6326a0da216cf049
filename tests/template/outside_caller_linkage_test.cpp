// Hosts of our own that hold more than one model library in one process, or
// let a library go without terminating its run (tests/template/outside_host.h
// drives the libraries):
//  - a library loaded with RTLD_GLOBAL before another one (another model's,
//    or a copy of the same library under another path) does not answer the
//    other's exports: the exports that call another export (TVKGetSizes,
//    TVKSetUpFixedStepSolver) reach their own library's function, and each
//    model sends the rows it sends when it is loaded alone;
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

// The first library is loaded with RTLD_GLOBAL, set up and run to 0.5 s
// (OXTALInitModel); then the second is loaded, in either mode: its sizes are
// its model's, its fixed-step set-up (TVKSetUpFixedStepSolver) sets up its
// own model (an explicit one; an implicit one refuses it) and leaves the
// first run where it was; both runs go on to their end with the rows each
// model sends when it is loaded alone, bit for bit.
TEST(OutsideCallerLinkage, EachLibraryAnswersForItsOwnModelWhateverWasLoadedBeforeIt) {
  const struct {
    ExampleModel first;
    ExampleModel second;
    int secondMode;
  } cases[] = {
      {kVelmara, kTossvik, RTLD_LOCAL}, {kVelmara, kTossvik, RTLD_GLOBAL},
      {kTossvik, kVelmara, RTLD_LOCAL}, {kTossvik, kVelmara, RTLD_GLOBAL},
      {kTossvik, kTossvik, RTLD_LOCAL}, {kTossvik, kTossvik, RTLD_GLOBAL},
  };
  const std::vector<std::vector<double>> alone[2][2] = {
      {RowsAlone(kTossvik, Start::Variable), RowsAlone(kTossvik, Start::FixedStep)},
      {RowsAlone(kVelmara, Start::Variable), {}}};
  auto expected = [&](const ExampleModel &model, Start start) {
    return alone[model.explicitModel ? 0 : 1][start == Start::FixedStep ? 1 : 0];
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.first.name) + " loaded with RTLD_GLOBAL, then " + c.second.name +
                 (c.secondMode == RTLD_GLOBAL ? " with RTLD_GLOBAL" : " with RTLD_LOCAL"));
    ExampleHost first(c.first, RTLD_GLOBAL);
    ASSERT_TRUE(first.Loaded()) << dlerror();
    first.SetUp(kRunEnd);
    StartRun(first, Start::Variable);
    EXPECT_TRUE(first.Step(StepExport::TVKdoAStep, 0.5)) << first.TakeErr();

    ExampleHost second(c.second, c.secondMode);
    ASSERT_TRUE(second.Loaded()) << dlerror();
    for (const char *exportName : {"TVKInitSizes", "TVKGetSizes"}) {
      EXPECT_TRUE(second.SizesBy(exportName) == c.second.sizes) << exportName;
      EXPECT_TRUE(first.SizesBy(exportName) == c.first.sizes) << exportName;
    }
    second.SetUp(kRunEnd);
    Start secondStart = Start::FixedStep;
    if (!c.second.explicitModel) {
      EXPECT_EQ(second.SetUpFixedStep(), 1);
      const std::string err = second.TakeErr();
      EXPECT_NE(err.find("The model is implicit and has no fixed-step methods"), std::string::npos)
          << err;
      secondStart = Start::Variable;
    }
    StartRun(second, secondStart);
    EXPECT_TRUE(second.Step(StepExport::TVKdoAStep, 0.5)) << second.TakeErr();
    EXPECT_TRUE(first.Step(StepExport::TVKdoAStep, kRunEnd)) << first.TakeErr();
    EXPECT_TRUE(second.Step(StepExport::TVKdoAStep, kRunEnd)) << second.TakeErr();
    EXPECT_EQ(first.Terminate(), 0);
    EXPECT_EQ(second.Terminate(), 0);
    second.Unload();
    first.Unload();

    EXPECT_TRUE(first.rows == expected(c.first, Start::Variable))
        << "the first model's rows differ from its rows alone";
    EXPECT_TRUE(second.rows == expected(c.second, secondStart))
        << "the second model's rows differ from its rows alone";
  }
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
