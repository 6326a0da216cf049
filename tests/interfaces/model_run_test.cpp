// The two test model libraries run end to end under the real OXTALRunner:
// load, set-up, initialisation, one run to the final time, termination and
// unload; the binary results file is read back and compared with the
// closed-form motion of the models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/models/slope_truth.h"
#include "tests/interfaces/run_support.h"

namespace {

constexpr int kNumVariables = 25;
using slopetruth::CompareRows;

class ModelRun : public ::testing::TestWithParam<const char *> {};

TEST_P(ModelRun, RunsToTheFinalTimeAndFollowsTheClosedFormMotion) {
  e2e::ModelDirectory model(GetParam());
  const e2e::RunOutcome run = e2e::RunRunner({model.ModelPath()}, model.Path());
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Instantiating a system with"), std::string::npos) << run.out;

  const e2e::ResultsFile results = e2e::ReadResults(model.File("_.results"));
  ASSERT_TRUE(results.ok);
  EXPECT_EQ(results.variableField, kNumVariables) << "every variable saved";
  ASSERT_EQ(results.recordCount, 401);
  EXPECT_EQ(results.trailingDoubles, 0u);
  for (size_t i = 0; i < results.records.size(); ++i)
    ASSERT_NEAR(results.records[i][0], 0.01 * double(i), 1e-9);
  const slopetruth::Deviation deviation = CompareRows(results.records);
  EXPECT_LT(deviation.position, 2e-6);
  EXPECT_LT(deviation.velocity, 4e-5);
}

TEST_P(ModelRun, ASubmodelErrorFailsTheInitialisationWithItsCode) {
  e2e::ModelDirectory model(GetParam());
  model.SetDataLine(0, "-9.81");  // GRAV0: negative gravity
  const e2e::RunOutcome run = e2e::RunRunner({model.ModelPath()}, model.Path());
  EXPECT_EQ(run.exitStatus, 1);
  const std::string all = run.out + run.err;
  EXPECT_NE(all.find("The value of gravity must be positive."), std::string::npos) << all;
  EXPECT_NE(all.find("Fatal error in GRAV0 instance 1."), std::string::npos) << all;
}

// A first run to 2 s, then a continuation run to 4 s on the same results
// file: every print point is stored once, in order, and the continued motion
// still follows the closed form (the states restart from the stored row).
// The square wave counts its phase from the start time of each run, so the
// runs are split at a whole period of the anchor.
TEST_P(ModelRun, AContinuationRunStoresEveryPointOnce) {
  e2e::ModelDirectory model(GetParam());
  model.Write("_.sim", "0 2 0.01 1 1e-08 0.001 4 0\n0 2 0 0 8 0 0 0 0 0\n");
  const e2e::RunOutcome first = e2e::RunRunner({model.ModelPath()}, model.Path());
  ASSERT_EQ(first.exitStatus, 0) << first.out << first.err;
  ASSERT_EQ(e2e::ReadResults(model.File("_.results")).recordCount, 201);

  model.Write("_.sim", "0 4 0.01 1 1e-08 0.001 4 0\n0 2 0 0 9 0 0 0 0 0\n");
  const e2e::RunOutcome second = e2e::RunRunner({model.ModelPath()}, model.Path());
  ASSERT_EQ(second.exitStatus, 0) << second.out << second.err;
  const e2e::ResultsFile results = e2e::ReadResults(model.File("_.results"));
  ASSERT_TRUE(results.ok);
  ASSERT_EQ(results.recordCount, 401);
  EXPECT_EQ(results.trailingDoubles, 0u);
  for (size_t i = 0; i < results.records.size(); ++i)
    ASSERT_NEAR(results.records[i][0], 0.01 * double(i), 1e-9) << "record " << i;
  const slopetruth::Deviation deviation = CompareRows(results.records);
  EXPECT_LT(deviation.position, 2e-6);
  EXPECT_LT(deviation.velocity, 4e-5);
}

INSTANTIATE_TEST_SUITE_P(TestModels, ModelRun, ::testing::Values("slopeode", "slopedae"));

struct FixedStepMethod {
  int runTypeBits;  // 32 fixed step, 64 Runge-Kutta instead of Adams-Bashforth
  int order;
  double positionTolerance;
};

// Every fixed-step method, chosen through the run settings. Steps of
// 1/4096 s meet the anchor's switching times exactly and divide the print
// interval of 1/64 s; the bounds are those of the template tests.
TEST(FixedStepRun, EveryMethodRunsTheExplicitModel) {
  const std::vector<FixedStepMethod> methods = {
      {32, 1, 3e-2}, {32, 2, 6e-4}, {32, 3, 5e-4}, {32, 4, 5e-4},
      {96, 1, 3e-2}, {96, 2, 5e-5}, {96, 3, 1e-7}, {96, 4, 1.5e-4},
  };
  for (const FixedStepMethod &m : methods) {
    SCOPED_TRACE("run type bits " + std::to_string(m.runTypeBits) + ", order " +
                 std::to_string(m.order));
    e2e::ModelDirectory model("slopeode");
    model.Write("_.sim", "0 4 0.015625 1 1e-08 0.000244140625 " + std::to_string(m.order) +
                             " 0\n0 2 0 0 " + std::to_string(8 | m.runTypeBits) + " 0 0 0 0 0\n");
    const e2e::RunOutcome run = e2e::RunRunner({model.ModelPath()}, model.Path());
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    const e2e::ResultsFile results = e2e::ReadResults(model.File("_.results"));
    ASSERT_TRUE(results.ok);
    ASSERT_EQ(results.recordCount, 257);
    for (size_t i = 0; i < results.records.size(); ++i)
      ASSERT_EQ(results.records[i][0], double(i) / 64.0);
    EXPECT_LT(CompareRows(results.records).position, m.positionTolerance);
  }
}

}  // namespace
