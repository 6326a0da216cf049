// MBWR residual energies, volume integrals and the fixed-temperature
// evaluation. The molar residual Helmholtz energy is
//   A(x, T) = integral from 0 to x of (p_bar - x' R T) / x'^2 dx'
// (bar l/mol, 1 bar l = 100 J); a molar value m becomes J/kg as 1e5 m / M.
// Temperature derivatives act on the temperature functions only, so each
// quantity is A's sum with the coefficient vector of the matching
// combination of a_n, da_n/dT and d2a_n/dT2.
#include <cmath>

#include "libraries/two_phase/models/mbwr.h"
#include "libraries/two_phase/models/mbwr_internal.h"

namespace {
using namespace tvk::eos2::mbwr;

// The vector of u1 a + u2 T da/dT + u3 T^2 d2a/dT2 at the state's T.
void Combined(const State &s, double T, double w0, double w1, double w2, double K[15]) {
  double a[15] = {}, d1[15] = {}, d2[15] = {}, mix[15];
  if (w0 != 0) TemperatureFunctions(s.c, s.Rb, T, 0, a);
  if (w1 != 0) TemperatureFunctions(s.c, s.Rb, T, 1, d1);
  if (w2 != 0) TemperatureFunctions(s.c, s.Rb, T, 2, d2);
  for (int n = 0; n < 15; ++n) mix[n] = w0 * a[n] + w1 * d1[n] + w2 * d2[n];
  Vector(mix, 1, K);
}

double Molar(const State &s, double value) { return 1e5 * value / s.M; }

double AOf(const State &s, double T, double w0, double w1, double w2) {
  double K[15];
  Combined(s, T, w0, w1, w2, K);
  return HelmholtzSum(s.x, 1, s.F, K, s.c32());
}

double IntPdvOf(const State &s, double T) {
  double K[15];
  Combined(s, T, 1, 0, 0, K);
  return mbwrx_sat_intpdv_(s.x, s.M, 1, s.c32(), s.F, K);
}

double IntDpdtDvOf(const State &s, double T) {
  double K[15];
  Combined(s, T, 0, 1, 0, K);
  return mbwrx_sat_intpdv_(s.x, s.M, 1, s.c32(), s.F, K);
}

double UOf(const State &s, double T) { return Molar(s, AOf(s, T, 1, -T, 0)); }
}  // namespace

extern "C" {

double mbwrx_u_(double *rho, double *T, int *slot, int *block) {
  return UOf(StateOf(*rho, *slot, *block, "mbwrx_u_"), *T);
}

// The residual internal energy plus the whole p v (the core adds the
// ideal-gas internal energy).
double mbwrx_h_(double *rho, double *T, int *slot, int *block) {
  const State s = StateOf(*rho, *slot, *block, "mbwrx_h_");
  return UOf(s, *T) + mbwrx_pressure_(rho, T, slot, block) / *rho;
}

double mbwrx_s_(double *rho, double *T, int *slot, int *block) {
  const State s = StateOf(*rho, *slot, *block, "mbwrx_s_");
  return -Molar(s, AOf(s, *T, 0, 1, 0));
}

// -(integral of p dv) - R_s T ln x with the block's R_s as stored.
double mbwrx_f_(double *rho, double *T, int *slot, int *block) {
  const State s = StateOf(*rho, *slot, *block, "mbwrx_f_");
  return -IntPdvOf(s, *T) - static_cast<double>(s.block.R_spec * *T) * std::log(s.x);
}

// T (dp/dT)_v - p from the vector T da/dT - a, whose ideal-gas entry is 0.
double mbwrx_dudv_(double *rho, double *T, int *slot, int *block) {
  const State s = StateOf(*rho, *slot, *block, "mbwrx_dudv_");
  double K[15];
  Combined(s, *T, -1, *T, 0, K);
  K[14] = 0;
  return mbwrx_sat_pressure_(s.x, s.F, K);
}

double mbwrx_dudt_(double *rho, double *T, int *slot, int *block) {
  const State s = StateOf(*rho, *slot, *block, "mbwrx_dudt_");
  return -*T * Molar(s, AOf(s, *T, 0, 0, 1));
}

double mbwrx_intpdv_(double *rho, double *T, int *slot, int *block) {
  return IntPdvOf(StateOf(*rho, *slot, *block, "mbwrx_intpdv_"), *T);
}

double mbwrx_intdpdtdv_(double *rho, double *T, int *slot, int *block) {
  return IntDpdtDvOf(StateOf(*rho, *slot, *block, "mbwrx_intdpdtdv_"), *T);
}

double mbwrx_pil_intpdv_(double *v, double *T, int *slot, int *block, double *F) {
  return IntPdvOf(StateWithFactor(1 / *v, *slot, *block, *F, "mbwrx_pil_intpdv_"), *T);
}

double mbwrx_pil_intdpdtdv_(double *v, double *T, int *slot, int *block, double *F) {
  return IntDpdtDvOf(StateWithFactor(1 / *v, *slot, *block, *F, "mbwrx_pil_intdpdtdv_"), *T);
}

double mbwrx_sat_dpdv_(double x, double c33, double M, double e, const double *K) {
  double P[2];
  PressureAndDerivatives(x, e, K, c33, 1, P);
  return DpDvOf(M, x, P);
}

double mbwrx_sat_d2pdv2_(double x, double c33, double M, double, double e, const double *K) {
  double P[3];
  PressureAndDerivatives(x, e, K, c33, 2, P);
  return D2pDv2Of(M, x, P);
}

double mbwrx_sat_intpdv_(double x, double M, double e0, double c32, double e, const double *K) {
  return -(1e5 / M) * (K[14] * std::log(x) + HelmholtzSum(x, e0, e, K, c32));
}

}  // extern "C"
