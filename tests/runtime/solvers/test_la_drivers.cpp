// Both drivers honour the times of a linear-analysis request: one result
// file per time, written at that time on the interpolated state of the
// analytic solution.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dae_fixture.h"
#include "la_test_models.h"
#include "ode_test_model.h"

namespace {

// Runs the implicit and the explicit driver on small linear models with known solutions while a
// request file asks for linear analyses at given times. Both tests write pump.la into a fresh
// temporary directory, register it with SetLADetails before integrating, and read the numbered
// .jac files back to compare time, matrix and states. The request outlives a single run, so it is
// reset before and after each test. MakeTempDir returns an empty string if no directory could be
// made, which its callers assert against.
std::string MakeTempDir() {
  char pattern[] = "/tmp/tvk_la_driver_XXXXXX";
  const char *dir = mkdtemp(pattern);
  return dir ? dir : "";
}

// The temporary stream closes at the end of the statement, so the text is complete on disk before
// SetLADetails reads it.
void WriteText(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

class LaDaeDriverTest : public daetest::DaeTest {
 protected:
  void SetUp() override {
    DaeTest::SetUp();
    tvk::ResetLinearAnalysisRequest();
    dir_ = MakeTempDir();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    // system_ may still be null if SetUp stopped at its assertion, as TearDown runs even then.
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
  // The times are out of order on purpose: files are numbered by ascending time, so pump.jac0
  // belongs to 0.0 and pump.jac3 to 0.9. The times 0.25 and 0.55 fall between print times.
  WriteText(dir_ + "/pump.la", "4\n0.9\n0.0\n0.55\n0.25\n0 fixed states 1\n0\n0\n");
  ASSERT_EQ(SetLADetails(GetLAFileName(), 1, 2, 0.0, 1e-8, 1e-8, 1.0), 1);
  ASSERT_EQ(Run(), 1);
  // Once the last time has been served, no request is pending.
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
    // The run name "3" ends up as a suffix, giving pump.jac0.3; the null in the test above leaves
    // the names without one.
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
      // Mat lists its values by rows: (-2, 0) for y0' and (1, -1) for y1'.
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
  // The model's block has closed, so its destructor has already ended the run when the request and
  // the directory go.
  tvk::ResetLinearAnalysisRequest();
  std::filesystem::remove_all(dir);
}
}  // namespace
