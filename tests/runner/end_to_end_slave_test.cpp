// A model whose submodel runs in a slave executable, run by the real
// OXTALRunner: the slave gets its parameters, exchanges inputs, outputs and
// the discontinuity integer with the model, and its output reaches the
// runner's standard output; the failures of the connection end the run with
// their messages.
#include "tests/runner/support/runner_test_support.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

using namespace runnertest;

namespace {

ModelDirectory slaveModel() {
  return ModelDirectory(
      QStringLiteral("slaverelay"), QStringLiteral(TVK_SOURCE_DIR "/tests/models/slaverelay"),
      QStringLiteral("slaverelay"), QStringLiteral(TVK_BIN_DIR "/slaverelay_.dll"));
}

// The executable is named in the data file as $SLAVE_RELAY_BIN/slave_relay.
QProcessEnvironment slaveEnvironment(const QString &name = QString(),
                                     const QString &value = QString()) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("SLAVE_RELAY_BIN", TVK_BIN_DIR);
  if (!name.isEmpty()) environment.insert(name, value);
  return environment;
}

}  // namespace

// x' = -k x while x > s, 0 below: x follows exp(-k t) until it reaches s at
// t = ln(1/s) / k and stays there. The slave holds its branch through a step
// and reports the crossing, so the integrator lands on it: x stays at s to
// the rounding of the landing, not below it by a step's worth.
TEST(EndToEndSlave, TheSlaveComputesPartOfTheModel) {
  const struct {
    double k;
    double s;
    int greetings;
  } cases[] = {{2.0, 0.2, 2}, {0.5, 0.6, 0}};
  for (const auto &c : cases) {
    ModelDirectory dir = slaveModel();
    dir.setDataLine(0, QByteArray::number(c.k));
    dir.setDataLine(1, QByteArray::number(c.s));
    dir.setDataLine(2, QByteArray::number(c.greetings));
    const RunOutcome run = runRunner({dir.modelPath()}, dir.path(), slaveEnvironment());
    ASSERT_EQ(run.exitCode, 0) << run.out.constData();
    EXPECT_TRUE(run.out.contains("Child is ")) << run.out.constData();
    for (int i = 1; i <= c.greetings; ++i) {
      EXPECT_TRUE(run.out.contains(
          QStringLiteral("\nslave relay: greeting %1 of %2\n").arg(i).arg(c.greetings).toLatin1()))
          << run.out.constData();
    }
    EXPECT_EQ(run.out.count("slave relay: greeting"), c.greetings);
    // The slave's standard error, read by the runner, printed as well.
    EXPECT_TRUE(run.out.contains(
        QStringLiteral("\nslave relay: rate %1, threshold %2\n").arg(c.k).arg(c.s).toLatin1()))
        << run.out.constData();
    EXPECT_FALSE(QFile::exists(dir.path() + "/TVKfileind"));

    const ResultsFile file = readResults(dir.file("_.results"), 3);
    ASSERT_TRUE(file.ok);
    ASSERT_EQ(file.records.size(), 41u);
    const double crossing = std::log(1.0 / c.s) / c.k;
    int above = 0;
    for (const std::vector<double> &r : file.records) {
      const double t = r[0];
      if (t < crossing - 1e-6) {
        ++above;
        EXPECT_NEAR(r[1], std::exp(-c.k * t), 1e-6) << t;
        EXPECT_EQ(r[2], -c.k * r[1]) << t;
        EXPECT_EQ(r[3], 1.0) << t;
      } else if (t > crossing + 1e-6) {
        EXPECT_NEAR(r[1], c.s, 1e-12) << t;
        EXPECT_EQ(r[2], 0.0) << t;
        EXPECT_EQ(r[3], 0.0) << t;
      }
    }
    EXPECT_EQ(above, static_cast<int>(std::floor(crossing / 0.05)) + 1);
  }
}

TEST(EndToEndSlave, FailuresOfTheConnectionEndTheRun) {
  const struct {
    const char *variable;
    QString value;
    std::vector<const char *> lines;
  } cases[] = {
      {"SLAVE_RELAY_REALS",
       "3",
       {"SLV00 instance 1 number of real parameters is wrong\nFatal\nExecutable " TVK_BIN_DIR
        "/slave_relay expects 3.\nSLV00 instance 1 expects 2\n\n",
        "Initialization failed.\n"}},
      {"SLAVE_RELAY_STOP_AFTER",
       "40",
       {"Slave associated with SLV00 instance 1 has stopped running.\nSlave associated with SLV00 "
        "instance 1 has "
        "stopped running.\n",
        "Simulation aborted because of failure."}},
      {"SLAVE_RELAY_DIE_AFTER", "40", {"SLV00 instance 1 cannot read output from pipe\n"}},
      {"SLAVE_RELAY_BIN",
       "/nonexistent",
       {"\n\nSLV00 instance 1\nExecutable file $SLAVE_RELAY_BIN/slave_relay does not "
        "exist.\nFatal.\n\n",
        "Initialization failed.\n"}},
  };
  for (const auto &c : cases) {
    ModelDirectory dir = slaveModel();
    const RunOutcome run =
        runRunner({dir.modelPath()}, dir.path(), slaveEnvironment(c.variable, c.value));
    EXPECT_EQ(run.exitCode, 1) << c.variable << "\n" << run.out.constData();
    for (const char *line : c.lines)
      EXPECT_TRUE(run.out.contains(line)) << c.variable << ": " << line << "\n"
                                          << run.out.constData();
    EXPECT_FALSE(QFile::exists(dir.path() + "/TVKfileind")) << c.variable;
  }
}
