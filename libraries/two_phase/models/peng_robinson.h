// Peng-Robinson equation of state of the two-phase library, per unit mass
// and with a constant volume translation (property blocks of equation-of-
// state code 5). Arguments by address: rho in kg/m3, T in K, p in Pa,
// specific volumes V in m3/kg (1/rho, untranslated); `rank` is the block's
// equation-of-state rank, `block` the property-block index. Residual
// energies in J/kg, entropies in J/(kg K).
#pragma once

#include "libraries/two_phase/tpf_model_entries.h"  // the entries the core routes to

extern "C" {
double peng_robinson_d2pdv2_(double *rho, double *T, int *block);
// p = C1 T + C2 alpha(T) at the specific volume V.
void peng_robinson_temperature_coeff_(double *T, double *alpha, double *dalpha, int *block);
void peng_robinson_density_coeff_(double *V, double *C1, double *C2, int *block);

double peng_robinson_sat_props2_(double *p, double *vV, double *vL, double *dvV, double *dvL,
                                 double *T, int *rank, int *block);
void peng_robinson_critxy_(double *p, double *V, double *T, int *block);
void peng_robinson_tripxy_(double *p, double *V, double *T, int *block);
void peng_robinson_max_(double *p, double *V, double *T, int *block);
}
