// 1-D piecewise-linear splines: interval memory, out-of-range indicators,
// discontinuity reporting, slope, integral and integral of the reciprocal.
#include "runtime/tables/linear_spline.h"

#include <cmath>
#include <climits>
#include <cstdlib>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "runtime/tables/spline_registry.h"

namespace tvk::tables {
namespace {

// Builds and evaluates piecewise-linear splines that callers address by integer handle. lsplinit_
// checks the points, sorts them into increasing x, drops redundant ones and registers the record;
// later calls check the handle and pass the record to a local worker. The value, slope and
// integral workers get their interval from LocalHandleInterval, which wraps cyclic input and holds
// the remembered interval while discontinuities are locked. Slope and integral tables are built
// once, on first use, and rely on the points not changing afterwards.
constexpr int kNoInterval = -2;

struct LinearSpline {
  int n = 0;
  // Increasing x whatever order the caller used, and possibly fewer points than were passed in.
  std::vector<double> x, y;
  double period = 0.0;
  std::vector<double> slopes;      // n-1, built on first use
  std::vector<double> integrals;   // n, integral from 0 to each knot
  std::vector<double> reciprocal;  // n-1, integral of 1/y from x[0] to x[k+1]
  // 1 extends the end segment and 2 holds the end value; 3 on the left makes the spline cyclic.
  int left = 1, right = 1;
  // Separate memories, so that a value call does not overwrite the interval a slope or integral
  // call is holding.
  int memValue = kNoInterval, memSlope = kNoInterval, memIntegral = kNoInterval;
  int freed = 0;
  int timeAxis = 0;
};

using Registry = tvk::tables::SplineRegistry<LinearSpline>;
std::vector<LinearSpline> &lsplines = Registry::records;

// The first text is a format that must take exactly one int; the second is printed as plain text.
void Fatal3(const char *first, int handle, const char *second) {
  tvkfprintf(stderr, first, handle);
  tvkfprintf(stderr, "%s", second);
  tvkfprintf(stderr, "Terminating program.\n\n");
  TvkExit(1);
}

LinearSpline &dosplinechecks(int handle) {
  if (!Registry::Valid(handle))
    Fatal3("\n\nCall to linear spline function with invalid index %d\n", handle,
           "No linear spline with this index has been created.\n");
  // Tested after the range check, because the flag is read from the record itself.
  if (lsplines[handle].freed)
    Fatal3("\n\nCall to linear spline function with invalid index %d\n", handle,
           "This linear spline has been freed.\n");
  return lsplines[handle];
}

// Keeps xx continuous for the held segment when the wrapped abscissa jumps across the seam. With
// knots 0 to 10 in five segments, going from the first segment to 9.5 in the last turns xx into
// -0.5, and going from the last to 0.5 in the first turns it into 10.5. A jump from an end segment
// to one that is not its neighbour, counted cyclically, calls stepdn_ instead.
void CyclicAdjustments(const LinearSpline &s, int old, int now, double &xx) {
  const int n = s.n;
  if ((old == 0 && now != 1 && now != n - 2) || (old == n - 2 && now != 0 && now != n - 3)) {
    stepdn_();
  } else if (old == 0 && now == n - 2) {
    while (xx > s.x[0]) xx -= s.period;
  } else if (old == n - 2 && now == 0) {
    while (xx < s.x[n - 1]) xx += s.period;
  }
}

// Interval used for x (n > 1), with the wrapped abscissa in xx.
int LocalHandleInterval(LinearSpline &s, double x, int disc, int &memory, double &xx) {
  int n = s.n;
  xx = x;
  if (s.left == 3) xx = cyclicx_(&xx, s.x.data(), &n);
  int i;
  if (firstc_()) {
    i = getint_(&xx, s.x.data(), &n);
  } else {
    i = memory;
    checkint_(&xx, s.x.data(), &n, &i);
  }
  // An extrapolated end shares the index of its end segment, so crossing the last or first knot
  // there is no interval change and reports nothing.
  if (s.right == 1 && i == n - 1) i = n - 2;
  if (s.left == 1 && i == -1) i = 0;
  // The memory follows the new interval unless the caller wants discontinuity handling, the lock
  // is on and an interval is already held.
  if (disc != 1 || getofg_() == 0 || memory == kNoInterval) {
    memory = i;
    return i;
  }
  if (i != memory) {
    if (s.timeAxis == 1) {
      // On a time axis the crossing time is the knot itself, so it is handed over exactly; it is
      // only known when xx has moved forward past it.
      if (i >= 0 && xx >= s.x[i]) {
        double t = s.x[i];
        distim_(&t);
      }
    } else {
      int request = 1;
      disloc_(&request);
    }
    if (s.left == 3) CyclicAdjustments(s, memory, i, xx);
  }
  // The old interval is returned even though x has left it, which keeps the result smooth until
  // the change is accepted.
  return memory;
}

double localgetlspl(LinearSpline &s, double x, int disc, int &memory) {
  if (s.n == 1) return s.y[0];
  double xx;
  const int i = LocalHandleInterval(s, x, disc, memory, xx);
  const int n = s.n;
  if (i == -1) return s.y[0];
  if (i == n - 1) return s.y[n - 1];
  // Returns the exact value on a flat segment, free of rounding from the weighted sum.
  if (s.y[i] == s.y[i + 1]) return s.y[i];
  return ((s.x[i + 1] - xx) * s.y[i] + (xx - s.x[i]) * s.y[i + 1]) / (s.x[i + 1] - s.x[i]);
}

// Needs at least two points; callers deal with a single point beforehand.
void ComputeSlopes(LinearSpline &s) {
  if (!s.slopes.empty()) return;
  try {
    s.slopes.resize(static_cast<std::size_t>(s.n - 1));
  } catch (const std::bad_alloc &) {
    MemoryError("ComputeSlopes");
  }
  for (int k = 0; k + 1 < s.n; ++k) s.slopes[k] = (s.y[k + 1] - s.y[k]) / (s.x[k + 1] - s.x[k]);
}

double localgetlspd(LinearSpline &s, double x, int disc, int &memory) {
  if (s.n == 1) return 0.0;
  ComputeSlopes(s);
  double xx;
  const int i = LocalHandleInterval(s, x, disc, memory, xx);
  if (i == -1 || i == s.n - 1) return 0.0;
  return s.slopes[i];
}

// Integrals at the knots, measured from x = 0. For x = {-2, 2} and y = {1, 3} the value at 0 is 2,
// so I[0] = (2 + 1) * -2 / 2 = -3 and I[1] = -3 + (1 + 3) * 4 / 2 = 5.
void ComputeIntegrals(LinearSpline &s) {
  if (!s.integrals.empty()) return;
  try {
    s.integrals.resize(static_cast<std::size_t>(s.n));
  } catch (const std::bad_alloc &) {
    MemoryError("ComputeIntegrals");
  }
  int n = s.n;
  double zero = 0.0;
  const int j = getint_(&zero, s.x.data(), &n);
  // A throwaway memory with disc 0 keeps this internal lookup from disturbing remembered intervals
  // or reporting events.
  int scratch = kNoInterval;
  const double f0 = localgetlspl(s, 0.0, 0, scratch);
  std::vector<double> &I = s.integrals;
  const std::vector<double> &x = s.x, &y = s.y;
  if (j != -1 && j != 0) {
    double sum = 0.0;
    // Area from the first knot up to knot j, the last one at or below 0; the part between x[j] and
    // 0 is added through f0.
    for (int k = 0; k < j; ++k) sum += (y[k] + y[k + 1]) * (x[k + 1] - x[k]) / 2;
    I[0] = -sum + (y[j] + f0) * x[j] / 2;
  } else {
    I[0] = (f0 + y[0]) * x[0] / 2;
  }
  for (int k = 1; k < n; ++k) I[k] = I[k - 1] + (y[k - 1] + y[k]) * (x[k] - x[k - 1]) / 2;
}

double localgetlspi(LinearSpline &s, double x, int disc, int &memory) {
  if (s.n == 1) return s.y[0] * (x - s.x[0]);
  ComputeIntegrals(s);
  double xx;
  const int i = LocalHandleInterval(s, x, disc, memory, xx);
  const int n = s.n;
  // Beyond a held end the value is constant, so the integral grows linearly from the end knot.
  if (i == -1) return s.integrals[0] + s.y[0] * (xx - s.x[0]);
  if (i == n - 1) return s.integrals[n - 1] + s.y[n - 1] * (xx - s.x[n - 1]);
  int scratch = kNoInterval;
  const double v = localgetlspl(s, xx, 0, scratch);
  return s.integrals[i] + (s.y[i] + v) * (xx - s.x[i]) / 2;
}

// On a sloped segment the integral of 1/y is ln(y1 / y0) / slope, on a flat one dx / y. From y = 2
// to y = 4 with slope 1 it is ln 2, about 0.693. All y values must be nonzero and of one sign.
void ComputeBMIntegrals(LinearSpline &s) {
  if (!s.reciprocal.empty()) return;
  ComputeSlopes(s);
  try {
    s.reciprocal.resize(static_cast<std::size_t>(s.n - 1));
  } catch (const std::bad_alloc &) {
    MemoryError("ComputeBMIntegrals");
  }
  double sum = 0.0;
  for (int k = 0; k + 1 < s.n; ++k) {
    const double d = s.slopes[k] != 0.0 ? std::log(s.y[k + 1] / s.y[k]) / s.slopes[k]
                                        : (s.x[k + 1] - s.x[k]) / s.y[k];
    sum += d;
    s.reciprocal[k] = sum;
  }
}

}  // namespace
}  // namespace tvk::tables

using namespace tvk::tables;

extern "C" {

// Table must be increasing. Truncation goes toward zero, so values below the range need one more
// period: with a table from 0 to 10, 23 becomes 3, -3 becomes 7, and 10 itself becomes 0.
double cyclicx_(double *x, double *table, int *n) {
  const double lo = table[0], hi = table[*n - 1];
  const double P = hi - lo;
  if (!(P > 0.0)) return *x;
  const double k = std::trunc((*x - lo) / P);
  double e = *x - k * P;
  while (e < lo) e += P;
  while (e >= hi) {
    e -= P;
    // Rounding could leave e just under lo after the subtraction; clamping keeps the result in
    // range.
    if (e < lo) e = lo;
  }
  return e;
}

double cyclicx2_(double *x, double *table, int *n, int *k) {
  const double lo = table[0], hi = table[*n - 1];
  const double P = hi - lo;
  // A non-finite x would give a period count that cannot be converted to int, so it is returned as
  // it is and k stays unchanged.
  if (!(P > 0.0) || !std::isfinite(*x)) return *x;
  double q = std::trunc((*x - lo) / P);
  double e = *x - q * P;
  while (e < lo) {
    e += P;
    q -= 1.0;
  }
  while (e >= hi) {
    e -= P;
    q += 1.0;
    if (e < lo) e = lo;
  }
  // Clamped first, because converting an out-of-range double to int is undefined.
  const int count = q > INT_MAX ? INT_MAX : (q < INT_MIN ? INT_MIN : static_cast<int>(q));
  if (getofg_() == 0) {
    *k = count;
  } else if (count != *k) {
    int request = 1;
    disloc_(&request);
  }
  // Uses the held count, not the new one. With period 10 and k locked at 0, x = 10.2 is returned
  // as 10.2 instead of jumping to 0.2.
  return *x - static_cast<double>(*k) * P;
}

int CheckMonotonicity(double *v, int n, int *ascending, int *where) {
  *ascending = 0;
  *where = 0;
  bool up = false, down = false;
  for (int i = 0; i + 1 < n; ++i) {
    // Both comparisons include equality, so a repeated value sets up and down together and is
    // rejected. In {1, 2, 2} the offending pair starts at index 1.
    if (v[i + 1] >= v[i]) {
      *ascending = 1;
      up = true;
    }
    if (v[i] >= v[i + 1]) down = true;
    if (up && down) {
      *where = i;
      return 0;
    }
  }
  return 1;
}

int lsplinit_(int *np, double *x, double *y, int *left, int *right) {
  const int n = *np;
  if (n < 1) {
    tvkfprintf(stderr, "\n\nFor linear splines there must be");
    tvkfprintf(stderr, " at least 1 data points.\n\n");
    return -1;
  }
  int ascending = 1;
  if (n > 1) {
    int where = 0;
    if (!CheckMonotonicity(x, n, &ascending, &where)) {
      tvkfprintf(stderr, "\n\nFor linear splines the x-values");
      tvkfprintf(
          stderr,
          " must be strictly monotonic (see items %d and %d which values are %g and %g).\n\n",
          where + 1, where + 2, x[where], x[where + 1]);
      return -1;
    }
    if (*left < 1 || *left > 3) {
      tvkfprintf(stderr, "\n\nFor linear splines the left-hand data out of range");
      tvkfprintf(stderr, " indicator must be 1, 2 or 3.\n\n");
      return -1;
    }
    if (*right < 1 || *right > 3) {
      tvkfprintf(stderr, "\n\nFor linear splines the right-hand data out of range");
      tvkfprintf(stderr, " indicator must be 1, 2 or 3.\n\n");
      return -1;
    }
    // Unequal ends would make the value jump at each wrap.
    if (*left == 3 && !(y[0] == y[n - 1])) {
      tvkfprintf(stderr, "\n\nFor cyclic linear splines the first and ");
      tvkfprintf(stderr, "last y-values must be the same.\n\n");
      tvkfprintf(stderr, "Terminating program\n");
      return -1;
    }
  }
  LinearSpline s;
  try {
    // Points in increasing x; an interior point whose y equals both its
    // neighbours' (in the caller's order) carries nothing.
    for (int k = 0; k < n; ++k) {
      const int i = ascending ? k : n - 1 - k;
      // Both end points are kept, so the range and the period stay those of the caller.
      if (i > 0 && i < n - 1 && y[i] == y[i - 1] && y[i] == y[i + 1]) continue;
      s.x.push_back(x[i]);
      s.y.push_back(y[i]);
    }
    // RefineSpline: drop the middle point of two collinear segments.
    if (s.x.size() >= 3) {
      const std::size_t m = s.x.size();
      std::vector<double> slope(m - 1);
      for (std::size_t k = 0; k + 1 < m; ++k)
        slope[k] = (s.y[k + 1] - s.y[k]) / (s.x[k + 1] - s.x[k]);
      std::vector<double> rx{s.x[0]}, ry{s.y[0]};
      for (std::size_t i = 2; i < m; ++i) {
        // Slopes must match exactly. For (0,0), (1,1), (2,2), (3,5) the slopes are 1, 1, 3, so
        // only (1,1) goes. Fewer knots also mean fewer reported interval changes.
        if (slope[i - 1] == slope[i - 2]) continue;  // point i-1 dropped
        rx.push_back(s.x[i - 1]);
        ry.push_back(s.y[i - 1]);
      }
      rx.push_back(s.x[m - 1]);
      ry.push_back(s.y[m - 1]);
      s.x = std::move(rx);
      s.y = std::move(ry);
    }
    s.n = static_cast<int>(s.x.size());
    s.left = *left;
    s.right = *right;
    if (n > 1) s.period = std::fabs(x[n - 1] - x[0]);
  } catch (const std::bad_alloc &) {
    MemoryError("CreateLinearSplineSpace");
  }
  return Registry::Add(std::move(s), "CreateLinearSplineSpace");
}

double getlspl_(int *handle, double *x, int *disc) {
  LinearSpline &s = dosplinechecks(*handle);
  return localgetlspl(s, *x, *disc, s.memValue);
}
double getlspd_(int *handle, double *x, int *disc) {
  LinearSpline &s = dosplinechecks(*handle);
  return localgetlspd(s, *x, *disc, s.memSlope);
}
double getlspi_(int *handle, double *x, int *disc) {
  LinearSpline &s = dosplinechecks(*handle);
  return localgetlspi(s, *x, *disc, s.memIntegral);
}
// The variants with a memory argument let several users of one spline each hold their own
// interval; the caller starts it at -2 for none.
double getlspla_(int *handle, double *x, int *disc, int *memory) {
  return localgetlspl(dosplinechecks(*handle), *x, *disc, *memory);
}
double getlspda_(int *handle, double *x, int *disc, int *memory) {
  return localgetlspd(dosplinechecks(*handle), *x, *disc, *memory);
}
double getlspia_(int *handle, double *x, int *disc, int *memory) {
  return localgetlspi(dosplinechecks(*handle), *x, *disc, *memory);
}

// Integral of 1/y from the first knot to x. It searches the interval on each call and takes no
// part in interval memory or discontinuity reporting.
double intinvbm_(int *handle, double *xp) {
  LinearSpline &s = dosplinechecks(*handle);
  if (s.n == 1) {
    tvkfprintf(stderr, "\n\nCall to intinvbm with invalid index %d\n", *handle);
    tvkfprintf(stderr, "This linear spline has only one data point.\n");
    tvkfprintf(stderr, "The function intinvbm does not support linear splines\n");
    tvkfprintf(stderr, "with 1 data point.\n");
    tvkfprintf(stderr, "Terminating program.\n\n");
    TvkExit(1);
  }
  ComputeBMIntegrals(s);
  const double x = *xp;
  int n = s.n;
  double xv = x;
  const int i = getint_(&xv, s.x.data(), &n);
  // Outside the table the end value of y is held whatever the range indicators say.
  if (i == -1) return (x - s.x[0]) / s.y[0];
  if (i == n - 1) return (x - s.x[n - 1]) / s.y[n - 1] + s.reciprocal[n - 2];
  const double v = ((s.x[i + 1] - x) * s.y[i] + (x - s.x[i]) * s.y[i + 1]) / (s.x[i + 1] - s.x[i]);
  const double g = s.slopes[i] != 0.0 ? std::log(v / s.y[i]) / s.slopes[i] : (x - s.x[i]) / s.y[i];
  // reciprocal[i - 1] covers everything up to knot i, so the first segment has nothing to add.
  return i == 0 ? g : g + s.reciprocal[i - 1];
}

// A bad or already freed handle only warns here, unlike in the evaluation calls.
double freelsp_(int *handle) {
  const int h = *handle;
  if (!Registry::Valid(h)) {
    tvkfprintf(stderr, "\n\nWarning.\n\nCall to freelsp with invalid index %d\n", h);
    tvkfprintf(stderr, "No linear spline with this index has been created.\n");
    tvkfprintf(stderr, "Non-fatal error.\n\n");
    return 0.0;
  }
  LinearSpline &s = lsplines[h];
  if (s.freed) {
    tvkfprintf(stderr, "\n\nWarning.\n\nCall to freelsp with index %d\n", h);
    tvkfprintf(stderr, "This linear spline has already been freed.\n");
    tvkfprintf(stderr, "Non-fatal error.\n\n");
  } else {
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<double>().swap(s.x);
    std::vector<double>().swap(s.y);
    std::vector<double>().swap(s.slopes);
    std::vector<double>().swap(s.integrals);
    std::vector<double>().swap(s.reciprocal);
    s.freed = 1;
  }
  Registry::DropIfLast(h);
  return 0.0;
}

void lsplxtime_(int *handle, int *flag) {
  const int h = *handle;
  if (!Registry::Valid(h)) return;
  LinearSpline &s = lsplines[h];
  // A cyclic spline works with wrapped abscissas, so its knots cannot be reported as times.
  // Switching the flag off is still allowed.
  if (*flag != 0 && (s.left == 3 || s.right == 3)) return;
  s.timeAxis = *flag;
}

}  // extern "C"
