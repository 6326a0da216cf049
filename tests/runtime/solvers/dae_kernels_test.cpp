// The DAE solver's kernels: damping, completion of the search matrix,
// norms, exact rank, the accurate iteration matrix from the linearisation,
// the search Jacobian with non-propagating states, and the minimal
// discontinuity handling of the residual wrapper.
#include <cmath>
#include <memory>

#include "tests/runtime/solvers/dae_fixture.h"
#include "runtime/solvers/dae_matrix.h"
#include "runtime/solvers/linearise_dae.h"

namespace {
using namespace daetest;
using MatPtr = std::unique_ptr<SparseMatrix, void (*)(SparseMatrix *)>;
MatPtr Mat(int n, int sparse) { return MatPtr(GetSparseMatrixPtr(n, n, sparse), FreeSparseMatrix); }

TEST_F(DaeTest, DampingFollowsTheConditionEstimate) {
  struct Case {
    double rcond, damp;
  };
  for (const Case c :
       {Case{1e-8, 0.1}, Case{1e-7, 0.1}, Case{1e-6, 0.425}, Case{1e-5, 0.75}, Case{0.5, 0.75}}) {
    tvk::dae::RCOND = c.rcond;
    SetDamping();
    EXPECT_NEAR(tvk::dae::DAMP, c.damp, 1e-12) << c.rcond;
  }
}

TEST_F(DaeTest, CompletionAddsThePseudoTimeTerms) {
  for (int sparse : {0, 1}) {
    auto m = Mat(3, sparse);
    // Columns: 0 non-zero, 1 all zero, 2 non-zero with a negative diagonal.
    const double cols[3][3] = {{2, 1, 0}, {0, 0, 0}, {0, 1, -4}};
    for (int j = 0; j < 3; ++j) {
      if (sparse)
        IncludeExpandedColumnToSparseMatrix(m.get(), cols[j], j);
      else
        for (int i = 0; i < 3; ++i) m->dense[j * 3 + i] = cols[j][i];
    }
    auto at = [&](int i, int j) {
      return sparse ? GetMatValue(m.get(), i, j) : m->dense[j * 3 + i];
    };
    int mode[3] = {0, 2, 1};
    double factor[3];
    tvk::dae::CAUTIOUSBIS = 1;
    EXPECT_EQ(CompleteJacobian(3, mode, 0.5, m.get(), factor), 1);  // a zero column
    EXPECT_EQ(factor[0], 0.5);                                      // mode 0: h
    EXPECT_EQ(factor[1], 0.25);                                     // empty column: h / 2
    EXPECT_EQ(factor[2], -0.5);  // cautious, negative diagonal: -h
    EXPECT_EQ(at(0, 0), 2 + 2.0);
    EXPECT_EQ(at(1, 1), 4.0);
    EXPECT_EQ(at(2, 2), -4 - 2.0);
    // Not cautious: a derivative or constraint unknown gets no pseudo-time.
    tvk::dae::CAUTIOUSBIS = 0;
    CompleteJacobian(3, mode, 0.5, m.get(), factor);
    EXPECT_EQ(factor[2], 1e30);
    // h = 1e30 fills the factors and leaves the matrix alone.
    const double before = at(0, 0);
    CompleteJacobian(3, mode, 1e30, m.get(), factor);
    EXPECT_EQ(at(0, 0), before);
    EXPECT_EQ(factor[0], 1e30);
  }
}

TEST_F(DaeTest, NormsOverChosenEntries) {
  int n = 4;
  const double v[] = {3, 4, 12, 0}, w[] = {1, 1, 4, 1};
  EXPECT_DOUBLE_EQ(ddanrm(&n, v, w), std::sqrt((9 + 16 + 9 + 0) / 4.0));
  const int skip[] = {0, 1, 0, 1};
  EXPECT_DOUBLE_EQ(ddanrm2(&n, v, w, skip), std::sqrt((9 + 9) / 2.0));
  const int all[] = {1, 1, 1, 1};
  EXPECT_EQ(ddanrm2(&n, v, w, all), 0.0);
  tvk::dae::MODE = {0, 2, 1, 3};
  EXPECT_DOUBLE_EQ(ddanrmbis(&n, v, w), std::sqrt((9 + 9) / 2.0));
  tvk::dae::MODE = {2, 2, 3, 3};
  EXPECT_EQ(ddanrmbis(&n, v, w), 0.0);
}

TEST_F(DaeTest, DenseRankIsExact) {
  struct Case {
    std::vector<double> a;  // column-major 3x3
    int rank;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {{1, 0, 0, 0, 0, 0, 0, 0, 1}, 2},       // zero middle column
      {{0, 0, 0, 1, 0, 0, 0, 1, 0}, 2},       // zero first column
      {{1e-300, 0, 0, 0, 1, 0, 0, 0, 1}, 3},  // tiny is not zero
      {{1, 2, 3, 2, 4, 6, 3, 6, 9}, 1},
  };
  for (const Case &c : cases) {
    for (int sparse : {0, 1}) {
      auto m = Mat(3, sparse);
      for (int j = 0; j < 3; ++j) {
        if (sparse)
          IncludeExpandedColumnToSparseMatrix(m.get(), &c.a[j * 3], j);
        else
          for (int i = 0; i < 3; ++i) m->dense[j * 3 + i] = c.a[j * 3 + i];
      }
      EXPECT_EQ(MyGetRank(m.get()), c.rank) << sparse;
    }
  }
}

// A linear residual G = A y + B y' + c: the linearisation reproduces A and
// B, so the accurate iteration matrix is A + cj B to rounding.
TEST_F(DaeTest, AccurateIterationMatrixOfALinearModel) {
  Model m;
  m.nstates = 2;
  m.n = 3;
  m.isConstraint = {0, 0, 1};
  const double A[3][3] = {{-1, 2, 0}, {0.5, -3, 1}, {1, 1, 1}};
  const double B[3][3] = {{-1, 0, 0}, {0, -2, 0}, {0, 0, 0}};
  m.residual = [&](double, const double *y, const double *yp, double *g, int *) {
    for (int i = 0; i < 3; ++i) {
      g[i] = 0.25 * i;
      for (int j = 0; j < 3; ++j) g[i] += A[i][j] * y[j] + B[i][j] * yp[j];
    }
  };
  Setup(m, {0.3, -2.0, 0.0}, RunOptions{});
  std::vector<double> y = {0.3, -2.0, 0.0}, yp = {0.1, 0.0, -1e-3};
  for (int sparse : {0, 1}) {
    for (double cj : {0.0, 7.5}) {
      auto J = Mat(3, sparse);
      int info = -1;
      ComputeAccurateJac(system_, J.get(), 0.0, 3, cj, y.data(), yp.data(), &info);
      ASSERT_EQ(info, 0);
      EXPECT_EQ(y[0], 0.3);  // restored exactly
      // Solve with the factors and compare with the exact matrix.
      double x[3] = {1, -1, 2}, b[3];
      for (int i = 0; i < 3; ++i) {
        b[i] = 0;
        for (int j = 0; j < 3; ++j) b[i] += (A[i][j] + cj * B[i][j]) * x[j];
      }
      int n = 3, iw[24] = {};
      iw[3] = 2;
      ddaslv(J.get(), &n, b, iw);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(b[i], x[i], 1e-7) << sparse << " cj=" << cj;
    }
  }
}

TEST_F(DaeTest, NonPropagatingStateTakesItsDerivativeAsUnknown) {
  // Unknown 1 appears in no equation through its value: with non-propagating
  // states locked, its column is taken with respect to its derivative.
  Model m;
  m.nstates = m.n = 2;
  m.residual = [](double, const double *y, const double *yp, double *g, int *) {
    g[0] = -y[0] - yp[0];
    g[1] = 1.0 - yp[1];
  };
  Setup(m, {1.0, 5.0}, RunOptions{});
  tvk::dae::MODE = {0, 0};
  tvk::dae::factor.assign(2, 0.0);
  tvk::dae::LOCKNONPROP = 1;
  std::vector<double> y = {1.0, 5.0}, yp = {0.0, 0.0}, f0(2), wt = {1e-6, 1e-6};
  int flag = 1;
  Residual(system_, 0.0, y.data(), yp.data(), f0.data(), &flag);
  auto J = Mat(2, 0);
  int n = 2, ier = -1;
  double t = 0.0, uround = d1mach(), h = 1.0;
  myjac(system_, J.get(), &n, &t, y.data(), yp.data(), f0.data(), &ier, wt.data(), &uround, &h,
        tvk::dae::MODE.data(), tvk::dae::factor.data());
  EXPECT_EQ(tvk::dae::MODE[0], 0);
  EXPECT_EQ(tvk::dae::MODE[1], 3);
  EXPECT_EQ(ier, 0);
  EXPECT_EQ(y[1], 5.0);
  EXPECT_EQ(yp[1], 0.0);
  // Completed matrix: diag(1 + 1/h, 1): mode 0 gets the pseudo-time factor
  // h, the derivative unknown none (not cautious).  True rcond is 1/2; the
  // estimate never lies below it.
  EXPECT_EQ(tvk::dae::factor[0], 1.0);
  EXPECT_EQ(tvk::dae::factor[1], 1e30);
  EXPECT_GE(tvk::dae::RCOND, 0.5 - 1e-9);
  EXPECT_LE(tvk::dae::RCOND, 1.0);
}

TEST_F(DaeTest, MinimalDiscontinuityHandlingReportsOnlyStateChanges) {
  Model m;
  m.nstates = m.n = 1;
  static bool change = false;
  m.residual = [](double, const double *y, const double *yp, double *g, int *flag) {
    g[0] = -y[0] - yp[0];
    if (*flag == 2) *flag = 3;  // a submodel request, ignored in this mode
    if (change) ChangeState(&GetGlobalSystem()->variables[0], 2.0);
  };
  Setup(m, {1.0}, RunOptions{});
  tvk::dae::MINDISHAN = 1;
  double y[1] = {1.0}, yp[1] = {0.0}, d[1];
  change = false;
  int flag = 2;
  evalfunc(system_, 0.0, y, yp, d, &flag);
  EXPECT_EQ(flag, 2);
  change = true;
  flag = 2;
  evalfunc(system_, 0.0, y, yp, d, &flag);
  EXPECT_EQ(flag, 3);
  EXPECT_EQ(y[0], 1.0);  // the solver's unknowns are never touched
  flag = 1;
  evalfunc(system_, 0.0, y, yp, d, &flag);
  EXPECT_EQ(flag, 1);
  tvk::dae::MINDISHAN = 0;
  change = false;
}
}  // namespace

namespace {
using namespace daetest;

TEST_F(DaeTest, SearchJacobianOfAZeroUnknownWithZeroWeight) {
  // y = 0 with weight 0: the relative increment is 0; the column is still
  // formed (with an absolute increment) instead of looping for ever.
  Model m;
  m.nstates = m.n = 1;
  m.residual = [](double, const double *y, const double *yp, double *g, int *) {
    g[0] = -3 * y[0] - yp[0];
  };
  Setup(m, {0.0}, RunOptions{});
  tvk::dae::MODE = {1};
  tvk::dae::factor.assign(1, 0.0);
  std::vector<double> y = {0.0}, yp = {0.0}, f0 = {0.0}, wt = {0.0};
  auto J = MatPtr(GetSparseMatrixPtr(1, 1, 0), FreeSparseMatrix);
  int n = 1, ier = -1;
  double t = 0.0, uround = d1mach(), h = 1e30;
  myjac(system_, J.get(), &n, &t, y.data(), yp.data(), f0.data(), &ier, wt.data(), &uround, &h,
        tvk::dae::MODE.data(), tvk::dae::factor.data());
  EXPECT_EQ(ier, 0);
  EXPECT_NEAR(J->dense[0], 3.0, 1e-6);  // -dG/dy, factorised 1x1: itself
}

TEST_F(DaeTest, ProblemsOfDifferentSizesInOneProcess) {
  // The solver's work vectors follow the size of each new problem.
  for (int n : {1, 6, 2, 9}) {
    Model m;
    m.nstates = m.n = n;
    m.residual = [n](double, const double *y, const double *yp, double *g, int *) {
      for (int i = 0; i < n; ++i) g[i] = -(i + 1) * y[i] - yp[i];
    };
    RunOptions o;
    o.tFinal = 1.0;
    o.tolerance = 1e-8;
    Setup(m, std::vector<double>(n, 1.0), o);
    ASSERT_EQ(Run(), 1) << n;
    for (int i = 0; i < n; ++i) EXPECT_NEAR(Y(i), std::exp(-(i + 1.0)), 1e-6) << n << " " << i;
  }
}
}  // namespace

namespace {
using namespace daetest;

TEST_F(DaeTest, RankDiagnosticsNameTheUnsolvableUnknown) {
  // The algebraic equation does not involve its own unknown: the search
  // matrix is rank deficient whatever the pseudo-step.
  Model m;
  m.nstates = 1;
  m.n = 2;
  m.isConstraint = {0, 1};
  m.residual = [](double, const double *y, const double *yp, double *g, int *) {
    g[0] = -y[0] - yp[0];
    g[1] = y[0] - 1.0;
  };
  RunOptions o;
  o.stabilizingOptions = 2;  // diagnostics
  Setup(m, {1.0, 0.0}, o);
  Init();
  const std::string err = Err();
  EXPECT_NE(err.find("\n\nLinearization indicates that the system with\n"), std::string::npos)
      << err;
  EXPECT_NE(err.find("\nThere are 2 states. Rank of Jacobian is 1.\n"), std::string::npos) << err;
  EXPECT_NE(err.find("   Changing the locked/unlocked status of a single\n"), std::string::npos)
      << err;
  EXPECT_NE(err.find("Will try to do run anyway!\n"), std::string::npos) << err;
}
}  // namespace

namespace {
using namespace daetest;

// The choice between the model's per-column function and a full residual
// per column holds for one run only: after the end-of-run calls the next run
// decides again, so that the integrator optimisation switched between two
// runs of one process takes effect in the iteration matrix and in the search
// Jacobian alike.
TEST_F(DaeTest, EachRunChoosesColumnsOrFullResidualsAnew) {
  constexpr int n = 4;
  Model m;
  m.nstates = m.n = n;
  m.residual = [](double, const double *y, const double *yp, double *g, int *) {
    for (int i = 0; i < n; ++i) g[i] = -(i + 1) * y[i] - yp[i];
  };
  m.dependsOn = {{0}, {1}, {2}, {3}};
  const struct {
    bool first, second;  // optimisation disabled in the first and second run
  } cases[] = {{false, true}, {true, false}, {false, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
    Setup(m, {1.0, 2.0, 3.0, 4.0}, RunOptions{});
    tvk::dae::MODE.assign(n, 1);
    for (const bool disabled : {c.first, c.second}) {
      tvk::ResetAdjacentStatics();
      if (disabled) disableintopt_();
      std::vector<double> y = {1.0, 2.0, 3.0, 4.0}, yp(n, 0.0), f0(n), e(n), wt(n, 1e-6), column(n);
      int flag = 1;
      Residual(system_, 0.0, y.data(), yp.data(), f0.data(), &flag);
      m.evaluations = m.columnEvaluations = 0;
      auto J = Mat(n, 0);
      int neq = n, ier = -1, iwork[n + 21] = {};
      iwork[3] = 2;
      double t = 0.0, cj = 10.0, h = 0.1, uround = d1mach();
      ddajac(system_, J.get(), &neq, &t, y.data(), yp.data(), f0.data(), &cj, &h, &ier, wt.data(),
             e.data(), nullptr, iwork, &uround, nullptr);
      ASSERT_EQ(ier, 0);
      GetColumnOfJac(system_, n, 2, 1e-3, 0.0, y.data(), yp.data(), f0.data(), column.data());
      EXPECT_EQ(m.evaluations, disabled ? n + 1 : 0);
      EXPECT_EQ(m.columnEvaluations, disabled ? 0 : n + 1);
      // Either way the matrix is -(i + 1) - cj on the diagonal.
      double x[n] = {1, 1, 1, 1};
      ddaslv(J.get(), &neq, x, iwork);
      for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i], -1.0 / (i + 1 + cj), 1e-6) << i;
      TvkCallAtEnd(0);
    }
  }
  tvk::ResetAdjacentStatics();
}
}  // namespace
