// The velmara gripper example under the real runners (OXTALRunner and
// OXTALRunner64) in a temporary folder; the binary results file is read
// back and checked against what the example's design fixes independently
// of our code: joint closure, the slide, the mirror symmetry, the polytropic
// chamber law, the valve's flow balance, the perfect-gas mass, the static
// equilibria of DESIGN.md, the consistent start's reactions, and the energy
// balance of the conservative variant. Bad input ends the run with its
// message and exit status 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/interfaces/run_support.h"
#include "tests/models/velmara/velmara_design.h"

namespace {

using velmaradesign::Row;
using velmaradesign::Rows;

// A copy of an example folder (examples/velmara or its energy variant) with
// the built model library.
class ExampleDirectory {
 public:
  explicit ExampleDirectory(const std::string &variant = "") {
    char pattern[] = "/tmp/tvk_velmara_XXXXXX";
    if (mkdtemp(pattern)) dir_ = pattern;
    std::filesystem::path source = std::filesystem::path(TVK_SOURCE_DIR) / "examples/velmara";
    if (!variant.empty()) source /= variant;
    for (const char *suffix : {"_.data", "_.sim", "_.ssf", "_.param", "_.vl"})
      std::filesystem::copy_file(source / (std::string("velmara") + suffix), File(suffix));
    std::filesystem::copy_file(std::filesystem::path(TVK_BIN_DIR) / "velmara_.dll", File("_.dll"));
    for (const char *suffix : {"_.data", "_.ssf"})
      std::filesystem::permissions(File(suffix), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add);
    // The gas data files are found through the source root.
    setenv("TVK", TVK_SOURCE_DIR, 0);
  }
  ~ExampleDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string Path() const { return dir_; }
  std::string File(const std::string &suffix) const { return dir_ + "/velmara" + suffix; }
  e2e::RunOutcome Run(const std::string &runner = "OXTALRunner") const {
    return e2e::RunRunner({dir_ + "/velmara"}, dir_, runner);
  }
  void SetDataLine(int index, const std::string &value) const {
    std::istringstream in(e2e::ReadText(File("_.data")));
    std::string out;
    int i = 0;
    for (std::string line; std::getline(in, line); ++i) out += (i == index ? value : line) + "\n";
    std::ofstream(File("_.data"), std::ios::trunc) << out;
  }
  void Replace(const std::string &suffix, const std::string &from, const std::string &to) const {
    std::string text = e2e::ReadText(File(suffix));
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(File(suffix), std::ios::trunc) << text;
  }

 private:
  std::string dir_;
};

// One run of the example, shared by the checks on its rows.
class VelmaraRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ExampleDirectory();
    run_ = new e2e::RunOutcome(dir_->Run());
    results_ = new e2e::ResultsFile(e2e::ReadResults(dir_->File("_.results")));
  }
  static void TearDownTestSuite() {
    delete results_;
    delete run_;
    delete dir_;
  }
  static const Rows &R() { return results_->records; }
  static ExampleDirectory *dir_;
  static e2e::RunOutcome *run_;
  static e2e::ResultsFile *results_;
};
ExampleDirectory *VelmaraRun::dir_ = nullptr;
e2e::RunOutcome *VelmaraRun::run_ = nullptr;
e2e::ResultsFile *VelmaraRun::results_ = nullptr;

TEST_F(VelmaraRun, RunsToANormalEndAfterAConvergedAssembly) {
  ASSERT_EQ(run_->exitStatus, 0) << run_->out << run_->err;
  const std::string key = "The assembly has converged in 1 iterations with a precision of ";
  const size_t at = run_->out.find(key);
  ASSERT_NE(at, std::string::npos) << run_->out;
  EXPECT_LE(std::strtod(run_->out.c_str() + at + key.size(), nullptr), 1e-15);
  EXPECT_NE(run_->out.find("model velmara terminated normally."), std::string::npos);
  ASSERT_TRUE(results_->ok);
  EXPECT_EQ(results_->variableField, 399);
  ASSERT_EQ(R().size(), 1001u);  // 0 to 2 s every 0.002 s
  for (const auto &row : R()) ASSERT_EQ(row.size(), 400u);
  EXPECT_DOUBLE_EQ(R().back()[0], 2.0);
}

// Relations that hold in every row.
TEST_F(VelmaraRun, EveryRowKeepsTheJointsTheSymmetryAndTheGasLaws) {
  ASSERT_FALSE(R().empty());
  // Pivot points (x, y of one port; x, y of the other).
  const int pivots[6][4] = {{35, 36, 4, 5},       {52, 53, 64, 65},     {103, 104, 84, 85},
                            {200, 201, 212, 213}, {229, 230, 169, 170}, {16, 17, 135, 136}};
  for (const auto &r : R()) {
    const Row v{r};
    SCOPED_TRACE(v.t());
    for (const auto &p : pivots) {
      ASSERT_NEAR(v[p[0]], v[p[2]], 1e-6);
      ASSERT_NEAR(v[p[1]], v[p[3]], 1e-6);
    }
    // Slide: port y and angles stay 0.
    ASSERT_NEAR(v[124], 0.0, 1e-12);
    ASSERT_NEAR(v[288], 0.0, 1e-12);
    ASSERT_NEAR(v[122], 0.0, 1e-9);
    ASSERT_NEAR(v[143], 0.0, 1e-9);
    ASSERT_NEAR(v[147], 0.0, 1e-12);
    // Mirror symmetry about the slide axis (angles in degrees).
    ASSERT_NEAR(v[270], -v[189], 1e-4);
    ASSERT_NEAR(v[24], -v[92], 1e-4);
    ASSERT_NEAR(v[273], v[192], 1e-6);
    ASSERT_NEAR(v[274], -v[193], 1e-6);
    ASSERT_NEAR(v[27], v[95], 1e-6);
    ASSERT_NEAR(v[28], -v[96], 1e-6);
    // Polytropic chamber (n = 1.2) from 293.15 K at atmospheric pressure.
    const double p = v[313] + 101300.0;
    ASSERT_NEAR(v[312], 293.15 * std::pow(p / 101300.0, 1.0 / 6.0), 1e-3);
    // Valve port flows sum to zero, mass and enthalpy.
    ASSERT_NEAR(v[319] + v[325] + v[329] + v[311], 0.0, 1e-12);
    ASSERT_NEAR(v[318] + v[324] + v[328] + v[310], 0.0, 1e-9);
    // Perfect gas: m = p V / (R T), in g with V in cm**3.
    const double mass = p * v[315] * 1e-6 / (287.0 * v[312]) * 1e3;
    ASSERT_NEAR(v[316], mass, 1e-12 * std::max(1.0, mass));
    // Square-wave command and gravity.
    const double t = v.t();
    const bool open = (t > 0.2 + 1e-9 && t < 0.7 - 1e-9) || (t > 1.2 + 1e-9 && t < 1.7 - 1e-9);
    const bool closed = t < 0.2 - 1e-9 || (t > 0.7 + 1e-9 && t < 1.2 - 1e-9) || t > 1.7 + 1e-9;
    if (open) {
      ASSERT_EQ(v[330], 12.0);
    }
    if (closed) {
      ASSERT_EQ(v[330], -12.0);
    }
    ASSERT_EQ(v[351], 9.81);
  }
}

// The equilibria of the design: gripper closed on the supply pressure, and
// open with the slider on the lower cushion.
TEST_F(VelmaraRun, StaticValuesMatchTheDesign) {
  ASSERT_FALSE(R().empty());
  for (double t : {0.69, 1.69}) velmaradesign::ExpectClosed(Row{velmaradesign::RowAt(R(), t)});
  for (double t : {0.19, 1.19, 2.0}) velmaradesign::ExpectOpen(Row{velmaradesign::RowAt(R(), t)});
}

// The first row is the consistent start: the joint reactions and the
// slider's acceleration of the design (all data files start them at 0).
TEST_F(VelmaraRun, TheConsistentStartHasTheDesignReactions) {
  ASSERT_FALSE(R().empty());
  const Row v{R().front()};
  const struct {
    int slot;
    double value;
  } expected[] = {{44, 7.49804},  {45, 9.04633},    {61, 5.76066},  {62, -8.94316},
                  {112, 7.76811}, {113, -9.52414},  {209, 7.49804}, {210, -14.8695},
                  {238, 7.76811}, {239, 13.5088},   {13, 5.4906},   {14, 8.7008},
                  {302, 1.06571}, {303, -0.130877}, {129, -218.76}};
  for (const auto &e : expected) {
    const double digits = std::abs(e.value) >= 100  ? 5e-3
                          : std::abs(e.value) >= 10 ? 5e-4
                          : std::abs(e.value) >= 1  ? 5e-5
                                                    : 5e-7;
    EXPECT_NEAR(v[e.slot], e.value, digits) << "v[" << e.slot << "]";
  }
}

// The 64-bit runner writes the same results file.
TEST_F(VelmaraRun, TheOtherRunnerWritesTheSameResults) {
  ExampleDirectory dir64;
  const e2e::RunOutcome run = dir64.Run("OXTALRunner64");
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("The assembly has converged in 1 iterations"), std::string::npos);
  EXPECT_NE(run.out.find("model velmara terminated normally."), std::string::npos);
  EXPECT_EQ(e2e::ReadText(dir64.File("_.results")), e2e::ReadText(dir_->File("_.results")));
}

// Without damping or friction and with the chamber sealed, the mechanism's
// energy (kinetic, gravity, springs, atmosphere and polytropic gas) stays
// constant.
TEST(VelmaraEnergy, TheConservativeVariantKeepsItsEnergy) {
  ExampleDirectory dir("energy");
  const e2e::RunOutcome run = dir.Run();
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  const e2e::ResultsFile results = e2e::ReadResults(dir.File("_.results"));
  ASSERT_TRUE(results.ok);
  ASSERT_GT(results.records.size(), 400u);
  const int base[5] = {24, 92, 143, 189, 270};
  const double mass[5] = {0.012, 0.012, 0.12, 0.045, 0.045};
  const double inertia[5] = {2.5e-6, 2.5e-6, 3.4e-5, 3.0e-5, 3.0e-5};
  const double g = 9.81, k30 = 0.10471975511966;
  const double F0 = 15.0, k = 4000.0, Ap = 2.0106193e-4, Aa = 1.7278760e-4, pa = 101300.0,
               pr = 1.013 * 1e5, n = 1.2;
  double e0 = 0.0, drift = 0.0, peakKinetic = 0.0;
  for (size_t i = 0; i < results.records.size(); ++i) {
    const Row v{results.records[i]};
    double kinetic = 0.0, e = 0.0;
    for (int b = 0; b < 5; ++b) {
      const double vx = v[base[b] + 5], vy = v[base[b] + 6], w = v[base[b] + 1] * k30;
      kinetic += 0.5 * mass[b] * (vx * vx + vy * vy) + 0.5 * inertia[b] * w * w;
      e += mass[b] * g * v[base[b] + 4];
    }
    const double y = v[314], p = v[313] + pa, V = v[315] * 1e-6;
    e += kinetic + 0.5 * 5144.0329 * v[396] * v[396] + F0 * y + 0.5 * k * y * y +
         (pr - pa) * Aa * y + pa * Ap * y + p * V / (n - 1.0);
    if (i == 0) e0 = e;
    drift = std::max(drift, std::abs(e - e0));
    peakKinetic = std::max(peakKinetic, kinetic);
  }
  EXPECT_NEAR(e0, 6.29468, 5e-5);
  EXPECT_NEAR(peakKinetic, 0.0441, 1e-3);
  EXPECT_LT(drift, 0.01 * 0.044);
}

// Bad input ends the run with its message and exit status 1.
TEST(VelmaraBadInput, EndsWithItsMessageAndStatusOne) {
  const struct {
    const char *name;
    void (*spoil)(const ExampleDirectory &);
    const char *message;
  } cases[] = {
      {"a value that is no number", [](const ExampleDirectory &d) { d.SetDataLine(11, "abc"); },
       "Check parameters of PLMDBOD0 instance 1."},
      {"a value out of range", [](const ExampleDirectory &d) { d.SetDataLine(11, "-1"); },
       "mass must be strictly positive."},
      {"a data file one line short",
       [](const ExampleDirectory &d) {
         std::string text = e2e::ReadText(d.File("_.data"));
         text.erase(text.rfind('\n', text.size() - 2) + 1);
         std::ofstream(d.File("_.data"), std::ios::trunc) << text;
       },
       "Unable to read parameter information (param file)"},
      {"a port title missing from the save-flag file",
       [](const ExampleDirectory &d) {
         d.Replace("_.ssf", "PLMDBOD0 instance 1 absolute x acceleration at port 1",
                   "PLMDBOD0 instance 1 renamed at port 1");
       },
       "Port 1 of PLMDBOD0 instance 1 has no link index"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ExampleDirectory dir;
    c.spoil(dir);
    const e2e::RunOutcome run = dir.Run();
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE((run.out + run.err).find(c.message), std::string::npos) << run.out << run.err;
    EXPECT_EQ((run.out + run.err).find("terminated normally"), std::string::npos);
  }
}

// velmara is an implicit model: a fixed-step run type (Adams-Bashforth 40,
// Runge-Kutta 104) is refused by either runner with the line that says why
// before the runner's verdict, which repeats it as the last error.
TEST(VelmaraFixedStep, IsRefusedWithTheRunTypesTheModelHas) {
  const std::string why =
      "TVKSetUpFixedStepSolver2> The model is implicit and has no fixed-step methods (run types "
      "with 32, such as 40 and 104): it runs with the variable-step DAE solver, run type 8 "
      "(dynamic), 4 (stabilizing) or 12 (both), plus 1 for a continuation run, 2 to start from "
      "the old final values, 16 to hold the inputs.";
  for (const char *runner : {"OXTALRunner", "OXTALRunner64"}) {
    for (const char *runType : {"40", "104"}) {
      SCOPED_TRACE(std::string(runner) + ", run type " + runType);
      ExampleDirectory dir;
      dir.Replace("_.sim", "\n0 1 0 0 8 ", std::string("\n0 1 0 0 ") + runType + " ");
      const e2e::RunOutcome run = dir.Run(runner);
      EXPECT_EQ(run.exitStatus, 1);
      const std::string all = run.out + run.err;
      const size_t said = all.find(why + "\n");
      const size_t failed = all.find("Initialization (Fixedstep) failed.\n");
      const size_t verdict = all.find(
          "Initialization of model failed\nCheck if current directory is correctly specified\n"
          "Last error reported: " +
          why + "\n");
      ASSERT_NE(said, std::string::npos) << all;
      ASSERT_NE(failed, std::string::npos) << all;
      ASSERT_NE(verdict, std::string::npos) << all;
      EXPECT_LT(said, failed);
      EXPECT_LT(failed, verdict);
      EXPECT_FALSE(std::filesystem::exists(dir.File("_.results")));
    }
  }
}

}  // namespace
