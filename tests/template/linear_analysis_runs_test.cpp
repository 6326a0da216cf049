// Whole runs of the example models under both runners with a linear-analysis
// request (.la): the analyses are made (one .jac file per analysis time) and
// the run ends normally with nothing of the request left behind. Under the
// sanitizers' leak check (the sanitizer build, as `make test` builds it) a
// block the run leaves allocated turns the runner's exit status into 1 after
// "terminated normally".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/interfaces/run_support.h"

namespace {

struct Case {
  const char *model;
  const char *runner;
  // The request: analysis times, fixed states, controls and observers.
  const char *request;
  int analyses;  // the .jac files the request makes
};

TEST(LinearAnalysisRuns, ARunWithARequestEndsWithNothingOfItLeft) {
  const Case cases[] = {
      // tossvik: 6 states, 48 variables; two times, one control, two
      // observers.
      {"tossvik", "OXTALRunner", "2\n0.5\n1.0\n0 fixed states\n1\n3\n2\n4 5\n", 2},
      {"tossvik", "OXTALRunner64", "2\n0.5\n1.0\n0 fixed states\n1\n3\n2\n4 5\n", 2},
      // velmara: 34 states and 14 implicit variables; one time, two fixed
      // states, one control, three observers.
      {"velmara", "OXTALRunner", "1\n0.2\n2 fixed states 14\n0 1\n1\n7\n3\n8 9 10\n", 1},
      {"velmara", "OXTALRunner64", "1\n0.2\n2 fixed states 14\n0 1\n1\n7\n3\n8 9 10\n", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.model) + " under " + c.runner);
    const e2e::ModelDirectory dir(c.model, std::string("examples/") + c.model);
    dir.Write("_.la", c.request);
    const e2e::RunOutcome run = e2e::RunRunner({dir.ModelPath()}, dir.Path(), c.runner);
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("terminated normally"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("leak"), std::string::npos) << run.err;
    for (int k = 0; k < c.analyses; ++k)
      EXPECT_TRUE(std::filesystem::exists(dir.File("_.jac" + std::to_string(k))))
          << "analysis " << k << "\n"
          << run.out << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("_.jac" + std::to_string(c.analyses))));
  }
}

}  // namespace
