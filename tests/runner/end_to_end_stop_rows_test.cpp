// The rows of stopped runs and of continuations, under both runners: a run
// stopped by SIGTERM writes only states the model reached at their times,
// its rows are those of the run that went on up to its last one, and the
// stop line names that row's time; its continuation is the continuation of
// the uninterrupted run's rows cut after the same row. The stops come from
// the test models' own code (tests/models/stop_probe.h) at a known moment:
// during the consistent-start search of an implicit model's restart after a
// discontinuity or at the start of the run (also a stabilizing run's), and
// in a step of an explicit model across print times.
// Also the final row after a timed event a rounding before the final time,
// and the last rows of long continuations.
#include "tests/runner/support/runner_test_support.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace runnertest;

namespace {

constexpr int kSlopeVariables = 25;
constexpr int kTossvikVariables = 48;
constexpr int kStopExit = 128 + 15;  // SIGTERM

const QStringList &bothRunners() {
  static const QStringList runners = {runnerPath(), otherRunnerPath()};
  return runners;
}

QByteArray real(double v) { return QByteArray::number(v, 'g', 17); }

// Run settings: start, final time, print interval, tolerance 1e-8, the
// printout, the run type (8 a run, 9 a continuation), monitor mode 2, and
// the maximum step (0: the print interval).
QByteArray simText(double start, double final, double interval, int printout, int runType,
                   double maxStep = 0.0) {
  return real(start) + " " + real(final) + " " + real(interval) + " " +
         real(maxStep > 0.0 ? maxStep : interval) + " 1e-08 0.001 4 0\n0 2 " +
         QByteArray::number(printout) + " 0 " + QByteArray::number(runType) + " 0 0 0 0 0\n";
}

// A folder with a slope test model's stop variant (slopestopode_ or
// slopestopdae_) under the model's own name.
ModelDirectory slopeFolder(const QString &model) {
  QString variant = model;
  variant.replace(QStringLiteral("slope"), QStringLiteral("slopestop"));
  return ModelDirectory(model, QStringLiteral(TVK_SOURCE_DIR "/tests/models/") + model, model,
                        QStringLiteral(TVK_BIN_DIR "/") + variant + QStringLiteral("_.dll"));
}

// A folder with an example (tossvik or velmara), its library linked (not
// copied).
ModelDirectory exampleFolder(const QString &model) {
  const QString files = QStringLiteral(TVK_SOURCE_DIR "/examples/") + model;
  ModelDirectory dir(model, files, model,
                     files + QLatin1Char('/') + model + QStringLiteral("_.sim"));
  dir.remove(QStringLiteral("_.dll"));
  if (!QFile::link(QStringLiteral(TVK_BIN_DIR "/") + model + QStringLiteral("_.dll"),
                   dir.file(QStringLiteral("_.dll"))))
    ADD_FAILURE() << "cannot link the model library";
  return dir;
}

ModelDirectory tossvikFolder() { return exampleFolder(QStringLiteral("tossvik")); }

RunOutcome run(const QString &runner, const ModelDirectory &dir, const QByteArray &stopAt = {}) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("SLOPE_STOP_PROBE_AT"));
  if (!stopAt.isEmpty())
    env.insert(QStringLiteral("SLOPE_STOP_PROBE_AT"), QString::fromLatin1(stopAt));
  return runProgram(runner, {dir.modelPath()}, dir.path(), env);
}

// The results file of a run saving every variable, its header counting
// the first `records` of `rows`.
QByteArray resultsOf(const std::vector<std::vector<double>> &rows, std::size_t records,
                     int variables) {
  QByteArray out;
  const std::int32_t header[2] = {static_cast<std::int32_t>(records), variables};
  out.append(reinterpret_cast<const char *>(header), sizeof header);
  for (std::size_t k = 0; k < records; ++k)
    out.append(reinterpret_cast<const char *>(rows[k].data()),
               static_cast<qsizetype>(rows[k].size() * sizeof(double)));
  return out;
}

// The stop line of the run names the time of the file's last row: digits
// that read back as that time exactly.
void expectStopLineAt(const RunOutcome &outcome, const QString &model, double lastRow) {
  const QString text = QString::fromLocal8Bit(outcome.out + outcome.err);
  const QRegularExpression line(QStringLiteral("The run of model %1 was stopped at time (\\S+) by "
                                               "SIGTERM \\(signal 15\\)\\.")
                                    .arg(model));
  const QRegularExpressionMatch match = line.match(text);
  ASSERT_TRUE(match.hasMatch()) << text.right(2000).toStdString();
  bool number = false;
  EXPECT_EQ(match.captured(1).toDouble(&number), lastRow)
      << match.captured(1).toStdString() << " for the row at " << real(lastRow).constData();
  EXPECT_TRUE(number) << match.captured(1).toStdString();
}

// The first `count` rows of `rows` are those of `whole`, bit for bit.
void expectPrefix(const std::vector<std::vector<double>> &rows,
                  const std::vector<std::vector<double>> &whole) {
  ASSERT_LT(rows.size(), whole.size());
  int differing = 0;
  for (std::size_t k = 0; k < rows.size(); ++k)
    if (rows[k] != whole[k] && differing++ == 0)
      ADD_FAILURE() << "row " << k << " at " << rows[k][0] << " is not the uninterrupted run's (at "
                    << whole[k][0] << ")";
  EXPECT_EQ(differing, 0);
}

// A continuation's rows against the reference continuation: the same
// times, each variable within 1e-9 of its range over the reference plus
// 1e-12.
void expectSameContinuation(const ResultsFile &got, const ResultsFile &reference) {
  ASSERT_TRUE(got.ok);
  ASSERT_TRUE(reference.ok);
  ASSERT_EQ(got.records.size(), reference.records.size());
  const std::size_t columns = reference.records.front().size();
  std::vector<double> low(columns, HUGE_VAL), high(columns, -HUGE_VAL);
  for (const std::vector<double> &r : reference.records)
    for (std::size_t j = 0; j < columns; ++j) {
      low[j] = std::fmin(low[j], r[j]);
      high[j] = std::fmax(high[j], r[j]);
    }
  int off = 0;
  for (std::size_t k = 0; k < got.records.size(); ++k) {
    ASSERT_EQ(got.records[k][0], reference.records[k][0]) << "row " << k;
    for (std::size_t j = 1; j < columns; ++j) {
      const double tolerance = 1e-9 * (high[j] - low[j]) + 1e-12;
      if (std::fabs(got.records[k][j] - reference.records[k][j]) > tolerance && off++ == 0)
        ADD_FAILURE() << "row " << k << " at " << got.records[k][0] << ", variable " << j - 1
                      << ": " << got.records[k][j] << " against " << reference.records[k][j];
    }
  }
  EXPECT_EQ(off, 0);
}

struct StopCase {
  const char *label;
  const char *model;  // slopedae (implicit) or slopeode (explicit)
  const char *stopAt;
  double interval;
  int printout;
  double start = 0.0;
  double maxStep = 0.0;  // 0: the print interval
};

// One stop case under one runner: the uninterrupted run, the stopped run
// and both continuations (to `final` + 1 s).
void checkStop(const QString &runner, const StopCase &c, double final) {
  const QString model = QString::fromLatin1(c.model);
  ModelDirectory whole = slopeFolder(model);
  whole.write(QStringLiteral("_.sim"),
              simText(c.start, final, c.interval, c.printout, 8, c.maxStep));
  const RunOutcome wholeRun = run(runner, whole);
  ASSERT_EQ(wholeRun.exitCode, 0) << wholeRun.out.right(2000).constData();
  const ResultsFile wholeRows =
      readResults(whole.file(QStringLiteral("_.results")), kSlopeVariables);
  ASSERT_TRUE(wholeRows.ok);

  ModelDirectory stopped = slopeFolder(model);
  stopped.write(QStringLiteral("_.sim"),
                simText(c.start, final, c.interval, c.printout, 8, c.maxStep));
  const RunOutcome stoppedRun = run(runner, stopped, c.stopAt);
  ASSERT_EQ(stoppedRun.exitCode, kStopExit)
      << stoppedRun.out.right(2000).constData() << stoppedRun.err.right(2000).constData();
  const ResultsFile stoppedRows =
      readResults(stopped.file(QStringLiteral("_.results")), kSlopeVariables);
  ASSERT_TRUE(stoppedRows.ok);
  ASSERT_FALSE(stoppedRows.records.empty());
  expectPrefix(stoppedRows.records, wholeRows.records);
  expectStopLineAt(stoppedRun, model, stoppedRows.records.back()[0]);
  // Every print time up to the time the stop came after has its row, the
  // rows of the print times the stopped step passed before it included.
  double after = 0.0;
  ASSERT_EQ(std::sscanf(c.stopAt, "%*s %lf", &after), 1) << c.stopAt;
  std::size_t before = 0;
  while (before < wholeRows.records.size() && wholeRows.records[before][0] <= after) ++before;
  EXPECT_GE(stoppedRows.records.size(), before)
      << "the last row is at " << stoppedRows.records.back()[0] << ", the stop came after "
      << after;

  // The continuations: of the stopped file, and of the uninterrupted run's
  // rows up to the same row.
  const std::size_t kept = stoppedRows.records.size();
  ModelDirectory cut = slopeFolder(model);
  cut.write(QStringLiteral("_.results"), resultsOf(wholeRows.records, kept, kSlopeVariables));
  for (const ModelDirectory *dir : {&stopped, &cut}) {
    dir->write(QStringLiteral("_.sim"),
               simText(0, final + 1.0, c.interval, c.printout, 9, c.maxStep));
    const RunOutcome continued = run(runner, *dir);
    ASSERT_EQ(continued.exitCode, 0) << continued.out.right(2000).constData();
  }
  expectSameContinuation(readResults(stopped.file(QStringLiteral("_.results")), kSlopeVariables),
                         readResults(cut.file(QStringLiteral("_.results")), kSlopeVariables));
}

}  // namespace

// An implicit model stopped during the consistent-start search of its
// restart after the anchor's switch at 1 s (the search's 2nd, 6th or 12th
// model evaluation), with and without the printout: no row from the
// unfinished search (the row of the print time at 1 s, which the restart
// writes, or the printout's restart row); the run ends at the row before.
TEST(StopRows, AStopDuringARestartSearchEndsAtTheLastFinishedRow) {
  const StopCase cases[] = {
      {"2nd evaluation", "slopedae", "search 0.9 2", 0.01, 0},
      {"6th evaluation, printout", "slopedae", "search 0.9 6", 0.01, 1},
      {"12th evaluation", "slopedae", "search 0.9 12", 0.01, 0},
      {"12th evaluation, printout", "slopedae", "search 0.9 12", 0.01, 1},
      // The first request's own search at the start time (after the start
      // row): the run ends at that row.
      {"first request's search at the start", "slopedae", "search -1 14", 0.01, 0},
  };
  for (const QString &runner : bothRunners())
    for (const StopCase &c : cases) {
      SCOPED_TRACE(runner.toStdString() + ": " + c.label);
      checkStop(runner, c, 2.0);
    }
}

// A stop during the search at the start of a run (an implicit model's
// consistent start, either model's stabilizing run, a continuation's
// consistent start): no row comes from the unfinished search. The run ends
// as one stopped before its first row: exit status 143, the stop line says
// so, and the previous results file (here the uninterrupted run's, or the
// stored file a continuation appends to) stays as it was, byte for byte.
// That file is then continued as the untouched one is.
TEST(StopRows, AStopDuringTheStartSearchEndsTheRunBeforeItsFirstRow) {
  struct Case {
    const char *label;
    const char *model;
    const char *stopAt;
    int runType;  // of the stopped run; 9: a continuation of a run to 2 s
  };
  const Case cases[] = {
      {"consistent start, 2nd evaluation", "slopedae", "search -1 2", 8},
      {"consistent start, 10th evaluation", "slopedae", "search -1 10", 8},
      {"implicit stabilizing run", "slopedae", "stabilizing 3", 12},
      {"explicit stabilizing run, 3rd evaluation", "slopeode", "stabilizing 3", 12},
      {"explicit stabilizing run, 12th evaluation", "slopeode", "stabilizing 12", 12},
      {"explicit stabilizing run alone", "slopeode", "stabilizing 3", 4},
      {"a continuation's consistent start", "slopedae", "search 1.99 2", 9},
  };
  for (const QString &runner : bothRunners())
    for (const Case &c : cases) {
      SCOPED_TRACE(runner.toStdString() + ": " + c.label);
      const QString model = QString::fromLatin1(c.model);
      const bool continuation = c.runType == 9;
      const double final = continuation ? 3.0 : 2.0;
      ModelDirectory whole = slopeFolder(model);
      whole.write(QStringLiteral("_.sim"), simText(0, 2.0, 0.01, 0, continuation ? 8 : c.runType));
      const RunOutcome wholeRun = run(runner, whole);
      ASSERT_EQ(wholeRun.exitCode, 0) << wholeRun.out.right(2000).constData();
      const QByteArray previous = readFile(whole.file(QStringLiteral("_.results")));
      ASSERT_GT(previous.size(), 8);

      ModelDirectory stopped = slopeFolder(model);
      stopped.write(QStringLiteral("_.results"), previous);
      stopped.write(QStringLiteral("_.sim"), simText(0, final, 0.01, 0, c.runType));
      const RunOutcome stoppedRun = run(runner, stopped, c.stopAt);
      ASSERT_EQ(stoppedRun.exitCode, kStopExit)
          << stoppedRun.out.right(2000).constData() << stoppedRun.err.right(2000).constData();
      const QString text = QString::fromLocal8Bit(stoppedRun.out + stoppedRun.err);
      EXPECT_TRUE(text.contains(QStringLiteral("The run of model %1 was stopped by SIGTERM (signal "
                                               "15) before its first results row.\n")
                                    .arg(model)))
          << text.right(2000).toStdString();
      EXPECT_FALSE(text.contains(QStringLiteral("stopped at time"))) << text.toStdString();
      EXPECT_EQ(readFile(stopped.file(QStringLiteral("_.results"))), previous);

      // Continued: the same rows as a continuation of the untouched file.
      ModelDirectory untouched = slopeFolder(model);
      untouched.write(QStringLiteral("_.results"), previous);
      for (const ModelDirectory *dir : {&stopped, &untouched}) {
        dir->write(QStringLiteral("_.sim"), simText(0, final + 1.0, 0.01, 0, 9));
        const RunOutcome continued = run(runner, *dir);
        ASSERT_EQ(continued.exitCode, 0) << continued.out.right(2000).constData();
      }
      const ResultsFile continuedRows =
          readResults(stopped.file(QStringLiteral("_.results")), kSlopeVariables);
      ASSERT_TRUE(continuedRows.ok);
      EXPECT_EQ(continuedRows.records.back()[0], final + 1.0);
      expectSameContinuation(
          continuedRows, readResults(untouched.file(QStringLiteral("_.results")), kSlopeVariables));
    }
}

// An explicit model stopped in a step that passes print times: the rows of
// the print times the step passed (several, at 1 ms), none at the step's
// own end.
TEST(StopRows, AStopInAStepAcrossPrintTimesWritesTheirRowsAndNoOther) {
  const StopCase cases[] = {
      {"at 1 ms after 0.3051 s", "slopeode", "step 0.3051", 0.001, 0},
      {"at 10 ms after 1.2 s", "slopeode", "step 1.2", 0.01, 0},
      {"at 10 ms after 0.7 s, printout", "slopeode", "step 0.7", 0.01, 1},
  };
  for (const QString &runner : bothRunners())
    for (const StopCase &c : cases) {
      SCOPED_TRACE(runner.toStdString() + ": " + c.label);
      checkStop(runner, c, 2.0);
    }
}

// A run past 1e5 s stopped in a step: the stop line named the last row's
// time in 6 digits ("at time 100000" for the row at 100000.31, more than
// half an interval off); it now gives the digits of that time exactly.
TEST(StopRows, TheStopLineOfARunPast1e5SecondsNamesTheLastRowsTimeExactly) {
  const StopCase cases[] = {
      {"from 99999.5 s at 10 ms, after 100000.3051 s", "slopeode", "step 100000.3051", 0.01, 0,
       99999.5},
      {"from 123456 s at 1 ms, after 123456.7891 s", "slopeode", "step 123456.7891", 0.001, 0,
       123456.0},
  };
  for (const QString &runner : bothRunners())
    for (const StopCase &c : cases) {
      SCOPED_TRACE(runner.toStdString() + ": " + c.label);
      checkStop(runner, c, c.start + 1.5);
    }
}

// An implicit model with a maximum step of 1 s, stopped in a step that
// passes several print times (its steps, of some milliseconds, pass 4 print
// times at 1 ms, 13 to 17 at 0.2 ms), with and without the printout: the
// rows of the print times the step passed, from the solver's interpolation
// as in the run that goes on (those before the time the stop came after
// included), none at the step's own end.
TEST(StopRows, AnImplicitModelStoppedInAStepAcrossPrintTimesWritesTheirRows) {
  const StopCase cases[] = {
      {.label = "at 1 ms after 0.3051 s",
       .model = "slopedae",
       .stopAt = "step 0.3051",
       .interval = 0.001,
       .printout = 0,
       .maxStep = 1.0},
      {.label = "at 1 ms after 0.3051 s, printout",
       .model = "slopedae",
       .stopAt = "step 0.3051",
       .interval = 0.001,
       .printout = 1,
       .maxStep = 1.0},
      {.label = "at 0.2 ms after 1.9 s",
       .model = "slopedae",
       .stopAt = "step 1.9",
       .interval = 0.0002,
       .printout = 0,
       .maxStep = 1.0},
      {.label = "at 0.2 ms after 0.3051 s, printout",
       .model = "slopedae",
       .stopAt = "step 0.3051",
       .interval = 0.0002,
       .printout = 1,
       .maxStep = 1.0},
  };
  for (const QString &runner : bothRunners())
    for (const StopCase &c : cases) {
      SCOPED_TRACE(runner.toStdString() + ": " + c.label);
      checkStop(runner, c, 2.0);
    }
}

// tossvik with its square wave switching a rounding before the final time
// (phase delay 0.9999999999999999 s, final time 1 s): the final row holds
// the level after the switch, 12 mA. With the printout, the rows at the end
// are the one before the switch (at its time, -12 mA), the restart's (at
// the double above it, 1 s) and the final one. Switching exactly at the
// final time (a control) keeps the level before it in the rows at 1 s.
TEST(StopRows, TheFinalRowAfterATimedEventARoundingBeforeItHoldsTheStateAfterIt) {
  struct Case {
    const char *delay;
    double interval;
    int printout;
    std::vector<double> lastTimes, lastLevels;
  };
  const double before = std::nextafter(1.0, 0.0);
  const Case cases[] = {
      {"0.9999999999999999", 0.01, 0, {0.99, 1.0}, {-12, 12}},
      {"0.9999999999999999", 0.3, 0, {0.9, 1.0}, {-12, 12}},
      {"0.9999999999999999", 0.01, 1, {0.99, before, 1.0, 1.0}, {-12, -12, 12, 12}},
      {"1", 0.01, 0, {0.99, 1.0}, {-12, -12}},
      {"1", 0.01, 1, {0.99, 1.0, 1.0}, {-12, -12, -12}},
  };
  for (const QString &runner : bothRunners())
    for (const Case &c : cases) {
      SCOPED_TRACE(runner.toStdString() + ": delay " + c.delay + ", interval " +
                   std::to_string(c.interval) + ", printout " + std::to_string(c.printout));
      ModelDirectory dir = tossvikFolder();
      dir.setDataLine(54, c.delay);  // SQW00_1.phase_delay
      dir.write(QStringLiteral("_.sim"), simText(0, 1.0, c.interval, c.printout, 8));
      const RunOutcome outcome = run(runner, dir);
      ASSERT_EQ(outcome.exitCode, 0) << outcome.out.right(2000).constData();
      const ResultsFile r = readResults(dir.file(QStringLiteral("_.results")), kTossvikVariables);
      ASSERT_TRUE(r.ok);
      const std::size_t n = c.lastTimes.size();
      ASSERT_GE(r.records.size(), n);
      for (std::size_t k = 0; k < n; ++k) {
        const std::vector<double> &row = r.records[r.records.size() - n + k];
        if (k == 0)
          EXPECT_NEAR(row[0], c.lastTimes[k], 1e-14) << k;
        else
          EXPECT_EQ(row[0], c.lastTimes[k]) << k;
        EXPECT_EQ(row[25], c.lastLevels[k]) << "row at " << row[0];  // v[24], the valve current
      }
    }
}

// The uninterrupted tossvik file of 0.04 s records to 1,600 s cut after its
// first 38,070 records (at 1,522.76 s) and continued to 1,600 s: the
// continued records are those of the uninterrupted run, one per print time,
// the last at 1,600 s exactly (a record a drift before it came beside it,
// at 1599.9999999991251 s).
TEST(StopRows, AContinuationHasOneRowPerPrintTimeUpToTheFinalTime) {
  for (const QString &runner : bothRunners()) {
    SCOPED_TRACE(runner.toStdString());
    ModelDirectory whole = tossvikFolder();
    whole.write(QStringLiteral("_.sim"), simText(0, 1600.0, 0.04, 0, 8));
    const RunOutcome wholeRun = run(runner, whole);
    ASSERT_EQ(wholeRun.exitCode, 0) << wholeRun.out.right(2000).constData();
    const ResultsFile wholeRows =
        readResults(whole.file(QStringLiteral("_.results")), kTossvikVariables);
    ASSERT_TRUE(wholeRows.ok);
    ASSERT_EQ(wholeRows.records.size(), 40001u);

    ModelDirectory cut = tossvikFolder();
    cut.write(QStringLiteral("_.results"), resultsOf(wholeRows.records, 38070, kTossvikVariables));
    cut.write(QStringLiteral("_.sim"), simText(0, 1600.0, 0.04, 0, 9));
    const RunOutcome continued = run(runner, cut);
    ASSERT_EQ(continued.exitCode, 0) << continued.out.right(2000).constData();
    const ResultsFile rows = readResults(cut.file(QStringLiteral("_.results")), kTossvikVariables);
    ASSERT_TRUE(rows.ok);
    ASSERT_EQ(rows.records.size(), wholeRows.records.size());
    for (std::size_t k = 38070; k < rows.records.size(); ++k)
      ASSERT_EQ(rows.records[k][0], wholeRows.records[k][0]) << "record " << k;
    EXPECT_EQ(rows.records.back()[0], 1600.0);
    EXPECT_LT(rows.records[rows.records.size() - 2][0], 1600.0 - 0.02);
  }
}

// velmara's file of 0 to 10 s at 10 ms cut after a row where a stop leaves
// it (681, 781, 881 or 981 rows) and continued to 10 s: its square wave
// restarts with the continuation and switches again a few roundings before
// 10 s (at 9.9999999999999911 s and so on). The continuation ends with one
// row at 10 s exactly, which holds the state after the switch (the wave's
// new level), in place of the row of the restart there, a few roundings
// before it, which ended the run short of its final time (and, before that,
// came beside the row at 10 s). The rows before it are those of a
// continuation that goes on to 10.5 s, bit for bit.
TEST(StopRows, AnImplicitContinuationEndsWithOneRowAtItsFinalTime) {
  constexpr int kVelmaraVariables = 399;
  constexpr std::size_t kWave = 1 + 330;  // SQW00_1.output, -12 or 12
  const auto folder = [] { return exampleFolder(QStringLiteral("velmara")); };
  const auto settings = [](double final, int runType) {
    return "0 " + real(final) + " 0.01 0.01 1e-06 0.0001 2 0\n0 2 0 0 " +
           QByteArray::number(runType) + " 0 0 0 0 0\n";
  };
  for (const QString &runner : bothRunners()) {
    ModelDirectory whole = folder();
    whole.write(QStringLiteral("_.sim"), settings(10.0, 8));
    const RunOutcome wholeRun = run(runner, whole);
    ASSERT_EQ(wholeRun.exitCode, 0) << wholeRun.out.right(2000).constData();
    const ResultsFile wholeRows =
        readResults(whole.file(QStringLiteral("_.results")), kVelmaraVariables);
    ASSERT_TRUE(wholeRows.ok);
    ASSERT_EQ(wholeRows.records.size(), 1001u);
    for (const std::size_t kept : {681u, 781u, 881u, 981u}) {
      SCOPED_TRACE(runner.toStdString() + ", cut after " + std::to_string(kept) + " rows");
      std::vector<std::vector<std::vector<double>>> continued;
      for (const double final : {10.0, 10.5}) {
        ModelDirectory cut = folder();
        cut.write(QStringLiteral("_.results"),
                  resultsOf(wholeRows.records, kept, kVelmaraVariables));
        cut.write(QStringLiteral("_.sim"), settings(final, 9));
        const RunOutcome outcome = run(runner, cut);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.out.right(2000).constData();
        const ResultsFile r = readResults(cut.file(QStringLiteral("_.results")), kVelmaraVariables);
        ASSERT_TRUE(r.ok);
        continued.push_back(r.records);
      }
      const std::vector<std::vector<double>> &rows = continued[0], &on = continued[1];
      ASSERT_EQ(rows.size(), 1001u);
      ASSERT_EQ(on.size(), 1051u);
      EXPECT_EQ(rows.back()[0], 10.0);
      EXPECT_LT(rows[999][0], 10.0 - 0.005);
      for (std::size_t k = 0; k < 1000; ++k)
        ASSERT_EQ(rows[k], on[k]) << "row " << k << " at " << rows[k][0];
      // The wave switched between the print time before 10 s and 10 s: the
      // row at 10 s holds its new level, that of the next row of the run
      // that goes on.
      EXPECT_NE(on[1000][kWave], on[1001][kWave]);
      EXPECT_EQ(rows.back()[kWave], on[1001][kWave]);
    }
  }
}
