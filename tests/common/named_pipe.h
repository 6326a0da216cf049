// A named pipe in place of a side file or table, for the tests of the
// readers and writers that must refuse it. A reader that opened the pipe as
// a file would wait for a writer for ever, a writer for a reader (in its
// open, or once it has filled the pipe); the guards release such a call
// (they open the other end of the pipe once the call has not returned after
// a grace period) so that the test reports the fault instead of hanging.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace tvktest {

class NamedPipe {
 public:
  explicit NamedPipe(std::string path) : path_(std::move(path)) {
    made_ = ::mkfifo(path_.c_str(), 0600) == 0;
  }
  ~NamedPipe() {
    if (made_) ::unlink(path_.c_str());
  }
  NamedPipe(const NamedPipe &) = delete;
  NamedPipe &operator=(const NamedPipe &) = delete;

  bool made() const { return made_; }
  const std::string &path() const { return path_; }

  // Runs call(). True when it returned by itself; false when it had to be
  // released by a writer on the pipe (it blocked in an open of the pipe).
  template <class Call>
  bool ReturnsWithoutWriter(Call call, std::chrono::seconds grace = std::chrono::seconds(20)) {
    return ReturnsByItself(call, grace, [this](auto returned) {
      // Every blocked open of the pipe for reading is let go.
      bool released = false;
      do {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
          released = true;
          ::close(fd);
        }
      } while (!returned());
      return released;
    });
  }

  // Runs call(), which may write. True when it returned by itself; false
  // when it had to be released by a reader on the pipe (it blocked in an
  // open of the pipe for writing, or in a write to a full pipe): the reader
  // takes whatever is written until the call returns.
  template <class Call>
  bool ReturnsWithoutReader(Call call, std::chrono::seconds grace = std::chrono::seconds(20)) {
    return ReturnsByItself(call, grace, [this](auto returned) {
      // A reader that never blocks lets every writer go.
      const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      char buffer[4096];
      do {
        while (fd >= 0 && ::read(fd, buffer, sizeof buffer) > 0) {
        }
      } while (!returned());
      if (fd >= 0) ::close(fd);
      return fd >= 0;
    });
  }

 private:
  // Runs call() beside a guard thread. Once call() has not returned after
  // `grace`, the guard runs release(returned) while call() is still
  // running: release opens the other end of the pipe, calling returned()
  // (which waits up to 20 ms and tells whether call() has returned) until
  // it is true, and tells whether it opened it. True when call() returned
  // without a release.
  template <class Call, class Release>
  static bool ReturnsByItself(Call &call, std::chrono::seconds grace, Release release) {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool released = false;
    std::thread guard([&] {
      {
        std::unique_lock<std::mutex> lock(mutex);
        if (done.wait_for(lock, grace, [&] { return finished; })) return;
      }
      released = release([&] {
        std::unique_lock<std::mutex> lock(mutex);
        return done.wait_for(lock, std::chrono::milliseconds(20), [&] { return finished; });
      });
    });
    call();
    {
      std::lock_guard<std::mutex> lock(mutex);
      finished = true;
    }
    done.notify_all();
    guard.join();
    return !released;
  }

  std::string path_;
  bool made_ = false;
};

}  // namespace tvktest
