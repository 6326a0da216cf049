// Shared fixture of the kernel tests: a temporary directory, a print hook
// that captures standard output and standard error, and a system record that
// is created, made current and completely released again.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "runtime/parameters/global_params_minimal.h"

namespace tvktest {

struct Captured {
  std::string out;
  std::string err;
};

inline Captured &CapturedText() {
  static Captured captured;
  return captured;
}

inline int CaptureHook(FILE *stream, const char *format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) return n;
  std::string text(size_t(n) + 1, '\0');
  va_copy(copy, args);
  std::vsnprintf(text.data(), text.size(), format, copy);
  va_end(copy);
  text.resize(size_t(n));
  (stream == stderr ? CapturedText().err : CapturedText().out) += text;
  return n;
}

// Takes a heap text returned by the kernel and frees it.
inline std::string Owned(char *text) {
  std::string s = text ? text : "(null)";
  std::free(text);
  return s;
}

class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tvk_kernel_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    CapturedText() = {};
    tvkInstallFprintf(CaptureHook);
  }

  void TearDown() override {
    ReleaseSystem();
    tvk::ResetRunParamStatics();
    tvk::ResetAdjacentStatics();
    FreeAllBL();
    tvkInstallFprintf(vfprintf);
    std::filesystem::remove_all(dir_);
  }

  // Creates a system record and makes it current.
  GlobalSystem *MakeSystem(int numStates, int numVariables, int numUnknowns, int numExtra = 0) {
    ReleaseSystem();
    system_ = InitGlobalSystem(numStates, numVariables, numUnknowns, numExtra);
    SetGlobalSystem(system_);
    return system_;
  }

  // Runs the end of run and the unload like the template does, then deletes.
  void ReleaseSystem() {
    if (!system_) return;
    SetGlobalSystem(system_);
    try {
      TvkCallAtEnd(0);
      TvkSignalModelUnload();
    } catch (const tvk::FatalExit &) {
    }
    DeleteGlobalSystem(system_);
    SetGlobalSystem(nullptr);
    system_ = nullptr;
  }

  std::string Path(const std::string &name) const { return dir_ + "/" + name; }

  void WriteFile(const std::string &name, const std::string &content) const {
    std::ofstream(Path(name), std::ios::binary) << content;
  }

  static std::vector<unsigned char> ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  static std::string Out() { return CapturedText().out; }
  static std::string Err() { return CapturedText().err; }
  static void ClearCaptured() { CapturedText() = {}; }

  std::string dir_;
  GlobalSystem *system_ = nullptr;
};

// Runs a statement; the code of the fatal exit it ended in, or -1 when it
// returned.
template <typename Statement>
int ExitCodeOf(Statement statement) {
  try {
    statement();
  } catch (const tvk::FatalExit &exit) {
    return exit.code;
  }
  return -1;
}

// Runs a statement that must end in a fatal exit; returns its code.
#define TVK_EXPECT_EXIT_CODE(statement, expected)   \
  do {                                              \
    int tvk_code_ = -12345;                         \
    try {                                           \
      statement;                                    \
    } catch (const tvk::FatalExit &e) {             \
      tvk_code_ = e.code;                           \
    }                                               \
    EXPECT_EQ(tvk_code_, (expected)) << #statement; \
  } while (0)

}  // namespace tvktest
