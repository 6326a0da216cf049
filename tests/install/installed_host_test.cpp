// A host of one's own against the installed runtime: the host program of
// template/README.md ("A host of one's own against the installed package"),
// taken from the README as it stands, is built outside the tree against the
// installed prefix alone (the fixture's, tests/install/CMakeLists.txt) and
// steps the own-model example with TVKdoAStep every 0.1 s to 1 s; every row
// it is sent follows the model's closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/interfaces/run_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path kPrefix = fs::path(TVK_INSTALL_WORK) / "prefix";
const fs::path kBuild = fs::path(TVK_INSTALL_WORK) / "build";

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The indented block of a README that follows the line ending with
// `marker`, its four-space indent taken off (trailing empty lines dropped).
std::string IndentedBlockAfter(const std::string &text, const std::string &marker) {
  const std::vector<std::string> lines = Lines(text);
  size_t at = 0;
  auto endsWithMarker = [&](const std::string &line) {
    return line.size() >= marker.size() &&
           line.compare(line.size() - marker.size(), marker.size(), marker) == 0;
  };
  while (at < lines.size() && !endsWithMarker(lines[at])) ++at;
  std::vector<std::string> block;
  for (++at; at < lines.size(); ++at) {
    const std::string &line = lines[at];
    if (line.empty()) {
      if (!block.empty()) block.push_back("");
      continue;
    }
    if (line.compare(0, 4, "    ") != 0) break;
    block.push_back(line.substr(4));
  }
  while (!block.empty() && block.back().empty()) block.pop_back();
  std::string joined;
  for (const std::string &line : block) joined += line + "\n";
  return joined;
}

size_t Count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(InstalledHost, TheTemplateReadmesHostBuildsAgainstThePackageAloneAndStepsAModel) {
  char pattern[] = "/tmp/tvk_host_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path temp = pattern;
  struct Remove {
    fs::path path;
    ~Remove() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } remove{temp};
  // Nothing of the environment may point the build or the run at the tree.
  const std::vector<std::string> unset = {
      "TVK",          "CPATH",           "CPLUS_INCLUDE_PATH", "C_INCLUDE_PATH",
      "LIBRARY_PATH", "LD_LIBRARY_PATH", "CMAKE_PREFIX_PATH"};
  auto run = [&](const std::string &program, const std::vector<std::string> &arguments,
                 const fs::path &folder, const std::string &name) {
    return e2e::RunProgram(program, arguments, folder.string(), name, unset);
  };

  const fs::path source = temp / "host";
  const fs::path build = temp / "build";
  fs::create_directories(source);
  const std::string readme = e2e::ReadText(TVK_SOURCE_DIR "/template/README.md");
  const std::string cmakeLists = IndentedBlockAfter(readme, "Its `CMakeLists.txt`:");
  const std::string program = IndentedBlockAfter(readme, "and its `host.cpp`:");
  ASSERT_NE(cmakeLists.find("Tavrik::host"), std::string::npos) << cmakeLists;
  ASSERT_NE(program.find("int main"), std::string::npos) << program;
  std::ofstream(source / "CMakeLists.txt") << cmakeLists;
  std::ofstream(source / "host.cpp") << program;
  const e2e::RunOutcome configure = run(TVK_CMAKE,
                                        {"-S", source.string(), "-B", build.string(), "-G", "Ninja",
                                         "-DCMAKE_PREFIX_PATH=" + kPrefix.string()},
                                        temp, "configure");
  ASSERT_EQ(configure.exitStatus, 0) << configure.out << configure.err;
  const e2e::RunOutcome compile = run(TVK_CMAKE, {"--build", build.string()}, temp, "build");
  ASSERT_EQ(compile.exitStatus, 0) << compile.out << compile.err;
  // Every path of the tree that the build uses lies in the prefix (which the
  // fixture keeps in the build tree).
  const std::string commands = e2e::ReadText((build / "build.ninja").string());
  EXPECT_GT(Count(commands, kPrefix.string()), 0u);
  EXPECT_EQ(Count(commands, TVK_SOURCE_DIR), Count(commands, kPrefix.string()));

  // The own-model example: its side files and the fixture's library.
  const fs::path sideFiles = fs::path(TVK_SOURCE_DIR) / "examples/own_model";
  const fs::path folder = temp / "model";
  fs::create_directories(folder);
  for (const char *suffix : {"_.data", "_.sim", "_.ssf", "_.param", "_.vl"})
    fs::copy_file(sideFiles / (std::string("oscillator") + suffix),
                  folder / (std::string("oscillator") + suffix));
  fs::copy_file(kBuild / "bin/oscillator_.dll", folder / "oscillator_.dll");
  const e2e::RunOutcome stepped =
      run((build / "host").string(), {folder.string(), "oscillator", "1"}, folder, "host");
  ASSERT_EQ(stepped.exitStatus, 0) << stepped.out << stepped.err;

  // m x'' = -(F0 + k x): x swings about -F0/k with w = sqrt(k/m).
  std::vector<double> data;
  for (const std::string &line : Lines(e2e::ReadText((sideFiles / "oscillator_.data").string())))
    data.push_back(std::strtod(line.c_str(), nullptr));
  ASSERT_GE(data.size(), 10u);
  const double k = data[0], f0 = data[1], m = data[7], v0 = data[8], x0 = data[9];
  const double w = std::sqrt(k / m), xe = -f0 / k;
  const double amplitude = std::hypot(x0 - xe, v0 / w);
  std::vector<std::vector<double>> rows;
  for (const std::string &line : Lines(stepped.out)) {
    if (line.rfind("row ", 0) != 0) continue;
    std::istringstream in(line.substr(4));
    std::vector<double> row;
    for (double value; in >> value;) row.push_back(value);
    rows.push_back(row);
  }
  ASSERT_EQ(rows.size(), 101u) << stepped.out;  // 0 to 1 s every 0.01 s
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::vector<double> &r = rows[i];
    ASSERT_EQ(r.size(), 8u);  // the time and the seven variables
    const double t = r[0];
    EXPECT_NEAR(t, 0.01 * double(i), 1e-12);
    EXPECT_NEAR(r[2], xe + (x0 - xe) * std::cos(w * t) + v0 / w * std::sin(w * t), 1e-6 * amplitude)
        << t;
    EXPECT_NEAR(r[1], -(x0 - xe) * w * std::sin(w * t) + v0 * std::cos(w * t), 1e-6 * amplitude * w)
        << t;
  }
}

}  // namespace
