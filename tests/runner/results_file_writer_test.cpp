// The runner's results file writer and the results output around it, on
// files read back byte by byte.
#include "runner/daemon_tavrik_open.h"
#include "runner/results_file_writer.h"
#include "runner/results_output.h"
#include "tests/common/planted_link.h"
#include "tests/runner/support/runner_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace runnertest;

namespace {

// Row i of n variables: time i / 10, values 100 i + j.
std::vector<double> row(int i, int n) {
  std::vector<double> r(static_cast<std::size_t>(n) + 1);
  r[0] = i / 10.0;
  for (int j = 0; j < n; ++j) r[static_cast<std::size_t>(j) + 1] = 100.0 * i + j;
  return r;
}

void add(ResultsFileWriter &writer, int i, int n, bool &limit) {
  bool written = false;
  const std::vector<double> r = row(i, n);
  writer.addRecord(r[0], r.data() + 1, n, limit, written);
}

void configure(ResultsFileWriter &writer, const VariableTable &table,
               const QString &name = "r.results") {
  writer.setVariableTable(&table);
  writer.setEnabled(true);
  writer.setFileName(name);
}

// The start of a run that is not refused: the new file takes the results
// file's name (as when the run call begins).
bool startRun(ResultsFileWriter &writer) {
  if (!writer.start()) return false;
  writer.commit();
  return !writer.failed();
}

// r.results with rows 0 .. count - 1 of an earlier run.
void earlierRun(const VariableTable &table, int count) {
  ResultsFileWriter first;
  configure(first, table);
  ASSERT_TRUE(startRun(first));
  bool limit = false;
  for (int i = 0; i < count; ++i) add(first, i, table.count(), limit);
  first.finish(limit);
}

// A file of `records` records of n variables in full mode, holding data only
// in its header (sparse).
void sparseFile(const QString &path, std::int32_t records, int n) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  const std::int32_t header[2] = {records, n};
  ASSERT_EQ(::pwrite(fd, header, 8, 0), 8);
  ASSERT_EQ(::ftruncate(fd, 8 + static_cast<off_t>(records) * (n + 1) * 8), 0);
  ::close(fd);
}

// The record-count field alone (the files of the limit tests are huge).
std::int32_t storedCount(const QString &path) {
  QFile f(path);
  std::int32_t count = -1;
  if (f.open(QIODevice::ReadOnly)) f.read(reinterpret_cast<char *>(&count), 4);
  return count;
}

class RecordingSink : public ResultsSink {
 public:
  struct Sample {
    double time;
    int count;
    int recordIndex;
  };
  std::vector<Sample> *samples;
  explicit RecordingSink(std::vector<Sample> *s) : samples(s) {}
  void setVariableTable(const VariableTable *) override {}
  void prepare() override {}
  void start() override {}
  void beginRun() override {}
  void add(double time, const double *, int count, int recordIndex) override {
    samples->push_back({time, count, recordIndex});
  }
  void end() override {}
};

QByteArray messages(OXTALDaemonTavrikOpen &daemon) {
  QByteArray text;
  daemon.takeMessages(text);
  return text;
}

}  // namespace

TEST(ResultsFileWriter, FullModeFlushesEveryHundredRecords) {
  ScratchDirectory dir;
  const VariableTable table = variableTable(3, {0, 1, 2});
  ResultsFileWriter writer;
  configure(writer, table);
  ASSERT_TRUE(startRun(writer));
  EXPECT_FALSE(writer.savesSubset());
  bool limit = false;
  for (int i = 0; i < 250; ++i) {
    add(writer, i, 3, limit);
    const int flushed = (i + 1) / 100 * 100;
    ASSERT_EQ(storedCount("r.results"), flushed) << "after row " << i;
    ASSERT_EQ(QFileInfo("r.results").size(), 8 + flushed * 4 * 8) << "after row " << i;
  }
  writer.finish(limit);
  EXPECT_FALSE(limit);
  EXPECT_EQ(writer.recordCount(), 250);
  const ResultsFile r = readResults("r.results", 3);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.recordCount, 250);
  EXPECT_EQ(r.variableField, 3);
  EXPECT_EQ(r.size, 8 + 250 * 4 * 8);
  for (int i = 0; i < 250; ++i) EXPECT_EQ(r.records[static_cast<std::size_t>(i)], row(i, 3));
  EXPECT_TRUE(r.trailing.empty());
  // A record of another length is not stored.
  ASSERT_TRUE(startRun(writer));
  bool written = true;
  const std::vector<double> r4 = row(1, 4);
  writer.addRecord(r4[0], r4.data() + 1, 4, limit, written);
  EXPECT_FALSE(written);
  writer.finish(limit);
  EXPECT_EQ(QFileInfo("r.results").size(), 8);
}

// n = 5, saved 1 and 3: header c, -2, 1, 3; after every flush the file ends
// with the full record of the last flushed row.
TEST(ResultsFileWriter, SubsetModeEndsWithTheFullRecordOfTheLastFlushedRow) {
  ScratchDirectory dir;
  const VariableTable table = variableTable(5, {1, 3});
  ResultsFileWriter writer;
  configure(writer, table);
  ASSERT_TRUE(startRun(writer));
  EXPECT_TRUE(writer.savesSubset());
  EXPECT_EQ(writer.savedVariableCount(), 2);
  bool limit = false;
  for (int i = 0; i < 100; ++i) add(writer, i, 5, limit);
  ResultsFile r = readResults("r.results", 5);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.recordCount, 100);
  EXPECT_EQ(r.variableField, -2);
  EXPECT_EQ(r.savedIndexes, (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(r.trailing, row(99, 5));
  for (int i = 100; i < 150; ++i) add(writer, i, 5, limit);
  writer.finish(limit);
  r = readResults("r.results", 5);
  EXPECT_EQ(r.recordCount, 150);
  EXPECT_EQ(r.size, 16 + 150 * 3 * 8 + 6 * 8);
  for (int i = 0; i < 150; ++i) {
    const std::vector<double> full = row(i, 5);
    EXPECT_EQ(r.records[static_cast<std::size_t>(i)],
              (std::vector<double>{full[0], full[2], full[4]}));
  }
  EXPECT_EQ(r.trailing, row(149, 5));
}

// The first point of a continued run usually repeats the last stored one
// and is not stored again; a model whose run starts with the point after the
// stored end (its repeat came during the initialisation) loses nothing.
TEST(ResultsFileWriter, ContinuationAppendsAfterTheStoredRecords) {
  for (bool subset : {false, true}) {
    for (bool repeatsStoredPoint : {true, false}) {
      SCOPED_TRACE(std::string(subset ? "subset" : "full") + (repeatsStoredPoint
                                                                  ? ", run repeats the stored point"
                                                                  : ", run starts after it"));
      ScratchDirectory dir;
      const VariableTable table =
          subset ? variableTable(4, {0, 2}) : variableTable(4, {0, 1, 2, 3});
      bool limit = false;
      earlierRun(table, 40);
      ResultsFileWriter writer;
      configure(writer, table);
      writer.setContinuation(true);
      ASSERT_TRUE(writer.start()) << writer.failure().toStdString();
      EXPECT_EQ(writer.recordCount(), 40);
      add(writer, 39, 4, limit);  // initialisation phase
      add(writer, 39, 4, limit);
      writer.endInitPhase();
      if (repeatsStoredPoint) add(writer, 39, 4, limit);
      for (int i = 40; i < 50; ++i) add(writer, i, 4, limit);
      writer.finish(limit);
      EXPECT_EQ(writer.recordCount(), 50);
      const ResultsFile r = readResults("r.results", 4);
      ASSERT_EQ(r.recordCount, 50);
      for (int i = 0; i < 50; ++i) {
        const std::vector<double> full = row(i, 4);
        const std::vector<double> expected =
            subset ? std::vector<double>{full[0], full[1], full[3]} : full;
        EXPECT_EQ(r.records[static_cast<std::size_t>(i)], expected) << "record " << i;
      }
      EXPECT_EQ(r.trailing, subset ? row(49, 4) : std::vector<double>{});
    }
  }
}

// The results file becomes the run's only with the run's first record
// after the initialisation, or when the run completes without one: a run
// refused or failed before leaves the previous file byte for byte, and no
// file of its own behind. Then the file that is there is emptied and written
// in place (its inode and mode kept), with every row held until then; a
// missing one is made, mode 0600. A file of two names and a symbolic link
// are replaced, never written through; a directory refuses the run.
TEST(ResultsFileWriter, TheResultsFileBecomesTheRunsWhenTheRunStarts) {
  ScratchDirectory dir;
  const VariableTable table = variableTable(3, {0, 2});
  earlierRun(table, 40);
  const QByteArray old = dir.read("r.results");
  auto files = [] {
    return QDir(".").entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                               QDir::NoDotAndDotDot);
  };
  auto inode = [](const char *name) {
    struct stat st;
    return ::lstat(name, &st) == 0 ? st.st_ino : ino_t(0);
  };
  auto mode = [](const char *name) {
    struct stat st;
    return ::lstat(name, &st) == 0 ? st.st_mode & 07777 : mode_t(0);
  };
  ASSERT_EQ(::chmod("r.results", 0640), 0);
  const ino_t previous = inode("r.results");
  bool limit = false;
  {
    ResultsFileWriter writer;
    configure(writer, table);
    ASSERT_TRUE(writer.start());
    EXPECT_EQ(files(), QStringList{"r.results"});
    for (int i = 0; i < 150; ++i)  // the initialisation's rows, held
      add(writer, i, 3, limit);
    EXPECT_EQ(dir.read("r.results"), old);
    writer.finish(limit);  // the run was refused
    EXPECT_EQ(dir.read("r.results"), old);
    EXPECT_EQ(files(), QStringList{"r.results"});
    ASSERT_TRUE(writer.start());
  }  // and a writer that goes away
  EXPECT_EQ(dir.read("r.results"), old);
  EXPECT_EQ(files(), QStringList{"r.results"});

  // Rows of the initialisation beyond a flush's hundred, then the run.
  ResultsFileWriter writer;
  configure(writer, table);
  ASSERT_TRUE(writer.start());
  for (int i = 0; i < 150; ++i) add(writer, i, 3, limit);
  writer.endInitPhase();
  EXPECT_EQ(dir.read("r.results"), old);
  add(writer, 150, 3, limit);
  add(writer, 151, 3, limit);
  EXPECT_EQ(files(), QStringList{"r.results"});
  writer.finish(limit);
  const ResultsFile r = readResults("r.results", 3);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.recordCount, 152);
  for (int i = 0; i < 152; ++i) {
    const std::vector<double> full = row(i, 3);
    EXPECT_EQ(r.records[static_cast<std::size_t>(i)],
              (std::vector<double>{full[0], full[1], full[3]}))
        << "record " << i;
  }
  EXPECT_EQ(r.trailing, row(151, 3));
  EXPECT_EQ(inode("r.results"), previous);
  EXPECT_EQ(mode("r.results"), 0640u);

  // A run that completes with the rows of its initialisation only.
  ASSERT_TRUE(writer.start());
  add(writer, 7, 3, limit);
  writer.endInitPhase();
  writer.commit();
  writer.finish(limit);
  const ResultsFile only = readResults("r.results", 3);
  ASSERT_EQ(only.recordCount, 1);
  EXPECT_EQ(only.trailing, row(7, 3));
  EXPECT_EQ(files(), QStringList{"r.results"});
  EXPECT_EQ(inode("r.results"), previous);

  // A results file of two names: replaced, its other name keeps the
  // previous results; a missing one is made at the first record only.
  ASSERT_EQ(::link("r.results", "other"), 0);
  const QByteArray linked = dir.read("r.results");
  ASSERT_TRUE(writer.start());
  add(writer, 0, 3, limit);
  writer.endInitPhase();
  add(writer, 1, 3, limit);
  writer.finish(limit);
  EXPECT_EQ(dir.read("other"), linked);
  EXPECT_NE(inode("r.results"), inode("other"));
  EXPECT_EQ(readResults("r.results", 3).recordCount, 2);
  EXPECT_EQ(mode("r.results"), 0600u);
  ASSERT_TRUE(QFile::remove("r.results"));
  ASSERT_TRUE(QFile::remove("other"));
  ASSERT_TRUE(writer.start());
  add(writer, 0, 3, limit);
  writer.endInitPhase();
  EXPECT_EQ(files(), QStringList());
  add(writer, 1, 3, limit);
  writer.finish(limit);
  EXPECT_EQ(readResults("r.results", 3).recordCount, 2);
  ASSERT_TRUE(QFile::remove("r.results"));

  // A symbolic link (to a file, or dangling) is replaced by the run's
  // file; what it points at stays as it was.
  for (const auto kind : {tvktest::PlantedLink::kToAFile, tvktest::PlantedLink::kDangling}) {
    tvktest::PlantedLink link(QFile::encodeName(dir.path() + "/r.results").toStdString(), kind);
    SCOPED_TRACE(link.label());
    ASSERT_TRUE(link.made());
    ASSERT_TRUE(writer.start());
    add(writer, 0, 3, limit);
    writer.endInitPhase();
    add(writer, 1, 3, limit);
    writer.finish(limit);
    EXPECT_FALSE(writer.failed()) << writer.failure().toStdString();
    EXPECT_TRUE(QFileInfo("r.results").isFile() && !QFileInfo("r.results").isSymLink());
    EXPECT_EQ(readResults("r.results", 3).recordCount, 2);
    EXPECT_TRUE(link.TargetUntouched());
    ASSERT_TRUE(QFile::remove("r.results"));
  }

  // A directory of that name refuses the run at its start and stays.
  ASSERT_TRUE(QDir(".").mkdir("d.results"));
  configure(writer, table, "d.results");
  EXPECT_FALSE(writer.start());
  EXPECT_EQ(writer.failure().toStdString(),
            "Cannot open results file 'd.results': Is a directory\n");
  add(writer, 0, 3, limit);
  writer.endInitPhase();
  add(writer, 1, 3, limit);
  writer.finish(limit);
  EXPECT_TRUE(QFileInfo("d.results").isDir());
  EXPECT_EQ(files(), QStringList{"d.results"});
}

TEST(ResultsFileWriter, ContinuationOfAnotherLayoutLeavesTheFileAlone) {
  struct Case {
    const char *label;
    QByteArray stored;
    std::vector<int> saved;
  };
  auto header = [](std::vector<std::int32_t> ints, int doubles) {
    QByteArray b(reinterpret_cast<const char *>(ints.data()),
                 static_cast<qsizetype>(ints.size() * 4));
    return b + QByteArray(doubles * 8, '\x01');
  };
  const Case cases[] = {
      {"all saved, now a subset", header({2, 4}, 10), {0, 2}},
      {"a subset, now all saved", header({1, -2, 0, 2}, 8), {0, 1, 2, 3}},
      {"the same count of other variables", header({1, -2, 0, 3}, 8), {0, 2}},
      {"another variable count", header({1, 3}, 4), {0, 1, 2, 3}},
      {"a short header", QByteArray("\x01\x00\x00", 3), {0, 1, 2, 3}},
      {"a count beyond the end", header({5, 4}, 10), {0, 1, 2, 3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDirectory dir;
    dir.write("r.results", c.stored);
    const VariableTable table = variableTable(4, c.saved);
    ResultsFileWriter writer;
    configure(writer, table);
    writer.setContinuation(true);
    EXPECT_FALSE(writer.start());
    EXPECT_TRUE(writer.failed());
    EXPECT_TRUE(writer.failure().contains("cannot be continued")) << writer.failure().toStdString();
    bool limit = false;
    writer.endInitPhase();
    for (int i = 0; i < 120; ++i) add(writer, i, 4, limit);
    writer.finish(limit);
    EXPECT_EQ(dir.read("r.results"), c.stored);
  }
}

// The first record writes a header with count 0 at offset 0 and becomes
// record 1. The run writes a new file (the old one, whose final values the
// run starts from, stays until the run starts), so nothing of the old
// records remains after the new ones.
TEST(ResultsFileWriter, OldFinalValuesRewriteTheFileFromItsStart) {
  ScratchDirectory dir;
  const VariableTable table = variableTable(3, {0, 1, 2});
  bool limit = false;
  earlierRun(table, 40);
  const QByteArray old = dir.read("r.results");
  ResultsFileWriter writer;
  configure(writer, table);
  writer.setOldFinalValues(true);
  ASSERT_TRUE(writer.start());
  EXPECT_EQ(dir.read("r.results"), old);
  writer.commit();
  add(writer, 1000, 3, limit);
  EXPECT_EQ(storedCount("r.results"), 0);
  for (int i = 1001; i < 1010; ++i) add(writer, i, 3, limit);
  writer.finish(limit);
  const ResultsFile r = readResults("r.results", 3);
  ASSERT_EQ(r.recordCount, 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(r.records[static_cast<std::size_t>(i)], row(1000 + i, 3));
  EXPECT_EQ(r.size, 8 + 10 * 32);
}

// 8 + 40 c + 4000 = 2^31 for c = 53686991: the flush of 100 records of 4
// variables would make the file exactly as large as the limit.
TEST(ResultsFileWriter, AFlushThatWouldReachTheLimitIsRefused) {
  for (std::int32_t stored : {53686991, 53686990}) {
    SCOPED_TRACE(stored);
    ScratchDirectory dir;
    sparseFile("r.results", stored, 4);
    const VariableTable table = variableTable(4, {0, 1, 2, 3});
    ResultsFileWriter writer;
    ASSERT_FALSE(writer.isLimitExtended());
    ASSERT_EQ(writer.limit(), std::int64_t{1} << 31);
    configure(writer, table);
    writer.setContinuation(true);
    ASSERT_TRUE(writer.start()) << writer.failure().toStdString();
    writer.endInitPhase();
    bool limit = false;
    add(writer, 0, 4, limit);
    for (int i = 1; i <= 100; ++i) add(writer, i, 4, limit);
    const bool refused = stored == 53686991;
    EXPECT_EQ(limit, refused);
    EXPECT_EQ(storedCount("r.results"), refused ? stored : stored + 100);
    EXPECT_EQ(QFileInfo("r.results").size(),
              8 + static_cast<std::int64_t>(refused ? stored : stored + 100) * 40);
    writer.finish(limit);
    EXPECT_FALSE(limit);
  }
}

TEST(ResultsFileWriter, LimitFromTheEnvironment) {
  qputenv("LIMIT_EXTENDED", "");
  {
    ResultsFileWriter writer;
    EXPECT_TRUE(writer.isLimitExtended());
    EXPECT_EQ(writer.limit(), 6 * GIGABYTE);
    writer.setLimitExtended(false);
    EXPECT_EQ(writer.limit(), 2 * GIGABYTE);
  }
  qunsetenv("LIMIT_EXTENDED");
  ResultsFileWriter writer;
  EXPECT_FALSE(writer.isLimitExtended());
  EXPECT_EQ(GIGABYTE, 1073741824);
}

TEST(ResultsFileWriter, RecordsOlderThanASecondAreFlushed) {
  ScratchDirectory dir;
  const VariableTable table = variableTable(2, {0, 1});
  ResultsFileWriter writer;
  configure(writer, table);
  ASSERT_TRUE(startRun(writer));
  bool limit = false;
  add(writer, 0, 2, limit);
  EXPECT_EQ(storedCount("r.results"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  add(writer, 1, 2, limit);
  EXPECT_EQ(storedCount("r.results"), 2);
  writer.finish(limit);
}

TEST(ResultsFileWriter, FilesThatCannotBeWrittenOrOpened) {
  const VariableTable table = variableTable(2, {0, 1});
  {
    // A file system that takes no more than 4 bytes of a file: the
    // header cannot be written when the run starts.
    ScratchDirectory dir;
    ResultsFileWriter writer;
    configure(writer, table);
    ASSERT_TRUE(writer.start());
    bool limit = false;
    add(writer, 0, 2, limit);
    writer.endInitPhase();
    {
      FileSizeLimit size(4);
      ASSERT_TRUE(size.ok());
      add(writer, 1, 2, limit);
    }
    EXPECT_TRUE(writer.failed());
    EXPECT_TRUE(writer.failure().startsWith("Cannot write to results file 'r.results'"))
        << writer.failure().toStdString();
    writer.finish(limit);
    EXPECT_TRUE(QDir(".").entryList(QDir::Files).isEmpty()) << "nothing is left behind";
  }
  {
    ResultsFileWriter writer;
    configure(writer, table, "/nonexistent/dir/r.results");
    EXPECT_FALSE(writer.start());
    EXPECT_TRUE(
        writer.failure().startsWith("Cannot open results file '/nonexistent/dir/r.results'"));
  }
  ScratchDirectory dir;
  ResultsFileWriter disabled;
  disabled.setVariableTable(&table);
  disabled.setFileName("r.results");
  EXPECT_TRUE(disabled.start());
  bool limit = false;
  add(disabled, 0, 2, limit);
  disabled.finish(limit);
  EXPECT_FALSE(QFileInfo::exists("r.results"));
}

// A continuation writes on in the results file itself: a symbolic link in
// its place (to a stored results file elsewhere, or dangling) is not
// followed; the run is refused and nothing is written where it points.
TEST(ResultsFileWriter, AContinuationDoesNotWriteThroughALink) {
  const VariableTable table = variableTable(2, {0, 1});
  for (const auto kind : {tvktest::PlantedLink::kToAFile, tvktest::PlantedLink::kDangling}) {
    ScratchDirectory dir;
    earlierRun(table, 5);
    const QByteArray stored = dir.read("r.results");
    ASSERT_TRUE(QFile::remove("r.results"));
    tvktest::PlantedLink link(QFile::encodeName(dir.path() + "/r.results").toStdString(), kind,
                              stored.toStdString());
    SCOPED_TRACE(link.label());
    ASSERT_TRUE(link.made());
    ResultsFileWriter writer;
    configure(writer, table);
    writer.setContinuation(true);
    EXPECT_FALSE(writer.start());
    EXPECT_EQ(writer.failure().toStdString(),
              "Cannot open results file 'r.results': it is not a regular file\n");
    bool limit = false;
    writer.endInitPhase();
    add(writer, 5, 2, limit);
    add(writer, 6, 2, limit);
    writer.finish(limit);
    EXPECT_TRUE(link.Untouched());
  }
}

// The records of a run are its results only in a file that is still under
// the results file's name at the end: a file unlinked during the run, or
// replaced by another, fails the writer with a line naming it (a new file
// and a continued one alike). A continuation that had not written to its
// stored file yet says so: it lost nothing of the file, and wrote nothing.
TEST(ResultsFileWriter, AResultsFileNoLongerUnderItsNameAtTheEndFailsTheRun) {
  const VariableTable table = variableTable(2, {0, 1});
  for (const bool continuation : {false, true}) {
    for (const bool replaced : {false, true}) {
      SCOPED_TRACE(std::string(continuation ? "a continuation" : "a new file") +
                   (replaced ? ", replaced" : ", unlinked"));
      ScratchDirectory dir;
      if (continuation) earlierRun(table, 5);
      ResultsFileWriter writer;
      configure(writer, table);
      writer.setContinuation(continuation);
      ASSERT_TRUE(continuation ? writer.start() : startRun(writer));
      writer.endInitPhase();
      bool limit = false;
      for (int i = 4; i < 8; ++i) add(writer, i, 2, limit);
      if (replaced) {
        dir.write("another", "another file");
        ASSERT_EQ(::rename("another", "r.results"), 0);
      } else {
        ASSERT_EQ(::unlink("r.results"), 0);
      }
      writer.finish(limit);
      EXPECT_TRUE(writer.failed());
      EXPECT_EQ(writer.failure().toStdString(),
                continuation ? "The results file 'r.results' was removed or replaced before the "
                               "run wrote to it: it is not continued, and the run's records are "
                               "not written.\n"
                             : "The results file 'r.results' was removed or replaced during the "
                               "run: its records are lost.\n");
      EXPECT_EQ(dir.read("r.results"), replaced ? QByteArray("another file") : QByteArray());
    }
  }
  // A file that stays under its name ends the run well.
  ScratchDirectory dir;
  ResultsFileWriter writer;
  configure(writer, table);
  ASSERT_TRUE(startRun(writer));
  writer.endInitPhase();
  bool limit = false;
  add(writer, 0, 2, limit);
  writer.finish(limit);
  EXPECT_FALSE(writer.failed()) << writer.failure().toStdString();
}

// Every flush writes where the one before left the file, and first finds
// the file as long as that left it: a file that another process cut after a
// flush (its count kept) got the next rows after a gap of zero rows, all
// counted, and a run that ended normally; one written past its end had
// those bytes written over. Such a file now fails the writer at the next
// flush with a line naming it, and nothing more is written to it (a new
// file and a continued one, of every variable and of a saved subset).
TEST(ResultsFileWriter, AFileChangedByAnotherProcessDuringTheRunIsNotWrittenAgain) {
  for (const bool continuation : {false, true}) {
    for (const bool subset : {false, true}) {
      for (const bool cut : {true, false}) {
        SCOPED_TRACE(std::string(continuation ? "a continuation" : "a new file") +
                     (subset ? ", a subset" : ", every variable") +
                     (cut ? ", cut by 30 rows" : ", written past its end"));
        ScratchDirectory dir;
        const VariableTable table =
            subset ? variableTable(4, {0, 2}) : variableTable(4, {0, 1, 2, 3});
        if (continuation) earlierRun(table, 40);
        ResultsFileWriter writer;
        configure(writer, table);
        writer.setContinuation(continuation);
        ASSERT_TRUE(continuation ? writer.start() : startRun(writer))
            << writer.failure().toStdString();
        writer.endInitPhase();
        bool limit = false;
        const int first = continuation ? 40 : 0;
        if (continuation) add(writer, 39, 4, limit);  // the stored point again
        for (int i = first; i < first + 200; ++i) add(writer, i, 4, limit);
        ASSERT_FALSE(writer.failed()) << writer.failure().toStdString();
        const ResultsFile flushed = readResults("r.results", 4);
        ASSERT_EQ(flushed.recordCount, first + 200);
        const std::int64_t header = subset ? 16 : 8;
        const std::int64_t record = subset ? 24 : 40;
        const std::int64_t size = QFileInfo("r.results").size();
        const std::int64_t changedSize = cut ? header + (first + 170) * record : size + 3 * record;
        ASSERT_EQ(::truncate("r.results", changedSize), 0);
        const QByteArray changed = dir.read("r.results");
        for (int i = first + 200; i < first + 300; ++i) add(writer, i, 4, limit);
        const std::string line =
            QStringLiteral(
                "The results file 'r.results' was written or cut by another process "
                "during the run (its size went from %1 to %2 bytes): the run is "
                "stopped, and nothing more of it is written to the file.\n")
                .arg(size)
                .arg(changedSize)
                .toStdString();
        EXPECT_TRUE(writer.failed());
        EXPECT_EQ(writer.failure().toStdString(), line);
        writer.finish(limit);
        EXPECT_EQ(writer.failure().toStdString(), line);
        EXPECT_EQ(dir.read("r.results"), changed) << "nothing written after the change";
      }
    }
  }
}

// --- results output -------------------------------------------------------

class ResultsOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = std::make_unique<OXTALDaemonTavrikOpen>(&log.log());
    owner->setModelName("m");
    table = variableTable(4, {0, 1, 2, 3});
    output = std::make_unique<ResultsOutput>(owner.get());
    output->setNetworkSink(std::make_unique<RecordingSink>(&network));
    output->setMonitorSink(std::make_unique<RecordingSink>(&monitor));
    output->setVariableTable(&table);
  }
  void addRows(int from, int to) {
    for (int i = from; i < to; ++i) {
      const std::vector<double> r = row(i, 4);
      output->addRecord(r.data(), 5);
    }
  }

  ScratchDirectory dir;
  TestLog log;
  std::unique_ptr<OXTALDaemonTavrikOpen> owner;
  VariableTable table;
  std::unique_ptr<ResultsOutput> output;
  std::vector<RecordingSink::Sample> network;
  std::vector<RecordingSink::Sample> monitor;
};

TEST_F(ResultsOutputTest, RowsOfAnotherLengthReachNoSink) {
  double value = 7.0;
  EXPECT_FALSE(output->value(0, value));
  EXPECT_EQ(value, 0.0);
  output->prepare();
  output->setResultsFileName("r.results");
  output->setResultsFileEnabled(true);
  ASSERT_TRUE(output->start());
  output->beginRun();
  addRows(0, 1);
  const std::vector<double> r = row(5, 5);
  output->addRecord(r.data(), 6);
  output->addRecord(r.data(), 0);
  EXPECT_EQ(output->currentTime(), 0.0);
  EXPECT_EQ(owner->currentTime(), 0.0);
  ASSERT_TRUE(output->value(3, value));
  EXPECT_EQ(value, 3.0);
  EXPECT_FALSE(output->value(4, value));
  EXPECT_EQ(value, 0.0);
  EXPECT_EQ(network.size(), 1u);
  EXPECT_EQ(monitor.size(), 1u);
  output->end();
  EXPECT_EQ(readResults("r.results", 4).recordCount, 1);
  // Said once, not per row; the daemon is told to stop the run.
  const QByteArray text = messages(*owner);
  EXPECT_EQ(
      text.count(
          "The model sends results rows of 6 values, the variable list has 4 variables: no results "
          "can be stored."),
      1)
      << text.constData();
  EXPECT_TRUE(text.contains("\nSTDERR: Model is not loaded"));
}

TEST_F(ResultsOutputTest, LimitReachedDuringTheRun) {
  sparseFile("r.results", 53686991, 4);
  output->prepare();
  output->setResultsFileName("r.results");
  output->setResultsFileEnabled(true);
  output->setContinuation(true);
  ASSERT_TRUE(output->start());
  output->beginRun();
  addRows(0, 1);  // repeats the stored point
  addRows(1, 301);
  EXPECT_EQ(output->currentTime(), 30.0);
  EXPECT_EQ(owner->currentTime(), 30.0);
  output->end();
  EXPECT_EQ(storedCount("r.results"), 53686991);
  // The network got the records the writer accepted, numbered on from the
  // stored ones; the monitor every row.
  ASSERT_EQ(network.size(), 100u);
  EXPECT_EQ(network.front().recordIndex, 53686992);
  EXPECT_EQ(network.back().recordIndex, 53686991 + 100);
  EXPECT_EQ(monitor.size(), 301u);
  const QByteArray text = messages(*owner);
  EXPECT_EQ(text.count("\nSTDERR: The simulation has been stopped before"
                       "\nSTDERR: The results file exceeds the 2 GigaBytes limit."
                       "\nSTDERR: To avoid this problem, reduce the number of saved variables"
                       "\nSTDERR: or increase the print interval."),
            1)
      << text.constData();
  const QByteArray logText = log.text();
  EXPECT_EQ(logText.count("): The results file exceeds the 2 GigaBytes limit.\n"), 1);
  EXPECT_TRUE(logText.contains("): To avoid this problem, reduce the number of saved variables\n"));
  EXPECT_TRUE(logText.contains("): or increase the print interval.\n\n"));
}

// The limit met at the final flush, under either limit: the end wording.
TEST_F(ResultsOutputTest, LimitReachedAtTheFinalFlush) {
  struct Case {
    bool extended;
    std::int32_t stored;  // 8 + 40 stored + 400 reaches the limit
    QByteArray second;
    QByteArray logged;
  } cases[] = {
      {false, 53687081, "the results file exceeds the 2 GigaBytes limit.",
       "The results file exceeds the 2 GigaBytes limit.\n"},
      {true, 161061264, "The results file exceeds the 6 GigaBytes limit.",
       "The results file exceeds the 6 GigaBytes limit.\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.extended);
    sparseFile("r.results", c.stored, 4);
    output->prepare();
    output->setResultsFileName("r.results");
    output->setResultsFileEnabled(true);
    output->setContinuation(true);
    output->setLimitExtended(c.extended);
    ASSERT_TRUE(output->start());
    output->beginRun();
    addRows(0, 11);
    output->end();
    EXPECT_EQ(storedCount("r.results"), c.stored);
    const QByteArray text = messages(*owner);
    EXPECT_EQ(text.count("\nSTDERR: The simulation has been stopped before\nSTDERR: " + c.second +
                         "\nSTDERR: To avoid this problem"),
              1)
        << text.constData();
    EXPECT_TRUE(log.text().contains("): " + c.logged));
  }
}

TEST_F(ResultsOutputTest, DisabledFileWriterFeedsOnlyTheMonitor) {
  output->prepare();
  output->setResultsFileName("r.results");
  output->setResultsFileEnabled(false);
  ASSERT_TRUE(output->start());
  output->beginRun();
  addRows(0, 5);
  output->end();
  EXPECT_TRUE(network.empty());
  EXPECT_EQ(monitor.size(), 5u);
  EXPECT_FALSE(QFileInfo::exists("r.results"));
  double value = 0.0;
  ASSERT_TRUE(output->value(2, value));
  EXPECT_EQ(value, 402.0);
}

// The tests' own reader of results files reports a file whose header does
// not fit its size as unreadable, whatever the header holds (counts at the
// ends of their range included), and reads one that fits.
TEST(ResultsFileReader, AHeaderThatDoesNotFitTheFileIsReportedUnreadable) {
  ScratchDirectory dir;
  auto file = [](std::int32_t records, std::int32_t field, int doubles) {
    QByteArray bytes(reinterpret_cast<const char *>(&records), 4);
    bytes.append(reinterpret_cast<const char *>(&field), 4);
    bytes.append(QByteArray(8 * doubles, '\0'));
    return bytes;
  };
  constexpr std::int32_t kMax = INT32_MAX, kMin = INT32_MIN;
  const struct {
    const char *what;
    QByteArray bytes;
  } cases[] = {
      {"short header", QByteArray("\x01\x00\x00", 3)},
      {"negative count", file(-1, 2, 6)},
      {"most negative field", file(1, kMin, 4)},
      {"saved indexes past the end", file(1, -0x40000000, 4)},
      {"largest field", file(1, kMax, 4)},
      {"records past the end", file(kMax, 0x10000000, 4)},
      {"largest count and field", file(kMax, kMax - 1, 4)},
      {"one record too many", file(2, 2, 5)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("x.results", c.bytes);
    const ResultsFile r = readResults("x.results", 2);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.records.empty());
  }
  dir.write("x.results", file(2, 2, 6));
  const ResultsFile r = readResults("x.results", 2);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.records.size(), 2u);
  EXPECT_TRUE(r.trailing.empty());
}
