// Linearisation of implicit and explicit models: matrices of linear models
// (exact up to rounding), Jacobians of nonlinear models against their
// analytic derivatives, the perturbation of control variables inside the
// model code, steps and evaluation counts, and the accurate iteration
// matrix of the DAE solver.
#include <cmath>
#include <vector>

#include "tests/runtime/solvers/la_test_models.h"
#include "runtime/solvers/dense_lu.h"

namespace {
using namespace latest;

constexpr double kMark = -1.0e30;

// x: 2 differential states and 1 algebraic variable; control 0 is computed
// by a submodel, control 1 is a fixed variable; 2 observers.
const Mat kE(3, 3, {1.0, 0.5, 0.0, 0.0, 2.0, 0.0, 0.0, 0.0, 0.0});
const Mat kA(3, 3, {-1.0, 2.0, 0.5, 0.3, -4.0, 1.0, 1.0, 1.0, -1.0});
const Mat kB(3, 2, {1.0, 0.0, 0.0, 2.0, 0.5, -1.0});
const Mat kC(2, 3, {1.0, 0.0, 2.0, 0.0, 1.0, 0.0});
const Mat kD(2, 2, {0.0, 1.0, 3.0, 0.0});
const Mat kF(2, 3, {0.5, 0.0, 0.0, 0.0, 0.0, -1.0});

using LinearisationTest = LaFixture;

// The column of a control computed by a submodel (value u0): one ordinary
// evaluation, then pairs at +h and -h (h growing by 4 from its first step)
// that only the submodels after the producer see; the probe before the
// producer sees the mark.
void ExpectPerturbedPairs(const std::vector<Seen> &seen, double u0) {
  ASSERT_GE(seen.size(), 11u);
  EXPECT_EQ(seen[0].flag, 1);
  EXPECT_EQ(seen[0].control, u0);
  double h = u0 * 1e-7 + 1e-8;
  for (int k = 0; k < 5; ++k, h *= 4.0) {
    const Seen &plus = seen[1 + 2 * k], &minus = seen[2 + 2 * k];
    EXPECT_EQ(plus.flag, 5);
    EXPECT_EQ(plus.probe, kMark);
    EXPECT_EQ(plus.control, u0 + h) << k;
    EXPECT_EQ(minus.flag, 5);
    EXPECT_EQ(minus.probe, kMark);
    EXPECT_EQ(minus.control, u0 - h) << k;
  }
}

TEST_F(LinearisationTest, ImplicitLinearModelGivesItsMatrices) {
  for (int sparse : {0, 1}) {
    ImplicitModel model = ImplicitModel::Linear(kE, kA, kB, kC, kD, kF);
    model.produced = {0.7, std::nan("")};
    const Layout L = model.layout;
    MakeImplicit(model, 2);
    Request(L, 2, 1, {});
    std::vector<double> y = {0.3, -2.0, 0.0}, yp = {0.1, 0.0, 0.2};
    const std::vector<double> y0 = y, yp0 = yp;
    SparseMatrix *E = GetSparseMatrixPtr(3, 3, sparse), *A = GetSparseMatrixPtr(3, 3, sparse);
    SparseMatrix *B = GetSparseMatrixPtr(2, 3, sparse), *C = GetSparseMatrixPtr(3, 2, sparse);
    SparseMatrix *D = GetSparseMatrixPtr(2, 2, sparse), *F = GetSparseMatrixPtr(3, 2, sparse);
    // B first: the perturbation of its controls must not leak into E and A.
    model.seen.clear();
    ASSERT_EQ(DComputeB(system_, 3, 3, 2, 1.0, y.data(), yp.data(), B), 1);
    const std::vector<Seen> seenB = model.seen;
    EXPECT_EQ(tvk::GetDaePerturbation().index, L.Control(1));
    EXPECT_EQ(GetVar(L.Control(1)), 0.5);  // the fixed control is restored exactly
    ASSERT_EQ(DComputeE(system_, 3, 3, 1.0, y.data(), yp.data(), 0, E), 1);
    ASSERT_EQ(DComputeA(system_, 3, 3, 1.0, y.data(), yp.data(), 0, A), 1);
    ASSERT_EQ(DComputeC(system_, 3, 2, 3, 1.0, y.data(), yp.data(), C), 1);
    ASSERT_EQ(DComputeD(system_, 3, 2, 2, 1.0, y.data(), yp.data(), D), 1);
    ASSERT_EQ(DComputeF(system_, 3, 2, 3, 1.0, y.data(), yp.data(), F), 1);
    EXPECT_EQ(y, y0);
    EXPECT_EQ(yp, yp0);
    const std::string kind = sparse ? " sparse" : " dense";
    ExpectNear(FromContainer(E), kE, 1e-7, "E" + kind);
    ExpectNear(FromContainer(A), kA, 1e-7, "A" + kind);
    ExpectNear(FromContainer(B), kB, 1e-7, "B" + kind);
    ExpectNear(FromContainer(C), kC, 1e-7, "C" + kind);
    ExpectNear(FromContainer(D), kD, 1e-7, "D" + kind);
    ExpectNear(FromContainer(F), kF, 1e-7, "F" + kind);
    for (SparseMatrix *m : {E, A, B, C, D, F}) FreeSparseMatrix(m);

    ExpectPerturbedPairs(seenB, 0.7);
  }
}

TEST_F(LinearisationTest, ImplicitNonlinearModelMatchesAnalyticDerivatives) {
  ImplicitModel model;
  model.layout = {2, 1, 1};
  model.produced = {1.3};
  model.equations = [](const double *y, const double *yp, const double *u, double *g, double *z) {
    g[0] = -yp[0] * (1.0 + y[1] * y[1]) + std::sin(y[0]) * y[1] + u[0] * u[0];
    g[1] = y[1] - std::exp(0.3 * y[0]) + u[0] * y[0];
    z[0] = y[0] * y[1] + 3.0 * yp[0] + std::cos(u[0]);
  };
  MakeImplicit(model, 1);
  Request(model.layout, 1, 1, {});
  std::vector<double> y = {0.8, 1.7}, yp = {-0.4, 0.0};
  const double u = 1.3;
  SparseMatrix *E = GetSparseMatrixPtr(2, 2, 0), *A = GetSparseMatrixPtr(2, 2, 0),
               *B = GetSparseMatrixPtr(1, 2, 0);
  SparseMatrix *C = GetSparseMatrixPtr(2, 1, 0), *D = GetSparseMatrixPtr(1, 1, 0),
               *F = GetSparseMatrixPtr(2, 1, 0);
  ASSERT_EQ(DComputeE(system_, 2, 2, 0.0, y.data(), yp.data(), 0, E), 1);
  ASSERT_EQ(DComputeA(system_, 2, 2, 0.0, y.data(), yp.data(), 0, A), 1);
  ASSERT_EQ(DComputeB(system_, 2, 2, 1, 0.0, y.data(), yp.data(), B), 1);
  ASSERT_EQ(DComputeC(system_, 2, 1, 2, 0.0, y.data(), yp.data(), C), 1);
  ASSERT_EQ(DComputeD(system_, 2, 1, 1, 0.0, y.data(), yp.data(), D), 1);
  ASSERT_EQ(DComputeF(system_, 2, 1, 2, 0.0, y.data(), yp.data(), F), 1);
  ExpectNear(FromContainer(E), Mat(2, 2, {1.0 + y[1] * y[1], 0.0, 0.0, 0.0}), 1e-8, "E");
  ExpectNear(FromContainer(A),
             Mat(2, 2,
                 {std::cos(y[0]) * y[1], -2.0 * yp[0] * y[1] + std::sin(y[0]),
                  -0.3 * std::exp(0.3 * y[0]) + u, 1.0}),
             1e-8, "A");
  ExpectNear(FromContainer(B), Mat(2, 1, {2.0 * u, y[0]}), 1e-8, "B");
  ExpectNear(FromContainer(C), Mat(1, 2, {y[1], y[0]}), 1e-8, "C");
  ExpectNear(FromContainer(D), Mat(1, 1, {-std::sin(u)}), 1e-8, "D");
  ExpectNear(FromContainer(F), Mat(1, 2, {3.0, 0.0}), 1e-8, "F");
  for (SparseMatrix *m : {E, A, B, C, D, F}) FreeSparseMatrix(m);
}

TEST_F(LinearisationTest, StepsAndEvaluationsOfImplicitColumns) {
  // G0 does not depend on any derivative; G1 = y1 - y1'.
  ImplicitModel model;
  model.layout = {2, 0, 0};
  model.equations = [](const double *y, const double *yp, const double *, double *g, double *) {
    g[0] = 2.0 * y[0] + y[1];
    g[1] = y[1] - yp[1];
  };
  MakeImplicit(model, 2);
  std::vector<double> y = {0.0, -2.0}, yp = {0.0, 0.5};
  SparseMatrix *M = GetSparseMatrixPtr(2, 2, 0);
  // A zero column costs the three tries (6 evaluations), a non-zero one the
  // first try and four Richardson steps (10).
  model.evaluations = 0;
  ASSERT_EQ(DComputeE(system_, 2, 2, 0.0, y.data(), yp.data(), 1, M), 1);
  EXPECT_EQ(model.evaluations, 16);
  ExpectNear(FromContainer(M), Mat(2, 2, {0.0, 0.0, 0.0, 1.0}), 1e-9, "E");
  // The first step of a value 0.0 is 1e-8, of -2.0 it is 2.1e-7.
  model.recordY = true;
  ASSERT_EQ(DComputeA(system_, 2, 2, 0.0, y.data(), yp.data(), 1, M), 1);
  ASSERT_EQ(model.ySeen.size(), 20u);
  EXPECT_EQ(model.ySeen[0][0], 1e-8);
  EXPECT_EQ(model.ySeen[1][0], -1e-8);
  EXPECT_NEAR(model.ySeen[10][1] + 2.0, 2.1e-7, 1e-15);
  EXPECT_NEAR(model.ySeen[11][1] + 2.0, -2.1e-7, 1e-15);
  EXPECT_NEAR(model.ySeen[12][1] + 2.0, 4 * 2.1e-7, 1e-15);
  ExpectNear(FromContainer(M), Mat(2, 2, {2.0, 1.0, 0.0, 1.0}), 1e-9, "A");
  FreeSparseMatrix(M);
}

TEST_F(LinearisationTest, AccurateIterationMatrixIsFactorisedForEveryCj) {
  for (int sparse : {0, 1})
    for (double cj : {0.0, 2.5}) {
      ImplicitModel model =
          ImplicitModel::Linear(kE, kA, Mat(3, 0), Mat(0, 3), Mat(0, 0), Mat(0, 3));
      MakeImplicit(model, 2);
      std::vector<double> y = {1.0, 2.0, 3.0}, yp = {0.5, 0.5, 0.5};
      SparseMatrix *J = GetSparseMatrixPtr(3, 3, sparse);
      const int64_t before = system_->runStats->jacobianEvaluations;
      int info = -1;
      ComputeAccurateJac(system_, J, 0.0, 3, cj, y.data(), yp.data(), &info);
      EXPECT_EQ(info, 0);
      EXPECT_EQ(system_->runStats->jacobianEvaluations, before + 1);
      // J x = b against the direct solve with G_y + cj G_y' = A - cj E.
      std::vector<double> b = {1.0, -2.0, 0.5};
      Mat rhs(3, 1, b);
      Mat G = kA;
      for (size_t k = 0; k < G.v.size(); ++k) G.v[k] -= cj * kE.v[k];
      const Mat x = Solve(G, rhs);
      if (sparse) {
        SparseSolve(J, b.data());
      } else {
        const int n = 3;
        dgesl(J->dense, &n, J->perm, b.data());
      }
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(b[i], x(i, 0), 1e-7) << sparse << " " << cj;
      FreeSparseMatrix(J);
    }
}

// Explicit models.
const Mat kOA(3, 3, {-1.0, 2.0, 0.0, 0.5, -3.0, 1.0, 0.0, 1.0, -2.0});
const Mat kOB(3, 2, {1.0, 0.0, 0.0, -1.0, 2.0, 0.5});
const Mat kOC(2, 3, {1.0, 1.0, 0.0, 0.0, 0.0, 4.0});
const Mat kOD(2, 2, {0.0, 2.0, 1.0, 0.0});

TEST_F(LinearisationTest, ExplicitLinearModelGivesItsMatrices) {
  for (int sparse : {0, 1}) {
    ExplicitModel model = ExplicitModel::Linear(kOA, kOB, kOC, kOD);
    model.produced = {0.7, std::nan("")};
    const Layout L = model.layout;
    MakeExplicit(model);
    Request(L, 3, 0, {});
    std::vector<double> y = {0.3, -2.0, 1.0};
    const std::vector<double> y0 = y;
    SparseMatrix *A = GetSparseMatrixPtr(3, 3, sparse), *B = GetSparseMatrixPtr(2, 3, sparse);
    SparseMatrix *C = GetSparseMatrixPtr(3, 2, sparse), *D = GetSparseMatrixPtr(2, 2, sparse);
    model.seen.clear();
    ASSERT_EQ(LComputeB(system_, 3, 3, 2, 0.0, y.data(), B), 1);
    const std::vector<Seen> seenB = model.seen;
    EXPECT_EQ(tvk::GetOdePerturbation().sign, 1.0);
    EXPECT_EQ(GetVar(L.Control(1)), 0.5);
    ASSERT_EQ(LComputeA(system_, 3, 3, 0.0, y.data(), A), 1);
    ASSERT_EQ(LComputeC(system_, 3, 2, 3, 0.0, y.data(), C), 1);
    ASSERT_EQ(LComputeD(system_, 3, 2, 2, 0.0, y.data(), D), 1);
    EXPECT_EQ(y, y0);
    const std::string kind = sparse ? " sparse" : " dense";
    ExpectNear(FromContainer(A), kOA, 1e-7, "A" + kind);
    ExpectNear(FromContainer(B), kOB, 1e-7, "B" + kind);
    ExpectNear(FromContainer(C), kOC, 1e-7, "C" + kind);
    ExpectNear(FromContainer(D), kOD, 1e-7, "D" + kind);
    for (SparseMatrix *m : {A, B, C, D}) FreeSparseMatrix(m);

    ExpectPerturbedPairs(seenB, 0.7);
    // The fixed control is set directly, with flag 1.
    for (size_t k = 12; k < seenB.size(); ++k) EXPECT_EQ(seenB[k].flag, 1) << k;
  }
}

TEST_F(LinearisationTest, ExplicitNonlinearModelMatchesAnalyticDerivatives) {
  ExplicitModel model;
  model.layout = {2, 1, 1};
  model.produced = {0.4};
  model.equations = [](const double *y, const double *u, double *dy, double *z) {
    dy[0] = y[1];
    dy[1] = -std::sin(y[0]) - 0.2 * y[1] * u[0] + u[0] * u[0];
    z[0] = std::exp(y[0]) * u[0];
  };
  MakeExplicit(model);
  Request(model.layout, 2, 0, {});
  std::vector<double> y = {0.6, -1.1};
  const double u = 0.4;
  SparseMatrix *A = GetSparseMatrixPtr(2, 2, 0), *B = GetSparseMatrixPtr(1, 2, 0);
  SparseMatrix *C = GetSparseMatrixPtr(2, 1, 0), *D = GetSparseMatrixPtr(1, 1, 0);
  ASSERT_EQ(LDoLinearAnalysisOnDemand(system_, 2, 0.0, y.data(), A, B, C, D), 1);
  EXPECT_EQ(islinearization_(), 0);
  ExpectNear(FromContainer(A), Mat(2, 2, {0.0, 1.0, -std::cos(y[0]), -0.2 * u}), 1e-8, "A");
  ExpectNear(FromContainer(B), Mat(2, 1, {0.0, -0.2 * y[1] + 2.0 * u}), 1e-8, "B");
  ExpectNear(FromContainer(C), Mat(1, 2, {std::exp(y[0]) * u, 0.0}), 1e-8, "C");
  ExpectNear(FromContainer(D), Mat(1, 1, {std::exp(y[0])}), 1e-8, "D");
  for (SparseMatrix *m : {A, B, C, D}) FreeSparseMatrix(m);
}

TEST_F(LinearisationTest, ExplicitLinearisationOfFixedStatesAndZeroColumns) {
  // y0' = -y0, y1' = 3 y0 (no derivative depends on y1), z = y1 + 2 u.
  ExplicitModel model =
      ExplicitModel::Linear(Mat(2, 2, {-1.0, 0.0, 3.0, 0.0}), Mat(2, 1, {0.0, 0.0}),
                            Mat(1, 2, {0.0, 1.0}), Mat(1, 1, {2.0}));
  MakeExplicit(model);
  // Only y1 free: A is its 1 x 1 block, a zero column found in 6 evaluations.
  Request(model.layout, 2, 0, {0});
  std::vector<double> y = {1.0, 1.0};
  SparseMatrix *A = GetSparseMatrixPtr(1, 1, 0), *B = GetSparseMatrixPtr(1, 1, 0);
  SparseMatrix *C = GetSparseMatrixPtr(1, 1, 0), *D = GetSparseMatrixPtr(1, 1, 0);
  model.evaluations = 0;
  ASSERT_EQ(LComputeA(system_, 2, 1, 0.0, y.data(), A), 1);
  EXPECT_EQ(model.evaluations, 6);
  EXPECT_EQ(A->dense[0], 0.0);
  ASSERT_EQ(LDoLinearAnalysisOnDemand(system_, 2, 0.0, y.data(), A, B, C, D), 1);
  EXPECT_NEAR(C->dense[0], 1.0, 1e-9);
  EXPECT_NEAR(D->dense[0], 2.0, 1e-9);
  // All states fixed: D alone.
  Request(model.layout, 2, 0, {0, 1});
  D->dense[0] = 0.0;
  A->dense[0] = 42.0;
  model.evaluations = 0;
  ASSERT_EQ(LDoLinearAnalysisOnDemand(system_, 2, 0.0, y.data(), nullptr, nullptr, nullptr, D), 1);
  EXPECT_NEAR(D->dense[0], 2.0, 1e-9);
  EXPECT_EQ(model.evaluations, 11);  // one ordinary evaluation and one column
  for (SparseMatrix *m : {A, B, C, D}) FreeSparseMatrix(m);
}
}  // namespace
