// Fixed pneumatic restriction: the isentropic nozzle flow of any gas between
// two states, choked at the critical pressure ratio and smoothed near equal
// pressures so that it passes through zero with a continuous slope.
#include <cmath>

#include "libpn/gas_internal.h"

namespace {

// Pressure ratio above which the flow is smoothed towards zero, and its
// logarithm (module settings of the loaded library).
double glambdar_ref = 0.9999;
double gloglambdar_ref = -0.000100005000333347;

enum Regime : int {
  kChokedInto1 = 1,
  kSubsonicInto1 = 2,
  kNearZero = 3,
  kSubsonicInto2 = 4,
  kChokedInto2 = 5
};

}  // namespace

namespace tvk::pneumatics {
void ResetRestrictionSettings() {
  glambdar_ref = 0.9999;
  gloglambdar_ref = -0.000100005000333347;
}
}  // namespace tvk::pneumatics

extern "C" void sagslbda_(double *lambda) {
  glambdar_ref = *lambda;
  gloglambdar_ref = std::log(*lambda);
}

extern "C" double sagglbda_(void) { return glambdar_ref; }
extern "C" double saglogglbda_(void) { return gloglambdar_ref; }

// Flows are positive from side 2 into side 1.
extern "C" void sagfix_(double *enthalpyFlow, double *massFlow, double *T1, double *p1, double *T2,
                        double *p2, double *area, double *cq, int *gas, double *flowParameter,
                        double *velocity, int *regime) {
  const bool outOf1 = *p1 > *p2;
  double pu = outOf1 ? *p1 : *p2;
  double Tu = outOf1 ? *T1 : *T2;
  const double pd = outOf1 ? *p2 : *p1;
  double ratio = pd / pu;
  double K = saggs_(&ratio, &pu, &Tu, gas);
  double rho = sagohr_(&pu, &Tu, gas);
  const double critical = std::pow(std::fabs(2.0 * K / (K + 1.0)), 1.0 / (1.0 - K));
  double used;
  if (ratio >= critical) {
    used = ratio;
    *regime = outOf1 ? kSubsonicInto2 : kSubsonicInto1;
  } else {
    used = critical;
    *regime = outOf1 ? kChokedInto2 : kChokedInto1;
  }
  double lnUsed = std::log(used);
  const double Cm = sag_calc_cm_(&pu, &Tu, &rho, &K, &lnUsed);
  if (ratio > glambdar_ref) *regime = kNearZero;
  double lnLambda = gloglambdar_ref;
  const double Cl = sag_calc_cm_(&pu, &Tu, &rho, &K, &lnLambda);
  *flowParameter = std::fabs(Cm * std::tanh(12.0 * std::fabs(Cm / Cl) * lnUsed / gloglambdar_ref));
  const double qm = *area * *cq * *flowParameter * pu / std::sqrt(std::fabs(Tu));
  double h = sagh_(&pu, &Tu, gas);
  double H = qm * h;
  double w = 0.0;
  if (*area >= 1e-10) {
    const double vt = (1.0 / rho) * std::exp(-K * lnUsed);
    const double sonic = std::sqrt(2.0 * pu * (1.0 / rho) / (K + 1.0));
    w = qm * vt / (*area * *cq);
    if (w > sonic) w = sonic;
  }
  if (outOf1) {
    *massFlow = -qm;
    *enthalpyFlow = -H;
    *velocity = -w;
  } else {
    *massFlow = qm;
    *enthalpyFlow = H;
    *velocity = w;
  }
}

extern "C" void pn2rcqfix_(double *enthalpyFlow, double *massFlow, double *T1, double *p1,
                           double *T2, double *p2, double *area, double *cq, int *gas,
                           double *flowParameter, double *velocity, int *regime) {
  sagfix_(enthalpyFlow, massFlow, T1, p1, T2, p2, area, cq, gas, flowParameter, velocity, regime);
}
