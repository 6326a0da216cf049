// The two-phase core as the two-phase submodels and the other libraries
// (the equation-of-state, transport and surface-tension models, and the
// pneumatic gases backed by a two-phase fluid) see it: its registry,
// instances, component state records and user fluids, and the
// instance-level property, saturation, inversion and flash functions.
// Arguments by address unless said otherwise. Instance indexes are the
// 1-based values returned by tpftvk_props_init_2_; block-level functions
// take a property-block index. Every entry checks the index it is given: a
// bad one ends the run with a message naming the entry.
// A C or a C++ submodel includes it alone: it includes the records.
#pragma once

#include "libraries/two_phase/tpf_records.h"

#ifdef __cplusplus
extern "C" {
#endif
// Registry and instances (records in tpf_records.h; addresses valid until
// the next instance creation or tpf_cnum_).
tpf_props_block *tpf_get_first_props_(int block);
tpf_iconesp_struct *tpf_get_iconesp_struct_(void);
tpf_fluid_record *tpf_get_first_fluid_(void);
tpf_cnum_record *tpf_get_first_cnum_(void);
tpf_cnum_record *tpf_get_current_cnum_(void);
int tpf_get_current_com_(void);
int tpf_common_start_(void);
// The catalogue number is 1-based and decremented in place.
int tpftvk_props_init_2_(int *fluid, int *tag, int *variant, int *submodelInstance);
// Binds the instance: 0, or 2 when the tag is taken. An instance bound
// again, as one whose blocks are filled again (init_prop_2_), keeps nothing
// of its former fluid (its components' cached states and its datums
// included): it answers as a new instance of its new fluid.
int tpf_load_init2_(int *row, int *instance, double *value3, double *value4, int *initialState,
                    int *bindFlag, int *library);
// The older binding: a new instance of a 1-based catalogue number without
// property blocks; its index, or -1 when the tag is taken.
int tpf_load_init_(int *number, int *tag, double *value3, double *value4, int *initialState);
// The fluid index as stored for a library (0 two-phase, 1 pneumatic), or -100.
int tpf_manage_fi_from_lib_(int *fluidIndex, int *library);
// A component state record of the instance for the entries below; its
// 0-based index.
int tpf_cnum_(int *instance);
// The instance's imposed initial state: whether it has one, and its density,
// pressure and temperature.
int tpf_init_load_(int *instance);
void tpf_init_data_(int *instance, double *rho, double *p, double *T);
void tpf_init_data2_(int *instance, double *rho, double *p, double *T, int *flag);
int tpf_type_(int *instance);  // the 0-based catalogue row
void tpf_thermoref_(double *T, double *p, double *h, double *s, int *mode, int *instance);

// User fluids (catalogue rows 41 to 50) and blocks filled from the catalogue.
int tpf_add_user_fluid_(void);
void init_prop_2_(int *number, int *variant, int *tag, int *owner, int *block);
void init_props_user_(int *block, int *eosCode, double *M, double *c, double *pTriple,
                      double *TTriple, double *rhoTriple, double *pCrit, double *TCrit,
                      double *rhoCrit, double *pMax, double *TMax, double *rhoMax, double *muPMax,
                      double *muTMin, double *muTMax, double *muRhoMax, double *lamPMax,
                      double *lamTMin, double *lamTMax, double *lamRhoMax, double *muParam1,
                      double *muParam2, double *muParam3, double *nu, double *gamma, double *RD,
                      double *xi0, double *Gamma, double *qD, double *TRef, double *extra1,
                      double *extra2, double *extra3, double *extra4, double *extra5,
                      double *extra6, double *extra7, double *extra8, double *extra9,
                      double *extra10);
int tpf_set_user_fluid_(void *unused, int *eosCode, int *cpCode, int *muCode, int *lamCode,
                        int *sigCode);
int tpf_set_simple_fluid_(int *instance, int *eosCode, int *cpCode, int *muCode, int *lamCode,
                          int *sigCode, int *rank);
// The model ranks of the instance's first block.
int tpf_p_rank_(int *instance);
int tpf_cp_rank_(int *instance);
int tpf_mu_rank_(int *instance);
int tpf_lam_rank_(int *instance);
int tpf_sig_rank_(int *instance);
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

// Saturation (tpf_saturation_queries.cpp): at T seen from a state of
// density rho (with its quality), at T for a quality, at T; volumes; at p
// (with the quality of rho), at p for an enthalpy (a blend's T_sat depends
// on it); at p with the slope dp_sat/dT (Pa/K) as result. Above the critical
// point the liquid density (volume) is -1, the vapour's the critical one.
void tpf_sat1_t_(double *T, double *rho, double *rhoVapour, double *rhoLiquid, double *p,
                 double *quality, int *instance);
void tpf_sat2_t_(double *T, double *quality, double *rhoVapour, double *rhoLiquid, double *p,
                 int *instance);
void tpf_sat3_t_(double *T, double *rhoVapour, double *rhoLiquid, double *p, int *instance);
void tpf_sat3_(double *T, double *vVapour, double *vLiquid, double *p, int *instance);
void tpf_sat1_p_(double *p, double *rho, double *rhoVapour, double *rhoLiquid, double *T,
                 double *quality, int *instance);
void tpf_sat4_p_(double *p, double *h, double *rhoVapour, double *rhoLiquid, double *T,
                 int *instance);
double tpf_dpdtsat_(double *p, double *vVapour, double *vLiquid, double *T, int *instance);
double tpf_dpdtsat_2_(double *p, double *rhoVapour, double *rhoLiquid, double *T, int *instance);

// Inversions and two-phase states (tpf_inversions.cpp). Phase hint: -1 not
// tracked, 0 liquid side, 1 vapour side (caller-owned, in/out).
double tpf_pt_to_v_(double *p, double *T, int *phaseHint, int *crossed, int *instance);
double tpf_ptov_(double *p, double *T, int *passes, int *instance);
double tpf_pv_to_t_(double *p, double *rho, double *T, int *startSwitch, int *status,
                    int *instance);
double tpf_temp_(double *p, double *rho, double *T, int *instance);
double tpf_vt_to_p_(double *pSat, double *v, double *T, int *instance);
void tpf_rhopti_(double *p, double *quality, double *rho, double *TSat, int *status, int *instance);
double tpf_hpti_(double *T, double *quality, double *unused, int *instance);
void tpf_h_2p_(double *T, double *quality, double *hVapour, double *hLiquid, int *instance);
void tpf_u_2p_(double *T, double *rhoA, double *rhoB, double *uA, double *uB, int *instance);
void tpf_cp2p_(double *unused, double *T, double *vA, double *vB, double *cpA, double *cpB,
               int *instance);

// Transport and surface tension (tpf_transport_routing.cpp): pressure and
// quality arguments are not read.
double tpf_mu_(double *p, double *v, double *T, double *quality, int *instance);
double tpf_nu_(double *p, double *v, double *T, double *quality, int *instance);
double tpfmu1p_(double *rho, double *T, int *instance);
void tpf_mu2p_(double *unused, double *T, double *vA, double *vB, double *muA, double *muB,
               int *instance);
void tpfmu2p_(double *rhoA, double *rhoB, double *T, double *muA, double *muB, int *instance);
void tpf_nu2p_(double *unused, double *T, double *vA, double *vB, double *nuA, double *nuB,
               int *instance);
double tpf_lambda_(double *p, double *v, double *T, double *quality, int *instance);
double tpflam1p_(double *rho, double *T, int *instance, int *component);
void tpf_lam2p_(double *unused, double *T, double *vA, double *vB, double *lamA, double *lamB,
                int *instance);
void tpflam2p_(double *rhoA, double *rhoB, double *T, double *lamA, double *lamB, int *instance,
               int *component);
double tpf_sigma_(double *unused, double *T, int *instance);

// Reference states (tpf_reference_states.cpp): mode 1 at (p, T), 2
// saturated liquid at T, 3 the ideal gas at 298 K; the critical and triple
// points are cached too.
void tpf_enthref_(double *T, double *p, double *h, int *mode, int *instance);
void tpf_thermoref2_(double *T, double *p, double *h, double *s, double *h3, double *s3, int *mode,
                     int *instance);

// Component state caches (tpf_components.cpp), component index from tpf_cnum_.
void tpf_thermo_(int *component, double *p, double *rho, double *T, double *h, double *x,
                 double *vVapour, double *vLiquid, double *TSat, int *validityMode);
int tpf_thermo_3_(int *component, double *p, double *rho, double *T, double *h, double *x,
                  double *rhoVapour, double *rhoLiquid, double *TSat, double *dudT, double *cp,
                  int *phase);
void tpf_thermo_2_(int *component, double *p, double *rho, double *T, double *h, double *x,
                   double *rhoVapour, double *rhoLiquid, double *TSat, int *validityMode);
void tpf_thermo2_(int *component, double *p, double *rho, double *T, double *h, double *x,
                  double *vVapour, double *vLiquid, double *dpdTSat, int *instance,
                  int *validityMode);
void tpf_psource_(int *component, double *p, double *rho, double *T, int *validityMode);
int tpf_pseudo_2_(int component);
int tpf_pseudo_(int component);
void tpf_calc_dp_1p_(int component);
void tpf_calc_du_1p_(int component);
void tpf_calc_dp_2p_(int component);
void tpf_calc_du_2p_(int component);
double tpf_mu_1p_(double *rho, double *T, int *component);
double tpf_lam_1p_(double *rho, double *T, int *component);
void tpf_mu_2p_(double *rhoA, double *rhoB, double *T, double *muA, double *muB, int *component);
void tpf_lam_2p_(double *rhoA, double *rhoB, double *T, double *lamA, double *lamB, int *component);
double tpf_cp_1p_(double *unused1, double *unused2, double *dpdT, double *dpdv, double *dudT,
                  int *component);
void tpf_cp_2p_(double *unused1, double *unused2, double *unused3, double *dpdTVapour,
                double *dpdTLiquid, double *dpdvVapour, double *dpdvLiquid, double *cvVapour,
                double *cvLiquid, double *cpVapour, double *cpLiquid, int *component);
double tpf_dlimit_(double *value, double *lower, double *upper, int *side);
int tpf_continuity_(int *component, int *instance);

// Flashes (tpf_flashes.cpp): flash memory holds (v, T, p, h or s) of the last state.
void tpf_ph_to_tv_(double *p, double *h, double *v, double *T, double *memory, int *instance);
void tpf_ps_to_tv_(double *p, double *s, double *v, double *T, double *memory, int *instance);
double tpf_px_h_(double *p, double *quality, double *rho, double *T, void *unused, int *instance);
void tpf_px_to_vt_(double *p, double *quality, double *v, double *T, int *instance);
void tpf_trho_to_ph_(double *T, double *rho, double *p, double *h, int *instance);
double tpf_dhis_comp_(double *p1, double *p2, double *rho1, double *rho2, int *component1,
                      int *component2);
void tpf_validity_error_(int *flag, int *instance);

// Block-level functions (rho in kg/m3, T in K, a property-block index):
// residual Helmholtz energy / (R T), p / (rho R T), ideal-gas cv of the
// block's heat-capacity model.
double tpf_fres_(double *rho, double *T, int *block);
double tpf_z_(double *rho, double *T, int *block);
double tpf_cv_ideal_(double *T, int *block);
double FINT_(double *T, int *block);
double young_cv_(double *T, int *slot, int *block);
#ifdef __cplusplus
}
#endif
