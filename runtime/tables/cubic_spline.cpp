// 1-D cubic splines: values and second derivatives at the knots, natural,
// clamped or cyclic ends, straight or cubic extrapolation.
#include "runtime/tables/cubic_spline.h"

#include <vector>

#include "runtime/kernel/kernel.h"
#include "runtime/tables/linear_spline.h"
#include "runtime/tables/spline_registry.h"

namespace tvk::tables {
namespace {

// Builds interpolating cubic splines from knots and evaluates their value, first and second
// derivative at a given abscissa. splinit_ checks the input, copies the knots in ascending order,
// solves a tridiagonal system for the second derivatives M and hands the record to the registry.
// The evaluators look a handle up through Checked, which ends the run for a bad one, then find the
// interval and apply the piecewise formula in x, y and M. freespl_ empties the arrays and marks
// the record, after which Checked rejects the handle.
struct CubicSpline {
  int n = 0;
  std::vector<double> x, y, M;
  int leftExt = 0, rightExt = 0;
  int cyclic = 0;
  int freed = 0;
};

using Registry = tvk::tables::SplineRegistry<CubicSpline>;
// Adding a spline may reallocate this vector, so a reference obtained from Checked must not be
// kept across a call to splinit_.
std::vector<CubicSpline> &csplines = Registry::records;

CubicSpline &Checked(const char *first, int handle) {
  const char *why = nullptr;
  if (!Registry::Valid(handle))
    why = "No cubic spline with this index has been created.\n";
  else if (csplines[handle].freed)
    why = "This cubic spline has been freed.\n";
  if (why) {
    tvkfprintf(stderr, first, handle);
    tvkfprintf(stderr, "%s", why);
    tvkfprintf(stderr, "Terminating program.\n\n");
    TvkExit(1);
  }
  return csplines[handle];
}

// A and B weight the two knots and sum to 1; at a knot the M terms vanish and the stored y comes
// back. With knots (0,0), (1,1), (2,0) and M = 0, -3, 0, u = 0.5 gives 0.5 + 0.1875 = 0.6875. A u
// outside the interval continues the same cubic, which the extrapolation relies on.
double cubicint(const CubicSpline &s, int k, double u) {
  const double t = s.x[k + 1] - s.x[k];
  const double A = (s.x[k + 1] - u) / t, B = (u - s.x[k]) / t;
  return A * s.y[k] + B * s.y[k + 1] + (t * (t * (A * (A * A - 1)))) / 6 * s.M[k] +
         (t * (t * (B * (B * B - 1)))) / 6 * s.M[k + 1];
}

// Derivative of cubicint with respect to u: the slope of the chord, corrected by the two M terms.
double quadint(const CubicSpline &s, int k, double u) {
  const double t = s.x[k + 1] - s.x[k];
  const double A = (s.x[k + 1] - u) / t, B = (u - s.x[k]) / t;
  return (s.y[k + 1] - s.y[k]) / t - (t * (3 * A * A - 1)) / 6 * s.M[k] +
         (t * (3 * B * B - 1)) / 6 * s.M[k + 1];
}

double linearint(const CubicSpline &s, int k, double u) {
  const double t = s.x[k + 1] - s.x[k];
  return ((s.x[k + 1] - u) * s.M[k] + (u - s.x[k]) * s.M[k + 1]) / t;
}

// Abscissa (wrapped when cyclic) and its interval.
int Interval(CubicSpline &s, double x, double &u) {
  // The callers take -1 as left of the first knot and n - 1 as past the last. They must evaluate
  // with u, not x, because u holds the wrapped abscissa of a cyclic spline.
  int n = s.n;
  u = x;
  if (s.cyclic) u = cyclicx_(&u, s.x.data(), &n);
  return getint_(&u, s.x.data(), &n);
}

}  // namespace
}  // namespace tvk::tables

using namespace tvk::tables;

extern "C" {

void thomas_(int *np, double *a, double *b, double *c, double *d, double *out) {
  const int n = *np;
  if (n < 1) return;
  for (int i = 1; i < n; ++i) {
    // Divides by the already reduced diagonal, which must not be zero. In the spline rows the
    // diagonal outweighs the off-diagonals, for example 2 * (h0 + h1) against h0 + h1, so no
    // pivoting is needed.
    const double w = a[i] / b[i - 1];
    b[i] = b[i] - c[i - 1] * w;
    d[i] = d[i] - w * d[i - 1];
  }
  out[n - 1] = d[n - 1] / b[n - 1];
  for (int i = n - 2; i >= 0; --i) out[i] = (d[i] - c[i] * out[i + 1]) / b[i];
}

void modthomas(int *np, double *a, double *b, double *c, double *d, double *out) {
  const int n = *np;
  if (n < 3) return;
  std::vector<double> sa, sb, sc, sd;
  try {
    sa.resize(n);
    sb.resize(n);
    sc.resize(n);
    sd.resize(n);
  } catch (const std::bad_alloc &) {
    MemoryError("modthomas");
  }
  // The first and last rows have a third unknown outside the bands. Its term goes to the
  // right-hand side with the value from the previous sweep; the number of sweeps is fixed, with no
  // convergence test.
  for (int sweep = 0; sweep < 15; ++sweep) {
    // thomas_ overwrites the diagonal and the right-hand side, so each sweep needs fresh copies.
    sa.assign(a, a + n);
    sb.assign(b, b + n);
    sc.assign(c, c + n);
    sd.assign(d, d + n);
    sa[0] = 0.0;
    sc[n - 1] = 0.0;
    // There is no solution yet in the first sweep, so a[0] and c[n - 1], which the bands leave
    // unused, carry the starting guesses for the wrapped terms.
    if (sweep == 0) {
      sd[0] -= a[0];
      sd[n - 1] -= c[n - 1];
    } else {
      sd[0] -= c[n - 2] * out[n - 2];
      sd[n - 1] -= a[1] * out[1];
    }
    int m = n;
    thomas_(&m, sa.data(), sb.data(), sc.data(), sd.data(), out);
  }
}

int splinit_(int *np, double *x, double *y, int *leftEnd, double *leftSlope, int *rightEnd,
             double *rightSlope, int *leftExt, int *rightExt) {
  const int n = *np;
  if (n <= 2) {
    tvkfprintf(stderr, "\n\nFor cubic splines there must be at least 3 data points.\n\n");
    return -1;
  }
  int ascending = 1, where = 0;
  if (!CheckMonotonicity(x, n, &ascending, &where)) {
    tvkfprintf(stderr,
               "\n\nFor cubic splines the x-values must be strictly monotonic (see items %d and %d "
               "which values are "
               "%g and %g).\n\n",
               where + 1, where + 2, x[where], x[where + 1]);
    return -1;
  }
  if (*leftEnd < 1 || *leftEnd > 3) {
    tvkfprintf(
        stderr,
        "\n\nFor cubic splines the left-hand data out of range indicator must be 1, 2 or 3.\n\n");
    return -1;
  }
  if (*leftEnd == 3 && !(y[0] == y[n - 1])) {
    tvkfprintf(stderr,
               "\n\nFor cyclic cubic splines the first and last y-values must be the same.\n\n");
    return -1;
  }
  if (*leftEnd != 3 && (*rightEnd < 1 || *rightEnd > 2)) {
    tvkfprintf(stderr,
               "\n\nFor cubic splines the right-hand data is inconsistent with the left-hand "
               "indicator.\n\n");
    return -1;
  }
  CubicSpline s;
  std::vector<double> a, b, c, d, h, sl;
  try {
    s.n = n;
    s.x.resize(n);
    s.y.resize(n);
    s.M.assign(n, 0.0);
    for (int i = 0; i < n; ++i) {
      // Descending input is reversed, so the left end condition and left extrapolation apply to
      // the lowest abscissa in either case.
      const int k = ascending ? i : n - 1 - i;
      s.x[i] = x[k];
      s.y[i] = y[k];
    }
  } catch (const std::bad_alloc &) {
    MemoryError("CreateSplineSpace");
  }
  try {
    a.assign(n, 0.0);
    b.assign(n, 0.0);
    c.assign(n, 0.0);
    d.assign(n, 0.0);
    h.resize(n - 1);
    sl.resize(n - 1);
  } catch (const std::bad_alloc &) {
    MemoryError("splinit_");
  }
  s.leftExt = *leftExt;
  s.rightExt = *rightExt;
  s.cyclic = *leftEnd == 3;
  const std::vector<double> &X = s.x, &Y = s.y;
  for (int k = 0; k + 1 < n; ++k) {
    h[k] = X[k + 1] - X[k];
    sl[k] = (Y[k + 1] - Y[k]) / h[k];
  }
  // Equal slopes on both sides of an inner knot give one row. For (0,0), (1,1), (2,0) with natural
  // ends this is 4 * M[1] = -12, hence M[1] = -3.
  for (int i = 1; i + 1 < n; ++i) {
    a[i] = h[i - 1];
    b[i] = 2 * (h[i - 1] + h[i]);
    c[i] = h[i];
    d[i] = 6 * (sl[i] - sl[i - 1]);
  }
  int m = n;
  if (!s.cyclic) {
    if (*leftEnd == 1) {
      b[0] = 1;
      c[0] = 0;
      d[0] = 0;
    } else {
      // Follows from setting quadint at the first knot equal to the prescribed slope; the right
      // end is treated the same way.
      b[0] = 2 * h[0];
      c[0] = h[0];
      d[0] = 6 * (sl[0] - *leftSlope);
    }
    if (*rightEnd == 1) {
      a[n - 1] = 0;
      b[n - 1] = 1;
      d[n - 1] = 0;
    } else {
      a[n - 1] = h[n - 2];
      b[n - 1] = 2 * h[n - 2];
      d[n - 1] = 6 * (*rightSlope - sl[n - 2]);
    }
    thomas_(&m, a.data(), b.data(), c.data(), d.data(), s.M.data());
  } else {
    c[0] = h[0];
    b[0] = 2 * (h[0] + h[n - 2]);
    a[n - 1] = h[n - 2];
    b[n - 1] = b[0];
    // Both rows describe the same joined knot, whose neighbouring intervals are the first and the
    // last.
    d[0] = d[n - 1] = 6 * (sl[0] - sl[n - 2]);
    a[0] = 6 * h[n - 2] * (sl[n - 2] - sl[n - 3]) / (X[n - 1] - X[n - 3]);
    c[n - 1] = 6 * h[0] * (sl[1] - sl[0]) / (X[2] - X[0]);
    modthomas(&m, a.data(), b.data(), c.data(), d.data(), s.M.data());
  }
  return Registry::Add(std::move(s), "CreateSplineSpace");
}

double getspl_(int *handle, double *x) {
  CubicSpline &s = Checked("\n\nCall to getspl with invalid index %d\n", *handle);
  double u;
  const int i = Interval(s, *x, u);
  const int n = s.n;
  // Extrapolation mode 1 follows the tangent at the end knot; other modes continue the end cubic.
  if (i == -1)
    return s.leftExt == 1 ? s.y[0] + (u - s.x[0]) * quadint(s, 0, s.x[0]) : cubicint(s, 0, u);
  if (i == n - 1)
    return s.rightExt == 1 ? s.y[n - 1] + (u - s.x[n - 1]) * quadint(s, n - 2, s.x[n - 1])
                           : cubicint(s, n - 2, u);
  return cubicint(s, i, u);
}

double getspd_(int *handle, double *x) {
  CubicSpline &s = Checked("\n\nCall to getspd with invalid index %d\n", *handle);
  double u;
  const int i = Interval(s, *x, u);
  const int n = s.n;
  if (i == -1) return quadint(s, 0, s.leftExt == 1 ? s.x[0] : u);
  if (i == n - 1) return quadint(s, n - 2, s.rightExt == 1 ? s.x[n - 1] : u);
  return quadint(s, i, u);
}

double getsp2_(int *handle, double *x, int *memory) {
  CubicSpline &s = Checked("\n\nCall to getsp2 with invalid index %d\n", *handle);
  if (s.cyclic) {
    tvkfprintf(stderr, "\n\nCall to getsp2 for cyclic data.\n");
    tvkfprintf(stderr, "This is not supported.\n");
    tvkfprintf(stderr, "Terminating program.\n\n");
    TvkExit(1);
  }
  int n = s.n;
  double u = *x;
  const int j = getint_(&u, s.x.data(), &n);
  const int flag = getofg_();
  // A memory never set by an unlocked call is taken from the search.
  if (flag == 0 || *memory < -1 || *memory > n - 1) {
    *memory = j;
  } else if (flag == 2) {
    // While the flag is non-zero the stored interval stays in use, even if u has left it, so the
    // formula does not switch. With flag 2 the change of interval is passed to disloc_ instead.
    int request = j != *memory ? 1 : 0;
    disloc_(&request);
  }
  int i = *memory;
  if (i == -1) {
    if (s.leftExt == 1) return 0.0;
    i = 0;
  } else if (i == n - 1) {
    if (s.rightExt == 1) return 0.0;
    i = n - 2;
  }
  return linearint(s, i, u);
}

double freespl_(int *handle) {
  const int h = *handle;
  if (!Registry::Valid(h)) {
    tvkfprintf(stderr, "\n\nWarning.\n\nCall to freespl with invalid index %d\n", h);
    tvkfprintf(stderr, "No cubic spline with this index has been created.\n");
    tvkfprintf(stderr, "Non-fatal error.\n\n");
    return 0.0;
  }
  CubicSpline &s = csplines[h];
  if (s.freed) {
    tvkfprintf(stderr, "\n\nWarning.\n\nCall to freespl with index %d\n", h);
    tvkfprintf(stderr, "This cubic spline has already been freed.\n");
    tvkfprintf(stderr, "Non-fatal error.\n\n");
  } else {
    // Swapping with an empty vector gives the memory back, which clear() would not guarantee.
    std::vector<double>().swap(s.x);
    std::vector<double>().swap(s.y);
    std::vector<double>().swap(s.M);
    s.freed = 1;
  }
  Registry::DropIfLast(h);
  return 0.0;
}

}  // extern "C"

double CubicSplineFirstKnot(int handle) {
  return Checked("\n\nCall to getspl with invalid index %d\n", handle).x[0];
}
