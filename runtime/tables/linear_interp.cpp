// Polynomial fits, direct linear table interpolation with a caller-kept
// interval, and the force balance of an inertia with friction.
#include "runtime/tables/linear_interp.h"

#include <cmath>
#include <cstdlib>

#include "runtime/kernel/kernel.h"

namespace tvk::tables {
namespace {

// Fits lines and parabolas by least squares, interpolates in one- and two-dimensional tables, and
// computes the acceleration of a body with friction. While getofg_ returns 0, the interpolators
// search the interval afresh and store it in the caller's pos; otherwise they keep a stored
// interval that is in range and report when it would change. The two-dimensional case runs linter_
// along x1 and then blends along x2. The friction model holds its direction state under the same
// lock.
double *LinearDataFitting(const double *x, const double *y, int n, int *err) {
  *err = 0;
  double Sx = 0, Sxx = 0, Sy = 0, Sxy = 0;
  for (int i = 0; i < n; ++i) {
    Sx += x[i];
    Sxx += x[i] * x[i];
  }
  // Zero when all x are equal, a single point included. For (0,1), (1,3), (2,5) the sums Sx=3,
  // Sxx=5, Sy=9, Sxy=13 give det = 15 - 9 = 6, then c0 = (45 - 39) / 6 = 1 and c1 = (39 - 27) / 6
  // = 2.
  const double det = n * Sxx - Sx * Sx;
  if (det == 0.0) {
    *err = 1;
    return nullptr;
  }
  for (int i = 0; i < n; ++i) {
    Sy += y[i];
    Sxy += x[i] * y[i];
  }
  // Three zeroed slots even for a line, so c[2] is 0 and callers can evaluate both fits with the
  // same formula.
  auto *c = static_cast<double *>(std::calloc(3, sizeof(double)));
  if (!c) {
    *err = 2;
    return nullptr;
  }
  c[0] = (Sxx * Sy - Sx * Sxy) / det;
  c[1] = (n * Sxy - Sx * Sy) / det;
  return c;
}

double *QuadraticDataFitting(const double *x, const double *y, int n, int *err) {
  *err = 0;
  double S1 = 0, S2 = 0, S3 = 0, S4 = 0, T0 = 0, T1 = 0, T2 = 0;
  for (int i = 0; i < n; ++i) {
    const double xi = x[i], x2 = xi * xi;
    S1 += xi;
    S2 += x2;
    S3 += x2 * xi;
    S4 += x2 * x2;
    T0 += y[i];
    T1 += xi * y[i];
    T2 += x2 * y[i];
  }
  // Cofactors of the symmetric 3 by 3 normal matrix along its first row. The system is solved by
  // Cramer's rule, and in exact arithmetic det vanishes when there are fewer than three distinct x
  // values.
  const double w = S2 * S4 - S3 * S3, A = S1 * S4 - S2 * S3, B = S1 * S3 - S2 * S2;
  const double det = n * w - S1 * A + S2 * B;
  if (det == 0.0) {
    *err = 1;
    return nullptr;
  }
  const double D = S4 * T1 - S3 * T2, E = S3 * T1 - S2 * T2, F = S1 * T2 - S2 * T1;
  auto *c = static_cast<double *>(std::calloc(3, sizeof(double)));
  if (!c) {
    *err = 2;
    return nullptr;
  }
  c[0] = (T0 * w - S1 * D + S2 * E) / det;
  c[1] = (n * D - T0 * A + S2 * F) / det;
  c[2] = (-n * E - S1 * F + T0 * B) / det;
  return c;
}

// A remembered interval outside -1..n-1 cannot be kept: it is searched anew.
bool IntervalUnset(const char *fn, int pos, int n) {
  if (pos >= -1 && pos <= n - 1) return false;
  tvkfprintf(
      stderr,
      "\n%s: remembered interval %d is outside the table of %d points; it is searched anew.\n", fn,
      pos, n);
  return true;
}

// Brings the remembered interval up to date (unlocked) or reports a change
// (locked); pos itself changes only while unlocked.
void MaintainInterval(const char *fn, double x, double *X, double *Y, int n, int *pos) {
  const int locked = getofg_();
  const double eps = (Y[n - 1] - Y[0]) / 1e8;
  double xv = x;
  int nn = n;
  if (!locked || IntervalUnset(fn, *pos, n)) {
    *pos = getint_(&xv, X, &nn);
    return;
  }
  // checkint_ works on a copy, so the caller's formula goes on using the old segment, extended
  // past its end, until the lock is lifted.
  int p = *pos;
  checkint_(&xv, X, &nn, &p);
  int one = 1;
  if (p < *pos) {
    int nearFlag = eps >= X[*pos] - x ? 1 : 0;
    dishan_(&one, &nearFlag);
  } else if (p > *pos) {
    int nearFlag = eps >= x - X[*pos + 1] ? 1 : 0;
    dishan_(&one, &nearFlag);
  }
}

}  // namespace
}  // namespace tvk::tables

using namespace tvk::tables;

extern "C" {

double *Polyfit(double *x, double *y, int n, int type, int *err) {
  if (!x || !y) {
    tvkfprintf(stderr, "Error in polyfit.\nOne of the input arrays is NULL\n");
    return nullptr;
  }
  if (type == 1) return LinearDataFitting(x, y, n, err);
  if (type == 2) return QuadraticDataFitting(x, y, n, err);
  return nullptr;
}

double linter_(double *xp, double *X, double *Y, int *np, int *pos, int *extrap) {
  const int n = *np;
  if (n == 1) return Y[0];
  const double x = *xp;
  MaintainInterval("linter", x, X, Y, n, pos);
  const int i = *pos;
  if (i == -1) return *extrap == 1 ? ((X[1] - x) * Y[0] + (x - X[0]) * Y[1]) / (X[1] - X[0]) : Y[0];
  // Past the last point the final segment is continued or the last value is held. With X = {0,
  // 10}, Y = {0, 100} and x = 12 this gives (-2 * 0 + 12 * 100) / 10 = 120, or 100 when held.
  if (i == n - 1)
    return *extrap == 1
               ? ((X[n - 1] - x) * Y[n - 2] + (x - X[n - 2]) * Y[n - 1]) / (X[n - 1] - X[n - 2])
               : Y[n - 1];
  return ((X[i + 1] - x) * Y[i] + (x - X[i]) * Y[i + 1]) / (X[i + 1] - X[i]);
}

double lintde_(double *xp, double *X, double *Y, int *np, int *pos, int *extrap) {
  const int n = *np;
  if (n == 1) return 0.0;
  MaintainInterval("lintde", *xp, X, Y, n, pos);
  const int i = *pos;
  if (i == -1) return *extrap == 1 ? (Y[1] - Y[0]) / (X[1] - X[0]) : 0.0;
  if (i == n - 1) return *extrap == 1 ? (Y[n - 1] - Y[n - 2]) / (X[n - 1] - X[n - 2]) : 0.0;
  return (Y[i + 1] - Y[i]) / (X[i + 1] - X[i]);
}

double linter2_(double *x1, double *x2, int *N1p, double *X1, int *N2p, double *X2, double *Z,
                int *pos1, int *pos2, int *extrap) {
  const int locked = getofg_();
  const int N1 = *N1p, N2 = *N2p;
  if (N1 == 1) return linter_(x2, X2, Z, N2p, pos2, extrap);
  if (N2 == 1) return linter_(x1, X1, Z, N1p, pos1, extrap);
  int n1 = N1, n2 = N2;
  bool search = !locked;
  if (!search) {
    // Both tests run before they are combined so that each bad interval prints its own message;
    // one bad interval makes both be searched again.
    const bool unset1 = IntervalUnset("linter2", *pos1, N1);
    const bool unset2 = IntervalUnset("linter2", *pos2, N2);
    search = unset1 || unset2;
  }
  if (search) {
    *pos1 = getint_(x1, X1, &n1);
    *pos2 = getint_(x2, X2, &n2);
  } else {
    int p1 = *pos1, p2 = *pos2, one = 1, zero = 0;
    checkint_(x1, X1, &n1, &p1);
    checkint_(x2, X2, &n2, &p2);
    if (p1 != *pos1) dishan_(&one, &zero);
    if (p2 != *pos2) dishan_(&one, &zero);
  }
  auto f = [&](int j) {
    // Z stores x1 fastest, so the values for x2 point j start at j * N1.
    return linter_(x1, X1, Z + static_cast<std::size_t>(j) * N1, N1p, pos1, extrap);
  };
  const double y = *x2;
  const int j = *pos2;
  if (j == -1)
    return *extrap == 1 ? ((X2[1] - y) * f(0) + (y - X2[0]) * f(1)) / (X2[1] - X2[0]) : f(0);
  if (j == N2 - 1)
    return *extrap == 1 ? ((X2[N2 - 1] - y) * f(N2 - 2) + (y - X2[N2 - 2]) * f(N2 - 1)) /
                              (X2[N2 - 1] - X2[N2 - 2])
                        : f(N2 - 1);
  return ((X2[j + 1] - y) * f(j) + (y - X2[j]) * f(j + 1)) / (X2[j + 1] - X2[j]);
}

void linert_varmass_(double *m, double *cm, double *F, double *kv, double *Fc, double *Fs,
                     double *kw, double *v, double *acc, int *state) {
  const int locked = getofg_();
  // Without friction no direction state is needed: v * |v| gives the drag its sign, and state and
  // disloc_ are left alone.
  if (*Fc == 0.0 && *Fs == 0.0) {
    double a = *F - *kv * *v - *kw * *v * std::fabs(*v) - *cm * *v;
    if (*m != 0.0) a /= *m;
    *acc = a;
    return;
  }
  if (!locked && firstc_() == 0) {
    // A sliding body whose speed has changed sign has passed through rest, so the caller's v is
    // set to 0 and the stick test below decides.
    if (*state == 1 && *v < 0) {
      *v = 0;
      // Without mass, Fs is raised to F so that F > Fs fails and the body sticks.
      if (*m == 0.0 && *F > *Fs) *Fs = *F;
    }
    if (*state == -1 && *v > 0) {
      *v = 0;
      if (*m == 0.0 && -*F > *Fs) *Fs = -*F;
    }
  }
  // At rest, motion starts only if the force exceeds Fs. With v = 0, F = 12, Fs = 10, Fc = 8 and m
  // = 2, state becomes 1 and acc = (12 - 8) / 2 = 2.
  const bool fwd = *v > 0 || (*v == 0 && *F > *Fs);
  const bool bwd = *v < 0 || (*v == 0 && -*F > *Fs);
  if (!locked) *state = fwd ? 1 : (bwd ? -1 : 0);
  int request;
  double a;
  if (*state == 1) {
    a = *F - *Fc - *kv * *v - *kw * *v * *v - *cm * *v;
    request = !fwd;
  } else if (*state == -1) {
    a = *F + *Fc - *kv * *v + *kw * *v * *v - *cm * *v;
    request = !bwd;
  } else {
    a = 0.0;
    // While locked the old state still sets the acceleration, and request becomes 1 once that
    // state no longer fits.
    request = fwd || bwd;
  }
  if (*state == 1 || *state == -1) {
    if (*m != 0.0) a /= *m;
  }
  *acc = a;
  disloc_(&request);
}

}  // extern "C"
