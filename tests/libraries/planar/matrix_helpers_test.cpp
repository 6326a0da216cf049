// The Baumgarte term and the dense matrix helpers of the planar library,
// checked against products, identities and hand-computed values.
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/libraries/planar/planar_fixture.h"

namespace {

using planartest::PlanarTest;
using Matrix = std::vector<double>;

// Element (i, j) of a column-major m-row matrix.
double At(const Matrix &a, int m, int i, int j) { return a[size_t(i + m * j)]; }

// The same seed gives the same elements on each run, so a failure can be repeated. `count` is the
// total number of elements, not a dimension.
Matrix Random(int count, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  Matrix a(static_cast<size_t>(count));
  for (double &x : a) x = uniform(generator);
  return a;
}

TEST(MatrixHelpers, BaumgarteTermIsAccelerationPlusDampedAndStiffTerms) {
  double alpha = 5.0, beta = 5.0, position = 0.01, velocity = -0.2, acceleration = 3.0;
  double result = 0.0;
  // Here 2 * alpha = 10 weighs the velocity and beta squared = 25 the position: 3 - 2 + 0.25 =
  // 1.25.
  BaumgardeStab_(&alpha, &beta, &position, &velocity, &acceleration, &result);
  EXPECT_DOUBLE_EQ(result, 3.0 + 10.0 * -0.2 + 25.0 * 0.01);
  // With alpha equal to beta a swap of the two would go unseen. Now 2 * 1.5 = 3 goes with the
  // velocity and 2 * 2 = 4 with the position, giving 2.44.
  alpha = 1.5;
  beta = 2.0;
  BaumgardeStab_(&alpha, &beta, &position, &velocity, &acceleration, &result);
  EXPECT_DOUBLE_EQ(result, 3.0 + 3.0 * -0.2 + 4.0 * 0.01);
}

TEST(MatrixHelpers, InverseTimesMatrixIsTheIdentity) {
  for (int n : {1, 2, 5, 9}) {
    SCOPED_TRACE(n);
    Matrix a = Random(n * n, unsigned(n));
    // Random elements are at most 1 in size, so each diagonal element becomes at least n - 1, no
    // less than the sizes of the others in its row added up.
    for (int i = 0; i < n; ++i) a[size_t(i + n * i)] += double(n);  // well conditioned
    const Matrix original = a;
    // The filler -7 would spoil the product below if matinv_ left an element unwritten.
    Matrix inverse(size_t(n * n), -7.0);
    EXPECT_EQ(matinv_(a.data(), &n, inverse.data()), 0);
    EXPECT_EQ(a, original) << "the matrix itself is not changed";
    Matrix product(size_t(n * n));
    matmul_(a.data(), inverse.data(), product.data(), &n, &n, &n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) EXPECT_NEAR(At(product, n, i, j), i == j ? 1.0 : 0.0, 1e-14);
  }
  // For a single element the inverse 1/2 is exact in binary, so this check needs no tolerance.
  int one = 1;
  double two = 2.0, half = 0.0;
  EXPECT_EQ(matinv_(&two, &one, &half), 0);
  EXPECT_EQ(half, 0.5);
}

TEST(MatrixHelpers, SingularMatrixGivesItsPivotIndexAndAZeroInverse) {
  int n = 3;
  // Column 2 is twice column 1.
  Matrix a = {1, 2, 3, 2, 4, 6, 0, 1, 5};
  // Filled with 7 so that the zeros checked below must have been written by matinv_ itself.
  Matrix inverse(9, 7.0);
  EXPECT_GT(matinv_(a.data(), &n, inverse.data()), 0);
  for (double x : inverse) EXPECT_EQ(x, 0.0);
}

TEST(MatrixHelpers, ProductsAndTransposedProducts) {
  int m = 2, k = 3, p = 2;
  const Matrix a = {1, 4, 2, 5, 3, 6};     // [1 2 3; 4 5 6]
  const Matrix b = {7, 9, 11, 8, 10, 12};  // [7 8; 9 10; 11 12]
  // The old value 100 must vanish, since matmul_ overwrites: the first element is 1*7 + 2*9 + 3*11
  // = 58.
  Matrix c(4, 100.0);
  matmul_(const_cast<double *>(a.data()), const_cast<double *>(b.data()), c.data(), &m, &k, &p);
  EXPECT_EQ(c, (Matrix{58, 139, 64, 154}));
  // `c` must still hold the product from matmul_: adding the same product again doubles it, 58 +
  // 58 = 116.
  matamul_(const_cast<double *>(a.data()), const_cast<double *>(b.data()), c.data(), &m, &k, &p);
  EXPECT_EQ(c, (Matrix{116, 278, 128, 308})) << "matamul_ adds to the old elements";

  Matrix x = {1, -1, 2}, y(2), z(3);
  // `x` has one element per column and `y` one per row: 1 - 2 + 6 = 5 and 4 - 5 + 12 = 11.
  matvect_(const_cast<double *>(a.data()), x.data(), y.data(), &m, &k);
  EXPECT_EQ(y, (Matrix{5, 11}));
  Matrix w = {1, -1};
  // The transposed product takes one element per row and gives one per column: 1 - 4, 2 - 5 and 3
  // - 6 are all -3.
  mattransvect_(const_cast<double *>(a.data()), w.data(), z.data(), &m, &k);
  EXPECT_EQ(z, (Matrix{-3, -3, -3}));
}

TEST(MatrixHelpers, TransposeInPlaceAndByCopy) {
  int m = 2, n = 3;
  Matrix a = {1, 2, 3, 4, 5, 6};
  Matrix copy(6, 0.0);
  // The copy comes first because mattranspose_ then overwrites `a`. Stored by columns, `a` is [1 3
  // 5; 2 4 6], so its transpose has the columns 1 3 5 and 2 4 6.
  EXPECT_EQ(mattransposecpy_(a.data(), &m, &n, copy.data()), 1);
  EXPECT_EQ(copy, (Matrix{1, 3, 5, 2, 4, 6}));
  EXPECT_EQ(mattranspose_(a.data(), &m, &n), 1);
  EXPECT_EQ(a, (Matrix{1, 3, 5, 2, 4, 6}));
  int zero = 0;
  Matrix untouched = {9, 9};
  // A zero dimension, whether rows or columns, is answered with 0 instead of 1, and the source
  // stays as it was.
  EXPECT_EQ(mattranspose_(untouched.data(), &zero, &n), 0);
  EXPECT_EQ(mattransposecpy_(untouched.data(), &m, &zero, copy.data()), 0);
  EXPECT_EQ(untouched, (Matrix{9, 9}));
}

TEST(MatrixHelpers, SumsDifferencesAndScaledSums) {
  for (int count : {1, 5, 7, 12}) {
    SCOPED_TRACE(count);
    int m = 1;
    const Matrix a = Random(count, 1), b = Random(count, 2);
    Matrix c(static_cast<size_t>(count));
    double plus = 1.0, minus = -1.0, two = 2.0;
    matasum_(const_cast<double *>(a.data()), const_cast<double *>(b.data()), &plus, &m, &count,
             c.data());
    // Exact comparison holds because the expected value uses the same rounded operation. In the
    // scaled sum below, doubling is exact, so only the addition rounds.
    for (int i = 0; i < count; ++i) EXPECT_EQ(c[size_t(i)], a[size_t(i)] + b[size_t(i)]);
    matasum_(const_cast<double *>(a.data()), const_cast<double *>(b.data()), &minus, &m, &count,
             c.data());
    for (int i = 0; i < count; ++i) EXPECT_EQ(c[size_t(i)], a[size_t(i)] - b[size_t(i)]);
    matasum_(const_cast<double *>(a.data()), const_cast<double *>(b.data()), &two, &m, &count,
             c.data());
    for (int i = 0; i < count; ++i) EXPECT_EQ(c[size_t(i)], a[size_t(i)] + 2.0 * b[size_t(i)]);
    arraymult_(const_cast<double *>(a.data()), const_cast<double *>(b.data()), &count, c.data());
    for (int i = 0; i < count; ++i) EXPECT_EQ(c[size_t(i)], a[size_t(i)] * b[size_t(i)]);
    arraydiv_(const_cast<double *>(a.data()), const_cast<double *>(b.data()), &count, c.data());
    for (int i = 0; i < count; ++i) EXPECT_EQ(c[size_t(i)], a[size_t(i)] / b[size_t(i)]);
  }
}

TEST(MatrixHelpers, VectorsNormsAndZeros) {
  Matrix v = {3, 4};
  int two = 2, none = 0;
  EXPECT_EQ(vectnorm_(v.data(), &two), 5.0);
  EXPECT_EQ(vectnorm_(v.data(), &none), 0.0);
  Matrix ex = {1, 0, 0}, ey = {0, 1, 0}, c(3);
  crossproduct_(ex.data(), ey.data(), c.data());
  EXPECT_EQ(c, (Matrix{0, 0, 1}));
  Matrix a = {2, 0, 0}, b = {0, 3, 0};
  // The cross product of these vectors is (0, 0, 6); normalvect_ scales it to length 1.
  normalvect_(a.data(), b.data(), c.data());
  EXPECT_EQ(c, (Matrix{0, 0, 1}));
  Matrix parallel = {4, 0, 0};
  // Parallel vectors have a zero cross product, which has no direction; the result is the zero
  // vector rather than NaN from 0/0.
  normalvect_(a.data(), parallel.data(), c.data());
  EXPECT_EQ(c, (Matrix{0, 0, 0}));
  int three = 3;
  Matrix withNaN = {1, std::numeric_limits<double>::quiet_NaN(), 2};
  EXPECT_EQ(containzero_(withNaN.data(), &three), 0);
  // Negative zero compares equal to zero and so counts, while the NaN above does not.
  Matrix withZero = {1, -0.0, 2};
  EXPECT_EQ(containzero_(withZero.data(), &three), 1);
}

TEST(MatrixHelpers, PrintsRowByRow) {
  tvktest::CapturedText() = {};
  tvkInstallFprintf(tvktest::CaptureHook);
  int m = 2, n = 2;
  // Stored by columns, so the printed rows are 1 2 and 3 4.
  Matrix a = {1, 3, 2, 4};
  printmat_(a.data(), &m, &n);
  // The hook is global, so it is put back before the check, which may itself fail.
  tvkInstallFprintf(vfprintf);
  EXPECT_EQ(tvktest::CapturedText().out,
            "\t------\n\t1.000000 \t2.000000 \n\t3.000000 \t4.000000 \n");
}

class MatrixFile : public PlanarTest {};

TEST_F(MatrixFile, ReadsAMatrixColumnByColumnWithAnySeparator) {
  // The line starting with # is not read as a matrix row, and the two data rows mix semicolon,
  // comma, bar and spaces.
  WriteFile("m.txt", "# Table format: XY\n1; 2, 3\n4 | 5 6\n");
  int m = 2, n = 3;
  Matrix a(6, 0.0);
  EXPECT_EQ(matread_(Path("m.txt").c_str(), &m, &n, a.data()), 1) << Err();
  EXPECT_EQ(a, (Matrix{1, 4, 2, 5, 3, 6}));
  EXPECT_EQ(Err(), "");
}

TEST_F(MatrixFile, WrongSizesPrintBothMessagesAndLeaveTheMatrix) {
  WriteFile("m.txt", "1 2 3\n4 5 6\n");
  const std::string name = Path("m.txt");
  // The file is 2 by 3 and the request 3 by 2. Both have six elements, so a check of the total
  // alone would miss the mismatch.
  int m = 3, n = 2;
  Matrix a(6, -1.0);
  EXPECT_EQ(matread_(name.c_str(), &m, &n, a.data()), 0);
  EXPECT_EQ(Err(), "\nWrong number of rows (2 instead of 3) in file '" + name +
                       "'.\n\nWrong number of columns (3 instead of 2) in file '" + name + "'.\n");
  EXPECT_EQ(a, Matrix(6, -1.0));
  // Without this the messages of the failed read above would still be in Err() for the next check.
  ClearCaptured();
  EXPECT_EQ(matread_(Path("missing.txt").c_str(), &m, &n, a.data()), 0);
  EXPECT_TRUE(planartest::InOrder(
      Err(), {"\nError while reading matrix file '" + Path("missing.txt") + "'.\n"}));
}

}  // namespace
