// Peng-Robinson equation of state of the two-phase library, per unit mass
// and with a constant volume translation (property blocks of equation-of-
// state code 5). Arguments by address: rho in kg/m3, T in K, p in Pa,
// specific volumes V in m3/kg (1/rho, untranslated); `rank` is the block's
// equation-of-state rank, `block` the property-block index. Residual
// energies in J/kg, entropies in J/(kg K).
#pragma once

extern "C" {
double peng_robinson_pressure_(double *rho, double *T, int *block);
double peng_robinson_dpdt_(double *rho, double *T, int *block);
double peng_robinson_dpdv_(double *rho, double *T, int *block);
double peng_robinson_d2pdv2_(double *rho, double *T, int *block);
double peng_robinson_u_(double *rho, double *T, int *block);
double peng_robinson_f_(double *rho, double *T, int *block);
double peng_robinson_h_(double *rho, double *T, int *block);
double peng_robinson_s_(double *rho, double *T, int *block);
double peng_robinson_intpdv_(double *rho, double *T, int *block);
double peng_robinson_dudv_(double *rho, double *T, int *block);
double peng_robinson_dudt_(double *rho, double *T, int *block);
// p = C1 T + C2 alpha(T) at the specific volume V.
void peng_robinson_temperature_coeff_(double *T, double *alpha, double *dalpha, int *block);
void peng_robinson_density_coeff_(double *V, double *C1, double *C2, int *block);

void peng_robinson_sat_t_(double *T, double *V, double *vV, double *vL, double *p, double *x,
                          int *rank, int *block);
void peng_robinson_sat2_t_(double *T, double *x, double *vV, double *vL, double *p, int *rank,
                           int *block);
void peng_robinson_sat3_t_(double *T, double *vV, double *vL, double *p, int *rank, int *block);
double peng_robinson_sat_props_(double *p, double *vV, double *vL, double *T, int *rank,
                                int *block);
double peng_robinson_sat_props_2_(double *p, double *rhoV, double *rhoL, double *T, int *rank,
                                  int *block);
void peng_robinson_sat3_opt_(double *p, double *vV, double *vL, double *T, int *rank, int *block);
double peng_robinson_sat_props2_(double *p, double *vV, double *vL, double *dvV, double *dvL,
                                 double *T, int *rank, int *block);
double peng_robinson_vt_to_p_(double *pSat, double *V, double *T, int *rank, int *block);
double peng_robinson_pt_to_v_(double *p, double *T, int *rank, int *passes, int *block);
double peng_robinson_pt_to_v2_(double *p, double *T, int *phase, int *crossed, int *rank,
                               int *block);
double peng_robinson_pv_to_t_(double *p, double *rho, double *Tguess, int *mode, int *passes,
                              int *rank, int *block);
double peng_robinson_temp_(double *p, double *rho, double *Tguess, int *passes, int *block);
void peng_robinson_critxy_(double *p, double *V, double *T, int *block);
void peng_robinson_tripxy_(double *p, double *V, double *T, int *block);
void peng_robinson_max_(double *p, double *V, double *T, int *block);
// The built-in saturation table of a rank: rows of (T K, liquid p Pa,
// vapour p Pa, liquid v m3/kg, vapour v m3/kg) and the critical point
// (K, kPa, mol/l); 0, or 2 with rows = 0 for a rank without a table.
int peng_robinson_sat_data_(int *rank, int *rows, const double **table, double *Tc, double *pc,
                            double *rhoc);
}
