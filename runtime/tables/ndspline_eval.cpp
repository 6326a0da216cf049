// Evaluation of N-D splines: interval search with cyclic wrapping,
// discontinuity locking, the piecewise-constant, multilinear and cubic
// interpolants, their derivatives and the integral of one-axis splines.
// Nothing here allocates, except the integral table at its first use.
#include <algorithm>
#include <climits>
#include <cmath>

#include "runtime/kernel/kernel.h"
#include "runtime/tables/linear_spline.h"
#include "runtime/tables/ndspline_internal.h"

namespace tvk::tables::nd {
namespace {

// Equal ordinates return early, so a flat segment gives exactly y0 with no rounding. Otherwise an
// x outside x0..x1 extrapolates the same line. With x = 1, x0 = 0, x1 = 4, y0 = 10, y1 = 18 the
// result is (18 * -1 - 10 * 3) / -4 = 12.
double lininterp(double x, double x0, double x1, double y0, double y1) {
  if (y1 == y0) return y0;
  return (y1 * (x0 - x) - y0 * (x1 - x)) / (x0 - x1);
}

double lindiffer(double x0, double x1, double y0, double y1) { return (y1 - y0) / (x1 - x0); }

// Number of whole periods between x and its wrap into the axis.
int PeriodCount(double x, double *axis, int size) {
  const double period = axis[size - 1] - axis[0];
  // Written as a negated comparison so that a NaN period is rejected along with a zero or negative
  // one.
  if (!(period > 0.0) || !std::isfinite(x)) return 0;
  // The difference between x and its wrap is a multiple of the period up to rounding error, hence
  // the round. On an axis 0..10, x = 23 wraps to 3 and gives (23 - 3) / 10 = 2.
  const double q = std::round((x - cyclicx_(&x, axis, &size)) / period);
  // Clamped in floating point first, because converting a double outside the int range is
  // undefined behaviour.
  return q > INT_MAX ? INT_MAX : (q < INT_MIN ? INT_MIN : static_cast<int>(q));
}

// Copies the first n entries alone: remembered[n + k] holds the period count of axis k, which
// HandleNDInterval maintains.
void Remember(SplineND &s) {
  for (int k = 0; k < s.n; ++k) s.remembered[k] = s.intervals[k];
}

size_t FlatIndex(const SplineND &s, const int *idx) {
  size_t flat = 0;
  for (int k = 0; k < s.n; ++k) flat += size_t(idx[k]) * size_t(s.strides[k]);
  return flat;
}

// ---- constant and linear ------------------------------------------------

// Reduces the 2^n corner values of the current cell one axis at a time,
// in the order of list: interpolated at the working abscissa along the
// first n - derivs axes, differenced along the last derivs.
double ReduceCell(SplineND &s, const int *list, int derivs) {
  const int n = s.n;
  // The chosen intervals must name a lower corner here. A marker such as -1 would index outside
  // the values, so LinearSplineEval replaces it before calling.
  const size_t base = FlatIndex(s, s.intervals.data());
  double *work = s.work.data();
  const int corners = 1 << n;
  for (int c = 0; c < corners; ++c) {
    size_t flat = base;
    // Bit j of the corner number selects the upper end along list[j], so neighbours 2m and 2m + 1
    // differ along list[0] alone.
    for (int j = 0; j < n; ++j)
      if ((c >> j) & 1) flat += size_t(s.strides[list[j]]);
    work[c] = s.values[flat];
  }
  // Halving the array brings the bit of the next list entry to the lowest place, so the same
  // pairing works at every stage. Two axes go from 4 values to 2 to 1. Overwriting in place is
  // possible because m runs upwards and work[m] is written after 2m and 2m + 1 have been read.
  int width = corners;
  for (int j = 0; j < n; ++j) {
    const int k = list[j];
    const double *axis = s.axes[k].data();
    const int i = s.intervals[k];
    width /= 2;
    if (j < n - derivs) {
      for (int m = 0; m < width; ++m)
        work[m] = lininterp(s.working[k], axis[i], axis[i + 1], work[2 * m], work[2 * m + 1]);
    } else {
      for (int m = 0; m < width; ++m)
        work[m] = lindiffer(axis[i], axis[i + 1], work[2 * m], work[2 * m + 1]);
    }
  }
  return work[0];
}

// Multilinear derivative: mode 1 along a, mode 2 mixed along a and b
// (internal positions, a != b).
double LinearDuDx(SplineND &s, int a, int b, int mode) {
  const int n = s.n;
  int list[kMaxAxes] = {};
  int count = 0;
  if (mode == 1) {
    for (int k = 0; k < n; ++k) list[k] = k;
    // ReduceCell differences the tail of the list, so a has to come last. With n = 3 and a = 0 the
    // list becomes 2, 1, 0.
    std::swap(list[a], list[n - 1]);
    count = n;
  } else {
    // The remaining axes are interpolated first, then b and a are differenced. With n = 3, a = 0
    // and b = 2 the list is 1, 2, 0.
    for (int k = 0; k < n; ++k)
      if (k != a && k != b) list[count++] = k;
    list[count++] = b;
    list[count++] = a;
  }
  return ReduceCell(s, list, mode == 1 ? 1 : 2);
}

double MultilinearValue(SplineND &s) {
  int list[kMaxAxes];
  for (int k = 0; k < s.n; ++k) list[k] = k;
  return ReduceCell(s, list, 0);
}

// Cumulative integrals of a one-axis spline: entry k is the integral from 0
// to abscissa k of the piecewise-linear interpolant through the stored
// points (for both kinds), continued linearly beyond the end points.
void ComputeIntegrals(SplineND &s) {
  const int size = s.sizes[0];
  const double *x = s.axes[0].data();
  const double *u = s.values.data();
  s.integrals.resize(size_t(size));
  double *F = s.integrals.data();
  if (size == 1) {
    // A single point stands for a constant, so the integral from 0 to x[0] is a rectangle.
    F[0] = u[0] * x[0];
    s.integralsValid = true;
    return;
  }
  // The interpolant at 0, on the segment holding 0 or on the end segment
  // beyond which 0 lies.
  double zero = 0.0;
  int count = size;
  const int k0 = getint_(&zero, x, &count);
  // getint_ may place 0 before the first or at the last point, where no segment starts. Clamping
  // picks the end segment, and lininterp then extrapolates it to 0.
  const int j = std::clamp(k0, 0, size - 2);
  const double u0 = lininterp(zero, x[j], x[j + 1], u[j], u[j + 1]);
  // With 0 below the axis or in the first segment, one trapezoid reaches x[0], and the sign of
  // x[0] gives the direction.
  if (k0 <= 0) {
    F[0] = (u0 + u[0]) * x[0] / 2.0;
  } else {
    // With 0 further up, integrate from 0 to x[k0] and subtract the area between x[0] and x[k0].
    // For x = -2, -1, 1 and u = 0, 2, 4: k0 = 1, u0 = 3, below = 1, so F[0] = 5 * -1 / 2 - 1 =
    // -3.5, and the loop below then gives F = -3.5, -2.5, 3.5.
    double below = 0.0;
    for (int i = 0; i < k0; ++i) below += (u[i + 1] + u[i]) * (x[i + 1] - x[i]) / 2.0;
    F[0] = (u[k0] + u0) * x[k0] / 2.0 - below;
  }
  for (int i = 1; i < size; ++i) F[i] = F[i - 1] + (u[i] + u[i - 1]) * (x[i] - x[i - 1]) / 2.0;
  // The table is reused for as long as this flag stays set, so code that changes the points or
  // values has to clear it.
  s.integralsValid = true;
}

// Integral from 0 to the working abscissa in the chosen interval k. At the
// last point (a held upper end of a constant spline, or a spline of one
// point) the working abscissa is that point: beyond a held end the integral
// stays at its value there.
double IntegralTo(const SplineND &s, int k) {
  const double *x = s.axes[0].data();
  const double *u = s.values.data();
  const double at = s.working[0];
  // The bound test must come first, as the last point has no k + 1 to read below.
  if (k >= s.sizes[0] - 1 || at == x[k]) return s.integrals[size_t(k)];
  const double v = lininterp(at, x[k], x[k + 1], u[k], u[k + 1]);
  return s.integrals[size_t(k)] + (v + u[k]) / 2.0 * (at - x[k]);
}

// ---- cubic ----------------------------------------------------------------

double EvalCubic(double x, const double *xs, const double *u, const double *M) {
  // Second-derivative form: A and B are the linear weights of the two ends and sum to 1. At a
  // point the cubic terms vanish, leaving the stored value. Outside the interval the same cubic
  // simply continues.
  const double h = xs[1] - xs[0];
  const double A = (xs[1] - x) / h, B = (x - xs[0]) / h;
  return A * u[0] + B * u[1] + h * h / 6.0 * ((A * A * A - A) * M[0] + (B * B * B - B) * M[1]);
}

double EvalCubicOverDx(double x, const double *xs, const double *u, const double *M) {
  const double h = xs[1] - xs[0];
  const double A = (xs[1] - x) / h, B = (x - xs[0]) / h;
  // Derivative of EvalCubic, using dA/dx = -1/h and dB/dx = 1/h; this is where the opposite signs
  // of the two M terms come from.
  return (u[1] - u[0]) / h - (3.0 * A * A - 1.0) * h * M[0] / 6.0 +
         (3.0 * B * B - 1.0) * h * M[1] / 6.0;
}

double EvalCubicOverDx2(double x, const double *xs, const double *M) {
  const double h = xs[1] - xs[0];
  const double A = (xs[1] - x) / h, B = (x - xs[0]) / h;
  return A * M[0] + B * M[1];
}

}  // namespace

// The coefficients form a base-4 number system with the last axis as the highest digit: c + j *
// block holds the polynomial in the lower axes that multiplies t[n-1]^j. Horner's rule combines
// the four results. For n = 2, block is 4 and c[4 * j + i] belongs to t[0]^i * t[1]^j. The case n
// = 0 arises from the derivative functions, which strip the first axis too.
double EvalNcubic(const double *t, const double *h, const double *c, int n, int block) {
  if (n == 0) return c[0];
  if (n == 1) return c[0] + t[0] * (c[1] + t[0] * (c[2] + t[0] * c[3]));
  const double tn = t[n - 1];
  const int sub = block / 4;
  double r = EvalNcubic(t, h, c + 3 * block, n - 1, sub);
  for (int j = 2; j >= 0; --j) r = r * tn + EvalNcubic(t, h, c + j * block, n - 1, sub);
  return r;
}

double EvalNcubicDerivative(const double *t, const double *h, const double *c, int n, int block,
                            int axis) {
  // The axis number counts from 1. A polynomial in fewer axes does not contain it, and the return
  // also stops t[n - 1] from being read at n = 0.
  if (n < axis) return 0.0;
  const double tn = t[n - 1];
  const int sub = block / 4;
  if (n == axis) {
    const double p1 = EvalNcubic(t, h, c + block, n - 1, sub);
    const double p2 = EvalNcubic(t, h, c + 2 * block, n - 1, sub);
    const double p3 = EvalNcubic(t, h, c + 3 * block, n - 1, sub);
    // p0 drops out on differentiation. Dividing by h turns the derivative in the cell coordinate t
    // into one in x.
    return (p1 + tn * (2.0 * p2 + 3.0 * tn * p3)) / h[n - 1];
  }
  // Above the differentiated axis the powers of t[n-1] are constant factors, so Horner's rule runs
  // over the derivatives of the four sub-polynomials.
  double r = EvalNcubicDerivative(t, h, c + 3 * block, n - 1, sub, axis);
  for (int j = 2; j >= 0; --j)
    r = r * tn + EvalNcubicDerivative(t, h, c + j * block, n - 1, sub, axis);
  return r;
}

double EvalNcubicSecondDerivative(const double *t, const double *h, const double *c, int n,
                                  int block, int a, int b) {
  // Mixed derivatives are symmetric, so the pair is sorted: the recursion meets the higher axis
  // first and hands the lower one to EvalNcubicDerivative.
  const int hi = std::max(a, b), lo = std::min(a, b);
  if (n < hi) return 0.0;
  const double tn = t[n - 1];
  const int sub = block / 4;
  if (n == hi && a == b) {
    const double p2 = EvalNcubic(t, h, c + 2 * block, n - 1, sub);
    const double p3 = EvalNcubic(t, h, c + 3 * block, n - 1, sub);
    // Two derivatives along the same axis need the chain-rule factor 1/h twice; in the mixed case
    // below, the other factor comes from the inner call.
    return (2.0 * p2 + 6.0 * tn * p3) / (h[n - 1] * h[n - 1]);
  }
  if (n == hi) {
    const double q1 = EvalNcubicDerivative(t, h, c + block, n - 1, sub, lo);
    const double q2 = EvalNcubicDerivative(t, h, c + 2 * block, n - 1, sub, lo);
    const double q3 = EvalNcubicDerivative(t, h, c + 3 * block, n - 1, sub, lo);
    return (q1 + tn * (2.0 * q2 + 3.0 * tn * q3)) / h[n - 1];
  }
  double r = EvalNcubicSecondDerivative(t, h, c + 3 * block, n - 1, sub, a, b);
  for (int j = 2; j >= 0; --j)
    r = r * tn + EvalNcubicSecondDerivative(t, h, c + j * block, n - 1, sub, a, b);
  return r;
}

void HandleNDInterval(SplineND &s, const double *x, double *wrapped) {
  for (int k = 0; k < s.n; ++k) {
    // x is in the caller's axis order, and order[k] gives the position of internal axis k in it.
    double v = x[s.order[k]];
    int size = s.sizes[k];
    double *axis = s.axes[k].data();
    if (s.Cyclic(k)) {
      if (s.kind == kCubic) {
        v = cyclicx_(&v, axis, &size);
      } else {
        // The period count is taken afresh only while no interval is remembered; otherwise the
        // stored count goes to cyclicx2_ by address. The cubic branch wraps anew at every call
        // instead.
        int &periods = s.remembered[s.n + k];
        if (s.remembered[k] == kNothingRemembered) periods = PeriodCount(v, axis, size);
        v = cyclicx2_(&v, axis, &size, &periods);
      }
    }
    wrapped[k] = v;
    // Both copies start equal. The cubic evaluation may later move working to an end point, and
    // wrapped minus working is then the distance to extend over.
    s.working[k] = v;
    if (s.remembered[k] == kNothingRemembered) {
      s.intervals[k] = getintbin_(&v, axis, &size);
    } else {
      // The search starts from the remembered interval but works on a copy, because HandleNDDisc
      // still has to compare the new interval with the old one.
      s.intervals[k] = s.remembered[k];
      checkint_(&v, axis, &size, &s.intervals[k]);
    }
  }
}

void HandleNDDisc(SplineND &s) {
  // The new intervals are accepted when getofg_ returns 0 or at the first evaluation. Otherwise
  // any changed interval is put back, and the change is reported instead.
  if (getofg_() == 0 || s.remembered[0] == kNothingRemembered) {
    Remember(s);
    return;
  }
  bool locate = false;
  for (int k = 0; k < s.n; ++k) {
    if (s.intervals[k] == s.remembered[k]) continue;
    if (s.timeFlags[k] == 1) {
      const int i = s.intervals[k];
      if (i >= 0) {
        double t = s.axes[k][size_t(i)];
        // The point is reported if the abscissa has reached it. LinearSplineEval may have turned
        // -1 into 0 for an abscissa below the axis; then the point lies above it and is not
        // reported.
        if (t <= s.working[k]) distim_(&t);
      }
    } else {
      locate = true;
    }
    // Staying in the old interval continues its formula past the boundary, so the result has no
    // jump there. The remembered entry is left unchanged.
    s.intervals[k] = s.remembered[k];
  }
  // One request covers all the axes that changed, so it is sent after the loop.
  if (locate) {
    const int request = 1;
    disloc_(&request);
  }
}

double LinearSplineEval(SplineND &s, const double *x, int query, const int *dirs, double *out) {
  const int n = s.n;
  double wrapped[kMaxAxes];
  HandleNDInterval(s, x, wrapped);
  for (int k = 0; k < n; ++k) {
    const int size = s.sizes[k];
    // Unless an end is held (indicator 2), its last segment extends outwards. Folding the markers
    // in before HandleNDDisc means that crossing such an end does not count as a change of
    // interval: with 5 points, interval 4 becomes 3.
    if (s.intervals[k] == -1 && s.indicators[2 * k] != 2)
      s.intervals[k] = 0;
    else if (s.intervals[k] == size - 1 && s.indicators[2 * k + 1] != 2)
      s.intervals[k] = std::max(size - 2, 0);
  }
  if (s.disc == 1)
    HandleNDDisc(s);
  else
    Remember(s);
  int flags[kMaxAxes];
  for (int k = 0; k < n; ++k) {
    const int size = s.sizes[k];
    flags[k] = 0;
    // Done after the intervals were remembered, so the stored state keeps the out-of-range marker
    // while the evaluation gets a valid cell with its abscissa fixed at the end. A constant spline
    // keeps size - 1, since its value is read at that one point.
    if (s.intervals[k] == -1) {
      s.intervals[k] = 0;
      flags[k] = -1;
      s.working[k] = s.axes[k][0];
    } else if (s.kind == kLinear && s.intervals[k] == size - 1) {
      s.intervals[k] = std::max(size - 2, 0);
      flags[k] = 1;
      s.working[k] = s.axes[k][size_t(size - 1)];
    }
  }
  double result = 0.0;
  switch (query) {
    case kValue:
      result =
          s.kind == kConstant ? s.values[FlatIndex(s, s.intervals.data())] : MultilinearValue(s);
      break;
    case kFirst:
      // Beyond a held end the value no longer depends on this coordinate, although the slope of
      // the end cell need not be 0.
      result = flags[dirs[0]] != 0 ? 0.0 : LinearDuDx(s, dirs[0], dirs[0], 1);
      break;
    case kSecond:
      result = LinearDuDx(s, dirs[0], dirs[1], 2);
      break;
    case kGradient:
      // Filled in internal axis order; the function result stays 0 for the queries that answer
      // through out.
      for (int k = 0; k < n; ++k) out[k] = LinearDuDx(s, k, k, 1);
      break;
    case kHessian:
      // A multilinear function has no curvature along a single axis, so the diagonal is 0 and just
      // the mixed terms are computed.
      for (int a = 0; a < n; ++a)
        for (int b = a; b < n; ++b)
          out[halfsizeoffset(a, b, n)] = a == b ? 0.0 : LinearDuDx(s, a, b, 2);
      break;
    case kIntegral:
      if (!s.integralsValid) ComputeIntegrals(s);
      result = IntegralTo(s, s.intervals[0]);
      break;
    default:
      break;
  }
  return result;
}

double CubicSplineEval(SplineND &s, const double *x, int query, const int *dirs, double *out) {
  const int n = s.n;
  double wrapped[kMaxAxes];
  HandleNDInterval(s, x, wrapped);
  // Neighbouring patches share their corner values and slopes, so values and first derivatives do
  // not jump at a point. For those queries a new interval is taken at once, even with disc set.
  if (s.disc == 1 && (query == kSecond || query == kHessian))
    HandleNDDisc(s);
  else
    Remember(s);
  int idx[kMaxAxes];
  bool flagged[kMaxAxes];
  double h[kMaxAxes], t[kMaxAxes];
  for (int k = 0; k < n; ++k) {
    const int size = s.sizes[k];
    const double *axis = s.axes[k].data();
    int i = s.intervals[k];
    flagged[k] = false;
    // Extension mode 1 continues the spline linearly from its end: the abscissa is fixed there and
    // the axis flagged. Other modes extend the end cubic, with t outside 0..1. For points 0..4 and
    // x = 6, i becomes 3; mode 1 gives t = 1, the others t = 3.
    if (i <= -1) {
      i = 0;
      if (s.extModes[2 * k] == 1) {
        flagged[k] = true;
        s.working[k] = axis[0];
      }
    } else if (i >= size - 1) {
      i = size - 2;
      if (s.extModes[2 * k + 1] == 1) {
        flagged[k] = true;
        s.working[k] = axis[size - 1];
      }
    }
    idx[k] = i;
    h[k] = axis[i + 1] - axis[i];
    t[k] = (s.working[k] - axis[i]) / h[k];
  }
  double result = 0.0;
  if (n == 1) {
    const double *xs = s.axes[0].data() + idx[0];
    const double *u = s.values.data() + idx[0];
    const double *M = s.secondDerivs.data() + idx[0];
    const double w = s.working[0];
    const double slope = EvalCubicOverDx(w, xs, u, M);
    const double second = flagged[0] ? 0.0 : EvalCubicOverDx2(w, xs, M);
    switch (query) {
      case kValue:
        // On a linear extension the end value is carried on along the end slope, over the distance
        // from the end point to the wrapped coordinate.
        result = EvalCubic(w, xs, u, M) + (flagged[0] ? slope * (wrapped[0] - w) : 0.0);
        break;
      case kFirst:
        result = slope;
        break;
      case kSecond:
        result = second;
        break;
      case kGradient:
        out[0] = slope;
        break;
      case kHessian:
        out[0] = second;
        break;
      default:
        break;
    }
    return result;
  }

  const int block = 1 << (2 * (n - 1));
  // Each patch has 4^n coefficients and is stored under the flat index of its lower corner; for n
  // = 3, block is 16 and the patch 64.
  const double *c = s.coeffs.data() + FlatIndex(s, idx) * (size_t(block) * 4);
  auto D = [&](int a) { return EvalNcubicDerivative(t, h, c, n, block, a + 1); };
  auto D2 = [&](int a, int b) {
    return EvalNcubicSecondDerivative(t, h, c, n, block, a + 1, b + 1);
  };
  // The extended value is the patch value at the fixed point plus D(k) times the overshoot of each
  // flagged axis k. Differentiating that along a flagged axis leaves D(a) alone; along any other
  // axis the D(k) terms vary too and contribute the mixed derivatives.
  auto first = [&](int a) {
    double r = D(a);
    if (flagged[a]) return r;
    for (int k = 0; k < n; ++k)
      if (flagged[k]) r += D2(a, k) * (wrapped[k] - s.working[k]);
    return r;
  };
  switch (query) {
    case kValue:
      result = EvalNcubic(t, h, c, n, block);
      for (int k = 0; k < n; ++k)
        if (flagged[k]) result += D(k) * (wrapped[k] - s.working[k]);
      break;
    case kFirst:
      result = first(dirs[0]);
      break;
    case kSecond:
      // The linear extension has no product of two overshoots, so its second derivative vanishes
      // when both directions are flagged.
      result = (flagged[dirs[0]] && flagged[dirs[1]]) ? 0.0 : D2(dirs[0], dirs[1]);
      break;
    case kGradient:
      for (int k = 0; k < n; ++k) out[k] = first(k);
      break;
    case kHessian:
      for (int a = 0; a < n; ++a)
        for (int b = a; b < n; ++b)
          out[halfsizeoffset(a, b, n)] = (a == b && flagged[a]) ? 0.0 : D2(a, b);
      break;
    default:
      break;
  }
  return result;
}

}  // namespace tvk::tables::nd
