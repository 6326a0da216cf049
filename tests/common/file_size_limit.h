// A file size limit (RLIMIT_FSIZE) on the test's own process while it lives:
// a write past it fails as on a full disk (EFBIG), and SIGXFSZ, which
// would end the process, is ignored meanwhile. Both are put back after.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace tvktest {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    handler_ = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::signal(SIGXFSZ, handler_);
  }
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;
  bool ok() const { return ok_; }

 private:
  struct rlimit previous_;
  sighandler_t handler_;
  bool ok_ = false;
};

}  // namespace tvktest
