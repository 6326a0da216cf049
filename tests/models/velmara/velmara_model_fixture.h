// The velmara model code linked into a test program (its generated code and
// the implicit template): the example's side files in a temporary folder,
// the model set up on them through the exports as the runner does, and
// terminated at the end of each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "template/model_descriptor.h"
#include "template/model_exports.h"

namespace velmaratest {

constexpr int kUnknowns = 48;
constexpr int kVariables = 399;

// Text printed through the kernel during a test.
inline std::string &Printed() {
  static std::string text;
  return text;
}
inline int Capture(FILE *, const char *format, va_list args) {
  char buffer[4096];
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  Printed() += buffer;
  return n;
}

class VelmaraModel : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tvk_velmara_model_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    const std::filesystem::path source = std::filesystem::path(TVK_SOURCE_DIR) / "examples/velmara";
    for (const char *suffix : {"_.data", "_.sim", "_.ssf", "_.param", "_.vl"}) {
      const std::string to = dir_ + "/velmara" + suffix;
      std::filesystem::copy_file(source / (std::string("velmara") + suffix), to);
      std::filesystem::permissions(to, std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add);
    }
    setenv("TVK", TVK_SOURCE_DIR, 0);
    Printed().clear();
    tvkInstallFprintf(Capture);
    ModelData *data = tvkModelDescriptor.modelData;
    for (int i = 0; i < data->numEntries; ++i) data->entries[i].status = 1;
  }
  void TearDown() override {
    if (GetGlobalSystem()) OXTALTerminate();
    TVKSignalModelUnload();
    tvkInstallFprintf(vfprintf);
    std::filesystem::remove_all(dir_);
  }
  std::string Base() const { return dir_ + "/velmara_"; }
  std::string Dir() const { return dir_; }

  // Set-up and initialisation as the runner makes them (final time 2 s,
  // print interval 2 ms); run flags 8 is a dynamic run. Returns the code of
  // OXTALInitModel.
  int Init(double tStart = 0.0, int runFlags = 8) {
    int sizes[4];
    TVKInitSizes(&sizes[0], &sizes[1], &sizes[2], &sizes[3]);
    _constructFileNames(Base().c_str(), nullptr);
    _changeResultFileName((Base() + ".results").c_str());
    TVKSetFinalTime(2.0);
    return OXTALInitModel(tStart, 0.002, 0.002, 1e-6, 0, 2, 0, 0, runFlags, 0, 0, 0, nullptr,
                          nullptr);
  }

  // Replaces line `index` (0-based: the descriptor entry) of the data file.
  void SetDataLine(int index, const std::string &value) const {
    const std::string path = Base() + ".data";
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    std::istringstream in(text.str());
    std::string out;
    int i = 0;
    for (std::string line; std::getline(in, line); ++i) out += (i == index ? value : line) + "\n";
    std::ofstream(path, std::ios::trunc) << out;
  }

  // The full residual at (y, yp) with the given mode.
  static std::vector<double> Residual(GlobalSystem *sys, std::vector<double> &y,
                                      std::vector<double> &yp, int ires = 1, double t = 0.0) {
    std::vector<double> delta(kUnknowns);
    sys->residualFunction(sys, t, y.data(), yp.data(), delta.data(), &ires);
    return delta;
  }

 private:
  std::string dir_;
};

}  // namespace velmaratest
