// What the other libraries (the equation-of-state, transport and
// surface-tension models, and the pneumatic gases backed by a two-phase
// fluid) use of the two-phase core: its registry and property blocks, and
// the instance-level property functions. Arguments by address unless said
// otherwise. Instance indexes are the 1-based values returned by
// tpftvk_props_init_2_; block-level functions take a property-block index.
// Every entry checks the index it is given: a bad one ends the run with a
// message naming the entry.
#pragma once

struct tpf_props_block;
struct tpf_iconesp_struct;

extern "C" {
// Registry and instances.
tpf_props_block *tpf_get_first_props_(int block);
tpf_iconesp_struct *tpf_get_iconesp_struct_(void);
int tpf_common_start_(void);
// The catalogue number is 1-based and decremented in place.
int tpftvk_props_init_2_(int *fluid, int *tag, int *variant, int *submodelInstance);
int tpf_load_init2_(int *row, int *instance, double *value3, double *value4, int *initialState,
                    int *bindFlag, int *library);
void tpf_thermoref_(double *T, double *p, double *h, double *s, int *mode, int *instance);
int tpf_add_user_fluid_(void);
// Builds the ten saturation splines of a block from N points by increasing
// T, the last the critical point; 0, or -1 after one line per failed curve.
int tpf_fluidprops_common_init_(int *block, int *n, double *T, double *pLiquid, double *pVapour,
                                double *rhoLiquid, double *rhoVapour);

// Thermodynamic properties by the instance's equation of state, volume form
// (v in m3/kg, T in K). Caloric properties include the ideal-gas part and
// the instance's datums (u and h the energy datum, s the entropy datum).
double tpf_p_(double *v, double *T, int *instance);
double tpf_dpdv_(double *v, double *T, int *instance);  // (dp/dv)_T
double tpf_dpdt_(double *v, double *T, int *instance);  // (dp/dT)_v
double tpf_dudv_(double *v, double *T, int *instance);  // (du/dv)_T
double tpf_dudt_(double *v, double *T, int *instance);  // cv
double tpf_cv_(double *v, double *T, int *instance);    // cv, as tpf_dudt_
double tpf_u_(double *v, double *T, int *instance);
double tpf_h_(double *v, double *T, int *instance);
double tpf_s_(double *v, double *T, int *instance);
double tpf_dpdrho_(double *v, double *T, int *instance);  // (dp/drho)_T
double tpf_cp_(double *v, double *T, int *instance);
double tpf_sound_(double *v, double *T, int *instance);
double tpf_f_(double *v, double *T, int *instance);  // u - T s
double tpf_g_(double *v, double *T, int *instance);  // h - T s
// Density form (rho in kg/m3); the derivatives are with respect to v.
double tpf_p_2_(double *rho, double *T, int *instance);
double tpf_dpdv_2_(double *rho, double *T, int *instance);
double tpf_dpdt_2_(double *rho, double *T, int *instance);
double tpf_dudv_2_(double *rho, double *T, int *instance);
double tpf_dudt_2_(double *rho, double *T, int *instance);
double tpf_u_2_(double *rho, double *T, int *instance);
double tpf_h_2_(double *rho, double *T, int *instance);
double tpf_s_2_(double *rho, double *T, int *instance);
double tpf_dpdrho_2_(double *rho, double *T, int *instance);
// Integral of p dv at constant T up to a function of T (0 for the simple fluid).
double tpf_intpdv_(double *rho, double *T, int *instance);

// Characteristic points of the instance (Pa, m3/kg, K): critical, triple,
// upper limits of its equation (p_max, v at rho_max, T_max); molar mass g/mol.
void tpf_crit_(double *p, double *v, double *T, int *instance);
void tpf_trip_(double *p, double *v, double *T, int *instance);
void tpf_max_(double *p, double *v, double *T, int *instance);
void tpf_molar_mass_(double *M, int *instance);

// Inversions, transport and saturation.
double tpf_pt_to_v_(double *p, double *T, int *phaseHint, int *status, int *instance);
double tpf_mu_(double *p, double *v, double *T, double *quality, int *instance);
double tpf_lambda_(double *p, double *v, double *T, double *quality, int *instance);
double tpf_mu_1p_(double *rho, double *T, int *componentState);
double tpfmu1p_(double *rho, double *T, int *instance);
void tpfmu2p_(double *rhoVapour, double *rhoLiquid, double *T, double *muVapour,
              double *muLiquid, int *instance);
void tpf_sat1_t_(double *T, double *rho, double *rhoVapour, double *rhoLiquid, double *p,
                 double *quality, int *instance);

// Block-level functions (rho in kg/m3, T in K, a property-block index):
// residual Helmholtz energy / (R T), p / (rho R T), ideal-gas cv of the
// block's heat-capacity model.
double tpf_fres_(double *rho, double *T, int *block);
double tpf_z_(double *rho, double *T, int *block);
double tpf_cv_ideal_(double *T, int *block);
double FINT_(double *T, int *block);
double young_cv_(double *T, int *slot, int *block);
}
