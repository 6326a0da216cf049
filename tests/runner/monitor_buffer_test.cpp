// The results monitor on its own: grid sampling, capacity, the selection,
// and rows it must not take.
#include "runner/model_tables.h"
#include "runner/monitor_buffer.h"
#include "tests/runner/support/runner_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using runnertest::variableTable;

namespace {

// A row of n values whose value i is 100 i + time.
std::vector<double> row(int n, double time) {
  std::vector<double> values(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) values[static_cast<std::size_t>(i)] = 100.0 * i + time;
  return values;
}

struct Samples {
  std::vector<double> times;
  std::vector<double> values;
};

Samples take(MonitorBuffer &monitor) {
  Samples s;
  EXPECT_TRUE(monitor.takeSamples(s.times, s.values));
  return s;
}

MonitorBuffer enabledMonitor(const VariableTable &t, const QStringList &names) {
  MonitorBuffer monitor;
  monitor.setVariableTable(&t);
  EXPECT_TRUE(monitor.setEnabled(true));
  EXPECT_TRUE(monitor.selectVariables(names));
  monitor.start();
  return monitor;
}

}  // namespace

// Grid mode keeps the first row at or after each grid point; every other
// mode value (and a grid without a positive interval) keeps every row.
TEST(MonitorBuffer, SamplesOnTheGridOrEveryRow) {
  const VariableTable t = variableTable(3);
  struct Case {
    int mode;
    double interval;
    std::vector<double> rows;
    std::vector<double> kept;
  };
  const std::vector<double> rows{0, 0.05, 0.1, 0.15, 0.2, 0.35};
  const Case cases[] = {
      {1, 0.1, rows, {0, 0.1, 0.2, 0.35}},
      {0, 0.1, rows, rows},
      {1, 0.0, rows, rows},
      {1, -0.5, rows, rows},
      {1, std::numeric_limits<double>::quiet_NaN(), rows, rows},
      {1, 0.1, {-0.2, 0.0, 1e300}, {0.0, 1e300}},
  };
  for (const Case &c : cases) {
    MonitorBuffer monitor = enabledMonitor(t, {"v2"});
    ASSERT_TRUE(monitor.setStartTime(0.0));
    ASSERT_TRUE(monitor.setInterval(c.interval));
    ASSERT_TRUE(monitor.setMode(c.mode));
    for (double time : c.rows) monitor.add(time, row(3, time).data(), 3);
    const Samples s = take(monitor);
    EXPECT_EQ(s.times, c.kept) << c.mode << " " << c.interval;
    ASSERT_EQ(s.values.size(), c.kept.size());
    for (std::size_t i = 0; i < c.kept.size(); ++i) EXPECT_EQ(s.values[i], 200.0 + c.kept[i]);
    if (c.mode == 1 && c.interval == 0.1 && c.rows == rows) {
      EXPECT_NEAR(monitor.nextSampleTime(), 0.4 - 1e-7, 1e-15);
    }
  }
}

TEST(MonitorBuffer, KeepsTheNewestSamplesUpToItsCapacity) {
  const VariableTable t = variableTable(4);
  MonitorBuffer monitor = enabledMonitor(t, {"v3", "v1"});
  int capacity = 0;
  EXPECT_FALSE(monitor.setCapacity(1));
  EXPECT_FALSE(monitor.setCapacity(0));
  EXPECT_FALSE(monitor.setCapacity(-4));
  ASSERT_TRUE(monitor.capacity(&capacity));
  EXPECT_EQ(capacity, 1000);
  ASSERT_TRUE(monitor.setCapacity(3));
  for (int i = 1; i <= 5; ++i) monitor.add(i, row(4, i).data(), 4);
  Samples s = take(monitor);
  EXPECT_EQ(s.times, (std::vector<double>{3, 4, 5}));
  EXPECT_EQ(s.values, (std::vector<double>{303, 103, 304, 104, 305, 105}));
  EXPECT_EQ(monitor.sampleCount(), 0);
  // Taken samples are gone; new ones collect again.
  monitor.add(6, row(4, 6).data(), 4);
  s = take(monitor);
  EXPECT_EQ(s.times, (std::vector<double>{6}));
}

// The selection grows until the next data load (prepare); unknown names are
// skipped; a new selection drops the samples kept.
TEST(MonitorBuffer, SelectionGrowsUntilTheNextDataLoad) {
  const VariableTable t = variableTable(3);
  MonitorBuffer monitor = enabledMonitor(t, {"v0"});
  monitor.add(1, row(3, 1).data(), 3);
  ASSERT_TRUE(monitor.selectVariables({"v2", "nope"}));
  EXPECT_EQ(monitor.sampleCount(), 0);
  QStringList names;
  ASSERT_TRUE(monitor.selectedVariableNames(names));
  EXPECT_EQ(names, (QStringList{"v0", "v2"}));
  monitor.add(2, row(3, 2).data(), 3);
  EXPECT_EQ(take(monitor).values, (std::vector<double>{2, 202}));

  monitor.prepare();
  names.clear();
  ASSERT_TRUE(monitor.selectedVariableNames(names));
  EXPECT_TRUE(names.isEmpty());
  monitor.add(3, row(3, 3).data(), 3);
  const Samples s = take(monitor);
  EXPECT_EQ(s.times, (std::vector<double>{3}));
  EXPECT_TRUE(s.values.empty());
}

TEST(MonitorBuffer, TakesNothingItShouldNot) {
  const VariableTable t = variableTable(3);
  MonitorBuffer withoutTable;
  EXPECT_FALSE(withoutTable.selectVariables({"v0"}));
  QStringList names;
  EXPECT_FALSE(withoutTable.selectedVariableNames(names));
  withoutTable.setEnabled(true);
  withoutTable.add(1, row(3, 1).data(), 3);
  EXPECT_EQ(withoutTable.sampleCount(), 0);

  MonitorBuffer monitor = enabledMonitor(t, {"v1"});
  monitor.add(1, row(4, 1).data(), 4);  // a row of the wrong length
  monitor.add(2, row(2, 2).data(), 2);
  EXPECT_EQ(monitor.sampleCount(), 0);
  monitor.setEnabled(false);
  monitor.add(3, row(3, 3).data(), 3);
  EXPECT_EQ(monitor.sampleCount(), 0);
  bool enabled = true;
  ASSERT_TRUE(monitor.isEnabled(&enabled));
  EXPECT_FALSE(enabled);
}

// A start time given by a host is kept 1e-7 lower, so that a grid row that
// comes a rounding error early is still taken; each change of the grid
// drops the samples and restarts the grid.
TEST(MonitorBuffer, GridChangesRestartTheGrid) {
  const VariableTable t = variableTable(1);
  MonitorBuffer monitor = enabledMonitor(t, {"v0"});
  ASSERT_TRUE(monitor.setMode(1));
  ASSERT_TRUE(monitor.setStartTime(1.0));
  double start = 0.0;
  ASSERT_TRUE(monitor.startTime(&start));
  EXPECT_EQ(start, 1.0 - 1e-7);
  ASSERT_TRUE(monitor.setInterval(0.5));
  monitor.add(0.9, row(1, 0.9).data(), 1);
  monitor.add(std::nextafter(1.0, 0.0), row(1, 1.0).data(), 1);
  monitor.add(1.2, row(1, 1.2).data(), 1);
  monitor.add(1.5, row(1, 1.5).data(), 1);
  EXPECT_EQ(take(monitor).times, (std::vector<double>{std::nextafter(1.0, 0.0), 1.5}));
  monitor.add(2.0, row(1, 2.0).data(), 1);
  EXPECT_EQ(monitor.sampleCount(), 1);
  ASSERT_TRUE(monitor.setInterval(0.25));  // drops it and restarts at the origin
  EXPECT_EQ(monitor.sampleCount(), 0);
  monitor.add(1.3, row(1, 1.3).data(), 1);
  EXPECT_NEAR(monitor.nextSampleTime(), 1.5 - 1e-7, 1e-15);
  int mode = -1;
  double interval = 0.0;
  ASSERT_TRUE(monitor.mode(&mode));
  ASSERT_TRUE(monitor.interval(&interval));
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(interval, 0.25);
}
