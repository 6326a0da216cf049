// Reading and writing a file at explicit offsets, giving back what a write
// that failed part of the way (a full disk, a file size limit) replaced,
// and finding out whether another process changed the file between two
// writes: the results file writers of the runner and of the model run-time
// library share these steps.
//
// Header-only: the runner, its platform layers and the model run-time
// library (which links none of them) share it.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <vector>

namespace posixio {

// Moves size bytes at offset through transfer (pread or pwrite), going on
// after a short transfer or an interrupted call; false on an error or at the
// end of the file. *done (when given) counts the bytes moved.
template <class Byte, class Transfer>
bool transferAll(Byte *p, std::int64_t offset, std::size_t size, Transfer transfer,
                 std::size_t *done = nullptr) {
  if (done) *done = 0;
  while (size > 0) {
    const ssize_t n = transfer(p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    offset += n;
    size -= static_cast<std::size_t>(n);
    if (done) *done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads exactly size bytes of fd at offset; false on an error or at the end
// of the file.
inline bool readAllAt(int fd, std::int64_t offset, void *data, std::size_t size) {
  return transferAll(static_cast<char *>(data), offset, size,
                     [fd](char *p, std::size_t n, off_t at) { return ::pread(fd, p, n, at); });
}

// Writes all size bytes to fd at offset; false on an error. *written (when
// given) is the number of bytes from the start of data that reached the
// file, also when the write failed part of the way (a full disk, a file
// size limit): the file holds new bytes exactly in [offset, offset +
// *written).
inline bool writeAllAt(int fd, std::int64_t offset, const void *data, std::size_t size,
                       std::size_t *written = nullptr) {
  return transferAll(
      static_cast<const char *>(data), offset, size,
      [fd](const char *p, std::size_t n, off_t at) { return ::pwrite(fd, p, n, at); }, written);
}

// Undoes what a write at `offset` that failed part of the way did to fd,
// given the `oldSize` bytes `old` the file held there before it (fewer than
// the write's size where the file ended sooner): the first `written` bytes
// of the write are the file's old bytes again (as far as `old` goes: the
// write reached them, so they can be written again, also on a full disk or
// at a file size limit), and a file the write made longer than `offset` +
// `oldSize` is cut back to that. False when that cannot be done.
inline bool putBackReplaced(int fd, std::int64_t offset, std::size_t written, const void *old,
                            std::size_t oldSize) {
  if (written == 0) return true;
  const std::size_t over = written < oldSize ? written : oldSize;
  if (over > 0 && !writeAllAt(fd, offset, old, over)) return false;
  return written <= oldSize ||
         ::ftruncate(fd, static_cast<off_t>(offset + static_cast<std::int64_t>(oldSize))) == 0;
}

// checkAsLeft's results for a file that is not as its writer left it: it
// has no name any more (unlinked, or another file moved onto its name); it
// is longer or shorter (another process wrote past its end, or cut it).
// holdsBytes's result for bytes that another process wrote over.
inline constexpr int kFileRemoved = -4;
inline constexpr int kFileResized = -5;
inline constexpr int kFileRewritten = -6;

// Whether a file that a writer writes at offsets it computed itself is
// still as the writer left it, looked at with one fstat before the writer
// writes to it again: a file that another process cut would get the rows
// after a gap of zeros, counted, and one written past its end would have
// those bytes written over. It must have a name still and be `size` bytes
// long. Returns 0, kFileRemoved, kFileResized, or the error of fstat; *now
// (when given) holds what fstat found.
inline int checkAsLeft(int fd, std::int64_t size, struct stat *now = nullptr) {
  struct stat found;
  if (!now) now = &found;
  if (::fstat(fd, now) != 0) return errno;
  if (now->st_nlink == 0) return kFileRemoved;
  if (now->st_size != size) return kFileResized;
  return 0;
}

// Whether fd still holds, at `offset`, the `size` bytes that a reader found
// there (`bytes`): a file only read so far, whose bytes a run goes on from,
// may have been written in place since, at its size. Only the bytes count,
// not the file's times, which a program that only read the file may have
// put back (and so changed: an archiver that restores the access time with
// whole seconds sets the modification time to whole seconds too), and
// which a file system of whole-second times leaves as they were after a
// write within their second. Returns 0 when it holds them, kFileRewritten
// when it holds others, kFileResized when it ends before their end, or the
// error of the read.
inline int holdsBytes(int fd, std::int64_t offset, const void *bytes, std::size_t size) {
  char chunk[1 << 12];
  const char *expected = static_cast<const char *>(bytes);
  for (std::size_t done = 0; done < size;) {
    const std::size_t want = size - done < sizeof chunk ? size - done : sizeof chunk;
    std::size_t got = 0;
    errno = 0;
    const bool whole = transferAll(
        chunk, offset + static_cast<std::int64_t>(done), want,
        [fd](char *p, std::size_t n, off_t at) { return ::pread(fd, p, n, at); }, &got);
    if (!whole) return errno != 0 ? errno : kFileResized;
    if (std::memcmp(chunk, expected + done, want) != 0) return kFileRewritten;
    done += want;
  }
  return 0;
}

// The bytes of a file just before the place where its writer writes its
// next rows (the end of its last rows, or of its header), read before the
// write and again after it. Another process that cut the file in the
// instant between the writer's look at it (checkAsLeft) and its write made
// the write leave zeros from the cut up to that place (a hole), where
// those bytes were, and the count written next would count rows of zeros
// there. The bytes are those of the last two rows, whose times are not
// both zero, or of the header after its count word (which the writer
// writes again), so that a cut before them leaves zeros where one of them
// was not; a cut among them that leaves zeros only where there were zeros
// leaves the file holding what it held.
class BytesBefore {
 public:
  // Reads the bytes of fd from `from` up to `at`: 0, kFileResized when the
  // file ends before `at` (it was cut already), or the error of the read.
  int read(int fd, std::int64_t from, std::int64_t at) {
    from_ = from < at ? from : at;
    at_ = at;
    bytes_.resize(static_cast<std::size_t>(at_ - from_));
    errno = 0;
    if (readAllAt(fd, from_, bytes_.data(), bytes_.size())) return 0;
    return errno != 0 ? errno : kFileResized;
  }

  // After the write at `at`: -1 when the bytes before it are as read (or
  // another process wrote over them, which left no zeros there; or the
  // file ends before `at` now, cut after the write: its size tells that);
  // otherwise the write followed a cut, and the result is where the zeros
  // it left there begin (after the last byte before `at` that is not zero),
  // where the file is to be cut back to.
  std::int64_t zerosLeft(int fd) const {
    std::vector<char> now(bytes_.size());
    if (!readAllAt(fd, from_, now.data(), now.size())) return -1;
    std::size_t first = 0;
    while (first < now.size() && now[first] == bytes_[first]) ++first;
    if (first == now.size()) return -1;
    for (std::size_t k = first; k < now.size(); ++k)
      if (now[k] != 0) return -1;
    // The zeros go back from `at` to the last byte that is not zero, past
    // the bytes read when they were all zeros.
    std::size_t zeros = now.size();
    while (zeros > 0 && now[zeros - 1] == 0) --zeros;
    if (zeros > 0) return from_ + static_cast<std::int64_t>(zeros);
    char chunk[1 << 16];
    for (std::int64_t end = from_; end > 0;) {
      const std::int64_t size = end < static_cast<std::int64_t>(sizeof chunk)
                                    ? end
                                    : static_cast<std::int64_t>(sizeof chunk);
      if (!readAllAt(fd, end - size, chunk, static_cast<std::size_t>(size))) return -1;
      for (std::int64_t k = size; k > 0; --k)
        if (chunk[k - 1] != 0) return end - size + k;
      end -= size;
    }
    return 0;
  }

 private:
  std::int64_t from_ = 0;
  std::int64_t at_ = 0;
  std::vector<char> bytes_;
};

}  // namespace posixio
