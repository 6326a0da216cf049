// A file descriptor that closes itself, with whole-buffer reads and writes at
// explicit 64-bit offsets (interrupted and partial transfers are resumed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace posixio {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { close(); }
  FileDescriptor(const FileDescriptor &) = delete;
  FileDescriptor &operator=(const FileDescriptor &) = delete;
  FileDescriptor(FileDescriptor &&other) noexcept : fd_(other.release()) {}
  FileDescriptor &operator=(FileDescriptor &&other) noexcept;

  // open(2) with O_CLOEXEC added; false (and errno set) on failure.
  bool open(const std::string &path, int flags, unsigned mode = 0600);
  // Closes the descriptor; false when close(2) reported an error.
  bool close();
  int release();

  bool isOpen() const { return fd_ >= 0; }
  int get() const { return fd_; }

  // Reads exactly size bytes at offset; false on error or end of file.
  bool readAt(std::int64_t offset, void *data, std::size_t size) const;
  // Writes all size bytes at offset; false on error. *written (when given)
  // is the number of bytes from the start of data that reached the file,
  // also when the write failed part of the way (a full disk, a file size
  // limit): the file holds new bytes exactly in [offset, offset + *written).
  bool writeAt(std::int64_t offset, const void *data, std::size_t size,
               std::size_t *written = nullptr) const;
  // Current file size, or -1 on error.
  std::int64_t size() const;

 private:
  int fd_ = -1;
};

}  // namespace posixio
