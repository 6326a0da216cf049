// The message buffer: straight output with capture off, classified and
// bounded text with capture on, the overflow file, and pipe readers.
#include "runner/daemon_common_model.h"
#include "runner/daemon_tavrik_open.h"
#include "runner/simulation_log.h"
#include "tests/runner/support/runner_test_support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace runnertest;

namespace {

// The array starts empty, so the result holds only what this one call took. The tests also rely on
// the taking to drain the buffer: a second call sees only texts printed after the first.
QByteArray take(OXTALDaemonCommonStdBuffer &buffer) {
  QByteArray text;
  buffer.takeText(text);
  return text;
}

}  // namespace

TEST(MessageBuffer, CaptureOffPrintsTheBytesAsTheyCome) {
  CapturedStdout out;
  {
    // The buffer lives in a scope of its own, inside the lifetime of the capture, so it is gone
    // before the captured output is compared.
    OXTALDaemonCommonStdBuffer buffer;
    buffer.setCapture(false);
    // With capture off the prefix is not printed, and a "Time =" text, which capture drops, comes
    // through.
    buffer.print("STDERR: ", "Time = 0.1\n");
    buffer.print("STDOUT: ", "no line feed, ");
    // These bytes are not valid UTF-8, so a detour through decoded text would change them.
    buffer.print("STDOUT: ", "latin \xe9 and \xff bytes\n");
    buffer.routeMessage("STDERR: ", QByteArray("  kept as is \n"));
    EXPECT_TRUE(take(buffer).isEmpty());
  }
  EXPECT_EQ(out.text(),
            QByteArray("Time = 0.1\nno line feed, latin \xe9 and \xff bytes\n  kept as is \n"));
}

TEST(MessageBuffer, CaptureOnClassifiesAndTrims) {
  OXTALDaemonCommonStdBuffer buffer;
  EXPECT_FALSE(buffer.hasStdout());
  // Time reports are dropped on both channels while parsing is on, and they leave the flags alone.
  buffer.print("STDOUT: ", "Time = 0.5\n");
  buffer.print("STDERR: ", "Time = 0.6\n");
  EXPECT_TRUE(take(buffer).isEmpty());
  EXPECT_FALSE(buffer.hasStdout());

  // The outer blanks go and the inner line feed becomes a space, so two lines make one entry.
  buffer.print("STDERR: ", "  first line\nsecond line \n");
  EXPECT_TRUE(buffer.hasStderr());
  EXPECT_FALSE(buffer.hasStdout());
  // Nothing is left of this text after trimming, so it adds no entry.
  buffer.print("STDOUT: ", "   \n");
  buffer.print("STDOUT: ", "ordinary text\n");
  EXPECT_TRUE(buffer.hasStdout());
  EXPECT_EQ(take(buffer), "\nSTDERR: first line second line\nSTDOUT: ordinary text");
  EXPECT_FALSE(buffer.hasStdout());
  EXPECT_FALSE(buffer.hasStderr());

  // A marker at the start of the text replaces the channel prefix, and such a text does not count
  // as standard output.
  buffer.print("STDOUT: ", "SUCCESS MESSAGE: done");
  EXPECT_FALSE(buffer.hasStdout());
  buffer.print("STDERR: ", "FAILURE MESSAGE: broken");
  buffer.print("SUCCESS MESSAGE: ", "by prefix");
  buffer.print("OTHER: ", "unknown channel");
  EXPECT_EQ(take(buffer),
            "\nSUCCESS MESSAGE: done\nFAILURE MESSAGE: broken\nSUCCESS MESSAGE: by prefix"
            "\nOTHER: unknown channel");

  // Without parsing the time report is kept as an ordinary text, though still trimmed.
  buffer.setParseMode(false);
  buffer.print("STDOUT: ", "Time = 1\n");
  EXPECT_EQ(take(buffer), "\nSTDOUT: Time = 1");
  buffer.mute();
  buffer.print("STDERR: ", "lost");
  EXPECT_TRUE(take(buffer).isEmpty());
}

// A report ending in a marker continues in the next text, also in a
// "Time =" text, which is then not dropped.
TEST(MessageBuffer, DiscontinuityReportsAreJoined) {
  OXTALDaemonCommonStdBuffer buffer;
  // The trimmed text ends in "discontinuity at", so it waits for the next one and is joined to it
  // with a single space.
  buffer.print("STDOUT: ", "Submodel PLMPIV00 instance 2 reports a discontinuity at\n");
  buffer.print("STDOUT: ", "Time = 0.25\n");
  // Only one text is joined: this one is an entry of its own again.
  buffer.print("STDOUT: ", "ordinary\n");
  buffer.print("STDOUT: ", "request for panic step reduction at");
  buffer.print("STDOUT: ", "t = 1");
  // Here the marker stands inside the text, so the report is already whole and waits for nothing.
  buffer.print("STDOUT: ", "x discontinuity at t=2 inside");
  EXPECT_EQ(
      take(buffer),
      "\nDISCONTINUITY MESSAGE: Submodel PLMPIV00 instance 2 reports a discontinuity at Time = 0.25"
      "\nSTDOUT: ordinary"
      "\nDISCONTINUITY MESSAGE: request for panic step reduction at t = 1"
      "\nDISCONTINUITY MESSAGE: x discontinuity at t=2 inside");
}

TEST(MessageBuffer, OverflowContinuesInTheOverflowFile) {
  ScratchDirectory dir;
  SimulationLog log(QStringLiteral("OXTAL_"));
  {
    OXTALDaemonCommonStdBuffer buffer;
    // The buffer is given a pointer, so the log is declared outside this scope and outlives it.
    buffer.setLog(&log);
    buffer.setLimit(40);
    // Even counted with its line feed and prefix this is 9 + 31 = 40 characters, exactly the
    // limit, which is not yet an overflow.
    buffer.print("STDOUT: ", "0123456789012345678901234567890");
    EXPECT_FALSE(buffer.hasOverflowed());
    // The text that crosses the limit is still kept whole, and the notice follows it.
    buffer.print("STDERR: ", "past the limit");
    EXPECT_TRUE(buffer.hasOverflowed());
    buffer.print("STDOUT: ", "after the overflow");
    buffer.print("STDERR: ", "an error after it");
    QByteArray text;
    buffer.takeText(text);
    const QByteArray notice =
        "\nSTDERR: Exceeded OXTALDaemon message buffer. Subsequent messages will be stored "
        "in the model directory in file:";
    // The two later texts do not repeat the notice.
    EXPECT_EQ(text.count(notice), 1);
    EXPECT_TRUE(text.startsWith(
        "\nSTDOUT: 0123456789012345678901234567890\nSTDERR: past the limit" + notice));
    EXPECT_TRUE(text.endsWith(".std.log"));
    EXPECT_FALSE(text.contains("after the overflow"));
    // The file name is everything after the five characters of "file:", up to the end of the text.
    const QString name = QString::fromLocal8Bit(text.mid(text.indexOf("file:") + 5));
    EXPECT_EQ(name, log.overflowFileName());
    EXPECT_TRUE(name.startsWith("OXTAL_"));
    // Despite its name, this call must leave the file on disk: it is opened and read next.
    log.deleteOverflowFile();
    QFile overflow(dir.path() + "/" + name);
    ASSERT_TRUE(overflow.open(QIODevice::ReadOnly));
    const QByteArray stored = overflow.readAll();
    EXPECT_TRUE(stored.contains("past the limit" + notice));
    EXPECT_TRUE(stored.endsWith("\nSTDOUT: after the overflow\nSTDERR: an error after it"))
        << stored.constData();
  }
  // Without a log the notice names no file and later texts are dropped.
  OXTALDaemonCommonStdBuffer buffer;
  buffer.setLimit(10);
  buffer.print("STDERR: ", "more than ten characters");
  buffer.print("STDERR: ", "dropped");
  QByteArray text;
  buffer.takeText(text);
  EXPECT_TRUE(text.endsWith("in the model directory in file:"));
  EXPECT_FALSE(text.contains("dropped"));
}

// A child's output read from a pipe: every byte is data, one line per line
// feed, a last line without one is kept.
TEST(MessageBuffer, PipeReadersRouteLineByLine) {
  OXTALDaemonCommonStdBuffer buffer;
  // The literal is split because a hex escape takes every hex digit after it, and the "c" would
  // become part of \xff.
  buffer.startStdChannelReader(pipeHolding(QByteArray("ab\xff"
                                                      "c\nsecond\ntail")),
                               1);
  // The readers must have finished before the take, or the text could be incomplete.
  buffer.waitForReaders();
  EXPECT_EQ(take(buffer), QByteArray("\nSTDOUT: ab\xff"
                                     "c\nSTDOUT: second\nSTDOUT: tail"));
  buffer.startStdChannelReader(pipeHolding("error line\n"), 2);
  // Only channels 1 and 2 have a prefix here; what comes from channel 3 leaves no entry.
  buffer.startStdChannelReader(pipeHolding("channel three\n"), 3);
  buffer.waitForReaders();
  EXPECT_EQ(take(buffer), "\nSTDERR: error line");
}

TEST(CommonModel, Progress) {
  OXTALDaemonTavrikOpen daemon(nullptr);
  EXPECT_EQ(daemon.progress(), 0);
  daemon.setStartTime(0.0);
  daemon.setEndTime(10.0);
  // 2.55 of 10 is 25.5 percent, reported as the whole number 25.
  daemon.setCurrentTime(2.55);
  EXPECT_EQ(daemon.progress(), 25);
  daemon.setCurrentTime(0.0);
  EXPECT_EQ(daemon.progress(), 0);
  daemon.setCurrentTime(10.0);
  EXPECT_EQ(daemon.progress(), 100);
  // Start and end are now equal, and the empty time span must give 0 instead of a division by
  // zero.
  daemon.setEndTime(0.0);
  daemon.setCurrentTime(5.0);
  EXPECT_EQ(daemon.progress(), 0);
  EXPECT_EQ(daemon.modelKind(), 2);
}
