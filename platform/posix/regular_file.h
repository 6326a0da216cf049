// Opening a side file or table for reading: only regular files are read.
// A named pipe in place of the file would make open(2) wait for a writer for
// ever; a device, socket or directory is no side file either. The file is
// opened without blocking and checked on the open descriptor (no race
// between a test of the name and the open), then switched back to blocking
// reads.
//
// Header-only: the runner, its platform layers and the model run-time
// library (which links none of them) share it.
#pragma once

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace posixio {

// Opens an existing path with `access` (O_RDONLY or O_RDWR). Returns the
// descriptor (close-on-exec), or -1 with errno set when the file cannot be
// opened; a file that is not a regular file gives -1 with *notRegular set
// (when given) and errno EINVAL.
inline int openRegular(const char *path, int access, bool *notRegular = nullptr) {
  if (notRegular) *notRegular = false;
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  const int fd = ::open(path, access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  auto fail = [fd](int error) {
    ::close(fd);
    errno = error;
    return -1;
  };
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(errno);
  if (!S_ISREG(st.st_mode)) {
    if (notRegular) *notRegular = true;
    return fail(EINVAL);
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(errno);
  return fd;
}

inline int openRegularReadOnly(const char *path, bool *notRegular = nullptr) {
  return openRegular(path, O_RDONLY, notRegular);
}

// openRegularReadOnly as a stdio stream; mode must be a read mode ("r" or
// "rb"). The caller closes the stream with fclose.
inline FILE *fopenRegular(const char *path, const char *mode, bool *notRegular = nullptr) {
  const int fd = openRegularReadOnly(path, notRegular);
  if (fd < 0) return nullptr;
  FILE *file = ::fdopen(fd, mode);
  if (!file) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

}  // namespace posixio
