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

#include <atomic>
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
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::atomic<bool> released{false};
    std::thread guard([&] {
      std::unique_lock<std::mutex> lock(mutex);
      if (done.wait_for(lock, grace, [&] { return finished; })) return;
      // Still running: every blocked open of the pipe for reading is let go.
      while (!finished) {
        lock.unlock();
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
          released = true;
          ::close(fd);
        }
        lock.lock();
        done.wait_for(lock, std::chrono::milliseconds(20), [&] { return finished; });
      }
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

  // Runs call(), which may write. True when it returned by itself; false
  // when it had to be released by a reader on the pipe (it blocked in an
  // open of the pipe for writing, or in a write to a full pipe): the reader
  // takes whatever is written until the call returns.
  template <class Call>
  bool ReturnsWithoutReader(Call call, std::chrono::seconds grace = std::chrono::seconds(20)) {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::atomic<bool> released{false};
    std::thread guard([&] {
      std::unique_lock<std::mutex> lock(mutex);
      if (done.wait_for(lock, grace, [&] { return finished; })) return;
      // Still running: a reader that never blocks lets every writer go.
      const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) released = true;
      char buffer[4096];
      while (!finished) {
        lock.unlock();
        while (fd >= 0 && ::read(fd, buffer, sizeof buffer) > 0) {
        }
        lock.lock();
        done.wait_for(lock, std::chrono::milliseconds(20), [&] { return finished; });
      }
      if (fd >= 0) ::close(fd);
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

 private:
  std::string path_;
  bool made_ = false;
};

}  // namespace tvktest
