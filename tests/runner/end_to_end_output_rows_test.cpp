// The rows of the example models' results files, end to end under both
// runners, for run settings that vary the start time (after 0, large,
// negative), the final time (a whole number of intervals or not, a few
// roundings after the start), the print interval and the integrator
// (variable step, fixed step with the Runge-Kutta and Adams-Bashforth
// methods) and the discontinuity printout. Each results file is checked
// from its rows alone: strictly increasing times, no two rows closer than
// 1e-9 of the interval, the first row at the start time, the last exactly
// at the final time, and every row in between within the drift of its
// output time, start + k x interval (a fixed-step run's print interval is
// the one rounded to its step). tossvik's rows also hold the level of its
// square wave at their times (a row after a switch the level after it);
// with the printout, times never go back, every output time has its row,
// and a time comes twice only where the README says. Also fixed-step runs
// whose values blow up: they end at the first step that leaves a value that
// is not a number, saved or not, with or without a record, and their files
// are continued with a smaller step; a stored state that is not numbers is
// not continued.
#include "tests/runner/support/runner_test_support.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

using namespace runnertest;

namespace {

constexpr int kVariableStep = 8;
constexpr int kRungeKutta = 8 + 32 + 64;
constexpr int kAdamsBashforth = 8 + 32;

struct RowCase {
  const char *label;
  const char *model;  // an example: tossvik (explicit) or velmara (implicit)
  double start, final, interval;
  int runType;
  double fixedStep = 1e-5;
  // A fixed-step run's print interval rounded to the step it takes (0:
  // the interval itself), and the step its warning names (empty: none).
  double printInterval = 0.0;
  const char *warnedStep = "";
  int printout = 0;      // the discontinuity printout
  double maxStep = 0.0;  // the maximum step (0: the print interval)
};

int variablesOf(const QString &model) { return model == QLatin1String("velmara") ? 399 : 48; }

// A folder of its own with an example's side files.
// (`folder`: the example's folder under examples/, when not the model's
// name.)
ModelDirectory exampleFolder(const QString &model, const QString &folder = QString()) {
  const QString files =
      QStringLiteral(TVK_SOURCE_DIR "/examples/") + (folder.isEmpty() ? model : folder);
  // The library as a link to the built one (not a copy of its 45 MB at
  // every run); the folder is made with a side file in its place.
  ModelDirectory dir(model, files, model, files + "/" + model + "_.sim");
  dir.remove("_.dll");
  if (!QFile::link(QStringLiteral(TVK_BIN_DIR "/") + model + "_.dll", dir.file("_.dll")))
    ADD_FAILURE() << "cannot link the model library";
  return dir;
}

// A run of an example with the run settings of the case (monitor mode 2:
// no "Time =" lines), in a folder of its own.
RunOutcome runCase(const QString &runner, const RowCase &c, ResultsFile *results) {
  const QString model = QString::fromLatin1(c.model);
  ModelDirectory dir = exampleFolder(model);
  auto real = [](double v) { return QByteArray::number(v, 'g', 17); };
  dir.write("_.sim", real(c.start) + " " + real(c.final) + " " + real(c.interval) + " " +
                         real(c.maxStep > 0.0 ? c.maxStep : c.interval) + " 1e-06 " +
                         real(c.fixedStep) + " 4 0\n0 2 " + QByteArray::number(c.printout) + " 0 " +
                         QByteArray::number(c.runType) + " 0 0 0 0 0\n");
  const RunOutcome run = runProgram(runner, {dir.modelPath()}, dir.path());
  *results = readResults(dir.file("_.results"), variablesOf(model));
  return run;
}

// How far the k-th output time may lie from start + k x interval: a
// variable-step run sums its output times, each the last plus the recorded
// interval (10 machine epsilons larger), and rounds once a sum; the DAE
// driver writes a row at a switch instead of a print time within a
// millionth of an interval after it. A fixed-step run counts its steps.
double driftOf(const RowCase &c, double k, double interval) {
  const double magnitude = std::fmax(std::fabs(c.start), std::fabs(c.final));
  if (c.runType != kVariableStep) return 4.0 * DBL_EPSILON * (magnitude + k * interval);
  return 2.0 * (k + 16.0) * DBL_EPSILON * magnitude + 10.0 * k * DBL_EPSILON * interval +
         1e-6 * interval;
}

// tossvik's square wave (SQW00: 0.25 Hz, half a period at each level, -12
// mA, then 12 mA from 0.5 s after the start to 2 s later, and so on every
// 4 s, as the source sums its switching times): the valve current, v[24],
// at time t, for runs shorter than 8.5 s. A row at a switch's own time
// holds the level before it.
double squareWaveAt(const RowCase &c, double t) {
  const double on = c.start + 0.5, off = on + 2.0;
  return (t > on && t <= off) || (t > on + 4.0 && t <= off + 4.0) ? 12.0 : -12.0;
}

// With the discontinuity printout: times never go back; the printout's rows
// come in between, so every output time has a row within its drift
// (rather than being the k-th); a time comes twice only at the start and
// the final time (an explicit model) or on an output time (a timed event
// on a print time; an implicit model's restart just before one).
void expectPrintoutRows(const RowCase &c, const ResultsFile &r) {
  ASSERT_TRUE(r.ok);
  ASSERT_GE(r.records.size(), 2u);
  EXPECT_EQ(r.records.front()[0], c.start);
  EXPECT_EQ(r.records.back()[0], c.final);
  const bool isExplicit = QLatin1String(c.model) == QLatin1String("tossvik");
  int back = 0, twiceElsewhere = 0;
  for (std::size_t k = 1; k < r.records.size(); ++k) {
    const double t = r.records[k][0], before = r.records[k - 1][0];
    if (t < before && back++ == 0)
      ADD_FAILURE() << "row " << k << " at " << t << " after " << before;
    if (t != before) continue;
    if (isExplicit && (t == c.start || t == c.final)) continue;
    const double k0 = std::round((t - c.start) / c.interval);
    if (std::fabs(t - (c.start + k0 * c.interval)) > driftOf(c, k0, c.interval) &&
        twiceElsewhere++ == 0)
      ADD_FAILURE() << "rows " << k - 1 << " and " << k << " both at " << t;
  }
  EXPECT_EQ(back, 0);
  EXPECT_EQ(twiceElsewhere, 0);
  std::size_t next = 0;
  for (double k = 1.0; c.start + k * c.interval < c.final; k += 1.0) {
    const double due = c.start + k * c.interval;
    while (next < r.records.size() && r.records[next][0] < due - driftOf(c, k, c.interval)) ++next;
    ASSERT_LT(next, r.records.size());
    EXPECT_LE(r.records[next][0], due + driftOf(c, k, c.interval)) << "no row for " << due;
  }
}

// tossvik's rows against its square wave, in a variable-step run (a
// fixed-step run knows no events: the step that reaches a switch takes it).
void expectLevels(const RowCase &c, const ResultsFile &r) {
  if (QLatin1String(c.model) != QLatin1String("tossvik") || c.runType != kVariableStep) return;
  int wrong = 0;
  for (std::size_t k = 0; k < r.records.size(); ++k) {
    const double t = r.records[k][0];
    if (r.records[k][25] != squareWaveAt(c, t) && wrong++ == 0)
      ADD_FAILURE() << "row " << k << " at " << t << " holds " << r.records[k][25] << " mA";
  }
  EXPECT_EQ(wrong, 0);
}

// The rows of a run that went ahead, checked against the case.
void expectRows(const RowCase &c, const ResultsFile &r) {
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(static_cast<std::size_t>(r.recordCount), r.records.size());
  ASSERT_GE(r.records.size(), 2u) << "a start and a final row";
  const double interval = c.printInterval > 0.0 ? c.printInterval : c.interval;
  const double span = c.final - c.start;
  EXPECT_EQ(r.records.front()[0], c.start);
  EXPECT_EQ(r.records.back()[0], c.final);
  // Rows closer than this are one time written twice (a span of a few
  // roundings has its two rows that close, and no others).
  const double closest = 1e-9 * std::fmin(interval, span);
  int notIncreasing = 0, tooClose = 0, offTime = 0;
  double worst = 0.0;
  for (std::size_t k = 0; k < r.records.size(); ++k) {
    const double t = r.records[k][0];
    if (k > 0 && !(t > r.records[k - 1][0])) ++notIncreasing;
    if (k > 0 && t - r.records[k - 1][0] < closest) ++tooClose;
    if (k + 1 == r.records.size()) break;
    const double off = std::fabs(t - (c.start + static_cast<double>(k) * interval));
    if (off > driftOf(c, static_cast<double>(k), interval)) {
      if (offTime++ == 0) ADD_FAILURE() << "row " << k << " at " << t << " is " << off << " s off";
    }
    worst = std::fmax(worst, off);
  }
  EXPECT_EQ(notIncreasing, 0);
  EXPECT_EQ(tooClose, 0);
  EXPECT_EQ(offTime, 0) << "worst " << worst << " s";
  // One row per output time: those within the span, then the final time
  // (an output time within the drift of it is it).
  std::size_t expected = 1;
  while (c.start + static_cast<double>(expected) * interval <
         c.final - driftOf(c, static_cast<double>(expected), interval))
    ++expected;
  EXPECT_EQ(r.records.size(), expected + 1);
}

const RowCase kCases[] = {
    // Variable step from a start after 0: the start row once.
    {"tossvik from 7", "tossvik", 7.0, 7.5, 0.1, kVariableStep},
    {"tossvik from 1e6", "tossvik", 1e6, 1000000.5, 0.1, kVariableStep},
    {"tossvik from 1e6 for two roundings", "tossvik", 1e6, 1000000.0000000002, 0.1, kVariableStep},
    {"tossvik from 1e3 at an interval that does not divide the span", "tossvik", 1e3, 1000.5, 0.07,
     kVariableStep},
    {"velmara from 7", "velmara", 7.0, 7.05, 0.01, kVariableStep},
    // velmara's square wave switches at the start plus 2.2 s, here at
    // 9.99999999999997 s, a few roundings before the final time: its
    // restart's record took the place of the final time's, and the run
    // ended without a record at 10 s (221 records, the last at the restart).
    {"velmara from 7.799999999999967 to a switch a few roundings before 10 s", "velmara",
     7.799999999999967, 10.0, 0.01, kVariableStep},
    // Negative times: the final row kept.
    {"tossvik from -1 for 10.5 intervals of 1e-6", "tossvik", -1.0, -0.9999895, 1e-6,
     kVariableStep},
    {"tossvik from -2 for 100 intervals of 1e-6", "tossvik", -2.0, -1.9999, 1e-6, kVariableStep},
    {"tossvik from -0.35 across 0", "tossvik", -0.35, 0.15, 0.07, kVariableStep},
    {"velmara from -1 for 10.5 intervals of 1e-6", "velmara", -1.0, -0.9999895, 1e-6,
     kVariableStep},
    // A final time a few roundings after the start: a start row and a final
    // row.
    {"velmara from 7 for one rounding", "velmara", 7.0, 7.000000000000001, 0.01, kVariableStep},
    {"velmara from 7 for 40 roundings", "velmara", 7.0, 7.0000000000000355, 0.1, kVariableStep},
    {"tossvik from 7 for one rounding", "tossvik", 7.0, 7.000000000000001, 0.01, kVariableStep},
    // Controls from 0.
    {"tossvik from 0", "tossvik", 0.0, 0.3, 0.1, kVariableStep},
    {"velmara from 0", "velmara", 0.0, 0.05, 0.01, kVariableStep},
    // Fixed step: rows at their print times, the last at the final time.
    {"Adams-Bashforth at 1e-5 s over 1 s", "tossvik", 0.0, 1.0, 0.01, kAdamsBashforth},
    {"Runge-Kutta at 1e-5 s from 1e6", "tossvik", 1e6, 1000000.05, 0.01, kRungeKutta},
    {"Adams-Bashforth at 1e-5 s from -1", "tossvik", -1.0, -0.95, 0.01, kAdamsBashforth},
    {"a span of 30,000 steps up to rounding keeps the step", "tossvik", 0.0, 0.30000000000000004,
     0.1, kRungeKutta},
    // (Runge-Kutta at 3 ms is unstable for tossvik: its values are not
    // finite from 0.039 s on, where the run ends.)
    {"step and interval 0.003 to 0.03", "tossvik", 0.0, 0.03, 0.003, kRungeKutta, 0.003},
    {"step and interval 0.003 to 0.05: the step becomes 0.003125", "tossvik", 0.0, 0.05, 0.003,
     kRungeKutta, 0.003, 0.003125, "0.003125"},
    {"a span shorter than the step: one step of the span", "tossvik", 0.0, 1e-6, 0.01, kRungeKutta},
    // A print time the summed output times put a few roundings after the
    // square wave's switch at 0.5 s (and at 2.5 s) holds the level after it
    // (it held the level before), with and without the printout; with it,
    // the row before the switch came after that print time's. The steps
    // may be longer than the interval (10 ms), as in the example.
    {"tossvik at 1 ms across the switch at 0.5 s", "tossvik", 0.0, 0.6, 0.001, kVariableStep, 1e-5,
     0.0, "", 0, 0.01},
    {"tossvik at 4 ms across the switch at 0.5 s", "tossvik", 0.0, 0.6, 0.004, kVariableStep, 1e-5,
     0.0, "", 0, 0.01},
    {"tossvik at 2 ms across both switches", "tossvik", 0.0, 2.6, 0.002, kVariableStep, 1e-5, 0.0,
     "", 0, 0.01},
    {"tossvik at 1 ms across the switch, with the printout", "tossvik", 0.0, 0.6, 0.001,
     kVariableStep, 1e-5, 0.0, "", 1, 0.01},
    {"velmara at 2 ms across its restart at 0.2 s, with the printout", "velmara", 0.0, 0.25, 0.002,
     kVariableStep, 1e-5, 0.0, "", 1},
    // From 0 a rounding is 4.9e-324 s: three of them, and spans of the
    // smallest normal numbers, give their two rows (a not-a-number ended the
    // runs, tossvik's from below 1e-154 s, velmara's from below 1e-306 s).
    {"tossvik from 0 for three roundings", "tossvik", 0.0, 1.5e-323, 0.01, kVariableStep},
    {"velmara from 0 for three roundings", "velmara", 0.0, 1.5e-323, 0.01, kVariableStep},
    {"tossvik from 0 for 1e-200 s", "tossvik", 0.0, 1e-200, 0.01, kVariableStep},
    {"velmara from 0 for 1e-307 s", "velmara", 0.0, 1e-307, 0.01, kVariableStep},
    {"Runge-Kutta from 0 for three roundings", "tossvik", 0.0, 1.5e-323, 0.01, kRungeKutta},
};

void runAllCases(const QString &runner) {
  for (const RowCase &c : kCases) {
    SCOPED_TRACE(c.label);
    ResultsFile r;
    const RunOutcome run = runCase(runner, c, &r);
    EXPECT_EQ(run.exitCode, 0) << run.out.right(1500).constData() << run.err.constData();
    const QByteArray warning =
        QByteArray("   The step size (") + c.warnedStep + ") is not an integer submultiple\n";
    if (*c.warnedStep) {
      EXPECT_TRUE(run.out.contains(warning)) << run.out.right(1500).constData();
    } else {
      EXPECT_FALSE(run.out.contains("is not an integer submultiple"))
          << run.out.right(1500).constData();
    }
    if (c.printout)
      expectPrintoutRows(c, r);
    else
      expectRows(c, r);
    expectLevels(c, r);
  }
}

}  // namespace

TEST(OutputRows, OneRowPerOutputTimeFromAnyStartUnderOXTALRunner) {
  runAllCases(QStringLiteral(TVK_BIN_DIR "/OXTALRunner"));
}

TEST(OutputRows, OneRowPerOutputTimeFromAnyStartUnderOXTALRunner64) {
  runAllCases(QStringLiteral(TVK_BIN_DIR "/OXTALRunner64"));
}

// tossvik to a final time a few roundings after the print time that
// follows a switch of its square wave (at 0.5, 2.5 and 4.5 s; the summed
// print times put that print time 7e-16 to 4e-14 s after the switch), from
// 1e-13 to 5e-12 s after it: the run ends with its row at the final time
// exactly, once, with the level after the switch; the rows before it are
// those of a run that goes on (bit for bit up to the switch; the print
// time's after it holds the same state), the print time's included unless
// the final time lies within the drift of the summed times of it (then the
// final time takes its place). Also with the discontinuity printout. Before,
// from about 2e-13 to 2e-12 s after the print time, the run ended "terminated
// normally" at the print time, without a row at its final time (251 rows to
// 2.500000000001 s at 10 ms, the last at 2.5000000000000138).
TEST(OutputRows, AFinalTimeAFewRoundingsAfterTheRowAfterASwitchHasItsRow) {
  struct Case {
    double switchTime, interval;
    std::vector<double> finals;  // final times as such
    std::vector<double> past;    // and as distances after the print time
    int printout = 0;
  };
  auto tossvikTo = [](double final, double interval, int printout) {
    RowCase c{"", "tossvik", 0.0, final, interval, kVariableStep};
    c.printout = printout;
    return c;
  };
  const Case cases[] = {
      {0.5, 0.05, {0.5000000000005}, {}},
      {0.5, 0.01, {0.5000000000005}, {2e-13}},
      {2.5, 0.01, {2.500000000001}, {1e-13, 2e-13, 2e-12, 5e-12}},
      {2.5, 0.05, {2.500000000001}, {}},
      {4.5, 0.05, {4.500000000001}, {1e-13, 5e-12}},
      {4.5, 0.01, {4.500000000001}, {}},
      {2.5, 0.01, {2.500000000001}, {}, 1},
  };
  for (const QString &runner :
       {QStringLiteral(TVK_BIN_DIR "/OXTALRunner"), QStringLiteral(TVK_BIN_DIR "/OXTALRunner64")}) {
    for (const Case &c : cases) {
      // A run that goes on for another second, and the print time after the
      // switch.
      const RowCase on = tossvikTo(c.switchTime + 1.0, c.interval, c.printout);
      ResultsFile goesOn;
      ASSERT_EQ(runCase(runner, on, &goesOn).exitCode, 0);
      ASSERT_TRUE(goesOn.ok);
      std::size_t after = 0;
      while (after < goesOn.records.size() && !(goesOn.records[after][0] > c.switchTime)) ++after;
      ASSERT_LT(after, goesOn.records.size());
      const double printTime = goesOn.records[after][0];
      ASSERT_LT(printTime, c.switchTime + 1e-13);
      std::vector<double> finals = c.finals;
      for (double past : c.past) finals.push_back(printTime + past);
      for (double final : finals) {
        SCOPED_TRACE(runner.toStdString() + ": to " +
                     QByteArray::number(final, 'g', 17).toStdString() + " at " +
                     std::to_string(c.interval) + (c.printout ? ", printout" : ""));
        const RowCase rc = tossvikTo(final, c.interval, c.printout);
        ResultsFile r;
        const RunOutcome run = runCase(runner, rc, &r);
        EXPECT_EQ(run.exitCode, 0) << run.out.right(1500).constData() << run.err.constData();
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(static_cast<std::size_t>(r.recordCount), r.records.size());
        ASSERT_GE(r.records.size(), 2u);
        EXPECT_EQ(r.records.back()[0], final);
        EXPECT_LT(r.records[r.records.size() - 2][0], final) << "two rows at the final time";
        EXPECT_EQ(r.records.back()[25], squareWaveAt(rc, final)) << "the level at the end";
        expectLevels(rc, r);
        if (c.printout) {
          // The printout's rows come in between (two at the start); the
          // rows of the print times are those of the run that goes on.
          expectPrintoutRows(rc, r);
          continue;
        }
        for (std::size_t k = 1; k < r.records.size(); ++k)
          ASSERT_GT(r.records[k][0], r.records[k - 1][0]) << "row " << k;
        // The summed print times' drift: k + 16 roundings over k intervals
        // (the README's rule).
        const double k = std::round(printTime / c.interval);
        const double drift = (k + 16.0) * DBL_EPSILON * final;
        const std::size_t before = final - printTime > drift ? after + 1 : after;
        ASSERT_EQ(r.records.size(), before + 1);
        for (std::size_t j = 0; j < before; ++j) {
          if (j < after) {
            ASSERT_EQ(r.records[j], goesOn.records[j]) << "row " << j;
            continue;
          }
          ASSERT_EQ(r.records[j][0], goesOn.records[j][0]);
          for (std::size_t i = 1; i < r.records[j].size(); ++i)
            EXPECT_NEAR(r.records[j][i], goesOn.records[j][i],
                        1e-6 * (1.0 + std::fabs(goesOn.records[j][i])))
                << "variable " << i - 1 << " at " << r.records[j][0];
        }
      }
    }
  }
}

// A final time equal to the start is refused at the start, with a line, and
// leaves no results.
TEST(OutputRows, AFinalTimeEqualToTheStartIsRefused) {
  for (const QString &runner :
       {QStringLiteral(TVK_BIN_DIR "/OXTALRunner"), QStringLiteral(TVK_BIN_DIR "/OXTALRunner64")}) {
    SCOPED_TRACE(runner.toStdString());
    for (const int runType : {kVariableStep, kRungeKutta}) {
      SCOPED_TRACE(runType);
      const RowCase c{"", "tossvik", 7.0, 7.0, 0.01, runType};
      ResultsFile r;
      const RunOutcome run = runCase(runner, c, &r);
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_TRUE(run.out.contains("Simulation end time is not after simulation start time\n") ||
                  run.err.contains("Simulation end time is not after simulation start time\n"))
          << run.out.right(800).constData() << run.err.constData();
      EXPECT_EQ(r.recordCount, 0);
    }
  }
}

namespace {

// The line after the one naming a value that is not a finite number, where
// a fixed-step run stops (a regular expression, of the step and the
// method's words as regular expressions).
QString stopLine(const QString &step, const QString &method) {
  return QStringLiteral(
             "The run is stopped: the fixed step \\(%1 s\\) may be too large for the %2, whose "
             "values then grow without bound\\. The rows before this time are kept, but the "
             "last of them may already be far off, as such values grow for many steps before "
             "they are no longer numbers: continue the results file from the last of them with "
             "a smaller step only where its values are still right, otherwise run the model "
             "again with a smaller step\\.\n")
      .arg(step, method);
}

}  // namespace

// A fixed-step run of tossvik whose values blow up (the integrators have no
// error control): Adams-Bashforth of order 4 at 0.1 ms, of order 1 at 1 ms,
// and Runge-Kutta of order 4 at 10 ms. The run ends at the first step that
// leaves a value that is not a finite number, as a variable-step run ends
// at such a record: exit status 1, the line naming the variable and the
// time, the one saying that the step may be too large for the method and
// that the rows before may already be far off, and the records before it
// counted, each a number (one per print time). The file is then continued
// (run type 41) with the example's step, Adams-Bashforth of order 4 at
// 0.01 ms, to 1 s: one record per print time, all numbers. (Before, such a
// run wrote records of NaN to its end, ended "terminated normally" with
// status 0, and its continuation was refused.)
TEST(OutputRows, AFixedStepRunWhoseValuesAreNotFiniteEndsAtTheFirstSuchRecord) {
  struct Case {
    const char *label;
    int runType, order;
    double step;
    const char *method;
    bool continued;  // the file continued with a smaller step
  };
  const Case cases[] = {
      {"Adams-Bashforth of order 4 at 0.1 ms", kAdamsBashforth, 4, 1e-4,
       "Adams-Bashforth method of order 4", false},
      {"Adams-Bashforth of order 1 at 1 ms", kAdamsBashforth, 1, 1e-3,
       "Adams-Bashforth method of order 1", true},
      {"Runge-Kutta of order 4 at 10 ms", kRungeKutta, 4, 1e-2, "Runge-Kutta method of order 4",
       false},
  };
  auto real = [](double v) { return QByteArray::number(v, 'g', 17); };
  auto sim = [&](double final, double step, int order, int runType) {
    return "0 " + real(final) + " 0.01 0.01 1e-06 " + real(step) + " " + QByteArray::number(order) +
           " 0\n0 1 0 0 " + QByteArray::number(runType) + " 0 0 0 0 0\n";
  };
  for (const QString &runner :
       {QStringLiteral(TVK_BIN_DIR "/OXTALRunner"), QStringLiteral(TVK_BIN_DIR "/OXTALRunner64")}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(runner.toStdString() + ": " + c.label);
      ModelDirectory dir = exampleFolder(QStringLiteral("tossvik"));
      dir.write(QStringLiteral("_.sim"), sim(4.0, c.step, c.order, c.runType));
      const RunOutcome run = runProgram(runner, {dir.modelPath()}, dir.path());
      const QString text = QString::fromLocal8Bit(run.out + run.err);
      EXPECT_EQ(run.exitCode, 1) << text.right(1500).toStdString();
      EXPECT_FALSE(text.contains(QStringLiteral("terminated normally")));
      const QRegularExpression line(
          QStringLiteral("At t=(\\S+) the variable (\\S+) \\(number \\d+ of the variable list\\) "
                         "is (nan|inf|-inf), not a finite number\\.\n") +
          stopLine(QRegularExpression::escape(QString::number(c.step)),
                   QString::fromLatin1(c.method)));
      const QRegularExpressionMatch match = line.match(text);
      ASSERT_TRUE(match.hasMatch()) << text.right(1500).toStdString();
      const ResultsFile r = readResults(dir.file(QStringLiteral("_.results")), 48);
      ASSERT_TRUE(r.ok);
      ASSERT_EQ(static_cast<std::size_t>(r.recordCount), r.records.size());
      ASSERT_GE(r.records.size(), 2u);
      for (std::size_t k = 0; k < r.records.size(); ++k) {
        EXPECT_NEAR(r.records[k][0], 0.01 * static_cast<double>(k), 1e-12) << "record " << k;
        for (double value : r.records[k])
          ASSERT_TRUE(std::isfinite(value)) << "record " << k << " at " << r.records[k][0];
      }
      // The line's time is that of a step after the last record, up to the
      // print time after it.
      EXPECT_GT(match.captured(1).toDouble(), r.records.back()[0]);
      EXPECT_LE(match.captured(1).toDouble(), r.records.back()[0] + 0.01 + 1e-12);
      if (!c.continued) continue;

      dir.write(QStringLiteral("_.sim"), sim(1.0, 1e-5, 4, kAdamsBashforth + 1));
      const RunOutcome continued = runProgram(runner, {dir.modelPath()}, dir.path());
      ASSERT_EQ(continued.exitCode, 0) << (continued.out + continued.err).right(1500).constData();
      const ResultsFile whole = readResults(dir.file(QStringLiteral("_.results")), 48);
      ASSERT_TRUE(whole.ok);
      ASSERT_EQ(whole.records.size(), 101u);
      for (std::size_t k = 0; k < whole.records.size(); ++k) {
        if (k < r.records.size()) {
          EXPECT_EQ(whole.records[k], r.records[k]) << "record " << k;
        }
        EXPECT_NEAR(whole.records[k][0], 0.01 * static_cast<double>(k), 1e-12) << "record " << k;
        for (double value : whole.records[k])
          ASSERT_TRUE(std::isfinite(value)) << "record " << k << " at " << whole.records[k][0];
      }
      EXPECT_EQ(whole.records.back()[0], 1.0);
    }
  }
}

namespace {

// The own model's oscillator (examples/own_model): 2 kg on a spring of
// 800 N/m, omega = 20 rad/s. Runge-Kutta of order 4 at 0.5 s (omega h = 10,
// far outside its stability interval of omega h < 2.83) multiplies its
// state by about 400 a step, and its values are no longer numbers after
// about 120 steps (60 s).
constexpr int kOscillatorVariables = 7;
constexpr int kOscillatorRungeKutta = kRungeKutta;

ModelDirectory oscillatorFolder() {
  return exampleFolder(QStringLiteral("oscillator"), QStringLiteral("own_model"));
}

// The .ssf and the .vl saving only the spring rate and the fixed point, two
// constants (variables 5 and 7), or every variable.
void saveOscillatorVariables(const ModelDirectory &dir, bool constantsOnly) {
  const char *titles[kOscillatorVariables] = {
      "MASS01 instance 1 velocity [m/s]",       "MASS01 instance 1 displacement [m]",
      "MASS01 instance 1 acceleration [m/s/s]", "SPR000A instance 1 spring deflection [m]",
      "SPR000A instance 1 spring rate [N/m]",   "MASS01 instance 1 force [N]",
      "_FIXED instance 1 fixed point [m]"};
  const char *paths[kOscillatorVariables] = {
      "MASS01_1.velocity", "MASS01_1.displacement", "MASS01_1.acceleration", "SPR000A_1.deflection",
      "SPR000A_1.rate",    "MASS01_1.force",        "FIXED_1.position"};
  QByteArray flags;
  QByteArray list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VL checksum=\"0\">\n";
  for (int j = 0; j < kOscillatorVariables; ++j) {
    const QByteArray saved = !constantsOnly || j == 4 || j == 6 ? "1" : "0";
    flags += saved + " " + titles[j] + "\n";
    list += QByteArray("  <VAR Data_Path=\"") + paths[j] + "\" HIDDEN=\"0\" SAVE_VALUE=\"" + saved +
            "\"/>\n";
  }
  dir.write(QStringLiteral("_.ssf"), flags);
  dir.write(QStringLiteral("_.vl"), list + "</VL>\n");
}

QByteArray oscillatorSim(double final, double interval, double step, int runType) {
  auto real = [](double v) { return QByteArray::number(v, 'g', 17); };
  return "0 " + real(final) + " " + real(interval) + " " + real(interval) + " 1e-09 " + real(step) +
         " 4 0\n0 2 0 0 " + QByteArray::number(runType) + " 0 0 0 0 0\n";
}

}  // namespace

// The oscillator's fixed-step run that blows up (Runge-Kutta of order 4 at
// 0.5 s, 0 to 200 s) ends at the end of the first step that leaves a value
// that is not a finite number, whatever the run saves and whether or not
// the step writes a record: with a record every step or every tenth step,
// every variable saved or only the two constants. Each run ends at the same
// step, the one where the run that saves every variable at every step
// ends, with exit status 1, the lines, and its records before it counted,
// each a number, with the record of all variables after them (a saved
// subset) numbers too. (Before, the runs that saved only the constants
// ended "terminated normally" with exit status 0 and 401 or 41 records,
// the record of all variables after them NaN, and a continuation went on
// from it; with every variable saved and a record every tenth step the run
// ended at the next record's time.)
TEST(OutputRows, AFixedStepRunEndsAtTheFirstStepThatLeavesAValueThatIsNotFinite) {
  const struct {
    const char *label;
    double interval;
    bool constantsOnly;
  } cases[] = {
      {"a record every step, every variable saved (the reference)", 0.5, false},
      {"a record every step, only constants saved", 0.5, true},
      {"a record every tenth step, every variable saved", 5.0, false},
      {"a record every tenth step, only constants saved", 5.0, true},
  };
  const QRegularExpression line(
      QStringLiteral("At t=(\\S+) the variable (\\S+) \\(number \\d+ of the variable list\\) "
                     "is (nan|inf|-inf), not a finite number\\.\n") +
      stopLine(QStringLiteral("0\\.5"), QStringLiteral("Runge-Kutta method of order 4")));
  for (const QString &runner :
       {QStringLiteral(TVK_BIN_DIR "/OXTALRunner"), QStringLiteral(TVK_BIN_DIR "/OXTALRunner64")}) {
    QString reference;  // the time of the step where the runs end
    for (const auto &c : cases) {
      SCOPED_TRACE(runner.toStdString() + ": " + c.label);
      ModelDirectory dir = oscillatorFolder();
      saveOscillatorVariables(dir, c.constantsOnly);
      dir.write(QStringLiteral("_.sim"),
                oscillatorSim(200.0, c.interval, 0.5, kOscillatorRungeKutta));
      const RunOutcome run = runProgram(runner, {dir.modelPath()}, dir.path());
      const QString text = QString::fromLocal8Bit(run.out + run.err);
      EXPECT_EQ(run.exitCode, 1) << text.right(1500).toStdString();
      EXPECT_FALSE(text.contains(QStringLiteral("terminated normally")));
      const QRegularExpressionMatch match = line.match(text);
      ASSERT_TRUE(match.hasMatch()) << text.right(1500).toStdString();
      const QString at = match.captured(1);
      if (reference.isEmpty()) reference = at;
      EXPECT_EQ(at, reference);
      const double t = at.toDouble();
      EXPECT_EQ(std::fmod(t, 0.5), 0.0) << "the end of a step";
      EXPECT_GT(t, 10.0);
      EXPECT_LT(t, 200.0);
      const ResultsFile r =
          readResults(dir.file(QStringLiteral("_.results")), kOscillatorVariables);
      ASSERT_TRUE(r.ok);
      ASSERT_EQ(static_cast<std::size_t>(r.recordCount), r.records.size());
      ASSERT_GE(r.records.size(), 2u);
      for (std::size_t k = 0; k < r.records.size(); ++k) {
        EXPECT_NEAR(r.records[k][0], c.interval * static_cast<double>(k), 1e-9) << "record " << k;
        for (double value : r.records[k])
          ASSERT_TRUE(std::isfinite(value)) << "record " << k << " at " << r.records[k][0];
      }
      EXPECT_LT(r.records.back()[0], t);
      EXPECT_GE(r.records.back()[0] + c.interval, t);
      if (c.constantsOnly) {
        ASSERT_EQ(r.trailing.size(), 1u + kOscillatorVariables) << "the record of all variables";
        EXPECT_EQ(r.trailing[0], r.records.back()[0]);
        for (double value : r.trailing) EXPECT_TRUE(std::isfinite(value)) << value;
      } else {
        EXPECT_TRUE(r.trailing.empty());
      }
    }
  }
}

// A stored file whose state, the record of all variables of its last
// counted row (the row itself when every variable is saved), holds a value
// that is not a finite number, as a fixed-step run that went on past such
// values left it: neither runner continues it (run type 9, or 105, a
// fixed-step continuation) or starts from its final values (run type 10).
// The run is refused with the line naming the file and the variable and
// exit status 1, and the file is left as it was. (Before, the continuation
// ran on from that state, exit status 0.)
TEST(OutputRows, AStoredStateThatIsNotFiniteIsNotContinued) {
  struct Stored {
    const char *label;
    bool constantsOnly;
    int variable;  // the index of the value made not a number
    double value;
    const char *named;
  };
  const Stored stored[] = {
      {"every variable saved, the velocity not a number", false, 0, std::nan(""),
       "MASS01_1.velocity (number 1 of the variable list) is nan"},
      {"only constants saved, the acceleration infinite", true, 2, -HUGE_VAL,
       "MASS01_1.acceleration (number 3 of the variable list) is -inf"},
  };
  for (const Stored &s : stored) {
    // A run that ends in numbers (Runge-Kutta at 10 ms, 0 to 1 s), whose
    // last state is then made what the run left.
    ModelDirectory first = oscillatorFolder();
    saveOscillatorVariables(first, s.constantsOnly);
    first.write(QStringLiteral("_.sim"), oscillatorSim(1.0, 0.01, 0.01, kOscillatorRungeKutta));
    const RunOutcome run =
        runProgram(QStringLiteral(TVK_BIN_DIR "/OXTALRunner"), {first.modelPath()}, first.path());
    ASSERT_EQ(run.exitCode, 0) << (run.out + run.err).right(1500).constData();
    QByteArray bytes = readFile(first.file(QStringLiteral("_.results")));
    const ResultsFile r =
        readResults(first.file(QStringLiteral("_.results")), kOscillatorVariables);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.records.size(), 101u);
    // The state is what the file ends with: the record of all variables
    // after the last row, or the last row itself.
    const qsizetype state = bytes.size() - 8 * (1 + kOscillatorVariables);
    std::memcpy(bytes.data() + state + 8 * (1 + s.variable), &s.value, sizeof s.value);
    for (const int runType : {9, kOscillatorRungeKutta + 1, 10}) {
      for (const QString &runner : {QStringLiteral(TVK_BIN_DIR "/OXTALRunner"),
                                    QStringLiteral(TVK_BIN_DIR "/OXTALRunner64")}) {
        SCOPED_TRACE(runner.toStdString() + ": " + s.label + ", run type " +
                     std::to_string(runType));
        ModelDirectory dir = oscillatorFolder();
        saveOscillatorVariables(dir, s.constantsOnly);
        dir.write(QStringLiteral("_.results"), bytes);
        dir.write(QStringLiteral("_.sim"), oscillatorSim(2.0, 0.01, 0.001, runType));
        const RunOutcome refused = runProgram(runner, {dir.modelPath()}, dir.path());
        const QString text = QString::fromLocal8Bit(refused.out + refused.err);
        EXPECT_EQ(refused.exitCode, 1) << text.right(1500).toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("terminated normally")));
        const QRegularExpression refusal(
            QStringLiteral("The results file '[^']*oscillator_\\.results' holds a value that is "
                           "not a finite number in the record of all variables of its last "
                           "counted row: the variable ") +
            QRegularExpression::escape(QString::fromLatin1(s.named)));
        EXPECT_TRUE(refusal.match(text).hasMatch()) << text.right(1500).toStdString();
        EXPECT_EQ(readFile(dir.file(QStringLiteral("_.results"))), bytes);
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("oscillator_.results*")}, QDir::Files),
                  QStringList{QStringLiteral("oscillator_.results")});
      }
    }
  }
}
