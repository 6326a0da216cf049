// Reference states of a fluid instance: the energy and entropy datums that
// make the enthalpy and entropy take the caller's values at a reference
// state (mode 1 at (p, T), 2 saturated liquid at T, 3 the ideal-gas limit
// at 298 K), and the critical and triple points cached in SI units.
#include <cmath>

#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/messages.h"
#include "libraries/two_phase/tpf_routing.h"
#include "libraries/two_phase/tpf_services.h"

namespace {
using namespace tpf;

constexpr double kIdealGasT = 298.0;  // K
constexpr double kIdealGasV = 1e20;   // m3/kg

// What the datums are set from: the enthalpy and entropy the state must
// have, and whether the entropy datum is set at all.
struct References {
  double h, s;
  bool entropy;
};

[[noreturn]] void Refuse(const char *entry, int instance, const char *why, double T) {
  tvkfprintf(stderr, "%s: fluid instance %d: %s (T = %g K).\n", entry, instance, why, T);
  TvkExit(1);
}

// Steps 1 to 6 of a reference state: datums to 0, the state, the datums
// (energy first), the characteristic points.
void SetReference(const char *entry, int instance, double T, double p, int mode,
                  const References &mode12, const References &mode3) {
  int k = instance;
  tpf_fluid_record &f = Route(instance, entry).fluid;
  double pc = 0.0, vc = 0.0, Tc = 0.0, pt = 0.0, vt = 0.0, Tt = 0.0;
  tpf_crit_(&pc, &vc, &Tc, &k);
  tpf_trip_(&pt, &vt, &Tt, &k);
  const bool entropy = mode12.entropy;
  f.u_datum = 0.0;
  if (entropy) f.s_datum = 0.0;
  double u = 0.0, s = 0.0;
  bool set = true;
  if (mode == 2) {
    // The saturated liquid exists from the triple to the critical point.
    double x = 0.0, rhoV = 0.0, rhoL = 0.0, pSat = 0.0, TT = T;
    if (T >= Tt && T <= Tc) tpf_sat2_t_(&TT, &x, &rhoV, &rhoL, &pSat, &k);
    if (!(rhoL > 0.0))
      Refuse(entry, instance, "no saturated liquid at the reference temperature", T);
    u = mode12.h - tpf_h_2_(&rhoL, &TT, &k);
    if (entropy) s = mode12.s - tpf_s_2_(&rhoL, &TT, &k);
  } else if (mode == 1) {
    int hint = -1, crossed = 0;
    double pp = p, TT = T;
    double v = tpf_pt_to_v_(&pp, &TT, &hint, &crossed, &k);
    u = mode12.h - tpf_h_(&v, &TT, &k);
    if (entropy) s = mode12.s - tpf_s_(&v, &TT, &k);
  } else if (mode == 3) {
    double v = kIdealGasV, TT = kIdealGasT;
    u = mode3.h - tpf_h_(&v, &TT, &k);
    if (entropy) s = mode3.s - tpf_s_(&v, &TT, &k);
  } else {
    set = false;
  }
  if (set && (!std::isfinite(u) || !std::isfinite(s)))
    Refuse(entry, instance, "the reference state gives no finite enthalpy or entropy", T);
  f.u_datum = u;
  if (entropy) f.s_datum = s;
  f.p_crit = pc;
  f.v_crit = vc;
  f.T_crit = Tc;
  f.p_triple = pt;
  f.v_triple = vt;
  f.T_triple = Tt;
}
}  // namespace

extern "C" {

void tpf_thermoref_(double *T, double *p, double *h, double *s, int *mode, int *instance) {
  SetReference("tpf_thermoref_", *instance, *T, *p, *mode, {*h, *s, true}, {0.0, 0.0, true});
}

void tpf_thermoref2_(double *T, double *p, double *h, double *s, double *h3, double *s3, int *mode,
                     int *instance) {
  SetReference("tpf_thermoref2_", *instance, *T, *p, *mode, {*h, *s, true}, {*h3, *s3, true});
}

void tpf_enthref_(double *T, double *p, double *h, int *mode, int *instance) {
  SetReference("tpf_enthref_", *instance, *T, *p, *mode, {*h, 0.0, false}, {0.0, 0.0, false});
}

}  // extern "C"
