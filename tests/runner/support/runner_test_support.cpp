/*
 * Prepares what the runner tests need and reads back what a run leaves behind. Directory helpers
 * supply the input files; a run happens either in a child process through runProgram or in this
 * process through the load, initialise and run steps on a daemon; the results file is then parsed
 * by readResults and compared with the analytic decay curve. Several helpers change process-wide
 * state (environment, descriptor 1, current directory, file size limit) and put it back
 * afterwards, so nested ones must end in reverse order. Constructors and write helpers throw on
 * failure, while the readers and daemon steps report it in what they return.
 */
#include "tests/runner/support/runner_test_support.h"

#include "runner/daemon_tavrik_open.h"
#include "runner/runner_build.h"
#include "runner/simulation_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <numeric>
#include <stdexcept>
#include <unistd.h>

namespace runnertest {

QByteArray readFile(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TestLog::TestLog() {
  qputenv("TVK_SIMULATIONLOGFILE", "1");
  const QByteArray previous = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(dir_.path()));
  log_ = std::make_unique<SimulationLog>(QStringLiteral("OXTAL_"));
  // The result is kept and checked only after both variables have been dealt with, so a failed
  // open does not throw with TMPDIR still pointing at this object's directory.
  const bool opened = log_->open();
  qputenv("TMPDIR", previous);
  qunsetenv("TVK_SIMULATIONLOGFILE");
  if (!opened) throw std::runtime_error("no log");
}

// Defined here, where SimulationLog is a complete type: the header only declares it, and the
// unique_ptr needs the full type to delete it.
TestLog::~TestLog() = default;

QByteArray TestLog::text() const {
  // Buffered log text has to reach the file first, because the file is read back through a
  // separate handle.
  log_->flush();
  return readFile(log_->fileName());
}

CapturedStdout::CapturedStdout() {
  // Text already buffered belongs to the real output; without this flush it would end up in the
  // capture file.
  std::fflush(stdout);
  saved_ = ::dup(1);
  const int fd =
      ::open(QFile::encodeName(file_.path() + "/out").constData(), O_WRONLY | O_CREAT, 0600);
  ::dup2(fd, 1);
  ::close(fd);
}

CapturedStdout::~CapturedStdout() { restore(); }

QByteArray CapturedStdout::text() {
  restore();
  return readFile(file_.path() + "/out");
}

void CapturedStdout::restore() {
  // A negative saved_ means the capture has ended, which lets text() restore early and the
  // destructor call this again without effect.
  if (saved_ < 0) return;
  // This must come before descriptor 1 is switched back, or the last captured text would go to the
  // real output.
  std::fflush(stdout);
  ::dup2(saved_, 1);
  ::close(saved_);
  saved_ = -1;
}

ScratchDirectory::ScratchDirectory() : previous_(QDir::currentPath()) {
  if (!dir_.isValid() || !QDir::setCurrent(dir_.path()))
    throw std::runtime_error("no scratch directory");
}

// Leaves the directory before dir_ is destroyed and removes it, since members are destroyed after
// this body has run.
ScratchDirectory::~ScratchDirectory() { QDir::setCurrent(previous_); }

void ScratchDirectory::write(const QString &name, const QByteArray &contents) const {
  QFile out(dir_.filePath(name));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      out.write(contents) != contents.size())
    throw std::runtime_error("cannot write a scratch file");
}

QByteArray ScratchDirectory::read(const QString &name) const {
  return readFile(dir_.filePath(name));
}

// Delegates to the general constructor with the decay side files; the variant "decay_" picks
// decay_.dll in the fixture library folder.
ModelDirectory::ModelDirectory(const QString &modelName, const QString &libraryVariant)
    : ModelDirectory(
          modelName, QStringLiteral(RUNNER_FIXTURE_FILES), QStringLiteral("decay"),
          QStringLiteral(RUNNER_FIXTURE_LIBS "/") + libraryVariant + QStringLiteral(".dll")) {}

ModelDirectory::ModelDirectory(const QString &modelName, const QString &filesDirectory,
                               const QString &filesName, const QString &library)
    : name_(modelName) {
  if (!dir_.isValid()) throw std::runtime_error("no temporary directory");
  const QDir files(filesDirectory);
  // Only the part before the suffix changes in the copy: with filesName "decay" and modelName
  // "other", decay_.sim is written as other_.sim.
  for (const char *suffix : {"_.sim", "_.param", "_.data", "_.vl", "_.ssf"}) {
    QFile in(files.filePath(filesName + QLatin1String(suffix)));
    if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("model side file missing");
    write(QLatin1String(suffix), in.readAll());
  }
  if (!QFile::copy(library, file(QStringLiteral("_.dll"))))
    throw std::runtime_error("model library missing");
}

void ModelDirectory::write(const QString &suffix, const QByteArray &contents) const {
  QFile out(file(suffix));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      out.write(contents) != contents.size())
    throw std::runtime_error("cannot write a side file");
}

void ModelDirectory::remove(const QString &suffix) const { QFile::remove(file(suffix)); }

// Reads from _.data whatever the suffix, so a batch copy is the current .data file with one line
// replaced, and _.data itself stays as it was. The index must name an existing line. Splitting and
// joining on the newline keeps the other lines and a final newline.
void ModelDirectory::setDataLine(int index, const QByteArray &value, const QString &suffix) const {
  QFile in(file(QStringLiteral("_.data")));
  if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("no data file");
  QList<QByteArray> lines = in.readAll().split('\n');
  lines[index] = value;
  write(suffix, lines.join('\n'));
}

QStringList RunOutcome::outLines() const {
  QStringList lines = QString::fromLatin1(out).split(QLatin1Char('\n'));
  // Output ending in a newline splits into one empty last piece, which is dropped: "a\nb\n" gives
  // a and b. Only one is removed, so blank lines printed at the end still count.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// Stores all words first and takes pointers afterwards, so words_ no longer grows once argv_ and
// envp_ point into it. The pointers stay valid only as long as this object lives.
CommandLine::CommandLine(const QString &program, const QStringList &arguments,
                         const QProcessEnvironment &environment) {
  const QStringList variables = environment.toStringList();
  words_.push_back(QFile::encodeName(program));
  for (const QString &a : arguments) words_.push_back(QFile::encodeName(a));
  for (const QString &v : variables) words_.push_back(v.toLocal8Bit());
  const std::size_t args = 1 + static_cast<std::size_t>(arguments.size());
  // Words go in as program, arguments, variables, so the index decides the list: with two
  // arguments args is 3, words 0 to 2 go to argv_ and the rest to envp_.
  for (std::size_t i = 0; i < words_.size(); ++i)
    (i < args ? argv_ : envp_).push_back(words_[i].data());
  // The exec functions find the end of each list by its null pointer.
  argv_.push_back(nullptr);
  envp_.push_back(nullptr);
}

QString runnerPath() {
  return runnerbuild::kRunner64 ? QStringLiteral(TVK_BIN_DIR "/OXTALRunner64")
                                : QStringLiteral(TVK_BIN_DIR "/OXTALRunner");
}

QString otherRunnerPath() {
  return runnerbuild::kRunner64 ? QStringLiteral(TVK_BIN_DIR "/OXTALRunner")
                                : QStringLiteral(TVK_BIN_DIR "/OXTALRunner64");
}

// Tells failures apart by exitCode: -1 (the default) when the program did not start within 30
// seconds or finish within 10 minutes, -2 when it crashed, otherwise its own code. Output is
// collected only once it has finished; a program still running at the timeout is killed when the
// local QProcess is destroyed.
RunOutcome runProgram(const QString &program, const QStringList &arguments,
                      const QString &workingDirectory, const QProcessEnvironment &environment) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  process.setWorkingDirectory(workingDirectory);
  process.setProcessEnvironment(environment);
  process.start();
  RunOutcome outcome;
  if (!process.waitForStarted(30000) || !process.waitForFinished(600000)) return outcome;
  outcome.out = process.readAllStandardOutput();
  outcome.err = process.readAllStandardError();
  outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
  return outcome;
}

RunOutcome runRunner(const QStringList &arguments, const QString &workingDirectory,
                     const QProcessEnvironment &environment) {
  return runProgram(runnerPath(), arguments, workingDirectory, environment);
}

// Each early return leaves ok false, though size and the header fields may already be filled in;
// callers must test ok before relying on the records.
ResultsFile readResults(const QString &path, int variableCount) {
  ResultsFile r;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return r;
  const QByteArray bytes = file.readAll();
  r.size = bytes.size();
  auto int32At = [&bytes](qsizetype offset) {
    // Copied with memcpy, so the offset need not be aligned; the caller makes sure that four bytes
    // are present.
    std::int32_t v;
    std::memcpy(&v, bytes.constData() + offset, 4);
    return v;
  };
  if (bytes.size() < 8) return r;
  r.recordCount = int32At(0);
  r.variableField = int32At(4);
  // Counts are taken as 64-bit numbers and checked against the bytes present
  // before anything is multiplied: a file that is no results file (any
  // header at all) is reported as unreadable.
  std::int64_t offset = 8;
  std::int64_t perRecord = variableCount;
  // A negative field marks a subset file and is followed by that many indexes. For -2 they lie at
  // bytes 8 and 12, records start at 16, and each takes 8 * 3 = 24 bytes.
  if (r.variableField < 0) {
    // Widened before the sign is changed, because the lowest 32-bit value has no positive
    // counterpart in 32 bits.
    const std::int64_t saved = -static_cast<std::int64_t>(r.variableField);
    if (saved > (bytes.size() - offset) / 4) return r;
    for (std::int64_t i = 0; i < saved; ++i) r.savedIndexes.push_back(int32At(8 + 4 * i));
    offset += 4 * saved;
    perRecord = saved;
  } else {
    perRecord = r.variableField;
  }
  // The extra double is the time that leads each record. It also keeps recordBytes at 8 or more,
  // so the division below cannot be by zero.
  const std::int64_t recordBytes = 8 * (perRecord + 1);
  if (r.recordCount < 0 || r.recordCount > (bytes.size() - offset) / recordBytes) return r;
  for (std::int32_t i = 0; i < r.recordCount; ++i) {
    std::vector<double> record(static_cast<std::size_t>(perRecord + 1));
    std::memcpy(record.data(), bytes.constData() + offset, static_cast<std::size_t>(recordBytes));
    r.records.push_back(std::move(record));
    offset += recordBytes;
  }
  // Only whole doubles are taken; up to 7 odd bytes at the end show up in size alone, where
  // expectConsistent's size comparison catches them.
  r.trailing.resize(static_cast<std::size_t>((bytes.size() - offset) / 8));
  if (!r.trailing.empty())
    std::memcpy(r.trailing.data(), bytes.constData() + offset, r.trailing.size() * 8);
  r.ok = true;
  return r;
}

// The output arguments are assigned only on success; after false they hold what the caller put
// there.
bool readResultsHeader(const QString &path, std::int32_t &recordCount,
                       std::int32_t &variableField) {
  QFile f(path);
  std::int32_t header[2] = {};
  if (!f.open(QIODevice::ReadOnly) || f.read(reinterpret_cast<char *>(header), 8) != 8)
    return false;
  recordCount = header[0];
  variableField = header[1];
  return true;
}

// Writes the header at 0 and the last record at its final offset. With 3 records that is 8 + 2 *
// 40 = 88, giving a file of 128 bytes whose gap reads as zeros. A count below 1 makes the offset
// negative, so pwrite fails and the result is false.
bool writeSparseResults(const QString &path, std::int32_t records, double lastTime,
                        double lastValue) {
  constexpr int kVariables = 4;
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  const std::int32_t header[2] = {records, kVariables};
  const std::int64_t recordBytes = (kVariables + 1) * 8;
  const double last[kVariables + 1] = {lastTime, lastValue, -2.0 * lastValue, 2.0, 2.0 * lastTime};
  const bool ok = ::pwrite(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
                  ::pwrite(fd, last, sizeof last, 8 + (records - 1) * recordBytes) ==
                      static_cast<ssize_t>(sizeof last);
  // close comes first in the condition so that the descriptor is released even when a write
  // failed.
  return ::close(fd) == 0 && ok;
}

QStringList entriesOf(const QString &folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
}

// ASSERT failures return from this function only, so a caller carries on after them. For 2 saved
// of 4 variables and 101 records the expected size is 16 + 101 * 24 + 40 = 2480 bytes.
void expectConsistent(const ResultsFile &r, const Layout &layout) {
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.size, layout.size(r.recordCount)) << "records counted: " << r.recordCount;
  if (layout.full() > 0 && r.recordCount > 0) {
    ASSERT_EQ(r.trailing.size(), static_cast<std::size_t>(layout.variables + 1));
    EXPECT_EQ(r.trailing[0], r.records.back()[0]);
  }
}

// Checks just the records present, so an empty list passes; the caller has to check the count, as
// expectWholeRun does. Column j + 1 of a record is compared with the variable whose index is
// saved[j].
void expectFixtureRecords(const ResultsFile &r, const std::vector<int> &saved) {
  for (std::size_t i = 0; i < r.records.size(); ++i) {
    const double t = static_cast<double>(i) * 0.01;
    const double y = decay(1.0, 2.0, t);
    const double all[kFixtureVariables] = {y, -2.0 * y, 2.0, 2.0 * t};
    const std::vector<double> &rec = r.records[i];
    ASSERT_EQ(rec.size(), saved.size() + 1);
    ASSERT_NEAR(rec[0], t, 1e-12) << "record " << i;
    // The tolerance is relative to the expected value. Where that is 0, as for the scaled time at
    // t = 0, it shrinks to about 1e-310.
    for (std::size_t j = 0; j < saved.size(); ++j)
      EXPECT_NEAR(rec[j + 1], all[saved[j]], 1e-10 * (std::fabs(all[saved[j]]) + 1e-300))
          << "record " << i << " value " << j;
  }
}

void expectWholeRun(const QString &results) {
  const ResultsFile r = readResults(results, kFixtureVariables);
  expectConsistent(r, Layout{kFixtureVariables, kFixtureVariables});
  EXPECT_EQ(r.recordCount, 101);
  expectFixtureRecords(r, {0, 1, 2, 3});
}

// Everything is written before anyone reads, so the bytes must fit the pipe's capacity or the
// write blocks for good. The caller closes the returned stream.
FILE *pipeHolding(const QByteArray &bytes) {
  int fds[2];
  if (::pipe(fds) != 0) return nullptr;
  const bool ok =
      ::write(fds[1], bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
  ::close(fds[1]);
  return ok ? ::fdopen(fds[0], "r") : nullptr;
}

double decay(double y0, double k, double t) { return y0 * std::exp(-k * t); }

VariableTable variableTable(int n) {
  std::vector<int> saved(static_cast<std::size_t>(n));
  std::iota(saved.begin(), saved.end(), 0);
  return variableTable(n, saved);
}

// The index list serves only for membership, so its order, duplicates and entries outside 0 to n -
// 1 make no difference.
VariableTable variableTable(int n, const std::vector<int> &saved) {
  QList<VariableRecord> records;
  for (int i = 0; i < n; ++i) {
    VariableRecord record;
    record.name = QStringLiteral("v%1").arg(i);
    record.index = i;
    record.saved = std::find(saved.begin(), saved.end(), i) != saved.end();
    records.append(record);
  }
  VariableTable table;
  table.setVariables(records);
  return table;
}

FileSizeLimit::FileSizeLimit(std::int64_t bytes) {
  const bool known = ::getrlimit(RLIMIT_FSIZE, &previous_) == 0;
  // Ignored before the limit is lowered, so that no write can meet the limit while the signal
  // would still end the process.
  handler_ = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = previous_;
  // Only the soft limit changes; the hard limit stays, which lets the destructor raise the soft
  // one again without privileges.
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  ok_ = known && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &previous_);
  // Put back last, once the old limit is in force again.
  std::signal(SIGXFSZ, handler_);
}

QByteArray takeMessages(OXTALDaemonTavrikOpen &daemon) {
  QByteArray text;
  daemon.takeMessages(text);
  return text;
}

// The steps are chained with &&, so a failed load skips the reading.
bool loadModelData(OXTALDaemonTavrikOpen &daemon, const QString &model) {
  return daemon.loadModel(model) && daemon.readSimulationData(QString());
}

bool initialise(OXTALDaemonTavrikOpen &daemon, const QString &model) {
  // Starts at -1 so that success needs the daemon to store 0 as well as return true.
  int status = -1;
  return daemon.setResultsFileName(model + QStringLiteral("_.results")) &&
         daemon.setResultsFileEnabled(true) && daemon.prepareContinuationRun(0) &&
         daemon.initializeModel(&status) && status == 0;
}

bool initialiseAndRun(OXTALDaemonTavrikOpen &daemon, const QString &model) {
  int status = -1;
  return initialise(daemon, model) && daemon.runToFinalTime(&status) && status == 0;
}

bool loadAndInitialise(OXTALDaemonTavrikOpen &daemon, const QString &model) {
  return loadModelData(daemon, model) && initialise(daemon, model);
}

}  // namespace runnertest
