// The DAE driver and solver on problems with independent truth: analytic
// solutions, conservation laws, exact period formulas and the exact solution
// of a semi-discrete heat equation.
#include <cmath>
#include <numbers>

#include "tests/runtime/solvers/dae_fixture.h"

namespace {
using namespace daetest;

Model Decay(double k) {
  Model m;
  m.nstates = m.n = 1;
  m.residual = [k](double, const double *y, const double *yp, double *g, int *) {
    g[0] = -k * y[0] - yp[0];
  };
  return m;
}

// y1' = -y1 + y2, 0 = sin t - y2; y1(0) = 0: y1 = (sin t - cos t + e^-t) / 2.
Model LinearDae() {
  Model m;
  m.nstates = 1;
  m.n = 2;
  m.isConstraint = {0, 1};
  m.residual = [](double t, const double *y, const double *yp, double *g, int *) {
    g[0] = -y[0] + y[1] - yp[0];
    g[1] = std::sin(t) - y[1];
  };
  return m;
}

TEST_F(DaeTest, DecayFollowsTheExponentialAtEveryPrintTime) {
  for (double tol : {1e-4, 1e-6, 1e-8}) {
    Rows().clear();
    Model m = Decay(2.0);
    RunOptions o;
    o.tFinal = 3.0;
    o.tolerance = tol;
    Setup(m, {1.0}, o);
    ASSERT_EQ(Run(), 1);
    ASSERT_EQ(Rows().size(), 31u) << tol;
    for (const Row &r : Rows()) {
      const double exact = std::exp(-2.0 * r.t);
      EXPECT_NEAR(r.y[0], exact, 20 * tol * (exact + 1)) << "t=" << r.t << " tol=" << tol;
      EXPECT_NEAR(r.yp[0], -2.0 * exact, 200 * tol) << "t=" << r.t;
    }
    EXPECT_NEAR(Rows().back().t, 3.0, 1e-12);
  }
}

TEST_F(DaeTest, LinearDaeCorrectsTheAlgebraicStartAndTracksTheSolution) {
  Model m = LinearDae();
  RunOptions o;
  o.tFinal = 5.0;
  o.printInterval = 0.25;
  o.tolerance = 1e-7;
  Setup(m, {0.0, 0.7}, o);  // y2 = 0.7 is inconsistent: sin 0 = 0
  Init();
  EXPECT_NEAR(Y(1), 0.0, 1e-2 * o.tolerance);
  EXPECT_NEAR(YP(0), 0.0, 1e-1 * o.tolerance);
  ASSERT_EQ(Step(o.tFinal), 1);
  for (const Row &r : Rows()) {
    const double exact = 0.5 * (std::sin(r.t) - std::cos(r.t) + std::exp(-r.t));
    EXPECT_NEAR(r.y[0], exact, 20 * o.tolerance) << r.t;
    EXPECT_NEAR(r.y[1], std::sin(r.t), 20 * o.tolerance) << r.t;
  }
}

// Robertson's kinetics with the conservation law as the algebraic equation.
Model Robertson() {
  Model m;
  m.nstates = 2;
  m.n = 3;
  m.isConstraint = {0, 0, 1};
  m.residual = [](double, const double *y, const double *yp, double *g, int *) {
    g[0] = -0.04 * y[0] + 1e4 * y[1] * y[2] - yp[0];
    g[1] = 0.04 * y[0] - 1e4 * y[1] * y[2] - 3e7 * y[1] * y[1] - yp[1];
    g[2] = y[0] + y[1] + y[2] - 1.0;
  };
  return m;
}

TEST_F(DaeTest, RobertsonMatchesReferenceValuesAndConservesMass) {
  // Reference at t = 4e5 from SUNDIALS IDA with rtol 1e-11 and atol
  // (1e-15, 1e-21, 1e-15):  build/bench/bin/bench_dae --reference
  const double ref[3] = {4.9382745224559e-03, 1.9849940885515e-08, 9.9506170562763e-01};
  Model m = Robertson();
  RunOptions o;
  o.tFinal = 4e5;
  o.printInterval = 4e4;
  o.tolerance = 1e-7;
  o.errorType = 1;  // relative error control
  Setup(m, {1.0, 0.0, 0.0}, o);
  ASSERT_EQ(Run(), 1);
  ASSERT_FALSE(Rows().empty());
  EXPECT_NEAR(Rows().back().t, 4e5, 1e-6);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(Y(i), ref[i], 1e-4 * ref[i]) << i;
  for (const Row &r : Rows()) EXPECT_NEAR(r.y[0] + r.y[1] + r.y[2], 1.0, 1e-12) << r.t;
}

// Pendulum of length 1 in index-1 form: states x, y, u, v and the
// multiplier lambda; the constraint x^2 + y^2 = 1 differentiated twice.
Model Pendulum(double g) {
  Model m;
  m.nstates = 4;
  m.n = 5;
  m.isConstraint = {0, 0, 0, 0, 1};
  m.residual = [g](double, const double *y, const double *yp, double *r, int *) {
    r[0] = y[2] - yp[0];
    r[1] = y[3] - yp[1];
    r[2] = -y[4] * y[0] - yp[2];
    r[3] = -y[4] * y[1] - g - yp[3];
    r[4] = y[2] * y[2] + y[3] * y[3] - y[4] * (y[0] * y[0] + y[1] * y[1]) - g * y[1];
  };
  return m;
}

// Times at which x crosses zero downwards, from linear interpolation of rows.
std::vector<double> DownCrossings(const std::vector<Row> &rows) {
  std::vector<double> t;
  for (std::size_t k = 1; k < rows.size(); ++k) {
    const double a = rows[k - 1].y[0], b = rows[k].y[0];
    if (a > 0 && b <= 0) t.push_back(rows[k - 1].t + (rows[k].t - rows[k - 1].t) * a / (a - b));
  }
  return t;
}

TEST_F(DaeTest, PendulumPeriodAndConstraintDrift) {
  const double g = 9.81;
  // Exact period for amplitude th: 2 pi sqrt(L/g) / AGM(1, cos(th/2)).
  struct Case {
    double th, tol;
  };
  for (const Case c : {Case{0.05, 1e-6}, Case{0.8, 1e-6}, Case{0.8, 1e-9}}) {
    double a = 1.0, b = std::cos(c.th / 2);
    for (int i = 0; i < 40; ++i) {
      const double an = 0.5 * (a + b);
      b = std::sqrt(a * b);
      a = an;
    }
    const double exact = 2 * std::numbers::pi * std::sqrt(1.0 / g) / a;
    const double smallAngle = 2 * std::numbers::pi * std::sqrt(1.0 / g);
    Rows().clear();
    Model m = Pendulum(g);
    RunOptions o;
    o.tFinal = 10.0;
    o.printInterval = 1e-3;
    o.tolerance = c.tol;
    // lambda deliberately wrong: the consistent start must find g cos(th).
    Setup(m, {std::sin(c.th), -std::cos(c.th), 0.0, 0.0, 0.0}, o);
    Init();
    EXPECT_NEAR(Y(4), g * std::cos(c.th), 1e-6);
    ASSERT_EQ(Step(o.tFinal), 1);
    const auto t = DownCrossings(Rows());
    ASSERT_GE(t.size(), 4u);
    const double period = (t.back() - t.front()) / (t.size() - 1);
    EXPECT_NEAR(period, exact, 1e-5 + 1e3 * c.tol) << c.th;
    if (c.th < 0.1) {
      EXPECT_NEAR(period, smallAngle, smallAngle * c.th * c.th / 16 * 1.2);
    }
    double drift = 0;
    for (const Row &r : Rows())
      drift = std::max(drift, std::fabs(r.y[0] * r.y[0] + r.y[1] * r.y[1] - 1.0));
    EXPECT_LT(drift, 1e3 * c.tol) << c.th;
  }
}

// Heat equation u_t = u_xx on (0, 1) with N interior nodes and the two
// boundary values as algebraic unknowns (u = 0).  The first sine mode
// decays exactly with the semi-discrete eigenvalue.
Model Heat(int N) {
  Model m;
  m.nstates = N;
  m.n = N + 2;
  m.isConstraint.assign(N + 2, 0);
  m.isConstraint[N] = m.isConstraint[N + 1] = 1;
  const double dx = 1.0 / (N + 1);
  m.residual = [N, dx](double, const double *y, const double *yp, double *g, int *) {
    for (int i = 0; i < N; ++i) {
      const double left = i == 0 ? y[N] : y[i - 1];
      const double right = i == N - 1 ? y[N + 1] : y[i + 1];
      g[i] = (left - 2 * y[i] + right) / (dx * dx) - yp[i];
    }
    g[N] = -y[N];
    g[N + 1] = -y[N + 1];
  };
  m.dependsOn.resize(N + 2);
  for (int j = 0; j < N; ++j) {
    if (j > 0) m.dependsOn[j].push_back(j - 1);
    m.dependsOn[j].push_back(j);
    if (j < N - 1) m.dependsOn[j].push_back(j + 1);
  }
  m.dependsOn[N] = {0, N};
  m.dependsOn[N + 1] = {N - 1, N + 1};
  return m;
}

// The heat problem's start (the first sine mode) and run options.
std::vector<double> HeatStart(int N) {
  const double dx = 1.0 / (N + 1);
  std::vector<double> y0(N + 2, 0.0);
  for (int i = 0; i < N; ++i) y0[i] = std::sin(std::numbers::pi * (i + 1) * dx);
  return y0;
}
RunOptions HeatOptions(double tFinal, double printInterval) {
  RunOptions o;
  o.tFinal = tFinal;
  o.printInterval = printInterval;
  o.tolerance = 1e-7;
  return o;
}

// The model's per-column function against a full residual for every
// column (integrator optimisation disabled): the consistent start's mode
// analysis, its search Jacobians and the iteration matrices take the same
// difference quotients either way, so the two runs agree bit for bit; the
// columns save at least ten full residuals per unknown (the value columns
// of one mode analysis take five steps each, two evaluations per step).
TEST_F(DaeTest, ColumnsAndFullResidualsGiveTheSameRun) {
  const int N = 18;
  std::vector<std::vector<Row>> runs;
  long full[2] = {0, 0}, columns[2] = {0, 0};
  for (int disabled : {0, 1}) {
    Rows().clear();
    tvk::ResetAdjacentStatics();
    if (disabled) disableintopt_();
    Model m = Heat(N);
    Setup(m, HeatStart(N), HeatOptions(0.2, 0.02));
    ASSERT_EQ(Run(), 1);
    full[disabled] = m.evaluations;
    columns[disabled] = m.columnEvaluations;
    runs.push_back(Rows());
    Release();
    tvk::dae::ResetModuleState();
    tvk::dae::ResetConsistentStartState();
    tvk::dae::ResetSolverState();
  }
  tvk::ResetAdjacentStatics();
  EXPECT_EQ(columns[1], 0);
  EXPECT_GT(columns[0], 0);
  EXPECT_GE(full[1] - full[0], 10 * (N + 2));
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (std::size_t k = 0; k < runs[0].size(); ++k) {
    ASSERT_EQ(runs[0][k].t, runs[1][k].t);
    for (int i = 0; i < N + 2; ++i) {
      EXPECT_EQ(runs[0][k].y[i], runs[1][k].y[i]) << k << " " << i;
      EXPECT_EQ(runs[0][k].yp[i], runs[1][k].yp[i]) << k << " " << i;
    }
  }
}

TEST_F(DaeTest, SparseAndDenseIterationMatricesGiveTheSameRun) {
  const int N = 58;  // 60 unknowns: above the automatic threshold of 50
  const double dx = 1.0 / (N + 1);
  const double lambda = 4.0 / (dx * dx) * std::pow(std::sin(std::numbers::pi * dx / 2), 2);
  const std::vector<double> y0 = HeatStart(N);
  std::vector<std::vector<Row>> runs;
  long evaluations[2] = {0, 0};
  for (int sparse : {1, 0}) {
    Rows().clear();
    setusesparse_(&sparse);
    Model m = Heat(N);
    Setup(m, y0, HeatOptions(0.3, 0.01));
    ASSERT_EQ(Run(), 1);
    auto *w = static_cast<ImplicitSolverMember *>(system_->solverMember);
    EXPECT_EQ(w->iterationMatrix->sparse, sparse);
    evaluations[sparse] = m.evaluations + m.columnEvaluations;
    runs.push_back(Rows());
    for (const Row &r : Rows())
      for (int i = 0; i < N; ++i)
        EXPECT_NEAR(r.y[i], y0[i] * std::exp(-lambda * r.t), 2e-6) << r.t << " " << i;
    Release();
    tvk::dae::ResetModuleState();
    tvk::dae::ResetConsistentStartState();
    tvk::dae::ResetSolverState();
  }
  // The same steps; the states (at most 1) to a few units in the last
  // place, as the dense factorisation goes through the system's BLAS, whose
  // daxpy and ddot may fuse multiplies and adds (OpenBLAS: 6e-16) where the
  // sparse one's own loops do not.
  ASSERT_EQ(runs[0].size(), runs[1].size());
  EXPECT_EQ(evaluations[0], evaluations[1]);
  for (std::size_t k = 0; k < runs[0].size(); ++k) {
    EXPECT_EQ(runs[0][k].t, runs[1][k].t);
    for (int i = 0; i < N + 2; ++i)
      EXPECT_NEAR(runs[0][k].y[i], runs[1][k].y[i], 1e-13) << k << " " << i;
  }
  // The storage choice follows the size when nothing forces it.
  tvk::ResetStorageChoice();
  Model small = Heat(48), large = Heat(49);
  Setup(small, std::vector<double>(50, 0.0), RunOptions{});
  EXPECT_EQ(getusesparse_(), 0);
  tvk::ResetStorageChoice();
  Setup(large, std::vector<double>(51, 0.0), RunOptions{});
  EXPECT_EQ(getusesparse_(), 1);
}
}  // namespace
