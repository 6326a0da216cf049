// Multiple-curve splines (T1D) and their 3-D stacks (T3D).
#include <cmath>
#include <string>
#include <vector>

#include "runtime/tables/multi_spline.h"
#include "tests/runtime/tables/tables_test_support.h"

namespace tables_test {
namespace {

using MultiSplines = TablesTest;

// Curves are packed end to end: x and v hold the points of curve 0, then curve 1, and npts gives
// each curve's share, so the sum of npts must equal the length of both. y has one entry per curve.
// TwoCurves gives npts {3, 2}, so index 3 is the first point of curve 1.
struct Curves {
  std::vector<int> npts;
  std::vector<double> x, y, v;
  void Add(double yValue, std::vector<double> xs, std::vector<double> vs) {
    npts.push_back(static_cast<int>(xs.size()));
    x.insert(x.end(), xs.begin(), xs.end());
    v.insert(v.end(), vs.begin(), vs.end());
    y.push_back(yValue);
  }
};

// The parameter order differs from that of msplinit_, which takes the end conditions before left
// and right. Both end slopes are passed as 0.
int Make(Curves &c, int type = 0, int top = 1, int bottom = 1, int left = 1, int right = 1,
         int leftEnd = 1, int rightEnd = 1) {
  int n = static_cast<int>(c.npts.size());
  double leftSlope = 0, rightSlope = 0;
  return msplinit_(&n, c.npts.data(), c.x.data(), c.y.data(), c.v.data(), &top, &bottom, &leftEnd,
                   &leftSlope, &rightEnd, &rightSlope, &left, &right, &type);
}
// The by-value parameters give the pointer interface local copies to point at.
double V(int h, double x, double y, int disc = 0) { return getmspl_(&h, &x, &y, &disc); }
double Dx(int h, double x, double y, int disc = 0) { return getmspdx_(&h, &x, &y, &disc); }
double Dy(int h, double x, double y, int disc = 0) { return getmspdy_(&h, &x, &y, &disc); }

// Curve 0 at y = 0: 0, 2, 2 at x = 0, 1, 3; curve 1 at y = 1: 1, 5 at x = 0, 2.
Curves TwoCurves() {
  Curves c;
  c.Add(0, {0, 1, 3}, {0, 2, 2});
  c.Add(1, {0, 2}, {1, 5});
  return c;
}
double C0(double x) { return x < 1 ? 2 * x : 2; }
// Has no branch at the last knot, x = 2, because indicator 1 continues the end segment: C1(2.5) =
// 6.
double C1(double x) { return 1 + 2 * x; }

TEST_F(MultiSplines, BlendsCurvesWithTheirOwnKnots) {
  Curves c = TwoCurves();
  int h = Make(c);
  // The three points fall in different segments of curve 0 or curve 1; 2.5 is past the end of
  // curve 1 but still inside curve 0.
  for (double x : {0.5, 1.5, 2.5}) {
    EXPECT_DOUBLE_EQ(V(h, x, 0.25), 0.75 * C0(x) + 0.25 * C1(x)) << x;
    // The curves are 1 apart in y, so the plain difference is already the slope.
    EXPECT_DOUBLE_EQ(Dy(h, x, 0.25), C1(x) - C0(x)) << x;
  }
  EXPECT_DOUBLE_EQ(Dx(h, 0.5, 0.25), 0.75 * 2 + 0.25 * 2);
  // Curve 0 is flat beyond x = 1, so only curve 1 contributes: 0.25 * 2 = 0.5.
  EXPECT_DOUBLE_EQ(Dx(h, 1.5, 0.25), 0.25 * 2);
  // Below the first curve: straight on through both curves, or held.
  EXPECT_DOUBLE_EQ(V(h, 1.5, -1), 2 * C0(1.5) - C1(1.5));
  Curves c2 = TwoCurves();
  int held = Make(c2, 0, 2, 2);
  EXPECT_DOUBLE_EQ(V(held, 1.5, -1), C0(1.5));
  EXPECT_DOUBLE_EQ(Dy(held, 1.5, -1), 0.0);
  EXPECT_DOUBLE_EQ(V(held, 1.5, 3), C1(1.5));
  // Curves given in decreasing y are sorted.
  Curves rev;
  rev.Add(1, {0, 2}, {1, 5});
  rev.Add(0, {0, 1, 3}, {0, 2, 2});
  int sorted = Make(rev);
  EXPECT_DOUBLE_EQ(V(sorted, 0.5, 0.25), V(h, 0.5, 0.25));
}

TEST_F(MultiSplines, CubicCurvesContinueTheirEndCubic) {
  Curves c;
  c.Add(0, {0, 1, 2, 3}, {0, 1, 2, 3});                    // the line v = x
  c.Add(1, {0, 1, 2, 3}, {1, 3, 5, 7});                    // the line v = 1 + 2x
  // Holding the first values would give 0.5 * 0 + 0.5 * 1 = 0.5 at x = -1, and a slope of 0 at x =
  // 5, so the two checks tell continuing from holding.
  int h = Make(c, 1, 1, 1, 2, 2);                          // left and right indicators 2
  EXPECT_NEAR(V(h, -1, 0.5), 0.5 * -1 + 0.5 * -1, 1e-12);  // not held at the first values
  EXPECT_NEAR(Dx(h, 5, 0.5), 1.5, 1e-12);
}

TEST_F(MultiSplines, CreationErrors) {
  struct Case {
    Curves curves;
    int type, top, left;
    const char *message;
  };
  Curves one;
  one.Add(0, {0, 1}, {0, 1});
  Curves shortCurve = TwoCurves();
  // Only the count changes; the packed arrays keep all five points.
  shortCurve.npts[1] = 1;
  Curves nanX = TwoCurves();
  // Packed index 2 is the third point of curve 0, which the message counts from 1 as x-value 3 of
  // spline 1.
  nanX.x[2] = NAN;
  Curves infV = TwoCurves();
  // Packed index 4 is 3 + 1, the second point of curve 1.
  infV.v[4] = INFINITY;
  Curves nanY = TwoCurves();
  nanY.y[1] = NAN;
  Curves bumpy = TwoCurves();
  // Curve 1 now has the x-values 0 and 0.
  bumpy.x[4] = 0;
  Curves same = TwoCurves();
  same.y[1] = 0;
  // The data stay unchanged: left indicator 3 is what fails, because curve 0 starts at 0 and ends
  // at 2.
  Curves cyclicEnds = TwoCurves();
  Curves cases_[] = {one,   shortCurve,  nanX,        infV,       nanY,
                     bumpy, TwoCurves(), TwoCurves(), cyclicEnds, same};
  const Case cases[] = {
      {cases_[0], 0, 1, 1, " at least 2 splines!\n\n"},
      {cases_[1], 0, 1, 1, "This is not the case for the spline # 2\n\n"},
      {cases_[2], 0, 1, 1,
       "\n\nError in multiple splines: the 3th x-value of the spline # 1 is NaN of Inf."},
      {cases_[3], 0, 1, 1,
       "\n\nError in multiple splines: the 2th z-value of the spline # 2 is NaN of Inf."},
      {cases_[4], 0, 1, 1, "\n\nError in multiple splines: the 2th y-value is NaN of Inf."},
      {cases_[5], 0, 1, 1,
       " of the spline # 2 are not strictly monotonic (see items 1 and 2 which values are 0 and "
       "0)."},
      {cases_[6], 2, 1, 1, " indicator must be 0 or 1.\n\n"},
      {cases_[7], 0, 4, 1,
       "\n\nFor multiple splines the top data out of range indicator must be 1, 2 or 3.\n\n"},
      {cases_[8], 0, 1, 3,
       "last z-values must be the same.\nThis is not the case in the spline 1.\n\n"},
      {cases_[9], 0, 1, 1, " strictly monotonic (see items which values are 0).\n\n"},
  };
  for (const Case &k : cases) {
    // Without clearing, a message left by an earlier case could satisfy the search.
    ClearOutput();
    // Make needs a modifiable Curves, and the table is const.
    Curves c = k.curves;
    EXPECT_EQ(Make(c, k.type, k.top, 1, k.left), -1) << k.message;
    EXPECT_NE(Err().find(k.message), std::string::npos) << Err();
  }
  Curves c = TwoCurves();
  // Top indicator 3 compares the first and last curves, which have 3 and 2 points here.
  EXPECT_EQ(Make(c, 0, 3), -1);
  EXPECT_NE(Err().find("last splines must have the same number of points.\n\n"), std::string::npos);
}

TEST_F(MultiSplines, LockedBlendingPair) {
  Curves c;
  c.Add(0, {0, 1}, {0, 0});
  c.Add(1, {0, 1}, {1, 1});
  c.Add(2, {0, 1}, {0, 0});
  int h = Make(c);
  Unlocked();
  // This call also stores the pair of curves 0 and 1 that the detecting call below continues.
  EXPECT_DOUBLE_EQ(V(h, 0.5, 0.5, 1), 0.5);
  Detecting();
  EXPECT_DOUBLE_EQ(V(h, 0.5, 1.5, 1), 1.5);  // the pair of curves 0 and 1 continued
  EXPECT_EQ(NewFlag(), 3);
  Unlocked();
  // Once unlocked, the pair of curves 1 and 2 is used: halfway from 1 down to 0.
  EXPECT_DOUBLE_EQ(V(h, 0.5, 1.5, 1), 0.5);
  // Linear curves report their own x knots through their memories.
  Curves k;
  k.Add(0, {0, 1, 2}, {0, 1, 0});
  k.Add(1, {0, 1, 2}, {0, 1, 0});
  int h2 = Make(k);
  Unlocked();
  // Called only for what it remembers: the first x segment of both curves.
  V(h2, 0.5, 0.5, 1);
  Detecting();
  // y stays at 0.5, so the request can come only from crossing the knot x = 1. The remembered
  // segment v = x gives 1.5, where the unlocked value would be 0.5.
  EXPECT_DOUBLE_EQ(V(h2, 1.5, 0.5, 1), 1.5);
  EXPECT_EQ(NewFlag(), 3);
}

// v = 1 + 2x + 3y + 4w given on two slices of two curves each.
TEST_F(MultiSplines, ThreeD) {
  // Linear in each argument, so linear blending and extrapolation reproduce it up to rounding, and
  // the partial derivatives are 2, 3 and 4 everywhere.
  auto f = [](double x, double y, double w) { return 1 + 2 * x + 3 * y + 4 * w; };
  std::vector<int> npts, ncurves{2, 2};
  std::vector<double> x, y, v, w{10, 0};  // slices given in decreasing w
  // The nesting fixes the packing: x runs fastest, then the curves of a slice, then the slices.
  // This yields 4 entries in npts and y, and 8 in x and v.
  for (double wk : w)
    for (double yk : {0.0, 1.0}) {
      npts.push_back(2);
      y.push_back(yk);
      for (double xk : {0.0, 2.0}) {
        x.push_back(xk);
        v.push_back(f(xk, yk, wk));
      }
    }
  int nz = 2, unused = 0, one = 1, zero = 0, type = 0;
  double s = 0;
  int h = m3dsplinit_(&nz, &unused, npts.data(), ncurves.data(), x.data(), y.data(), w.data(),
                      v.data(), &one, &one, &one, &s, &one, &s, &one, &one, &type);
  ASSERT_EQ(h, 0);
  // 3.0, -1.0 and 12.0 lie outside the data on their axes, so the combinations also cover
  // extrapolation along several axes at once, such as f(3, -1, 12) = 52.
  for (double px : {0.5, 3.0})
    for (double py : {0.25, -1.0})
      for (double pw : {5.0, 2.5, 12.0}) {
        double a = px, b = py, c = pw;
        EXPECT_NEAR(getm3dspl_(&h, &a, &b, &c, &zero), f(px, py, pw), 1e-12);
        EXPECT_NEAR(getm3dspdx_(&h, &a, &b, &c, &zero), 2, 1e-12);
        EXPECT_NEAR(getm3dspdy_(&h, &a, &b, &c, &zero), 3, 1e-12);
        EXPECT_NEAR(getm3dspdz_(&h, &a, &b, &c, &zero), 4, 1e-12);
      }
  int bad = 4;
  double a = 0;
  TVK_EXPECT_EXIT_CODE(getm3dspdz_(&bad, &a, &a, &a, &zero), 1);
  EXPECT_NE(Err().find("\n\nCall to getmspdz_ with invalid index 4\nNo multiple spline with this "
                       "index has been created.\n"),
            std::string::npos);
  // Only the slice positions change, so the equal pair is what creation rejects; the message calls
  // them z-values.
  w = {0, 0};
  EXPECT_EQ(m3dsplinit_(&nz, &unused, npts.data(), ncurves.data(), x.data(), y.data(), w.data(),
                        v.data(), &one, &one, &one, &s, &one, &s, &one, &one, &type),
            -1);
  EXPECT_NE(Err().find("\n\nError in multiple splines: the z-values are not strictly monotonic"),
            std::string::npos);
}

}  // namespace
}  // namespace tables_test
