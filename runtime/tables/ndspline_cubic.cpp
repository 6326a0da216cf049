// Construction of cubic N-D splines.
//
// One internal axis: the classical spline in second-derivative form.
// Two to five internal axes: a tensor-product cubic Hermite patch per grid
// cell. The corner data (values, first derivatives along every axis, cross
// derivatives of every order) come from one-dimensional C2 spline systems
// solved along grid lines; each patch's polynomial coefficients are the
// product of a constant transform matrix with its scaled corner data.
#include <algorithm>
#include <array>
#include <memory>
#include <new>

#include "runtime/kernel/kernel.h"
#include "runtime/solvers/sparse_matrix.h"
#include "runtime/tables/cubic_spline.h"
#include "runtime/tables/ndspline_internal.h"

namespace tvk::tables::nd {
namespace {

// One-dimensional Hermite matrix: rows the powers 0..3 of t, columns (value
// at the lower end, value at the upper end, h*slope at the lower end,
// h*slope at the upper end).
constexpr double kHermite[4][4] = {{1, 0, 0, 0}, {0, 0, 1, 0}, {-3, 3, -2, -1}, {2, -2, 1, 1}};

// Subsets of the n axes in block order: the empty set, the single axes, then
// the pairs, triples, ... each in lexicographic order. Bit k: axis k.
std::vector<unsigned> AxisSets(int n) {
  std::vector<unsigned> sets;
  for (int k = 0; k <= n; ++k) {
    // Lexicographic k-combinations of 0..n-1.
    std::array<int, kMaxCubicAxes> c{};
    for (int i = 0; i < k; ++i) c[i] = i;
    for (;;) {
      unsigned mask = 0;
      for (int i = 0; i < k; ++i) mask |= 1u << c[i];
      sets.push_back(mask);
      int i = k - 1;
      while (i >= 0 && c[i] == n - k + i) --i;
      if (i < 0) break;
      ++c[i];
      for (int j = i + 1; j < k; ++j) c[j] = c[j - 1] + 1;
    }
  }
  return sets;
}

SparseMatrix *BuildTransformMatrix(int n) {
  const int size = 1 << (2 * n);
  const int cornerCount = 1 << n;
  SparseMatrix *m = GetSparseMatrixPtr(size, size, 1);
  const std::vector<unsigned> sets = AxisSets(n);
  for (size_t block = 0; block < sets.size(); ++block) {
    for (int corner = 0; corner < cornerCount; ++corner) {
      const int column = static_cast<int>(block) * cornerCount + corner;
      int hermiteColumn[kMaxCubicAxes];
      for (int j = 0; j < n; ++j)
        hermiteColumn[j] = 2 * int((sets[block] >> j) & 1u) + ((corner >> j) & 1);
      for (int row = 0; row < size; ++row) {
        double entry = 1.0;
        for (int j = 0; j < n && entry != 0.0; ++j)
          entry *= kHermite[(row >> (2 * j)) & 3][hermiteColumn[j]];
        if (entry != 0.0) SetMatValue(m, row, column, entry);
      }
    }
  }
  return m;
}

struct MatrixDeleter {
  void operator()(SparseMatrix *m) const { FreeSparseMatrix(m); }
};

// Symmetric tridiagonal LDL^T: d diagonal, e off-diagonal (e[i] couples i
// and i+1), replaced by the factors.
void TriDiagFactor(double *d, double *e, int count) {
  for (int i = 1; i < count; ++i) {
    const double l = e[i - 1] / d[i - 1];
    d[i] -= e[i - 1] * l;
    e[i - 1] = l;
  }
}

// Solves with the factors of TriDiagFactor; b (with stride) is replaced by
// the solution.
void TriDiagFactoredSolve(const double *d, const double *l, double *b, int count, int stride) {
  for (int i = 1; i < count; ++i) b[i * stride] -= l[i - 1] * b[(i - 1) * stride];
  b[(count - 1) * stride] /= d[count - 1];
  for (int i = count - 2; i >= 0; --i)
    b[i * stride] = b[i * stride] / d[i] - l[i] * b[(i + 1) * stride];
}

// Work arrays of the line solves, sized by the largest axis.
struct LineWork {
  std::vector<double> d, e, b, z;
  explicit LineWork(int size)
      : d(size_t(size)), e(size_t(size)), b(size_t(size)), z(size_t(size)) {}
};

// Slopes m of the C2 cubic spline through the points (x_i, u_i) of one grid
// line of s points; u and m are read and written with the given stride. A
// slope given at an end (condition 2) is read from m. Conditions: 1 natural,
// 2 given slope, 3 cyclic (lower end only; an upper 3 on a non-cyclic axis
// counts as 2), 4 constant second derivative over the end interval.
void SplineCub(const double *x, const double *u, double *m, int s, int stride, int lower, int upper,
               LineWork &w) {
  auto U = [&](int i) { return u[static_cast<ptrdiff_t>(i) * stride]; };
  auto M = [&](int i) -> double & { return m[static_cast<ptrdiff_t>(i) * stride]; };
  auto h = [&](int i) { return x[i + 1] - x[i]; };
  auto delta = [&](int i) { return (U(i + 1) - U(i)) / h(i); };
  double *d = w.d.data(), *e = w.e.data(), *b = w.b.data(), *z = w.z.data();

  if (lower == 3) {
    // Unknowns m_0 .. m_(s-2), m_(s-1) = m_0: the tridiagonal block of the
    // first q unknowns bordered by unknown q.
    const int q = s - 2;
    for (int r = 0; r <= q; ++r) {
      const int before = r == 0 ? s - 2 : r - 1;
      d[r] = 2.0 * (1.0 / h(before) + 1.0 / h(r));
      b[r] = 3.0 * (delta(before) / h(before) + delta(r) / h(r));
      e[r] = 1.0 / h(r);
      z[r] = 0.0;
    }
    const double corner = d[q];
    const double border0 = 1.0 / h(s - 2);  // row 0 with unknown q (across the joined end)
    const double borderLast = e[q - 1];     // row q-1 with unknown q
    z[0] += border0;
    z[q - 1] += borderLast;
    TriDiagFactor(d, e, q);
    TriDiagFactoredSolve(d, e, b, q, 1);
    TriDiagFactoredSolve(d, e, z, q, 1);
    double cy, cz;
    if (q == 1) {
      cy = (border0 + borderLast) * b[0];
      cz = (border0 + borderLast) * z[0];
    } else {
      cy = border0 * b[0] + borderLast * b[q - 1];
      cz = border0 * z[0] + borderLast * z[q - 1];
    }
    const double mq = (b[q] - cy) / (corner - cz);
    for (int r = 0; r < q; ++r) M(r) = b[r] - z[r] * mq;
    M(q) = mq;
    M(s - 1) = M(0);
    return;
  }

  const bool givenLower = lower == 2;
  const bool givenUpper = upper == 2 || upper == 3;
  if (s == 2) {
    const double d0 = delta(0);
    if (givenLower && givenUpper) return;
    if (givenLower) {
      M(1) = upper == 4 ? 2.0 * d0 - M(0) : (3.0 * d0 - M(0)) / 2.0;
    } else if (givenUpper) {
      M(0) = lower == 4 ? 2.0 * d0 - M(1) : (3.0 * d0 - M(1)) / 2.0;
    } else {
      M(0) = M(1) = d0;
    }
    return;
  }
  const int first = givenLower ? 1 : 0;
  const int last = givenUpper ? s - 2 : s - 1;
  const int count = last - first + 1;
  for (int r = first; r <= last; ++r) {
    double diag, rhs;
    if (r == 0) {
      diag = (lower == 4 ? 1.0 : 2.0) / h(0);
      rhs = (lower == 4 ? 2.0 : 3.0) * delta(0) / h(0);
    } else if (r == s - 1) {
      diag = (upper == 4 ? 1.0 : 2.0) / h(s - 2);
      rhs = (upper == 4 ? 2.0 : 3.0) * delta(s - 2) / h(s - 2);
    } else {
      diag = 2.0 * (1.0 / h(r - 1) + 1.0 / h(r));
      rhs = 3.0 * (delta(r - 1) / h(r - 1) + delta(r) / h(r));
    }
    if (givenLower && r == 1) rhs -= M(0) / h(0);
    if (givenUpper && r == s - 2) rhs -= M(s - 1) / h(s - 2);
    d[r - first] = diag;
    b[r - first] = rhs;
    e[r - first] = r < s - 1 ? 1.0 / h(r) : 0.0;
  }
  TriDiagFactor(d, e, count);
  TriDiagFactoredSolve(d, e, b, count, 1);
  for (int k = 0; k < count; ++k) M(first + k) = b[k];
}

int EffectiveUpper(int lower, int upper) { return (upper == 3 && lower != 3) ? 2 : upper; }

// One internal axis: second derivatives M at the points.
void CubicSplineCoeffs(SplineND &s, const double *endSlopes) {
  int count = s.sizes[0];
  const std::vector<double> &x = s.axes[0];
  const std::vector<double> &u = s.values;
  const int lower = s.indicators[0], upper = s.indicators[1];
  const double lowerSlope = endSlopes[2 * s.order[0]], upperSlope = endSlopes[2 * s.order[0] + 1];
  s.secondDerivs.assign(static_cast<size_t>(count), 0.0);
  if (count == 2 && lower == 4 && upper == 4)
    return;  // a straight line: M = 0 solves the singular system
  std::vector<double> a(size_t(count), 0.0), b(size_t(count), 0.0), c(size_t(count), 0.0),
      d(size_t(count), 0.0);
  auto h = [&](int i) { return x[i + 1] - x[i]; };
  auto delta = [&](int i) { return (u[i + 1] - u[i]) / h(i); };
  for (int i = 1; i < count - 1; ++i) {
    a[i] = h(i - 1);
    b[i] = 2.0 * (h(i - 1) + h(i));
    c[i] = h(i);
    d[i] = 6.0 * (delta(i) - delta(i - 1));
  }
  const int last = count - 1;
  if (lower == 3) {
    c[0] = h(0);
    b[0] = 2.0 * (h(0) + h(last - 1));
    a[last] = h(last - 1);
    b[last] = b[0];
    d[0] = d[last] = 6.0 * (delta(0) - delta(last - 1));
    a[0] = 6.0 * h(last - 1) * (delta(last - 1) - delta(last - 2)) / (x[last] - x[last - 2]);
    c[last] = 6.0 * h(0) * (delta(1) - delta(0)) / (x[2] - x[0]);
    modthomas(&count, a.data(), b.data(), c.data(), d.data(), s.secondDerivs.data());
    return;
  }
  if (lower == 1) {
    b[0] = 1.0;
  } else if (lower == 4) {
    b[0] = 1.0;
    c[0] = -1.0;
  } else {
    b[0] = 2.0 * h(0);
    c[0] = h(0);
    d[0] = 6.0 * (delta(0) - lowerSlope);
  }
  if (upper == 1) {
    b[last] = 1.0;
  } else if (upper == 4) {
    a[last] = -1.0;
    b[last] = 1.0;
  } else {
    a[last] = h(last - 1);
    b[last] = 2.0 * h(last - 1);
    d[last] = 6.0 * (upperSlope - delta(last - 1));
  }
  thomas_(&count, a.data(), b.data(), c.data(), d.data(), s.secondDerivs.data());
}

// Two to five internal axes: derivative fields, then the patches.
bool NCubicSpline(SplineND &s, const double *endSlopes) {
  const int n = s.n;
  const size_t points = s.values.size();
  const std::vector<unsigned> sets = AxisSets(n);
  std::vector<std::vector<double>> deriv(size_t(1) << n);
  const size_t patch = size_t(1) << (2 * n);
  try {
    for (size_t mask = 1; mask < deriv.size(); ++mask) deriv[mask].assign(points, 0.0);
    s.coeffs.assign(points * patch, 0.0);
  } catch (const std::bad_alloc &) {
    return false;
  }
  int largest = 0;
  for (int k = 0; k < n; ++k) largest = std::max(largest, s.sizes[k]);
  std::unique_ptr<LineWork> work;
  try {
    work = std::make_unique<LineWork>(largest);
  } catch (const std::bad_alloc &) {
    MemoryError("NCubicSpline");
  }

  // First derivatives along every axis with the axis's own end conditions.
  for (int a = 0; a < n; ++a) {
    const int lower = s.indicators[2 * a];
    const int upper = EffectiveUpper(lower, s.indicators[2 * a + 1]);
    const int size = s.sizes[a], stride = s.strides[a];
    double *slopes = deriv[1u << a].data();
    ForEachLine(s, s.n, a, -1, [&](size_t base) {
      if (lower == 2) slopes[base] = endSlopes[2 * s.order[a]];
      if (upper == 2)
        slopes[base + size_t(size - 1) * size_t(stride)] = endSlopes[2 * s.order[a] + 1];
      SplineCub(s.axes[a].data(), s.values.data() + base, slopes + base, size, stride, lower, upper,
                *work);
    });
  }
  // Cross derivatives, by increasing order: D_S from D_(S without p) along p
  // on the boundary planes of q (natural ends), then from D_(S without q)
  // along q with those boundary values as given end slopes; p < q are the
  // two highest axes of S.
  for (unsigned set : sets) {
    if (__builtin_popcount(set) < 2) continue;
    const int q = 31 - __builtin_clz(set);
    const int p = 31 - __builtin_clz(set & ~(1u << q));
    double *target = deriv[set].data();
    const double *alongP = deriv[set & ~(1u << p)].data();
    const double *alongQ = deriv[set & ~(1u << q)].data();
    ForEachLine(s, s.n, p, q, [&](size_t base) {
      SplineCub(s.axes[p].data(), alongP + base, target + base, s.sizes[p], s.strides[p], 1, 1,
                *work);
    });
    ForEachLine(s, s.n, q, -1, [&](size_t base) {
      SplineCub(s.axes[q].data(), alongQ + base, target + base, s.sizes[q], s.strides[q], 2, 2,
                *work);
    });
  }

  // Patches: transform matrix times the scaled Hermite corner data.
  const SparseMatrix *transform = TransformMatrix(n);
  const int cornerCount = 1 << n;
  size_t cornerOffset[1 << kMaxCubicAxes];
  for (int c = 0; c < cornerCount; ++c) {
    cornerOffset[c] = 0;
    for (int k = 0; k < n; ++k)
      if ((c >> k) & 1) cornerOffset[c] += size_t(s.strides[k]);
  }
  std::vector<double> hermite(patch);
  int idx[kMaxAxes] = {};
  for (;;) {
    size_t base = 0;
    double h[kMaxCubicAxes];
    for (int k = 0; k < n; ++k) {
      base += size_t(idx[k]) * size_t(s.strides[k]);
      h[k] = s.axes[k][idx[k] + 1] - s.axes[k][idx[k]];
    }
    for (size_t block = 0; block < sets.size(); ++block) {
      const unsigned set = sets[block];
      double scale = 1.0;
      for (int k = 0; k < n; ++k)
        if ((set >> k) & 1u) scale *= h[k];
      const double *source = set == 0 ? s.values.data() : deriv[set].data();
      for (int c = 0; c < cornerCount; ++c)
        hermite[block * size_t(cornerCount) + size_t(c)] = scale * source[base + cornerOffset[c]];
    }
    SparseMatVectMultiply(transform, hermite.data(), s.coeffs.data() + base * patch);
    int k = 0;
    for (; k < n; ++k) {
      if (++idx[k] < s.sizes[k] - 1) break;
      idx[k] = 0;
    }
    if (k == n) break;
  }
  return true;
}

}  // namespace

int NumCrossDerivatives(int n, int k) {
  if (k < 0 || k > n) return 0;
  int r = 1;
  for (int i = 1; i <= k; ++i) r = r * (n - k + i) / i;
  return r;
}

const SparseMatrix *TransformMatrix(int n) {
  static std::unique_ptr<SparseMatrix, MatrixDeleter> matrices[kMaxCubicAxes + 1];
  if (n < 2 || n > kMaxCubicAxes) return nullptr;
  if (!matrices[n]) matrices[n].reset(BuildTransformMatrix(n));
  return matrices[n].get();
}

bool BuildCubic(SplineND &s, const double *endSlopes) {
  try {
    if (s.n == 1) {
      CubicSplineCoeffs(s, endSlopes);
      return true;
    }
    return NCubicSpline(s, endSlopes);
  } catch (const std::bad_alloc &) {
    return false;
  }
}

}  // namespace tvk::tables::nd

extern "C" {
SparseMatrix *get_DA2_matrix(void) { return tvk::tables::nd::BuildTransformMatrix(2); }
SparseMatrix *get_DA3_matrix(void) { return tvk::tables::nd::BuildTransformMatrix(3); }
SparseMatrix *get_DA4_matrix(void) { return tvk::tables::nd::BuildTransformMatrix(4); }
SparseMatrix *get_DA5_matrix(void) { return tvk::tables::nd::BuildTransformMatrix(5); }
}
