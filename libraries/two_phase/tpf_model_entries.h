// Entries of the equation-of-state, transport and surface-tension models
// that the two-phase core calls: the MBWR (eos code 1), simple-fluid (2) and
// Peng-Robinson (5) equations, the viscosity, conductivity and
// surface-tension models. Ranks are the models' own row numbers, a block is
// a property-block index; every argument is passed by address unless said
// otherwise. Units SI: Pa, K, kg/m3, m3/kg, J/kg, J/(kg K), Pa s, W/(m K),
// N/m. Caloric results of the equations are residual parts (the core adds
// the ideal-gas part), except the simple fluid's, which are complete.
#pragma once

extern "C" {
// User slots of the model families: the next user rank, or -1 after the
// family's own message when its user slots are used up.
int mbwrx_add_user_fluid_(int userFluidCount);
int comp_mu_add_user_fluid_(void);
int comp_lam_add_user_fluid_(void);
int young_lam_add_user_fluid_(void);
int sigma_add_user_fluid_(void);

// Saturation tables: rows of (T K, bubble p Pa, dew p Pa, liquid v m3/kg,
// vapour v m3/kg) by increasing T and the critical point that closes them
// (K, kPa, mol/l). 0; 2 with a row count of 0 for a rank without a table.
int mbwr_sat_data_(int *rank, int *rows, const double **table, double *Tc, double *pc,
                   double *rhoc);
int peng_robinson_sat_data_(int *rank, int *rows, const double **table, double *Tc, double *pc,
                            double *rhoc);

// MBWR (rho, T, rank, block): pressure, (dp/dv)_T, (dp/dT)_v, (du/dv)_T,
// residual (du/dT)_v, residual u, residual u + p v, residual s, residual
// Helmholtz energy, integral of p dv up to a function of T.
double mbwrx_pressure_(double *rho, double *T, int *rank, int *block);
double mbwrx_dpdv_(double *rho, double *T, int *rank, int *block);
double mbwrx_dpdt_(double *rho, double *T, int *rank, int *block);
double mbwrx_dudv_(double *rho, double *T, int *rank, int *block);
double mbwrx_dudt_(double *rho, double *T, int *rank, int *block);
double mbwrx_u_(double *rho, double *T, int *rank, int *block);
double mbwrx_h_(double *rho, double *T, int *rank, int *block);
double mbwrx_s_(double *rho, double *T, int *rank, int *block);
double mbwrx_f_(double *rho, double *T, int *rank, int *block);
double mbwrx_intpdv_(double *rho, double *T, int *rank, int *block);
// Saturation (volumes; the _2_ forms densities) and inversions.
void mbwrx_sat_t_(double *T, double *v, double *vV, double *vL, double *p, double *x, int *rank,
                  int *block);
void mbwrx_sat2_t_(double *T, double *x, double *vV, double *vL, double *p, int *rank, int *block);
void mbwrx_sat3_t_(double *T, double *vV, double *vL, double *p, int *rank, int *block);
double mbwrx_sat_props_(double *p, double *vV, double *vL, double *T, int *rank, int *block);
double mbwrx_sat_props_2_(double *p, double *rhoV, double *rhoL, double *T, int *rank, int *block);
void mbwrx_sat3_opt_(double *p, double *vV, double *vL, double *T, int *rank, int *block);
double mbwr_pt_to_v_(double *p, double *T, int *hint, int *crossed, int *rank, int *block);
double mbwrx_pt_to_v_(double *p, double *T, int *rank, int *passes, int *block);
double mbwrx_pv_to_t_(double *p, double *rho, double *T, int *mode, int *passes, int *rank,
                      int *block);
double mbwrx_temp_(double *p, double *rho, double *T, int *passes, int *rank, int *block);
double mbwrx_vt_to_p_(double *pSat, double *v, double *T, int *rank, int *block);

// Peng-Robinson (rho, T, block): as the MBWR members.
double peng_robinson_pressure_(double *rho, double *T, int *block);
double peng_robinson_dpdv_(double *rho, double *T, int *block);
double peng_robinson_dpdt_(double *rho, double *T, int *block);
double peng_robinson_dudv_(double *rho, double *T, int *block);
double peng_robinson_dudt_(double *rho, double *T, int *block);
double peng_robinson_u_(double *rho, double *T, int *block);
double peng_robinson_h_(double *rho, double *T, int *block);
double peng_robinson_s_(double *rho, double *T, int *block);
double peng_robinson_f_(double *rho, double *T, int *block);
double peng_robinson_intpdv_(double *rho, double *T, int *block);
void peng_robinson_sat_t_(double *T, double *v, double *vV, double *vL, double *p, double *x,
                          int *rank, int *block);
void peng_robinson_sat2_t_(double *T, double *x, double *vV, double *vL, double *p, int *rank,
                           int *block);
void peng_robinson_sat3_t_(double *T, double *vV, double *vL, double *p, int *rank, int *block);
double peng_robinson_sat_props_(double *p, double *vV, double *vL, double *T, int *rank,
                                int *block);
double peng_robinson_sat_props_2_(double *p, double *rhoV, double *rhoL, double *T, int *rank,
                                  int *block);
void peng_robinson_sat3_opt_(double *p, double *vV, double *vL, double *T, int *rank, int *block);
double peng_robinson_pt_to_v2_(double *p, double *T, int *hint, int *crossed, int *rank,
                               int *block);
double peng_robinson_pt_to_v_(double *p, double *T, int *rank, int *passes, int *block);
double peng_robinson_pv_to_t_(double *p, double *rho, double *T, int *mode, int *passes, int *rank,
                              int *block);
double peng_robinson_temp_(double *p, double *rho, double *T, int *passes, int *block);
double peng_robinson_vt_to_p_(double *pSat, double *v, double *T, int *rank, int *block);

// Simple water-like fluid (v, T, rank not read): complete p, derivatives,
// u, h = u + p v, s; transport constants by phase.
double tpf_simple_p_(double *v, double *T, int *rank);
double tpf_simple_dpdv_(double *v, double *T, int *rank);
double tpf_simple_dpdt_(double *v, double *T, int *rank);
double tpf_simple_dudv_(double *v, double *T, int *rank);
double tpf_simple_dudt_(double *v, double *T, int *rank);
double tpf_simple_u_(double *v, double *T, int *rank);
double tpf_simple_h_(double *v, double *T, int *rank);
double tpf_simple_s_(double *v, double *T, int *rank);
double tpf_simple_mu_(double *v, double *T, int *rank);
double tpf_simple_lam_(double *v, double *T, int *rank);
double tpf_simple_sigma_(double *T, int *rank);
void tpf_simple_satt_(double *T, double *vV, double *vL, double *p, int *rank);
double tpf_simple_satp_(double *p, double *vV, double *vL, double *T, int *rank);
void tpf_simple_crit_(double *p, double *v, double *T);
void tpf_simple_trip_(double *p, double *v, double *T);
void tpf_simple_max_(double *p, double *v, double *T);
double tpf_simple_pt_(double *p, double *T, int *hint, int *flag, int *rank);
double tpf_simple_pv_(double *p, double *v, double *T, int *mode, int *rank);

// Viscosity (T, rho, rank[, block]) in Pa s and its set-up.
double compo1_mu_(double *T, double *rho, int *rank, int *block);
double spec_mu_(double *T, double *rho, int *rank);
double poly_mu_(double *T, double *rho, int *rank);
double mu_ecs_(double *T, double *rho, int *rank, int *block);
void compo1_mu_init_(int *rank);
// Thermal conductivity (T, rho, rank[, block]) in W/(m K); the _2_ forms
// take the critical enhancement from a component state record.
double compo1_lam_(double *T, double *rho, int *rank, int *block);
double compo1_lam_2_(double *T, double *rho, int *rank, int *block, int *component);
double spec_lam_(double *T, double *rho, int *rank);
double young_lam_(double *T, double *rho, int *rank, int *block);
double poly_lam_(double *T, double *rho, int *rank);
double lam_ecs_(double *T, double *rho, int *rank, int *block);
double lam_ecs_2_(int *component, double *T, double *rho, int *rank, int *block);
int compo1_lam_init_(int *rank, int *block);
void spec_lam_init_(int *rank);
// Surface tension (T, rank, block) in N/m.
double sigma_0_(double *T, int *rank, int *block);
double sigma_1_(double *T, int *rank, int *block);
}
