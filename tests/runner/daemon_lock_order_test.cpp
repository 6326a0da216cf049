// The daemon's lock order: the results output takes its own mutex before the
// daemon's (it calls back into the daemon while it holds its own), so the
// daemon must never call the results output while it holds its mutex, or a
// host's thread and the model's thread can deadlock each other. A results
// sink, which the results output calls under its own mutex, checks at each
// of its calls that the daemon's mutex is free: another thread must get
// through a daemon operation that takes it.
#include "runner/daemon_tavrik_open.h"
#include "tests/runner/support/runner_test_support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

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
