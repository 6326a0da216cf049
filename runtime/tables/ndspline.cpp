// N-D splines: creation with its checks, dropping of single-point axes,
// axis reordering, and the public evaluation and maintenance functions.
#include "runtime/tables/ndspline.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <new>

#include "runtime/kernel/kernel.h"
#include "runtime/solvers/dense_lu.h"
#include "runtime/tables/linear_spline.h"
#include "runtime/tables/ndspline_internal.h"

namespace tvk::tables::nd {
namespace {

// The record of a handle for a public function, or null after its message.
SplineND *Checked(int h, const char *function) {
  // A freed spline keeps its place in the registry, so a handle in range must still be tested for
  // use. The pointer goes into the registry's vector and must not be kept across the creation of
  // another spline.
  std::vector<SplineND> &all = Registry();
  if (h < 0 || h >= static_cast<int>(all.size())) {
    tvkfprintf(stderr, "\n\nCall to %s with invalid index %d\n", function, h);
    return nullptr;
  }
  SplineND &s = all[size_t(h)];
  if (!s.inUse) {
    tvkfprintf(stderr, "\n\nThe spline %d seems to be freed.\n", h);
    return nullptr;
  }
  return &s;
}

// Internal position of a 1-based given direction (n or more: dropped axis).
int Position(const SplineND &s, int direction) { return s.inverse[size_t(direction - 1)]; }

// Constant and linear splines share one evaluator. Directions are passed as internal positions,
// and gradients and Hessians come back in internal order, so the callers translate both ways.
double Evaluate(SplineND &s, const double *x, int query, const int *dirs, double *out) {
  return s.kind == kCubic ? CubicSplineEval(s, x, query, dirs, out)
                          : LinearSplineEval(s, x, query, dirs, out);
}

// Rewrites an internal gradient into the given axis order (dropped axes 0).
void ReorderGradient(const SplineND &s, const double *internal, double *given) {
  // Clearing first matters because the second loop reaches the live axes alone. With order 0, 2, 1
  // and n = 2, an internal gradient (5, 7) becomes (5, 0, 7).
  for (int i = 0; i < s.N; ++i) given[i] = 0.0;
  for (int k = 0; k < s.n; ++k) given[s.order[k]] = internal[k];
}

// Rewrites an internal packed Hessian into the given axis order.
void ReorderHessian(const SplineND &s, const double *internal, double *given) {
  const int N = s.N;
  for (int i = 0; i < N * (N + 1) / 2; ++i) given[i] = 0.0;
  for (int a = 0; a < s.n; ++a) {
    for (int b = a; b < s.n; ++b) {
      // The order may reverse a pair, while the packed triangle is addressed with the smaller
      // index first: order 2, 0 turns the internal pair (0, 1) into the given pair (0, 2).
      const int i = std::min(s.order[a], s.order[b]), j = std::max(s.order[a], s.order[b]);
      given[halfsizeoffset(i, j, N)] = internal[halfsizeoffset(a, b, s.n)];
    }
  }
}

// Reverses the values along one axis (all N axes are laid out).
void MirrorAlongAxis(SplineND &s, int axis) {
  // ForEachLine supplies the flat index where each line along the axis starts. The swaps run from
  // both ends inwards, and the middle value of an odd count stays in place.
  const int size = s.sizes[axis];
  const size_t stride = size_t(s.strides[axis]);
  ForEachLine(s, s.N, axis, -1, [&](size_t base) {
    for (int lo = 0, hi = size - 1; lo < hi; ++lo, --hi)
      std::swap(s.values[base + lo * stride], s.values[base + hi * stride]);
  });
}

// True when the first and the last value of every grid line along the axis
// are equal.
bool CyclicValuesMatch(const SplineND &s, int axis) {
  // Distance in the flat table from the first to the last value of a line. The comparison is
  // exact, without a tolerance.
  const size_t last = size_t(s.sizes[axis] - 1) * size_t(s.strides[axis]);
  bool match = true;
  ForEachLine(s, s.N, axis, -1,
              [&](size_t base) { match = match && s.values[base] == s.values[base + last]; });
  return match;
}

// Moves the axes so that internal position i holds old position p[i] (p a
// permutation of all N positions). The values (and cubic patches) are
// transposed so that the new internal axis 0 varies fastest; the per-axis
// state moves with its axis; the order keeps mapping positions to the
// caller's axes.
void ReorderSplineAxes(SplineND &s, const int *p) {
  const int N = s.N, n = s.n;
  bool identity = true;
  for (int i = 0; i < N; ++i) identity = identity && p[i] == i;
  if (identity) return;
  // Saved now because ComputeStrides overwrites the strides, while the old layout is still needed
  // to locate the values.
  const std::vector<int> oldStrides = s.strides;
  // Moves one or two entries per axis. It reads from a copy, since writing in place would destroy
  // entries that a later axis still needs.
  auto permute = [&](auto &array, int pairs) {
    auto old = array;
    for (int i = 0; i < N; ++i)
      for (int j = 0; j < pairs; ++j) array[size_t(pairs * i + j)] = old[size_t(pairs * p[i] + j)];
  };
  permute(s.sizes, 1);
  permute(s.axes, 1);
  permute(s.indicators, 2);
  if (!s.extModes.empty()) permute(s.extModes, 2);
  permute(s.timeFlags, 1);
  permute(s.extrapStates, 1);
  permute(s.intervals, 1);
  permute(s.working, 1);
  {
    // Holds two blocks of n entries. Reads stay inside their block as long as p keeps the
    // positions below n among themselves.
    std::vector<int> old = s.remembered;
    for (int i = 0; i < n; ++i) {
      s.remembered[size_t(i)] = old[size_t(p[i])];
      s.remembered[size_t(n + i)] = old[size_t(n + p[i])];
    }
  }
  // Composes the two mappings. Order 0, 2, 1 with p = 1, 0, 2 becomes 2, 0, 1, and the inverse is
  // rewritten to match, giving 1, 2, 0.
  std::vector<int> oldOrder = s.order;
  for (int i = 0; i < N; ++i) {
    s.order[size_t(i)] = oldOrder[size_t(p[i])];
    s.inverse[size_t(s.order[size_t(i)])] = i;
  }
  ComputeStrides(s);

  // Old flat index of each new flat index, new axis 0 fastest.
  const size_t total = s.values.size();
  std::vector<size_t> source(total);
  int idx[kMaxAxes] = {};
  for (size_t flat = 0; flat < total; ++flat) {
    size_t old = 0;
    // A step along new axis i is a step along old axis p[i]. For a 2 by 3 table with p = 1, 0 the
    // old strides are 1 and 2, so new flat index 1 comes from old index 2.
    for (int i = 0; i < N; ++i) old += size_t(idx[i]) * size_t(oldStrides[size_t(p[i])]);
    source[flat] = old;
    for (int i = 0; i < N; ++i) {
      // Counts like an odometer: an axis that reaches its size returns to 0 and carries into the
      // next one.
      if (++idx[i] < s.sizes[size_t(i)]) break;
      idx[i] = 0;
    }
  }
  std::vector<double> values(total);
  for (size_t flat = 0; flat < total; ++flat) values[flat] = s.values[source[flat]];
  s.values.swap(values);

  if (!s.coeffs.empty()) {
    // Patch coefficient K' = sum k'_i 4^i takes old K with digit p[i] = k'_i.
    const size_t patch = size_t(1) << (2 * n);
    // The digit mapping is the same for every grid point, so it is worked out once per patch
    // index.
    std::vector<size_t> digitSource(patch);
    for (size_t K = 0; K < patch; ++K) {
      size_t old = 0;
      // Each axis owns two bits of K. For n = 2 and p = 1, 0, K = 6 has digits 2 and 1, which
      // change places to give old index 8 + 1 = 9.
      for (int i = 0; i < n; ++i) old |= ((K >> (2 * i)) & 3u) << (2 * p[i]);
      digitSource[K] = old;
    }
    std::vector<double> coeffs(s.coeffs.size());
    for (size_t flat = 0; flat < total; ++flat)
      for (size_t K = 0; K < patch; ++K)
        coeffs[flat * patch + K] = s.coeffs[source[flat] * patch + digitSource[K]];
    s.coeffs.swap(coeffs);
  }
}

// Drops redundant points of a one-axis constant or linear spline.
void RefineSpline(SplineND &s) {
  // Valid for one live axis, where the other axes have a single point and the table is therefore
  // one line.
  const int size = s.sizes[0];
  if (size <= 2) return;
  std::vector<double> &x = s.axes[0];
  std::vector<double> &u = s.values;
  std::vector<char> keep(size_t(size), 1);
  if (s.kind == kLinear) {
    // A point is dropped when the slopes on both sides are exactly equal. For x = 0, 1, 2, 3 and u
    // = 0, 1, 2, 5 the slopes are 1, 1, 3, so the point at 1 goes. Slopes use the original points
    // because compaction comes later.
    for (int i = 2; i < size; ++i) {
      const double slope = (u[i] - u[i - 1]) / (x[i] - x[i - 1]);
      const double before = (u[i - 1] - u[i - 2]) / (x[i - 1] - x[i - 2]);
      if (slope == before) keep[size_t(i - 1)] = 0;
    }
  } else {
    // The last point of a cyclic axis marks the period: it stays.
    const int end = s.Cyclic(0) ? size - 1 : size;
    // A point that repeats the value before it starts no new step. Values 4, 4, 7, 7 keep the
    // first 4 and the first 7, unless the axis is cyclic, when the last 7 stays too.
    for (int j = 1; j < end; ++j)
      if (u[j] == u[j - 1]) keep[size_t(j)] = 0;
  }
  // Compacts in place; kept is never ahead of i, so no point is overwritten before it has been
  // read.
  int kept = 0;
  for (int i = 0; i < size; ++i) {
    if (!keep[size_t(i)]) continue;
    x[size_t(kept)] = x[size_t(i)];
    u[size_t(kept)] = u[size_t(i)];
    ++kept;
  }
  x.resize(size_t(kept));
  u.resize(size_t(kept));
  // The size and strides must follow the shortened arrays, because later indexing relies on them.
  s.sizes[0] = kept;
  ComputeStrides(s);
}

// Checks, copy and cyclic check shared by the three kinds; the handle or -1.
int CommonSplinitND(int N, const int *sizes, double **axes, const double *values,
                    const int *indicators, int disc) {
  // The checks up to the creation of the record leave nothing to undo on failure. Constant splines
  // arrive with indicators already raised by one, so this range fits all kinds.
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j < 2; ++j) {
      if (indicators[2 * i + j] < 1 || indicators[2 * i + j] > 4) {
        tvkfprintf(stderr, "\n\nSpline interpolation requires the boundary condition");
        tvkfprintf(stderr, " indicator be in range 1 to 4.\n\n");
        tvkfprintf(stderr, "Please check the boundary conditions of axis %d.\n\n", i + 1);
        return -1;
      }
    }
  }
  for (int i = 0; i < N; ++i) {
    if (const int bad = ContainsBadNum(sizes[i], axes[i])) {
      tvkfprintf(stderr, "\n\nNaN or Inf found in axis data.\n");
      tvkfprintf(stderr, "Please check item %d of axis %d.\n\n", bad, i + 1);
      return -1;
    }
  }
  int total = 1;
  // Cannot overflow, since Create has already limited the product to INT_MAX.
  for (int i = 0; i < N; ++i) total *= sizes[i];
  if (const int bad = ContainsBadNum(total, values)) {
    tvkfprintf(stderr, "\n\nNaN or Inf found in table data.\n");
    tvkfprintf(stderr, "Please check item %d of table array.\n\n", bad);
    return -1;
  }
  bool decreasing[kMaxAxes];
  for (int i = 0; i < N; ++i) {
    int ascending = 0, where = 0;
    if (!CheckMonotonicity(axes[i], sizes[i], &ascending, &where)) {
      tvkfprintf(stderr, "\n\nSpline interpolation requires strictly monotonic x values.\n");
      tvkfprintf(stderr, "Please check items %d and %d (resp. %g and %g) of axis %d.\n\n",
                 where + 1, where + 2, axes[i][where], axes[i][where + 1], i + 1);
      return -1;
    }
    // A single point has no direction, so it is not treated as decreasing whatever the check
    // reports.
    decreasing[i] = !ascending && sizes[i] > 1;
  }

  const int handle = CreateSplineSpace(N, sizes);
  SplineND &s = Registry()[size_t(handle)];
  s.disc = disc;
  s.indicators.assign(indicators, indicators + 2 * N);
  for (int i = 0; i < N; ++i) {
    std::vector<double> &axis = s.axes[size_t(i)];
    std::copy(axes[i], axes[i] + sizes[i], axis.begin());
    // Axes are stored increasing. The values along a reversed axis are mirrored below to stay with
    // their knots: knots 3, 1 with values a, b become 1, 3 with b, a.
    if (decreasing[i]) std::reverse(axis.begin(), axis.end());
  }
  std::copy(values, values + total, s.values.begin());
  for (int i = N - 1; i >= 0; --i)
    if (decreasing[i]) MirrorAlongAxis(s, i);
  // Indicator 3 in the first slot of an axis marks it as cyclic. The record exists by now, so a
  // mismatch has to release it.
  for (int i = 0; i < N; ++i) {
    if (s.indicators[2 * i] == 3 && !CyclicValuesMatch(s, i)) {
      tvkfprintf(stderr, "\n\nFor cyclic mode, the first and");
      tvkfprintf(stderr, " the last u values must be identical.\n");
      tvkfprintf(stderr, "Check the values of u in direction %d\n", i + 1);
      ReleaseSpline(s);
      return -1;
    }
  }
  return handle;
}

// Singleton axes: the order with every single-point axis but the last moved
// to the end; returns the internal dimension.
int CreatePivotForSingletons(int N, const int *sizes, int *order, int *moved) {
  for (int i = 0; i < N; ++i) order[i] = i;
  *moved = 0;
  // Going from back to front keeps order[i] equal to i until it is visited, as shifts touch
  // position i and beyond. Sizes 1, 5, 1, 4 give order 1, 3, 2, 0 with two moves, and n becomes 2.
  for (int i = N - 2; i >= 0; --i) {
    if (sizes[i] > 1) continue;
    const int axis = order[i];
    for (int j = i; j < N - 1; ++j) order[j] = order[j + 1];
    order[N - 1] = axis;
    ++*moved;
  }
  // Trims trailing single-point axes but keeps at least one axis. A single-point last axis is
  // trimmed too, so n can be below N even when nothing was moved.
  int n = N;
  while (n > 1 && sizes[order[n - 1]] <= 1) --n;
  return n;
}

// Both arrays are indexed by Kind, so their order must match the values of that enumeration.
const char *const kKindNames[] = {"Constant", "Linear", "Cubic"};
const char *const kCreators[] = {"csplinitnd", "lsplinitnd", "splinitnd"};

// Shared creation path of the three kinds; returns the handle, or -1 after a message. Arguments
// are checked before a record exists, and a failure after that releases the record.
int Create(Kind kind, const int *dim, const int *sizes, double **axes, const double *values,
           const int *indicators, const double *endSlopes, const int *extModes, const int *disc) {
  const int N = *dim;
  if (N < 1) {
    tvkfprintf(stderr, "\nThe dimension of splines must be strictly positive.\n");
    return -1;
  }
  // Must precede the fixed-size local arrays being filled, as they have room for kMaxAxes axes.
  if (N > kMaxAxes) {
    tvkfprintf(stderr, "\n\nCall to %s with dim=%d.", kCreators[kind], N);
    tvkfprintf(stderr, "\nMaximum dimension is %d.\n", kMaxAxes);
    return -1;
  }
  int order[kMaxAxes];
  int moved = 0;
  // Computed before the cubic limit is tested, so single-point axes that will be dropped do not
  // count against it.
  const int n = CreatePivotForSingletons(N, sizes, order, &moved);
  if (kind == kCubic && n > kMaxCubicAxes) {
    tvkfprintf(stderr, "\n\nCall to splinitnd with dim=%d.", N);
    if (n < N) tvkfprintf(stderr, "(simplified to %d).", n);
    tvkfprintf(stderr, "\nMaximum dimension is %d for cubic interpolation.\n", kMaxCubicAxes);
    return -1;
  }
  const int required = kind == kConstant ? 1 : 2;
  for (int i = 0; i < n; ++i) {
    if (sizes[order[i]] < required) {
      tvkfprintf(stderr,
                 "\n\n%s interpolation requires at least %d data points in each direction.\n",
                 kKindNames[kind], required);
      tvkfprintf(stderr, "Please check axis %d.\n\n", i + 1);
      return -1;
    }
  }
  // A dropped axis without any point would leave the table empty.
  for (int i = 0; i < N; ++i) {
    if (sizes[i] < 1) {
      tvkfprintf(stderr, "\n\nInterpolation requires at least 1 data point in each direction.\n");
      tvkfprintf(stderr, "Please check axis %d.\n\n", i + 1);
      return -1;
    }
  }
  // The running product is at most INT_MAX before each multiplication by an int, so it fits in 64
  // bits and the test catches the excess in time.
  long long total = 1;
  for (int i = 0; i < N; ++i) {
    total *= sizes[i];
    if (total > INT_MAX) {
      tvkfprintf(stderr, "\n\nThe table of the spline has more than %d values.\n", INT_MAX);
      return -1;
    }
  }
  // A local copy, so the caller's indicators stay unchanged when those of a constant spline are
  // renumbered.
  int adjusted[2 * kMaxAxes];
  for (int i = 0; i < 2 * N; ++i) adjusted[i] = indicators[i];
  if (kind == kConstant) {
    for (int i = 0; i < N; ++i) {
      if (indicators[2 * i] < 1 || indicators[2 * i] > 2 || indicators[2 * i + 1] < 1 ||
          indicators[2 * i + 1] > 2) {
        tvkfprintf(stderr, "\n\nConstant interpolation requires the boundary condition");
        tvkfprintf(stderr, " indicator be in range 1 to 2.\n\n");
        tvkfprintf(stderr, "Please check the boundary conditions of axis %d.\n\n", i + 1);
        return -1;
      }
    }
    // Maps 1 and 2 to 2 and 3, the numbering shared with the other kinds, in which 3 means cyclic.
    for (int i = 0; i < 2 * N; ++i) adjusted[i] = indicators[i] + 1;
  }
  if (kind == kCubic) {
    for (int i = 0; i < N; ++i) {
      if (extModes[2 * i] < 1 || extModes[2 * i] > 2 || extModes[2 * i + 1] < 1 ||
          extModes[2 * i + 1] > 2) {
        tvkfprintf(stderr, "\n\nCubic interpolation requires the extrapolation mode");
        tvkfprintf(stderr, " indicator be in range 1 to 2.\n\n");
        tvkfprintf(stderr, "Please check 'ext_mode' on axis %d.\n\n", i + 1);
        return -1;
      }
    }
    for (int i = 0; i < N; ++i) {
      if ((indicators[2 * i] == 4 && extModes[2 * i] == 1) ||
          (indicators[2 * i + 1] == 4 && extModes[2 * i + 1] == 1)) {
        tvkfprintf(stderr,
                   "\n\nBoundary condition 'constant y\"' is not compatible with 'linear "
                   "extrapolation' mode.\n\n");
        tvkfprintf(stderr, "Please select 'cubic extrapolation' on axis %d.\n\n", i + 1);
        return -1;
      }
    }
  }

  const int handle = CommonSplinitND(N, sizes, axes, values, adjusted, *disc);
  if (handle < 0) return -1;
  SplineND &s = Registry()[size_t(handle)];
  // Set before the reordering so that the modes move with their axes.
  if (kind == kCubic) s.extModes.assign(extModes, extModes + 2 * N);
  // Runs before RefineSpline and BuildCubic, which both expect the live axes to come first.
  if (moved > 0) ReorderSplineAxes(s, order);
  s.kind = kind;
  s.n = n;
  if (kind != kCubic) {
    if (n == 1) RefineSpline(s);
    return handle;
  }
  // The bordered solve of a periodic line needs four points (three for the
  // second-derivative form of one axis).
  const int cyclicMinimum = n == 1 ? 3 : 4;
  for (int i = 0; i < n; ++i) {
    if (s.indicators[2 * i] == 3 && s.sizes[i] < cyclicMinimum) {
      tvkfprintf(stderr,
                 "\n\nCyclic cubic interpolation requires at least %d data points in each cyclic "
                 "direction.\n",
                 cyclicMinimum);
      tvkfprintf(stderr, "Please check axis %d.\n\n", s.order[i] + 1);
      ReleaseSpline(s);
      return -1;
    }
  }
  if (!BuildCubic(s, endSlopes)) {
    ReleaseSpline(s);
    tvkfprintf(stderr, "\n\nUnable to allocate memory for cubic spline.\n");
    return -1;
  }
  return handle;
}

// The pointer forms: reads the N inputs through the pointers of a variable
// argument list, computes into a local array and writes `outputs` values
// through the pointers that follow.
template <class F>
int PointerCall(va_list &args, int inputs, int outputs, F &&compute) {
  // Reads all inputs before any output is written, so an output may share a variable with an
  // input. The output pointers are fetched only after success, which leaves the caller's variables
  // untouched on failure. The caller starts and ends the argument list.
  double x[kMaxAxes], out[kMaxHessian];
  for (int i = 0; i < inputs; ++i) x[i] = *va_arg(args, double *);
  const int result = compute(x, out);
  if (result)
    for (int i = 0; i < outputs; ++i) *va_arg(args, double *) = out[i];
  return result;
}

int FirstDerivative(SplineND &s, int direction, const double *x, double *out,
                    const char *function) {
  if (direction < 1 || direction > s.N) {
    tvkfprintf(stderr, "\n\nCall to %s with invalid direction %d\n", function, direction);
    return 0;
  }
  // Reports 0 and leaves *out unwritten, whereas Gradient fills in zeros for the same kind.
  if (s.kind == kConstant) return 0;
  // A position of n or more is a dropped axis, along which the spline does not vary; its
  // derivative is 0 and counts as success.
  const int a = Position(s, direction);
  if (a >= s.n) {
    *out = 0.0;
    return 1;
  }
  *out = Evaluate(s, x, kFirst, &a, nullptr);
  return 1;
}

int SecondDerivative(SplineND &s, const int *directions, const double *x, double *out,
                     const char *function) {
  if (directions[0] < 1 || directions[0] > s.N) {
    tvkfprintf(stderr, "\n\nCall to %s with invalid first direction : %d\n", function,
               directions[0]);
    return 0;
  }
  if (directions[1] < 1 || directions[1] > s.N) {
    tvkfprintf(stderr, "\n\nCall to %s with invalid second direction : %d\n", function,
               directions[1]);
    return 0;
  }
  const int dirs[2] = {Position(s, directions[0]), Position(s, directions[1])};
  // A linear spline is straight along each axis inside a cell, so its repeated derivative is 0.
  // The mixed one need not be: values following x times y give 1.
  if (s.kind == kConstant || dirs[0] >= s.n || dirs[1] >= s.n ||
      (s.kind == kLinear && dirs[0] == dirs[1])) {
    *out = 0.0;
    return 1;
  }
  *out = Evaluate(s, x, kSecond, dirs, nullptr);
  return 1;
}

void Gradient(SplineND &s, const double *x, double *grad) {
  if (s.kind == kConstant) {
    for (int i = 0; i < s.N; ++i) grad[i] = 0.0;
    return;
  }
  // The evaluator fills the live axes in internal order; the reordering then writes all N entries
  // in the caller's order.
  double internal[kMaxAxes];
  Evaluate(s, x, kGradient, nullptr, internal);
  ReorderGradient(s, internal, grad);
}

void Hessian(SplineND &s, const double *x, double *hess) {
  // With one live axis a linear spline has no mixed derivative left, so the whole packed triangle
  // is 0.
  if (s.kind == kConstant || (s.kind == kLinear && s.n == 1)) {
    for (int i = 0; i < s.N * (s.N + 1) / 2; ++i) hess[i] = 0.0;
    return;
  }
  double internal[kMaxHessian];
  Evaluate(s, x, kHessian, nullptr, internal);
  ReorderHessian(s, internal, hess);
}

}  // namespace
}  // namespace tvk::tables::nd

using namespace tvk::tables::nd;

extern "C" {

// The null slopes and modes are harmless because Create reads them for cubic splines alone.
int csplinitnd_(int *dim, int *sizes, double **axes, double *values, int *indicators, int *disc) {
  return Create(kConstant, dim, sizes, axes, values, indicators, nullptr, nullptr, disc);
}

int lsplinitnd_(int *dim, int *sizes, double **axes, double *values, int *indicators, int *disc) {
  return Create(kLinear, dim, sizes, axes, values, indicators, nullptr, nullptr, disc);
}

int splinitnd_(int *dim, int *sizes, double **axes, double *values, int *indicators,
               double *endSlopes, int *extModes, int *disc) {
  return Create(kCubic, dim, sizes, axes, values, indicators, endSlopes, extModes, disc);
}

// Like the other evaluation functions, returns 1 on success, or 0 after a message for a bad
// handle, with *out left as it was.
int spleval_(int *h, double *x, double *out) {
  SplineND *s = Checked(*h, "spleval");
  if (!s) return 0;
  *out = Evaluate(*s, x, kValue, nullptr, nullptr);
  return 1;
}

// After h come N pointers to the coordinates and one to the result. N counts dropped axes as well,
// so the caller must pass a coordinate for those too.
int splevalv_(int *h, ...) {
  SplineND *s = Checked(*h, "splevalv");
  if (!s) return 0;
  va_list args;
  va_start(args, h);
  const int result = PointerCall(args, s->N, 1, [&](double *x, double *out) {
    *out = Evaluate(*s, x, kValue, nullptr, nullptr);
    return 1;
  });
  va_end(args);
  return result;
}

int splevald_(int *h, int *dir, double *x, double *out) {
  SplineND *s = Checked(*h, "splevald");
  return s ? FirstDerivative(*s, *dir, x, out, "splevald") : 0;
}

// The direction counts from 1 in the caller's axis order and is followed by N coordinate pointers
// and one result pointer.
int splevalvd_(int *h, int *dir, ...) {
  SplineND *s = Checked(*h, "splevalvd");
  if (!s) return 0;
  va_list args;
  va_start(args, dir);
  const int result = PointerCall(args, s->N, 1, [&](double *x, double *out) {
    return FirstDerivative(*s, *dir, x, out, "splevalvd");
  });
  va_end(args);
  return result;
}

int splevalalld_(int *h, double *x, double *grad) {
  SplineND *s = Checked(*h, "splevalalld");
  if (!s) return 0;
  Gradient(*s, x, grad);
  return 1;
}

// Takes N coordinate pointers followed by N pointers for the derivatives, in the caller's axis
// order.
int splevalvalld_(int *h, ...) {
  SplineND *s = Checked(*h, "splevalvalld");
  if (!s) return 0;
  va_list args;
  va_start(args, h);
  const int result = PointerCall(args, s->N, s->N, [&](double *x, double *grad) {
    Gradient(*s, x, grad);
    return 1;
  });
  va_end(args);
  return result;
}

int splevald2_(int *h, int *dirs, double *x, double *out) {
  SplineND *s = Checked(*h, "splevald2");
  return s ? SecondDerivative(*s, dirs, x, out, "splevald2") : 0;
}

int splevalvd2_(int *h, int *dirs, ...) {
  SplineND *s = Checked(*h, "splevalvd2");
  if (!s) return 0;
  va_list args;
  va_start(args, dirs);
  const int result = PointerCall(args, s->N, 1, [&](double *x, double *out) {
    return SecondDerivative(*s, dirs, x, out, "splevalvd2");
  });
  va_end(args);
  return result;
}

// hess must have room for N(N + 1) / 2 values, the packed upper triangle in the caller's axis
// order.
int splevalalld2_(int *h, double *x, double *hess) {
  SplineND *s = Checked(*h, "splevalalld2");
  if (!s) return 0;
  Hessian(*s, x, hess);
  return 1;
}

int splevalvalld2_(int *h, ...) {
  SplineND *s = Checked(*h, "splevalvalld2");
  if (!s) return 0;
  va_list args;
  va_start(args, h);
  // The number of result pointers grows with the triangle: three axes need 3 inputs and then 6
  // outputs.
  const int result = PointerCall(args, s->N, s->N * (s->N + 1) / 2, [&](double *x, double *hess) {
    Hessian(*s, x, hess);
    return 1;
  });
  va_end(args);
  return result;
}

int splevali_(int *h, double *x, double *out) {
  SplineND *s = Checked(*h, "splevali");
  if (!s) return 0;
  // The test uses the live dimension, so a table of several axes is accepted when all but one have
  // a single point.
  if (s->n >= 2) {
    tvkfprintf(stderr, "\n\nCall to splevali with spline of dimension greater than 1.\n");
    return 0;
  }
  if (s->kind == kCubic) {
    tvkfprintf(stderr, "\n\nCall to splevali for cubic spline.\n");
    return 0;
  }
  *out = Evaluate(*s, x, kIntegral, nullptr, nullptr);
  return 1;
}

int splsetpt_(int *h, int *index, double *value) {
  SplineND *s = Checked(*h, "splsetpt");
  if (!s) return 0;
  if (s->kind == kCubic) {
    tvkfprintf(stderr, "\n\nCall to splsetpt for cubic spline.\n");
    return 0;
  }
  // Indices count from 0, follow the internal axis order and refer to stored points, which for one
  // live axis are those RefineSpline kept. Dropped axes take no index.
  size_t flat = 0;
  for (int k = 0; k < s->n; ++k) {
    if (index[k] < 0 || index[k] >= s->sizes[size_t(k)]) {
      tvkfprintf(stderr, "\n\nCall to splsetpt with invalid point index %d on axis %d\n", index[k],
                 k + 1);
      return 0;
    }
    flat += size_t(index[k]) * size_t(s->strides[size_t(k)]);
  }
  s->values[flat] = *value;
  // Integrals derived from the old value no longer apply.
  s->integralsValid = false;
  return 1;
}

int splreorder_(int *h, int *perm) {
  SplineND *s = Checked(*h, "splreorder");
  if (!s) return 0;
  int full[kMaxAxes];
  bool seen[kMaxAxes] = {};
  // Starts as the identity so that dropped axes stay behind the n live ones, an arrangement other
  // functions rely on.
  for (int i = 0; i < s->N; ++i) full[i] = i;
  for (int i = 0; i < s->n; ++i) {
    // The range is tested before seen is indexed. For two axes, 1, 1 fails at its second entry.
    // The permutation counts from 0 and refers to the current internal order.
    if (perm[i] < 0 || perm[i] >= s->n || seen[perm[i]]) {
      tvkfprintf(stderr, "\n\nCall to splreorder with an invalid permutation.\n");
      return 0;
    }
    seen[perm[i]] = true;
    full[i] = perm[i];
  }
  try {
    ReorderSplineAxes(*s, full);
  } catch (const std::bad_alloc &) {
    MemoryError("splreorder");
  }
  return 1;
}

int splxtime_(int *h, int *axis, int *flag) {
  SplineND *s = Checked(*h, "splxtime");
  if (!s) return 0;
  if (*axis < 0 || *axis >= s->n) {
    tvkfprintf(stderr, "\n\nCall to splxtime with invalid axis index %d\n", *axis);
    return 0;
  }
  // A nonzero flag on a cyclic axis is ignored, yet the call still reports success.
  if (*flag != 0 && s->indicators[size_t(2 * *axis)] == 3) return 1;
  s->timeFlags[size_t(*axis)] = *flag;
  return 1;
}

int splextrapol_(int *h, double *x) {
  SplineND *s = Checked(*h, "splextrapol");
  if (!s) return 0;
  const bool unlocked = getofg_() == 0;
  int changed = 0;
  for (int i = 0; i < s->n; ++i) {
    const double lo = s->axes[size_t(i)].front(), hi = s->axes[size_t(i)].back();
    int &state = s->extrapStates[size_t(i)];
    const int before = state;
    // When unlocked, the state is set afresh: 1 above the axis, -1 below it, 0 inside, with both
    // end knots counting as inside.
    if (unlocked) {
      state = x[i] > hi ? 1 : (x[i] < lo ? -1 : 0);
    } else {
      // While locked the state is kept, and leaving its region is signalled through disloc_. With
      // state 1 and an upper end of 5, x = 4.9 makes the request 1 and x = 5.2 makes it 0.
      const int request = state == 1    ? (x[i] <= hi)
                          : state == -1 ? (x[i] >= lo)
                                        : (x[i] > hi || x[i] < lo);
      disloc_(&request);
    }
    // Reports an axis that has just gone outside or changed sides. A return to the inside is not
    // reported, and a locked call yields 0 because no state moves.
    if (state != 0 && state != before) changed = 1;
  }
  return changed;
}

}  // extern "C"
