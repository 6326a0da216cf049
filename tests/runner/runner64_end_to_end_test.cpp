// OXTALRunner64 on the fixture model library in temporary model directories:
// the run of the other build with this build's wording, side files through
// the outside readers, co-simulation counts, and the results-file limit
// switch. Results files are read back and compared with y0 exp(-k t) and
// with the other build's, byte for byte.
#include "tests/runner/support/runner_test_support.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using namespace runnertest;

namespace {

constexpr int kVariables = 4;

QByteArray simText(double start, double final, int runType) {
  return QByteArray::number(start) + " " + QByteArray::number(final) +
         " 0.01 0.01 1e-06 0.001 4 0\n0 1 0 0 " + QByteArray::number(runType) + " 0 0 0 0 0\n";
}

}  // namespace

// Both builds run the same model directory to the same results file; this
// one prints its own product wording. With a batch whose variable list is
// missing, the "ref" list serves.
TEST(EndToEnd64, RunsTheModelAsTheOtherBuildDoes) {
  struct Case {
    const char *label;
    bool batch;
  } cases[] = {{"no batch", false}, {"batch 3 with only the ref variable list", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    ModelDirectory dir64;
    ModelDirectory dir32;
    QStringList arguments64{dir64.modelPath()};
    QStringList arguments32{dir32.modelPath()};
    double k = 2.0;
    if (c.batch) {
      for (const ModelDirectory *dir : {&dir64, &dir32}) {
        QFile::copy(dir->file("_.param"), dir->file("_.param.3"));
        dir->setDataLine(1, "3", "_.data.3");
      }
      QFile::copy(dir32.file("_.vl"), dir32.file("_.vl.3"));  // the other build requires it
      arguments64 << "-batch"
                  << "3";
      arguments32 << "-batch"
                  << "3";
      k = 3.0;
    }
    const RunOutcome run = runRunner(arguments64, dir64.path());
    ASSERT_EQ(run.exitCode, 0) << run.out.constData() << run.err.constData();
    const QStringList lines = run.outLines();
    ASSERT_GE(lines.size(), 5);
    int at = 0;
    EXPECT_EQ(lines[at++], "Model:     decay");
    EXPECT_EQ(lines[at++], "Directory: " + dir64.path());
    if (c.batch) {
      EXPECT_EQ(lines[at++], "Batch number: 3");
    }
    EXPECT_EQ(lines[at++], "Instantiating a system with 1 unknowns.");
    EXPECT_EQ(lines[at++], "Time = 0");
    EXPECT_EQ(lines.count("Time = 1"), 1);
    EXPECT_EQ(lines.count("decay: terminating"), 1);
    EXPECT_EQ(lines.last(), "Quorne Tavrik model decay terminated normally.");
    EXPECT_FALSE(run.out.contains("GigaBytes"));
    EXPECT_TRUE(run.err.isEmpty()) << run.err.constData();

    const QString results = c.batch ? "_.results.3" : "_.results";
    const ResultsFile r = readResults(dir64.file(results), kVariables);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.recordCount, 101);
    for (int i = 0; i < 101; ++i) {
      const double t = i * 0.01;
      ASSERT_NEAR(r.records[static_cast<std::size_t>(i)][0], t, 1e-12);
      EXPECT_NEAR(r.records[static_cast<std::size_t>(i)][1], decay(1.0, k, t),
                  1e-10 * decay(1.0, k, t));
    }
    const RunOutcome other = runProgram(otherRunnerPath(), arguments32, dir32.path());
    ASSERT_EQ(other.exitCode, 0) << other.out.constData();
    EXPECT_EQ(readFile(dir64.file(results)), readFile(dir32.file(results)));
  }
}

// The side-file check no longer asks for the variable list: its absence
// shows when the list is read. The other side files are checked as before.
TEST(EndToEnd64, SideFilesThatAreMissingOrCannotBeRead) {
  struct Case {
    const char *label;
    const char *suffix;
    QByteArray contents;  // null: remove the file
    std::vector<QByteArray> out;
  } cases[] = {
      {"no variable list",
       "_.vl",
       QByteArray(),
       {"Unable to read variable information (vl-file)\n", "Failed to read simulation data\n"}},
      {"a malformed run-settings file",
       "_.sim",
       "0 1 0.01\n",
       {"Unable to read simulation parameters and options\n", "Failed to read simulation data\n"}},
      {"no run-settings file",
       "_.sim",
       QByteArray(),
       {"Simulation file is not found: decay_.sim\n"}},
      {"no save-flag file", "_.ssf", QByteArray(), {"ssf file is not found: decay_.ssf\n"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    ModelDirectory dir;
    if (c.contents.isNull())
      dir.remove(c.suffix);
    else
      dir.write(c.suffix, c.contents);
    const RunOutcome run = runRunner({dir.modelPath()}, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    qsizetype at = 0;
    for (const QByteArray &part : c.out) {
      at = run.out.indexOf(part, at);
      EXPECT_GE(at, 0) << part.constData() << "\nin:\n" << run.out.constData();
    }
    EXPECT_FALSE(run.out.contains("Variable info file is not found"));
    EXPECT_FALSE(run.out.contains("terminated normally"));
    EXPECT_FALSE(QFileInfo::exists(dir.file("_.results")));
  }
}

// The other build refuses a model with co-simulation inputs; this one runs
// it with the reported counts and no arrays.
TEST(EndToEnd64, AModelWithCosimulationInputsRuns) {
  ModelDirectory dir("decay", "decay_cosim_");
  const RunOutcome run = runRunner({dir.modelPath()}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.out.constData();
  EXPECT_TRUE(run.out.endsWith("Quorne Tavrik model decay terminated normally.\n"));
  EXPECT_EQ(readResults(dir.file("_.results"), kVariables).recordCount, 101);
  const RunOutcome other = runProgram(otherRunnerPath(), {dir.modelPath()}, dir.path());
  EXPECT_EQ(other.exitCode, 1);
  EXPECT_TRUE(other.out.contains("Model defines cosimulation input/outputs"))
      << other.out.constData();
}

// A continuation over a (sparse) file just below the limit: the first flush
// would reach it, so the run is stopped and the file keeps its records and
// its count. Only TVK_EXTEND_LIMIT_RESULT_FILE, whatever its value, gives the
// larger limit; LIMIT_EXTENDED counts for nothing in this build.
TEST(EndToEnd64, ResultsFileLimitSwitch) {
  struct Case {
    const char *label;
    const char *variable;  // null: neither
    const char *value;
    int gigabytes;
  } cases[] = {
      {"TVK_EXTEND_LIMIT_RESULT_FILE=0", "TVK_EXTEND_LIMIT_RESULT_FILE", "0", 6},
      {"TVK_EXTEND_LIMIT_RESULT_FILE empty", "TVK_EXTEND_LIMIT_RESULT_FILE", "", 6},
      {"LIMIT_EXTENDED alone", "LIMIT_EXTENDED", "1", 2},
      {"neither", nullptr, nullptr, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    ModelDirectory dir;
    const std::int64_t limit = std::int64_t{c.gigabytes} << 30;
    const std::int64_t recordBytes = (kVariables + 1) * 8;
    // Room for 50 more records, not for a flush of 100.
    const auto records = static_cast<std::int32_t>((limit - 8 - 50 * recordBytes) / recordBytes);
    ASSERT_TRUE(writeSparseResults(dir.file("_.results"), records, 1.0, std::exp(-2.0)));
    const std::int64_t size = QFileInfo(dir.file("_.results")).size();
    dir.write("_.sim", simText(0, 3, 8 + 1));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("LIMIT_EXTENDED");
    env.remove("TVK_EXTEND_LIMIT_RESULT_FILE");
    if (c.variable) env.insert(c.variable, c.value);
    const RunOutcome run = runRunner({dir.modelPath()}, dir.path(), env);
    EXPECT_EQ(run.exitCode, 1);
    const QByteArray report =
        "The simulation has been stopped before\nThe results file exceeds the " +
        QByteArray::number(c.gigabytes) +
        " GigaBytes limit.\nTo avoid this problem, reduce the number of saved "
        "variables\nor increase the print interval.\n";
    EXPECT_EQ(run.out.count(report), 1) << run.out.right(2000).constData();
    EXPECT_TRUE(run.out.contains("Simulation aborted because of failure.\n"));
    EXPECT_FALSE(run.out.contains("Time = 2.5"));
    EXPECT_EQ(run.err, "Quorne Tavrik model decay did an abnormal exit!\n");
    EXPECT_EQ(QFileInfo(dir.file("_.results")).size(), size);
    std::int32_t count = 0;
    std::int32_t field = 0;
    ASSERT_TRUE(readResultsHeader(dir.file("_.results"), count, field));
    EXPECT_EQ(count, records);
    EXPECT_EQ(field, kVariables);
  }
}
