// Elimination of the algebraic part: index of nilpotency of DAEs of known
// index, the explicit form checked on consistent trajectories of the DAE
// (x' and z from the explicit form equal those of the DAE), dense and sparse
// variants, pivot choice, failures, and the exact sparse rank.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "tests/runtime/solvers/la_test_models.h"

namespace {
using namespace latest;
using tvktest::CapturedText;

// A linear DAE E x' = A x + B u, z = C x + D u + F x' and a consistent
// point of it: x, x' and the input with its first three derivatives.
struct Point {
  std::vector<double> x, xp;
  std::array<double, 4> u;  // u, u', u'', u'''
};
struct Dae {
  std::string name;
  Mat E, A, B, C, D, F;
  int index;
  // A consistent point for the input polynomial with coefficients c at t.
  std::function<Point(const std::vector<double> &c, double t, double free)> point;
};

std::array<double, 4> Polynomial(const std::vector<double> &c, double t) {
  std::array<double, 4> d{};
  for (int k = 0; k < 4; ++k)
    for (size_t p = k; p < c.size(); ++p) {
      double f = c[p];
      for (size_t q = p; q > p - k; --q) f *= static_cast<double>(q);
      d[k] += f * std::pow(t, static_cast<double>(p - k));
    }
  return d;
}

std::vector<Dae> Examples() {
  std::vector<Dae> list;
  // Regular E with row and column exchanges needed.
  {
    Mat E(3, 3, {0.0, 2.0, 1.0, 3.0, 0.0, 0.0, 1.0, 1.0, 4.0});
    Mat A(3, 3, {-1.0, 0.5, 0.0, 1.0, -2.0, 1.0, 0.0, 0.3, -1.0});
    Mat B(3, 1, {1.0, 0.0, -1.0});
    list.push_back({"index 0", E, A, B, Mat(1, 3, {1.0, 0.0, 1.0}), Mat(1, 1, {2.0}),
                    Mat(1, 3, {0.0, 1.0, 0.0}), 0,
                    [E, A, B](const std::vector<double> &c, double t, double free) {
                      Point p;
                      p.u = Polynomial(c, t);
                      p.x = {free, 0.5 * free + 1.0, -free};
                      Mat rhs(3, 1);
                      for (int r = 0; r < 3; ++r) {
                        for (int k = 0; k < 3; ++k) rhs(r, 0) += A(r, k) * p.x[k];
                        rhs(r, 0) += B(r, 0) * p.u[0];
                      }
                      p.xp = Solve(E, rhs).v;
                      return p;
                    }});
  }
  // x1' = -x1 + x2 + u, 0 = x2 - 2 x1 - u; z = x2 + x1'.
  list.push_back({"index 1", Mat(2, 2, {1.0, 0.0, 0.0, 0.0}), Mat(2, 2, {-1.0, 1.0, -2.0, 1.0}),
                  Mat(2, 1, {1.0, -1.0}), Mat(1, 2, {0.0, 1.0}), Mat(1, 1, {0.0}),
                  Mat(1, 2, {1.0, 0.0}), 1,
                  [](const std::vector<double> &c, double t, double free) {
                    Point p;
                    p.u = Polynomial(c, t);
                    const double x1 = free, x2 = 2.0 * x1 + p.u[0];
                    const double x1p = -x1 + x2 + p.u[0];
                    p.x = {x1, x2};
                    p.xp = {x1p, 2.0 * x1p + p.u[1]};
                    return p;
                  }});
  // x1' = x2, 0 = x1 - u; z = x2 + 3 x1'.
  list.push_back({"index 2", Mat(2, 2, {1.0, 0.0, 0.0, 0.0}), Mat(2, 2, {0.0, 1.0, 1.0, 0.0}),
                  Mat(2, 1, {0.0, -1.0}), Mat(1, 2, {0.0, 1.0}), Mat(1, 1, {0.0}),
                  Mat(1, 2, {3.0, 0.0}), 2, [](const std::vector<double> &c, double t, double) {
                    Point p;
                    p.u = Polynomial(c, t);
                    p.x = {p.u[0], p.u[1]};
                    p.xp = {p.u[1], p.u[2]};
                    return p;
                  }});
  // x1' = x2, x2' = x3, 0 = x1 - u; z = 0.5 x1 + x3 + u - x2'.
  list.push_back({"index 3", Mat(3, 3, {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0}),
                  Mat(3, 3, {0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0}),
                  Mat(3, 1, {0.0, 0.0, -1.0}), Mat(1, 3, {0.5, 0.0, 1.0}), Mat(1, 1, {1.0}),
                  Mat(1, 3, {0.0, -1.0, 0.0}), 3,
                  [](const std::vector<double> &c, double t, double) {
                    Point p;
                    p.u = Polynomial(c, t);
                    p.x = {p.u[0], p.u[1], p.u[2]};
                    p.xp = {p.u[1], p.u[2], p.u[3]};
                    return p;
                  }});
  return list;
}

struct Reduced {
  int ok = 0, index = 0;
  Mat A, B, C, D;
  std::array<SparseMatrix *, 3> Bk{}, Dk{};
  std::array<Mat, 3> BkM, DkM;
};

Reduced Reduce(const Dae &d, int sparse) {
  SparseMatrix *E = Container(d.E, sparse), *A = Container(d.A, sparse),
               *B = Container(d.B, sparse);
  SparseMatrix *C = Container(d.C, sparse), *D = Container(d.D, sparse),
               *F = Container(d.F, sparse);
  Reduced r;
  auto &b = r.Bk;
  auto &dd = r.Dk;
  r.ok = (sparse ? AttemptSparseReduction : AttemptReduction)(&r.index, E, A, B, C, D, F, &b[0],
                                                              &b[1], &b[2], &dd[0], &dd[1], &dd[2]);
  if (r.ok)
    (sparse ? SparseReconstructCandD : ReconstructCandD)(A, B, b[0], b[1], b[2], C, D, dd[0], dd[1],
                                                         dd[2], F);
  r.A = FromContainer(A);
  r.B = FromContainer(B);
  r.C = FromContainer(C);
  r.D = FromContainer(D);
  for (int k = 0; k < 3; ++k) {
    if (b[k]) r.BkM[k] = FromContainer(b[k]);
    if (dd[k]) r.DkM[k] = FromContainer(dd[k]);
  }
  for (SparseMatrix *m : {E, A, B, C, D, F, b[0], b[1], b[2], dd[0], dd[1], dd[2]})
    FreeSparseMatrix(m);
  return r;
}

// x' and z of the explicit form at a consistent point equal the DAE's.
void ExpectConsistent(const Dae &d, const Reduced &r, const std::string &what) {
  const std::vector<std::vector<double>> inputs = {{1.0, -0.5, 0.25, 0.3, -0.1},
                                                   {0.2, 1.0, -2.0, 0.7, 0.05},
                                                   {-1.0, 0.0, 0.5, -0.4, 0.9},
                                                   {0.0, 0.3, 0.0, 1.0, -0.6}};
  const int s = d.E.rows;
  for (size_t k = 0; k < inputs.size(); ++k) {
    const Point p = d.point(inputs[k], 0.4, 0.3 + 0.2 * static_cast<double>(k));
    for (int i = 0; i < s; ++i) {
      double xp = r.B(i, 0) * p.u[0];
      for (int j = 0; j < s; ++j) xp += r.A(i, j) * p.x[j];
      for (int m = 0; m < 3; ++m)
        if (r.Bk[m]) xp += r.BkM[m](i, 0) * p.u[m + 1];
      EXPECT_NEAR(xp, p.xp[i], 1e-10) << what << " x'" << i << " input " << k;
    }
    double zTrue = d.D(0, 0) * p.u[0], zReduced = r.D(0, 0) * p.u[0];
    for (int j = 0; j < s; ++j) {
      zTrue += d.C(0, j) * p.x[j] + d.F(0, j) * p.xp[j];
      zReduced += r.C(0, j) * p.x[j];
    }
    for (int m = 0; m < 3; ++m)
      if (r.Dk[m]) zReduced += r.DkM[m](0, 0) * p.u[m + 1];
    EXPECT_NEAR(zReduced, zTrue, 1e-10) << what << " z input " << k;
  }
}

TEST(Elimination, IndexOfNilpotencyAndExplicitFormOfKnownDaes) {
  for (const Dae &d : Examples())
    for (int sparse : {0, 1}) {
      const std::string what = d.name + (sparse ? " sparse" : " dense");
      const Reduced r = Reduce(d, sparse);
      ASSERT_EQ(r.ok, 1) << what;
      EXPECT_EQ(r.index, d.index) << what;
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(r.Bk[k] != nullptr, k < d.index) << what << " B" << k + 1;
        EXPECT_EQ(r.Dk[k] != nullptr, k < d.index) << what << " D" << k + 1;
      }
      ExpectConsistent(d, r, what);
    }
}

TEST(Elimination, RegularDescriptorMatrixGivesItsInverseInModelOrder) {
  const Dae d = Examples()[0];
  const Mat A = Solve(d.E, d.A), B = Solve(d.E, d.B);
  for (int sparse : {0, 1}) {
    const Reduced r = Reduce(d, sparse);
    ASSERT_EQ(r.ok, 1);
    ExpectNear(r.A, A, 1e-13, sparse ? "A sparse" : "A dense");
    ExpectNear(r.B, B, 1e-13, sparse ? "B sparse" : "B dense");
    ExpectNear(r.C, Add(d.C, Mul(d.F, A)), 1e-13, "C");
    ExpectNear(r.D, Add(d.D, Mul(d.F, B)), 1e-13, "D");
  }
}

TEST(Elimination, FullPivotingTakesTheFirstLargestByColumnThenRow) {
  // Equal magnitudes: the lowest column wins, then the lowest row.
  const struct {
    Mat E;
    int row;  // row moved to 0
    std::vector<int> perm;
  } cases[] = {{Mat(2, 2, {0.0, 2.0, 2.0, 2.0}), 1, {0, 1}},
               {Mat(2, 2, {0.0, 5.0, 1.0, 0.0}), 0, {1, 0}},
               {Mat(2, 2, {0.0, 0.0, 0.0, -3.0}), 1, {1, 0}}};
  for (const auto &c : cases)
    for (int sparse : {0, 1}) {
      SparseMatrix *E = Container(c.E, sparse);
      SparseMatrix *A = Container(Mat(2, 2, {1.0, 2.0, 3.0, 4.0}), sparse);
      E->perm[0] = 0;
      E->perm[1] = 1;
      double pivot = 0.0;
      (sparse ? DoSparseFullPivoting : DoFullPivoting)(0, &pivot, E, A, nullptr, nullptr, nullptr,
                                                       nullptr);
      EXPECT_GT(pivot, 0.0);
      EXPECT_EQ(std::vector<int>(E->perm, E->perm + 2), c.perm) << sparse;
      EXPECT_EQ(std::fabs(Element(E, 0, 0)), pivot) << sparse;
      // A's rows follow E's rows; its columns never move.
      EXPECT_EQ(Element(A, 0, 0), c.row == 0 ? 1.0 : 3.0) << sparse;
      EXPECT_EQ(Element(A, 0, 1), c.row == 0 ? 2.0 : 4.0) << sparse;
      FreeSparseMatrix(E);
      FreeSparseMatrix(A);
    }
}

class EliminationFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    CapturedText() = {};
    tvkInstallFprintf(tvktest::CaptureHook);
  }
  void TearDown() override { tvkInstallFprintf(vfprintf); }
};

constexpr const char *kNoStorage =
    "\n\nUnable to complete linearization.\nWas not able to reduce implicit system.\n";
constexpr const char *kOnlyZeros =
    "\n\nUnable to complete linearization.\n\n\nWas not able to reduce implicit system.\n";

TEST_F(EliminationFailure, AlgebraicRowWithoutAnyTerm) {
  // 0 = 0 * x + b u: the dense variant moves only zeros of A and gives up;
  // the sparse one moves the input terms along, until they have moved out
  // (the fourth pass) or, with outputs, no derivative order is left.
  const Mat E(2, 2, {1.0, 0.0, 0.0, 0.0}), A(2, 2, {-1.0, 0.0, 0.0, 0.0});
  const struct {
    Mat B, C;
    int sparse;
    const char *message;
    int index;
  } cases[] = {{Mat(2, 0), Mat(0, 2), 0, kOnlyZeros, 1},
               {Mat(2, 0), Mat(0, 2), 1, kOnlyZeros, 1},
               {Mat(2, 1, {0.0, 1.0}), Mat(0, 2), 0, kOnlyZeros, 1},
               {Mat(2, 1, {0.0, 1.0}), Mat(0, 2), 1, kOnlyZeros, 4},
               {Mat(2, 1, {0.0, 1.0}), Mat(1, 2, {1.0, 0.0}), 1, kNoStorage, 4}};
  for (const auto &c : cases) {
    CapturedText() = {};
    Dae d{"", E, A, c.B, c.C, Mat(c.C.rows, c.B.cols), Mat(c.C.rows, 2), 0, nullptr};
    const Reduced r = Reduce(d, c.sparse);
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.index, c.index);
    EXPECT_EQ(CapturedText().err, c.message) << c.sparse << " " << c.index;
  }
}

// x1' = x2, ..., x(k-1)' = xk, 0 = x1 - u: a DAE of index k.
Dae Chain(int k, bool input, bool output) {
  Mat E(k, k), A(k, k), B(k, input ? 1 : 0), C(output ? 1 : 0, k);
  for (int i = 0; i + 1 < k; ++i) {
    E(i, i) = 1.0;
    A(i, i + 1) = 1.0;
  }
  A(k - 1, 0) = 1.0;
  if (input) B(k - 1, 0) = -1.0;
  if (output) C(0, 0) = 1.0;
  return {"chain", E, A, B, C, Mat(C.rows, B.cols), Mat(C.rows, k), k, nullptr};
}

TEST_F(EliminationFailure, DerivativeOrdersBeyondTheThird) {
  const struct {
    int k;
    bool input, output;
    int ok;
    const char *message;
  } cases[] = {
      {4, true, true, 0, kNoStorage},  // a fourth pass with inputs and outputs
      {4, true, false, 1, ""},         // runs without a matrix of its own
      {6, false, true, 1, ""},
      {7, false, true, 0, kNoStorage},  // the seventh pass always fails
      {7, true, false, 0, kNoStorage},
  };
  for (const auto &c : cases)
    for (int sparse : {0, 1}) {
      CapturedText() = {};
      const Reduced r = Reduce(Chain(c.k, c.input, c.output), sparse);
      EXPECT_EQ(r.ok, c.ok) << c.k << " " << sparse;
      EXPECT_EQ(r.index, c.k) << c.k << " " << sparse;
      EXPECT_EQ(CapturedText().err, c.message) << c.k << " " << sparse;
      EXPECT_EQ(r.Bk[2] != nullptr, c.input) << c.k << " " << sparse;
    }
}

TEST(SparseRank, ExactRankOfSmallMatrices) {
  const struct {
    Mat m;
    int rank;
  } cases[] = {
      {Mat(3, 3), 0},
      {Mat(1, 1, {2.0}), 1},
      {Mat(1, 1, {0.0}), 0},
      {Mat(2, 2, {1.0, 1.0, 1.0, 1.0}), 1},
      {Mat(3, 3, {0.0, 0.0, 1.0, 0.0, 2.0, 0.0, 3.0, 0.0, 0.0}), 3},
      {Mat(4, 4, {2.0, 0.0, 4.0, 0.0, 0.0, 4.0, 0.0, 8.0, 1.0, 2.0, 2.0, 4.0, 0.0, 0.0, 0.0, 1.0}),
       3},
      {Mat(4, 4, {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 2.0, 0.0, 0.0, 2.0, 4.0, 0.0, 0.0, 0.0, 0.0, 5.0}),
       2}};
  for (const auto &c : cases) {
    SparseMatrix *m = Container(c.m, 1);
    EXPECT_EQ(SparseGetRank(m), c.rank) << c.m.rows << " " << c.rank;
    FreeSparseMatrix(m);
  }
}
}  // namespace
