// Saturation and inversion entry points of the Helmholtz fluids (pure
// blocks, eos code 3, and predefined mixtures, eos code 6), and the
// block-level forms of the inversions. Arguments by address: T in K, p in
// Pa, densities in kg/m3, specific volumes in m3/kg; `slot` is the block's
// eos_rank (the mixture number for the _mix_ entries), `block` its index.
#pragma once
#include "libraries/two_phase/helmholtz/helm_saturation.h"

extern "C" {
// Saturation at a temperature (10 entries) and at a pressure.
void helmholtz_sat1_t_(double *T, double *rho, double *rhoV, double *rhoL, double *p, int *slot,
                       int *block);
void helmholtz_sat1_t_opt_(double *T, double *rho, double *rhoV, double *rhoL, double *p, int *slot,
                           int *block);
void helmholtz_sat2_t_(double *T, double *x, double *rhoV, double *rhoL, double *p, int *slot,
                       int *block);
void helmholtz_sat2_t_opt_(double *T, double *x, double *rhoV, double *rhoL, double *p, int *slot,
                           int *block);
void helmholtz_sat3_t_(double *T, double *rhoV, double *rhoL, double *p, int *slot, int *block);
void helmholtz_sat3_t_opt_(double *T, double *rhoV, double *rhoL, double *p, int *slot, int *block);
void helmholtz_sat1_p_opt_(double *p, double *rho, double *rhoV, double *rhoL, double *T, int *slot,
                           int *block);
void helmholtz_sat2_p_opt_(double *p, double *x, double *rhoV, double *rhoL, double *T, int *slot,
                           int *block);
void helmholtz_sat3_p_opt_(double *p, double *rhoV, double *rhoL, double *T, int *slot, int *block);
void helmholtz_sat4_p_opt_(double *p, double *h, double *rhoV, double *rhoL, double *T, int *slot,
                           int *block);
void helmholtz_sat4_p_opt_mix_(double *p, double *h, double *rhoV, double *rhoL, double *T,
                               int *mixture, int *block);
// Two-phase derivatives of a state of density rho on the mean line at T.
void helmholtz_sat1_t_dpdv_(double *T, double *rho, double *out, int *slot, int *block);
void helmholtz_sat1_t_dpdt_(double *T, double *rho, double *out, int *slot, int *block);
void helmholtz_sat1_t_dvdt_(double *T, double *rho, double *out, int *slot, int *block);
void helmholtz_sat1_t_dudt_(double *T, double *rho, double *out, int *slot, int *block);

// Inversions.
double helmholtz_trho_to_p_(double *rho, double *T, double *pSat, int *slot, int *block);
double helmholtz_pt_to_v_(double *p, double *T, int *slot, int *passes, int *block);
double helmholtz_pt_to_v2_(double *p, double *T, int *hint, int *warning, int *slot, int *block);
double helmholtz_prho_to_t_(double *p, double *rho, double *Tstart, int *startFlag, int *passes,
                            int *slot, int *block);
double helmholtz_temp_(double *p, double *rho, double *Tstart, int *passes, int *slot, int *block);

// Mixture counterparts (the glide-block paths with the mixture functions).
void helmholtz_sat1_t_mix_(double *T, double *rho, double *rhoV, double *rhoL, double *p,
                           int *mixture, int *block);
void helmholtz_sat2_t_mix_(double *T, double *x, double *rhoV, double *rhoL, double *p,
                           int *mixture, int *block);
void helmholtz_sat1_t_dudt_mix_(double *T, double *rho, double *out, int *mixture, int *block);
double helmholtz_trho_to_p_mix_(double *rho, double *T, double *pSat, int *mixture, int *block);
double helmholtz_prho_to_t_mix_(double *p, double *rho, double *Tstart, int *startFlag, int *passes,
                                int *mixture, int *block);
double helmholtz_temp_mix_(double *p, double *rho, double *Tstart, int *passes, int *mixture,
                           int *block);
}

namespace tvk::helm {
// Pressure at (rho, T) with the two-phase test; *pSat the saturation pressure.
double PressureAt(const EosAt &eos, double rho, double T, double *pSat);
// Specific volume at (p, T); with a hint the phase is tracked (warning flag
// and discontinuity request), `passes` receives the Newton passes.
double VolumeAt(const EosAt &eos, double p, double T, int *hint, int *warning, int *passes);
// Temperature at (p, rho) by Newton from T (the saturation temperature when
// `twoPhaseTest` and not `useStart`).
double TemperatureAt(const EosAt &eos, double p, double rho, double T, bool twoPhaseTest,
                     bool useStart, double tolerance, int *passes);
}  // namespace tvk::helm
