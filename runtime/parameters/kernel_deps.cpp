// Private stand-ins for kernel services that are not available yet (see
// kernel_deps.h).
#include "parameters/kernel_deps.h"

#include <cmath>

namespace tvkexpr {

namespace {

// Supplies the numeric helpers of the expression code: a linearised root, a modulo with a turn
// counter, smoothed limits and rounding. LinearisedSqrt and Modulo keep their branch or turn count
// in caller storage, hold it while discontinuity handling is active, and report a crossing through
// Locate. Without a global system the flag reads 0 and Locate does nothing.
DiscontinuityHandling *Handling() {
  GlobalSystem *system = GetGlobalSystem();
  return system ? system->discontinuityHandling : nullptr;
}

}  // namespace

int OldFlag() {
  DiscontinuityHandling *d = Handling();
  return d ? d->oldFlag : 0;
}

void Locate(int request) {
  DiscontinuityHandling *d = Handling();
  if (!d || d->oldFlag != 2 || !request) return;
  if (d->newFlag == 2 || d->newFlag == 4) d->newFlag = 3;
}

double LinearisedSqrt(double x, double xcrit, int *branch, int handleDisc) {
  if (xcrit <= 0) {
    tvkfprintf(stderr, "\nThe value of xcrit must be strictly positive\n");
    tvkfprintf(stderr, "xcrit = %g", xcrit);
    tvkfprintf(stderr, "\nTerminating program.\n");
    TvkExit(1);
  }
  // With xcrit = 4, x = 2 takes the linear branch and gives 2 / 2 = 1; both formulas give 2 at x =
  // 4.
  if (handleDisc == 0 || OldFlag() == 0) *branch = x >= xcrit ? 1 : x < -xcrit ? -1 : 0;
  if (*branch == 1) {
    Locate(x < xcrit);
    return std::sqrt(std::fabs(x));
  }
  if (*branch != 0) {
    Locate(x >= -xcrit);
    return -std::sqrt(std::fabs(x));
  }
  Locate(x >= xcrit || x < -xcrit);
  return x / std::sqrt(xcrit);
}

double Modulo(double x, double offset, double lo, double hi, double *turns, int handleDisc) {
  const double range = hi - lo;
  if (range <= 0) return x;
  if (firstc_()) *turns = std::trunc((x + offset) / range);
  double g = (x + offset) - range * *turns;
  // An infinite g would never leave the loops below.
  if ((handleDisc == 0 || OldFlag() == 0) && std::isfinite(g)) {
    if (g > hi + range || g < lo - range) {  // far away: whole periods at once
      // For limits 0 and 10, g = 37 gives k = 3 and leaves 7.
      const double k = std::floor((g - lo) / range);
      *turns += k;
      g -= range * k;
    }
    while (g > hi) {
      *turns += 1;
      g -= range;
    }
    while (lo > g) {
      *turns -= 1;
      g += range;
    }
  }
  Locate(g > hi || g < lo);
  return g;
}

// A parabola joins both lines between u - e and u + e: u = 10, e = 1, x = 10 gives 9.75. With e =
// 0 an earlier return avoids the division.
double SmoothUpperLimit(double x, double u, double e) {
  const double b = u + e;
  if (x >= b) return u;
  const double r = u - e;
  if (x <= r) return x;
  const double B = b / (2 * e);
  return x * (x * (-1 / (4 * e)) + B) + r + r * ((B + 1) * (-0.5));
}

double SmoothLowerLimit(double x, double lower, double eps) {
  return -SmoothUpperLimit(-x, -lower, eps);
}

double SmoothAbs(double x, double eps) {
  if (x >= eps) return x;
  if (x <= -eps) return -x;
  return x * x / (2 * eps) + eps / 2;
}

// Halves go upward: 2.5 gives 3, -2.5 gives -2.
double RoundHalfUp(double x) {
  const double c = std::ceil(x);
  return c - x <= 0.5 ? c : std::floor(x);
}

}  // namespace tvkexpr
