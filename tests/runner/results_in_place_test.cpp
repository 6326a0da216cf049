// Both runners, end to end, over what may happen to the results file between
// the start of a run and its first record: a model library that makes the
// file and writes its header itself at its initialisation (in place, or as
// a new file renamed onto the name), the previous results moved away then to
// be kept, and a re-run whose first writes fail or are cut short by a kill,
// and a first run on a file system without files without a name, whole and
// cut short.
// Also a model whose file names are too long for the file system. The
// fixture's initialisation waits at a gate (a named pipe, DECAY_INIT_GATE)
// while the test moves files, so that nothing depends on timing.
#include "tests/runner/support/runner_test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace runnertest;

namespace {

constexpr int kVariables = kFixtureVariables;
constexpr char kResults[] = "_.results";

QProcessEnvironment runEnvironment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("TVK_SIMULATIONLOGFILE");
  env.remove("DECAY_INIT_GATE");
  return env;
}

// A system call at which the runner is killed: its number, and the value
// one of its arguments must have (any, when argument is negative). With
// withoutUnnamedFiles, every open of a file without a name (O_TMPFILE) is
// refused as on a file system that makes none.
struct KillPoint {
  int call;
  int argument = -1;
  std::uint64_t value = 0;
  bool withoutUnnamedFiles = false;
};

// A kill point no system call reaches.
constexpr int kNoCall = -1;

// The filter of system calls that kills a process (as KILL would: no
// handler runs) at the kill point. x86-64 system calls only.
std::vector<sock_filter> killFilter(const KillPoint &at) {
  constexpr std::uint32_t kAllow = SECCOMP_RET_ALLOW, kKill = SECCOMP_RET_KILL_PROCESS;
  constexpr std::uint32_t kNoUnnamedFiles = SECCOMP_RET_ERRNO | EOPNOTSUPP;
  // O_TMPFILE less O_DIRECTORY: the bit that asks for a file without a name.
  constexpr std::uint32_t kUnnamedBit = O_TMPFILE & ~O_DIRECTORY;
  auto argumentWord = [](int argument, bool high) {
    return static_cast<std::uint32_t>(offsetof(seccomp_data, args) +
                                      8 * static_cast<std::size_t>(argument) + (high ? 4 : 0));
  };
  std::vector<sock_filter> program = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, kAllow),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  if (at.withoutUnnamedFiles) {
    // openat(folder, path, flags, mode) with the bit in its flags fails;
    // the number is loaded again for the kill point.
    const std::vector<sock_filter> refusal = {
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 5),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argumentWord(2, false)),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, kUnnamedBit),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kUnnamedBit, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, kNoUnnamedFiles),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    program.insert(program.end(), refusal.begin(), refusal.end());
  }
  const std::vector<sock_filter> call = {
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(at.call), 1, 0),
      BPF_STMT(BPF_RET | BPF_K, kAllow),
  };
  program.insert(program.end(), call.begin(), call.end());
  if (at.argument >= 0) {
    for (const bool high : {false, true}) {
      program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argumentWord(at.argument, high)));
      program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K,
                                 static_cast<std::uint32_t>(high ? at.value >> 32 : at.value), 1,
                                 0));
      program.push_back(BPF_STMT(BPF_RET | BPF_K, kAllow));
    }
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, kKill));
  return program;
}

// The status of a runner whose file size limit or kill point could not be
// set up.
constexpr int kNotSetUp = 125;

// A run of the runner started and not yet waited for, its standard output
// and error on one pipe. With a file size
// limit (bytes; negative: none) every write past it fails, as on a full
// disk; with a kill point, the runner is killed there.
class Run {
 public:
  Run(const QString &runner, const QStringList &arguments, const QProcessEnvironment &env,
      std::int64_t fileSizeLimit = -1, const std::optional<KillPoint> &killPoint = std::nullopt) {
    // Everything the child needs is made here: between fork and exec it
    // only makes system calls.
    CommandLine line(runner, arguments, env);
    std::vector<sock_filter> program;
    if (killPoint) program = killFilter(*killPoint);
    const sock_fprog filter = {static_cast<unsigned short>(program.size()), program.data()};
    const struct rlimit limit = {static_cast<rlim_t>(fileSizeLimit),
                                 static_cast<rlim_t>(fileSizeLimit)};
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    output_ = ends[0];
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::dup2(ends[1], 1) < 0 || ::dup2(ends[1], 2) < 0) ::_exit(kNotSetUp);
      if (fileSizeLimit >= 0 && ::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(kNotSetUp);
      if (killPoint && (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
                        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0))
        ::_exit(kNotSetUp);
      ::execve(line.program(), line.argv(), line.envp());
      ::_exit(127);
    }
    ::close(ends[1]);
    ::fcntl(output_, F_SETFL, O_NONBLOCK);
  }
  ~Run() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
  }
  Run(const Run &) = delete;
  Run &operator=(const Run &) = delete;

  bool started() const { return pid_ > 0; }
  // Whether the runner has ended (waiting for it at most `milliseconds`).
  bool ended(int milliseconds = 0) {
    for (int waited = 0; !ended_ && pid_ > 0; waited += 5) {
      drain();
      const pid_t done = ::waitpid(pid_, &status_, WNOHANG);
      ended_ = done == pid_ || (done < 0 && errno != EINTR);
      if (ended_ || waited >= milliseconds) break;
      ::usleep(5000);
    }
    return ended_;
  }
  // The outcome: the exit status, or -2 when a signal ended the runner;
  // its standard output and error, as one text, in out.
  RunOutcome finish() {
    RunOutcome outcome;
    if (!started() || !ended(600000)) return outcome;
    drain();
    outcome.out = output_bytes_;
    outcome.exitCode = WIFEXITED(status_) ? WEXITSTATUS(status_) : -2;
    return outcome;
  }

 private:
  // Takes what the runner has written (it need never wait for a reader).
  void drain() {
    char buffer[4096];
    for (ssize_t n; output_ >= 0 && (n = ::read(output_, buffer, sizeof buffer)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      output_bytes_.append(buffer, n);
    }
  }

  pid_t pid_ = -1;
  int output_ = -1;
  QByteArray output_bytes_;
  bool ended_ = false;
  int status_ = 0;
};

// A named pipe at which the fixture's initialisation waits until the test
// has opened it for writing and closed it again.
class Gate {
 public:
  Gate() : path_(dir_.filePath(QStringLiteral("gate"))) {
    made_ = ::mkfifo(QFile::encodeName(path_).constData(), 0600) == 0;
  }
  ~Gate() { release(); }
  Gate(const Gate &) = delete;
  Gate &operator=(const Gate &) = delete;

  bool made() const { return made_; }
  QString path() const { return path_; }
  // Waits until the initialisation of `run` waits at the gate (it has the
  // pipe open for reading), and holds it there; false when the run ended
  // (or a minute passed) before it got there.
  bool reached(Run &run) {
    const QByteArray name = QFile::encodeName(path_);
    for (int waited = 0; waited < 60000; waited += 5) {
      writer_ = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer_ >= 0) return true;
      if (errno != ENXIO || run.ended(5)) return false;
    }
    return false;
  }
  // Lets the initialisation go on.
  void release() {
    if (writer_ >= 0) ::close(writer_);
    writer_ = -1;
  }

 private:
  QTemporaryDir dir_;
  QString path_;
  bool made_ = false;
  int writer_ = -1;
};

RunOutcome runToEnd(const QString &runner, const ModelDirectory &dir,
                    const QProcessEnvironment &env = runEnvironment()) {
  Run run(runner, {dir.modelPath()}, env);
  return run.finish();
}

// Previous results of the fixture's layout that no run of the test writes:
// `records` records at times 10 + i.
QByteArray previousResults(int records) {
  QByteArray bytes;
  const std::int32_t header[2] = {records, kVariables};
  bytes.append(reinterpret_cast<const char *>(header), sizeof header);
  for (int i = 0; i < records; ++i) {
    const double record[kVariables + 1] = {10.0 + i, 1.0 * i, 2.0 * i, 3.0 * i, 4.0 * i};
    bytes.append(reinterpret_cast<const char *>(record), sizeof record);
  }
  return bytes;
}

void writeFile(const QString &path, const QByteArray &bytes, mode_t mode = 0640) {
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(out.write(bytes), bytes.size());
  out.close();
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

struct Identity {
  ino_t inode = 0;
  mode_t mode = 0;
};

Identity identityOf(const QString &path) {
  struct stat st;
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return {};
  return {st.st_ino, st.st_mode};
}

// The results file of a re-run that was cut short: the previous results
// whole, or a header of the run's layout that counts records of the run
// (none at first; a tail of bytes not counted may follow them).
void expectPreviousOrCounted(const QString &path, const QByteArray &previous) {
  const QByteArray now = readFile(path);
  if (now == previous) return;
  const ResultsFile r = readResults(path, kVariables);
  ASSERT_TRUE(r.ok) << "neither the previous results nor a header with its records: " << now.size()
                    << " bytes";
  EXPECT_EQ(r.variableField, kVariables);
  expectFixtureRecords(r, {0, 1, 2, 3});
}

void expectNormalEnd(const RunOutcome &run) {
  EXPECT_EQ(run.exitCode, 0) << run.out.right(2000).constData();
  EXPECT_TRUE(run.out.contains("terminated normally")) << run.out.right(600).constData();
}

// --- the cases --------------------------------------------------------------

// A model library that makes the results file and writes its header at its
// initialisation (`variant`: in place, or a new file renamed onto the
// name), in a fresh folder and over previous results (whose mode a file
// written in place keeps): the run ends normally with one whole file.
void modelWritesItsOwnHeader(const QString &runner, const char *variant, bool previous) {
  ModelDirectory dir(QStringLiteral("decay"), QString::fromLatin1(variant));
  const QString results = dir.file(kResults);
  if (previous) writeFile(results, previousResults(150));
  const Identity before = identityOf(results);
  const RunOutcome run = runToEnd(runner, dir);
  expectNormalEnd(run);
  expectWholeRun(results);
  const Identity after = identityOf(results);
  EXPECT_TRUE(S_ISREG(after.mode));
  if (previous && std::strcmp(variant, "decay_ownheader_") == 0) {
    EXPECT_EQ(after.inode, before.inode) << "written in place";
    EXPECT_EQ(after.mode & 07777, 0640u);
  }
  EXPECT_EQ(entriesOf(dir.path()).filter(QStringLiteral("_.results")),
            QStringList{QStringLiteral("decay_.results")});
}

// A re-run whose writes to the results file fail from the first (a file
// size limit of 0: every write is refused, as by an I/O error), or from
// within the new header (a limit of 4 or 6 bytes: the header's first bytes
// went in, and the previous results were left with a count of 0 and their
// rows after it): the run fails naming the file and the cause, and the
// previous results stay whole.
void aReRunWhoseFirstWriteFails(const QString &runner) {
  for (const std::int64_t limit : {0, 4, 6}) {
    SCOPED_TRACE(limit);
    ModelDirectory dir;
    const QString results = dir.file(kResults);
    const QByteArray previous = previousResults(150);
    writeFile(results, previous);
    Run run(runner, {dir.modelPath()}, runEnvironment(), limit);
    const RunOutcome outcome = run.finish();
    EXPECT_EQ(outcome.exitCode, 1) << outcome.out.right(2000).constData();
    const QByteArray line =
        "Cannot write to results file 'decay_.results': " + QByteArray(std::strerror(EFBIG)) + "\n";
    EXPECT_TRUE(outcome.out.contains(line)) << outcome.out.right(2000).constData();
    EXPECT_EQ(readFile(results), previous);
  }
}

// A re-run killed at its first writes to the results file: at the first
// write at its start (before the previous results are given up for the new
// header), at the first cut of the file (right after they were given up),
// and at the first write after the header (the first records). The file is
// the previous results whole, or a header that counts the records of the
// run after it (none).
void aReRunKilledAtItsFirstWrites(const QString &runner) {
#if defined(__x86_64__)
  const struct {
    const char *label;
    KillPoint at;
    bool previousWhole;
  } points[] = {
      {"at the first write at the file's start", {SYS_pwrite64, 3, 0}, true},
      {"at the first cut of the file", {SYS_ftruncate}, false},
      {"at the first write after the header", {SYS_pwrite64, 3, 8}, false},
  };
  const QByteArray previous = previousResults(150);
  for (const auto &point : points) {
    SCOPED_TRACE(point.label);
    ModelDirectory dir;
    const QString results = dir.file(kResults);
    writeFile(results, previous);
    Run run(runner, {dir.modelPath()}, runEnvironment(), -1, point.at);
    const RunOutcome outcome = run.finish();
    if (outcome.exitCode == kNotSetUp)
      GTEST_SKIP() << "the system takes no filter of system calls here";
    EXPECT_EQ(outcome.exitCode, -2) << outcome.out.right(2000).constData();
    expectPreviousOrCounted(results, previous);
    if (point.previousWhole) {
      EXPECT_EQ(readFile(results), previous);
    } else {
      EXPECT_EQ(readResults(results, kVariables).recordCount, 0);
    }
  }
#else
  (void)runner;
  GTEST_SKIP() << "the kill points are system calls of x86-64";
#endif
}

// A first run (no previous results) on a file system that makes no file
// without a name: the new results file takes its name only once it holds
// its header. Run whole, the run ends normally with the whole file and
// leaves no other file of its own. Killed at its first write at the file's
// start (the header) or at its first write after the header, it leaves no
// results file, or one of a header of the run's layout that counts no
// records: never an empty one.
void aFirstRunWithoutUnnamedFiles(const QString &runner) {
#if defined(__x86_64__)
  const struct {
    const char *label;
    KillPoint at;
    bool killed;
  } points[] = {
      {"run whole", {kNoCall, -1, 0, true}, false},
      {"killed at its first write at the file's start", {SYS_pwrite64, 3, 0, true}, true},
      {"killed at its first write after the header", {SYS_pwrite64, 3, 8, true}, true},
  };
  for (const auto &point : points) {
    SCOPED_TRACE(point.label);
    ModelDirectory dir;
    const QString results = dir.file(kResults);
    Run run(runner, {dir.modelPath()}, runEnvironment(), -1, point.at);
    const RunOutcome outcome = run.finish();
    if (outcome.exitCode == kNotSetUp)
      GTEST_SKIP() << "the system takes no filter of system calls here";
    const QStringList made = entriesOf(dir.path()).filter(QStringLiteral("results"));
    if (!point.killed) {
      expectNormalEnd(outcome);
      expectWholeRun(results);
      EXPECT_EQ(made, QStringList{QStringLiteral("decay_.results")});
      continue;
    }
    EXPECT_EQ(outcome.exitCode, -2) << outcome.out.right(2000).constData();
    if (!QFileInfo::exists(results)) continue;
    const ResultsFile r = readResults(results, kVariables);
    ASSERT_TRUE(r.ok) << "a results file without its header: " << readFile(results).size()
                      << " bytes";
    EXPECT_EQ(r.variableField, kVariables);
    EXPECT_EQ(r.recordCount, 0);
  }
#else
  (void)runner;
  GTEST_SKIP() << "the kill points are system calls of x86-64";
#endif
}

// Runs the model of `dir` and, while its initialisation waits at the gate,
// moves its results file to keep.results (and, with `linkLeft`, leaves a
// symbolic link to it in its place).
void runMovingTheResultsAway(const QString &runner, const ModelDirectory &dir, bool linkLeft,
                             RunOutcome &outcome) {
  Gate gate;
  ASSERT_TRUE(gate.made());
  const QString results = dir.file(kResults);
  QProcessEnvironment env = runEnvironment();
  env.insert(QStringLiteral("DECAY_INIT_GATE"), gate.path());
  Run run(runner, {dir.modelPath()}, env);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(gate.reached(run)) << run.finish().out.constData();
  ASSERT_EQ(::rename(QFile::encodeName(results).constData(),
                     QFile::encodeName(dir.path() + QStringLiteral("/keep.results")).constData()),
            0);
  if (linkLeft) {
    ASSERT_TRUE(QFile::link(QStringLiteral("keep.results"), results));
  }
  gate.release();
  outcome = run.finish();
}

// The previous results moved away during the initialisation, to be kept
// (and, with `linkLeft`, a symbolic link to them left in their place): the
// kept file is never written, and the run makes a new results file.
void previousResultsMovedAway(const QString &runner, bool linkLeft) {
  ModelDirectory dir;
  const QString results = dir.file(kResults);
  const QByteArray previous = previousResults(150);
  writeFile(results, previous);
  RunOutcome outcome;
  runMovingTheResultsAway(runner, dir, linkLeft, outcome);
  expectNormalEnd(outcome);
  EXPECT_EQ(readFile(dir.path() + QStringLiteral("/keep.results")), previous);
  EXPECT_TRUE(S_ISREG(identityOf(results).mode));
  expectWholeRun(results);
}

// The stored results of a continuation moved away during its
// initialisation: the kept file is not continued, the run fails with a line
// saying so, and no results file is made in its place.
void aContinuationsStoredFileMovedAway(const QString &runner) {
  ModelDirectory dir;
  const QString results = dir.file(kResults);
  ASSERT_EQ(runToEnd(runner, dir).exitCode, 0);
  const QByteArray stored = readFile(results);
  dir.write("_.sim", "0 2 0.01 0.01 1e-06 0.001 4 0\n0 1 0 0 9 0 0 0 0 0\n");
  RunOutcome outcome;
  runMovingTheResultsAway(runner, dir, false, outcome);
  EXPECT_EQ(outcome.exitCode, 1) << outcome.out.right(2000).constData();
  EXPECT_TRUE(
      outcome.out.contains("The results file 'decay_.results' was moved away before the run "
                           "wrote to it: it is not continued, and the run's records are not "
                           "written.\n"))
      << outcome.out.right(2000).constData();
  EXPECT_EQ(readFile(dir.path() + QStringLiteral("/keep.results")), stored);
  EXPECT_FALSE(QFileInfo::exists(results));
}

// A model whose results file's name is too long for the file system (a
// name of 250 bytes, or one of 245 bytes with a batch number of two digits,
// 257 bytes with "_.results.12"): refused at once with the system's reason
// naming that file, before any file is looked for (neither the side files'
// absence nor the library is reported) and nothing is made in the folder.
void aNameTooLongForTheFileSystem(const QString &runner) {
  for (const int length : {250, 245}) {
    const bool batch = length == 245;
    SCOPED_TRACE(length);
    QTemporaryDir folder;
    const QString name(length, QLatin1Char('m'));
    const QString model = folder.path() + QLatin1Char('/') + name;
    const QString files = QStringLiteral(RUNNER_FIXTURE_FILES "/decay");
    writeFile(model + "_.dll", readFile(QStringLiteral(RUNNER_FIXTURE_LIBS "/decay_.dll")));
    writeFile(model + "_.sim", readFile(files + "_.sim"));
    if (batch) {
      for (const char *suffix : {"_.param", "_.data", "_.vl"})
        writeFile(model + suffix + ".12", readFile(files + suffix));
      writeFile(model + "_.ssf", readFile(files + "_.ssf"));
    }
    const QStringList before = entriesOf(folder.path());
    const QStringList arguments =
        batch ? QStringList{model, QStringLiteral("-batch"), QStringLiteral("12")}
              : QStringList{model};
    Run run(runner, arguments, runEnvironment());
    const RunOutcome outcome = run.finish();
    EXPECT_EQ(outcome.exitCode, 1) << outcome.out.right(2000).constData();
    const QByteArray results = (name + (batch ? "_.results.12" : "_.results")).toLatin1();
    const QByteArray line = "Cannot open results file '" + results +
                            "': " + QByteArray(std::strerror(ENAMETOOLONG)) + "\n";
    EXPECT_TRUE(outcome.out.endsWith(line)) << outcome.out.right(600).constData();
    EXPECT_FALSE(outcome.out.contains("is not found")) << outcome.out.right(600).constData();
    EXPECT_FALSE(outcome.out.contains("Instantiating")) << outcome.out.right(600).constData();
    EXPECT_EQ(entriesOf(folder.path()), before);
  }
}

struct Case {
  const char *name;
  std::function<void(const QString &runner)> run;
};

const std::vector<Case> &cases() {
  static const std::vector<Case> table = {
      {"ModelWritesItsHeaderInAFreshFolder",
       [](const QString &r) { modelWritesItsOwnHeader(r, "decay_ownheader_", false); }},
      {"ModelWritesItsHeaderOverPreviousResults",
       [](const QString &r) { modelWritesItsOwnHeader(r, "decay_ownheader_", true); }},
      {"ModelMakesItsFileBesideInAFreshFolder",
       [](const QString &r) { modelWritesItsOwnHeader(r, "decay_ownheaderbeside_", false); }},
      {"ModelMakesItsFileBesideOverPreviousResults",
       [](const QString &r) { modelWritesItsOwnHeader(r, "decay_ownheaderbeside_", true); }},
      {"AReRunWhoseFirstWriteFails", aReRunWhoseFirstWriteFails},
      {"AReRunKilledAtItsFirstWrites", aReRunKilledAtItsFirstWrites},
      {"AFirstRunWithoutUnnamedFiles", aFirstRunWithoutUnnamedFiles},
      {"PreviousResultsMovedAwayDuringTheInitialisation",
       [](const QString &r) { previousResultsMovedAway(r, false); }},
      {"PreviousResultsMovedAwayAndALinkLeft",
       [](const QString &r) { previousResultsMovedAway(r, true); }},
      {"AContinuationsStoredFileMovedAway", aContinuationsStoredFileMovedAway},
      {"ANameTooLongForTheFileSystem", aNameTooLongForTheFileSystem},
  };
  return table;
}

class ResultsInPlace : public ::testing::TestWithParam<std::tuple<std::size_t, bool>> {};

TEST_P(ResultsInPlace, EndToEnd) {
  const auto [index, other] = GetParam();
  cases().at(index).run(other ? otherRunnerPath() : runnerPath());
}

INSTANTIATE_TEST_SUITE_P(BothRunners, ResultsInPlace,
                         ::testing::Combine(::testing::Range<std::size_t>(0, cases().size()),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<ResultsInPlace::ParamType> &info) {
                           const QString runner =
                               std::get<1>(info.param) ? otherRunnerPath() : runnerPath();
                           return std::string(cases().at(std::get<0>(info.param)).name) + "_" +
                                  QFileInfo(runner).fileName().toStdString();
                         });

}  // namespace
