// The real OXTALRunner on the fixture model library in a temporary model
// directory; the results file is read back and compared with the analytic
// solution y = y0 exp(-k t) of the fixture model.
#include "tests/runner/support/runner_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace runnertest;

namespace {

constexpr int kVariables = 4;

// Every record of a full-mode results file of the fixture follows the
// analytic solution: time i * printInterval from t0, y, dy/dt = -k y, k, k t.
void expectDecayRecords(const ResultsFile &results, int expectedRecords, double t0, double y0,
                        double k, double printInterval = 0.01, double tolerance = 1e-10) {
  ASSERT_TRUE(results.ok);
  ASSERT_EQ(results.variableField, kVariables);
  ASSERT_EQ(results.recordCount, expectedRecords);
  ASSERT_EQ(results.records.size(), static_cast<std::size_t>(expectedRecords));
  EXPECT_EQ(results.size, 8 + expectedRecords * (kVariables + 1) * 8);
  for (int i = 0; i < expectedRecords; ++i) {
    const std::vector<double> &r = results.records[static_cast<std::size_t>(i)];
    const double t = t0 + i * printInterval;
    ASSERT_NEAR(r[0], t, 1e-12) << "record " << i;
    const double y = decay(y0, k, t - t0);
    EXPECT_NEAR(r[1], y, tolerance * y) << "record " << i;
    EXPECT_NEAR(r[2], -k * y, tolerance * k * y) << "record " << i;
    EXPECT_EQ(r[3], k) << "record " << i;
    EXPECT_NEAR(r[4], k * t, 1e-12) << "record " << i;
  }
}

struct CommandForm {
  const char *label;
  QStringList (*arguments)(const ModelDirectory &);
  bool batch;
  bool executableNamed;
};

QString exeLink(const ModelDirectory &dir) {
  const QString link = dir.path() + QStringLiteral("/decay_.exe");
  QFile::link(runnerPath(), link);
  return link;
}

}  // namespace

// Each usable form of the command line runs the model to its final time,
// prints the lines in order and leaves the results file of the form's name.
TEST(EndToEnd, EveryCommandFormRunsTheModelToItsFinalTime) {
  const CommandForm forms[] = {
      {"model path", [](const ModelDirectory &d) { return QStringList{d.modelPath()}; }, false,
       false},
      {"model path with underscore",
       [](const ModelDirectory &d) { return QStringList{d.modelPath() + "_"}; }, false, false},
      {"model path with _.EXE",
       [](const ModelDirectory &d) { return QStringList{d.modelPath() + "_.EXE"}; }, false, false},
      {"batch before path",
       [](const ModelDirectory &d) {
         return QStringList{"-batch", "3", d.modelPath()};
       },
       true, false},
      {"batch after path",
       [](const ModelDirectory &d) {
         return QStringList{d.modelPath(), "-batch", "3"};
       },
       true, false},
      {"executable named", [](const ModelDirectory &) { return QStringList{}; }, false, true},
      {"executable named with batch",
       [](const ModelDirectory &) {
         return QStringList{"-batch", "3"};
       },
       true, true},
  };
  for (const CommandForm &form : forms) {
    SCOPED_TRACE(form.label);
    ModelDirectory dir;
    double k = 2.0;
    if (form.batch) {
      // The batch copies of the side files are the ones read: k = 3.
      for (const char *suffix : {"_.param", "_.vl"})
        QFile::copy(dir.file(suffix), dir.file(QString(suffix) + ".3"));
      dir.setDataLine(1, "3", "_.data.3");
      k = 3.0;
    }
    QDir elsewhere(QDir::tempPath());
    RunOutcome run = form.executableNamed
                         ? runProgram(exeLink(dir), form.arguments(dir), elsewhere.path())
                         : runRunner(form.arguments(dir), elsewhere.path());
    ASSERT_EQ(run.exitCode, 0) << run.out.constData() << run.err.constData();
    const QStringList lines = run.outLines();
    ASSERT_GE(lines.size(), 5);
    int at = 0;
    EXPECT_EQ(lines[at++], "Model:     decay");
    EXPECT_EQ(lines[at++], "Directory: " + dir.path());
    if (form.batch) {
      EXPECT_EQ(lines[at++], "Batch number: 3");
    }
    EXPECT_EQ(lines[at++], "Instantiating a system with 1 unknowns.");
    EXPECT_EQ(lines[at++], "Time = 0");
    EXPECT_EQ(lines.last(), "Orvel Tavrik model decay terminated normally.");
    EXPECT_EQ(lines.count("Time = 1"), 1);
    EXPECT_TRUE(run.err.isEmpty()) << run.err.constData();
    const QString results = dir.file(form.batch ? "_.results.3" : "_.results");
    expectDecayRecords(readResults(results, kVariables), 101, 0.0, 1.0, k);
    if (form.batch) {
      EXPECT_FALSE(QFileInfo::exists(dir.file("_.results")));
    }
  }
}

// A saved subset: header with the negated count and the indexes, records of
// the saved values, one full record of the last row after them.
TEST(EndToEnd, SavedSubsetLayout) {
  ModelDirectory dir;
  QByteArray vl;
  {
    QFile f(dir.file("_.vl"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    vl = f.readAll();
  }
  vl.replace("DECAY_1.rate_of_change\" HIDDEN=\"0\" SAVE_VALUE=\"1\"",
             "DECAY_1.rate_of_change\" HIDDEN=\"0\" SAVE_VALUE=\"0\"");
  dir.write("_.vl", vl);
  dir.write("_.ssf",
            "1 DECAY instance 1 value [null]\n0 DECAY instance 1 rate of change [1/s]\n"
            "1 DECAY instance 1 rate constant [1/s]\n1 DECAY instance 1 scaled time [null]\n");
  RunOutcome run = runRunner({dir.modelPath()}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.out.constData();
  const ResultsFile r = readResults(dir.file("_.results"), kVariables);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.variableField, -3);
  EXPECT_EQ(r.savedIndexes, (std::vector<std::int32_t>{0, 2, 3}));
  ASSERT_EQ(r.recordCount, 101);
  EXPECT_EQ(r.size, 8 + 3 * 4 + 101 * 4 * 8 + 5 * 8);
  for (int i = 0; i < 101; ++i) {
    const auto &rec = r.records[static_cast<std::size_t>(i)];
    const double t = i * 0.01;
    EXPECT_NEAR(rec[0], t, 1e-12);
    EXPECT_NEAR(rec[1], decay(1.0, 2.0, t), 1e-10 * decay(1.0, 2.0, t));
    EXPECT_EQ(rec[2], 2.0);
    EXPECT_NEAR(rec[3], 2.0 * t, 1e-12);
  }
  ASSERT_EQ(r.trailing.size(), 5u);
  EXPECT_EQ(r.trailing[0], r.records.back()[0]);
  EXPECT_EQ(r.trailing[1], r.records.back()[1]);
  EXPECT_EQ(r.trailing[2], -2.0 * r.records.back()[1]);
}
