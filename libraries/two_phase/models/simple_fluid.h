// The simple water-like fluid of the two-phase library (equation-of-state
// code 2, viscosity code 3, conductivity code 4, surface-tension code 3): an
// exponentially compressible liquid, a perfect-gas vapour, a Clausius-
// Clapeyron saturation line and constant transport properties. Arguments by
// address: v in m3/kg, T in K, p in Pa; `rank` is accepted and not read.
// Between the saturated volumes at T a state is the equilibrium mixture at
// the saturation pressure (lever rule).
#pragma once
#include <cstdint>

#include "libraries/two_phase/tpf_model_entries.h"  // the entries the core routes to

struct TPF_simplef {
  double C;  // saturation constant (K)
  // Whether this run's end-of-run reset is registered (tpf_start.h); eight
  // bytes, so that the record gains no padding.
  int64_t end_of_run_registered;
};

extern "C" {
int start_tpfsimplefluid_(void);
TPF_simplef *InitGlobalTPFSimplef(void);
void FreeTPF_SIMPLEF(int code, void *record);
void tpf_simple_init_(void);
double tpf_simple_dpdrho_(double *v, double *T, int *rank);
}
