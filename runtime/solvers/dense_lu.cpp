// Dense LU (LINPACK order of operations), condition estimates and small
// numeric helpers.
//
// Map: EstimateRcond (shared condition estimate), dgefa / dgesl (LU),
// dgeco and SparseLUCond (condition), matsol_, machine epsilon and the
// comparison helpers.
#include "runtime/solvers/dense_lu.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "runtime/kernel/kernel.h"
#include "runtime/solvers/blas1.h"
#include "runtime/solvers/sparse_matrix.h"

namespace {
// The BLAS routines take their strides by address, so the unit stride needs an object of its own.
const int one = 1;
const double RTOL = 1e-6;
const double ATOL = 1e-12;
const double NUM = 100.0;

// Element (i, j), 1-based, of a column-major n x n block.
inline double &at(double *a, int n, int i, int j) { return a[(j - 1) * n + (i - 1)]; }
inline double at(const double *a, int n, int i, int j) { return a[(j - 1) * n + (i - 1)]; }
inline const double *ptr(const double *a, int n, int i, int j) { return a + (j - 1) * n + (i - 1); }

// The condition estimate of LINPACK DGECO, written over an abstract access to
// the factors so that the dense block and the sparse container share it.
//   u(k, j)  : element (k, j) of U, 1-based, k <= j
//   lmul(k)  : visit the stored multipliers of column k (rows > k)
//   piv(k)   : 1-based pivot row of step k
template <class U, class LDot, class LAxpy, class Piv>
double EstimateRcond(int n, double anorm, double *z, U u, LDot ldot, LAxpy laxpy, Piv piv) {
  // Solve trans(U) w = e, choosing e to make w grow.
  double ek = 1.0;
  for (int j = 0; j < n; ++j) z[j] = 0.0;
  for (int k = 1; k <= n; ++k) {
    double zk = z[k - 1];
    // With ek given the sign opposite to zk, |ek - zk| is the sum of both magnitudes, which makes
    // w grow.
    if (zk != 0.0) ek = std::copysign(ek, -zk);
    double ukk = u(k, k);
    // Scaling all of z first keeps the quotient by ukk at magnitude 1 or less. With ek = 1, zk =
    // -3 and ukk = 2, s is 2/4: ek becomes 0.5, zk becomes -1.5, and wk / ukk is 2/2 = 1.
    if (std::fabs(ek - zk) > std::fabs(ukk)) {
      double s = std::fabs(ukk) / std::fabs(ek - zk);
      dscal_(&n, &s, z, &one);
      ek = s * ek;
      zk = z[k - 1];
    }
    double wk = ek - zk;
    double wkm = -ek - zk;
    double s = std::fabs(wk);
    double sm = std::fabs(wkm);
    if (ukk != 0.0) {
      wk /= ukk;
      wkm /= ukk;
    } else {
      wk = 1.0;
      wkm = 1.0;
    }
    // Both signs of ek are tried: s and sm add up the magnitudes each choice would leave in the
    // rest of z. z already holds the update for wk, so when wkm wins only the difference t = wkm -
    // wk is applied.
    if (k < n) {
      for (int j = k + 1; j <= n; ++j) {
        double ukj = u(k, j);
        sm += std::fabs(z[j - 1] + wkm * ukj);
        z[j - 1] += wk * ukj;
        s += std::fabs(z[j - 1]);
      }
      if (s < sm) {
        double t = wkm - wk;
        wk = wkm;
        for (int j = k + 1; j <= n; ++j) z[j - 1] += t * u(k, j);
      }
    }
    z[k - 1] = wk;
  }
  double s = 1.0 / dasum_(&n, z, &one);
  dscal_(&n, &s, z, &one);

  // Solve trans(L) y = w.
  for (int k = n; k >= 1; --k) {
    // The product is added, not subtracted, because the stored multipliers carry the opposite
    // sign. The row exchange comes after it, as the transposed solve undoes the steps of the
    // factorisation in reverse.
    if (k < n) z[k - 1] += ldot(k, z);
    if (std::fabs(z[k - 1]) > 1.0) {
      s = 1.0 / std::fabs(z[k - 1]);
      dscal_(&n, &s, z, &one);
    }
    int l = piv(k);
    double t = z[l - 1];
    z[l - 1] = z[k - 1];
    z[k - 1] = t;
  }
  s = 1.0 / dasum_(&n, z, &one);
  dscal_(&n, &s, z, &one);

  // From here ynorm takes the same scale factors as z. Once z is scaled to 1-norm 1 at the end,
  // ynorm is the ratio of the norms of y and z, and dividing it by anorm gives the estimate.
  double ynorm = 1.0;
  // Solve L v = y.
  for (int k = 1; k <= n; ++k) {
    int l = piv(k);
    double t = z[l - 1];
    z[l - 1] = z[k - 1];
    z[k - 1] = t;
    if (k < n) laxpy(k, t, z);
    if (std::fabs(z[k - 1]) > 1.0) {
      s = 1.0 / std::fabs(z[k - 1]);
      dscal_(&n, &s, z, &one);
      ynorm *= s;
    }
  }
  s = 1.0 / dasum_(&n, z, &one);
  dscal_(&n, &s, z, &one);
  ynorm *= s;

  // Solve U z = v.
  for (int k = n; k >= 1; --k) {
    double ukk = u(k, k);
    if (std::fabs(z[k - 1]) > std::fabs(ukk)) {
      s = std::fabs(ukk) / std::fabs(z[k - 1]);
      dscal_(&n, &s, z, &one);
      ynorm *= s;
    }
    // A zero pivot is replaced by a solution component of 1, so a singular U causes no division by
    // zero here.
    if (ukk != 0.0) z[k - 1] /= ukk;
    if (ukk == 0.0) z[k - 1] = 1.0;
    double t = -z[k - 1];
    for (int i = 1; i < k; ++i) z[i - 1] += t * u(i, k);
  }
  s = 1.0 / dasum_(&n, z, &one);
  dscal_(&n, &s, z, &one);
  ynorm *= s;

  return anorm != 0.0 ? ynorm / anorm : 0.0;
}
}  // namespace

extern "C" {

// Factors a in place with partial pivoting: U on and above the diagonal, negated multipliers below
// it. A zero pivot does not stop the loop; info ends as the 1-based number of the last such
// column, or 0 if there is none.
void dgefa(double *a, const int *np, int *ipvt, int *info) {
  const int n = *np;
  *info = 0;
  for (int k = 1; k <= n - 1; ++k) {
    int len = n - k + 1;
    // idamax_ counts from 1 within the subcolumn, so k - 1 turns its answer into a row of a: with
    // k = 3 an answer of 2 means row 4.
    int l = idamax_(&len, &at(a, n, k, k), &one) + k - 1;
    ipvt[k - 1] = l;
    if (at(a, n, l, k) == 0.0) {
      *info = k;
      continue;
    }
    if (l != k) {
      double t = at(a, n, l, k);
      at(a, n, l, k) = at(a, n, k, k);
      at(a, n, k, k) = t;
    }
    // The minus sign lets the updates here and the solves in dgesl and EstimateRcond add multiples
    // instead of subtracting them.
    double t = -1.0 / at(a, n, k, k);
    int m = n - k;
    dscal_(&m, &t, &at(a, n, k + 1, k), &one);
    // Rows are exchanged only in the columns right of k. Multipliers stored earlier stay where
    // they are, so a solve must apply each exchange just before the elimination of the same step,
    // as dgesl does.
    for (int j = k + 1; j <= n; ++j) {
      t = at(a, n, l, j);
      if (l != k) {
        at(a, n, l, j) = at(a, n, k, j);
        at(a, n, k, j) = t;
      }
      if (t == 0.0) continue;
      daxpy_(&m, &t, &at(a, n, k + 1, k), &one, &at(a, n, k + 1, j), &one);
    }
  }
  if (n >= 1) {
    ipvt[n - 1] = n;
    if (at(a, n, n, n) == 0.0) *info = n;
  }
}

// Overwrites b with the solution, using the factors and pivots of dgefa. The diagonal is divided
// by without a test, so info must have been 0.
void dgesl(const double *a, const int *np, const int *ipvt, double *b) {
  const int n = *np;
  for (int k = 1; k <= n - 1; ++k) {
    int l = ipvt[k - 1];
    double t = b[l - 1];
    if (l != k) {
      b[l - 1] = b[k - 1];
      b[k - 1] = t;
    }
    int m = n - k;
    daxpy_(&m, &t, ptr(a, n, k + 1, k), &one, &b[k], &one);
  }
  for (int k = n; k >= 1; --k) {
    b[k - 1] /= at(a, n, k, k);
    double t = -b[k - 1];
    int m = k - 1;
    if (m > 0) daxpy_(&m, &t, ptr(a, n, 1, k), &one, b, &one);
  }
}

void dgeco(double *a, int n, int *ipvt, double *rcond, double *z, int *info) {
  double anorm = 0.0;
  // The 1-norm of the matrix has to be taken before dgefa overwrites it with the factors.
  for (int j = 1; j <= n; ++j) anorm = std::max(anorm, dasum_(&n, &at(a, n, 1, j), &one));
  dgefa(a, &n, ipvt, info);
  if (*info != 0) {
    *rcond = 0.0;
    return;
  }
  const double *f = a;
  *rcond = EstimateRcond(
      n, anorm, z, [&](int i, int j) { return at(f, n, i, j); },
      [&](int k, const double *zz) {
        int m = n - k;
        return ddot_(&m, ptr(f, n, k + 1, k), &one, &zz[k], &one);
      },
      [&](int k, double t, double *zz) {
        int m = n - k;
        daxpy_(&m, &t, ptr(f, n, k + 1, k), &one, &zz[k], &one);
      },
      [&](int k) { return ipvt[k - 1]; });
  // An rcond lost when added to 1 counts as singular; info is then 1 as a flag, not as a column
  // number.
  if (*rcond + 1.0 == 1.0) *info = 1;
}

void SparseLUCond(SparseMatrix *m, double *rcond, double *z, int *info) {
  const int n = m->ncols;
  // The largest column sum is gathered first, since SparseLU replaces the values with factors.
  // Unlike dgeco, a failed factorisation still gets an estimate here, from the columns that were
  // reached.
  double anorm = 0.0;
  for (int j = 0; j < n; ++j) {
    double s = 0.0;
    for (int p = 0; p < m->count[j]; ++p) s += std::fabs(m->values[j][p]);
    anorm = std::max(anorm, s);
  }
  SparseLU(m, info);
  if (anorm == 0.0) {
    *rcond = 0.0;
    return;
  }
  // Columns the factorisation did not reach carry no multipliers and no
  // exchange; their diagonal is read as stored.
  const int done = (*info == 0) ? n : *info - 1;
  auto diagPos = [&](int k0) -> int {  // position of the pivot in column k0, -1 if none
    if (k0 < done) return m->diag[k0];
    return -1;
  };
  *rcond = EstimateRcond(
      n, anorm, z, [&](int i, int j) { return GetMatValue(m, i - 1, j - 1); },
      [&](int k, const double *zz) {
        int p0 = diagPos(k - 1);
        double s = 0.0;
        if (p0 < 0) return s;
        // Entries stored after the pivot are the multipliers. Their rows are 0-based and index zz
        // directly, while k is 1-based.
        for (int p = p0 + 1; p < m->count[k - 1]; ++p)
          s += m->values[k - 1][p] * zz[m->rows[k - 1][p]];
        return s;
      },
      [&](int k, double t, double *zz) {
        int p0 = diagPos(k - 1);
        if (p0 < 0) return;
        for (int p = p0 + 1; p < m->count[k - 1]; ++p)
          zz[m->rows[k - 1][p]] += t * m->values[k - 1][p];
      },
      [&](int k) { return (k - 1 < done) ? m->perm[k - 1] + 1 : k; });
}

// Solves a x = b and returns 1, or returns 0 with x set to zeros if a is singular. The matrix a is
// destroyed in both cases.
int matsol_(const int *n, double *a, const double *b, double *x) {
  // At least one element is requested, because malloc of size 0 may return null and would look
  // like a failure.
  int *pivots = static_cast<int *>(std::malloc(sizeof(int) * (*n > 0 ? *n : 1)));
  if (!pivots) MemoryError("matsol");
  int info = 0;
  dgefa(a, n, pivots, &info);
  if (info == 0) {
    for (int i = 0; i < *n; ++i) x[i] = b[i];
    dgesl(a, n, pivots, x);
  } else {
    for (int i = 0; i < *n; ++i) x[i] = 0.0;
  }
  std::free(pivots);
  return info == 0 ? 1 : 0;
}

double GetMachEps(void) {
  // volatile forces each sum to be stored as a double, so neither extra register precision nor
  // folding can change where the loop ends. In IEEE doubles it stops at e = 2^-53, which rounds
  // away, and 2^-52 is returned.
  volatile double e = 0.5;
  volatile double sum = 1.0 + e;
  while (sum != 1.0) {
    e = e / 2.0;
    sum = 1.0 + e;
  }
  return 2.0 * e;
}

double d1mach(void) { return GetMachEps(); }

int BadNum(double x) { return std::isfinite(x) ? 0 : 1; }

// Returns the 1-based position of the first NaN or infinity, so that 0 can mean none.
int ContainsBadNum(int n, const double *v) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return i + 1;
  return 0;
}

double GetRoundoffs(double a, double b) {
  double m = std::max(std::fabs(a), std::fabs(b));
  return (nextnum(m, std::numeric_limits<double>::infinity()) - m) * NUM;
}

// A difference smaller than the rounding noise of its operands becomes an exact zero. DoRowOps
// relies on this so that cancelled entries are seen as zero pivots.
double DoSubtraction(double a, double b) {
  double d = a - b;
  if (d != 0.0 && std::fabs(d) < GetRoundoffs(a, b)) d = 0.0;
  return d;
}

// Tests whether one n-th of the difference vanishes when added to a; n must not be 0. For a = 1
// and b = 1 + 1e-15, n = 100 gives 1, while n = 1 gives 0.
int veryclose(double a, double b, int n) { return (a + (a - b) / n == a) ? 1 : 0; }

int floatsame(const double *a, const double *b, const int *mask, int n) {
  for (int i = 0; i < n; ++i)
    if (mask[i] && static_cast<float>(a[i]) != static_cast<float>(b[i])) return 0;
  return 1;
}

// The tolerance scales with a, not b: for a[i] = 2 it is 2e-6 + 1e-12. Entries with a zero mask
// are not compared.
int sametotol(const double *a, const double *b, const int *mask, int n) {
  for (int i = 0; i < n; ++i)
    if (mask[i] && std::fabs(a[i] - b[i]) > std::fabs(a[i]) * RTOL + ATOL) return 0;
  return 1;
}

// Gives the 1-based index of the largest |a[i] * b[i]|. The strict comparison keeps the first of
// equal products, and the index stays 1 when n is 0 or the products are all zero.
void findbiggest(const int *n, const double *a, const double *b, int *index) {
  double best = 0.0;
  *index = 1;
  for (int i = 0; i < *n; ++i) {
    double p = std::fabs(a[i] * b[i]);
    if (p > best) {
      best = p;
      *index = i + 1;
    }
  }
}
}
