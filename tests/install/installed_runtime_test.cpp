// The installed runtime as a user has it (the fixture builds the tree in
// Release, installs it into <work>/prefix and packages it): the own-model
// example built outside the tree against the prefix alone, the example
// models under the installed runners with the installed data, the
// installed headers, the Debian package, and the configure errors of bad
// use of tavrik_add_model_library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/interfaces/run_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path kWork = TVK_INSTALL_WORK;
const fs::path kPrefix = kWork / "prefix";
const fs::path kBuild = kWork / "build";  // the Release build the prefix comes from

// Nothing of the environment may point the build or the run at the tree.
const std::vector<std::string> kUnset = {
    "TVK",          "CPATH",           "CPLUS_INCLUDE_PATH", "C_INCLUDE_PATH",
    "LIBRARY_PATH", "LD_LIBRARY_PATH", "CMAKE_PREFIX_PATH"};

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/tvk_install_XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const fs::path &Path() const { return path_; }

 private:
  fs::path path_;
};

e2e::RunOutcome RunClean(const std::string &program, const std::vector<std::string> &arguments,
                         const fs::path &folder, const std::string &name) {
  return e2e::RunProgram(program, arguments, folder.string(), name, kUnset);
}

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A model folder: the side files of `sideFiles/<model>_.*` and a model
// library.
void MakeModelFolder(const fs::path &folder, const fs::path &sideFiles, const std::string &model,
                     const fs::path &library) {
  fs::create_directories(folder);
  for (const char *suffix : {"_.data", "_.sim", "_.ssf", "_.param", "_.vl"})
    fs::copy_file(sideFiles / (model + suffix), folder / (model + suffix));
  fs::copy_file(library, folder / (model + "_.dll"));
}

// Runs an installed runner on the model of the folder (no TVK); the results
// file's bytes, empty when the run failed.
std::string RunInstalled(const std::string &runner, const fs::path &folder,
                         const std::string &model) {
  const e2e::RunOutcome run =
      RunClean((kPrefix / "bin" / runner).string(), {(folder / model).string()}, folder, runner);
  EXPECT_EQ(run.exitStatus, 0) << runner << " " << folder << "\n" << run.out << run.err;
  if (run.exitStatus != 0) return {};
  return e2e::ReadText((folder / (model + "_.results")).string());
}

std::vector<double> DataValues(const fs::path &dataFile) {
  std::vector<double> values;
  for (const std::string &line : Lines(e2e::ReadText(dataFile.string())))
    values.push_back(std::strtod(line.c_str(), nullptr));
  return values;
}

size_t Count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(InstalledRuntime, OwnModelBuiltOutsideTheTreeRunsLikeTheOneBuiltInTheTree) {
  const TempDir temp;
  const fs::path source = temp.Path() / "own_model";
  const fs::path build = temp.Path() / "build";
  fs::copy(fs::path(TVK_SOURCE_DIR) / "examples/own_model", source, fs::copy_options::recursive);
  const e2e::RunOutcome configure = RunClean(TVK_CMAKE,
                                             {"-S", source.string(), "-B", build.string(), "-G",
                                              "Ninja", "-DCMAKE_PREFIX_PATH=" + kPrefix.string()},
                                             temp.Path(), "configure");
  ASSERT_EQ(configure.exitStatus, 0) << configure.out << configure.err;
  const e2e::RunOutcome compile =
      RunClean(TVK_CMAKE, {"--build", build.string()}, temp.Path(), "build");
  ASSERT_EQ(compile.exitStatus, 0) << compile.out << compile.err;

  // Every path of the tree that the build uses lies in the prefix (which
  // the fixture keeps in the build tree).
  const std::string commands = e2e::ReadText((build / "build.ninja").string());
  EXPECT_GT(Count(commands, kPrefix.string()), 0u);
  EXPECT_EQ(Count(commands, TVK_SOURCE_DIR), Count(commands, kPrefix.string()));

  const fs::path sideFiles = fs::path(TVK_SOURCE_DIR) / "examples/own_model";
  MakeModelFolder(temp.Path() / "outside", sideFiles, "oscillator", build / "oscillator_.dll");
  MakeModelFolder(temp.Path() / "tree", sideFiles, "oscillator", kBuild / "bin/oscillator_.dll");
  const std::string outside = RunInstalled("OXTALRunner", temp.Path() / "outside", "oscillator");
  const std::string tree = RunInstalled("OXTALRunner", temp.Path() / "tree", "oscillator");
  ASSERT_FALSE(outside.empty());
  EXPECT_TRUE(outside == tree) << "the results files differ";
  MakeModelFolder(temp.Path() / "outside64", sideFiles, "oscillator", build / "oscillator_.dll");
  EXPECT_FALSE(RunInstalled("OXTALRunner64", temp.Path() / "outside64", "oscillator").empty());

  // The physics: m x'' = -(F0 + k x), so x oscillates about -F0/k with
  // w = sqrt(k/m); the spring and the mass report deflection, force and
  // acceleration of that motion, and the energy stays what it was.
  const e2e::ResultsFile results =
      e2e::ReadResults((temp.Path() / "outside/oscillator_.results").string());
  ASSERT_TRUE(results.ok);
  ASSERT_EQ(results.variableField, 7);
  const std::vector<double> data = DataValues(sideFiles / "oscillator_.data");
  ASSERT_GE(data.size(), 10u);
  const double k = data[0], f0 = data[1], m = data[7], v0 = data[8], x0 = data[9];
  const double w = std::sqrt(k / m), xe = -f0 / k;
  const double energy0 = 0.5 * m * v0 * v0 + 0.5 * k * (x0 - xe) * (x0 - xe);
  ASSERT_EQ(results.records.size(), 101u);  // 0 to 1 s every 0.01 s
  double worstX = 0, worstV = 0, worstEnergy = 0;
  for (size_t i = 0; i < results.records.size(); ++i) {
    const std::vector<double> &r = results.records[i];
    const double t = r[0];
    EXPECT_NEAR(t, 0.01 * double(i), 1e-12);
    const double x = xe + (x0 - xe) * std::cos(w * t) + v0 / w * std::sin(w * t);
    const double v = -(x0 - xe) * w * std::sin(w * t) + v0 * std::cos(w * t);
    worstX = std::max(worstX, std::fabs(r[2] - x));
    worstV = std::max(worstV, std::fabs(r[1] - v));
    EXPECT_NEAR(r[4], f0 / k + r[2], 1e-15) << t;     // deflection
    EXPECT_EQ(r[5], k) << t;                          // rate
    EXPECT_NEAR(r[6], -(f0 + k * r[2]), 1e-12) << t;  // force on the mass
    EXPECT_NEAR(r[3], r[6] / m, 1e-12) << t;          // acceleration
    EXPECT_EQ(r[7], 0.0) << t;                        // the fixed point
    const double energy = 0.5 * m * r[1] * r[1] + 0.5 * k * (r[2] - xe) * (r[2] - xe);
    worstEnergy = std::max(worstEnergy, std::fabs(energy - energy0) / energy0);
  }
  const double amplitude = std::hypot(x0 - xe, v0 / w);
  EXPECT_LT(worstX, 1e-6 * amplitude) << worstX;
  EXPECT_LT(worstV, 1e-6 * amplitude * w) << worstV;
  EXPECT_LT(worstEnergy, 1e-6) << worstEnergy;

  // Linked by the installed package's function, its exports that call
  // another export answer for it (2 states) also in a process where another
  // model library was loaded before it with RTLD_GLOBAL (velmara: 34 states
  // and 14 implicit variables).
  void *first = dlopen((kBuild / "bin/velmara_.dll").c_str(), RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(first, nullptr) << dlerror();
  void *own = dlopen((build / "oscillator_.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(own, nullptr) << dlerror();
  using GetSizes = int (*)(int *, int *, int *, int *);
  const auto getSizes = reinterpret_cast<GetSizes>(dlsym(own, "TVKGetSizes"));
  ASSERT_NE(getSizes, nullptr);
  int sizes[4] = {-1, -1, -1, -1};
  EXPECT_EQ(getSizes(&sizes[0], &sizes[1], &sizes[2], &sizes[3]), 1);
  EXPECT_EQ(sizes[2], 2);
  EXPECT_EQ(sizes[3], 0);
  dlclose(own);
  dlclose(first);
}

// CMake wraps long messages: they are compared with the blanks made single.
std::string SingleBlanks(const std::string &text) {
  std::string single;
  std::istringstream words(text);
  for (std::string word; words >> word;) single += word + " ";
  return single;
}

// PATH for the programs this process starts while it lives.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string &path) {
    if (const char *old = std::getenv("PATH")) old_ = old;
    setenv("PATH", path.c_str(), 1);
  }
  ~ScopedPath() { setenv("PATH", old_.c_str(), 1); }
  ScopedPath(const ScopedPath &) = delete;
  ScopedPath &operator=(const ScopedPath &) = delete;

 private:
  std::string old_;
};

// The value of `name` in a CMake cache, empty when it is not there.
std::string CacheEntry(const fs::path &cache, const std::string &name) {
  for (const std::string &line : Lines(e2e::ReadText(cache.string())))
    if (line.rfind(name + ":", 0) == 0) return line.substr(line.find('=') + 1);
  return {};
}

// A user with a build tree's bin on PATH (as the README has the runners
// called) who installed the package builds the own model against it:
// find_package searches the parent of each PATH entry ending in bin as a
// prefix, before the system's (the package's /usr; here the prefix, its
// bin after the tree's on PATH), and a configuration of the installation's
// found in the tree stopped the configure: it loads what lies only beside
// the installed one. Two trees: the fixture's, and one configured over
// the files an earlier configure of the tree left where that search looks.
// The prefix named by CMAKE_PREFIX_PATH, searched before PATH, is a
// control. With no installed package but the tree's bin on PATH, the
// configure finds none (or a working one installed on this machine), and
// says nothing of the tree.
TEST(InstalledRuntime, BuildTreesBinOnPathLeadsFindPackageToTheInstalledPackageOrNone) {
  const TempDir temp;
  const fs::path stale = temp.Path() / "stale_tree";
  fs::create_directories(stale / "tavrik_in_tree");
  for (const fs::path &file : {stale / "TavrikConfig.cmake", stale / "TavrikConfigVersion.cmake",
                               stale / "tavrik_in_tree/TavrikConfig.cmake"})
    std::ofstream(file) << "include(${CMAKE_CURRENT_LIST_DIR}/TavrikTargets.cmake)\n";
  fs::create_directories(stale / "bin");  // as a build of the tree makes it
  const e2e::RunOutcome treeConfigure =
      RunClean(TVK_CMAKE,
               {"-S", TVK_SOURCE_DIR, "-B", stale.string(), "-G", "Ninja",
                "-DCMAKE_BUILD_TYPE=Release", "-DTVK_BUILD_TESTS=OFF"},
               temp.Path(), "tree_configure");
  ASSERT_EQ(treeConfigure.exitStatus, 0) << treeConfigure.out << treeConfigure.err;

  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  const fs::path installedConfig = kPrefix / "lib/cmake/Tavrik";
  struct Case {
    const char *what;
    bool prefixBinOnPath, prefixPath;  // the prefix found through PATH / CMAKE_PREFIX_PATH
  };
  const Case cases[] = {{"the prefix's bin after the tree's", true, false},
                        {"CMAKE_PREFIX_PATH (control)", false, true},
                        {"no installed prefix", false, false}};
  for (const fs::path &tree : {kBuild, stale}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(tree.string() + ": " + c.what);
      const fs::path source = temp.Path() / "own_model";
      const fs::path build = temp.Path() / "build";
      fs::remove_all(source);
      fs::remove_all(build);
      fs::copy(fs::path(TVK_SOURCE_DIR) / "examples/own_model", source,
               fs::copy_options::recursive);
      std::vector<std::string> arguments = {"-S", source.string(), "-B", build.string(),
                                            "-G", "Ninja"};
      if (c.prefixPath) arguments.push_back("-DCMAKE_PREFIX_PATH=" + kPrefix.string());
      e2e::RunOutcome configure;
      {
        const ScopedPath scoped((tree / "bin").string() + ":" +
                                (c.prefixBinOnPath ? (kPrefix / "bin").string() + ":" : "") + path);
        configure = RunClean(TVK_CMAKE, arguments, temp.Path(), "configure");
      }
      const std::string found = CacheEntry(build / "CMakeCache.txt", "Tavrik_DIR");
      EXPECT_EQ((configure.out + configure.err).find(tree.string() + "/"), std::string::npos)
          << configure.out << configure.err;
      if (c.prefixBinOnPath || c.prefixPath) {
        EXPECT_EQ(configure.exitStatus, 0) << configure.out << configure.err;
        EXPECT_EQ(fs::path(found), installedConfig);
      } else if (configure.exitStatus != 0) {
        EXPECT_NE(SingleBlanks(configure.err)
                      .find("Could not find a package configuration file provided by \"Tavrik\""),
                  std::string::npos)
            << configure.err;
      } else {
        EXPECT_NE(found.rfind(tree.string() + "/", 0), 0u) << found;
      }
    }
  }
  // The files the earlier configure left are gone; the fixture's tree, of
  // this configure, keeps none there either.
  for (const fs::path &tree : {kBuild, stale})
    for (const char *left : {"TavrikConfig.cmake", "TavrikConfigVersion.cmake", "tavrik_in_tree"})
      EXPECT_FALSE(fs::exists(tree / left)) << tree / left;
}

// The two-phase test models (tests/install/two_phase_model) copied into
// `temp` and the model library `target` built there, outside the tree,
// against the installed prefix alone: the sources in <temp>/two_phase_model,
// the library in <temp>/build. False, with the failure, when it does not
// configure or build.
bool BuildTwoPhaseModel(const TempDir &temp, const std::string &target) {
  const fs::path source = temp.Path() / "two_phase_model";
  const fs::path build = temp.Path() / "build";
  fs::copy(fs::path(TVK_SOURCE_DIR) / "tests/install/two_phase_model", source,
           fs::copy_options::recursive);
  const e2e::RunOutcome configure = RunClean(TVK_CMAKE,
                                             {"-S", source.string(), "-B", build.string(), "-G",
                                              "Ninja", "-DCMAKE_PREFIX_PATH=" + kPrefix.string()},
                                             temp.Path(), "configure");
  EXPECT_EQ(configure.exitStatus, 0) << configure.out << configure.err;
  if (configure.exitStatus != 0) return false;
  const e2e::RunOutcome compile =
      RunClean(TVK_CMAKE, {"--build", build.string(), "--target", target}, temp.Path(), "build");
  EXPECT_EQ(compile.exitStatus, 0) << compile.out << compile.err;
  return compile.exitStatus == 0;
}

// Runs the two-phase test model `model` (built by BuildTwoPhaseModel)
// under an installed runner in <temp>/<runner>; its results file as read,
// not ok when the run failed.
e2e::ResultsFile RunTwoPhaseModel(const TempDir &temp, const std::string &model,
                                  const char *runner) {
  const fs::path folder = temp.Path() / runner;
  MakeModelFolder(folder, temp.Path() / "two_phase_model", model,
                  temp.Path() / "build" / (model + "_.dll"));
  if (RunInstalled(runner, folder, model).empty()) return {};
  return e2e::ReadResults((folder / (model + "_.results")).string());
}

// A user's own two-phase submodel (tests/install/two_phase_model), built
// outside the tree against the installed package alone: it creates and
// binds an R407C instance and a component state record (tpf_cnum_, which
// the installed header declares), and at each row evaluates the component
// at 17,242 Pa and the density of the vapour at a temperature that ramps
// from 217 to 257 K (above the dew temperature there, 205.9 K), then
// recomputes it by the older recomputation (tpf_pseudo_) and reads it back
// through the evaluation entry, whose cache then holds that state. Both
// give the vapour's temperature, whose pressure by the equation at that
// density is 17,242 Pa, marked a vapour; the older recomputation gave a
// mixture at 202.1772 K in every row.
TEST(InstalledRuntime, OwnTwoPhaseSubmodelBuiltOutsideTheTreeGetsTheVapourStates) {
  const TempDir temp;
  ASSERT_TRUE(BuildTwoPhaseModel(temp, "tpfprobe_"));

  const double p = 17242, T0 = 217, rate = 40;  // tpfprobe_.data
  for (const char *runner : {"OXTALRunner", "OXTALRunner64"}) {
    SCOPED_TRACE(runner);
    const e2e::ResultsFile results = RunTwoPhaseModel(temp, "tpfprobe", runner);
    ASSERT_TRUE(results.ok);
    ASSERT_EQ(results.records.size(), 101u);  // 0 to 1 s every 0.01 s
    int wrong = 0;
    for (const std::vector<double> &r : results.records) {
      ASSERT_EQ(r.size(), 9u);
      const double T = r[2], rho = r[3], TComponent = r[4], TOlder = r[5], xOlder = r[6],
                   pOlder = r[8];
      EXPECT_NEAR(T, T0 + rate * r[0], 1e-9 * T);
      const double tolerance = 1e-6 + 1e-9 * T;
      const bool right = rho > 0 && std::fabs(TComponent - T) <= tolerance &&
                         std::fabs(TOlder - T) <= tolerance && xOlder > 1 &&
                         std::fabs(pOlder / p - 1) <= 1e-9;
      if (!right && ++wrong <= 5)
        ADD_FAILURE() << "at " << T << " K: component " << TComponent << " K, older " << TOlder
                      << " K (x " << xOlder << ", " << pOlder << " Pa)";
    }
    EXPECT_EQ(wrong, 0) << "of 101 rows";
  }
}

// A submodel written in C and built outside the tree against the installed
// package alone reaches the records the library lets callers write, through
// the installed headers: it sets the registry's locate flag (0) and
// initial-state flag, writes an R134a instance's initial pressure and
// density (500,000 Pa, 20 kg/m3) and marks its second component state
// record to take them. Every row shows the imposed state: the pressure and
// density the evaluation hands back and the component record holds are the
// imposed ones, not those the submodel passed (300,000 Pa, 12 kg/m3), the
// equation gives that pressure at the density and the component's
// temperature, and the library reads the initial state back from the
// instance record. The locate flag takes effect: the first component,
// evaluated at 1.2 times the fluid's maximum temperature, takes the
// instance's validity mode (1), which it keeps at 0 under the default flag.
// A record of another layout than the library's (the component record with
// further fields among the listed ones, the registry's arrays as other
// types) would put the flags and the initial state elsewhere.
TEST(InstalledRuntime, OwnCSubmodelImposesTheInitialStateThroughTheRecords) {
  const TempDir temp;
  ASSERT_TRUE(BuildTwoPhaseModel(temp, "tpfinit_"));

  const double pImposed = 500000, rhoImposed = 20;  // tpfinit_.data
  for (const char *runner : {"OXTALRunner", "OXTALRunner64"}) {
    SCOPED_TRACE(runner);
    const e2e::ResultsFile results = RunTwoPhaseModel(temp, "tpfinit", runner);
    ASSERT_TRUE(results.ok);
    ASSERT_EQ(results.records.size(), 101u);  // 0 to 1 s every 0.01 s
    int wrong = 0;
    for (const std::vector<double> &r : results.records) {
      ASSERT_EQ(r.size(), 12u);
      const double p = r[2], rho = r[3], T = r[4], pEquation = r[5], pRecord = r[6],
                   rhoRecord = r[7], pInitial = r[8], rhoInitial = r[9], given = r[10],
                   validity = r[11];
      const bool right = p == pImposed && rho == rhoImposed && pRecord == pImposed &&
                         rhoRecord == rhoImposed && pInitial == pImposed &&
                         rhoInitial == rhoImposed && given == 1 && T > 250 && T < 455 &&
                         std::fabs(pEquation / pImposed - 1) <= 1e-9 && validity == 1;
      if (!right && ++wrong <= 5)
        ADD_FAILURE() << "at " << r[0] << " s: " << p << " Pa, " << rho << " kg/m3, " << T
                      << " K (equation " << pEquation << " Pa); record " << pRecord << " Pa, "
                      << rhoRecord << " kg/m3; initial " << pInitial << " Pa, " << rhoInitial
                      << " kg/m3, flag " << given << "; validity mode outside " << validity;
    }
    EXPECT_EQ(wrong, 0) << "of 101 rows";
  }
}

// The example models run under the installed runners without TVK, and
// give what they give with TVK naming the source tree: the installed data
// are found and are the tree's. Air from the gas data files shows that
// they are needed: the runner of the build tree cannot find them.
TEST(InstalledRuntime, ExampleModelsRunFromTheInstalledRunnerWithTheInstalledData) {
  struct Case {
    const char *model;
    const char *runner;
    std::vector<std::pair<int, const char *>> dataLines;  // 0-based line, new value
  };
  const Case cases[] = {
      {"velmara", "OXTALRunner", {}},
      {"tossvik", "OXTALRunner64", {}},
      {"velmara",
       "OXTALRunner64",
       {{275, "2"}, {276, "2"}}},  // PNGD00: predefined semi-perfect air
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.runner);
    const TempDir temp;
    const fs::path folder = temp.Path() / "run";
    MakeModelFolder(folder, fs::path(TVK_SOURCE_DIR) / "examples" / c.model, c.model,
                    kBuild / "bin" / (std::string(c.model) + "_.dll"));
    if (!c.dataLines.empty()) {
      const fs::path dataFile = folder / (std::string(c.model) + "_.data");
      std::vector<std::string> lines = Lines(e2e::ReadText(dataFile.string()));
      for (const auto &[index, value] : c.dataLines) lines.at(size_t(index)) = value;
      {
        std::ofstream out(dataFile, std::ios::trunc);
        for (const std::string &line : lines) out << line << "\n";
      }
      const e2e::RunOutcome inTree = RunClean((kBuild / "bin" / c.runner).string(),
                                              {(folder / c.model).string()}, folder, "tree");
      EXPECT_EQ(inTree.exitStatus, 1);
      EXPECT_NE((inTree.out + inTree.err).find("TVK is not a known environment variable"),
                std::string::npos)
          << inTree.out << inTree.err;
    }
    const std::string installed = RunInstalled(c.runner, folder, c.model);
    ASSERT_FALSE(installed.empty());
    const e2e::ResultsFile results =
        e2e::ReadResults((folder / (std::string(c.model) + "_.results")).string());
    ASSERT_TRUE(results.ok);
    EXPECT_GT(results.records.size(), 10u);

    // The installed run's environment but for TVK: a library path there
    // could name another BLAS, whose results differ in their last bits.
    std::vector<std::string> unset;
    for (const std::string &name : kUnset)
      if (name != "TVK") unset.push_back(name);
    setenv("TVK", TVK_SOURCE_DIR, 1);
    const e2e::RunOutcome withTvk =
        e2e::RunProgram((kPrefix / "bin" / c.runner).string(), {(folder / c.model).string()},
                        folder.string(), "tvk", unset);
    unsetenv("TVK");
    ASSERT_EQ(withTvk.exitStatus, 0) << withTvk.out << withTvk.err;
    EXPECT_TRUE(e2e::ReadText((folder / (std::string(c.model) + "_.results")).string()) ==
                installed);
  }
}

// Every installed header compiles with the installed headers alone: what
// they include is installed too, and nothing internal is.
TEST(InstalledRuntime, InstalledHeadersNeedNothingElse) {
  const fs::path include = kPrefix / "include/tavrik";
  const TempDir temp;
  std::ofstream unit(temp.Path() / "all_headers.cpp");
  size_t headers = 0;
  for (const auto &entry : fs::recursive_directory_iterator(include)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = fs::relative(entry.path(), include).string();
    EXPECT_EQ(relative.find("internal"), std::string::npos) << relative;
    unit << "#include \"" << relative << "\"\n";
    ++headers;
  }
  unit.close();
  ASSERT_GT(headers, 0u);
  const e2e::RunOutcome compile = RunClean(TVK_CXX,
                                           {"-std=c++20", "-fsyntax-only", "-I" + include.string(),
                                            (temp.Path() / "all_headers.cpp").string()},
                                           temp.Path(), "compile");
  EXPECT_EQ(compile.exitStatus, 0) << compile.out << compile.err;
}

// The package names the Debian package of a shared library (its soname as
// an alternative for libraries chosen through alternatives).
std::string OwningPackage(const fs::path &library, const fs::path &folder) {
  std::vector<fs::path> candidates = {fs::canonical(library)};
  const std::string path = candidates[0].string();
  if (path.rfind("/usr/lib/", 0) == 0) candidates.push_back(path.substr(4));  // merged /usr
  for (const fs::path &candidate : candidates) {
    const e2e::RunOutcome owner = RunClean("dpkg", {"-S", candidate.string()}, folder, "dpkg");
    if (owner.exitStatus == 0) return owner.out.substr(0, owner.out.find_first_of(":,"));
  }
  return {};
}

// Sonames of the libraries a binary links directly, with their paths.
std::map<std::string, fs::path> NeededLibraries(const fs::path &binary, const fs::path &folder) {
  std::set<std::string> needed;
  const e2e::RunOutcome dynamic = RunClean("readelf", {"-d", binary.string()}, folder, "readelf");
  EXPECT_EQ(dynamic.exitStatus, 0) << dynamic.err;
  for (const std::string &line : Lines(dynamic.out)) {
    const size_t open = line.find("(NEEDED)");
    if (open == std::string::npos) continue;
    const size_t from = line.find('[', open), to = line.find(']', open);
    if (from != std::string::npos && to != std::string::npos)
      needed.insert(line.substr(from + 1, to - from - 1));
  }
  std::map<std::string, fs::path> paths;
  const e2e::RunOutcome ldd = RunClean("ldd", {binary.string()}, folder, "ldd");
  EXPECT_EQ(ldd.exitStatus, 0) << ldd.err;
  for (const std::string &line : Lines(ldd.out)) {
    std::istringstream words(line);
    std::string soname, arrow, path;
    words >> soname >> arrow >> path;
    if (arrow == "=>" && needed.count(soname)) paths[soname] = path;
    // The dynamic loader is listed by its path.
    const std::string name = fs::path(soname).filename().string();
    if (!soname.empty() && soname[0] == '/' && needed.count(name)) paths[name] = soname;
  }
  EXPECT_EQ(paths.size(), needed.size()) << binary << "\n" << ldd.out;
  return paths;
}

TEST(InstalledRuntime, PackageHoldsTheInstallationUnderUsrAndDeclaresWhatItLinks) {
  const std::string version = TVK_VERSION;
  const fs::path package = kBuild / ("tavrik_" + version + "_amd64.deb");
  ASSERT_TRUE(fs::exists(package)) << package;
  const TempDir temp;

  // The same files as the installation, under /usr.
  std::set<std::string> installed, packaged;
  // Relative by the names (fs::relative would name a symbolic link by its
  // target).
  for (const auto &entry : fs::recursive_directory_iterator(kPrefix))
    if (!entry.is_directory())
      installed.insert("/usr/" + entry.path().lexically_relative(kPrefix).string());
  const e2e::RunOutcome contents =
      RunClean("dpkg-deb", {"--contents", package.string()}, temp.Path(), "contents");
  ASSERT_EQ(contents.exitStatus, 0) << contents.err;
  for (const std::string &line : Lines(contents.out)) {
    if (line.empty() || line[0] == 'd') continue;
    // A symbolic link is listed as "<path> -> <target>".
    std::string path = line[0] == 'l' ? line.substr(0, line.rfind(" -> ")) : line;
    path = path.substr(path.rfind(' ') + 1);
    if (path.rfind("./", 0) == 0) path = path.substr(1);
    packaged.insert(path);
  }
  EXPECT_EQ(packaged, installed);
  EXPECT_TRUE(installed.count("/usr/bin/OXTALRunner") && installed.count("/usr/bin/OXTALRunner64"));
  EXPECT_TRUE(installed.count("/usr/lib/cmake/Tavrik/TavrikConfig.cmake"));
  EXPECT_TRUE(installed.count("/usr/share/tavrik/libpn/data/nasa_properties/air_eos.data"));

  std::map<std::string, std::string> fields;
  const e2e::RunOutcome control =
      RunClean("dpkg-deb", {"--field", package.string()}, temp.Path(), "field");
  ASSERT_EQ(control.exitStatus, 0) << control.err;
  for (const std::string &line : Lines(control.out)) {
    const size_t colon = line.find(':');
    if (colon != std::string::npos && !line.empty() && line[0] != ' ')
      fields[line.substr(0, colon)] = line.substr(colon + 2);
  }
  EXPECT_EQ(fields["Package"], "tavrik");
  EXPECT_EQ(fields["Version"], version);
  EXPECT_EQ(fields["Architecture"], "amd64");

  // Every dependency alternative of Depends, by name.
  std::set<std::string> declared;
  std::istringstream depends(fields["Depends"]);
  for (std::string item; std::getline(depends, item, ',');) {
    std::istringstream alternatives(item);
    for (std::string alternative; std::getline(alternatives, alternative, '|');) {
      std::istringstream words(alternative);
      std::string name;
      words >> name;
      declared.insert(name);
    }
  }
  // The libraries the installed runners link, and those a model library
  // built against the installation links (the static run-time library's):
  // each one's package, or its soname, is declared.
  for (const fs::path &binary : {kPrefix / "bin/OXTALRunner", kPrefix / "bin/OXTALRunner64",
                                 kBuild / "bin/oscillator_.dll"}) {
    for (const auto &[soname, path] : NeededLibraries(binary, temp.Path())) {
      const std::string owner = OwningPackage(path, temp.Path());
      EXPECT_TRUE(declared.count(owner) || declared.count(soname))
          << binary.filename() << " links " << soname << " of package '" << owner
          << "', not in Depends: " << fields["Depends"];
    }
  }
}

// What Debian's package checks ask of a binary package, as far as the
// project decides it: an extended description, the changelog of a native
// package (its latest entry this version), a manual page for each runner,
// and the runners stripped.
TEST(InstalledRuntime, PackageHasItsDescriptionChangelogManualPagesAndStrippedRunners) {
  const std::string version = TVK_VERSION;
  const fs::path package = kBuild / ("tavrik_" + version + "_amd64.deb");
  ASSERT_TRUE(fs::exists(package)) << package;
  const TempDir temp;
  const fs::path root = temp.Path() / "root";
  const e2e::RunOutcome extract =
      RunClean("dpkg-deb", {"-x", package.string(), root.string()}, temp.Path(), "extract");
  ASSERT_EQ(extract.exitStatus, 0) << extract.err;

  const e2e::RunOutcome description =
      RunClean("dpkg-deb", {"--field", package.string(), "Description"}, temp.Path(), "field");
  EXPECT_GE(Lines(description.out).size(), 3u) << description.out;  // a summary and more

  struct Document {
    const char *path, *begins;
  };
  const std::string entry = "tavrik (" + version + ") ";
  const Document documents[] = {{"usr/share/doc/tavrik/changelog.gz", entry.c_str()},
                                {"usr/share/man/man1/OXTALRunner.1.gz", ".TH OXTALRUNNER 1 "},
                                {"usr/share/man/man1/OXTALRunner64.1.gz", ".TH OXTALRUNNER 1 "}};
  for (const Document &document : documents) {
    const e2e::RunOutcome text =
        RunClean("gzip", {"-dc", (root / document.path).string()}, temp.Path(), "gzip");
    EXPECT_EQ(text.exitStatus, 0) << document.path << "\n" << text.err;
    EXPECT_EQ(text.out.rfind(document.begins, 0), 0u) << document.path << "\n" << text.out;
  }
  // The 64-bit runner's page is the one page under its name: a link beside
  // it (a .so request opens only from the folder above man1/, so that
  // `man -l` of the file failed from anywhere else), in the package and in
  // the installed prefix.
  for (const fs::path &man1 : {root / "usr/share/man/man1", kPrefix / "share/man/man1"}) {
    const fs::path page = man1 / "OXTALRunner64.1.gz";
    EXPECT_TRUE(fs::is_symlink(page)) << page;
    std::error_code error;
    EXPECT_EQ(fs::read_symlink(page, error), fs::path("OXTALRunner.1.gz")) << page;
  }

  for (const char *runner : {"usr/bin/OXTALRunner", "usr/bin/OXTALRunner64"}) {
    const e2e::RunOutcome sections =
        RunClean("readelf", {"-S", "-W", (root / runner).string()}, temp.Path(), "readelf");
    ASSERT_EQ(sections.exitStatus, 0) << runner << "\n" << sections.err;
    EXPECT_EQ(sections.out.find(".symtab"), std::string::npos) << runner << " is not stripped";
  }
}

// A tavrik_add_model_library without sources, or with one that does not
// exist, stops the configure with a message naming it.
TEST(InstalledRuntime, BadUseOfTheModelFunctionStopsTheConfigure) {
  struct Case {
    const char *call;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"tavrik_add_model_library(broken)", {"tavrik_add_model_library(broken)", "no SOURCES"}},
      {"tavrik_add_model_library(broken SOURCES)",
       {"tavrik_add_model_library(broken)", "no SOURCES"}},
      {"tavrik_add_model_library(broken KIND explicit SOURCES present.cpp missing_model.cpp)",
       {"tavrik_add_model_library(broken)", "missing_model.cpp", "does not exist"}},
      {"tavrik_add_model_library(broken KIND sideways SOURCES present.cpp)",
       {"tavrik_add_model_library(broken)", "sideways"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.call);
    const TempDir temp;
    std::ofstream(temp.Path() / "present.cpp") << "int present;\n";
    std::ofstream(temp.Path() / "CMakeLists.txt")
        << "cmake_minimum_required(VERSION 3.25)\nproject(broken LANGUAGES C CXX)\n"
        << "find_package(Tavrik REQUIRED)\n"
        << c.call << "\n";
    const e2e::RunOutcome configure =
        RunClean(TVK_CMAKE,
                 {"-S", temp.Path().string(), "-B", (temp.Path() / "build").string(), "-G", "Ninja",
                  "-DCMAKE_PREFIX_PATH=" + kPrefix.string()},
                 temp.Path(), "configure");
    EXPECT_NE(configure.exitStatus, 0);
    const std::string message = SingleBlanks(configure.err);
    for (const std::string &text : c.expected)
      EXPECT_NE(message.find(text), std::string::npos) << text << "\n" << configure.err;
  }
}

}  // namespace
