// Runs that start from a previous results file (continuation, old final
// values), fixed-step runs, and the results-file size limit, with the real
// OXTALRunner on the fixture model.
#include "tests/runner/support/runner_test_support.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace runnertest;

namespace {

// Saved variables per record of the fixture. A stored record is the time followed by these four
// values, so 5 doubles or 40 bytes; the size checks below rely on that.
constexpr int kVariables = 4;

// Writes the 18 values of a run settings file: eight on the first line, ten on the second. The run
// type is the fifth value of the second line and is built from summed flags: 8 + 1 continues a
// results file, 8 + 2 takes old final values, 8 + 32 runs with a fixed step. For example
// simText(0, 1, 9) gives "0 1 0.01 0.01 1e-06 0.001 4 0" and "0 1 0 0 9 0 0 0 0 0".
QByteArray simText(double start, double final, int runType, double fixedStep = 0.001,
                   int order = 4) {
  return QByteArray::number(start) + " " + QByteArray::number(final) + " 0.01 0.01 1e-06 " +
         QByteArray::number(fixedStep) + " " + QByteArray::number(order) + " 0\n0 1 0 0 " +
         QByteArray::number(runType) + " 0 0 0 0 0\n";
}

// Records of the fixture from t = 0 in steps of 0.01 follow y(t).
template <typename Solution>
void expectRecords(const ResultsFile &r, int count, Solution y, double k,
                   double tolerance = 1e-10) {
  // These three checks must come before the loop, which indexes r.records up to count. A failing
  // ASSERT leaves only this helper; the calling test goes on.
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.variableField, kVariables);
  ASSERT_EQ(r.recordCount, count);
  for (int i = 0; i < count; ++i) {
    const auto &rec = r.records[static_cast<std::size_t>(i)];
    // Computed from the index, not summed up, so that rounding errors do not accumulate over the
    // records.
    const double t = i * 0.01;
    ASSERT_NEAR(rec[0], t, 1e-12) << "record " << i;
    // The tolerance is relative. With y = exp(-2 t) at t = 2 the expected value is about 0.018, so
    // the default 1e-10 allows an error of only about 1.8e-12.
    EXPECT_NEAR(rec[1], y(t), tolerance * std::fabs(y(t))) << "record " << i;
    // k is a constant that is stored, not integrated, so it must match exactly.
    EXPECT_EQ(rec[3], k) << "record " << i;
    EXPECT_NEAR(rec[4], k * t, 1e-12) << "record " << i;
  }
}

// Runs the fixture with its own settings and leaves a results file that ends at t = 1, the
// starting point for the tests that need a previous run.
void runFirstPart(const ModelDirectory &dir) {
  const RunOutcome run = runRunner({dir.modelPath()}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.out.constData();
}

}  // namespace

TEST(EndToEndContinuation, ContinuationAppendsToThePreviousResults) {
  ModelDirectory dir;
  runFirstPart(dir);
  // The start time stays 0 although the run resumes at t = 1: the stored file decides where a
  // continuation begins. Its 101 records and 100 new ones make the 201 expected below.
  dir.write("_.sim", simText(0, 2, 8 + 1));
  const RunOutcome run = runRunner({dir.modelPath()}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.out.constData();
  // The repeated point at t = 1 is not stored again.
  expectRecords(
      readResults(dir.file("_.results"), kVariables), 201, [](double t) { return decay(1, 2, t); },
      2.0);
  // The header of 8 bytes plus 201 records of 5 doubles, 8048 bytes; a repeated or half-written
  // record would change the size.
  EXPECT_EQ(QFileInfo(dir.file("_.results")).size(), 8 + 201 * 5 * 8);
}

// Both builds say so in one line, and run from the start time.
TEST(EndToEndContinuation, ContinuationWithoutAPreviousFileIsAnOrdinaryRun) {
  for (const QString &runner : {runnerPath(), otherRunnerPath()}) {
    SCOPED_TRACE(runner.toStdString());
    // An empty batch stands for a run without -batch.
    for (const QByteArray batch : {QByteArray(), QByteArray("2")}) {
      SCOPED_TRACE(batch.constData());
      ModelDirectory dir;
      dir.write("_.sim", simText(0, 1, 8 + 1));
      QStringList arguments{dir.modelPath()};
      QByteArray results = "decay_.results";
      if (!batch.isEmpty()) {
        // Only these three files carry the batch number; the run settings and the save flags are
        // read under their plain names.
        for (const char *suffix : {"_.param", "_.data", "_.vl"})
          ASSERT_TRUE(QFile::copy(dir.file(suffix), dir.file(suffix + QString('.') + batch)));
        arguments << "-batch" << batch;
        results += "." + batch;
      }
      const RunOutcome run = runProgram(runner, arguments, dir.path());
      ASSERT_EQ(run.exitCode, 0) << run.out.constData();
      // Counted, not just searched for, so that a message printed twice fails as well.
      EXPECT_EQ(run.out.count("No results file " + results +
                              " to continue: the run starts at the start time of the run "
                              "settings.\n"),
                1)
          << run.out.constData();
      expectRecords(
          readResults(dir.path() + "/" + results, kVariables), 101,
          [](double t) { return decay(1, 2, t); }, 2.0);
    }
  }
}

// The state and the fixed variable take their last stored values: y starts
// at exp(-2) and k stays 2 although the data file now says 5.
TEST(EndToEndContinuation, OldFinalValuesStartFromTheLastStoredPoint) {
  ModelDirectory dir;
  runFirstPart(dir);
  // Changed only after the first run, so the stored k (2) and the k in the data file (5) differ
  // and the records show which one was used.
  dir.setDataLine(1, "5");
  dir.write("_.sim", simText(0, 1, 8 + 2));
  const RunOutcome run = runRunner({dir.modelPath()}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.out.constData();
  // Time starts again at 0 while the values carry on: the first record holds exp(-2), about 0.135,
  // and the last exp(-4), about 0.018. The count of 101 shows that the old records were replaced,
  // not extended.
  expectRecords(
      readResults(dir.file("_.results"), kVariables), 101,
      [](double t) { return decay(std::exp(-2.0), 2, t); }, 2.0);
}

TEST(EndToEndContinuation, StoredFilesThatCannotServeAreLeftAlone) {
  struct Case {
    const char *label;
    int runType;
    QByteArray stored;  // empty: no file
    bool subsetNow;
    std::vector<QByteArray> out;
  };
  // Builds a results file in memory: the record count, the variable field, then zero-filled
  // doubles. file(2, 4, 10) is consistent, two records of time plus 4 values; file(3, 4, 10)
  // claims three records, which would need 15 doubles.
  auto file = [](std::int32_t count, std::int32_t field, int doubles) {
    QByteArray bytes(8 + doubles * 8, '\0');
    std::memcpy(bytes.data(), &count, 4);
    std::memcpy(bytes.data() + 4, &field, 4);
    return bytes;
  };
  const Case cases[] = {
      {"old final values without a file",
       8 + 2,
       QByteArray(),
       false,
       {"Result file cannot be opened, old values cannot be initialized.\n",
        "Failed to initialize model for continuation run\n"}},
      {"old final values from a file without records",
       8 + 2,
       file(0, 4, 0),
       false,
       {"No final values found, old values cannot be initialized.\n",
        "Failed to initialize model for continuation run\n"}},
      {"old final values from a file of 6 variables",
       8 + 2,
       file(1, 6, 7),
       false,
       {"Number of variables in result file does not match with model, old values cannot be "
        "initialized.\n",
        "Failed to initialize model for continuation run\n"}},
      {"continuation of a file saving all variables into a subset",
       8 + 1,
       file(2, 4, 10),
       true,
       {"The results file 'decay_.results' cannot be continued: it stores 4 variables (field 4), "
        "this run saves "
        "3 of 4. The file is left as it is.\n",
        "Initialization failed.\n", "Initialization of model failed\n"}},
      {"continuation of a file whose count passes its end",
       8 + 1,
       file(3, 4, 10),
       false,
       {"The results file 'decay_.results' cannot be continued: its record count 3 does not fit "
        "its size.\n",
        "Initialization of model failed\n"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    ModelDirectory dir;
    if (!c.stored.isEmpty()) dir.write("_.results", c.stored);
    // Both files must drop the same variable. If only one changed, the run would be refused
    // because the saved sets differ, before the stored file mattered.
    if (c.subsetNow) {
      QByteArray vl = readFile(dir.file("_.vl"));
      vl.replace("rate_of_change\" HIDDEN=\"0\" SAVE_VALUE=\"1\"",
                 "rate_of_change\" HIDDEN=\"0\" SAVE_VALUE=\"0\"");
      dir.write("_.vl", vl);
      QByteArray ssf = readFile(dir.file("_.ssf"));
      ssf.replace("1 DECAY instance 1 rate of change", "0 DECAY instance 1 rate of change");
      dir.write("_.ssf", ssf);
    }
    dir.write("_.sim", simText(0, 2, c.runType));
    const RunOutcome run = runRunner({dir.modelPath()}, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    // Each search starts where the previous message was found, so the messages must appear in the
    // listed order.
    qsizetype at = 0;
    for (const QByteArray &part : c.out) {
      at = run.out.indexOf(part, at);
      EXPECT_GE(at, 0) << part.constData() << "\nin:\n" << run.out.constData();
    }
    EXPECT_EQ(readFile(dir.file("_.results")), c.stored);
    // An empty file would also compare equal to the empty array above, so its absence is checked
    // separately.
    if (c.stored.isEmpty()) {
      EXPECT_FALSE(QFileInfo::exists(dir.file("_.results")));
    }
  }
}

// The explicit Euler method (order 1) gives y_n = (1 - k h)^n exactly; the
// classical Runge-Kutta method (order 4) follows exp(-k t) closely.
TEST(EndToEndContinuation, FixedStepRunsUseTheSettingsStepAndOrder) {
  {
    ModelDirectory dir;
    dir.write("_.sim", simText(0, 1, 8 + 32, 0.001, 1));
    const RunOutcome run = runRunner({dir.modelPath()}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.out.constData();
    // Rounding gives the whole number of steps even where t / 0.001 is not exact. At t = 0.01 ten
    // steps give 0.998^10, about 0.980179, against 0.980199 for the exact solution, so the
    // tolerance of 1e-12 tells Euler from a higher order.
    expectRecords(
        readResults(dir.file("_.results"), kVariables), 101,
        [](double t) { return std::pow(1.0 - 2.0 * 0.001, std::round(t / 0.001)); }, 2.0, 1e-12);
  }
  {
    ModelDirectory dir;
    dir.write("_.sim", simText(0, 1, 8 + 32, 0.001, 4));
    const RunOutcome run = runRunner({dir.modelPath()}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.out.constData();
    // With k h = 0.002 the method's relative error is about (k h)^5 / 120 = 2.7e-16 a step, or
    // 2.7e-13 over 1000 steps, which stays within 1e-12.
    expectRecords(
        readResults(dir.file("_.results"), kVariables), 101,
        [](double t) { return decay(1, 2, t); }, 2.0, 1e-12);
  }
  // A library with only the older fixed-step entry: a continuation-mode
  // run is warned about before the set-up call.
  ModelDirectory dir("decay", "decay_oldfixedstep_");
  // Fixed step and continuation together. The directory holds no results file yet, so the run
  // still starts at 0 and gives 101 records.
  dir.write("_.sim", simText(0, 1, 8 + 32 + 1, 0.001, 4));
  const RunOutcome run = runRunner({dir.modelPath()}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.out.constData();
  const QByteArray warning =
      "The simulation, entering in continuation run mode or use old final values mode, "
      "might lead to erroneous results.\nRecompile the system with this version of Orvel "
      "Tavrik(Orvel Kolvex) to solve this.\n";
  const qsizetype warned = run.out.indexOf(warning);
  ASSERT_GE(warned, 0) << run.out.constData();
  // Also fails when the run never prints its first time, since indexOf then returns -1.
  EXPECT_LT(warned, run.out.indexOf("Time = 0\n"));
  expectRecords(
      readResults(dir.file("_.results"), kVariables), 101, [](double t) { return decay(1, 2, t); },
      2.0, 1e-12);
}

// A continuation over a (sparse) file just below the size limit: the first
// flush would reach the limit, so the run is stopped and the file keeps its
// records and its count.
TEST(EndToEndContinuation, ResultsFileSizeLimitStopsTheRun) {
  // The limits need 64 bits: 2 GiB is already one more than the largest 32-bit signed integer.
  struct Case {
    const char *label;
    bool extended;
    std::int64_t limit;
    QByteArray limitText;
  } cases[] = {
      {"2 GiB", false, std::int64_t{2} << 30, "The results file exceeds the 2 GigaBytes limit.\n"},
      {"6 GiB with LIMIT_EXTENDED", true, std::int64_t{6} << 30,
       "The results file exceeds the 6 GigaBytes limit.\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    ModelDirectory dir;
    const std::int64_t recordBytes = (kVariables + 1) * 8;
    // Room for 50 more records, not for a flush of 100.
    const auto records = static_cast<std::int32_t>((c.limit - 8 - 50 * recordBytes) / recordBytes);
    // The last record holds t = 1 and y = exp(-2), the state from which the continuation starts.
    ASSERT_TRUE(writeSparseResults(dir.file("_.results"), records, 1.0, std::exp(-2.0)));
    const std::int64_t size = QFileInfo(dir.file("_.results")).size();
    dir.write("_.sim", simText(0, 3, 8 + 1));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed first so that a setting inherited from the caller cannot raise the limit of the 2
    // GiB case. In the other case an empty value is enough to extend it.
    env.remove("LIMIT_EXTENDED");
    if (c.extended) env.insert("LIMIT_EXTENDED", "");
    const RunOutcome run = runRunner({dir.modelPath()}, dir.path(), env);
    EXPECT_EQ(run.exitCode, 1);
    const QByteArray report =
        "Interrupt of simulation requested\nThe simulation has been stopped before\n" +
        c.limitText +
        "To avoid this problem, reduce the number of saved variables\nor increase the "
        "print interval.\n";
    EXPECT_EQ(run.out.count(report), 1) << run.out.right(2000).constData();
    EXPECT_TRUE(run.out.contains("Simulation aborted because of failure.\n"));
    // A hundred new records at 0.01 reach t = 2, so the stop has to come well before 2.5 and the
    // end time of 3.
    EXPECT_FALSE(run.out.contains("Time = 2.5"));
    EXPECT_EQ(run.err, "Orvel Tavrik model decay did an abnormal exit!\n");
    // Neither the size nor the header may change: the refused flush must not leave part of its
    // records or a raised count behind.
    EXPECT_EQ(QFileInfo(dir.file("_.results")).size(), size);
    std::int32_t count = 0;
    std::int32_t field = 0;
    ASSERT_TRUE(readResultsHeader(dir.file("_.results"), count, field));
    EXPECT_EQ(count, records);
    EXPECT_EQ(field, kVariables);
  }
}
