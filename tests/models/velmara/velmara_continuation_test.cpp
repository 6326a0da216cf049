// The velmara gripper example run in two parts by the real runner: 0 to 1 s,
// then a continuation to 2 s on the same results file. The continuation
// appends to the first part's rows without a gap or a repeated row, and the
// gripper closes and opens again to the equilibria of its design.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "tests/interfaces/run_support.h"
#include "tests/models/velmara/velmara_design.h"

namespace {

using velmaradesign::Row;

std::string Settings(double finalTime, int runType) {
  return "0 " + std::to_string(finalTime) + " 0.002 0.002 1e-06 0.0001 2 0\n0 1 0 0 " +
         std::to_string(runType) + " 0 0 0 0 0\n";
}

class VelmaraContinuation : public ::testing::TestWithParam<const char *> {};

TEST_P(VelmaraContinuation, GoesOnFromTheStoredEndToTheDesignEquilibria) {
  const std::string runner = GetParam();
  setenv("TVK", TVK_SOURCE_DIR, 0);
  e2e::ModelDirectory dir("velmara", "examples/velmara");
  dir.Write("_.sim", Settings(1.0, 8));
  const e2e::RunOutcome first = e2e::RunRunner({dir.ModelPath()}, dir.Path(), runner);
  ASSERT_EQ(first.exitStatus, 0) << first.out << first.err;
  const e2e::ResultsFile part = e2e::ReadResults(dir.File("_.results"));
  ASSERT_TRUE(part.ok);
  ASSERT_EQ(part.records.size(), 501u);

  dir.Write("_.sim", Settings(2.0, 8 + 1));
  const e2e::RunOutcome second = e2e::RunRunner({dir.ModelPath()}, dir.Path(), runner);
  ASSERT_EQ(second.exitStatus, 0) << second.out << second.err;
  const e2e::ResultsFile whole = e2e::ReadResults(dir.File("_.results"));
  ASSERT_TRUE(whole.ok);
  ASSERT_EQ(whole.variableField, 399);
  ASSERT_EQ(whole.records.size(), 1001u);
  for (size_t i = 0; i < whole.records.size(); ++i) {
    ASSERT_EQ(whole.records[i].size(), 400u);
    ASSERT_NEAR(whole.records[i][0], 0.002 * double(i), 1e-9) << "row " << i;
  }
  // The first part's rows are kept as they were written.
  for (size_t i = 0; i < part.records.size(); ++i)
    ASSERT_EQ(whole.records[i], part.records[i]) << "row " << i;
  // The square wave starts again at the continuation's start time, one
  // period after the first start: the valve opens at 1.2 s and closes at
  // 1.7 s as in a single run.
  for (const auto &row : whole.records) {
    const Row v{row};
    if (v.t() > 1.2 + 1e-9 && v.t() < 1.7 - 1e-9) {
      ASSERT_EQ(v[330], 12.0) << v.t();
    }
    if (v.t() > 1.7 + 1e-9 || (v.t() > 0.7 + 1e-9 && v.t() < 1.2 - 1e-9)) {
      ASSERT_EQ(v[330], -12.0) << v.t();
    }
  }
  velmaradesign::ExpectOpen(Row{velmaradesign::RowAt(whole.records, 1.19)});
  velmaradesign::ExpectClosed(Row{velmaradesign::RowAt(whole.records, 1.69)});
  velmaradesign::ExpectOpen(Row{velmaradesign::RowAt(whole.records, 2.0)});
}

INSTANTIATE_TEST_SUITE_P(Runners, VelmaraContinuation,
                         ::testing::Values("OXTALRunner", "OXTALRunner64"));

}  // namespace
