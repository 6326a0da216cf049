// The two test model libraries under both runners: OXTALRunner64 writes the
// same results file as OXTALRunner, byte for byte, for an ordinary run and
// for a continuation run (which this build leaves to the model library).
#include "tests/runner/support/runner_test_support.h"

#include "tests/models/slope_truth.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace runnertest;

namespace {

// A copy of a test model (side files and library) in a temporary folder.
class TestModelDirectory {
 public:
  explicit TestModelDirectory(const QString &model) : model_(model) {
    const QDir source(QStringLiteral(TVK_SOURCE_DIR "/tests/models/") + model);
    for (const char *suffix : {"_.sim", "_.param", "_.data", "_.vl", "_.ssf"})
      copy(source.filePath(model + QLatin1String(suffix)), file(QLatin1String(suffix)));
    copy(QStringLiteral(TVK_BIN_DIR "/") + model + QStringLiteral("_.dll"),
         file(QStringLiteral("_.dll")));
  }
  QString path() const { return dir_.path(); }
  QString modelPath() const { return dir_.path() + QLatin1Char('/') + model_; }
  QString file(const QString &suffix) const { return modelPath() + suffix; }
  void write(const QString &suffix, const QByteArray &contents) const {
    QFile out(file(suffix));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(contents) != contents.size())
      throw std::runtime_error("cannot write a side file");
  }

 private:
  static void copy(const QString &from, const QString &to) {
    if (!QFile::copy(from, to)) throw std::runtime_error("test model file missing");
  }
  QTemporaryDir dir_;
  QString model_;
};

class Models64 : public ::testing::TestWithParam<const char *> {};

}  // namespace

TEST_P(Models64, ResultsFilesEqualThoseOfTheOtherBuild) {
  const QString model = QString::fromLatin1(GetParam());
  TestModelDirectory dir64(model);
  TestModelDirectory dir32(model);
  const RunOutcome run = runRunner({dir64.modelPath()}, dir64.path());
  ASSERT_EQ(run.exitCode, 0) << run.out.constData() << run.err.constData();
  EXPECT_TRUE(
      run.out.endsWith("Quorne Tavrik model " + model.toLatin1() + " terminated normally.\n"));
  const RunOutcome other = runProgram(otherRunnerPath(), {dir32.modelPath()}, dir32.path());
  ASSERT_EQ(other.exitCode, 0) << other.out.constData();
  EXPECT_EQ(readFile(dir64.file("_.results")), readFile(dir32.file("_.results")));
  const ResultsFile results = readResults(dir64.file("_.results"), 25);
  ASSERT_TRUE(results.ok);
  EXPECT_EQ(results.variableField, 25);
  const std::vector<std::vector<double>> &rows = results.records;
  ASSERT_EQ(rows.size(), 401u);
  const slopetruth::Deviation deviation = slopetruth::CompareRows(rows);
  EXPECT_LT(deviation.position, 2e-6);
  EXPECT_LT(deviation.velocity, 4e-5);
}

// A first run to 2 s, then a continuation to 4 s on the same results file:
// the model library reads the stored end and goes on from it.
TEST_P(Models64, AContinuationRunEqualsThatOfTheOtherBuild) {
  const QString model = QString::fromLatin1(GetParam());
  TestModelDirectory dir64(model);
  TestModelDirectory dir32(model);
  for (const QByteArray &sim : {QByteArray("0 2 0.01 1 1e-08 0.001 4 0\n0 2 0 0 8 0 0 0 0 0\n"),
                                QByteArray("0 4 0.01 1 1e-08 0.001 4 0\n0 2 0 0 9 0 0 0 0 0\n")}) {
    dir64.write("_.sim", sim);
    dir32.write("_.sim", sim);
    const RunOutcome run = runRunner({dir64.modelPath()}, dir64.path());
    ASSERT_EQ(run.exitCode, 0) << run.out.constData() << run.err.constData();
    const RunOutcome other = runProgram(otherRunnerPath(), {dir32.modelPath()}, dir32.path());
    ASSERT_EQ(other.exitCode, 0) << other.out.constData();
  }
  EXPECT_EQ(readFile(dir64.file("_.results")), readFile(dir32.file("_.results")));
  const ResultsFile results = readResults(dir64.file("_.results"), 25);
  ASSERT_TRUE(results.ok);
  EXPECT_EQ(results.variableField, 25);
  const std::vector<std::vector<double>> &rows = results.records;
  ASSERT_EQ(rows.size(), 401u);
  for (std::size_t i = 0; i < rows.size(); ++i)
    ASSERT_NEAR(rows[i][0], 0.01 * double(i), 1e-9) << "record " << i;
  const slopetruth::Deviation deviation = slopetruth::CompareRows(rows);
  EXPECT_LT(deviation.position, 2e-6);
  EXPECT_LT(deviation.velocity, 4e-5);
}

INSTANTIATE_TEST_SUITE_P(TestModels, Models64, ::testing::Values("slopeode", "slopedae"));
