// Pneumatic chamber: the time derivatives of pressure and temperature of a
// gas volume from the flows that enter it, the change of its volume and the
// heat it receives; any gas of the registry (mass and energy balance), a
// polytropic perfect gas, or a perfect gas with wall heat transfer.
#include "libpn/gas_internal.h"

using namespace tvk::pneumatics;

extern "C" void sagvol_(double *dTdt, double *dpdt, double *mass, double *T, double *p, double *qm,
                        double *H, double *V, double *dVdt, double *Q, int *gas) {
  if (firstc_()) sagck_(gas);
  const GasProp &g = GasOf(gas);
  sagptck_(p, T, gas);
  const double rho = sagohr_(p, T, gas);
  const double v = 1.0 / rho;
  const double h = sagh_(p, T, gas);
  double dvdp, dvdT, dhdp;
  if (g.eos_kind != kPerfectGas) {
    dvdp = sagdvdp_t_(p, T, gas);
    dvdT = sagdvdt_p_(p, T, gas);
    dhdp = sagdhdp_t_(p, T, gas);
  } else {
    dvdp = -v / *p;
    dvdT = v / *T;
    dhdp = 0.0;
  }
  const double cp = sagpc_(p, T, gas);
  const double m = *V * rho;
  *mass = m;
  // Mass balance (row 1) and energy balance (row 2) in (dp/dt, dT/dt).
  const double a11 = -(*V / (v * v)) * dvdp;
  const double a12 = -(*V / (v * v)) * dvdT;
  const double b1 = *qm - rho * *dVdt;
  const double a21 = m * dhdp - *V;
  const double a22 = m * cp;
  const double b2 = *H - *qm * h + *Q;
  const double det = a11 * a22 - a21 * a12;
  *dpdt = (a22 * b1 - a12 * b2) / det;
  *dTdt = (a11 * b2 - a21 * b1) / det;
}

extern "C" void pn2vol_(double *dTdt, double *dpdt, double *mass, double *T, double *p, double *qm,
                        double *H, double *V, double *dVdt, double *Q, int *gas) {
  sagvol_(dTdt, dpdt, mass, T, p, qm, H, V, dVdt, Q, gas);
}

// Polytropic perfect gas: the pressure is the one mass, temperature and
// volume give (argument 4 is not read).
extern "C" void pn2vol1_(double *dTdt, double *dpdt, double *T, double *, double *qm, double *mass,
                         double *dVdt, double *V, double *n, int *gas) {
  const double r = pn2ri_(gas);
  const double p = *mass * r * *T / *V;
  *dpdt = *n * (r * *T * *qm - p * *dVdt) / *V;
  *dTdt = ((*n - 1.0) / *n) * (*T / p) * *dpdt;
}

// Perfect gas with internal energy cv T and wall heat transfer hc S (Tw - T);
// the pressure argument serves only for cv.
extern "C" void sagvol2_(double *dTdt, double *dpdt, double *T, double *p, double *qm, double *mass,
                         double *H, double *dVdt, double *V, double *hc, double *S, double *Tw,
                         int *gas) {
  const double cv = sagvc_(p, T, gas);
  const double r = sagr_(gas);
  const double pressure = *mass * r * *T / *V;
  const double Q = *hc * *S * (*Tw - *T);
  *dTdt = (*H - pressure * *dVdt - *qm * cv * *T + Q) / (*mass * cv);
  *dpdt = (*qm * r * *T + *mass * r * *dTdt - pressure * *dVdt) / *V;
}
