// Both drivers honour the times of a linear-analysis request: one result
// file per time, written at that time on the interpolated state of the
// analytic solution. Both also run the automatic analysis: its lines and
// footer in the performance-analyzer log carry the analytic eigenvalues of
// the linear test models.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "tests/runtime/solvers/dae_fixture.h"
#include "tests/runtime/solvers/la_test_models.h"
#include "tests/runtime/solvers/ode_test_model.h"

namespace {

std::string MakeTempDir() {
  char pattern[] = "/tmp/tvk_la_driver_XXXXXX";
  const char *dir = mkdtemp(pattern);
  return dir ? dir : "";
}

void WriteText(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

std::string ReadAll(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The value of a field written as "%025.14e"; the field must be exactly the
// text that format gives for the value it holds.
double Field025(const std::string &field) {
  const double v = std::strtod(field.c_str(), nullptr);
  char again[64];
  std::snprintf(again, sizeof again, "%025.14e", v);
  EXPECT_EQ(field, again);
  return v;
}

// What the automatic analysis wrote into a performance-analyzer log: its LA
// lines and its footer.
struct AutoLog {
  struct Line {
    double t, frequency, maxFrequency, damping;
  };
  std::vector<Line> lines;
  // The footer's lines, markup only, with repeated lines and the eigenvalue
  // lists after the first one left out.
  std::vector<std::string> footerTags;
  std::vector<std::pair<double, std::vector<std::complex<double>>>> eigenvalues;
  int count = -1;
  double maxEulerStep = -1.0;
};

AutoLog ReadAutoLog(const std::string &path) {
  AutoLog log;
  std::istringstream in(ReadAll(path));
  std::string line;
  bool footer = false;
  while (std::getline(in, line)) {
    if (line.rfind("LA;", 0) == 0) {
      std::vector<std::string> f;
      std::stringstream parts(line.substr(3));
      for (std::string p; std::getline(parts, p, ';');) f.push_back(p);
      EXPECT_EQ(f.size(), 4u) << line;
      if (f.size() == 4)
        log.lines.push_back({Field025(f[0]), Field025(f[1]), Field025(f[2]), Field025(f[3])});
      continue;
    }
    if (line == "   <footer>") footer = true;
    if (!footer) continue;
    std::string tag = line;
    const auto quote = [&line](size_t from) {
      const size_t a = line.find('"', from), b = line.find('"', a + 1);
      return std::make_pair(line.substr(a + 1, b - a - 1), b);
    };
    if (line.find("<eigenvalue t=") != std::string::npos) {
      log.eigenvalues.push_back({Field025(quote(0).first), {}});
      tag = "         <eigenvalue>";
    } else if (line.find("<point x=") != std::string::npos) {
      const auto [x, end] = quote(0);
      const auto y = quote(end + 1).first;
      if (!log.eigenvalues.empty())
        log.eigenvalues.back().second.push_back({Field025(x), Field025(y)});
      tag = "            <point/>";
    } else if (line.find("<number_of_la>") != std::string::npos) {
      log.count = std::atoi(line.c_str() + line.find('>') + 1);
      tag = "      <number_of_la/>";
    } else if (line.find("<max_euler_step>") != std::string::npos) {
      const size_t a = line.find('>') + 1;
      log.maxEulerStep = Field025(line.substr(a, line.find('<', a) - a));
      tag = "      <max_euler_step/>";
    }
    const bool block = tag == "         <eigenvalue>" || tag == "            <point/>" ||
                       tag == "         </eigenvalue>";
    if (block && log.eigenvalues.size() > 1) continue;
    if (log.footerTags.empty() || log.footerTags.back() != tag) log.footerTags.push_back(tag);
    if (line == "   </footer>") footer = false;
  }
  return log;
}

// The analytic eigenvalues sorted by real, then imaginary part.
std::vector<std::complex<double>> Sorted(std::vector<std::complex<double>> v) {
  std::sort(v.begin(), v.end(), [](auto a, auto b) {
    return a.real() != b.real() ? a.real() < b.real() : a.imag() < b.imag();
  });
  return v;
}

// Checks the log against the model's analytic eigenvalues: every LA line
// and every listed set, the periodic times among the linearisations, the
// footer's count.
void ExpectEigenvaluesInLog(const AutoLog &log, const std::vector<std::complex<double>> &exact,
                            const std::vector<double> &periodic) {
  const std::complex<double> *largest = &exact[0];
  for (const auto &e : exact)
    if (std::abs(e) > std::abs(*largest)) largest = &e;
  const double frequency = std::abs(*largest) / (2.0 * std::numbers::pi);
  const double damping = -largest->real() / std::abs(*largest);
  ASSERT_FALSE(log.lines.empty());
  for (const auto &l : log.lines) {
    EXPECT_NEAR(l.frequency, frequency, 1e-6 * frequency) << l.t;
    EXPECT_NEAR(l.maxFrequency, frequency, 1e-6 * frequency) << l.t;
    EXPECT_NEAR(l.damping, damping, 1e-6) << l.t;
  }
  for (double t : periodic)
    EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(),
                            [t](const auto &l) { return std::abs(l.t - t) < 1e-12; }))
        << "no linearisation at " << t;
  EXPECT_EQ(log.count, static_cast<int>(log.lines.size()));
  ASSERT_EQ(log.eigenvalues.size(), log.lines.size());
  const auto want = Sorted(exact);
  double previous = -1e300;
  for (const auto &[t, values] : log.eigenvalues) {
    EXPECT_GE(t, previous);  // listed in time order
    previous = t;
    const auto got = Sorted(values);
    ASSERT_EQ(got.size(), want.size()) << t;
    for (size_t k = 0; k < want.size(); ++k)
      EXPECT_LT(std::abs(got[k] - want[k]), 1e-6) << t << " #" << k;
  }
}

class LaDaeDriverTest : public daetest::DaeTest {
 protected:
  void SetUp() override {
    DaeTest::SetUp();
    tvk::ResetLinearAnalysisRequest();
    dir_ = MakeTempDir();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    if (system_) {
      SetGlobalSystem(system_);
      TvkCallAtEnd(0);
    }
    DaeTest::TearDown();
    tvk::ResetLinearAnalysisRequest();
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
};

TEST_F(LaDaeDriverTest, RequestedTimesAreAnalysedDuringTheRun) {
  // x' = -x, 0 = z - 2 x: the explicit form x' = -x, z' = -2 x (index 1).
  daetest::Model m;
  m.nstates = 1;
  m.n = 2;
  m.isConstraint = {0, 1};
  m.residual = [](double, const double *y, const double *yp, double *g, int *) {
    g[0] = -y[0] - yp[0];
    g[1] = y[1] - 2.0 * y[0];
  };
  daetest::RunOptions o;
  o.tFinal = 1.0;
  o.printInterval = 0.1;
  o.tolerance = 1e-8;
  Setup(m, {1.0, 2.0}, o);
  ConstructFileNames(system_, (dir_ + "/pump").c_str(), nullptr);
  const std::vector<double> times = {0.0, 0.25, 0.55, 0.9};
  WriteText(dir_ + "/pump.la", "4\n0.9\n0.0\n0.55\n0.25\n0 fixed states 1\n0\n0\n");
  ASSERT_EQ(SetLADetails(GetLAFileName(), 1, 2, 0.0, 1e-8, 1e-8, 1.0), 1);
  ASSERT_EQ(Run(), 1);
  EXPECT_EQ(ThereIsLA(), 0);
  for (size_t k = 0; k < times.size(); ++k) {
    latest::ImplicitFile f;
    const std::string path = dir_ + "/pump.jac" + std::to_string(k);
    ASSERT_TRUE(latest::ReadImplicitFile(path, &f)) << path;
    EXPECT_EQ(f.t, times[k]);
    EXPECT_EQ(f.index, 1);
    latest::ExpectNear(f.A, latest::Mat(2, 2, {-1.0, 0.0, -2.0, 0.0}), 1e-6, path);
    ASSERT_EQ(f.states.size(), 2u);
    EXPECT_NEAR(f.states[0], std::exp(-times[k]), 1e-5) << path;
    EXPECT_NEAR(f.states[1], 2.0 * std::exp(-times[k]), 2e-5) << path;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/pump.jac4"));
}

TEST(LaOdeDriver, RequestedTimesAreAnalysedDuringTheRun) {
  tvk::ResetLinearAnalysisRequest();
  const std::string dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());
  {
    // y0' = -2 y0, y1' = y0 - y1: y0 = e^-2t, y1 = 2 e^-t - e^-2t.
    tvk::test::OdeTestModel model(2, [](double, const double *y, double *dy) {
      dy[0] = -2.0 * y[0];
      dy[1] = y[0] - y[1];
    });
    model.Configure(0.1, 1e-9, 1.0);
    ConstructFileNames(model.system, (dir + "/pump").c_str(), "3");
    WriteText(dir + "/pump.la", "3\n0.0\n0.3\n0.75\n0 fixed states\n0\n0\n");
    ASSERT_EQ(SetLADetails(GetLAFileName(), 2, 2, 0.0, 1e-9, 1e-9, 1.0), 1);
    ASSERT_EQ(model.Init(0.0, {1.0, 1.0}), 1);
    ASSERT_EQ(model.Run(1.0), 1);
    EXPECT_EQ(ThereIsLA(), 0);
    const std::vector<double> times = {0.0, 0.3, 0.75};
    for (size_t k = 0; k < times.size(); ++k) {
      const std::string path = dir + "/pump.jac" + std::to_string(k) + ".3";
      std::ifstream in(path);
      int s = 0, nu = -1, nz = -1;
      double t = -1.0;
      in >> s >> nu >> nz >> t;
      ASSERT_EQ(s, 2) << path;
      EXPECT_EQ(nu + nz, 0);
      EXPECT_EQ(t, times[k]);
      latest::Mat A(2, 2);
      for (double &v : A.v) in >> v;
      latest::ExpectNear(A, latest::Mat(2, 2, {-2.0, 0.0, 1.0, -1.0}), 1e-6, path);
      double y0 = 0.0, y1 = 0.0;
      in >> y0 >> y1;
      const double e1 = std::exp(-times[k]), e2 = std::exp(-2.0 * times[k]);
      EXPECT_NEAR(y0, e2, 1e-6) << path;
      EXPECT_NEAR(y1, 2.0 * e1 - e2, 1e-6) << path;
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/pump.jac3.3"));
    SetGlobalSystem(model.system);
    TvkCallAtEnd(0);
  }
  tvk::ResetLinearAnalysisRequest();
  std::filesystem::remove_all(dir);
}
TEST_F(LaDaeDriverTest, AutomaticAnalysisReportsTheEigenvaluesOfTheReducedModel) {
  // x1' = -x1 + 2 x2, x2' = -2 x1 - x2, 0 = z - x1: the oscillation -1 +- 2i
  // and, for the differentiated constraint, 0.
  daetest::Model m;
  m.nstates = 2;
  m.n = 3;
  m.isConstraint = {0, 0, 1};
  m.residual = [](double, const double *y, const double *yp, double *g, int *) {
    g[0] = -y[0] + 2.0 * y[1] - yp[0];
    g[1] = -2.0 * y[0] - y[1] - yp[1];
    g[2] = y[2] - y[0];
  };
  daetest::RunOptions o;
  o.tFinal = 1.0;
  o.printInterval = 0.1;
  o.tolerance = 1e-8;
  Setup(m, {1.0, 0.0, 1.0}, o);
  ConstructFileNames(system_, (dir_ + "/pump").c_str(), nullptr);
  ALA_Setparam(1, 1, 0.25);
  PerfAnalyzer_Init(system_, 0.0, 1.0);
  ASSERT_EQ(Run(), 1);
  PerfAnalyzer_Close(system_);
  EXPECT_NE(
      Err().find("Automatic linearization is active and this will slow down the simulation.\n"),
      std::string::npos);
  const AutoLog log = ReadAutoLog(dir_ + "/pump.tvkperf");
  // The periodic times inside the run (a sample due at the very end of the
  // last step would be taken by a next step, which does not come).
  ExpectEigenvaluesInLog(log, {{-1.0, 2.0}, {-1.0, -2.0}, {0.0, 0.0}}, {0.25, 0.5, 0.75});
  EXPECT_EQ(
      log.footerTags,
      (std::vector<std::string>{
          "   <footer>", "      <euler_step_computation>not_available</euler_step_computation>",
          "      <number_of_la/>", "      <eigenvalues>", "         <eigenvalue>",
          "            <point/>", "         </eigenvalue>", "      </eigenvalues>",
          "   </footer>"}))
      << ReadAll(dir_ + "/pump.tvkperf");
}

TEST(LaOdeDriver, AutomaticAnalysisReportsTheEigenvaluesOfTheModel) {
  const std::string dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());
  {
    // y0' = -y0 + 2 y1, y1' = -2 y0 - y1: eigenvalues -1 +- 2i; the largest
    // stable explicit-Euler step is 2 * 1 / 5.
    tvk::test::OdeTestModel model(2, [](double, const double *y, double *dy) {
      dy[0] = -y[0] + 2.0 * y[1];
      dy[1] = -2.0 * y[0] - y[1];
    });
    model.Configure(0.1, 1e-8, 1.0);
    ConstructFileNames(model.system, (dir + "/pump").c_str(), nullptr);
    ALA_Setparam(1, 1, 0.25);
    PerfAnalyzer_Init(model.system, 0.0, 1.0);
    ASSERT_EQ(model.Init(0.0, {1.0, 0.0}), 1);
    ASSERT_EQ(model.Run(1.0), 1);
    PerfAnalyzer_Close(model.system);
    const AutoLog log = ReadAutoLog(dir + "/pump.tvkperf");
    ExpectEigenvaluesInLog(log, {{-1.0, 2.0}, {-1.0, -2.0}}, {0.25, 0.5, 0.75, 1.0});
    EXPECT_NEAR(log.maxEulerStep, 0.4, 1e-6);
    const std::vector<std::string> head(
        log.footerTags.begin(),
        log.footerTags.begin() + std::min<size_t>(5, log.footerTags.size()));
    EXPECT_EQ(
        head,
        (std::vector<std::string>{
            "   <footer>", "      <euler_step_computation>valid</euler_step_computation>",
            "      <max_euler_step/>", "      <numerical_instability>no</numerical_instability>",
            "      <number_of_la/>"}))
        << ReadAll(dir + "/pump.tvkperf");
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
