// The daemon's lock order: the results output takes its own mutex before the
// daemon's (it calls back into the daemon while it holds its own), so the
// daemon must never call the results output while it holds its mutex, or a
// host's thread and the model's thread can deadlock each other. A results
// sink, which the results output calls under its own mutex, checks at each
// of its calls that the daemon's mutex is free: another thread must get
// through a daemon operation that takes it. The calls that reach no sink
// (those of the continuation set-up) are checked by holding the results
// output's mutex while the daemon reaches them.
#include "runner/daemon_tavrik_open.h"
#include "runner/simulation_log.h"
#include "tests/runner/support/runner_test_support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace runnertest;

namespace {

class LockOrderProbe : public ResultsSink {
 public:
  explicit LockOrderProbe(OXTALDaemonTavrikOpen *daemon) : daemon_(daemon) {}
  ~LockOrderProbe() override {
    // A helper blocked on a held mutex got through once it was released.
    for (std::thread &helper : helpers_) helper.join();
  }
  void setVariableTable(const VariableTable *) override {}
  void prepare() override { probe("prepare"); }
  void start() override { probe("start"); }
  void beginRun() override { probe("beginRun"); }
  void add(double time, const double *, int, int) override {
    if (time < 0.5 || addProbed_) return;
    addProbed_ = true;
    probe("add");
  }
  void end() override { probe("end"); }

  std::vector<std::string> probed;
  std::vector<std::string> heldAt;

 private:
  void probe(const char *where) {
    probed.push_back(where);
    std::promise<void> through;
    std::future<void> done = through.get_future();
    helpers_.emplace_back([daemon = daemon_, through = std::move(through)]() mutable {
      daemon->isLoaded();  // takes the daemon mutex
      through.set_value();
    });
    // Free, the mutex is taken at once; held, it stays held until this
    // call has returned into the daemon.
    if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
      heldAt.push_back(where);
  }

  OXTALDaemonTavrikOpen *daemon_;
  bool addProbed_ = false;
  std::vector<std::thread> helpers_;
};

}  // namespace

TEST(DaemonLockOrder, TheResultsOutputIsNeverCalledUnderTheDaemonMutex) {
  ModelDirectory dir;
  QDir::setCurrent(dir.path());
  OXTALDaemonTavrikOpen daemon(nullptr);
  auto sink = std::make_unique<LockOrderProbe>(&daemon);
  LockOrderProbe *probe = sink.get();
  daemon.results().setMonitorSink(std::move(sink));
  ASSERT_TRUE(loadModelData(daemon));
  ASSERT_TRUE(initialiseAndRun(daemon)) << takeMessages(daemon).constData();
  EXPECT_EQ(probe->probed,
            (std::vector<std::string>{"prepare", "start", "beginRun", "add", "end"}));
  EXPECT_TRUE(probe->heldAt.empty())
      << "daemon mutex held when the results output was called at " << probe->heldAt.front();
}

namespace {

// Holds the results output's mutex on a thread of its own while it lives:
// installed as the network sink, whose setVariableTable the results output
// calls under that mutex, it waits there until it is destroyed.
class ResultsOutputHold {
 public:
  explicit ResultsOutputHold(OXTALDaemonTavrikOpen &daemon) {
    std::promise<void> holding;
    std::future<void> held = holding.get_future();
    thread_ = std::thread([&daemon, holding = std::move(holding), this]() mutable {
      daemon.results().setNetworkSink(
          std::make_unique<Holder>(std::move(holding), release_.get_future()));
    });
    held.wait();
  }
  ~ResultsOutputHold() {
    release_.set_value();
    thread_.join();
  }

 private:
  class Holder : public ResultsSink {
   public:
    Holder(std::promise<void> holding, std::future<void> release)
        : holding_(std::move(holding)), release_(std::move(release)) {}
    void setVariableTable(const VariableTable *) override {
      if (!release_.valid()) return;
      holding_.set_value();
      release_.wait();
      release_ = {};
    }
    void prepare() override {}
    void start() override {}
    void beginRun() override {}
    void add(double, const double *, int, int) override {}
    void end() override {}

   private:
    std::promise<void> holding_;
    std::future<void> release_;
  };

  std::promise<void> release_;
  std::thread thread_;
};

// Waits until the thread `tid` of this process sleeps (blocked on the
// results output's mutex): seen asleep twice 20 ms apart, as far as /proc
// tells; where it does not, a while.
void waitUntilSleeping(pid_t tid) {
  const QString stat = QStringLiteral("/proc/self/task/%1/stat").arg(tid);
  auto asleep = [&stat]() -> std::optional<bool> {
    const QByteArray text = readFile(stat);
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0) return std::nullopt;  // not shown
    return text.mid(close + 2, 1) == "S";
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::optional<bool> now = asleep();
    if (!now) break;
    if (*now) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (asleep().value_or(false)) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// True when another thread gets the daemon's mutex within a few seconds (a
// helper left waiting on a held one is joined once it got through).
bool daemonMutexFree(OXTALDaemonTavrikOpen &daemon, std::vector<std::thread> &helpers) {
  std::promise<void> through;
  std::future<void> done = through.get_future();
  helpers.emplace_back([&daemon, through = std::move(through)]() mutable {
    daemon.isLoaded();  // takes the daemon mutex
    through.set_value();
  });
  return done.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
}

// A log that calls `onLine` with each text written to it that holds `line`.
class WatchedLog : public SimulationLog {
 public:
  WatchedLog(const QString &path, QByteArray line, std::function<void()> onLine)
      : SimulationLog(QStringLiteral("watched_")),
        line_(std::move(line)),
        onLine_(std::move(onLine)) {
    setFileName(path);
    QFile::open(QIODevice::WriteOnly);
  }

 protected:
  qint64 writeData(const char *data, qint64 size) override {
    if (QByteArray::fromRawData(data, size).contains(line_)) onLine_();
    return SimulationLog::writeData(data, size);
  }

 private:
  QByteArray line_;
  std::function<void()> onLine_;
};

}  // namespace

// The continuation set-up asks the results output for the file's name and
// then tells it the run's options; neither call may come with the daemon's
// mutex held. The results output's mutex is held by another thread while
// the set-up reaches each (the name: before it starts; the options: from
// the moment it logs its decision, with the daemon mutex held, on): the
// set-up then waits on it, and the daemon's mutex must be free meanwhile.
TEST(DaemonLockOrder, TheContinuationSetUpCallsTheResultsOutputWithoutTheDaemonMutex) {
  ModelDirectory dir;
  QDir::setCurrent(dir.path());
  ASSERT_TRUE(writeSparseResults(dir.file("_.results"), 3, 0.02, 0.96));
  // When asked for: from the moment the set-up logs its decision, the
  // results output's mutex is held until the probe is done.
  std::atomic<bool> holdAtTheDecision{false};
  std::atomic<bool> holdingAtTheDecision{false};
  std::unique_ptr<ResultsOutputHold> decisionHold;
  OXTALDaemonTavrikOpen *daemonOf = nullptr;
  WatchedLog log(dir.path() + "/daemon.log", "Initialize simulator for continuation run.", [&] {
    if (!holdAtTheDecision) return;
    decisionHold = std::make_unique<ResultsOutputHold>(*daemonOf);
    holdingAtTheDecision = true;
  });
  OXTALDaemonTavrikOpen daemon(&log);
  daemonOf = &daemon;
  ASSERT_TRUE(loadModelData(daemon));
  ASSERT_TRUE(daemon.setResultsFileName(QStringLiteral("decay_.results")));
  for (const bool atTheName : {true, false}) {
    SCOPED_TRACE(atTheName ? "asking for the results file's name" : "telling the run's options");
    std::vector<std::thread> helpers;
    auto nameHold = atTheName ? std::make_unique<ResultsOutputHold>(daemon) : nullptr;
    holdAtTheDecision = !atTheName;
    std::atomic<pid_t> setUpThread{0};
    std::atomic<bool> ok{false};
    std::thread setUp([&] {
      setUpThread = ::gettid();
      ok = daemon.prepareContinuationRun(2);
    });
    while (setUpThread == 0 || (!atTheName && !holdingAtTheDecision)) std::this_thread::yield();
    waitUntilSleeping(setUpThread);
    EXPECT_TRUE(daemonMutexFree(daemon, helpers)) << "the daemon mutex is held";
    nameHold.reset();
    decisionHold.reset();
    setUp.join();
    for (std::thread &helper : helpers) helper.join();
    EXPECT_TRUE(ok) << takeMessages(daemon).constData();
  }
  EXPECT_TRUE(daemon.results().isContinuation());
}
