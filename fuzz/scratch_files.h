// The scratch directory of a fuzz target's process (the current directory
// while it runs, removed at its exit) and the input written to a file there.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

namespace fuzzsupport {

// The scratch directory, created once and made the current directory.
inline const std::string &ScratchDirectory() {
  static const std::string dir = [] {
    // In memory when there is a memory file system: every input is written
    // to a file, and a disk file system may flush a rewritten file at close.
    std::string pattern =
        access("/dev/shm", W_OK) == 0 ? "/dev/shm/tvk_fuzz_XXXXXX" : "/tmp/tvk_fuzz_XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    if (chdir(pattern.c_str()) != 0) std::abort();
    return pattern;
  }();
  static const bool removedAtExit = [] {
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    });
    return true;
  }();
  (void)removedAtExit;
  return dir;
}

// Writes bytes to a file of the scratch directory; returns its path.
inline std::string WriteFile(const std::string &name, const uint8_t *data, size_t size) {
  const std::string path = ScratchDirectory() + "/" + name;
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  return path;
}

inline std::string WriteFile(const std::string &name, const std::string &text) {
  return WriteFile(name, reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

// Writes the parts of the bytes between NUL bytes to the files
// "<stem>0" ... "<stem><count - 1>" of the scratch directory: at most
// `count` parts, the last one takes the rest, missing ones are empty.
// Returns their paths.
inline std::vector<std::string> WriteParts(const std::string &stem, const uint8_t *data,
                                           size_t size, size_t count) {
  std::vector<std::string> paths;
  size_t begin = 0;
  for (size_t i = 0; i < count; ++i) {
    size_t end = size;
    if (i + 1 < count)
      if (const void *nul = std::memchr(data + begin, 0, size - begin))
        end = size_t(static_cast<const uint8_t *>(nul) - data);
    paths.push_back(WriteFile(stem + std::to_string(i), data + begin, end - begin));
    begin = end < size ? end + 1 : size;
  }
  return paths;
}

}  // namespace fuzzsupport
