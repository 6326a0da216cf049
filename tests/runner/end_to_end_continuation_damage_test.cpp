// Continuations (and runs from the old final values) of results files that
// were killed, cut, left by failed writes or shared with another folder,
// under both runners, with the real example model libraries. A run starts
// only from the state the file holds for its last counted row (with a saved
// subset: the record of all variables written after that row); a file that
// does not hold it is refused with one line naming it, exit status 1, and
// keeps its bytes. A folder copied with hard links (cp -al) is a folder of
// its own: runs in it never change the original's files, also when runs go
// on in both at once.
#include "tests/runner/support/runner_test_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace runnertest;

namespace {

struct Model {
  const char *name;
  int variables;
  double interval;  // the print interval of the runs here
};
constexpr Model kTossvik{"tossvik", 48, 0.01};
constexpr Model kVelmara{"velmara", 399, 0.001};
// The variables a saved subset keeps: four, as a user's .ssf might.
const std::vector<int> kFourSaved = {2, 3, 4, 5};
// No index at all: every saved flag 0.
const std::vector<int> kNoneSaved = {-1};

ModelDirectory modelFolder(const Model &m) {
  const QString name = QString::fromLatin1(m.name);
  return ModelDirectory(name, QStringLiteral(TVK_SOURCE_DIR "/examples/") + name, name,
                        QStringLiteral(TVK_BIN_DIR "/") + name + QStringLiteral("_.dll"));
}

// Run settings from start to final at the model's interval, silent (monitor
// mode 2), of the run type given (8 dynamic, 9 continuation, 10 from the old
// final values).
QByteArray simText(const Model &m, double start, double final, int runType) {
  return QByteArray::number(start, 'g', 17) + " " + QByteArray::number(final, 'g', 17) + " " +
         QByteArray::number(m.interval) + " " + QByteArray::number(m.interval) +
         " 1e-06 1e-05 4 0\n0 2 0 0 " + QByteArray::number(runType) + " 0 0 0 0 0\n";
}

// Writes a side file of a folder as a new file: in a folder copied with
// hard links, writing into the file would change the original's too.
void replaceSideFile(const QString &path, const QByteArray &contents) {
  QFile::remove(path);
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::NewOnly));
  ASSERT_EQ(out.write(contents), contents.size());
}

void setSim(const ModelDirectory &dir, const QByteArray &sim) {
  replaceSideFile(dir.file("_.sim"), sim);
}

// Saves only the variables listed (in the variable list the runner reads
// and in the save flags the model reads).
void saveOnly(const ModelDirectory &dir, const std::vector<int> &saved) {
  QByteArray vl = readFile(dir.file("_.vl"));
  QByteArray out;
  int index = 0;
  for (qsizetype at = 0;;) {
    const qsizetype flag = vl.indexOf("SAVE_VALUE=\"", at);
    if (flag < 0) {
      out += vl.mid(at);
      break;
    }
    const bool keep = std::find(saved.begin(), saved.end(), index++) != saved.end();
    out += vl.mid(at, flag - at) + (keep ? "SAVE_VALUE=\"1\"" : "SAVE_VALUE=\"0\"");
    at = flag + 14;
  }
  replaceSideFile(dir.file("_.vl"), out);
  QList<QByteArray> lines = readFile(dir.file("_.ssf")).split('\n');
  for (qsizetype i = 0; i < lines.size(); ++i)
    if (!lines[i].isEmpty())
      lines[i][0] =
          std::find(saved.begin(), saved.end(), static_cast<int>(i)) != saved.end() ? '1' : '0';
  replaceSideFile(dir.file("_.ssf"), lines.join('\n'));
}

// The layout of a results file as its header gives it.
struct Stored {
  QByteArray bytes;
  std::int32_t count = 0;
  std::int32_t field = 0;
  std::int64_t header = 0;
  std::int64_t record = 0;  // bytes per counted record
  std::int64_t end() const { return header + count * record; }
  // The counted records with their header.
  QByteArray counted() const { return bytes.left(end()); }
  double at(std::int64_t offset) const {
    double v;
    std::memcpy(&v, bytes.constData() + offset, 8);
    return v;
  }
};

Stored stored(const QString &path) {
  Stored s;
  s.bytes = readFile(path);
  if (s.bytes.size() < 8) return s;
  std::memcpy(&s.count, s.bytes.constData(), 4);
  std::memcpy(&s.field, s.bytes.constData() + 4, 4);
  const std::int64_t saved = s.field < 0 ? -static_cast<std::int64_t>(s.field) : s.field;
  s.header = s.field > 0 ? 8 : 8 + 4 * saved;
  s.record = 8 * (saved + 1);
  return s;
}

// Whether the file holds the whole state of its last counted row: with a
// saved subset, a record of the time and all variables after the counted
// rows whose time and saved values are those of the last row, bit for bit.
bool holdsLastState(const Stored &s, int variables) {
  if (s.count < 1 || s.bytes.size() < s.end()) return false;
  if (s.field > 0) return true;
  if (s.bytes.size() < s.end() + 8 * (variables + 1)) return false;
  const std::int64_t last = s.end() - s.record;
  if (std::memcmp(s.bytes.constData() + last, s.bytes.constData() + s.end(), 8) != 0) return false;
  const std::int64_t saved = -static_cast<std::int64_t>(s.field);
  for (std::int64_t j = 0; j < saved; ++j) {
    std::int32_t index;
    std::memcpy(&index, s.bytes.constData() + 8 + 4 * j, 4);
    if (std::memcmp(s.bytes.constData() + last + 8 * (1 + j),
                    s.bytes.constData() + s.end() + 8 * (1 + index), 8) != 0)
      return false;
  }
  return true;
}

// The file a continuation leaves: the stored records unchanged, then the
// continued ones, then (with a subset) the full record of the last row.
// `reference` is the same continuation of an undamaged copy of the stored
// file: its records and the full record after them must be the same, bit
// for bit.
void expectContinued(const QString &path, const Stored &before, const QString &reference,
                     int variables) {
  const Stored after = stored(path);
  const Stored expected = stored(reference);
  ASSERT_GT(after.count, before.count);
  EXPECT_EQ(after.bytes.mid(8, before.end() - 8), before.bytes.mid(8, before.end() - 8))
      << "the stored records";
  const std::int64_t full = before.field > 0 ? 0 : 8 * (variables + 1);
  EXPECT_EQ(after.count, expected.count);
  EXPECT_EQ(after.bytes.left(after.end() + full), expected.bytes.left(expected.end() + full))
      << "the continued records";
  EXPECT_TRUE(holdsLastState(after, variables));
  // One row per output time: the times go on increasing.
  for (std::int32_t k = 1; k < after.count; ++k)
    ASSERT_LT(after.at(after.header + (k - 1) * after.record),
              after.at(after.header + k * after.record))
        << "row " << k;
}

// A run refused: exit status 1, the line naming the file and why, and not
// a byte of the file changed (nor any other file made beside it).
void expectRefused(const RunOutcome &run, const ModelDirectory &dir, const QByteArray &stored,
                   const QByteArray &line) {
  EXPECT_EQ(run.exitCode, 1);
  const QByteArray both = run.out + run.err;
  // Said once as a line of its own (the runner's verdict may quote it).
  EXPECT_EQ(('\n' + both).count('\n' + line), 1) << both.constData();
  EXPECT_FALSE(both.contains("terminated normally")) << both.constData();
  EXPECT_EQ(readFile(dir.file("_.results")), stored);
  const QString results = dir.modelName() + "_.results*";
  EXPECT_EQ(QDir(dir.path()).entryList({results}, QDir::Files),
            QStringList{dir.modelName() + "_.results"});
}

QString cannotContinue(const ModelDirectory &dir, const char *why) {
  return QStringLiteral("The results file '%1_.results' cannot be continued: %2")
      .arg(dir.modelName(), QString::fromLatin1(why));
}

const char kNoFullRecord[] =
    "it ends before the record of all variables of its last counted row, so there is no last "
    "state to go on from.\n";
const char kNotTheFullRecord[] =
    "what follows its last counted row is not the record of all variables of that row (a run "
    "writing it was stopped between its rows and their count), so there is no last state to go "
    "on from.\n";

// A system call at which a runner is killed (as KILL would: no handler
// runs): its number and the values two of its arguments must have (an
// argument numbered -1 may have any value).
struct KillPoint {
  int call;
  int firstArgument;
  std::uint64_t firstValue;
  int secondArgument;
  std::uint64_t secondValue;
};

// What a filter of system calls does at a point: the call, and the action
// taken there (SECCOMP_RET_...); every other call is allowed.
struct FilterRule {
  KillPoint at;
  std::uint32_t action;
};

std::vector<sock_filter> callFilter(const std::vector<FilterRule> &rules) {
  constexpr std::uint32_t kAllow = SECCOMP_RET_ALLOW;
  std::vector<sock_filter> program = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, kAllow),
  };
  // Each rule: a block that falls through to the next rule's when the call
  // is not its own.
  for (const FilterRule &rule : rules) {
    std::vector<sock_filter> block = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(rule.at.call), 0, 0),
    };
    std::vector<std::size_t> misses = {1};  // jumps to the block's end when not taken
    for (const auto &[argument, value] : {std::pair{rule.at.firstArgument, rule.at.firstValue},
                                          std::pair{rule.at.secondArgument, rule.at.secondValue}}) {
      if (argument < 0) continue;
      for (const bool high : {false, true}) {
        block.push_back(BPF_STMT(
            BPF_LD | BPF_W | BPF_ABS,
            static_cast<std::uint32_t>(offsetof(seccomp_data, args) +
                                       8 * static_cast<std::size_t>(argument) + (high ? 4 : 0))));
        misses.push_back(block.size());
        block.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K,
                                 static_cast<std::uint32_t>(high ? value >> 32 : value), 0, 0));
      }
    }
    block.push_back(BPF_STMT(BPF_RET | BPF_K, rule.action));
    for (const std::size_t k : misses)
      block[k].jf = static_cast<std::uint8_t>(block.size() - k - 1);
    program.insert(program.end(), block.begin(), block.end());
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, kAllow));
  return program;
}

// The status of a child whose file size limit or kill point could not be
// set up.
constexpr int kNotSetUp = 125;
// fault_run's status when the fault cannot be set up here (no mount
// namespace).
constexpr int kFaultNotSetUp = 77;

// Receives a descriptor sent over the local socket `from`; -1 when none
// comes (the sender ended first).
int receiveDescriptor(int from) {
  char byte = 0;
  iovec data = {&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message = {};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got;
  do {
    got = ::recvmsg(from, &message, MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  const cmsghdr *header = got > 0 ? CMSG_FIRSTHDR(&message) : nullptr;
  if (!header || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) return -1;
  int fd = -1;
  std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
  return fd;
}

// A runner started in a child process and not yet waited for, its standard
// output and error in one file. With a file size limit (bytes) every write
// past it fails, as on a full disk; with a kill point the runner is killed
// there; at a hold point it waits, until the test lets it go on (held(),
// release()), while the test changes its files.
class Child {
 public:
  Child(const QString &runner, const QString &modelPath, std::int64_t fileSizeLimit = -1,
        const std::optional<KillPoint> &killPoint = std::nullopt) {
    std::vector<FilterRule> rules;
    if (killPoint) rules.push_back({*killPoint, SECCOMP_RET_KILL_PROCESS});
    start(runner, modelPath, fileSizeLimit, rules, false);
  }
  // The rules of a filter of system calls: at the calls of a rule of action
  // SECCOMP_RET_USER_NOTIF the runner is held (see held()), the other rules
  // act as they say.
  Child(const QString &runner, const QString &modelPath, const std::vector<FilterRule> &rules) {
    const bool hold = std::any_of(rules.begin(), rules.end(), [](const FilterRule &rule) {
      return rule.action == SECCOMP_RET_USER_NOTIF;
    });
    start(runner, modelPath, -1, rules, hold);
  }
  ~Child() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    stopAnswering();
  }
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;

  bool started() const { return pid_ > 0; }
  void kill() const {
    if (pid_ > 0 && !waited_) ::kill(pid_, SIGKILL);
  }
  // Waits (a minute at most) until the runner makes a call at a hold point,
  // and holds it there; false when it ended (or could not be held) first.
  bool held() {
    if (listener_ < 0) return false;
    pollfd wait = {listener_, POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&wait, 1, 60000);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0 || !(wait.revents & POLLIN)) return false;
    seccomp_notif request = {};
    if (::ioctl(listener_, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) return false;
    heldCall_ = request.id;
    holding_ = true;
    return true;
  }
  // Lets the call held go on and holds the next call at a hold point;
  // false when the runner ended first.
  bool next() {
    if (holding_) goOn(heldCall_);
    holding_ = false;
    return held();
  }
  // Lets the call held go on; from then on every call at a hold point goes
  // on at once.
  void release() {
    if (holding_) goOn(heldCall_);
    holding_ = false;
    if (listener_ >= 0 && !answering_.joinable())
      answering_ = std::thread([this] {
        while (!stopping_) {
          pollfd wait = {listener_, POLLIN, 0};
          const int ready = ::poll(&wait, 1, 50);
          if (ready < 0 && errno != EINTR) return;
          if (ready <= 0) continue;
          if (wait.revents & (POLLHUP | POLLERR | POLLNVAL)) return;
          seccomp_notif request = {};
          if (::ioctl(listener_, SECCOMP_IOCTL_NOTIF_RECV, &request) == 0) goOn(request.id);
        }
      });
  }
  // The outcome: the exit status, or -2 when a signal ended the runner
  // (-3 for the kill point); what it wrote, in out.
  RunOutcome finish() {
    RunOutcome outcome;
    if (pid_ <= 0) return outcome;
    if (holding_) release();
    int status = 0;
    while (!waited_) {
      const pid_t done = ::waitpid(pid_, &status, 0);
      waited_ = done == pid_ || (done < 0 && errno != EINTR);
    }
    stopAnswering();
    outcome.out = readFile(outputDir_.filePath(QStringLiteral("output")));
    outcome.exitCode = WIFEXITED(status)                                   ? WEXITSTATUS(status)
                       : WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS ? -3
                                                                           : -2;
    return outcome;
  }

 private:
  void start(const QString &runner, const QString &modelPath, std::int64_t fileSizeLimit,
             const std::vector<FilterRule> &rules, bool hold) {
    // Everything the child needs is made here: between fork and exec it
    // only makes system calls.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("TVK_SIMULATIONLOGFILE");
    CommandLine line(runner, {modelPath}, env);
    std::vector<sock_filter> program;
    if (!rules.empty()) program = callFilter(rules);
    const sock_fprog filter = {static_cast<unsigned short>(program.size()), program.data()};
    const struct rlimit limit = {static_cast<rlim_t>(fileSizeLimit),
                                 static_cast<rlim_t>(fileSizeLimit)};
    const QByteArray output = QFile::encodeName(outputDir_.filePath(QStringLiteral("output")));
    const int fd = ::open(output.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // The filter's listener goes to the test over a local socket.
    int ends[2] = {-1, -1};
    if (hold && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      ::close(fd);
      return;
    }
    char byte = 0;
    iovec data = {&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message = {};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) ::_exit(kNotSetUp);
      if (fileSizeLimit >= 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(kNotSetUp);
      }
      if (!rules.empty() && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) ::_exit(kNotSetUp);
      if (hold) {
        const long listener = ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER,
                                        SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter);
        if (listener < 0) ::_exit(kNotSetUp);
        cmsghdr *header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        const int sent = static_cast<int>(listener);
        std::memcpy(CMSG_DATA(header), &sent, sizeof sent);
        if (::sendmsg(ends[1], &message, 0) != 1) ::_exit(kNotSetUp);
        ::close(sent);
      } else if (!rules.empty() && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
        ::_exit(kNotSetUp);
      }
      ::execve(line.program(), line.argv(), line.envp());
      ::_exit(127);
    }
    ::close(fd);
    if (hold) {
      ::close(ends[1]);
      if (pid_ > 0) listener_ = receiveDescriptor(ends[0]);
      ::close(ends[0]);
    }
  }
  void goOn(std::uint64_t id) const {
    seccomp_notif_resp response = {};
    response.id = id;
    response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    ::ioctl(listener_, SECCOMP_IOCTL_NOTIF_SEND, &response);
  }
  void stopAnswering() {
    stopping_ = true;
    if (answering_.joinable()) answering_.join();
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
  }

  QTemporaryDir outputDir_;
  pid_t pid_ = -1;
  bool waited_ = false;
  int listener_ = -1;
  std::uint64_t heldCall_ = 0;
  bool holding_ = false;
  std::atomic<bool> stopping_{false};
  std::thread answering_;
};

// The rules of a filter acting at the call by which a continuation's copy
// of a stored file of several names takes the results file's name: a
// rename, or the rename that swaps two names (RENAME_EXCHANGE).
std::vector<FilterRule> kTakingTheName(std::uint32_t action) {
  return {{KillPoint{SYS_rename, -1, 0, -1, 0}, action},
          {KillPoint{SYS_renameat2, 4, RENAME_EXCHANGE, -1, 0}, action}};
}

RunOutcome run(const QString &runner, const ModelDirectory &dir) {
  return runProgram(runner, {dir.modelPath()}, dir.path());
}

// A folder with the model and its first run (0 to `end`), saving `saved`
// (all variables when empty).
void firstRun(const QString &runner, const Model &m, const ModelDirectory &dir, double end,
              const std::vector<int> &saved) {
  if (!saved.empty()) saveOnly(dir, saved);
  setSim(dir, simText(m, 0, end, 8));
  const RunOutcome first = run(runner, dir);
  ASSERT_EQ(first.exitCode, 0) << first.out.right(2000).constData();
}

const QStringList &bothRunners() {
  static const QStringList runners = {runnerPath(), otherRunnerPath()};
  return runners;
}

}  // namespace

// A saved-subset run killed by KILL in the middle of a long run. The
// file then holds its counted rows and, unless the kill came between a
// write of rows and their count, the full record of the last one. A
// continuation goes on from exactly that record: its rows are those of a
// continuation of the same file cut clean after that record. A file the
// kill left without it is refused (the continuation started from the first
// uncounted row, a state of no row).
TEST(ContinuationDamage, ASubsetRunKilledMidRunIsContinuedFromItsLastCountedRow) {
  for (const QString &runner : bothRunners()) {
    SCOPED_TRACE(runner.toStdString());
    ModelDirectory dir = modelFolder(kTossvik);
    saveOnly(dir, kFourSaved);
    setSim(dir, simText(kTossvik, 0, 20000, 8));
    Child long_(runner, dir.modelPath());
    ASSERT_TRUE(long_.started());
    // Killed once a few flushes are counted.
    std::int32_t count = 0, field = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while ((!readResultsHeader(dir.file("_.results"), count, field) || count < 300) &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    long_.kill();
    EXPECT_EQ(long_.finish().exitCode, -2);
    const Stored killed = stored(dir.file("_.results"));
    ASSERT_GE(killed.count, 300);
    ASSERT_EQ(killed.field, -4);
    const double lastTime = killed.at(killed.end() - killed.record);
    const double end = lastTime + 0.5;

    if (!holdsLastState(killed, kTossvik.variables)) {
      setSim(dir, simText(kTossvik, 0, end, 9));
      expectRefused(run(runner, dir), dir, killed.bytes,
                    cannotContinue(dir, kNotTheFullRecord).toLocal8Bit());
      continue;
    }
    // The same file cut clean after the full record of its last row.
    ModelDirectory clean = modelFolder(kTossvik);
    saveOnly(clean, kFourSaved);
    clean.write("_.results", killed.bytes.left(killed.end() + 8 * (kTossvik.variables + 1)));
    setSim(clean, simText(kTossvik, 0, end, 9));
    ASSERT_EQ(run(runner, clean).exitCode, 0);
    setSim(dir, simText(kTossvik, 0, end, 9));
    const RunOutcome continued = run(runner, dir);
    ASSERT_EQ(continued.exitCode, 0) << continued.out.right(2000).constData();
    expectContinued(dir.file("_.results"), killed, clean.file("_.results"), kTossvik.variables);
    EXPECT_EQ(stored(dir.file("_.results")).count, killed.count + 50);
  }
}

// A saved-subset file whose full record after its counted rows is
// missing: a cut copy (a write that fails no longer leaves one: see
// ASubsetFileKeepsItsRecordOfAllVariablesWhenAWriteFails). It was
// continued with exit status 0, from the model's initial state
// (OXTALRunner) or from the start time of the run settings, times going
// back (OXTALRunner64). Both models.
TEST(ContinuationDamage, ASubsetFileWithoutItsFullRecordIsRefused) {
  for (const Model &m : {kTossvik, kVelmara}) {
    for (const QString &runner : bothRunners()) {
      SCOPED_TRACE(std::string(m.name) + ", " + runner.toStdString());
      ModelDirectory dir = modelFolder(m);
      const double end = 100 * m.interval;
      firstRun(runner, m, dir, end, kFourSaved);
      const Stored whole = stored(dir.file("_.results"));
      ASSERT_EQ(whole.count, 101);
      ASSERT_TRUE(holdsLastState(whole, m.variables));

      const struct {
        const char *what;
        QByteArray file;
      } cases[] = {
          {"cut after its counted rows", whole.counted()},
          {"cut within the full record", whole.bytes.left(whole.end() + 8 * m.variables)},
      };
      for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("_.results", c.file);
        setSim(dir, simText(m, 0, 2 * end, 9));
        expectRefused(run(runner, dir), dir, c.file,
                      cannotContinue(dir, kNoFullRecord).toLocal8Bit());
      }
    }
  }
}

// A folder of model `m` saving kFourSaved whose stored file is `results`,
// its .sim asking for a continuation to `final`.
void subsetContinuation(const ModelDirectory &dir, const Model &m, const QByteArray &results,
                        double final) {
  saveOnly(dir, kFourSaved);
  dir.write("_.results", results);
  setSim(dir, simText(m, 0, final, 9));
}

// A saved-subset stored file continued under a file size limit (ulimit
// -f): the limit below the end of its counted rows (the file is larger
// than the limit), at that end, within the record of all variables after
// them, and past it; and on a full disk, a tmpfs in a mount namespace of
// its own (tests/runner/fault_run) filled so that the first write reaches
// its end part of the way. The writer cut the file back to its counted
// rows and then could not write the record back past the limit: the file
// lost it (tossvik 392 bytes, velmara 3,200), and every later continuation
// was refused. The failed write now gives back what it replaced: the file
// keeps every byte (its counted rows and the record of all variables), and
// its continuation without the fault is that of an untouched copy. (Past
// the record, and on the full disk, where cutting the file back freed the
// room the record needed, the old writer already put it back: controls.)
TEST(ContinuationDamage, ASubsetFileKeepsItsRecordOfAllVariablesWhenAWriteFails) {
  for (const Model &m : {kTossvik, kVelmara}) {
    for (const QString &runner : bothRunners()) {
      const double end = 100 * m.interval;
      ModelDirectory source = modelFolder(m);
      firstRun(runner, m, source, end, kFourSaved);
      const Stored whole = stored(source.file("_.results"));
      ASSERT_EQ(whole.count, 101);
      ASSERT_TRUE(holdsLastState(whole, m.variables));
      const std::int64_t full = 8 * (m.variables + 1);
      ModelDirectory reference = modelFolder(m);
      subsetContinuation(reference, m, whole.bytes, 2 * end);
      ASSERT_EQ(run(runner, reference).exitCode, 0);

      constexpr std::int64_t kFullDisk = -1;
      const struct {
        const char *what;
        std::int64_t limit;  // a file size limit, or kFullDisk
      } faults[] = {
          {"a limit below the end of the counted rows", whole.end() - 1000},
          {"a limit at the end of the counted rows", whole.end()},
          {"a limit within the record of all variables", whole.end() + full / 2},
          {"a limit past the record of all variables", whole.end() + full + 3 * whole.record + 5},
          {"a full disk", kFullDisk},
      };
      for (const auto &fault : faults) {
        SCOPED_TRACE(std::string(m.name) + ", " + runner.toStdString() + ": " + fault.what);
        ModelDirectory dir = modelFolder(m);
        subsetContinuation(dir, m, whole.bytes, 2 * end);
        RunOutcome failed;
        QByteArray left;
        int error = EFBIG;
        if (fault.limit != kFullDisk) {
          Child limited(runner, dir.modelPath(), fault.limit);
          failed = limited.finish();
          ASSERT_NE(failed.exitCode, kNotSetUp);
          left = readFile(dir.file("_.results"));
        } else {
          // The folder on the tmpfs, its library a link to the built one.
          dir.remove("_.dll");
          ASSERT_TRUE(
              QFile::link(QStringLiteral(TVK_BIN_DIR "/") + m.name + "_.dll", dir.file("_.dll")));
          QTemporaryDir mount, after;
          ASSERT_TRUE(mount.isValid() && after.isValid());
          failed = runProgram(QStringLiteral(FAULT_RUN),
                              {"--tmpfs", mount.path(), "1024", "0", dir.path(), after.path(), "--",
                               runner, mount.path() + "/" + m.name},
                              after.path());
          if (failed.exitCode == kFaultNotSetUp) {
            std::fprintf(stderr, "no full disk here: %s\n", failed.err.constData());
            continue;
          }
          failed.out += failed.err;
          left = readFile(after.filePath(QString::fromLatin1(m.name) + "_.results"));
          error = ENOSPC;
        }
        EXPECT_EQ(failed.exitCode, 1) << failed.out.right(2000).constData();
        EXPECT_TRUE(failed.out.contains("Cannot write to results file '" + QByteArray(m.name) +
                                        "_.results': " + QByteArray(std::strerror(error)) + "\n"))
            << failed.out.right(2000).constData();
        ASSERT_EQ(left, whole.bytes) << "the file as it was";

        ModelDirectory again = modelFolder(m);
        subsetContinuation(again, m, left, 2 * end);
        const RunOutcome continued = run(runner, again);
        ASSERT_EQ(continued.exitCode, 0) << continued.out.right(2000).constData();
        expectContinued(again.file("_.results"), whole, reference.file("_.results"), m.variables);
      }
    }
  }
}

// A saved-subset continuation killed between writing a flush's rows
// and the count that covers them (the kill comes at the write of the
// header's count). Its rows and their full record lie after the counted
// rows, over the full record of the last counted one. A continuation of that
// file took its state and start from the first uncounted row (tossvik: 25
// saved columns off; velmara: 8 rows of 6e8 to 3e9 appended); it is
// refused.
TEST(ContinuationDamage, ASubsetRunKilledBetweenItsRowsAndTheirCountIsRefused) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the kill point is a system call of x86-64";
#endif
  for (const Model &m : {kTossvik, kVelmara}) {
    for (const QString &runner : bothRunners()) {
      SCOPED_TRACE(std::string(m.name) + ", " + runner.toStdString());
      ModelDirectory dir = modelFolder(m);
      const double end = 100 * m.interval;
      firstRun(runner, m, dir, end, kFourSaved);
      const Stored whole = stored(dir.file("_.results"));
      ASSERT_TRUE(holdsLastState(whole, m.variables));

      // Killed at its first write of the header (the count of the rows it
      // has just written): pwrite64 of the header's 24 bytes at offset 0.
      setSim(dir, simText(m, 0, 3 * end, 9));
      Child killed(runner, dir.modelPath(), -1,
                   KillPoint{SYS_pwrite64, 2, static_cast<std::uint64_t>(whole.header), 3, 0});
      const RunOutcome stopped = killed.finish();
      ASSERT_NE(stopped.exitCode, kNotSetUp);
      ASSERT_EQ(stopped.exitCode, -3) << stopped.out.right(2000).constData();
      const Stored left = stored(dir.file("_.results"));
      ASSERT_EQ(left.count, whole.count);
      ASSERT_EQ(left.counted(), whole.counted());
      ASSERT_GT(left.bytes.size(), whole.bytes.size()) << "the rows written before the count";
      ASSERT_FALSE(holdsLastState(left, m.variables));

      setSim(dir, simText(m, 0, 4 * end, 9));
      expectRefused(run(runner, dir), dir, left.bytes,
                    cannotContinue(dir, kNotTheFullRecord).toLocal8Bit());
      // And as old final values (OXTALRunner reads them itself, the model
      // library under OXTALRunner64).
      setSim(dir, simText(m, 0, end, 10));
      const RunOutcome oldValues = run(runner, dir);
      EXPECT_EQ(oldValues.exitCode, 1);
      EXPECT_TRUE(oldValues.out.contains(
          "_.results' holds after its last counted row no record of all variables of that row (a "
          "run writing it was stopped between its rows and their count)"))
          << oldValues.out.constData();
      EXPECT_EQ(readFile(dir.file("_.results")), left.bytes);
    }
  }
}

// A folder copied with hard links (cp -al, the README's way to keep a
// run): a continuation in the copy appended through the shared file, and
// the original's results grew from 401 to 601 rows; continuations in both
// at once both ended normally over one file whose times went back. Each
// folder's results are now those of the same run in a folder of its own,
// and the other folder's files keep every byte, for a continuation, a
// re-run (whose performance log was written through the link too), and
// continuations in both at once.
TEST(ContinuationDamage, FoldersCopiedWithHardLinksDoNotAffectEachOther) {
  for (const QString &runner : bothRunners()) {
    SCOPED_TRACE(runner.toStdString());
    QTemporaryDir place;
    ASSERT_TRUE(place.isValid());
    ModelDirectory original = modelFolder(kTossvik);
    firstRun(runner, kTossvik, original, 4, {});
    ASSERT_EQ(stored(original.file("_.results")).count, 401);
    const Stored before = stored(original.file("_.results"));

    // The references: the same runs, each in a plain folder of its own.
    auto reference = [&](double end, int runType) {
      auto dir = std::make_unique<ModelDirectory>(modelFolder(kTossvik));
      dir->write("_.results", before.bytes);
      setSim(*dir, simText(kTossvik, 0, end, runType));
      EXPECT_EQ(run(runner, *dir).exitCode, 0);
      return dir;
    };
    const auto to6 = reference(6, 9);
    const auto to5 = reference(5, 9);
    const auto rerun = reference(2, 8);
    ASSERT_EQ(stored(to6->file("_.results")).count, 601);

    // The original's files, as they are before each case.
    auto filesOf = [](const QString &folder) {
      std::vector<std::pair<QString, QByteArray>> files;
      for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name))
        files.emplace_back(name, readFile(folder + "/" + name));
      return files;
    };
    auto copyWithLinks = [&](const QString &name) {
      const QString copy = place.filePath(name);
      const RunOutcome cp =
          runProgram(QStringLiteral("/bin/cp"), {"-al", original.path(), copy}, place.path());
      EXPECT_EQ(cp.exitCode, 0) << cp.err.constData();
      return copy;
    };
    auto nameCount = [](const QString &path) {
      struct stat st;
      return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_nlink : 0;
    };

    {
      SCOPED_TRACE("a continuation in the copy");
      const auto originalFiles = filesOf(original.path());
      const QString copy = copyWithLinks(QStringLiteral("continued"));
      replaceSideFile(copy + "/tossvik_.sim", simText(kTossvik, 0, 6, 9));
      const RunOutcome continued = runProgram(runner, {copy + "/tossvik"}, copy);
      EXPECT_EQ(continued.exitCode, 0) << continued.out.right(2000).constData();
      EXPECT_EQ(readFile(copy + "/tossvik_.results"), readFile(to6->file("_.results")));
      EXPECT_EQ(filesOf(original.path()), originalFiles);
      EXPECT_EQ(nameCount(original.file("_.results")), 1u);
      EXPECT_EQ(QDir(copy).entryList({"tossvik_.results*"}, QDir::Files),
                QStringList{"tossvik_.results"});
    }
    {
      SCOPED_TRACE("a re-run in the copy");
      const auto originalFiles = filesOf(original.path());
      const QString copy = copyWithLinks(QStringLiteral("rerun"));
      replaceSideFile(copy + "/tossvik_.sim", simText(kTossvik, 0, 2, 8));
      const RunOutcome again = runProgram(runner, {copy + "/tossvik"}, copy);
      EXPECT_EQ(again.exitCode, 0) << again.out.right(2000).constData();
      EXPECT_EQ(readFile(copy + "/tossvik_.results"), readFile(rerun->file("_.results")));
      EXPECT_EQ(filesOf(original.path()), originalFiles);
    }
    {
      SCOPED_TRACE("continuations in both folders at once");
      ModelDirectory first = modelFolder(kTossvik);
      first.write("_.results", before.bytes);
      const QString copy = place.filePath(QStringLiteral("both"));
      const RunOutcome cp =
          runProgram(QStringLiteral("/bin/cp"), {"-al", first.path(), copy}, place.path());
      ASSERT_EQ(cp.exitCode, 0) << cp.err.constData();
      setSim(first, simText(kTossvik, 0, 6, 9));
      replaceSideFile(copy + "/tossvik_.sim", simText(kTossvik, 0, 5, 9));
      Child one(runner, first.modelPath());
      Child two(runner, copy + "/tossvik");
      const RunOutcome firstRunOutcome = one.finish();
      const RunOutcome secondRunOutcome = two.finish();
      EXPECT_EQ(firstRunOutcome.exitCode, 0) << firstRunOutcome.out.right(2000).constData();
      EXPECT_EQ(secondRunOutcome.exitCode, 0) << secondRunOutcome.out.right(2000).constData();
      EXPECT_EQ(readFile(first.file("_.results")), readFile(to6->file("_.results")));
      EXPECT_EQ(readFile(copy + "/tossvik_.results"), readFile(to5->file("_.results")));
      EXPECT_EQ(nameCount(first.file("_.results")), 1u);
      EXPECT_EQ(nameCount(copy + "/tossvik_.results"), 1u);
    }
  }
}

// A run saving no variable (every flag 0: a variable field of 0) is
// continued like any other whose saved set is unchanged; it was refused as
// a file whose number of saved variables had changed. Its rows hold the
// times, and its full record the state, of the same continuation saving
// every variable.
TEST(ContinuationDamage, ARunSavingNoVariableIsContinued) {
  for (const QString &runner : bothRunners()) {
    SCOPED_TRACE(runner.toStdString());
    ModelDirectory none = modelFolder(kTossvik);
    ModelDirectory all = modelFolder(kTossvik);
    firstRun(runner, kTossvik, none, 1, kNoneSaved);
    firstRun(runner, kTossvik, all, 1, {});
    const Stored before = stored(none.file("_.results"));
    ASSERT_EQ(before.field, 0);
    ASSERT_EQ(before.count, 101);
    for (const ModelDirectory *dir : {&none, &all}) {
      setSim(*dir, simText(kTossvik, 0, 2, 9));
      const RunOutcome continued = run(runner, *dir);
      EXPECT_EQ(continued.exitCode, 0) << continued.out.right(2000).constData();
    }
    const Stored after = stored(none.file("_.results"));
    const Stored reference = stored(all.file("_.results"));
    ASSERT_EQ(after.field, 0);
    ASSERT_EQ(after.count, 201);
    ASSERT_EQ(reference.count, 201);
    EXPECT_EQ(after.bytes.mid(8, before.end() - 8), before.bytes.mid(8, before.end() - 8));
    for (std::int32_t k = 0; k < after.count; ++k)
      ASSERT_EQ(after.at(after.header + k * after.record),
                reference.at(reference.header + k * reference.record))
          << "row " << k;
    // The full record after the rows: the last row of the full file.
    EXPECT_EQ(after.bytes.mid(after.end()),
              reference.bytes.mid(reference.end() - reference.record, reference.record));
  }
}

// A continuation whose final time is the stored end has nothing to
// run: refused under both runners as the README says ("Simulation end time
// is not after simulation start time", exit status 1, the stored file as it
// was); OXTALRunner64 ended normally, appending nothing.
TEST(ContinuationDamage, AnEmptyContinuationIsRefusedUnderBothRunners) {
  for (const QString &runner : bothRunners()) {
    for (const std::vector<int> &saved : {std::vector<int>{}, kFourSaved}) {
      SCOPED_TRACE(runner.toStdString() + (saved.empty() ? ", all saved" : ", a subset"));
      ModelDirectory dir = modelFolder(kTossvik);
      firstRun(runner, kTossvik, dir, 1, saved);
      const QByteArray before = readFile(dir.file("_.results"));
      for (const double final : {1.0, 0.5}) {
        setSim(dir, simText(kTossvik, 0, final, 9));
        expectRefused(run(runner, dir), dir, before,
                      "Simulation end time is not after simulation start time\n");
      }
    }
  }
}

// A run from the old final values of a copy whose header counts all
// its rows but which stops in the middle of its last rows (or of the full
// record of a subset's last row). OXTALRunner refused it; OXTALRunner64
// started from the model's own initial state, saying nothing. Both refuse
// it now, with a line, and keep its bytes; both models.
TEST(ContinuationDamage, OldFinalValuesFromACutFileAreRefusedUnderBothRunners) {
  for (const Model &m : {kTossvik, kVelmara}) {
    for (const std::vector<int> &saved : {std::vector<int>{}, kFourSaved}) {
      // The stored file, made by one run.
      ModelDirectory source = modelFolder(m);
      firstRun(runnerPath(), m, source, 10 * m.interval, saved);
      const Stored whole = stored(source.file("_.results"));
      ASSERT_EQ(whole.count, 11);
      const QByteArray cut = saved.empty() ? whole.bytes.left(whole.end() - whole.record / 2)
                                           : whole.bytes.left(whole.end() + 4 * (m.variables + 1));
      for (const QString &runner : bothRunners()) {
        SCOPED_TRACE(std::string(m.name) + ", " + runner.toStdString() +
                     (saved.empty() ? ", all saved" : ", a subset"));
        ModelDirectory dir = modelFolder(m);
        if (!saved.empty()) saveOnly(dir, saved);
        dir.write("_.results", cut);
        setSim(dir, simText(m, 0, 10 * m.interval, 10));
        const RunOutcome refused = run(runner, dir);
        EXPECT_EQ(refused.exitCode, 1);
        const QByteArray both = refused.out + refused.err;
        const bool oxtal = runner.endsWith(QStringLiteral("/OXTALRunner"));
        // OXTALRunner reads the old final values itself, OXTALRunner64
        // leaves them to the model library.
        const QByteArray reason =
            oxtal ? (saved.empty()
                         ? QByteArray("Result file cannot be opened, old values cannot be "
                                      "initialized.\n")
                         : QByteArray(m.name) +
                               "_.results' ends before the record of all variables of its last "
                               "counted row.\nNo final values found, old values cannot be "
                               "initialized.\n")
                  : QByteArray(m.name) +
                        (saved.empty() ? "_.results' counts 11 records, more than it holds,\n"
                                       : "_.results' ends before the record of all variables of "
                                         "its last counted row,\n") +
                        "cannot use old final values.\n";
        EXPECT_TRUE(both.contains(reason)) << both.constData();
        EXPECT_FALSE(both.contains("terminated normally")) << both.constData();
        EXPECT_FALSE(both.contains("Time = ")) << both.constData();
        EXPECT_EQ(readFile(dir.file("_.results")), cut);
      }
    }
  }
}

namespace {

// A copy of `folder` made of hard links (cp -al, the real program), named
// `name` in `place`; empty when cp fails.
QString copyWithHardLinks(const QString &folder, const QTemporaryDir &place, const QString &name) {
  const QString copy = place.filePath(name);
  const RunOutcome cp = runProgram(QStringLiteral("/bin/cp"), {"-al", folder, copy}, place.path());
  EXPECT_EQ(cp.exitCode, 0) << cp.err.constData();
  return cp.exitCode == 0 ? copy : QString();
}

// A first run of `m` from 0 to `firstEnd` (every variable saved) in
// `original`, then a cp -al copy of its folder in `place`, whose .sim asks
// for a continuation to `final`: the copy's path, empty when it cannot be
// made.
QString continuationInACopy(const QString &runner, const Model &m, const ModelDirectory &original,
                            double firstEnd, const QTemporaryDir &place, double final) {
  firstRun(runner, m, original, firstEnd, {});
  const QString copy = copyWithHardLinks(original.path(), place, QStringLiteral("copy"));
  if (!copy.isEmpty())
    replaceSideFile(copy + "/" + QString::fromLatin1(m.name) + "_.sim", simText(m, 0, final, 9));
  return copy;
}

// A run of the test's own in the original folder of a cp -al copy: it goes
// on appending rows to the results file both folders share, as a run does
// (the rows, then their count), the last stored state at times a
// hundred-thousandth of a second apart, until it is told to stop.
class GrowingResults {
 public:
  explicit GrowingResults(const QString &path)
      : fd_(::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC)) {
    if (fd_ < 0) return;
    const Stored s = stored(path);
    if (s.count < 1 || s.field <= 0) return;
    row_.resize(static_cast<std::size_t>(s.record / 8));
    std::memcpy(row_.data(), s.bytes.constData() + s.end() - s.record,
                static_cast<std::size_t>(s.record));
    header_ = s.header;
    count_ = s.count;
    thread_ = std::thread([this] { grow(); });
  }
  ~GrowingResults() {
    stop();
    if (fd_ >= 0) ::close(fd_);
  }
  GrowingResults(const GrowingResults &) = delete;
  GrowingResults &operator=(const GrowingResults &) = delete;

  bool started() const { return thread_.joinable(); }
  std::int32_t count() const { return written_.load(); }
  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Row k of the file as this writer leaves it (k from the first it added).
  std::vector<double> added(std::int32_t k) const {
    std::vector<double> row = row_;
    row[0] += 1e-5 * (k + 1);
    return row;
  }

 private:
  void grow() {
    const auto bytes = static_cast<std::int64_t>(row_.size() * sizeof(double));
    for (std::int32_t k = 0; !stopping_; ++k) {
      const std::vector<double> row = added(k);
      const std::int32_t count = count_ + k + 1;
      if (::pwrite(fd_, row.data(), static_cast<std::size_t>(bytes),
                   header_ + static_cast<std::int64_t>(count - 1) * bytes) != bytes ||
          ::pwrite(fd_, &count, sizeof count, 0) != sizeof count)
        return;
      written_ = count;
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  }

  int fd_ = -1;
  std::vector<double> row_;
  std::int64_t header_ = 0;
  std::int32_t count_ = 0;
  std::atomic<std::int32_t> written_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace

// A continuation in a cp -al copy made while a run in the original still
// writes the results file both share. The continuation read that growing
// file three times (its start time, its row count, its state) and went on
// from a later row than its count, over stored rows: exit 0 with rows
// missing. It now takes all three from one counted row of one reading: the
// copy's file holds the rows the original's run had counted when the
// continuation made the file its own, then the continued rows, exactly as a
// continuation of those rows in a folder of their own writes them.
TEST(ContinuationDamage, AContinuationOfAFileThatGrowsWhileItStartsSkipsNoStoredRow) {
  for (const QString &runner : bothRunners()) {
    SCOPED_TRACE(runner.toStdString());
    QTemporaryDir place;
    ASSERT_TRUE(place.isValid());
    ModelDirectory original = modelFolder(kTossvik);
    const QString copy = continuationInACopy(runner, kTossvik, original, 4, place, 5);
    ASSERT_FALSE(copy.isEmpty());
    const Stored first = stored(original.file("_.results"));
    ASSERT_EQ(first.count, 401);

    GrowingResults writer(original.file("_.results"));
    ASSERT_TRUE(writer.started());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (writer.count() < first.count + 200 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const RunOutcome continued = runProgram(runner, {copy + "/tossvik"}, copy);
    writer.stop();
    ASSERT_EQ(continued.exitCode, 0) << continued.out.right(2000).constData();

    // The stored rows the continuation kept: the first run's, then the
    // writer's, up to the first row that is neither.
    const Stored after = stored(copy + "/tossvik_.results");
    ASSERT_EQ(after.field, first.field);
    std::int32_t kept = first.count;
    ASSERT_EQ(after.bytes.left(first.end()).mid(8), first.bytes.left(first.end()).mid(8));
    for (; kept < after.count; ++kept) {
      const std::vector<double> row = writer.added(kept - first.count);
      if (std::memcmp(after.bytes.constData() + after.header + kept * after.record, row.data(),
                      static_cast<std::size_t>(after.record)) != 0)
        break;
    }
    EXPECT_GE(kept, first.count + 200) << "rows the writer had counted before the start";
    // The same continuation of those rows in a folder of their own.
    ModelDirectory reference = modelFolder(kTossvik);
    QByteArray storedRows = after.bytes.left(after.header + kept * after.record);
    std::memcpy(storedRows.data(), &kept, sizeof kept);
    reference.write("_.results", storedRows);
    setSim(reference, simText(kTossvik, 0, 5, 9));
    const RunOutcome expected = run(runner, reference);
    ASSERT_EQ(expected.exitCode, 0) << expected.out.right(2000).constData();
    const Stored want = stored(reference.file("_.results"));
    EXPECT_EQ(after.count, want.count);
    EXPECT_TRUE(after.counted() == want.counted()) << "the continued rows differ from those of "
                                                      "a continuation of the stored rows";
    // The original's file is the writer's alone: never written by the copy.
    const Stored originalAfter = stored(original.file("_.results"));
    EXPECT_EQ(originalAfter.count, writer.count());
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(copy + "/tossvik_.results").constData(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
  }
}

// The same with a file of one name that another process writes (a run in
// another folder whose name of the file was then removed, say): no copy
// keeps it from growing between the readings, and the continuation went on
// over stored rows with exit 0. It is now refused, mostly at its first
// write, which finds the count it read changed: exit 1 with a line saying
// so, and not a row of it in the file.
TEST(ContinuationDamage, AContinuationOfAFileAnotherProcessWritesIsRefused) {
  for (const QString &runner : bothRunners()) {
    SCOPED_TRACE(runner.toStdString());
    ModelDirectory dir = modelFolder(kTossvik);
    firstRun(runner, kTossvik, dir, 4, {});
    const Stored first = stored(dir.file("_.results"));
    ASSERT_EQ(first.count, 401);
    setSim(dir, simText(kTossvik, 0, 5, 9));
    GrowingResults writer(dir.file("_.results"));
    ASSERT_TRUE(writer.started());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (writer.count() < first.count + 200 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const RunOutcome continued = run(runner, dir);
    writer.stop();
    EXPECT_EQ(continued.exitCode, 1) << continued.out.right(2000).constData();
    const QByteArray said = continued.out + continued.err;
    // Mostly at the first write (its count changed, or its size: the
    // writer's rows come first, then their count); a reading at the start
    // may already find the count past the rows it saw, and refuse the file
    // there.
    EXPECT_TRUE(said.contains("_.results' was written by another process while the continuation "
                              "started (its record count went from ") ||
                said.contains("_.results' was written by another process while the continuation "
                              "started (its size went from ") ||
                said.contains("_.results' cannot be continued: ") ||
                said.contains("cannot perform continuation run"))
        << said.right(2000).constData();
    EXPECT_FALSE(said.contains("terminated normally"));
    // Every counted row is the first run's or the writer's.
    const Stored after = stored(dir.file("_.results"));
    ASSERT_EQ(after.count, writer.count());
    ASSERT_EQ(after.bytes.left(first.end()).mid(8), first.bytes.left(first.end()).mid(8));
    for (std::int32_t k = first.count; k < after.count; ++k) {
      const std::vector<double> row = writer.added(k - first.count);
      ASSERT_EQ(std::memcmp(after.bytes.constData() + after.header + k * after.record, row.data(),
                            static_cast<std::size_t>(after.record)),
                0)
          << "row " << k << " is not the writer's";
    }
  }
}

// A continuation in a cp -al copy killed at the rename that gives its own
// copy of the stored file the results file's name (kTakingTheName) (as KILL, or a second
// stop signal, may). The results file keeps its name and bytes, shared with
// the original still; the copy stays beside it as <model>_.results.XXXXXX,
// as the README says, whole here. No run removes it (a user's
// tossvik_.results.backup has such a name too); the next continuation
// leaves it alone and goes on from the stored file as any other.
TEST(ContinuationDamage, ACopyLeftByAContinuationKilledAtItsRenameIsNamedAndLeftAlone) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the kill point is a system call of x86-64";
#endif
  const QString readme =
      QString::fromLocal8Bit(readFile(QStringLiteral(TVK_SOURCE_DIR "/README.md"))).simplified();
  EXPECT_TRUE(readme.contains(
      QStringLiteral("may leave it beside the results file as `<model>_.results.XXXXXX`")))
      << "the README names the copy a killed continuation leaves";
  for (const QString &runner : bothRunners()) {
    SCOPED_TRACE(runner.toStdString());
    QTemporaryDir place;
    ASSERT_TRUE(place.isValid());
    ModelDirectory original = modelFolder(kTossvik);
    const QString copy = continuationInACopy(runner, kTossvik, original, 1, place, 2);
    ASSERT_FALSE(copy.isEmpty());
    const QByteArray before = readFile(original.file("_.results"));

    Child killed(runner, copy + "/tossvik", kTakingTheName(SECCOMP_RET_KILL_PROCESS));
    const RunOutcome stopped = killed.finish();
    ASSERT_NE(stopped.exitCode, kNotSetUp);
    ASSERT_EQ(stopped.exitCode, -3) << stopped.out.right(2000).constData();
    EXPECT_EQ(readFile(copy + "/tossvik_.results"), before);
    EXPECT_EQ(readFile(original.file("_.results")), before);
    const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("tossvik_\\.results\\.[A-Za-z0-9]{6}")));
    const QStringList left = QDir(copy).entryList(QDir::Files | QDir::Hidden).filter(pattern);
    ASSERT_EQ(left.size(), 1)
        << QDir(copy).entryList(QDir::Files | QDir::Hidden).join(", ").toStdString();
    const QByteArray leftBytes = readFile(copy + "/" + left.front());
    EXPECT_EQ(leftBytes, before);

    const RunOutcome again = runProgram(runner, {copy + "/tossvik"}, copy);
    ASSERT_EQ(again.exitCode, 0) << again.out.right(2000).constData();
    EXPECT_EQ(stored(copy + "/tossvik_.results").count, 201);
    EXPECT_EQ(readFile(copy + "/" + left.front()), leftBytes) << "the copy left is left alone";
    EXPECT_EQ(readFile(original.file("_.results")), before);
  }
}

// The README's way to change a side file of a cp -al copy, run as it is
// written there: `rm` then write, or `cp --remove-destination`. A plain cp
// over it (the README's advice before) wrote into the file both folders
// share, and changed the original's run settings too.
TEST(ContinuationDamage, TheReadmeRecipeForACopysSideFileLeavesTheOriginalAlone) {
  const QString readme =
      QString::fromLocal8Bit(readFile(QStringLiteral(TVK_SOURCE_DIR "/README.md"))).simplified();
  const QRegularExpression recipe(
      QStringLiteral("`rm` it, then write it, or `(cp --remove-destination [^`]*)`"));
  const QRegularExpressionMatch match = recipe.match(readme);
  ASSERT_TRUE(match.hasMatch()) << "the README's recipe for a copy's side file";
  const QStringList words = match.captured(1).split(QLatin1Char(' '));
  ASSERT_EQ(words.size(), 4);  // cp --remove-destination <new> <copy>/<model>_.sim
  ASSERT_EQ(words[3], QStringLiteral("<copy>/<model>_.sim"));
  for (const QString &runner : bothRunners()) {
    SCOPED_TRACE(runner.toStdString());
    QTemporaryDir place;
    ASSERT_TRUE(place.isValid());
    ModelDirectory original = modelFolder(kTossvik);
    firstRun(runner, kTossvik, original, 1, {});
    const QByteArray originalSim = readFile(original.file("_.sim"));
    auto copyWithLinks = [&](const QString &name) {
      return copyWithHardLinks(original.path(), place, name);
    };
    const QString newSim = place.filePath(words[2]);
    {
      QFile out(newSim);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
      out.write(simText(kTossvik, 0, 2, 8));
    }
    {
      SCOPED_TRACE("cp --remove-destination");
      const QString copy = copyWithLinks(QStringLiteral("byCp"));
      QString target = words[3];
      target.replace(QStringLiteral("<copy>"), copy).replace(QStringLiteral("<model>"), "tossvik");
      const RunOutcome cp =
          runProgram(QStringLiteral("/bin/cp"), {words[1], newSim, target}, place.path());
      ASSERT_EQ(cp.exitCode, 0) << cp.err.constData();
      EXPECT_EQ(readFile(original.file("_.sim")), originalSim);
      EXPECT_EQ(readFile(copy + "/tossvik_.sim"), readFile(newSim));
      ASSERT_EQ(runProgram(runner, {copy + "/tossvik"}, copy).exitCode, 0);
      EXPECT_EQ(stored(copy + "/tossvik_.results").count, 201);
      ASSERT_EQ(run(runner, original).exitCode, 0);
      EXPECT_EQ(stored(original.file("_.results")).count, 101);
    }
    {
      SCOPED_TRACE("rm, then write");
      const QString copy = copyWithLinks(QStringLiteral("byRm"));
      ASSERT_EQ(
          runProgram(QStringLiteral("/bin/rm"), {copy + "/tossvik_.sim"}, place.path()).exitCode,
          0);
      QFile out(copy + "/tossvik_.sim");
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(simText(kTossvik, 0, 2, 8));
      out.close();
      EXPECT_EQ(readFile(original.file("_.sim")), originalSim);
      ASSERT_EQ(runProgram(runner, {copy + "/tossvik"}, copy).exitCode, 0);
      EXPECT_EQ(stored(copy + "/tossvik_.results").count, 201);
    }
    {
      SCOPED_TRACE("a plain cp over it (control: why the recipe is not that)");
      const QString copy = copyWithLinks(QStringLiteral("byPlainCp"));
      const RunOutcome cp =
          runProgram(QStringLiteral("/bin/cp"), {newSim, copy + "/tossvik_.sim"}, place.path());
      ASSERT_EQ(cp.exitCode, 0) << cp.err.constData();
      EXPECT_EQ(readFile(original.file("_.sim")), readFile(newSim));
      replaceSideFile(original.file("_.sim"), originalSim);
    }
  }
}

namespace {

// The line of a stored file another process wrote while the continuation
// started, `how` saying what changed.
QByteArray writtenMeanwhile(const char *model, const QByteArray &how) {
  return "The results file '" + QByteArray(model) +
         "_.results' was written by another process while the continuation started (" + how +
         "): it is not continued, and the run's records are not written.\n";
}

QByteArray replacedBeforeTheFirstWrite(const char *model) {
  return "The results file '" + QByteArray(model) +
         "_.results' was removed or replaced before the run wrote to it: it is not continued, "
         "and the run's records are not written.\n";
}

// A results file of its own: the first `rows` counted rows of `s`.
QByteArray firstRows(const Stored &s, std::int32_t rows) {
  QByteArray bytes = s.bytes.left(s.header + rows * s.record);
  std::memcpy(bytes.data(), &rows, sizeof rows);
  return bytes;
}

bool writeNewFile(const QString &path, const QByteArray &bytes) {
  QFile out(path);
  return out.open(QIODevice::WriteOnly | QIODevice::NewOnly) && out.write(bytes) == bytes.size();
}

// Whether the runner reached its hold point (it is held there then).
::testing::AssertionResult heldThere(Child &child) {
  if (child.held()) return ::testing::AssertionSuccess();
  const RunOutcome outcome = child.finish();
  if (outcome.exitCode == kNotSetUp)
    return ::testing::AssertionFailure() << "the system takes no filter of system calls here";
  return ::testing::AssertionFailure() << "never held: " << outcome.out.right(2000).constData();
}

// Holds a continuation at the call that removes the model's error file
// (unlink of <model>_.err), which its initialisation makes after it took
// its state from the stored file and before the runner's first write of
// rows.
const std::vector<FilterRule> kAfterTheStateIsTaken = {
    {KillPoint{SYS_unlink, -1, 0, -1, 0}, SECCOMP_RET_USER_NOTIF}};

}  // namespace

// A stored file that another process changes while the continuation
// starts, after the model took its state from it and before the runner's
// first write of rows (the runner held there by a filter of system calls):
// cut by 50 rows with its count kept, the continuation ended with exit
// status 0 and wrote its rows after 50 rows of zeros, time included; a
// file moved onto the name (another results file, or the same bytes) was
// refused with a line saying its records were lost, which nothing was.
// Each is now refused with a line saying what happened, exit status 1, and
// the file under the name keeps its bytes. (Cut with its count lowered the
// continuation was refused already, by its count: a control.)
TEST(ContinuationDamage, AStoredFileChangedBeforeTheFirstWriteIsNotWrittenTo) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the hold point is a system call of x86-64";
#endif
  for (const Model &m : {kTossvik, kVelmara}) {
    for (const QString &runner : bothRunners()) {
      ModelDirectory source = modelFolder(m);
      firstRun(runner, m, source, 400 * m.interval, {});
      const Stored whole = stored(source.file("_.results"));
      ASSERT_EQ(whole.count, 401);
      const QByteArray cut = whole.bytes.left(whole.header + 351 * whole.record);
      QByteArray cutAndCounted = cut;
      const std::int32_t lowered = 351;
      std::memcpy(cutAndCounted.data(), &lowered, sizeof lowered);
      const struct {
        const char *what;
        QByteArray after;  // what the name holds once the file is changed
        bool moved;        // moved onto the name rather than changed in place
        QByteArray line;
      } cases[] = {
          {"cut by 50 rows, its count kept", cut, false,
           writtenMeanwhile(m.name, "its size went from " + QByteArray::number(whole.bytes.size()) +
                                        " to " + QByteArray::number(cut.size()) +
                                        " bytes, its record count staying 401")},
          {"cut by 50 rows and its count lowered", cutAndCounted, false,
           writtenMeanwhile(m.name, "its record count went from 401 to 351")},
          {"another results file moved onto its name", firstRows(whole, 301), true,
           replacedBeforeTheFirstWrite(m.name)},
          {"replaced by a file of the same bytes", whole.bytes, true,
           replacedBeforeTheFirstWrite(m.name)},
      };
      for (const auto &c : cases) {
        SCOPED_TRACE(std::string(m.name) + ", " + runner.toStdString() + ": " + c.what);
        ModelDirectory dir = modelFolder(m);
        dir.write("_.results", whole.bytes);
        setSim(dir, simText(m, 0, 600 * m.interval, 9));
        Child child(runner, dir.modelPath(), kAfterTheStateIsTaken);
        ASSERT_TRUE(heldThere(child));
        const QByteArray results = QFile::encodeName(dir.file("_.results"));
        if (c.moved) {
          const QString mine = dir.path() + "/mine.results";
          ASSERT_TRUE(writeNewFile(mine, c.after));
          ASSERT_EQ(::rename(QFile::encodeName(mine).constData(), results.constData()), 0);
        } else {
          const int fd = ::open(results.constData(), O_WRONLY | O_CLOEXEC);
          ASSERT_GE(fd, 0);
          ASSERT_EQ(::pwrite(fd, c.after.constData(), 4, 0), 4);
          ASSERT_EQ(::ftruncate(fd, c.after.size()), 0);
          ::close(fd);
        }
        child.release();
        expectRefused(child.finish(), dir, c.after, c.line);
      }
    }
  }
}

// A continuation in a cp -al copy of a run folder (its stored file of two
// names) while another file is moved onto the results file's name in the
// copy, as the continuation's own copy of the stored file is about to take
// that name (the runner held at that call): the continuation ended
// normally over the stored file's rows, and the file moved there was gone.
// Now that file is left as it is, the continuation's copy removed and the
// run refused with a line; the original folder keeps its file. Both
// models, with and without files made without a name (O_TMPFILE).
TEST(ContinuationDamage, AFileMovedOntoTheNameWhileTheCopyIsMadeIsLeftAsItIs) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the hold point is a system call of x86-64";
#endif
  for (const Model &m : {kTossvik, kVelmara}) {
    for (const QString &runner : bothRunners()) {
      for (const bool unnamedFiles : {true, false}) {
        SCOPED_TRACE(std::string(m.name) + ", " + runner.toStdString() +
                     (unnamedFiles ? "" : ", without files made without a name"));
        QTemporaryDir place;
        ASSERT_TRUE(place.isValid());
        ModelDirectory original = modelFolder(m);
        const QString copy =
            continuationInACopy(runner, m, original, 400 * m.interval, place, 600 * m.interval);
        ASSERT_FALSE(copy.isEmpty());
        const Stored before = stored(original.file("_.results"));
        ASSERT_EQ(before.count, 401);
        const QString model = QString::fromLatin1(m.name);
        const QByteArray mine = firstRows(before, 301);
        ASSERT_TRUE(writeNewFile(place.filePath(QStringLiteral("mine.results")), mine));

        std::vector<FilterRule> rules = kTakingTheName(SECCOMP_RET_USER_NOTIF);
        if (!unnamedFiles)
          rules.push_back({KillPoint{SYS_openat, 2, O_TMPFILE | O_RDWR | O_CLOEXEC, -1, 0},
                           SECCOMP_RET_ERRNO | EOPNOTSUPP});
        Child child(runner, copy + "/" + model, rules);
        ASSERT_TRUE(heldThere(child));
        const QString results = copy + "/" + model + "_.results";
        ASSERT_EQ(
            ::rename(QFile::encodeName(place.filePath(QStringLiteral("mine.results"))).constData(),
                     QFile::encodeName(results).constData()),
            0);
        child.release();
        const RunOutcome outcome = child.finish();
        const QByteArray said = outcome.out + outcome.err;
        EXPECT_EQ(outcome.exitCode, 1) << said.right(2000).constData();
        const QByteArray line =
            "The results file '" + QByteArray(m.name) +
            "_.results' was replaced or removed while the continuation made a copy of its own of "
            "it: it is not continued, what now bears its name is left as it is, and the run's "
            "records are not written.\n";
        EXPECT_EQ(('\n' + said).count('\n' + line), 1) << said.right(2000).constData();
        EXPECT_FALSE(said.contains("terminated normally"));
        EXPECT_EQ(readFile(results), mine) << "the file moved there";
        EXPECT_EQ(QDir(copy).entryList({model + "_.results*"}, QDir::Files | QDir::Hidden),
                  QStringList{model + "_.results"});
        EXPECT_EQ(readFile(original.file("_.results")), before.bytes);
      }
    }
  }
}

// A continuation in a cp -al copy while its stored file is cut through
// the original folder's name, as the continuation copies it (the runner
// held where it makes its copy, after it took the file's size): the copy
// found the file's end early, and the run was refused with "a copy of its
// own cannot be made: Input/output error". The line now says that the file
// was shortened while it was copied; nothing is written, nothing left.
TEST(ContinuationDamage, AFileShortenedWhileTheCopyIsMadeIsRefusedSayingSo) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the hold point is a system call of x86-64";
#endif
  for (const QString &runner : bothRunners()) {
    SCOPED_TRACE(runner.toStdString());
    QTemporaryDir place;
    ASSERT_TRUE(place.isValid());
    ModelDirectory original = modelFolder(kTossvik);
    const QString copy = continuationInACopy(runner, kTossvik, original, 4, place, 6);
    ASSERT_FALSE(copy.isEmpty());
    const Stored before = stored(original.file("_.results"));
    ASSERT_EQ(before.count, 401);

    Child child(runner, copy + "/tossvik",
                {{KillPoint{SYS_openat, 2, O_TMPFILE | O_RDWR | O_CLOEXEC, -1, 0},
                  SECCOMP_RET_USER_NOTIF}});
    ASSERT_TRUE(heldThere(child));
    const std::int64_t shorter = before.header + 200 * before.record;
    ASSERT_EQ(::truncate(QFile::encodeName(original.file("_.results")).constData(), shorter), 0);
    child.release();
    const RunOutcome outcome = child.finish();
    const QByteArray said = outcome.out + outcome.err;
    EXPECT_EQ(outcome.exitCode, 1) << said.right(2000).constData();
    const QByteArray line =
        writtenMeanwhile("tossvik", "it was shortened while a copy of its own was made");
    EXPECT_EQ(('\n' + said).count('\n' + line), 1) << said.right(2000).constData();
    EXPECT_FALSE(said.contains("Input/output error")) << said.right(2000).constData();
    EXPECT_FALSE(said.contains("terminated normally"));
    const QString results = copy + "/tossvik_.results";
    EXPECT_EQ(readFile(results), before.bytes.left(shorter)) << "still the file of both folders";
    EXPECT_EQ(QDir(copy).entryList({"tossvik_.results*"}, QDir::Files | QDir::Hidden),
              QStringList{"tossvik_.results"});
  }
}

namespace {

// The line of a results file that another process cut (or wrote past its
// end) during the run, found in `said`: how many times it is said as a line
// of its own, with the size the cut left.
int cutDuringTheRunSaid(const QByteArray &said, const char *model, std::int64_t cutTo) {
  const QRegularExpression line(
      QStringLiteral("(^|\n)The results file '%1_\\.results' was written or cut by another "
                     "process during the run \\(its size went from [0-9]+ to %2 bytes\\): the "
                     "run is stopped, and nothing more of it is written to the file\\.\n")
          .arg(QString::fromLatin1(model))
          .arg(cutTo));
  int count = 0;
  for (auto match = line.globalMatch(QString::fromLocal8Bit(said)); match.hasNext(); match.next())
    ++count;
  return count;
}

// Whether some row the file holds (counted or not) is all zero bytes, time
// included.
bool holdsAZeroRow(const Stored &s) {
  const QByteArray zero(static_cast<qsizetype>(s.record), '\0');
  for (std::int64_t at = s.header; at + s.record <= s.bytes.size(); at += s.record)
    if (s.bytes.mid(at, s.record) == zero) return true;
  return false;
}

}  // namespace

// A long run whose results file another process cuts by 30 rows, its count
// kept, once a few flushes are counted (the os.truncate): the run
// went on writing at the offsets it had computed, and ended normally with
// its rows counted after a gap of 30 rows of zeros, time included. Every
// flush now finds the file as long as the one before left it: the run
// stops at the next one with a line saying so, exit status 1, and writes
// nothing more to the file. Also a cut, 50 rows and a time short of the
// count, in the instant between a flush's look at the file and its write
// (the runner held at the write of its third flush of 100 rows): the write
// went to its place after the counted rows, leaving zeros from the cut up
// to them, and the count after it counted those zeros; the run ended
// normally. The flush now reads the bytes before its rows again once they
// are written: its rows are not counted, the zeros it left are cut away,
// and the run stops with the line, the file as the other process left it.
// Both runners, a re-run over a previous file and a continuation, every
// variable and a subset.
TEST(ContinuationDamage, AResultsFileCutDuringTheRunGetsNoRowsAfterTheCut) {
  for (const QString &runner : bothRunners()) {
    for (const bool continuation : {false, true}) {
      for (const std::vector<int> &saved : {std::vector<int>{}, kFourSaved}) {
        for (const bool atAWrite : {false, true}) {
          SCOPED_TRACE(runner.toStdString() + (continuation ? ", a continuation" : ", a re-run") +
                       (saved.empty() ? ", every variable" : ", a subset") +
                       (atAWrite ? ", cut as a flush writes" : ", cut between flushes"));
#if !defined(__x86_64__)
          if (atAWrite) continue;  // the hold point is a system call of x86-64
#endif
          ModelDirectory dir = modelFolder(kTossvik);
          firstRun(runner, kTossvik, dir, 1, saved);
          const std::int32_t storedRows = continuation ? 101 : 0;
          setSim(dir, simText(kTossvik, 0, 1000, continuation ? 9 : 8));
          const std::int64_t header = saved.empty() ? 8 : 8 + 4 * std::int64_t(saved.size());
          const std::int64_t record =
              8 * (1 + (saved.empty() ? kTossvik.variables : std::int64_t(saved.size())));
          // A flush of 100 rows writes them and, with a subset, the record
          // of all variables after them, in one write.
          const std::uint64_t flushBytes =
              std::uint64_t(100 * record + (saved.empty() ? 0 : 8 * (kTossvik.variables + 1)));
          std::optional<Child> child;
          if (atAWrite)
            child.emplace(runner, dir.modelPath(),
                          std::vector<FilterRule>{{KillPoint{SYS_pwrite64, 2, flushBytes, -1, 0},
                                                   SECCOMP_RET_USER_NOTIF}});
          else
            child.emplace(runner, dir.modelPath());
          ASSERT_TRUE(child->started());
          const QString results = dir.file("_.results");
          std::int32_t count = 0, field = 0;
          std::int64_t cutTo = 0;
          if (atAWrite) {
            ASSERT_TRUE(heldThere(*child));
            ASSERT_TRUE(child->next());
            ASSERT_TRUE(child->next());
            ASSERT_TRUE(readResultsHeader(results, count, field));
            ASSERT_GE(count, storedRows + 200);
            cutTo = header + (count - 50) * record + 8;
          } else {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while ((!readResultsHeader(results, count, field) || count < storedRows + 300) &&
                   std::chrono::steady_clock::now() < until)
              std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_GE(count, storedRows + 300);
            cutTo = header + (count - 30) * record;
          }
          ASSERT_EQ(::truncate(QFile::encodeName(results).constData(), cutTo), 0);
          const QByteArray cut = readFile(results);
          const RunOutcome outcome = child->finish();
          const QByteArray said = outcome.out + outcome.err;
          EXPECT_EQ(outcome.exitCode, 1) << said.right(2000).constData();
          EXPECT_EQ(cutDuringTheRunSaid(said, kTossvik.name, cutTo), 1)
              << said.right(2000).constData();
          EXPECT_FALSE(said.contains("terminated normally"));
          const Stored after = stored(results);
          EXPECT_FALSE(holdsAZeroRow(after)) << "a row of zeros";
          EXPECT_EQ(after.bytes, cut) << "written after the cut";
        }
      }
    }
  }
}

// A continuation held after the model took its state from the stored file
// and before the runner's first write of rows, while another process
// rewrites that state in place at the same size (its values times
// 1 + 1e-9: the last row, or with a saved subset the record of all
// variables after it): the count and the size were as read, and the run
// ended normally, its rows those of a continuation of the file before the
// rewrite after rows of the file after it. The first write now finds the
// bytes the run goes on from written since they were read, and the run is
// refused with a line, the file as the other process left it: also when
// the rewrite leaves the file's times as they were (as on a file system of
// whole-second times, where a rewrite within the second leaves them so),
// which went unseen. A file that another process only reads there and
// whose times it puts back with whole seconds (as cpio -a or file -p do,
// which also sets the modification time to whole seconds) was refused as
// if it had been written in place; it now goes on, its rows those of the
// same continuation of a file left alone. Both models, both runners, both
// layouts.
TEST(ContinuationDamage, AStoredFileRewrittenWhileTheContinuationStartsIsRefusedNotForItsTimes) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the hold point is a system call of x86-64";
#endif
  enum class Times { MovedOn, AsTheyWere, WholeSeconds };
  const struct {
    const char *what;
    bool rewrite;
    Times times;
  } cases[] = {
      {"rewritten in place", true, Times::MovedOn},
      {"rewritten in place, its times put back as they were", true, Times::AsTheyWere},
      {"only its times put back to whole seconds", false, Times::WholeSeconds},
  };
  for (const Model &m : {kTossvik, kVelmara}) {
    for (const QString &runner : bothRunners()) {
      for (const std::vector<int> &saved : {std::vector<int>{}, kFourSaved}) {
        SCOPED_TRACE(std::string(m.name) + ", " + runner.toStdString() +
                     (saved.empty() ? ", every variable" : ", a subset"));
        ModelDirectory source = modelFolder(m);
        firstRun(runner, m, source, 100 * m.interval, saved);
        const Stored whole = stored(source.file("_.results"));
        ASSERT_EQ(whole.count, 101);
        ASSERT_TRUE(holdsLastState(whole, m.variables));
        // A folder of the stored file, set to continue it.
        auto continuing = [&](ModelDirectory &dir) {
          if (!saved.empty()) saveOnly(dir, saved);
          dir.write("_.results", whole.bytes);
          setSim(dir, simText(m, 0, 200 * m.interval, 9));
        };
        ModelDirectory reference = modelFolder(m);
        continuing(reference);
        ASSERT_EQ(run(runner, reference).exitCode, 0);
        // The state the continuation starts from, rewritten.
        const std::int64_t from = saved.empty() ? whole.end() - whole.record : whole.end();
        const std::int64_t bytes = saved.empty() ? whole.record : 8 * (m.variables + 1);
        QByteArray rewritten = whole.bytes;
        for (std::int64_t at = from + 8; at < from + bytes; at += 8) {
          const double value = whole.at(at) * (1 + 1e-9);
          std::memcpy(rewritten.data() + at, &value, 8);
        }
        ASSERT_NE(rewritten, whole.bytes);
        for (const auto &c : cases) {
          SCOPED_TRACE(c.what);
          ModelDirectory dir = modelFolder(m);
          continuing(dir);
          const QByteArray results = QFile::encodeName(dir.file("_.results"));
          struct stat before = {};
          ASSERT_EQ(::stat(results.constData(), &before), 0);
          const struct timespec times[2] = {
              c.times == Times::WholeSeconds ? timespec{before.st_atim.tv_sec, 0} : before.st_atim,
              c.times == Times::WholeSeconds ? timespec{before.st_mtim.tv_sec, 0} : before.st_mtim};
          Child child(runner, dir.modelPath(), kAfterTheStateIsTaken);
          ASSERT_TRUE(heldThere(child));
          if (c.rewrite) {
            const int fd = ::open(results.constData(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(
                ::pwrite(fd, rewritten.constData() + from, static_cast<std::size_t>(bytes), from),
                bytes);
            ::close(fd);
          }
          if (c.times != Times::MovedOn) {
            ASSERT_EQ(::utimensat(AT_FDCWD, results.constData(), times, 0), 0);
          }
          child.release();
          const RunOutcome outcome = child.finish();
          if (c.rewrite) {
            expectRefused(outcome, dir, rewritten,
                          writtenMeanwhile(m.name,
                                           "it was written in place, its record count and size "
                                           "unchanged"));
          } else {
            EXPECT_EQ(outcome.exitCode, 0) << outcome.out.right(2000).constData();
            expectContinued(dir.file("_.results"), whole, reference.file("_.results"), m.variables);
          }
        }
      }
    }
  }
}

// A continuation in a cp -al copy of a run folder on a file system that
// cannot swap two names (renameat2 with RENAME_EXCHANGE gives EINVAL, as on
// FUSE), while another file is moved onto the results file's name in the
// copy as the continuation's own copy of the stored file takes that name
// (the runner held at the call that moves what bears the name aside, or at
// the one that gives the copy the name while the stored file is aside):
// the runner checked the name and then renamed its copy over whatever was
// there by then, and the file moved there was gone, the run ending
// normally. That file is now left as it is under the name, the
// continuation's copy removed and the run refused with a line; the
// original folder keeps its file. Without a file moved there, the copy
// takes the name and the continuation is that of a folder of its own.
TEST(ContinuationDamage, WithoutASwapOfNamesAFileMovedOntoTheNameIsLeftAsItIs) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the hold point is a system call of x86-64";
#endif
  const FilterRule noSwap = {KillPoint{SYS_renameat2, 4, RENAME_EXCHANGE, -1, 0},
                             SECCOMP_RET_ERRNO | EINVAL};
  const struct {
    const char *what;
    std::vector<FilterRule> rules;
    int heldCall;  // the call held while the file is moved there (0: none moved)
  } cases[] = {
      {"held as what bears the name is moved aside",
       {noSwap, {KillPoint{SYS_rename, -1, 0, -1, 0}, SECCOMP_RET_USER_NOTIF}},
       1},
      {"held as the copy is given the name, the stored file aside",
       {noSwap, {KillPoint{SYS_link, -1, 0, -1, 0}, SECCOMP_RET_USER_NOTIF}},
       2},
      {"nothing moved there", {noSwap}, 0},
  };
  for (const QString &runner : bothRunners()) {
    // The same continuation in a folder of its own.
    ModelDirectory reference = modelFolder(kTossvik);
    firstRun(runner, kTossvik, reference, 4, {});
    setSim(reference, simText(kTossvik, 0, 6, 9));
    ASSERT_EQ(run(runner, reference).exitCode, 0);
    for (const auto &c : cases) {
      SCOPED_TRACE(runner.toStdString() + ": " + c.what);
      QTemporaryDir place;
      ASSERT_TRUE(place.isValid());
      ModelDirectory original = modelFolder(kTossvik);
      const QString copy = continuationInACopy(runner, kTossvik, original, 4, place, 6);
      ASSERT_FALSE(copy.isEmpty());
      const Stored before = stored(original.file("_.results"));
      ASSERT_EQ(before.count, 401);
      const QByteArray mine = firstRows(before, 301);
      ASSERT_TRUE(writeNewFile(place.filePath(QStringLiteral("mine.results")), mine));
      const QString results = copy + "/tossvik_.results";

      Child child(runner, copy + "/tossvik", c.rules);
      if (c.heldCall > 0) {
        ASSERT_TRUE(heldThere(child));
        for (int call = 1; call < c.heldCall; ++call) ASSERT_TRUE(child.next());
        ASSERT_EQ(
            ::rename(QFile::encodeName(place.filePath(QStringLiteral("mine.results"))).constData(),
                     QFile::encodeName(results).constData()),
            0);
      }
      const RunOutcome outcome = child.finish();
      ASSERT_NE(outcome.exitCode, kNotSetUp);
      const QByteArray said = outcome.out + outcome.err;
      EXPECT_EQ(readFile(original.file("_.results")), before.bytes);
      EXPECT_EQ(QDir(copy).entryList({"tossvik_.results*"}, QDir::Files | QDir::Hidden),
                QStringList{"tossvik_.results"});
      if (c.heldCall == 0) {
        EXPECT_EQ(outcome.exitCode, 0) << said.right(2000).constData();
        EXPECT_EQ(readFile(results), readFile(reference.file("_.results")));
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(results).constData(), &st), 0);
        EXPECT_EQ(st.st_nlink, 1u);
        continue;
      }
      EXPECT_EQ(outcome.exitCode, 1) << said.right(2000).constData();
      const QByteArray line =
          "The results file 'tossvik_.results' was replaced or removed while the continuation "
          "made a copy of its own of it: it is not continued, what now bears its name is left as "
          "it is, and the run's records are not written.\n";
      EXPECT_EQ(('\n' + said).count('\n' + line), 1) << said.right(2000).constData();
      EXPECT_FALSE(said.contains("terminated normally"));
      EXPECT_EQ(readFile(results), mine) << "the file moved there";
    }
  }
}
