// Opening a side file or table: only regular files are read or written.
// A named pipe in place of the file would make open(2) wait for the other
// end for ever; a device, socket or directory is no side file either. The
// file is opened without blocking and checked on the open descriptor (no
// race between a test of the name and the open), then switched back to
// blocking transfers. Also: a file of several names made a file of its own
// (a copy that takes the name only while the name holds the file copied),
// and whether a name still leads to an open file (and where it is found
// now when it does not).
//
// Header-only: the runner, its platform layers and the model run-time
// library (which links none of them) share it.
#pragma once

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace posixio {

// The checks on a descriptor just opened without blocking: it is kept, and
// switched back to blocking transfers, only when it is a regular file.
// Returns it, or -1 with errno set once it is closed; a file that is not
// regular gives *notRegular set (when given) and errno EINVAL.
inline int keptIfRegular(int fd, bool *notRegular) {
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

// An open of path that failed: -1, with *notRegular set (when given) and
// errno EINVAL when what is in its place is no regular file (a named pipe
// without a reader, a device without its device, or a symbolic link that an
// open with O_NOFOLLOW did not follow; ELOOP alone may also mean a loop of
// links in the folders above), errno as it was otherwise.
inline int failedOpen(const char *path, bool *notRegular) {
  const int error = errno;
  struct stat st;
  if (error == ENXIO || (error == ELOOP && ::lstat(path, &st) == 0 && S_ISLNK(st.st_mode))) {
    if (notRegular) *notRegular = true;
    errno = EINVAL;
  } else {
    errno = error;
  }
  return -1;
}

// Opens an existing path with `access` (O_RDONLY or O_RDWR, with O_NOFOLLOW
// when a symbolic link in its place is to count as a file that is not
// regular). Returns the descriptor (close-on-exec), or -1 with errno set
// when the file cannot be opened; a file that is not a regular file gives -1
// with *notRegular set (when given) and errno EINVAL.
inline int openRegular(const char *path, int access, bool *notRegular = nullptr) {
  if (notRegular) *notRegular = false;
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  const int fd = ::open(path, access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return failedOpen(path, notRegular);
  return keptIfRegular(fd, notRegular);
}

inline int openRegularReadOnly(const char *path, bool *notRegular = nullptr) {
  return openRegular(path, O_RDONLY, notRegular);
}

// The descriptor as a stdio stream of `mode`; the descriptor is closed when
// no stream can be made.
inline FILE *streamOf(int fd, const char *mode) {
  if (fd < 0) return nullptr;
  FILE *file = ::fdopen(fd, mode);
  if (!file) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

// openRegularReadOnly as a stdio stream; mode must be a read mode ("r" or
// "rb"). The caller closes the stream with fclose.
inline FILE *fopenRegular(const char *path, const char *mode, bool *notRegular = nullptr) {
  return streamOf(openRegularReadOnly(path, notRegular), mode);
}

// Opens or creates path with `access` (O_WRONLY or O_RDWR, with O_APPEND
// when wanted) for a writer, created with `mode` (0666 unless given) less the
// umask, but only when it is a regular file: a named pipe in its place is not
// waited on and a device is not written. The type is checked on the open descriptor.
// A symbolic link in its place is not followed (whoever may write the folder
// could point it at any file the running user may write, or, dangling, at a
// place where a new file would be made): it counts as a file that is not
// regular, and nothing is opened or created.
// Returns the descriptor (close-on-exec, blocking), or -1 with errno set; a
// file that is not regular gives -1 with *notRegular set (when given) and
// errno EINVAL.
inline int openRegularForWriting(const char *path, int access, bool *notRegular = nullptr,
                                 mode_t mode = 0666) {
  if (notRegular) *notRegular = false;
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  const int fd =
      ::open(path, access | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) return failedOpen(path, notRegular);
  return keptIfRegular(fd, notRegular);
}

// Opens a file for writing as fopen(path, "w") would (created or emptied),
// but only when it is a regular file (openRegularForWriting; a symbolic link
// is not followed): nothing is emptied before the type is checked. A file
// of several names (hard links: a folder copied with cp -al shares its
// files with the original) is not emptied and written through: the name
// given gets a new file, and the other names keep theirs. Returns the stream, or null with
// errno set; a file that is not regular gives null with *notRegular set (when given) and errno
// EINVAL.
inline FILE *fopenRegularForWriting(const char *path, bool *notRegular = nullptr) {
  int fd = openRegularForWriting(path, O_WRONLY, notRegular);
  struct stat st;
  if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 1) {
    ::close(fd);
    fd = -1;
    if (::unlink(path) == 0 || errno == ENOENT) {
      fd = ::open(
          path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
      fd = fd < 0 ? failedOpen(path, notRegular) : keptIfRegular(fd, notRegular);
    }
    if (fd < 0) return nullptr;
  }
  if (fd >= 0 && ::ftruncate(fd, 0) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  return streamOf(fd, "w");
}

// fopenRegularForWriting for fopen(path, "a+"): created when missing, kept
// and written at its end, readable.
inline FILE *fopenRegularForAppending(const char *path, bool *notRegular = nullptr) {
  return streamOf(openRegularForWriting(path, O_RDWR | O_APPEND, notRegular), "a+");
}

// Whether an existing regular file at path would refuse to be opened for
// writing (its permissions, a read-only file system): true with *error set
// to the reason. A missing file, a symbolic link (never opened here) and a
// file that is not regular give false: a file written beside it and renamed
// onto it replaces those. Opening without truncation changes nothing.
inline bool writeOpenRefused(const char *path, int *error) {
  struct stat st;
  if (!path || ::lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int fd = ::open(path, O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return false;
  }
  // Replaced by something else since: not this file's permission.
  if (errno == ENOENT || errno == ELOOP || errno == ENXIO || errno == EISDIR) return false;
  if (error) *error = errno;
  return true;
}

// copyWholeFile's result for a file that ended before the size it had when
// the copy began: another process shortened it meanwhile (not an error of
// the system, and no errno value).
inline constexpr int kCopiedFileShrank = -1;

// Copies the whole of the open file `from` into the open file `to`, and its
// permission bits: a file of several names is made a file of its own this
// way. A file that another process still writes through another name (a
// results file whose rows come first and their count after) may grow
// meanwhile: its size is taken again once its first bytes, its header, are
// copied, so that the copy holds at least what that header counts. Returns
// 0, kCopiedFileShrank for a file that was shortened during the copy, or
// the error that stopped the copy.
inline int copyWholeFile(int from, int to, const struct stat &st) {
  if (::fchmod(to, st.st_mode & 0777) != 0) return errno;
  char chunk[1 << 16];
  off_t size = st.st_size;
  for (off_t at = 0; at < size;) {
    const size_t want = static_cast<size_t>(
        size - at < static_cast<off_t>(sizeof chunk) ? size - at : sizeof chunk);
    const ssize_t got = ::pread(from, chunk, want, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got < 0 ? errno : kCopiedFileShrank;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::pwrite(to, chunk + done, static_cast<size_t>(got - done), at + done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return put < 0 ? errno : EIO;
      done += put;
    }
    if (at == 0) {
      struct stat now;
      if (::fstat(from, &now) == 0 && now.st_size > size) size = now.st_size;
    }
    at += got;
  }
  return 0;
}

// giveTheName's result when the name no longer held the file copied once
// the copy was made (another file moved there, or the file removed from
// it): the name is left as it is found.
inline constexpr int kNameChangedDuringCopy = -2;
// giveTheName's result when a file that bore the name could not be given it
// back: it is left under the name giveTheName gives in *beside, which must
// then not be removed. Where the names were swapped that is the copy's
// name (`named`), and the name holds the copy.
inline constexpr int kMovedFileLeftBeside = -3;

// Whether two stat results are of one file.
inline bool sameFile(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `name` leads to the open file fd (the same file, not a symbolic
// link to it), and, with oneName, whether the file has no other name. A
// file that lost the name (unlinked, moved away, or another file moved
// onto the name) does not bear it.
inline bool bearsName(int fd, const char *name, bool oneName = false) {
  struct stat opened, named;
  return fd >= 0 && name && ::fstat(fd, &opened) == 0 && ::lstat(name, &named) == 0 &&
         sameFile(opened, named) && S_ISREG(named.st_mode) && (!oneName || named.st_nlink == 1);
}

// The path by which the open file fd is found now; empty when the system
// cannot tell it (or the file has no name any more).
inline std::string pathOf(int fd) {
  struct stat opened, named;
  if (fd < 0 || ::fstat(fd, &opened) != 0) return std::string();
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  std::string path(PATH_MAX, '\0');
  const ssize_t n = ::readlink(self.c_str(), path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size() || path[0] != '/') return std::string();
  path.resize(static_cast<std::size_t>(n));
  // The path is the file's only while it leads to it (a name unlinked shows
  // as the old path, marked deleted).
  if (::lstat(path.c_str(), &named) != 0 || !sameFile(opened, named)) return std::string();
  return path;
}

// A name beside `name` that is not taken (as far as can be told): the name,
// a dot and six random letters or digits.
inline std::string nameBeside(const char *name) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6] = {};
  if (::getentropy(random, sizeof random) != 0)
    for (unsigned char &c : random) c = static_cast<unsigned char>(std::rand());
  std::string beside = std::string(name) + '.';
  for (unsigned char c : random) beside += kLetters[c % (sizeof kLetters - 1)];
  return beside;
}

// giveTheName where the file system cannot swap two names (FUSE, network
// file systems): the name is given only where it is free, by a link, so
// that a file moved onto it meanwhile is never replaced. What bears the
// name is first moved aside, onto a second name of the copy (which is all
// that move may replace), and looked at there: the file copied loses this
// name of it and the copy is linked under the name; anything else is linked
// back under the name. A file that cannot get the name (another took it
// meanwhile) is left aside, never removed: the file copied only while it
// has no other name. A file system that links no file leaves the name as it
// is (the error says why).
inline int giveTheNameWhereFree(const char *named, const char *name, const struct stat &copied,
                                std::string *beside) {
  std::string aside;
  for (int turn = 0; aside.empty(); ++turn) {
    const std::string candidate = nameBeside(name);
    if (::link(named, candidate.c_str()) == 0)
      aside = candidate;
    else if (errno != EEXIST || turn == 7)
      return errno;
  }
  if (::rename(name, aside.c_str()) != 0) {
    const int error = errno;
    ::unlink(aside.c_str());
    // Nothing there, or a folder (which is no file copied).
    return error == ENOENT || error == ENOTDIR ? kNameChangedDuringCopy : error;
  }
  struct stat moved;
  if (::lstat(aside.c_str(), &moved) != 0) return kNameChangedDuringCopy;
  const auto leftAside = [&] {
    if (beside) *beside = aside;
    return kMovedFileLeftBeside;
  };
  if (sameFile(moved, copied)) {
    if (::link(named, name) == 0) {
      ::unlink(aside.c_str());
      ::unlink(named);
      return 0;
    }
    const int error = errno;
    // Another file took the name: the file copied is left to its other
    // names, as that file's move would have left it.
    if (error == EEXIST && moved.st_nlink > 1) {
      ::unlink(aside.c_str());
      return kNameChangedDuringCopy;
    }
    if (error == EEXIST) return leftAside();
    if (::link(aside.c_str(), name) != 0) return leftAside();
    ::unlink(aside.c_str());
    return error;
  }
  if (::link(aside.c_str(), name) != 0) return leftAside();
  ::unlink(aside.c_str());
  return kNameChangedDuringCopy;
}

// Gives the copy `named` (of the file `copied`, made by copyWholeFile) the
// name `name` of that file, only while the name still holds the file it
// copied: a file moved there meanwhile is never replaced. The name is taken
// in one step that swaps the two names, then what was swapped out is looked
// at: the file copied loses this name of it (its other names keep it), any
// other file gets its name back. Where the file system cannot swap names,
// see giveTheNameWhereFree. Returns 0, or kNameChangedDuringCopy, or
// kMovedFileLeftBeside (*beside, when given, names where that file is), or
// the error that kept the name from being taken; except after 0 and after
// kMovedFileLeftBeside with *beside `named`, `named` is still the copy's
// name (or names nothing).
inline int giveTheName(const char *named, const char *name, const struct stat &copied,
                       std::string *beside = nullptr) {
  struct stat found;
  if (::lstat(name, &found) != 0) return errno == ENOENT ? kNameChangedDuringCopy : errno;
  if (!sameFile(found, copied)) return kNameChangedDuringCopy;
  if (::renameat2(AT_FDCWD, named, AT_FDCWD, name, RENAME_EXCHANGE) != 0) {
    if (errno == ENOENT) return kNameChangedDuringCopy;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    return giveTheNameWhereFree(named, name, copied, beside);
  }
  struct stat swapped;
  if (::lstat(named, &swapped) == 0 && sameFile(swapped, copied)) {
    ::unlink(named);
    return 0;
  }
  // Another file took the name while the copy was made: it gets it back
  // (by a second swap, or, the name removed meanwhile, by a move that
  // replaces nothing put there since).
  if (::renameat2(AT_FDCWD, named, AT_FDCWD, name, RENAME_EXCHANGE) == 0 ||
      ::renameat2(AT_FDCWD, named, AT_FDCWD, name, RENAME_NOREPLACE) == 0)
    return kNameChangedDuringCopy;
  if (beside) *beside = named;
  return kMovedFileLeftBeside;
}

}  // namespace posixio
