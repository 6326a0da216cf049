// The 64-bit build's message lines: text of the model and of pipe readers
// cut into whole lines per channel, blank lines dropped, each line printed
// with its own line end; and the UTF-8 form of the overflow file.
#include "runner/daemon_common_model.h"
#include "runner/simulation_log.h"
#include "tests/runner/support/runner_test_support.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace runnertest;

namespace {

constexpr char kOut[] = "STDOUT: ";
constexpr char kErr[] = "STDERR: ";

struct Piece {
  const char *prefix;  // null: flush the pending lines here
  QByteArray text;
};

// What the buffer prints with capture off for the pieces in order.
QByteArray printed(const std::vector<Piece> &pieces) {
  CapturedStdout out;
  {
    OXTALDaemonCommonStdBuffer buffer;
    buffer.setCapture(false);
    for (const Piece &p : pieces) {
      if (p.prefix)
        buffer.print(p.prefix, p.text.constData());
      else
        buffer.flushPendingLines();
    }
  }
  return out.text();
}

}  // namespace

TEST(MessageLines, PiecesBecomeWholeLinesPerChannel) {
  const Piece flush{nullptr, {}};
  struct Case {
    const char *label;
    std::vector<Piece> pieces;
    QByteArray out;
  } cases[] = {
      {"a piece that ends its line", {{kOut, "one\n"}}, "one\n"},
      {"a line in two pieces", {{kOut, "par"}, {kOut, "tial\n"}}, "partial\n"},
      {"several lines in one piece", {{kOut, "a\nb\nc\n"}}, "a\nb\nc\n"},
      {"CR LF", {{kOut, "a\r\nb\r\n"}}, "a\nb\n"},
      {"CR LF split between pieces", {{kOut, "a\r"}, {kOut, "\nb\n"}}, "a\nb\n"},
      {"blank lines", {{kOut, "\n\n"}, {kErr, "\r\n"}}, ""},
      {"white-space lines", {{kErr, " \t \n"}, {kOut, "\t\n"}}, ""},
      {"a visible character keeps its white space", {{kOut, "  x\t\n"}}, "  x\t\n"},
      {"bytes as they came", {{kOut, "\xe9t\xe9 \xff\n"}}, "\xe9t\xe9 \xff\n"},
      {"channels are never joined", {{kErr, "err "}, {kOut, "out\n"}}, "out\n"},
      {"an unfinished line at the end", {{kOut, "a\nTime = 1"}, flush}, "a\nTime = 1\n"},
      {"pending lines flushed once, standard output first",
       {{kErr, "err"}, {kOut, "out"}, flush, flush, {kOut, "next\n"}},
       "out\nerr\nnext\n"},
      {"a blank pending line prints nothing", {{kOut, "  "}, flush}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(printed(c.pieces), c.out);
  }
}

// The runner's own messages are whole lines at once, never held back and
// never joined to the model's unfinished line.
TEST(MessageLines, DaemonMessagesAreLinesOfTheirOwn) {
  CapturedStdout out;
  {
    OXTALDaemonCommonStdBuffer buffer;
    buffer.setCapture(false);
    buffer.print(kOut, "model text ");
    buffer.printOwnText(kOut, "Interrupt of simulation requested");
    buffer.printOwnText(kErr, "two\nlines");
    buffer.print(kOut, "goes on\n");
  }
  EXPECT_EQ(out.text(), "Interrupt of simulation requested\ntwo\nlines\nmodel text goes on\n");
}

// With capture on, whole lines are classified: lines that carry their kind
// are kept, discontinuity reports marked, others get their channel.
TEST(MessageLines, CapturedLinesAreClassified) {
  OXTALDaemonCommonStdBuffer buffer;
  buffer.print(kOut, "Time = 0.5\nplain line\nFAILURE MESSAGE: bad\n");
  buffer.print(kErr, "  indented \nevent: discontinuity at t = 1\n\n");
  buffer.print(kOut, "STDERR: carried over\n");
  QByteArray text;
  buffer.takeText(text);
  EXPECT_EQ(text,
            "\nSTDOUT: plain line\nFAILURE MESSAGE: bad\nSTDERR:   indented \nDISCONTINUITY "
            "MESSAGE: event: "
            "discontinuity at t = 1\nSTDERR: carried over");
}

// A pipe reader and the model's thread write at once: every line arrives
// whole and once, in each writer's order; a channel's unfinished pieces
// are not mixed into the other channel.
TEST(MessageLines, APipeReaderAndTheWorkerWritingAtOnce) {
  constexpr int kLines = 2000;
  QByteArray pipeText;
  for (int i = 0; i < kLines; ++i) pipeText += "pipe " + QByteArray::number(i) + "\n";
  QByteArray text;
  {
    OXTALDaemonCommonStdBuffer buffer;
    buffer.setParseMode(false);
    buffer.startStdChannelReader(pipeHolding(pipeText), 1);
    std::thread worker([&buffer] {
      for (int i = 0; i < kLines; ++i) {
        buffer.print(kOut, ("work " + QByteArray::number(i) + "\n").constData());
        buffer.print(kErr, "split ");
        buffer.print(kErr, (QByteArray::number(i) + "\n").constData());
      }
    });
    worker.join();
    buffer.waitForReaders();
    buffer.flushPendingLines();
    buffer.takeText(text);
  }
  const QList<QByteArray> lines = text.split('\n');
  std::map<QByteArray, int> next;
  int count = 0;
  const QRegularExpression form(QStringLiteral("^STD(OUT: pipe|OUT: work|ERR: split) (\\d+)$"));
  for (const QByteArray &line : lines) {
    if (line.isEmpty()) continue;
    const QRegularExpressionMatch m = form.match(QString::fromLatin1(line));
    ASSERT_TRUE(m.hasMatch()) << line.constData();
    const QByteArray source = m.captured(1).toLatin1();
    EXPECT_EQ(m.captured(2).toInt(), next[source]++) << line.constData();
    ++count;
  }
  EXPECT_EQ(count, 3 * kLines);
}

// The overflow file is opened for appending: an existing file keeps its
// start; the UTF-8 byte-order mark goes only into an empty file.
TEST(MessageLines, OverflowFileAppendsAndMarksUtf8OnlyWhenEmpty) {
  struct Case {
    const char *label;
    bool utf8;
    QByteArray existing;  // null: no file before
    QByteArray expected;
  } cases[] = {
      {"new file", false, QByteArray(), "text"},
      {"new file, UTF-8", true, QByteArray(), "\xEF\xBB\xBFtext"},
      {"empty file, UTF-8", true, "", "\xEF\xBB\xBFtext"},
      {"existing file, UTF-8", true, "earlier\n", "earlier\ntext"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDirectory dir;
    SimulationLog log(QStringLiteral("OXTAL_"));
    log.setUtf8Overflow(c.utf8);
    EXPECT_FALSE(log.openOverflowStream());
    log.createOverflowFile();
    if (!c.existing.isNull()) dir.write(log.overflowFileName(), c.existing);
    log.writeOverflow(QByteArray("te"));
    log.writeOverflow(QByteArray("xt"));
    EXPECT_TRUE(log.openOverflowStream());
    log.deleteOverflowFile();
    EXPECT_EQ(readFile(dir.path() + "/" + log.overflowFileName()), c.expected);
  }
}
