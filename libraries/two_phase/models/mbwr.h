// The 32-term MBWR equation of state of the two-phase library (property
// blocks of equation-of-state code 1): pressure family, energies and
// integrals, user fluids, saturation states, inversions, critical point and
// Joule-Thomson inversion. Arguments by address unless said otherwise: rho
// in kg/m3, T in K, p in Pa, specific volumes v and V in m3/kg; `slot` and
// `rank` are the block's MBWR slot (0-13 built in, 14-23 user fluids),
// `block` the property-block index. A slot outside 0-23, or one that holds
// no equation, ends the run with a message naming the function.
#pragma once

#include "libraries/two_phase/tpf_model_entries.h"  // the entries the core routes to

extern "C" {
// Coefficients: 24 slots of b1..b32 (bar, mol/l, K), 1/gamma, -gamma.
extern double mbwr_info[24][34];

// Pressure family (Pa and its derivatives with respect to v and T) beyond
// the core's entries.
double mbwrx_d2pdv2_(double *rho, double *T, int *slot, int *block);
double mbwrx_d3pdv3_(double *rho, double *T, int *slot, int *block);
double mbwrx_d2pdtdv_(double *rho, double *T, int *slot, int *block);
double mbwrx_d3pdv2dt_(double *rho, double *T, int *slot, int *block);
double mbwrx_d2pdt2_(double *rho, double *T, int *slot, int *block);
// The same with the density's exponential factor F = exp(-gamma rho_m^2)
// given by the caller (mbwrx_pil_dpdv_ takes v = 1/rho).
double mbwrx_pil_pressure_(double *rho, double *T, int *slot, int *block, double *F);
double mbwrx_pil_dpdv_(double *v, double *T, int *slot, int *block, double *F);
double mbwrx_pil_dpdt_(double *rho, double *T, int *slot, int *block, double *F);

// The integral of (dp/dT)_v over v at constant T.
double mbwrx_intdpdtdv_(double *rho, double *T, int *slot, int *block);
double mbwrx_pil_intpdv_(double *v, double *T, int *slot, int *block, double *F);
double mbwrx_pil_intdpdtdv_(double *v, double *T, int *slot, int *block, double *F);

// Fixed-temperature evaluation at molar density x (mol/l) from the vector K
// of the 15 temperature functions (K[0..5] = s a10..s a15, K[6..14] = a9..a1)
// and e = F/s, e0 = 1/s; the results do not depend on s.
double mbwrx_sat_pressure_(double x, double e, const double *K);
double mbwrx_sat_dpdv_(double x, double c33, double M, double e, const double *K);
double mbwrx_sat_d2pdv2_(double x, double c33, double M, double c32, double e, const double *K);
double mbwrx_sat_intpdv_(double x, double M, double e0, double c32, double e, const double *K);

// Set-up of a user slot from its coefficient and saturation files (0, or
// -1 after a message; positions not read may be null).
int mbwrx_user_init_(int *block, void *, double *M, double *g, void *, void *, void *, double *Tc,
                     double *pc, double *rhoc, void *, void *, void *, const char *coefficientPath,
                     const char *saturationPath);

// Saturation and points beyond the core's entries (as the Peng-Robinson
// family).
double mbwrx_sat_props2_(double *p, double *vV, double *vL, double *dvV, double *dvL, double *T,
                         int *rank, int *block);
void mbwrx_critxy_(double *p, double *V, double *T, int *block);
void mbwrx_tripxy_(double *p, double *V, double *T, int *block);
void mbwrx_max_(double *p, double *V, double *T, int *block);
// The point where (dp/dv)_T and (d2p/dv2)_T vanish, from the block's
// critical point (printed on standard output); mode 1 takes full Newton
// steps, any other mode steps damped to 10 %.
void mbwrx_crit_(double *p, double *V, double *T, int *mode, int *rank, int *block);
// The Joule-Thomson inversion temperature at the density 1/V, from 10 T_c.
void mbwrx_JT_(double *V, double *T, double *p, int *rank, int *passes, int *block);
}
