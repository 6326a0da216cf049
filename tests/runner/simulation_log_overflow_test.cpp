// The message buffer's overflow file beside the model: a named pipe in its
// place is never waited on (in either build), nothing is written into it,
// and the log keeps going without the overflow file; a symbolic link in its
// place is not followed.
#include "runner/runner_build.h"
#include "runner/simulation_log.h"
#include "tests/common/planted_link.h"
#include "tests/runner/support/runner_test_support.h"

#include <QFile>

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
