// A host linked to a model library when it was built (velmara_.dll, whose
// exports are then the first of their names in the process) that loads
// another model library (tossvik) with dlopen: the exports of the loaded
// library that call another export reach its own functions, not the linked
// library's.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "template/model_exports.h"
#include "tests/template/outside_host.h"

namespace {

using namespace outsidehost;

TEST(LinkedHost, ALoadedLibraryAnswersForItsOwnModel) {
  // The linked library's own answer.
  int linked[4] = {-1, -1, -1, -1};
  ASSERT_EQ(TVKGetSizes(&linked[0], &linked[1], &linked[2], &linked[3]), 1);
  EXPECT_EQ(linked[2], 34);
  EXPECT_EQ(linked[3], 14);

  for (int mode : {RTLD_LOCAL, RTLD_GLOBAL}) {
    SCOPED_TRACE(mode == RTLD_LOCAL ? "RTLD_LOCAL" : "RTLD_GLOBAL");
    Host host("tossvik", "", "examples/tossvik", Loading{mode, true});
    ASSERT_TRUE(host.Loaded()) << dlerror();
    for (const char *name : {"TVKInitSizes", "TVKGetSizes"}) {
      int sizes[4] = {-1, -1, -1, -1};
      ASSERT_EQ(host.Export<int (*)(int *, int *, int *, int *)>(name)(&sizes[0], &sizes[1],
                                                                       &sizes[2], &sizes[3]),
                1);
      EXPECT_EQ(sizes[0], 0) << name;
      EXPECT_EQ(sizes[1], 0) << name;
      EXPECT_EQ(sizes[2], 6) << name;
      EXPECT_EQ(sizes[3], 0) << name;
    }
    // TVKSetUpFixedStepSolver calls TVKSetUpFixedStepSolver2: it sets up
    // tossvik (Runge-Kutta of order 4, 1 ms steps), which then steps.
    host.SetUp(1.0);
    using SetUpFixedStepSolver = int (*)(double, int, int, int, int, double, double);
    ASSERT_EQ(host.Export<SetUpFixedStepSolver>("TVKSetUpFixedStepSolver")(0.0, 0, 0, 2, 4, 0.001,
                                                                           kPrintInterval),
              0)
        << host.TakeErr();
    EXPECT_TRUE(host.Step(StepExport::OXTALdoAStep2, 0.5)) << host.TakeErr();
    ASSERT_EQ(host.rows.size(), 51u);  // 0 to 0.5 every 0.01 s
    EXPECT_EQ(host.rows.front()[0], 0.0);
    EXPECT_NEAR(host.rows.back()[0], 0.5, 1e-12);
    EXPECT_EQ(host.Terminate(), 0);
    host.Unload();
  }
}

}  // namespace
