// ODE solver: coefficient tables of the Adams and BDF families, the Adams
// stability limit and the test that switches between the two families.
//
// Map: SwitchTest (Adams/BDF switch after an accepted step), cfode
// (coefficients), DontSwitchToBDF (large systems near a known event).
#include <cmath>

#include "runtime/kernel/kernel.h"
#include "runtime/solvers/ode_solver.h"

namespace tvk::ode {

const double sm1[12] = {0.5, 0.575, 0.55, 0.45, 0.35, 0.25, 0.2, 0.15, 0.1, 0.075, 0.05, 0.025};

namespace {

// The step ratio an error measure x allows at order q.
double StepRatio(double x, int q) { return 1.0 / (1.2 * std::pow(x, 1.0 / (q + 1)) + 0.0000012); }

}  // namespace

SwitchDecision SwitchTest(int n, double dsm, double pnorm, double hmax, int solverSteps) {
  StepRecord &s = STODA;
  SwitchRecord &w = lsa001_;
  SwitchDecision d;
  const int nq = s.nq;
  if (s.meth == 1) {
    // Adams: would BDF of the same order allow a much larger step?
    if (nq > 5) return d;
    if (hmax > 0.0 && s.h == hmax) return d;
    if (DontSwitchToBDF(n)) return d;
    double rh2;
    if (dsm <= 100.0 * pnorm * s.uround || w.pdest == 0.0) {
      // The estimates are unreliable: switch only when stability limits
      // the step, or now and then.
      if (w.irflag == 0 && solverSteps % 100 != 0) return d;
      rh2 = 2.0;
    } else {
      double rh1 = StepRatio(dsm, nq);
      double rh1it = 2.0 * rh1;
      const double pdh = w.pdlast * std::fabs(s.h);
      if (pdh * rh1 > 0.00001) rh1it = sm1[nq - 1] / pdh;
      rh1 = std::fmin(rh1, rh1it);
      const double dm2 = dsm * (w.cm1[nq - 1] / w.cm2[nq - 1]);
      rh2 = StepRatio(dm2, nq);
      if (rh2 < w.ratio * rh1) return d;
    }
    d.switched = true;
    d.rh = rh2;
    w.icount = 20;
    s.meth = 2;
    s.miter = w.jtyp;
    w.pdlast = 0.0;
    return d;
  }
  // BDF: would Adams of the same order do (about) as well?
  double dm1 = dsm * (w.cm2[nq - 1] / w.cm1[nq - 1]);
  double rh1 = StepRatio(dm1, nq);
  double rh1it = 2.0 * rh1;
  const double pdh = w.pdnorm * std::fabs(s.h);
  if (pdh * rh1 > 0.00001) rh1it = sm1[nq - 1] / pdh;
  rh1 = std::fmin(rh1, rh1it);
  const double rh2 = StepRatio(dsm, nq);
  if (rh1 * w.ratio < 5.0 * rh2) return d;
  const double alpha = std::fmax(0.001, rh1);
  dm1 = std::pow(alpha, 1.0 / (nq + 1)) * dm1;
  if (dm1 <= 1000.0 * s.uround * pnorm) return d;
  d.switched = true;
  d.rh = rh1;
  w.icount = 20;
  s.meth = 1;
  s.miter = 0;
  w.pdlast = 0.0;
  return d;
}

}  // namespace tvk::ode

extern "C" {

void cfode(const int *meth, double *elco, double *tesco) {
  // elco(q, i) (1-based) is elco[(q-1)*13 + i-1]; tesco(q, k) is
  // tesco[(q-1)*3 + k-1].
  auto E = [elco](int q, int i) -> double & { return elco[(q - 1) * 13 + (i - 1)]; };
  auto T = [tesco](int q, int k) -> double & { return tesco[(q - 1) * 3 + (k - 1)]; };
  double pc[13] = {};
  if (*meth == 1) {
    // Adams-Moulton, orders 1..12.
    E(1, 1) = 1.0;
    E(1, 2) = 1.0;
    T(1, 1) = 0.0;
    T(1, 2) = 2.0;
    T(2, 1) = 1.0;
    T(12, 3) = 0.0;
    pc[0] = 1.0;
    double rqfac = 1.0;
    for (int q = 2; q <= 12; ++q) {
      // Multiply the polynomial by (x + q - 1).
      const double rq1fac = rqfac;
      rqfac = rqfac / q;
      const double fqm1 = q - 1;
      pc[q - 1] = 0.0;
      for (int i = q; i >= 2; --i) pc[i - 1] = pc[i - 2] + fqm1 * pc[i - 1];
      pc[0] = fqm1 * pc[0];
      // Integrals of p(x) and x p(x) from -1 to 0.
      double pint = pc[0];
      double xpin = pc[0] / 2.0;
      double tsign = 1.0;
      for (int i = 2; i <= q; ++i) {
        tsign = -tsign;
        pint = pint + tsign * pc[i - 1] / i;
        xpin = xpin + tsign * pc[i - 1] / (i + 1);
      }
      E(q, 1) = pint * rq1fac;
      E(q, 2) = 1.0;
      for (int i = 2; i <= q; ++i) E(q, i + 1) = rq1fac * pc[i - 1] / i;
      const double agamq = rqfac * xpin;
      const double ragq = 1.0 / agamq;
      T(q, 2) = ragq;
      if (q < 12) T(q + 1, 1) = ragq * rqfac / (q + 1);
      T(q - 1, 3) = ragq;
    }
    return;
  }
  // BDF, orders 1..5.
  pc[0] = 1.0;
  double rq1fac = 1.0;
  for (int q = 1; q <= 5; ++q) {
    // Multiply the polynomial by (x + q).
    const double fq = q;
    pc[q] = 0.0;
    for (int i = q + 1; i >= 2; --i) pc[i - 1] = pc[i - 2] + fq * pc[i - 1];
    pc[0] = fq * pc[0];
    for (int i = 1; i <= q + 1; ++i) E(q, i) = pc[i - 1] / pc[1];
    E(q, 2) = 1.0;
    T(q, 1) = rq1fac;
    T(q, 2) = (q + 1) / E(q, 1);
    T(q, 3) = (q + 2) / E(q, 1);
    rq1fac = rq1fac / fq;
  }
}

int DontSwitchToBDF(int n) {
  const double steps = EstimateNumberOfSteps(tvk::ode::STODA.tn, tvk::ode::STODA.h);
  return n > 3.5 * 1.5 * steps ? 1 : 0;
}
}
