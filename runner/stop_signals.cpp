#include "runner/stop_signals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stopsignals {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr auto kRepeat = std::chrono::milliseconds(50);
// How long an immediate end waits for a file write in progress.
constexpr auto kFileWorkWait = std::chrono::seconds(2);

// Written by the handlers: lock-free, so safe in a handler.
std::atomic<int> firstSignal{0};
std::atomic<int> latestSignal{0};
std::atomic<int> signalCount{0};
static_assert(std::atomic<int>::is_always_lock_free);
// The self-pipe: a handler writes one byte (never blocking), the stop
// thread reads it.
int wakeRead = -1;
int wakeWrite = -1;

struct Target {
  std::mutex mutex;
  const void *owner = nullptr;
  InterruptFunction function = nullptr;
};

// What an immediate end needs: the file work it waits for and the model its
// line names.
struct Ending {
  std::recursive_timed_mutex fileWork;
  std::mutex mutex;  // guards the name
  QByteArray modelName;
};

// Never destroyed: the stop thread may still look at them while the
// process exits.
Target &target() {
  static Target *const instance = new Target;
  return *instance;
}

Ending &ending() {
  static Ending *const instance = new Ending;
  return *instance;
}

extern "C" void onStopSignal(int signal) {
  const int savedErrno = errno;
  int none = 0;
  firstSignal.compare_exchange_strong(none, signal);
  latestSignal.store(signal);
  signalCount.fetch_add(1);
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(wakeWrite, &byte, 1);
  errno = savedErrno;
}

// Standard error may be the pipe nobody reads that holds the run: the line
// goes out only when that needs no wait. A pipe, terminal or device is
// written through a description of its own that does not wait (the one the
// process shares with others keeps its flags); a regular file never waits.
void writeWithoutWaiting(const QByteArray &line) {
  struct stat st;
  if (::fstat(STDERR_FILENO, &st) != 0) return;
  const auto size = static_cast<size_t>(line.size());
  if (S_ISREG(st.st_mode)) {
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.constData(), size);
    return;
  }
  const int fd = ::open("/proc/self/fd/2", O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(fd, line.constData(), size);
    ::close(fd);
    return;
  }
  if (S_ISSOCK(st.st_mode)) {
    [[maybe_unused]] const ssize_t n =
        ::send(STDERR_FILENO, line.constData(), size, MSG_DONTWAIT | MSG_NOSIGNAL);
    return;
  }
  pollfd p{STDERR_FILENO, POLLOUT, 0};
  if (::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) != 0) {
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.constData(), size);
  }
}

[[noreturn]] void endAtOnce(int signal, bool secondSignal) {
  Ending &e = ending();
  // A write in progress is let finish, unless it does not (a file system
  // that does not answer): the end comes all the same.
  const bool holding = e.fileWork.try_lock_for(kFileWorkWait);
  QByteArray line;
  {
    std::lock_guard<std::mutex> lock(e.mutex);
    line = endedAtOnceLine(e.modelName, signal, secondSignal);
  }
  writeWithoutWaiting(line);
  (void)holding;  // never released: nothing writes a file after this
  ::_exit(128 + signal);
}

// Waits for the first stop signal, then asks the model to interrupt its run
// until the process ends, and ends it at once at a second stop signal or
// when the run has not ended in time.
void stopThread() {
  char byte = 0;
  for (;;) {
    const ssize_t n = ::read(wakeRead, &byte, 1);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) continue;
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + kStopGrace;
  for (;;) {
    {
      Target &t = target();
      std::lock_guard<std::mutex> lock(t.mutex);
      if (t.function) t.function();
    }
    if (signalCount.load() >= 2) endAtOnce(latestSignal.load(), true);
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) endAtOnce(firstSignal.load(), false);
    const auto wait = std::min<std::chrono::steady_clock::duration>(kRepeat, deadline - now);
    const int milliseconds =
        static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
    pollfd p{wakeRead, POLLIN, 0};
    if (::poll(&p, 1, milliseconds) > 0 && (p.revents & POLLIN) != 0) {
      char bytes[64];
      [[maybe_unused]] const ssize_t n = ::read(wakeRead, bytes, sizeof bytes);
    }
  }
}

bool notInstalled(const char *why, int error) {
  std::fprintf(stderr,
               "The stop signals INT, TERM and HUP keep their default action (they end the "
               "process at once): %s: %s\n",
               why, std::strerror(error));
  std::fflush(stderr);
  return false;
}

}  // namespace

bool install() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return notInstalled("their pipe cannot be made", errno);
  const int flags = ::fcntl(ends[1], F_GETFL);
  if (flags < 0 || ::fcntl(ends[1], F_SETFL, flags | O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(ends[0]);
    ::close(ends[1]);
    return notInstalled("their pipe cannot be set up", error);
  }
  wakeRead = ends[0];
  wakeWrite = ends[1];
  try {
    std::thread(stopThread).detach();
  } catch (const std::system_error &e) {
    ::close(wakeRead);
    ::close(wakeWrite);
    wakeRead = wakeWrite = -1;
    return notInstalled("their thread cannot be started", e.code().value());
  }
  struct sigaction action = {};
  action.sa_handler = onStopSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
  bool installed = true;
  for (int signal : kStopSignals) {
    // A stop signal ignored on entry stays ignored: whoever started the run
    // (nohup, a batch launcher, a shell that starts a job with &) asked that
    // it not end the run.
    struct sigaction inherited = {};
    if (::sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    installed = ::sigaction(signal, &action, nullptr) == 0 && installed;
  }
  return installed;
}

int received() { return firstSignal.load(); }

const char *name(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

void setInterruptTarget(const void *owner, InterruptFunction function) {
  Target &t = target();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.owner = owner;
  t.function = function;
}

void clearInterruptTarget(const void *owner) {
  Target &t = target();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (t.owner != owner) return;
  t.owner = nullptr;
  t.function = nullptr;
}

void setModelName(const QString &modelName) {
  Ending &e = ending();
  std::lock_guard<std::mutex> lock(e.mutex);
  e.modelName = modelName.toLocal8Bit();
}

namespace {
// "SIGTERM (signal 15)".
QByteArray signalText(int signal) {
  return QByteArray(name(signal)) + " (signal " + QByteArray::number(signal) + ")";
}

// A time as %g writes it (6 significant digits), with more digits where
// those do not read back as the time exactly: 3.2, 100000, 100052.81.
QString timeText(double time) {
  char text[32] = "";
  for (int digits = 6; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, time);
    if (std::strtod(text, nullptr) == time) break;
  }
  return QString::fromLatin1(text);
}
}  // namespace

QString stopLine(const QString &modelName, int signal, bool haveTime, double time) {
  const QString by = QString::fromLatin1(signalText(signal));
  if (haveTime)
    return QStringLiteral("The run of model %1 was stopped at time %2 by %3.\n")
        .arg(modelName, timeText(time), by);
  return QStringLiteral("The run of model %1 was stopped by %2 before its first results row.\n")
      .arg(modelName, by);
}

QByteArray endedAtOnceLine(const QByteArray &modelName, int signal, bool secondSignal) {
  const QByteArray run =
      modelName.isEmpty() ? QByteArray("The run") : "The run of model " + modelName;
  const QByteArray by = signalText(signal);
  if (secondSignal) return run + " was ended at once by a second stop signal, " + by + ".\n";
  return run + " was ended at once: it had not stopped " +
         QByteArray::number(static_cast<qint64>(kStopGrace.count())) + " s after " + by + ".\n";
}

FileWork::FileWork() { ending().fileWork.lock(); }

FileWork::~FileWork() { ending().fileWork.unlock(); }

}  // namespace stopsignals
