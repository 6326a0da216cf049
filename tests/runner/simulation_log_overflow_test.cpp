// The message buffer's overflow file beside the model: a named pipe in its
// place is never waited on (in either build), nothing is written into it,
// and the log keeps going without the overflow file; a symbolic link in its
// place is not followed. The run log in the temporary directory: one that
// cannot be made or written is said.
#include "runner/runner_build.h"
#include "runner/simulation_log.h"
#include "tests/common/planted_link.h"
#include "tests/runner/support/runner_test_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace runnertest;

TEST(SimulationLogOverflow, ANamedPipeInPlaceOfTheOverflowFileIsNotWaitedOn) {
  ScratchDirectory dir;  // the overflow file lies in the current directory
  SimulationLog log(QStringLiteral("OXTAL_"));
  log.createOverflowFile();
  const QByteArray name = QFile::encodeName(log.overflowFileName());
  ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
  log.writeOverflow(QByteArray("a message\n"));
  EXPECT_FALSE(log.openOverflowStream());
  log.writeOverflow(QByteArray("another\n"));
  struct stat st;
  ASSERT_EQ(::lstat(name.constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  char byte;
  EXPECT_LE(::read(fd, &byte, 1), 0) << "nothing was written into the pipe";
  ::close(fd);
}

TEST(SimulationLogOverflow, ALinkInPlaceOfTheOverflowFileIsNotFollowed) {
  for (const auto kind : {tvktest::PlantedLink::kToAFile, tvktest::PlantedLink::kDangling}) {
    ScratchDirectory dir;
    SimulationLog log(QStringLiteral("OXTAL_"));
    log.createOverflowFile();
    tvktest::PlantedLink link(
        QFile::encodeName(dir.path() + QLatin1Char('/') + log.overflowFileName()).toStdString(),
        kind);
    SCOPED_TRACE(link.label());
    ASSERT_TRUE(link.made());
    testing::internal::CaptureStderr();
    log.writeOverflow(QByteArray("a message\n"));
    EXPECT_FALSE(log.openOverflowStream());
    log.writeOverflow(QByteArray("another\n"));
    const std::string err = testing::internal::GetCapturedStderr();
    // The 64-bit build opens the file for appending, and says why it does
    // not; the other creates it exclusively, which a link in place refuses.
    EXPECT_EQ(err, runnerbuild::kRunner64 ? "File '" + log.overflowFileName().toStdString() +
                                                "' is not a regular file: it is not written.\n"
                                          : std::string());
    EXPECT_TRUE(link.Untouched());
  }
}

// The run log asked for where it cannot be made: $TMPDIR names a folder that
// is not there. One line on standard error names the log and the reason; no
// log is made, in the current folder neither.
TEST(SimulationLog, ARunLogThatCannotBeMadeIsSaid) {
  ScratchDirectory dir;
  const QString missing = dir.path() + QStringLiteral("/missing");
  const QByteArray previous = qgetenv("TMPDIR");
  qputenv("TVK_SIMULATIONLOGFILE", "1");
  qputenv("TMPDIR", QFile::encodeName(missing));
  SimulationLog log(QStringLiteral("OXTAL_"));
  testing::internal::CaptureStderr();
  const bool opened = log.open();
  const std::string err = testing::internal::GetCapturedStderr();
  qputenv("TMPDIR", previous);
  qunsetenv("TVK_SIMULATIONLOGFILE");
  EXPECT_FALSE(opened);
  EXPECT_FALSE(log.isOpen());
  const QRegularExpression line(QRegularExpression::anchoredPattern(
      QStringLiteral("Cannot create the run log '%1/OXTAL_[0-9]{6}_[0-9]{6}_[0-9]{3}\\.log': No "
                     "such file or directory\\n")
          .arg(QRegularExpression::escape(missing))));
  EXPECT_TRUE(line.match(QString::fromStdString(err)).hasMatch()) << err;
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// A run log whose writes fail (a file size limit, as on a full disk), at a
// line that is flushed or at the close: said once on standard error with
// the log's name and the reason; the log ends there.
TEST(SimulationLog, ARunLogThatCannotBeWrittenIsSaidOnce) {
  for (const bool atTheClose : {false, true}) {
    SCOPED_TRACE(atTheClose ? "at the close" : "at a flushed line");
    TestLog test;
    SimulationLog &log = test.log();
    const std::string name = log.fileName().toStdString();
    // The limit holds the captured standard error, not the long line.
    const QByteArray line = QByteArray(400, 'x') + '\n';
    testing::internal::CaptureStderr();
    {
      FileSizeLimit limit(200);
      ASSERT_TRUE(limit.ok());
      if (atTheClose) {
        log.writeModelLine(QStringLiteral("m"), line.constData());
        EXPECT_TRUE(log.isOpen());
      } else {
        log.writeDaemonLine(line.constData());
        EXPECT_FALSE(log.isOpen());
        log.writeDaemonLine("another line\n");
      }
      log.close();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Cannot write the run log '" + name + "': File too large\n");
    EXPECT_FALSE(log.isOpen());
  }
}
