// Scalar root finder: quadratic interpolation while it shrinks the bracket,
// then secant steps through the bracket ends, then bisection (at once when
// interpolation and secant steps have not halved the bracket for a while).
//
// Map: nlsol1 (quadratic), nlsol2 (secant), nlsol3 (bisection),
// nlsolv_controller (the iteration), nlsolv_ and nlsolvb_ (entries).
#include "runtime/solvers/nlsolv.h"

#include <cmath>
#include <cstdio>

#include "runtime/kernel/kernel.h"
#include "runtime/solvers/dense_lu.h"

namespace {

// The search ends at a bracket width of 1000 machine epsilons relative to
// the bracket's ends, or, where the root lies within a thousandth of the
// starting width of 0 (where no relative width can be reached), at one
// machine epsilon of the starting width. Everywhere else the relative part
// decides alone.
int converged(double a, double b, double startWidth) {
  static const double uround = 1000.0 * d1mach();
  static const double eps = d1mach();
  const double relative = std::fmax(std::fabs(a), std::fabs(b)) * uround;
  return b - a <= std::fmax(relative, startWidth * eps) ? 1 : 0;
}

// Iterations of interpolation or secant steps that may pass without halving
// the bracket before the search falls back on bisection; a pole or a root
// of high multiplicity would otherwise shrink the bracket by a fraction of a
// percent per step until the iteration limit.
constexpr int kSlowSteps = 8;

bool SameSign(double p, double q) { return (p > 0.0 && q > 0.0) || (p < 0.0 && q < 0.0); }

struct Search {
  double a, b, fa, fb;  // the bracket and its end values
  double x, fx;         // the current estimate
  int phase;            // 0 quadratic interpolation, 1 secant, 2 bisection
  NlsolvFunction f;

  // Replaces the end whose value has the sign of fz by z.
  void Update(double z, double fz) {
    if (SameSign(fz, fa)) {
      a = z;
      fa = fz;
    } else {
      b = z;
      fb = fz;
    }
  }
};

// Quadratic interpolation through (a, fa), (x, fx), (b, fb).
void nlsol1(Search &s) {
  const double d1 = s.x - s.a, d2 = s.b - s.a, d3 = s.b - s.x;
  if (d1 == 0.0 || d2 == 0.0 || d3 == 0.0) {
    s.phase = 1;
    return;
  }
  const double c1 = s.fa / d1 / d2;
  const double c2 = -s.fx / d1 / d3;
  const double c3 = s.fb / d2 / d3;
  const double A = c1 + c2 + c3;
  if (A == 0.0 || BadNum(A)) {
    s.phase = 1;
    return;
  }
  const double B = -(s.x + s.b) * c1 - (s.a + s.b) * c2 - (s.a + s.x) * c3;
  const double C = s.x * s.b * c1 + s.a * s.b * c2 + s.a * s.x * c3;
  const double D = B * B - 4.0 * A * C;
  if (D < 0.0 || BadNum(D)) {
    s.phase = 1;
    return;
  }
  const double root = std::sqrt(D);
  double r = (root - B) / (2.0 * A);
  if (!(r >= s.a && r <= s.b)) {
    r = (-B - root) / (2.0 * A);
    if (!(r >= s.a && r <= s.b)) {
      s.phase = 1;
      return;
    }
  }
  s.Update(s.x, s.fx);
  s.x = r;
  s.fx = s.f(&r);
}

// Secant step through the bracket ends.
void nlsol2(Search &s) {
  double z = s.a + s.fa * (s.a - s.b) / (s.fb - s.fa);
  if (BadNum(z) || z == s.a || z == s.b) {
    s.phase = 2;
    return;
  }
  const double fz = s.f(&z);
  s.Update(z, fz);
}

// Bisection; false when it moved neither end.
bool nlsol3(Search &s) {
  double mid = (s.a + s.b) / 2.0;
  const double fm = s.f(&mid);
  const double a = s.a, b = s.b;
  s.Update(mid, fm);
  return s.a != a || s.b != b;
}

}  // namespace

extern "C" {

void nlsolv_controller(double *x, double a, double b, double fa, double fb, NlsolvFunction f,
                       int maxit, int *ok) {
  if (!(*x > a && *x < b)) {
    *x = (a + b) / 2.0;
    if (*x == a || *x == b) {
      *ok = 1;  // no representable interior point
      return;
    }
  }
  Search s{a, b, fa, fb, *x, 0.0, 0, f};
  s.fx = f(x);
  if (s.fx == 0.0) {
    *ok = 1;
    return;
  }
  const double startWidth = b - a;
  double width = startWidth;
  double halvedFrom = startWidth;  // the width the next halving is counted from
  int slowSteps = 0;
  for (int k = 0;; ++k) {
    if (k >= maxit) {
      *x = s.x;
      *ok = 0;
      return;
    }
    if (s.phase == 0) {
      nlsol1(s);
      if (s.phase == 0 && (s.x == s.a || s.x == s.b)) {
        s.phase = 1;
        s.Update(s.x, s.fx);
      }
    }
    if (s.phase == 1) nlsol2(s);
    if (s.phase == 2 && !nlsol3(s)) {
      *x = (s.a + s.b) / 2.0;
      *ok = 1;
      return;
    }
    if (s.phase >= 1) s.x = (s.a + s.b) / 2.0;
    *x = s.x;
    if (s.fa == 0.0) {
      *x = s.a;
      *ok = 1;
      return;
    }
    if (s.phase == 0 && s.fx == 0.0) {
      *ok = 1;
      return;
    }
    if (s.fb == 0.0) {
      *x = s.b;
      *ok = 1;
      return;
    }
    if (s.phase == 0 && (s.x == s.a || s.x == s.b)) {
      *ok = 1;
      return;
    }
    const double newWidth = s.b - s.a;
    if (s.phase <= 1 && 1.001 * newWidth > width) {
      // The bracket shrank by less than about 0.1 %: next phase.
      s.phase += 1;
      if (s.phase == 1) s.Update(s.x, s.fx);
    }
    if (s.phase <= 1) {
      if (newWidth <= 0.5 * halvedFrom) {
        halvedFrom = newWidth;
        slowSteps = 0;
      } else if (++slowSteps >= kSlowSteps) {
        // Too slow for interpolation: bisect from here on.
        if (s.phase == 0) s.Update(s.x, s.fx);
        s.phase = 2;
      }
    }
    if (converged(s.a, s.b, startWidth)) {
      *x = (s.a + s.b) / 2.0;
      *ok = 1;
      return;
    }
    width = newWidth;
  }
}

void nlsolv_(const double *xl, double *x, const double *xr, NlsolvFunction f, const int *maxit,
             int *ok) {
  if (*maxit < 1) {
    tvkfprintf(stderr, "Error detected in nlsolv. max must be positive.\n");
    *ok = 0;
    return;
  }
  const double fl = f(xl);
  if (fl == 0.0) {
    *x = *xl;
    *ok = 1;
    return;
  }
  const double fr = f(xr);
  if (fr == 0.0) {
    *x = *xr;
    *ok = 1;
    return;
  }
  if (*xl == *xr) {
    tvkfprintf(stderr, "Error detected in nlsolv. xl and xr must be distinct.\n");
    *ok = 0;
    return;
  }
  double a = *xl, b = *xr, fa = fl, fb = fr;
  if (a > b) {
    a = *xr;
    b = *xl;
    fa = fr;
    fb = fl;
  }
  if (SameSign(fa, fb)) {
    tvkfprintf(stderr, "Error detected in nlsolv.\n");
    tvkfprintf(stderr, "func(xl) and func(xr) have the same sign.\n");
    *ok = 0;
    return;
  }
  nlsolv_controller(x, a, b, fa, fb, f, *maxit, ok);
  if (*ok == 0)
    tvkfprintf(stderr, "Convergence not obtained in nlsolv using %d iterations\n", *maxit);
}

void nlsolvb_(const double *xl, double *x, const double *xr, const double *fl, const double *fr,
              NlsolvFunction f, const int *maxit, int *ok) {
  if (*fl == 0.0) {
    *x = *xl;
    *ok = 1;
    return;
  }
  if (*fr == 0.0) {
    *x = *xr;
    *ok = 1;
    return;
  }
  nlsolv_controller(x, *xl, *xr, *fl, *fr, f, *maxit, ok);
  if (*ok == 0)
    tvkfprintf(stderr, "Convergence not obtained in nlsolvb using %d iterations\n", *maxit);
}
}
