// Helpers of the runner tests: a model directory with the fixture model in
// it, a run of the real OXTALRunner, and a reader of binary results files
// written independently of the runner's own code.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <vector>

class OXTALDaemonTavrikOpen;
class VariableTable;
class SimulationLog;

namespace runnertest {

// The variables of the fixture model (tests/runner/fixture/decay_model.cpp).
inline constexpr int kFixtureVariables = 4;

// The whole contents of a file; empty when it cannot be read.
QByteArray readFile(const QString &path);

// An open simulation log in a temporary directory of its own.
class TestLog {
 public:
  TestLog();
  ~TestLog();
  SimulationLog &log() { return *log_; }
  QByteArray text() const;

 private:
  QTemporaryDir dir_;
  std::unique_ptr<SimulationLog> log_;
};

// Standard output of this process, sent to a file while it lives.
class CapturedStdout {
 public:
  CapturedStdout();
  ~CapturedStdout();
  // Ends the capture (if not ended yet) and returns what was written.
  QByteArray text();

 private:
  void restore();
  QTemporaryDir file_;
  int saved_ = -1;
};

// A temporary directory that is the current directory while it lives.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  QString path() const { return dir_.path(); }
  void write(const QString &name, const QByteArray &contents) const;
  QByteArray read(const QString &name) const;

 private:
  QTemporaryDir dir_;
  QString previous_;
};

// A temporary model directory holding the fixture's side files and library
// under the model name given (files <name>_.sim, ... and <name>_.dll).
class ModelDirectory {
 public:
  explicit ModelDirectory(const QString &modelName = QStringLiteral("decay"),
                          const QString &libraryVariant = QStringLiteral("decay_"));
  // Another model: its side files <filesName>_.* from filesDirectory and
  // its library, copied as <modelName>_.* and <modelName>_.dll.
  ModelDirectory(const QString &modelName, const QString &filesDirectory, const QString &filesName,
                 const QString &library);
  QString path() const { return dir_.path(); }
  QString modelName() const { return name_; }
  QString modelPath() const { return path() + QLatin1Char('/') + name_; }
  QString file(const QString &suffix) const { return path() + QLatin1Char('/') + name_ + suffix; }
  // Writes (replaces) a side file, e.g. write("_.sim", "...").
  void write(const QString &suffix, const QByteArray &contents) const;
  void remove(const QString &suffix) const;
  // Replaces line `index` (0-based) of the .data file (or of a batch copy).
  void setDataLine(int index, const QByteArray &value,
                   const QString &suffix = QStringLiteral("_.data")) const;

 private:
  QTemporaryDir dir_;
  QString name_;
};

struct RunOutcome {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
  QStringList outLines() const;
};

// A program's arguments and environment as the exec functions take them
// (made before a fork: the child need not allocate).
class CommandLine {
 public:
  CommandLine(const QString &program, const QStringList &arguments,
              const QProcessEnvironment &environment);
  CommandLine(const CommandLine &) = delete;
  CommandLine &operator=(const CommandLine &) = delete;
  char *program() { return argv_.front(); }
  char **argv() { return argv_.data(); }
  char **envp() { return envp_.data(); }

 private:
  std::vector<QByteArray> words_;
  std::vector<char *> argv_, envp_;
};

// The runner of the build the test links (OXTALRunner, or OXTALRunner64 for
// tests of the 64-bit build), and the one of the other build.
QString runnerPath();
QString otherRunnerPath();
// Runs a program (by default OXTALRunner) with the arguments; the working
// directory is the given one (the runner changes into the model's own).
RunOutcome runProgram(
    const QString &program, const QStringList &arguments, const QString &workingDirectory,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
RunOutcome runRunner(
    const QStringList &arguments, const QString &workingDirectory,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// A results file read back byte by byte: header, counted records, and the
// trailing full record of a subset file.
struct ResultsFile {
  bool ok = false;
  std::int64_t size = 0;
  std::int32_t recordCount = 0;
  std::int32_t variableField = 0;
  std::vector<std::int32_t> savedIndexes;
  std::vector<std::vector<double>> records;
  std::vector<double> trailing;  // the doubles after the counted records
};
ResultsFile readResults(const QString &path, int variableCount);
// The record count and variable field of a results file (without reading
// the rest, which may be gigabytes of a sparse file); false when the file
// has no complete header.
bool readResultsHeader(const QString &path, std::int32_t &recordCount, std::int32_t &variableField);
// A results file of the fixture's layout (every variable saved) with
// `records` records, of which only the last one holds data, the fixture's
// point at (lastTime, lastValue) with k = 2: the rest is a hole in a sparse
// file. False when it cannot be written.
bool writeSparseResults(const QString &path, std::int32_t records, double lastTime,
                        double lastValue);

// The names in a folder (every kind of entry but . and ..).
QStringList entriesOf(const QString &folder);

// The header and record sizes of a results file, in bytes.
struct Layout {
  int saved;
  int variables;
  std::int64_t header() const { return saved < variables ? 8 + 4 * saved : 8; }
  std::int64_t record() const { return 8 * (saved + 1); }
  std::int64_t full() const { return saved < variables ? 8 * (variables + 1) : 0; }
  std::int64_t size(std::int64_t records) const { return header() + records * record() + full(); }
};

// A results file whose header counts exactly the records it holds: no
// partial record (and, with a subset, exactly the full record of the last
// counted row) after them.
void expectConsistent(const ResultsFile &r, const Layout &layout);
// The fixture's results: records from t = 0 in steps of 0.01 of the decay
// y = exp(-2 t), the rate -2 y, the constant 2 and the scaled time 2 t; the
// saved values by index.
void expectFixtureRecords(const ResultsFile &r, const std::vector<int> &saved);
// The fixture's results of a whole run (0 to 1 s, 101 rows).
void expectWholeRun(const QString &results);

// The read end of a pipe that holds `bytes` and whose write end is closed
// (a channel that ends after them); null when it cannot be made.
FILE *pipeHolding(const QByteArray &bytes);

// The analytic solution of the fixture model.
double decay(double y0, double k, double t);

// A variable table of n saved variables named v0, v1, ...
VariableTable variableTable(int n);
// A variable table of n variables named v0, v1, ..., of which those whose
// indexes are listed are saved.
VariableTable variableTable(int n, const std::vector<int> &saved);

// Files written while it lives may not grow past `bytes` (a write beyond
// fails as on a full disk, without the signal that would end the process).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::int64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;
  // False when the limit could not be set.
  bool ok() const { return ok_; }

 private:
  struct rlimit previous_;
  void (*handler_)(int);
  bool ok_ = false;
};

// The texts the daemon's message buffer collected (capture on), taken out.
QByteArray takeMessages(OXTALDaemonTavrikOpen &daemon);
// Steps of the batch road; each false (with the daemon's messages left in
// place) when a step fails. Loading reads the run data; initialising names
// the results file <model>_.results, sets up the continuation and
// initialises; a run goes to the final time (and terminates).
bool loadModelData(OXTALDaemonTavrikOpen &daemon, const QString &model = QStringLiteral("decay"));
bool initialise(OXTALDaemonTavrikOpen &daemon, const QString &model = QStringLiteral("decay"));
bool initialiseAndRun(OXTALDaemonTavrikOpen &daemon,
                      const QString &model = QStringLiteral("decay"));
bool loadAndInitialise(OXTALDaemonTavrikOpen &daemon,
                       const QString &model = QStringLiteral("decay"));

}  // namespace runnertest
