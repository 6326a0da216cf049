/*
 * Evaluates piecewise functions for model equations so that they stay on one branch during a step.
 * The branch lives in a variable of the caller: it is chosen from the input while the old flag is
 * 0, and otherwise the stored branch is evaluated even if the input has left its range. Leaving
 * the range is passed to disloc_, which asks for the crossing to be located only when the old flag
 * is 2. The smoothed variants round the corner over a band of half-width eps and need no stored
 * branch. The remaining functions are plain arithmetic helpers and the setup of the floating-point
 * environment.
 */
#include "runtime/kernel/dismath.h"

#include <cfenv>
#include <cmath>

#include "runtime/kernel/discontinuity.h"
#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/global_system.h"
#include "runtime/kernel/messages.h"

namespace {
inline void Locate(bool condition) {
  const int c = condition ? 1 : 0;
  disloc_(&c);
}

inline bool BranchesFree() { return getofg_() == 0; }

// x^n for n > 0: x^c by repeated squaring with c the largest power of two
// <= n, times x^(n - c).
double PowPositive(double x, long long n) {
  long long c = 1;
  double p = x;
  // For n = 13 the loop stops at c = 8 with x^8; the recursion then supplies x^4 and x.
  while (c * 2 <= n) {
    p *= p;
    c *= 2;
  }
  return c < n ? p * PowPositive(x, n - c) : p;
}
}  // namespace

extern "C" double absdis_(const double *xp, int *branch) {
  const double x = *xp;
  if (BranchesFree()) *branch = x >= 0.0 ? 1 : -1;
  if (*branch == 1) {
    // On a held branch the result can be negative: with branch 1 and x = -0.1 it returns -0.1.
    // This avoids a kink inside the step.
    Locate(x < 0.0);
    return x;
  }
  Locate(x >= 0.0);
  return -x;
}

extern "C" double dlimit_(const double *xp, const double *lowerp, const double *upperp,
                          int *branch) {
  const double x = *xp, lower = *lowerp, upper = *upperp;
  if (BranchesFree()) *branch = x >= upper ? 1 : (x <= lower ? -1 : 0);
  if (*branch == 1) {
    Locate(x < upper);
    return upper;
  }
  if (*branch == -1) {
    Locate(lower < x);
    return lower;
  }
  // The middle branch returns x unlimited until the branch is chosen again. The tests match the
  // choice above, where a value equal to a limit belongs to that limit.
  Locate(x >= upper);
  Locate(lower >= x);
  return x;
}

extern "C" double llimit_(const double *xp, const double *lowerp, int *branch) {
  const double x = *xp, lower = *lowerp;
  if (BranchesFree()) *branch = lower >= x ? -1 : 0;
  if (*branch == -1) {
    Locate(x > lower);
    return lower;
  }
  Locate(lower >= x);
  return x;
}

extern "C" double lsqrtadh_(const double *xp, const double *xcritp, int *branch,
                            const int *handleDisc) {
  const double x = *xp, xcrit = *xcritp;
  // Written as a negation so that NaN is rejected as well.
  if (!(xcrit > 0.0)) {
    tvkfprintf(stderr, "\nThe value of xcrit must be strictly positive\n");
    tvkfprintf(stderr, "xcrit = %g", xcrit);
    tvkfprintf(stderr, "\nTerminating program.\n");
    TvkExit(1);
  }
  if (*handleDisc == 0 || BranchesFree()) *branch = x >= xcrit ? 1 : (x < -xcrit ? -1 : 0);
  if (*branch == 1) {
    Locate(x < xcrit);
    // fabs keeps the root real when x has changed sign while the branch is held.
    return std::sqrt(std::fabs(x));
  }
  if (*branch != 0) {
    Locate(x >= -xcrit);
    return -std::sqrt(std::fabs(x));
  }
  Locate(x >= xcrit || x < -xcrit);
  // The straight line meets the root at the edge: with xcrit 4 and x 4 both give 2.
  return x / std::sqrt(xcrit);
}

extern "C" double lsqrta_(const double *x, const double *xcrit, int *branch) {
  const int handle = 1;
  return lsqrtadh_(x, xcrit, branch, &handle);
}

extern "C" double modulodh_(const double *xp, const double *offsetp, const double *lop,
                            const double *hip, double *turns, const int *handleDisc) {
  const double x = *xp, lo = *lop, hi = *hip;
  const double range = hi - lo;
  if (!(range > 0.0)) return x;
  const double shifted = x + *offsetp;
  if (firstc_()) *turns = std::trunc(shifted / range);
  double g = shifted - range * *turns;
  // turns changes only here and on the first call. With limits 0 and 360, no offset and turns at
  // 2, x = 1085 gives 365 while held, which asks for location; once free, turns becomes 3 and the
  // result 5.
  if ((*handleDisc == 0 || BranchesFree()) && std::isfinite(g)) {
    // Bounded so that a non-finite value cannot loop for ever.
    for (int i = 0; g > hi && i < 1000000; ++i) {
      *turns += 1.0;
      g -= range;
    }
    for (int i = 0; lo > g && i < 1000000; ++i) {
      *turns -= 1.0;
      g += range;
    }
  }
  Locate(g > hi || g < lo);
  return g;
}

extern "C" double modulo_(const double *x, const double *offset, const double *lo, const double *hi,
                          double *turns) {
  const int handle = 1;
  return modulodh_(x, offset, lo, hi, turns, &handle);
}

extern "C" double sabs_(const double *xp, const double *epsp) {
  const double x = *xp, eps = *epsp;
  if (x >= eps) return x;
  if (x <= -eps) return -x;
  // The parabola meets both lines: it gives eps at x = eps and x = -eps, and eps / 2 at 0. With
  // eps 0 the tests above have already returned for every number, so nothing is divided by zero.
  return x * x / (2.0 * eps) + eps / 2.0;
}

extern "C" double sulimit_(const double *xp, const double *up, const double *ep) {
  const double x = *xp, u = *up, e = *ep;
  const double b = u + e;
  if (x >= b) return u;
  const double r = u - e;
  if (x <= r) return x;
  const double B = b / (2.0 * e);
  // Parabola between u - e and u + e that joins x below and u above. With u = 1 and e = 0.5 it
  // gives 0.5 at 0.5, 0.875 at 1 and 1 at 1.5.
  return x * (x * (-1.0 / (4.0 * e)) + B) + r + r * ((B + 1.0) * (-0.5));
}

extern "C" double sllimit_(const double *x, const double *lower, const double *eps) {
  // A lower limit is an upper limit with all signs reversed, so the same formula serves both.
  const double mx = -*x, ml = -*lower;
  return -sulimit_(&mx, &ml, eps);
}

extern "C" double slimit_(const double *x, const double *lower, const double *upper,
                          const double *eps) {
  const double limited = sulimit_(x, upper, eps);
  return sllimit_(&limited, lower, eps);
}

extern "C" double tvkround_(const double *xp) {
  const double x = *xp;
  // Halves go up: 2.5 becomes 3 and -2.5 becomes -2.
  return std::ceil(x) - x > 0.5 ? std::floor(x) : std::ceil(x);
}

extern "C" double tvk_pow_dd(const double *x, const double *y) {
  if (*x == 0.0 && *y > 0.0) return 0.0;
  return std::pow(*x, *y);
}

extern "C" double tvk_pow_ddi(const double *xp, const int *np) {
  const long long n = *np;  // so that -INT_MIN is representable
  // Handled first because PowPositive needs n > 0; zero to the power 0 gives 1.
  if (n == 0) return 1.0;
  if (n < 0) return 1.0 / PowPositive(*xp, -n);
  return PowPositive(*xp, n);
}

extern "C" double tvk_d_sign(const double *ap, const double *bp) {
  const double a = *ap, b = *bp;
  // A b of -0.0 passes this test and counts as positive.
  if (b >= 0.0) return a >= 0.0 ? a : -a;
  return a >= 0.0 ? -a : a;
}

extern "C" void setupieeefp(void) {
  std::fesetround(FE_TONEAREST);
  std::feclearexcept(FE_ALL_EXCEPT);
}
