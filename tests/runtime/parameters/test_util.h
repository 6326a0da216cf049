// Small helpers for the parameter tests: a temporary directory and file access.
#ifndef TVK_TESTS_PARAMETERS_TEST_UTIL_H
#define TVK_TESTS_PARAMETERS_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tvktest {

// Gives a test a scratch directory that lives as long as its object, plus whole-file write and
// read by path.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X's in place, so the path must be a writable string.
    std::string tmpl = (std::filesystem::temp_directory_path() / "tvkparams.XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    // With an error code, a failed removal is ignored instead of throwing from the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // A copy's destructor would delete the directory while the original still uses it.
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteFile(const std::string &path, const std::string &content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// A file that can't be opened yields an empty string, just as an empty file does.
inline std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace tvktest

#endif
