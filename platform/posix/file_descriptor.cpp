/*
 * Keeps at most one POSIX descriptor, with -1 for none: opening and move assignment close the
 * current one first, and release() gives it up without closing.
 */
#include "platform/posix/file_descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/file_io.h"

namespace posixio {

FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept {
  // Without this test a self-move would close the descriptor it is meant to keep.
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

bool FileDescriptor::open(const std::string &path, int flags, unsigned mode) {
  close();
  // A signal can interrupt the open, which is then repeated; any other error ends the loop with
  // fd_ negative.
  do {
    fd_ = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
  } while (fd_ < 0 && errno == EINTR);
  return fd_ >= 0;
}

bool FileDescriptor::close() {
  if (fd_ < 0) return true;
  int rc = ::close(fd_);
  // Cleared even if the close failed: the number may already be reused, and a second close would
  // hit another file.
  fd_ = -1;
  return rc == 0;
}

int FileDescriptor::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

bool FileDescriptor::readAt(std::int64_t offset, void *data, std::size_t size) const {
  return readAllAt(fd_, offset, data, size);
}

bool FileDescriptor::writeAt(std::int64_t offset, const void *data, std::size_t size,
                             std::size_t *written) const {
  return writeAllAt(fd_, offset, data, size, written);
}

std::int64_t FileDescriptor::size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

}  // namespace posixio
