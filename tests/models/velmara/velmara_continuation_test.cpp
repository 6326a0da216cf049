// The velmara gripper example run in two parts by the real runner: 0 to 1 s,
// then a continuation to 2 s on the same results file. The continuation
// appends to the first part's rows without a gap or a repeated row, and the
// gripper closes and opens again to the equilibria of its design. The same
// from 10 s, and from every other end time a run can stop at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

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

// Silent settings (monitor mode 2) with the final time written in full.
std::string LateSettings(double finalTime, int runType) {
  char text[128];
  std::snprintf(text, sizeof text, "0 %.17g 0.002 0.002 1e-06 0.0001 2 0\n0 2 0 0 %d 0 0 0 0 0\n",
                finalTime, runType);
  return text;
}

// A results file of the stored run's last record alone, at time `end`: as
// far as a continuation reads it, a run that stopped at `end`.
std::string LastRecordAt(const std::string &stored, double end) {
  int32_t count = 0;
  std::memcpy(&count, stored.data(), 4);
  const size_t record = 8 * 400;
  std::string bytes = stored.substr(0, 8) + stored.substr(8 + size_t(count - 1) * record, record);
  const int32_t one = 1;
  std::memcpy(bytes.data(), &one, 4);
  std::memcpy(bytes.data() + 8, &end, 8);
  return bytes;
}

struct Continued {
  e2e::RunOutcome run;
  e2e::ResultsFile results;
};

// A continuation of `stored` to `finalTime` by `runner`, in a folder of its
// own.
Continued Continue(const std::string &runner, const std::string &stored, double finalTime) {
  e2e::ModelDirectory dir("velmara", "examples/velmara");
  dir.Write("_.results", stored);
  dir.Write("_.sim", LateSettings(finalTime, 8 + 1));
  Continued c;
  c.run = e2e::RunRunner({dir.ModelPath()}, dir.Path(), runner);
  c.results = e2e::ReadResults(dir.File("_.results"));
  return c;
}

// Whether it went on from the stored end, one row per print interval, to
// the final time, and kept the stored records as they were.
bool WentOn(const Continued &c, const velmaradesign::Rows &stored, double end, double finalTime) {
  const size_t first = stored.size();
  const auto added = size_t(std::lround((finalTime - end) / 0.002));
  if (c.run.exitStatus != 0 || !c.results.ok || c.results.records.size() != first + added ||
      !std::equal(stored.begin(), stored.end(), c.results.records.begin()))
    return false;
  for (size_t k = 1; k <= added; ++k) {
    const double t = c.results.records[first + k - 1][0];
    if (k < added ? std::fabs(t - end - 0.002 * double(k)) > 1e-9 : t != finalTime) return false;
  }
  return c.run.out.find("Tavrik model velmara terminated normally.\n") != std::string::npos;
}

// velmara run to 10 s and continued to 11 s by both runners, then from the
// other end times at which continuations failed: the DAE solver was asked
// for an output at its own start time, "At t=0 and step size h=0 the step is
// unacceptably small". (The first output time, the start time plus the print
// interval rounded near 10, was taken for one of another interval.)
//
// Truth: the continued second closes and opens the gripper to the equilibria
// of its design, and repeats the stored second before it (the gripper's
// motion is periodic from 9 s on: the chamber's pressure and temperature
// and the jaws' positions to about 1e-5 of their range). A continuation
// from another end time, from the same last state (a file of that record
// alone, at that time), goes on as the one from 10 s to the solver's
// accuracy: its square wave restarts at its start time.
TEST(VelmaraContinuationFromLateEnds, GoesOnFromEveryEndTimeARunCanStopAt) {
  setenv("TVK", TVK_SOURCE_DIR, 0);
  e2e::ModelDirectory first("velmara", "examples/velmara");
  first.Write("_.sim", LateSettings(10.0, 8));
  const e2e::RunOutcome whole = e2e::RunRunner({first.ModelPath()}, first.Path());
  ASSERT_EQ(whole.exitStatus, 0) << whole.out << whole.err;
  const std::string stored = e2e::ReadText(first.File("_.results"));
  const e2e::ResultsFile part = e2e::ReadResults(first.File("_.results"));
  ASSERT_TRUE(part.ok);
  ASSERT_EQ(part.records.size(), 5001u);
  ASSERT_EQ(part.records.back()[0], 10.0);
  // Each variable's range over the stored run.
  std::vector<double> lo(400, std::numeric_limits<double>::infinity()), hi(400, -lo[0]);
  for (const auto &r : part.records)
    for (size_t j = 0; j < 400; ++j) {
      lo[j] = std::min(lo[j], r[j]);
      hi[j] = std::max(hi[j], r[j]);
    }

  // The stored end times from which a continuation failed, and why.
  std::string failed;
  auto fail = [&failed](const char *runner, double end, const Continued &c) {
    char head[64];
    std::snprintf(head, sizeof head, "\n%s from %g s, exit status %d: ", runner, end,
                  c.run.exitStatus);
    // The solver's diagnosis, else the runner's last line.
    const std::string text = c.run.err + c.run.out;
    size_t at = text.find("At t=");
    if (at == std::string::npos) at = text.rfind('\n', text.size() > 1 ? text.size() - 2 : 0);
    at = at == std::string::npos ? 0 : at;
    failed += head + text.substr(at, text.find('\n', at + 1) - at);
  };
  std::vector<velmaradesign::Rows> continued;
  velmaradesign::Rows fromTen;  // the first 0.1 s after 10 s
  for (const char *runner : {"OXTALRunner", "OXTALRunner64"}) {
    SCOPED_TRACE(runner);
    const Continued c = Continue(runner, stored, 11.0);
    if (!WentOn(c, part.records, 10.0, 11.0)) {
      fail(runner, 10.0, c);
      continue;
    }
    const velmaradesign::Rows &rows = c.results.records;
    for (const auto &row : rows) {
      const Row v{row};
      if (v.t() > 10.2 + 1e-9 && v.t() < 10.7 - 1e-9) {
        ASSERT_EQ(v[330], 12.0) << v.t();
      }
      if (v.t() > 10.7 + 1e-9) {
        ASSERT_EQ(v[330], -12.0) << v.t();
      }
    }
    velmaradesign::ExpectClosed(Row{velmaradesign::RowAt(rows, 10.69)});
    velmaradesign::ExpectOpen(Row{velmaradesign::RowAt(rows, 11.0)});
    for (int slot : {314, 182, 263}) {  // piston, jaw tips
      const auto j = size_t(slot) + 1;
      double worst = 0.0;
      for (size_t k = 0; k <= 500; ++k)
        worst = std::max(worst, std::fabs(rows[5000 + k][j] - part.records[4500 + k][j]));
      EXPECT_LT(worst, 1e-4 * (hi[j] - lo[j])) << "v[" << slot << "]";
    }
    continued.push_back(rows);
    fromTen.assign(rows.begin() + 5001, rows.begin() + 5051);
  }
  // OXTALRunner64 leaves the continuation to the model library: the same
  // file all the same.
  if (continued.size() == 2) {
    EXPECT_TRUE(continued[0] == continued[1]);
  }

  for (double end : {8.0, 9.0, 12.0, 15.0, 35.2}) {
    const std::string moved = LastRecordAt(stored, end);
    velmaradesign::Rows movedRows = {part.records.back()};
    movedRows[0][0] = end;
    const double finalTime = end + 0.1;
    for (const char *runner : {"OXTALRunner", "OXTALRunner64"}) {
      SCOPED_TRACE(std::string(runner) + " from " + std::to_string(end));
      const Continued c = Continue(runner, moved, finalTime);
      if (!WentOn(c, movedRows, end, finalTime)) {
        fail(runner, end, c);
        continue;
      }
      // Every variable within 1e-6 of its range over the stored run (and
      // 1e-12, for those that carry only rounding noise about 0).
      for (size_t k = 0; k < fromTen.size(); ++k)  // (none when 10 s failed)
        for (size_t j = 1; j < 400; ++j)
          ASSERT_NEAR(c.results.records[1 + k][j], fromTen[k][j], 1e-6 * (hi[j] - lo[j]) + 1e-12)
              << "row " << 1 + k << ", v[" << j - 1 << "]";
    }
  }
  EXPECT_TRUE(failed.empty()) << "continuations that failed:" << failed;
}

}  // namespace
