// Matrix container: list invariants, column operations, sparse LU against
// the dense LINPACK-order factorisation, exact rank.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "runtime/solvers/dense_lu.h"
#include "runtime/solvers/eliminate_algebraic.h"
#include "runtime/solvers/sparse_matrix.h"

namespace {
// Tests a column-wise sparse matrix in which rows[c] and values[c] hold the first count[c] entries
// of column c. Matrices are filled entry by entry with SetMatValue or column by column from dense
// arrays with FromDense, then read back through Rows and Vals or checked against dense arithmetic.
// SparseLU turns its matrix into factors, so the factorisation tests keep the dense source and
// give a copy of it to the LINPACK routines. MatPtr frees its matrix at the end of the scope and
// converts to the plain pointer that the library calls take.
struct MatPtr {
  SparseMatrix *m;
  explicit MatPtr(SparseMatrix *p) : m(p) {}
  ~MatPtr() { FreeSparseMatrix(m); }
  SparseMatrix *operator->() { return m; }
  operator SparseMatrix *() { return m; }
};

std::vector<int> Rows(const SparseMatrix *m, int c) {
  return std::vector<int>(m->rows[c], m->rows[c] + m->count[c]);
}
std::vector<double> Vals(const SparseMatrix *m, int c) {
  return std::vector<double>(m->values[c], m->values[c] + m->count[c]);
}

// The dense array is column-major: element (i, j) is a[j * n + i], so the brace lists in the tests
// read column by column. In {1, 2, 2, 4} with n = 2, the first column is (1, 2).
MatPtr FromDense(const std::vector<double> &a, int n) {
  MatPtr m(GetSparseMatrixPtr(n, n, 1));
  for (int j = 0; j < n; ++j) IncludeExpandedColumnToSparseMatrix(m, &a[j * n], j);
  return m;
}

// Scatters random entries over the whole matrix, with no band. The diagonal is always drawn; any
// other entry is drawn when u reaches zeroFraction, so 0.0 gives a full matrix and 0.8 leaves
// about a fifth of the off-diagonal entries. A fixed seed makes each matrix repeatable.
std::vector<double> Banded(int n, unsigned seed, double zeroFraction) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> d(-1.0, 1.0), u(0.0, 1.0);
  std::vector<double> a(n * n, 0.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      if (u(gen) >= zeroFraction || i == j) a[j * n + i] = d(gen);
  return a;
}
}  // namespace

TEST(MatrixContainer, CreationAndInvalidSizes) {
  // A zero dimension yields null in sparse (1) and in dense (0) storage alike.
  EXPECT_EQ(GetSparseMatrixPtr(0, 5, 1), nullptr);
  EXPECT_EQ(GetSparseMatrixPtr(5, 0, 0), nullptr);
  FreeSparseMatrix(nullptr);
  MatPtr d(GetSparseMatrixPtr(3, 2, 0));
  EXPECT_EQ(d->sparse, 0);
  // Dense storage is one block of 3 x 2 = 6 values, zero from the start.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(d->dense[i], 0.0);
  d->dense[4] = 7;
  ResetSparseMatrix(d);
  EXPECT_EQ(d->dense[4], 0.0);
}

TEST(MatrixContainer, SetGetKeepRowsSortedAndRemoveZeros) {
  // The column count comes before the row count: two columns of ten rows, so row 7 is valid while
  // column 7 would not be.
  MatPtr m(GetSparseMatrixPtr(2, 10, 1));
  SetMatValue(m, 7, 0, 7.0);
  SetMatValue(m, 2, 0, 2.0);
  SetMatValue(m, 5, 0, 5.0);
  EXPECT_EQ(Rows(m, 0), (std::vector<int>{2, 5, 7}));
  SetMatValue(m, 5, 0, -5.0);  // overwrite
  EXPECT_EQ(Vals(m, 0), (std::vector<double>{2, -5, 7}));
  EXPECT_EQ(GetMatValue(m, 4, 0), 0.0);
  SetMatValue(m, 4, 0, 0.0);  // missing, nothing changes
  EXPECT_EQ(m->count[0], 3);
  SetMatValue(m, 2, 0, 0.0);  // removes
  EXPECT_EQ(Rows(m, 0), (std::vector<int>{5, 7}));
  SetMatValue(m, 1, 1, std::nan(""));  // NaN is stored
  EXPECT_EQ(m->count[1], 1);
  EXPECT_EQ(sparse_check(m), 1);
  ResetSparseMatrix(m);
  EXPECT_EQ(m->count[0], 0);
  // A reset empties the columns but keeps their space: column 0 once held three entries, so its
  // capacity stays at three or more.
  EXPECT_GE(m->capacity[0], 3);
}

TEST(MatrixContainer, SwapRowsInColumnAllCases) {
  struct Case {
    std::vector<int> rows;
    int r1, r2;
    std::vector<int> outRows;
    std::vector<double> outVals;
    double ret;
  };
  // Values equal to 10 x row before the swap.
  const std::vector<Case> cases = {
      {{}, 1, 3, {}, {}, 0.0},
      {{0, 5}, 1, 3, {0, 5}, {0, 50}, 0.0},                                 // neither stored
      {{1, 3, 6}, 1, 3, {1, 3, 6}, {30, 10, 60}, 30.0},                     // both stored
      {{0, 1, 2, 4, 6}, 1, 5, {0, 2, 4, 5, 6}, {0, 20, 40, 10, 60}, 0.0},   // only r1
      {{0, 2, 4, 5, 6}, 1, 5, {0, 1, 2, 4, 6}, {0, 50, 20, 40, 60}, 50.0},  // only r2
      {{1}, 1, 8, {8}, {10}, 0.0},   // only r1, nothing after
      {{8}, 1, 8, {1}, {80}, 80.0},  // only r2, nothing before
  };
  // The return value is what row r1 holds after the swap, thus the old value of r2, or 0 if r2 was
  // not stored. With only r1 = 1 stored and r2 = 5, the 10 has to move past rows 2 and 4 to keep
  // the list sorted.
  for (const auto &c : cases) {
    MatPtr m(GetSparseMatrixPtr(1, 10, 1));
    // 10 x 0 would be zero and so not stored; row 0 gets 0.5 instead, which is why the value check
    // below skips it.
    for (int r : c.rows) SetMatValue(m, r, 0, r == 0 ? 0.5 : 10.0 * r);
    double ret = SparseSwapRowsInColumn(m, 0, c.r1, c.r2);
    EXPECT_EQ(ret, c.ret);
    EXPECT_EQ(Rows(m, 0), c.outRows);
    auto v = Vals(m, 0);
    for (std::size_t i = 0; i < v.size(); ++i)
      if (c.outRows[i] != 0) {
        EXPECT_EQ(v[i], c.outVals[i]);
      }
  }
}

TEST(MatrixContainer, AddAndSubtractColumns) {
  MatPtr m(GetSparseMatrixPtr(2, 8, 1));
  const double xv[] = {1.0, 0.0, 3.0};
  const int xr[] = {1, 2, 6};
  AddSparseColumns(xv, xr, 3, m, 0, 1.0, 0);  // copies x, zero included
  EXPECT_EQ(Rows(m, 0), (std::vector<int>{1, 2, 6}));
  // Start row limits the update; rows below it stay.
  SetMatValue(m, 0, 1, 4.0);
  SetMatValue(m, 3, 1, 1.0);
  // Factor 2 from row 2 on: x's row 1 is skipped, row 2 adds 2 * 0 as a stored zero, row 3 keeps
  // its 1 and row 6 becomes 2 * 3 = 6.
  AddSparseColumns(xv, xr, 3, m, 1, 2.0, 2);
  EXPECT_EQ(Rows(m, 1), (std::vector<int>{0, 2, 3, 6}));
  EXPECT_EQ(Vals(m, 1), (std::vector<double>{4, 0, 1, 6}));
  // Subtracting a column from itself leaves nothing from the start row on.
  SubtractSparseColumns(m->values[1], m->rows[1], m->count[1], m, 1, 1.0, 1);
  // Row 0 lies before start row 1 and keeps its 4. Rows 2, 3 and 6 go, the stored zero in row 2
  // included, although source and target are the same arrays.
  EXPECT_EQ(Rows(m, 1), (std::vector<int>{0}));
  // Rounding-level cancellation becomes an exact zero and is dropped.
  SetMatValue(m, 4, 1, 1.0 + std::ldexp(1.0, -50));
  const double one[] = {1.0};
  const int r4[] = {4};
  // The difference is 2^-50, about 9e-16, and not zero, so an exact comparison with zero would
  // have kept the entry.
  SubtractSparseColumns(one, r4, 1, m, 1, 1.0, 0);
  EXPECT_EQ(Rows(m, 1), (std::vector<int>{0}));
}

TEST(MatrixContainer, ProductNormAndMultiply) {
  const int n = 3;
  std::vector<double> a = {1, 0, 2, 0, 3, 0, 4, 0, 5}, b = {0, 1, 0, 2, 0, 0, 0, 0, 1};
  MatPtr A = FromDense(a, n), B = FromDense(b, n);
  MatPtr C(GetSparseMatrixPtr(n, n, 1));
  SetMatValue(C, 0, 0, 1.0);
  AddSparseMatrixProduct(A, B, C);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      // The product is added to what C already holds, so the expected sum at (0, 0) starts from
      // the 1 set above.
      double s = (i == 0 && j == 0) ? 1.0 : 0.0;
      for (int k = 0; k < n; ++k) s += a[k * n + i] * b[j * n + k];
      EXPECT_EQ(GetMatValue(C, i, j), s) << i << j;
    }
  const double w[] = {1, 2, 4};
  // max_i w_i sum_j |a_ij| / w_j: row 0: 1*(1/1+4/4)=2, row 1: 2*(3/2)=3, row 2: 4*(2/1+5/4)=13
  EXPECT_DOUBLE_EQ(MatrixNorm(A, w), 13.0);
  MatPtr E(GetSparseMatrixPtr(n, n, 1));
  EXPECT_EQ(MatrixNorm(E, w), 0.0);
  const double x[] = {1, 2, 3};
  double y[3];
  SparseMatVectMultiply(A, x, y);
  // Row 0 of A is (1, 0, 4): 1 * 1 + 4 * 3 = 13.
  EXPECT_EQ(y[0], 13);
  EXPECT_EQ(y[1], 6);
  EXPECT_EQ(y[2], 17);
}

TEST(SparseLU, SameAsDenseLinpackOrder) {
  for (int n : {1, 2, 5, 30, 80}) {
    for (double zf : {0.0, 0.8}) {
      auto a = Banded(n, 7 * n + static_cast<unsigned>(zf * 10), zf);
      MatPtr m = FromDense(a, n);
      int info = -1;
      SparseLU(m, &info);
      std::vector<double> d = a;
      std::vector<int> ip(n);
      int dinfo = -1;
      dgefa(d.data(), &n, ip.data(), &dinfo);
      ASSERT_EQ(dinfo, 0);
      ASSERT_EQ(info, 0) << n;
      EXPECT_EQ(sparse_check(m), 1);
      // perm counts rows from 0 and LINPACK's pivot vector from 1. Equal pivots at each step mean
      // that both factorisations made the same row exchanges.
      for (int k = 0; k < n; ++k) EXPECT_EQ(m->perm[k] + 1, ip[k]) << n << " k=" << k;
      std::vector<double> x(n), b(n, 0.0);
      // Choosing x first and forming b = A x gives a solution known without either solver.
      for (int i = 0; i < n; ++i) x[i] = std::sin(i + 1.0);
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) b[i] += a[j * n + i] * x[j];
      std::vector<double> bd = b;
      SparseSolve(m, b.data());
      dgesl(d.data(), &n, ip.data(), bd.data());
      for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(b[i], x[i], 1e-8);
        // The two solvers must agree more closely than either must match x, since the conditioning
        // of the matrix affects both in the same way.
        EXPECT_NEAR(b[i], bd[i], 1e-10 * (1 + std::fabs(bd[i])));
      }
    }
  }
}

TEST(SparseLU, SingularReports) {
  struct Case {
    std::vector<double> a;
    int n;
    int info;
  };
  // info is 0 on success, otherwise the step, counted from 1, that found no usable pivot. For {1,
  // 2, 2, 4} the pivot 2 leaves 2 - 0.5 * 4 = 0 at step 2.
  const std::vector<Case> cases = {
      {{0}, 1, 1},
      {{1, 0, 0, 0, 0, 0, 0, 0, 1}, 3, 2},  // empty column 1
      {{1, 2, 2, 4}, 2, 2},                 // last diagonal ends up zero
      {{0, 0, 1, 1, 0, 0, 0, 1, 0}, 3, 0},  // needs exchanges only
  };
  for (const auto &c : cases) {
    MatPtr m = FromDense(c.a, c.n);
    int info = -1;
    SparseLU(m, &info);
    EXPECT_EQ(info, c.info);
  }
  // Equal candidate magnitudes: the lower row is the pivot.
  MatPtr t = FromDense({-2, 2, 1, 1}, 2);
  int info;
  SparseLU(t, &info);
  EXPECT_EQ(t->perm[0], 0);
  // A pivot stored as an exact zero (kept by the merge) is singular, not a division.
  MatPtr z(GetSparseMatrixPtr(2, 2, 1));
  const double zv[] = {0.0};
  const int zr[] = {0};
  // SetMatValue would drop a zero, so the merge is used to get one stored on the diagonal.
  AddSparseColumns(zv, zr, 1, z, 0, 1.0, 0);
  SetMatValue(z, 1, 1, 1.0);
  SparseLU(z, &info);
  EXPECT_EQ(info, 1);
}

TEST(SparseLU, ConditionEstimateMatchesDense) {
  for (int n : {3, 12, 60}) {
    auto a = Banded(n, 11 * n, 0.7);
    MatPtr m = FromDense(a, n);
    std::vector<double> z(n), zd(n);
    double rc = 0, rcd = 0;
    int info = -1, infod = -1;
    SparseLUCond(m, &rc, z.data(), &info);
    std::vector<double> d = a;
    std::vector<int> ip(n);
    dgeco(d.data(), n, ip.data(), &rcd, zd.data(), &infod);
    EXPECT_EQ(info, 0);
    // The tolerance scales with the dense estimate, because a reciprocal condition number can be
    // very small.
    EXPECT_NEAR(rc, rcd, 1e-10 * rcd);
  }
}

TEST(SparseRank, ExactRank) {
  struct Case {
    std::vector<double> a;
    int n;
    int rank;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0, 0}, 2, 0},
      {{3}, 1, 1},
      {{1, 1, 1, 1}, 2, 1},
      {{0, 0, 0, 0, 1, 0, 0, 0, 1}, 3, 2},       // zero first column
      {{1, 2, 3, 2, 4, 6, 1, 0, 0}, 3, 2},       // two dependent columns
      {{1e-300, 0, 0, 0, 1, 0, 0, 0, 1}, 3, 3},  // tiny is still full rank
      {{0, 1, 0, 0, 0, 1, 1, 0, 0}, 3, 3},       // permutation
  };
  // Only true dependence may lower the rank: (2, 4, 6) is twice (1, 2, 3) and must cancel, while a
  // lone 1e-300 must still count as a pivot. A threshold relative to the largest entry would fail
  // the latter.
  for (const auto &c : cases) {
    MatPtr m = FromDense(c.a, c.n);
    EXPECT_EQ(SparseGetRank(m), c.rank);
  }
}

TEST(SparseStorageChoice, SetOverridesAndIgnoresOtherValues) {
  int one = 1, two = 2, zero = 0;
  setusesparse_(&one);
  EXPECT_EQ(getusesparse_(), 1);
  setusesparse_(&two);
  // The 2 is neither stored nor treated as "on": the earlier 1 stays until a valid 0 replaces it.
  EXPECT_EQ(getusesparse_(), 1);
  setusesparse_(&zero);
  EXPECT_EQ(getusesparse_(), 0);
}
