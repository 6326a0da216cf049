// A stored results file that cannot be continued, under both runners, with
// a real model library (the tossvik example): one line says why, naming the
// file; the run is refused with exit status 1 and nothing is written to the
// file.
#include "tests/runner/support/runner_test_support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

using namespace runnertest;

namespace {

constexpr int kTossvikVariables = 48;

ModelDirectory tossvik() {
  return ModelDirectory(QStringLiteral("tossvik"),
                        QStringLiteral(TVK_SOURCE_DIR "/examples/tossvik"),
                        QStringLiteral("tossvik"), QStringLiteral(TVK_BIN_DIR "/tossvik_.dll"));
}

}  // namespace

// A last time that is not a number ended OXTALRunner64 as a normal run
// that added nothing (and OXTALRunner through the square wave's check of
// its start time); an empty file and one of no records were refused as
// files of another variable list, and the empty one got a header.
TEST(ContinuationRefusal, StoredFilesThatCannotBeContinuedSayWhyAndStayAsTheyWere) {
  ModelDirectory first = tossvik();
  first.write("_.sim", "0 0.1 0.01 0.01 1e-06 1e-05 4 0\n0 2 0 0 8 0 0 0 0 0\n");
  const RunOutcome run = runRunner({first.modelPath()}, first.path());
  ASSERT_EQ(run.exitCode, 0) << run.out.constData();
  const QByteArray stored = readFile(first.file("_.results"));
  ASSERT_EQ(stored.size(), 8 + 11 * 8 * (kTossvikVariables + 1));
  auto withLastTime = [&stored](double t) {
    QByteArray bytes = stored;
    std::memcpy(bytes.data() + 8 + 10 * 8 * (kTossvikVariables + 1), &t, 8);
    return bytes;
  };
  auto withCount = [&stored](std::int32_t count) {
    QByteArray bytes = stored;
    std::memcpy(bytes.data(), &count, 4);
    return bytes;
  };
  const struct {
    const char *what;
    QByteArray file;
    const char *reason;
  } cases[] = {
      {"a last time that is not a number", withLastTime(std::nan("")),
       "the time of its last record is nan, not a finite number."},
      {"an infinite last time", withLastTime(std::numeric_limits<double>::infinity()),
       "the time of its last record is inf, not a finite number."},
      {"an empty file", QByteArray(), "it is empty."},
      {"no records", stored.left(8).replace(0, 4, QByteArray(4, '\0')),
       "its header counts no records, so there is no last state to go on from."},
      {"no records counted of those it holds", withCount(0),
       "its header counts no records, so there is no last state to go on from."},
      {"more records counted than it holds", withCount(12),
       "its record count 12 does not fit its size."},
  };
  for (const auto &c : cases) {
    for (const QString &runner : {runnerPath(), otherRunnerPath()}) {
      SCOPED_TRACE(std::string(c.what) + ", " + runner.toStdString());
      ModelDirectory dir = tossvik();
      dir.write("_.results", c.file);
      dir.write("_.sim", "0 1 0.01 0.01 1e-06 1e-05 4 0\n0 2 0 0 9 0 0 0 0 0\n");
      const RunOutcome refused = runProgram(runner, {dir.modelPath()}, dir.path());
      EXPECT_EQ(refused.exitCode, 1);
      const QByteArray both = refused.out + refused.err;
      const QByteArray line =
          QByteArray("The results file 'tossvik_.results' cannot be continued: ") + c.reason + "\n";
      EXPECT_TRUE(both.contains(line)) << both.constData();
      EXPECT_FALSE(both.contains("Number of variables to be saved has changed"))
          << both.constData();
      EXPECT_FALSE(both.contains("terminated normally")) << both.constData();
      EXPECT_EQ(readFile(dir.file("_.results")), c.file);
      const QStringList entries = QDir(dir.path()).entryList({"tossvik_.results*"}, QDir::Files);
      EXPECT_EQ(entries, QStringList{"tossvik_.results"});
    }
  }
}
