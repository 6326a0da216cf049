#include "runner/stop_signals.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace stopsignals {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr auto kRepeat = std::chrono::milliseconds(50);

// Written by the handlers: lock-free, so safe in a handler.
std::atomic<int> firstSignal{0};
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

// Never destroyed: the stop thread may still look at it while the process
// exits.
Target &target() {
  static Target *const instance = new Target;
  return *instance;
}

extern "C" void onStopSignal(int signal) {
  const int savedErrno = errno;
  int none = 0;
  firstSignal.compare_exchange_strong(none, signal);
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(wakeWrite, &byte, 1);
  errno = savedErrno;
}

// Waits for the first stop signal, then asks the model to interrupt its run
// until the process ends.
void stopThread() {
  char byte = 0;
  for (;;) {
    const ssize_t n = ::read(wakeRead, &byte, 1);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) continue;
    return;
  }
  for (;;) {
    {
      Target &t = target();
      std::lock_guard<std::mutex> lock(t.mutex);
      if (t.function) t.function();
    }
    std::this_thread::sleep_for(kRepeat);
  }
}

}  // namespace

bool install() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  const int flags = ::fcntl(ends[1], F_GETFL);
  if (flags < 0 || ::fcntl(ends[1], F_SETFL, flags | O_NONBLOCK) != 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return false;
  }
  wakeRead = ends[0];
  wakeWrite = ends[1];
  try {
    std::thread(stopThread).detach();
  } catch (const std::system_error &) {
    return false;
  }
  struct sigaction action = {};
  action.sa_handler = onStopSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
  bool installed = true;
  for (int signal : kStopSignals)
    installed = ::sigaction(signal, &action, nullptr) == 0 && installed;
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

QString stopLine(const QString &modelName, int signal, bool haveTime, double time) {
  const QString by = QStringLiteral("%1 (signal %2)").arg(QLatin1String(name(signal))).arg(signal);
  if (haveTime)
    return QStringLiteral("The run of model %1 was stopped at time %2 by %3.\n")
        .arg(modelName, QString::number(time), by);
  return QStringLiteral("The run of model %1 was stopped by %2 before its first results row.\n")
      .arg(modelName, by);
}

}  // namespace stopsignals
