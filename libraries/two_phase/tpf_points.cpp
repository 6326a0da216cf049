// Saturation queries and characteristic points of a fluid instance, by the
// model code of its first block; the block's stored points (K, kPa, mol/l)
// are handed out in SI units (Pa, m3/kg, K).
#include "libraries/two_phase/tpf_model_entries.h"
#include "libraries/two_phase/tpf_routing.h"

namespace {
using SimplePoint = void (*)(double *, double *, double *);

// One stored point of the block: pressure times 1000, specific volume
// 1 / (rho M) in extended precision, temperature; the simple fluid's
// constants for code 2, zeros for a code without a model.
void Point(int instance, const char *entry, double tpf_props_block::*T, double tpf_props_block::*p,
           double tpf_props_block::*rho, SimplePoint simple, double *pOut, double *vOut,
           double *TOut) {
  const tpf_props_block &b = tpf::Route(instance, entry).block;
  switch (b.eos_code) {
    case tpf::kEosMbwr:
    case tpf::kEosHelmholtz:
    case tpf::kEosPengRobinson:
    case tpf::kEosMixture:
      *pOut = 1000.0 * (b.*p);
      *vOut = static_cast<double>(1.0L / (static_cast<tpf_ext>(b.*rho) * b.molar_mass));
      *TOut = b.*T;
      return;
    case tpf::kEosSimple:
      simple(pOut, vOut, TOut);
      return;
    default:
      *pOut = *vOut = *TOut = 0.0;
  }
}
}  // namespace

extern "C" {

void tpf_crit_(double *p, double *v, double *T, int *instance) {
  Point(*instance, "tpf_crit_", &tpf_props_block::T_c, &tpf_props_block::p_c,
        &tpf_props_block::rho_c, tpf_simple_crit_, p, v, T);
}

void tpf_trip_(double *p, double *v, double *T, int *instance) {
  Point(*instance, "tpf_trip_", &tpf_props_block::T_t, &tpf_props_block::p_t,
        &tpf_props_block::rho_t, tpf_simple_trip_, p, v, T);
}

void tpf_max_(double *p, double *v, double *T, int *instance) {
  Point(*instance, "tpf_max_", &tpf_props_block::T_max_eos, &tpf_props_block::p_max_eos,
        &tpf_props_block::rho_max_eos, tpf_simple_max_, p, v, T);
}

void tpf_molar_mass_(double *M, int *instance) {
  *M = static_cast<double>(tpf::Route(*instance, "tpf_molar_mass_").block.molar_mass);
}

}  // extern "C"
