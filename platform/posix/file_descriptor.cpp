#include "platform/posix/file_descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace posixio {

FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

bool FileDescriptor::open(const std::string &path, int flags, unsigned mode) {
  close();
  do {
    fd_ = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
  } while (fd_ < 0 && errno == EINTR);
  return fd_ >= 0;
}

bool FileDescriptor::close() {
  if (fd_ < 0) return true;
  int rc = ::close(fd_);
  fd_ = -1;
  return rc == 0;
}

int FileDescriptor::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

namespace {

// Moves size bytes at offset through transfer (pread or pwrite), going on
// after a short transfer or an interrupted call; false on an error or at the
// end of the file. *done (when given) counts the bytes moved.
template <class Byte, class Transfer>
bool TransferAll(Byte *p, std::int64_t offset, std::size_t size, Transfer transfer,
                 std::size_t *done = nullptr) {
  if (done) *done = 0;
  while (size > 0) {
    ssize_t n = transfer(p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    offset += n;
    size -= static_cast<std::size_t>(n);
    if (done) *done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool FileDescriptor::readAt(std::int64_t offset, void *data, std::size_t size) const {
  return TransferAll(static_cast<char *>(data), offset, size,
                     [this](char *p, std::size_t n, off_t at) { return ::pread(fd_, p, n, at); });
}

bool FileDescriptor::writeAt(std::int64_t offset, const void *data, std::size_t size,
                             std::size_t *written) const {
  return TransferAll(
      static_cast<const char *>(data), offset, size,
      [this](const char *p, std::size_t n, off_t at) { return ::pwrite(fd_, p, n, at); }, written);
}

std::int64_t FileDescriptor::size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

}  // namespace posixio
