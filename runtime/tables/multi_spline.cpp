// Multiple-curve splines (T1D) and 3-D multiple-curve splines (T3D).
#include "runtime/tables/multi_spline.h"

#include <cmath>
#include <utility>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "runtime/tables/cubic_spline.h"
#include "runtime/tables/linear_spline.h"
#include "runtime/tables/spline_registry.h"

namespace tvk::tables {
namespace {

// Marks a memory that no query has set yet. It differs from -1, which BlendValue and BlendSlope
// read as below the first knot.
constexpr int kNoInterval = -2;

// The blending variable of a family: knots in increasing order, indicators
// at both ends and the period for a cyclic top indicator.
struct Blend {
  std::vector<double> knots;
  // With 1 the line of the end interval is extended beyond the knots; with another value the end
  // curve is held. A top of 3 also wraps the query into the knot range.
  int top = 1, bottom = 1;
  double period = 0.0;
};

// Curve k belongs to knot k of the blend, so any reordering must move both together. The curves
// live in their own registries and are held here by handle.
struct MultiSpline {
  Blend blend;
  std::vector<int> curves;  // handles of the linear or cubic curves, by increasing y
  int type = 0;             // 0 linear curves, 1 cubic curves
  // One interval memory for each kind of query, so a derivative call cannot disturb the interval a
  // value call is locked to.
  int memValue = kNoInterval, memDY = kNoInterval, memDX = kNoInterval;
};

struct MultiSpline3d {
  Blend blend;
  std::vector<int> slices;  // MultiSpline handles, by increasing w
  int memValue = kNoInterval, memDZ = kNoInterval, memDY = kNoInterval, memDX = kNoInterval;
};

using Registry = tvk::tables::SplineRegistry<MultiSpline>;
using Registry3d = tvk::tables::SplineRegistry<MultiSpline3d>;
std::vector<MultiSpline> &msplines = Registry::records;
std::vector<MultiSpline3d> &msplines_3d = Registry3d::records;

// Returns the record by reference because queries write their interval memory back into it. A bad
// handle ends the program instead of giving an error value. The text in first must contain one %d
// for the handle.
template <class R>
R &Checked(std::vector<R> &list, int handle, const char *first, const char *second) {
  if (handle < 0 || handle >= static_cast<int>(list.size())) {
    tvkfprintf(stderr, first, handle);
    tvkfprintf(stderr, "%s", second);
    tvkfprintf(stderr, "Terminating program.\n\n");
    TvkExit(1);
  }
  return list[handle];
}
constexpr const char *kNoMulti = "No multiple spline with this index has been created.\n";
constexpr const char *kNoMulti3d = "No multiple 3d spline with this index has been created.\n";

// Interval of the blending variable; yy receives the wrapped (and, while
// locked across the wrap, shifted) value.
int BlendInterval(Blend &b, double y, int disc, int &memory, double &yy) {
  // Works in three steps: wrap y for a cyclic top, find the interval, then either hold the
  // remembered interval or store the new one. An index of -1 or less, or n - 1 or more, lies
  // outside the knots.
  int n = static_cast<int>(b.knots.size());
  double *knots = b.knots.data();
  yy = y;
  if (b.top == 3) yy = cyclicx_(&yy, knots, &n);
  int i;
  if (firstc_()) {
    i = getint_(&yy, knots, &n);
  } else {
    // The search starts from the remembered interval but works on a copy, so that i and memory can
    // still be compared below.
    i = memory;
    checkint_(&yy, knots, &n, &i);
  }
  if (disc != 1) return i;
  // While getofg_() is nonzero the old interval is returned even when yy has left it. The caller
  // then continues the same line, and the crossing is only announced through disloc_.
  if (getofg_() != 0 && memory != kNoInterval) {
    if (i != memory) {
      int request = 1;
      disloc_(&request);
      // The shift undoes the wrap so that the old interval is continued smoothly. With knots 0, 1,
      // 2 and memory 1, a y of 2.1 wraps to 0.1 in interval 0; adding the period 2 gives 2.1
      // again, just past interval 1.
      if (b.top == 3 && memory == n - 2 && i == 0) yy += b.period;  // wrapped forwards
      if (b.top == 3 && memory == 0 && i == n - 2) yy -= b.period;  // wrapped backwards
    }
    return memory;
  }
  memory = i;
  return i;
}

// Linear blend of c(k) between the knots of interval i.
template <class C>
double BlendValue(const Blend &b, int i, double yy, C c) {
  const std::vector<double> &y = b.knots;
  const int n = static_cast<int>(y.size());
  // A held end needs one curve and returns early. An extended end is clamped to the outermost
  // interval, and the formula below then extrapolates because yy itself is not clamped.
  if (i <= -1) {
    if (b.bottom != 1) return c(0);
    i = 0;
  } else if (i >= n - 1) {
    if (b.top != 1) return c(n - 1);
    i = n - 2;
  }
  // Strictly increasing knots keep the divisor positive. For knots 0 and 2, yy = 0.5 gives 0.75
  // c(0) + 0.25 c(1), and yy = 3 extrapolates to 1.5 c(1) - 0.5 c(0).
  return ((y[i + 1] - yy) * c(i) + (yy - y[i]) * c(i + 1)) / (y[i + 1] - y[i]);
}

// Difference quotient of c(k) over interval i (0 outside unless extrapolated).
template <class C>
double BlendSlope(const Blend &b, int i, C c) {
  const std::vector<double> &y = b.knots;
  const int n = static_cast<int>(y.size());
  if (i <= -1) {
    if (b.bottom != 1) return 0.0;
    i = 0;
  } else if (i >= n - 1) {
    if (b.top != 1) return 0.0;
    i = n - 2;
  }
  // The blend is linear inside an interval, so its slope does not depend on yy. Values 4 and 10 at
  // knots 0 and 2 give 3.
  return (c(i + 1) - c(i)) / (y[i + 1] - y[i]);
}

bool CheckIndicator(int value, const char *first) {
  if (value >= 1 && value <= 3) return true;
  tvkfprintf(stderr, "%s", first);
  tvkfprintf(stderr, " indicator must be 1, 2 or 3.\n\n");
  return false;
}

// The chain stops at the first bad indicator, so one message is printed.
bool CheckIndicators(int left, int right, int top, int bottom) {
  return CheckIndicator(left, "\n\nFor multiple splines the left-hand data out of range") &&
         CheckIndicator(right, "\n\nFor multiple splines the right-hand data out of range") &&
         CheckIndicator(top, "\n\nFor multiple splines the top data out of range") &&
         CheckIndicator(bottom, "\n\nFor multiple splines the bottom data out of range");
}

bool CheckType(int type) {
  if (type == 0 || type == 1) return true;
  tvkfprintf(stderr, "\n\nFor multiple splines, the spline type");
  tvkfprintf(stderr, " indicator must be 0 or 1.\n\n");
  return false;
}

// 1-based position of the first value that is not finite, 0 when none.
int FirstBadNum(int n, const double *v) {
  // Counting from 1 lets callers use the result both as a condition and as the item number in
  // their message.
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return i + 1;
  return 0;
}

void InitialisationFailed() {
  tvkfprintf(stderr, "\nError in multiple spline structure initialisation.\n");
  tvkfprintf(stderr, "Terminating program\n\n");
}

// The curve functions take addresses, hence the local copy of the handle. Cubic curves take no
// disc, so that flag matters here for linear curves alone.
double CurveValue(const MultiSpline &s, int k, double x, int disc) {
  int h = s.curves[k];
  return s.type == 1 ? getspl_(&h, &x) : getlspl_(&h, &x, &disc);
}
double CurveSlope(const MultiSpline &s, int k, double x, int disc) {
  int h = s.curves[k];
  return s.type == 1 ? getspd_(&h, &x) : getlspd_(&h, &x, &disc);
}

}  // namespace
}  // namespace tvk::tables

using namespace tvk::tables;

extern "C" {

// Checks the input, creates one 1-D spline for each curve, sorts the curves by y and registers the
// family. The points of all curves lie one after another in x and v, with npts[k] of them for
// curve k. Returns the new handle, or -1 after a message.
int msplinit_(int *np, int *npts, double *x, double *y, double *v, int *top, int *bottom,
              int *leftEnd, double *leftSlope, int *rightEnd, double *rightSlope, int *left,
              int *right, int *type) {
  const int n = *np;
  if (n <= 1) {
    tvkfprintf(stderr, "\n\nFor multiple splines there must be");
    tvkfprintf(stderr, " at least 2 splines!\n\n");
    return -1;
  }
  for (int k = 0; k < n; ++k)
    if (npts[k] <= 1) {
      tvkfprintf(stderr, "\n\nFor multiple splines, each spline must");
      tvkfprintf(stderr, " have at least 2 data points.\n");
      tvkfprintf(stderr, "This is not the case for the spline # %d\n\n", k + 1);
      return -1;
    }
  // Running sums of the point counts: npts of 3, 4, 2 gives 0, 3, 7, 9, so curve k occupies
  // start[k] up to but not including start[k + 1].
  std::vector<std::size_t> start(static_cast<std::size_t>(n) + 1, 0);
  for (int k = 0; k < n; ++k) start[k + 1] = start[k] + static_cast<std::size_t>(npts[k]);
  for (int k = 0; k < n; ++k) {
    if (int bad = FirstBadNum(npts[k], x + start[k])) {
      tvkfprintf(stderr, "\n\nError in multiple splines: the %dth x-value", bad);
      tvkfprintf(stderr, " of the spline # %d is NaN of Inf.", k + 1);
      return -1;
    }
    if (int bad = FirstBadNum(npts[k], v + start[k])) {
      tvkfprintf(stderr, "\n\nError in multiple splines: the %dth z-value", bad);
      tvkfprintf(stderr, " of the spline # %d is NaN of Inf.", k + 1);
      return -1;
    }
  }
  if (int bad = FirstBadNum(n, y)) {
    tvkfprintf(stderr, "\n\nError in multiple splines: the %dth y-value is NaN of Inf.", bad);
    return -1;
  }
  for (int k = 0; k < n; ++k) {
    int ascending = 0, where = 0;
    double *xs = x + start[k];
    if (!CheckMonotonicity(xs, npts[k], &ascending, &where)) {
      tvkfprintf(stderr, "\n\nError in multiple splines: the x-values");
      tvkfprintf(stderr, " of the spline # %d are not", k + 1);
      tvkfprintf(stderr,
                 " strictly monotonic (see items %d and %d which values are %g and %g).\n\n",
                 where + 1, where + 2, xs[where], xs[where + 1]);
      return -1;
    }
  }
  if (!CheckType(*type) || !CheckIndicators(*left, *right, *top, *bottom)) return -1;
  if (*left == 3)
    for (int k = 0; k < n; ++k)
      if (!(v[start[k]] == v[start[k + 1] - 1])) {
        tvkfprintf(stderr, "\n\nError in multiple splines: ");
        tvkfprintf(stderr, "for cyclic linear splines the first and ");
        tvkfprintf(stderr, "last z-values must be the same.\n");
        tvkfprintf(stderr, "This is not the case in the spline %d.\n\n", k + 1);
        return -1;
      }
  // The wrap carries the last knot onto the first, so both end curves must have equal values point
  // by point or the blend would jump there.
  if (*top == 3 || *bottom == 3) {
    if (npts[0] != npts[n - 1]) {
      tvkfprintf(stderr, "\n\nError in multiple splines: ");
      tvkfprintf(stderr, "for cyclic linear splines the first and ");
      tvkfprintf(stderr, "last splines must have the same number of points.\n\n");
      return -1;
    }
    for (int i = 0; i < npts[0]; ++i)
      if (!(v[start[0] + i] == v[start[n - 1] + i])) {
        tvkfprintf(stderr, "\n\nError in multiple splines: ");
        tvkfprintf(stderr, "for cyclic linear splines the first and ");
        tvkfprintf(stderr, "last z-values must be the same.\n\n");
        return -1;
      }
  }

  MultiSpline s;
  try {
    s.curves.resize(n);
    s.blend.knots.assign(y, y + n);
  } catch (const std::bad_alloc &) {
    MemoryError("CreateMultiSplineSpace");
  }
  for (int k = 0; k < n; ++k) {
    int count = npts[k];
    double *xs = x + start[k], *vs = v + start[k];
    const int h =
        *type == 1 ? splinit_(&count, xs, vs, leftEnd, leftSlope, rightEnd, rightSlope, left, right)
                   : lsplinit_(&count, xs, vs, left, right);
    if (h < 0) {
      InitialisationFailed();
      return -1;
    }
    s.curves[k] = h;
  }
  s.blend.top = *top;
  s.blend.bottom = *bottom;
  s.type = *type;
  std::vector<double> &ys = s.blend.knots;
  // The y-values may come in any order; each swap takes the curve handle along. Values 3, 1, 2
  // with curves a, b, c end as 1, 2, 3 with b, c, a.
  for (int k = 0; k + 1 < n; ++k)
    for (int l = k + 1; l < n; ++l)
      if (ys[k] > ys[l]) {
        std::swap(ys[k], ys[l]);
        std::swap(s.curves[k], s.curves[l]);
      }
  // Equal y-values are neighbours once sorted. They must be refused because BlendValue and
  // BlendSlope divide by the knot distance.
  for (int k = 0; k + 1 < n; ++k)
    if (!(ys[k] < ys[k + 1])) {
      tvkfprintf(stderr, "\n\nError in multiple splines: the y-values are not");
      tvkfprintf(stderr, " strictly monotonic (see items which values are %g).\n\n", ys[k]);
      return -1;
    }
  s.blend.period = std::fabs(ys[n - 1] - ys[0]);
  return Registry::Add(std::move(s), "CreateMultiSplineSpace");
}

double getmspl_(int *handle, double *x, double *y, int *disc) {
  MultiSpline &s =
      Checked(msplines, *handle, "\n\nCall to getmspl_ with invalid index %d\n", kNoMulti);
  double yy;
  const int i = BlendInterval(s.blend, *y, *disc, s.memValue, yy);
  return BlendValue(s.blend, i, yy, [&](int k) { return CurveValue(s, k, *x, *disc); });
}

// The blending weights do not depend on x, so blending the slopes of the curves gives the
// x-derivative of the blended value.
double getmspdx_(int *handle, double *x, double *y, int *disc) {
  MultiSpline &s =
      Checked(msplines, *handle, "\n\nCall to getmspdx_ with invalid index %d\n", kNoMulti);
  double yy;
  const int i = BlendInterval(s.blend, *y, *disc, s.memDX, yy);
  return BlendValue(s.blend, i, yy, [&](int k) { return CurveSlope(s, k, *x, *disc); });
}

// Takes the curve values on both sides of the interval as a difference quotient; yy is not needed
// for that.
double getmspdy_(int *handle, double *x, double *y, int *disc) {
  MultiSpline &s =
      Checked(msplines, *handle, "\n\nCall to getmspdy_ with invalid index %d\n", kNoMulti);
  double yy;
  const int i = BlendInterval(s.blend, *y, *disc, s.memDY, yy);
  return BlendSlope(s.blend, i, [&](int k) { return CurveValue(s, k, *x, *disc); });
}

// Builds one msplinit_ family per w-value and stacks them. npts and y hold one entry per curve
// over all slices, x and v one per point. The same top and bottom indicators govern both the y
// blend of the slices and the w blend.
int m3dsplinit_(int *nzp, int * /*unused*/, int *npts, int *ncurves, double *x, double *y,
                double *w, double *v, int *top, int *bottom, int *leftEnd, double *leftSlope,
                int *rightEnd, double *rightSlope, int *left, int *right, int *type) {
  const int nz = *nzp;
  if (nz <= 1) {
    tvkfprintf(stderr, "\n\nFor multiple splines there must be");
    tvkfprintf(stderr, " at least 2 splines in the z-direction!\n\n");
    return -1;
  }
  for (int k = 0; k < nz; ++k)
    if (ncurves[k] <= 1) {
      tvkfprintf(stderr, "\n\nFor multiple splines, each z-direction must");
      tvkfprintf(stderr, " have at least 2 data points.\n");
      tvkfprintf(stderr, "This is not the case for the spline # %d\n\n", k + 1);
      return -1;
    }
  if (!CheckType(*type) || !CheckIndicators(*left, *right, *top, *bottom)) return -1;

  MultiSpline3d s;
  try {
    s.slices.resize(nz);
    s.blend.knots.assign(w, w + nz);
  } catch (const std::bad_alloc &) {
    MemoryError("CreateMultiSpline3dSpace");
  }
  // Offsets of the current slice. With ncurves 2, 3 and npts starting 4, 5, the second slice
  // begins at curve 2 and point 9.
  std::size_t curve = 0, point = 0;
  for (int k = 0; k < nz; ++k) {
    int count = ncurves[k];
    const int h = msplinit_(&count, npts + curve, x + point, y + curve, v + point, top, bottom,
                            leftEnd, leftSlope, rightEnd, rightSlope, left, right, type);
    if (h < 0) {
      InitialisationFailed();
      return -1;
    }
    s.slices[k] = h;
    // Must run before curve advances, because it still reads the counts of the slice just built.
    for (int c = 0; c < count; ++c) point += static_cast<std::size_t>(npts[curve + c]);
    curve += static_cast<std::size_t>(count);
  }
  int ascending = 0, where = 0;
  if (!CheckMonotonicity(w, nz, &ascending, &where)) {
    tvkfprintf(stderr, "\n\nError in multiple splines: the z-values are not");
    tvkfprintf(stderr, " strictly monotonic (see items %d and %d which values are %g and %g).\n\n",
               where + 1, where + 2, w[where], w[where + 1]);
    return -1;
  }
  s.blend.top = *top;
  s.blend.bottom = *bottom;
  std::vector<double> &ws = s.blend.knots;
  // Decreasing w-values are turned into increasing ones here, with the slice handles following
  // their knots.
  for (int k = 0; k + 1 < nz; ++k)
    for (int l = k + 1; l < nz; ++l)
      if (ws[k] > ws[l]) {
        std::swap(ws[k], ws[l]);
        std::swap(s.slices[k], s.slices[l]);
      }
  s.blend.period = std::fabs(ws[nz - 1] - ws[0]);
  return Registry3d::Add(std::move(s), "CreateMultiSplineSpace");
}

// Blends in w over values that getmspl_ has blended in y. Slices keep their own y knots and y
// memory, so the same y may fall into different intervals in two slices.
double getm3dspl_(int *handle, double *x, double *y, double *w, int *disc) {
  MultiSpline3d &s =
      Checked(msplines_3d, *handle, "\n\nCall to getm3dspl_ with invalid index %d\n", kNoMulti3d);
  double ww;
  const int i = BlendInterval(s.blend, *w, *disc, s.memValue, ww);
  return BlendValue(s.blend, i, ww, [&](int k) { return getmspl_(&s.slices[k], x, y, disc); });
}

double getm3dspdx_(int *handle, double *x, double *y, double *w, int *disc) {
  MultiSpline3d &s =
      Checked(msplines_3d, *handle, "\n\nCall to getm3dspdx_ with invalid index %d\n", kNoMulti3d);
  double ww;
  const int i = BlendInterval(s.blend, *w, *disc, s.memDX, ww);
  return BlendValue(s.blend, i, ww, [&](int k) { return getmspdx_(&s.slices[k], x, y, disc); });
}

double getm3dspdy_(int *handle, double *x, double *y, double *w, int *disc) {
  MultiSpline3d &s =
      Checked(msplines_3d, *handle, "\n\nCall to getm3dspdy_ with invalid index %d\n", kNoMulti3d);
  double ww;
  const int i = BlendInterval(s.blend, *w, *disc, s.memDY, ww);
  return BlendValue(s.blend, i, ww, [&](int k) { return getmspdy_(&s.slices[k], x, y, disc); });
}

// The w-derivative is the difference quotient of the values of two neighbouring slices, with its
// own interval memory.
double getm3dspdz_(int *handle, double *x, double *y, double *w, int *disc) {
  MultiSpline3d &s =
      Checked(msplines_3d, *handle, "\n\nCall to getmspdz_ with invalid index %d\n", kNoMulti);
  double ww;
  const int i = BlendInterval(s.blend, *w, *disc, s.memDZ, ww);
  return BlendSlope(s.blend, i, [&](int k) { return getmspl_(&s.slices[k], x, y, disc); });
}

}  // extern "C"
