// What the other libraries (the equation-of-state, transport and
// surface-tension models, and the pneumatic gases backed by a two-phase
// fluid) use of the two-phase core: its registry and property blocks, and
// the instance-level property functions. Arguments by address unless said
// otherwise. Instance indexes are the 1-based values returned by
// tpftvk_props_init_2_; block-level functions take a property-block index.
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
int tpf_fluidprops_common_init_(int *block, int *n, double *T, double *pLiquid, double *pVapour,
                                double *rhoLiquid, double *rhoVapour);

// Instance-level properties (specific volume v in m3/kg, density rho in kg/m3).
double tpf_pt_to_v_(double *p, double *T, int *phaseHint, int *status, int *instance);
double tpf_dpdv_(double *v, double *T, int *instance);
double tpf_dpdt_(double *v, double *T, int *instance);
double tpf_dpdrho_(double *v, double *T, int *instance);
double tpf_dpdv_2_(double *rho, double *T, int *instance);
double tpf_dpdt_2_(double *rho, double *T, int *instance);
double tpf_dpdrho_2_(double *rho, double *T, int *instance);
double tpf_cv_(double *v, double *T, int *instance);
double tpf_cp_(double *v, double *T, int *instance);
double tpf_h_(double *v, double *T, int *instance);
double tpf_s_(double *v, double *T, int *instance);
double tpf_sound_(double *v, double *T, int *instance);
double tpf_mu_(double *p, double *v, double *T, double *quality, int *instance);
double tpf_lambda_(double *p, double *v, double *T, double *quality, int *instance);
double tpf_mu_1p_(double *rho, double *T, int *componentState);
double tpfmu1p_(double *rho, double *T, int *instance);
void tpfmu2p_(double *rhoVapour, double *rhoLiquid, double *T, double *muVapour,
              double *muLiquid, int *instance);
void tpf_sat1_t_(double *T, double *rho, double *rhoVapour, double *rhoLiquid, double *p,
                 double *quality, int *instance);

// Block-level functions.
double tpf_cv_ideal_(double *T, int *block);
double tpf_fres_(double *rho, double *T, int *block);
double tpf_z_(double *rho, double *T, int *block);
double FINT_(double *T, int *block);
double young_cv_(double *T, int *slot, int *block);
}
