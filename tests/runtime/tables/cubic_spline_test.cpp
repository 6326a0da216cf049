// 1-D cubic splines against another implementation, and the tridiagonal
// solvers against a dense solve.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "runtime/tables/cubic_spline.h"
#include "tests/runtime/tables/tables_test_support.h"

// Checks cubic splines against stored reference values and hand-worked cases, and the two
// tridiagonal solvers against LAPACK's dgesv on the same systems written out in full. Make creates
// a spline and returns its integer handle, or -1 on refusal; S, D and D2 take that handle and give
// value, slope and second derivative. Splines live in the library until freed, and a freed handle
// can be given out again, so the order of creating and freeing matters where a test expects a
// certain index. The evaluation mode set through the fixture decides whether getsp2_ may move to
// another interval.
extern "C" void dgesv_(const int *n, const int *nrhs, double *a, const int *lda, int *ipiv,
                       double *b, const int *ldb, int *info);

namespace tables_test {
namespace {

using CubicSplines = TablesTest;

// End code 1 is a natural end, 2 takes the given slope, and 3 on the left makes the spline cyclic.
// Extrapolation 0 continues the end cubic and 1 goes on in a straight line. The vectors are copies
// that end with this call, so later evaluations rest on what splinit_ kept.
int Make(std::vector<double> x, std::vector<double> y, int leftEnd, double leftSlope, int rightEnd,
         double rightSlope, int leftExt = 0, int rightExt = 0) {
  int n = static_cast<int>(x.size());
  return splinit_(&n, x.data(), y.data(), &leftEnd, &leftSlope, &rightEnd, &rightSlope, &leftExt,
                  &rightExt);
}
double S(int h, double x) { return getspl_(&h, &x); }
double D(int h, double x) { return getspd_(&h, &x); }
// A negative memory means that no interval has been chosen yet, so each call takes it from the
// search and none carries over to the next.
double D2(int h, double x) {
  int memory = -1;
  return getsp2_(&h, &x, &memory);
}

// Reference values from scipy 1.10 (CubicSpline, extrapolation continuing the
// end cubics), produced once with /usr/bin/python3:
//   import numpy as np; from scipy.interpolate import CubicSpline
//   x = np.array([0, 0.5, 1.3, 2.0, 3.1, 4.0])
//   y = np.array([1.0, 0.2, -0.7, 0.4, 1.5, 0.9]); yp = y.copy(); yp[-1] = 1.0
//   u = np.array([-0.4, 0.25, 0.9, 1.3, 1.75, 2.6, 3.5, 4.0, 4.6])
//   for cs in (CubicSpline(x, y, bc_type='natural'),
//              CubicSpline(x, y, bc_type=((1, 0.5), (1, -1.2))),
//              CubicSpline(x, yp, bc_type='periodic', extrapolate='periodic')):
//       for nu in (0, 1, 2): print(list(cs(u, nu)))
const std::vector<double> kX{0, 0.5, 1.3, 2.0, 3.1, 4.0};
const std::vector<double> kY{1.0, 0.2, -0.7, 0.4, 1.5, 0.9};
// The points cover both sides outside the data (-0.4 and 4.6), an inner knot (1.3), the last knot
// (4.0) and the inside of intervals.
const std::vector<double> kU{-0.4, 0.25, 0.9, 1.3, 1.75, 2.6, 3.5, 4.0, 4.6};
// Three parallel lists: entry k of each belongs to the point kU[k].
struct Reference {
  std::vector<double> value, first, second;
};
const Reference kNatural{
    {1.6312633200450013, 0.611375885358072, -0.45802509966249383, -0.7, -0.0986141799432354,
     1.2685618789209503, 1.3420826060187903, 0.8999999999999999, 0.39513462991045256},
    {-1.6558176774902749, -1.5848321528559042, -1.3468913605798511, 0.35890821947217244,
     1.9574684266763238, 0.9392507682853244, -0.6899700822421216, -0.9812627769353093,
     -0.5618012965771197},
    {0.5824453303332858, -0.36402833145829927, 2.6003137457811736, 5.928684154478942,
     1.176027877539509, -1.8095934558678728, -1.1651707787727505, 0.0, 1.3982049345272989}};
const Reference kClamped{
    {-0.6312162307743467, 0.7801197666260474, -0.5412880849303906, -0.7, -0.08179465078859655,
     1.249032197915159, 1.3729794783821638, 0.9000000000000001, 0.08075584993035267},
    {8.499654743621008, -1.92952093349581, -1.2247620793175966, 0.5309645832871467,
     1.9034950716047838, 0.943760994315554, -0.6390988472028755, -1.1999999999999997,
     -1.4547543780563696},
    {-26.32593878217207, -5.763832532033519, 3.6411010616298825, 5.137532251393834,
     0.9626032522401102, -1.6780624707370182, -1.4387167035489299, -0.804887907639567,
     -0.044293352548332}};
const Reference kPeriodic{
    {1.3820344275325005, 0.6324001256025336, -0.4695871423049871, -0.7, -0.09204882719242502,
     1.2352039955153884, 1.4369202022935084, 1.0, 0.018846595650148526},
    {-0.6287638502652213, -1.627016230713036, -1.3338835840653693, 0.3907028796556755,
     1.9490311254524169, 0.9156292405143716, -0.46928653535221665, -1.2867665337536593,
     -1.8048443195987602},
    {-1.604819861048255, -1.0368040192810746, 2.74483927881234, 5.8780930397928834,
     1.0478102748593008, -1.5640470183378106, -1.5847264372118344, -1.6851935563939398,
     0.3948989580769293}};

void Compare(int h, const Reference &ref, bool second, double tol) {
  for (std::size_t k = 0; k < kU.size(); ++k) {
    EXPECT_NEAR(S(h, kU[k]), ref.value[k], tol) << "x = " << kU[k];
    EXPECT_NEAR(D(h, kU[k]), ref.first[k], tol) << "x = " << kU[k];
    // Cyclic splines must pass false here, since getsp2_ ends the program for them. Second
    // derivatives get ten times the tolerance because they are larger and lose more digits.
    if (second) {
      EXPECT_NEAR(D2(h, kU[k]), ref.second[k], 10 * tol) << "x = " << kU[k];
    }
  }
}

TEST_F(CubicSplines, NaturalClampedAndCyclicAgainstReference) {
  Compare(Make(kX, kY, 1, 0, 1, 0), kNatural, true, 1e-13);
  Compare(Make(kX, kY, 2, 0.5, 2, -1.2), kClamped, true, 1e-13);
  std::vector<double> yp = kY;
  // A cyclic spline is refused unless the first and last y-values are equal, so the final 0.9
  // becomes 1.0 like the first.
  yp.back() = 1.0;
  // The cyclic system is solved by a fixed number of sweeps.
  Compare(Make(kX, yp, 3, 0, 99, 0), kPeriodic, false, 1e-9);
}

TEST_F(CubicSplines, StraightExtrapolation) {
  int h = Make(kX, kY, 1, 0, 1, 0, 1, 1);
  const double left = -1.539328611423617, right = -0.9812627769353093;  // scipy slopes at 0 and 4
  // The line gives 1.0 + 0.4 * 1.5393 = 1.6157, clearly apart from the 1.6313 of the continued
  // cubic in kNatural, so the two modes cannot be confused.
  EXPECT_NEAR(S(h, -0.4), 1.0 - 0.4 * left, 1e-13);
  EXPECT_NEAR(D(h, -0.4), left, 1e-13);
  EXPECT_NEAR(S(h, 4.6), 0.9 + 0.6 * right, 1e-13);
  EXPECT_NEAR(D(h, 7.0), right, 1e-13);
  // On the straight parts the second derivative is 0, also at the clamped or natural end's outer
  // side.
  EXPECT_EQ(D2(h, -0.4), 0.0);
  EXPECT_EQ(D2(h, 4.6), 0.0);
  // Given end slopes are reproduced.
  int c = Make(kX, kY, 2, 0.5, 2, -1.2);
  EXPECT_NEAR(D(c, 0.0), 0.5, 1e-13);
  EXPECT_NEAR(D(c, 4.0), -1.2, 1e-13);
}

TEST_F(CubicSplines, SmallCases) {
  // Three points, natural ends: M1 = 6 (s1 - s0) / (2 (h0 + h1)) = -3 for (0,0), (1,1), (2,0).
  int three = Make({0, 1, 2}, {0, 1, 0}, 1, 0, 1, 0);
  EXPECT_DOUBLE_EQ(S(three, 1), 1.0);
  EXPECT_DOUBLE_EQ(D2(three, 1), -3.0);
  EXPECT_DOUBLE_EQ(D2(three, 0), 0.0);
  EXPECT_DOUBLE_EQ(S(three, 0.5), 0.5 * 1 + (0.5 * (0.25 - 1)) / 6 * -3);  // 0.6875
  // Points on a line give the line everywhere, in both extrapolation modes.
  for (int ext : {0, 1}) {
    int line = Make({-1, 0.5, 2, 3}, {-1, 2, 5, 7}, 1, 0, 1, 0, ext, ext);
    // -3.0 and 6.0 lie outside the data. With all second derivatives zero the end cubic is itself
    // the line, so both modes must agree there.
    for (double x : {-3.0, -0.2, 1.1, 2.5, 6.0}) {
      EXPECT_NEAR(S(line, x), 1 + 2 * x, 1e-12);
      EXPECT_NEAR(D(line, x), 2, 1e-12);
    }
  }
  // Decreasing data give the same spline.
  int up = Make({0, 1, 3, 4}, {1, 2, 0, 1}, 2, 1, 1, 0);
  // Left and right go by x and not by list order: the slope 1 belongs to x = 0 in both calls,
  // although that point comes last here.
  int down = Make({4, 3, 1, 0}, {1, 0, 2, 1}, 2, 1, 1, 0);
  for (double x : {-0.5, 0.5, 2.0, 3.7, 5.0}) EXPECT_DOUBLE_EQ(S(up, x), S(down, x));
}

TEST_F(CubicSplines, CreationErrorsAndHandles) {
  struct Case {
    std::vector<double> x, y;
    int leftEnd, rightEnd;
    const char *message;
  } cases[] = {
      {{0, 1}, {0, 1}, 1, 1, "\n\nFor cubic splines there must be at least 3 data points.\n\n"},
      {{0, 2, 1},
       {0, 1, 2},
       1,
       1,
       "strictly monotonic (see items 2 and 3 which values are 2 and 1)"},
      {{0, 1, 2}, {0, 1, 2}, 4, 1, "left-hand data out of range indicator must be 1, 2 or 3"},
      {{0, 1, 2},
       {0, 1, 2},
       3,
       1,
       "\n\nFor cyclic cubic splines the first and last y-values must be the same.\n\n"},
      {{0, 1, 2},
       {0, 1, 2},
       1,
       3,
       "\n\nFor cubic splines the right-hand data is inconsistent with the left-hand "
       "indicator.\n\n"},
  };
  for (Case &c : cases) {
    // Without clearing, a message left by an earlier case could satisfy the search below.
    ClearOutput();
    EXPECT_EQ(Make(c.x, c.y, c.leftEnd, 0, c.rightEnd, 0), -1);
    EXPECT_NE(Err().find(c.message), std::string::npos) << Err();
  }
  // The right-hand code 7 is accepted here because the left-hand 3 already makes the spline
  // cyclic.
  int cyc = Make({0, 1, 2}, {0, 1, 0}, 3, 0, 7, 0);
  TVK_EXPECT_EXIT_CODE(D2(cyc, 0.5), 1);
  EXPECT_NE(Err().find("\n\nCall to getsp2 for cyclic data.\nThis is not supported.\n"),
            std::string::npos);
  EXPECT_EQ(freespl_(&cyc), 0.0);
  // Evaluating a freed handle ends the program, whereas freeing it twice, as below, only prints a
  // message. The index 0 in the text also shows that the five refused creations used up no handle.
  TVK_EXPECT_EXIT_CODE(S(cyc, 0.5), 1);
  EXPECT_NE(Err().find("\n\nCall to getspl with invalid index 0\n"), std::string::npos);
  int h = Make({0, 1, 2}, {0, 1, 0}, 1, 0, 1, 0);
  EXPECT_EQ(h, 0);  // the freed last handle comes back
  freespl_(&h);
  freespl_(&h);
  EXPECT_NE(Err().find("Call to freespl with invalid index 0\n"), std::string::npos);
}

TEST_F(CubicSplines, SecondDerivativeKeepsTheCallersInterval) {
  int h = Make({0, 1, 2, 3}, {0, 1, 0, 2}, 1, 0, 1, 0);
  int memory = -7;  // never set: taken from the search
  double x = 0.5;
  Unlocked();
  const double inFirst = getsp2_(&h, &x, &memory);
  EXPECT_EQ(memory, 0);
  Detecting();
  // x has moved into the second interval, but while detecting the caller's interval stays at 0 and
  // flag 3 reports the crossing. The second derivatives at the inner knots are -4.4 and 5.6, so
  // the first interval's line gives -4.4 * 1.5 = -6.6 here.
  x = 1.5;
  const double continued = getsp2_(&h, &x, &memory);
  EXPECT_EQ(memory, 0);
  EXPECT_EQ(NewFlag(), 3);
  Unlocked();
  // Unlocked, the same x moves the memory on to interval 1, where the value is (-4.4 + 5.6) / 2 =
  // 0.6.
  const double actual = getsp2_(&h, &x, &memory);
  EXPECT_EQ(memory, 1);
  // The second derivative is linear in each interval: the held value is
  // the first interval's line continued.
  x = 1.0;
  int m0 = 0;
  Locked();
  const double atKnot = getsp2_(&h, &x, &m0);
  // A line through 0.5 and 1.0 reaches 1.5 at twice the knot value less the first: 2 * -4.4 + 2.2
  // = -6.6.
  EXPECT_NEAR(continued, 2 * atKnot - inFirst, 1e-12);
  EXPECT_NE(continued, actual);
}

// A diagonally dominant system of 7 unknowns.
struct Tridiagonal {
  int n = 7;
  std::vector<double> a, b, c, d;
  explicit Tridiagonal(unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int i = 0; i < n; ++i) {
      a.push_back(u(gen));
      c.push_back(u(gen));
      // b lies between 3 and 5 while |a| + |c| is at most 2, so every row is dominated by its
      // diagonal. Elimination without row exchanges then stays stable, and the cyclic sweeps
      // converge.
      b.push_back(4 + u(gen));
      d.push_back(u(gen) * 10);
    }
  }
};

// dgesv_ overwrites the matrix with its factors and the right-hand side with the solution; taking
// both by value leaves the caller's data intact.
std::vector<double> DenseSolve(std::vector<double> A, std::vector<double> rhs) {
  int n = static_cast<int>(rhs.size()), one = 1, info = 0;
  std::vector<int> piv(n);
  dgesv_(&n, &one, A.data(), &n, piv.data(), rhs.data(), &n, &info);
  EXPECT_EQ(info, 0);
  return rhs;
}

TEST_F(CubicSplines, TridiagonalSolversAgainstDenseSolve) {
  for (unsigned seed : {1u, 2u, 3u}) {
    Tridiagonal t(seed);
    const int n = t.n;
    std::vector<double> A(n * n, 0.0);  // column-major
    for (int i = 0; i < n; ++i) {
      A[i + n * i] = t.b[i];
      // a[i] multiplies unknown i - 1 and c[i] unknown i + 1, so a[0] and c[n-1] have no place in
      // the plain system.
      if (i > 0) A[i + n * (i - 1)] = t.a[i];
      if (i + 1 < n) A[i + n * (i + 1)] = t.c[i];
    }
    std::vector<double> expect = DenseSolve(A, t.d);
    // thomas_ works on a copy, so that t still holds the original coefficients for the cyclic
    // system below.
    Tridiagonal copy = t;
    std::vector<double> out(n);
    thomas_(&copy.n, copy.a.data(), copy.b.data(), copy.c.data(), copy.d.data(), out.data());
    for (int i = 0; i < n; ++i) EXPECT_NEAR(out[i], expect[i], 1e-12);

    // The cyclic system: row 0 also couples to unknown n-2 through c[n-2],
    // row n-1 to unknown 1 through a[1]; a[0] and c[n-1] hold only the
    // starting estimates of those terms.
    std::vector<double> C(n * n, 0.0);
    for (int i = 0; i < n; ++i) {
      C[i + n * i] = t.b[i];
      if (i > 0 && i < n - 1) {
        C[i + n * (i - 1)] = t.a[i];
        C[i + n * (i + 1)] = t.c[i];
      }
    }
    C[0 + n * 1] = t.c[0];
    // Added rather than assigned, since for n = 3 the unknowns 1 and n - 2 would be the same
    // column. With n = 7 they are columns 1 and 5.
    C[0 + n * (n - 2)] += t.c[n - 2];
    C[(n - 1) + n * (n - 2)] = t.a[n - 1];
    C[(n - 1) + n * 1] += t.a[1];
    std::vector<double> cyclic = DenseSolve(C, t.d);
    Tridiagonal before = t;
    modthomas(&t.n, t.a.data(), t.b.data(), t.c.data(), t.d.data(), out.data());
    // The bound is wider than the 1e-12 above because modthomas approaches the solution by
    // repeated sweeps instead of one direct elimination.
    for (int i = 0; i < n; ++i) EXPECT_NEAR(out[i], cyclic[i], 1e-9) << seed << " " << i;
    EXPECT_EQ(t.b, before.b);  // inputs unchanged
    EXPECT_EQ(t.d, before.d);
  }
}

}  // namespace
}  // namespace tables_test
