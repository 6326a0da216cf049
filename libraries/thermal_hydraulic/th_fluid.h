// Thermal-hydraulic fluid record and its registry.
//
// Every liquid of a model is one `th_fluid` record addressed by a 1-based
// fluid index chosen by the fluid definition submodel. All records of a
// model live in one contiguous array held in the system's property slot
// "THH_Fluid"; creating a record may move the array, so a record address is
// valid only until the next creation (holders refresh it from the index).
//
// Units held in a record: pressures in Pa absolute, temperatures in degC,
// everything else SI. Laws given as tables or expressions take the
// temperature in degC and the pressure in bar.
#pragma once

#include <cstdint>

extern "C" {

struct thh_node;

// Hooks a fluid may carry. Point hooks take (p, T, fluid index) by address;
// the density, viscosity and bulk-modulus hooks also the cavitation model.
typedef double (*thh_point_hook)(double *p, double *T, int *fi);
typedef double (*thh_point_hook_cav)(double *p, double *T, int *fi, int *scavtype);
typedef double (*thh_node_hook)(struct thh_node *node);
typedef void (*thh_node_free_hook)(struct thh_node *node);
typedef void (*thh_node_update_hook)(double *p, double *t, int *fi, double *id_in, double *id_out);
typedef void (*thh_end_hook)(int *fi);

#define TH_FLUID_NAME_LENGTH 256

typedef struct th_fluid {
  char name[TH_FLUID_NAME_LENGTH + 1];
  double ambt;
  double xair;
  double gamma;
  double rgamma;
  double muair;
  double psat;
  double pvaph;
  double pvapl;
  double muvap;
  double mvap;
  double rhoair;
  double rhovap;
  double rhoref;
  double degree;
  double p0, t0;
  double vs0, mu0, cp0, lam0;
  double pmin, pmax, tmin, tmax;
  double vst, vst2, vsp, vspt, vsp2, vsp2t, vsp2t2, vspt2, vsp3, vsp3t, vsp3t2;
  double ht, ht2, ht3, hp, hpt, hp2, hp2t, hp2t2, hpt2, hp3, hp3t, hp3t2, hp4, hp4t, hp4t2;
  double mup, mupt, mut, mut2, mup2, mup2t, mup2t2, mupt2, mup3, mup3t, mup3t2, mut3, mupt3, mup2t3,
      mup3t3;
  double cpt, cpt2, cpp, cppt, cpp2, cpp2t, cpp3, cpp3t, cpp4, cpp4t;
  double lamt, lamt2, lamp, lampt, lamp2, lamp2t, lamp2t2, lampt2, lamp3, lamp3t, lamp3t2;
  int32_t bdftype;
  double rhob, alph, A, B1, B2, B3, B4;
  double cporcs00, cporcs0t, cporcs0t2;
  int32_t cporcs;
  int32_t visctype;
  int32_t viscdata;
  char *visc_str;
  int32_t visc_ind;
  int32_t lamdata;
  char *lam_str;
  int32_t lam_ind;
  int32_t gamma_ind;
  int32_t defined;
  int32_t is_userd;
  int32_t pmin_shown, pmax_shown, tmin_shown, tmax_shown;
  int32_t rholiq_branch, rhocav_branch, mucav_branch, cp_branch, lam_branch, bm2_branch,
      gamma_branch;
  int32_t init_rhoref;
  char *pvaph2T_str, *pvapl2T_str;
  int32_t pvaph2T, pvapl2T;
  thh_point_hook_cav userd_rho;
  thh_point_hook userd_spare1, userd_spare2;
  thh_point_hook_cav userd_mu;
  thh_point_hook userd_cp, userd_lam;
  thh_point_hook_cav userd_bm;
  thh_point_hook userd_alpha, userd_h, userd_s;
  int32_t scavtype;
  int32_t thh_mode;
  int32_t inittemp;
  int32_t isentropic_temp_ind;
  double cpair, cpvap;
  double lambdaair, lambdavap;
  double xmair;
  double aeratau, disstau;
  int32_t aeropt;
  int32_t has_end_hook;
  thh_end_hook end_hook;
  thh_node_hook userdnode_rho, userdnode_mu, userdnode_cp, userdnode_lam, userdnode_bm,
      userdnode_alpha, userdnode_h, userdnode_s, userdnode_bms, userdnode_gamma,
      userdnode_voidcontent;
  thh_node_hook userdnode_theta, userdnode_dthetadp, userdnode_phivap, userdnode_dphivapdp,
      userdnode_dxu;
  thh_node_free_hook userdnode_free;
  thh_node_hook userdnode_xueq, userdnode_ts;
  thh_node_update_hook userdnode_update;
  int32_t gamma_shown;
  double p0eos, t0eos;
  double p0cporcs, t0cporcs;
  double pref, tref, href, sref;
  double hoffset, soffset;
  double dina, dinb, dinc;
  int32_t solubility_opt;
  double solubility;
  int32_t dyn_opt;
  char *dynaera_str;
  int32_t dynaera_ind;
  char *dyndiss_str;
  int32_t dyndiss_ind;
  // The vapour pressures of the laws at the temperature of their last
  // evaluation (key valid while pvap_key_set; checked when pvap_key_checked).
  int32_t pvap_key_set;
  int32_t pvap_key_checked;
  double pvap_key_T;
  double pvap_key_h;
  double pvap_key_l;
} th_fluid;

// The registry root in the slot "THH_Fluid".
typedef struct th_fluid_props {
  th_fluid *records;  // element i-1 is the record of fluid index i
  int32_t count;      // elements of records (the highest index created)
  int32_t lowest_index;
  int32_t no_test;
  int32_t no_pvap_reset;
  int32_t ambt_index;  // fluid of thambt_, -1 until resolved
} th_fluid_props;

void InitGlobalThhPropsIfNecessary(void);
th_fluid *thCreateFluidProp(int index);
th_fluid *tfgetfluid_(int *index);
void thcheckfluid_(int *index);
int thcheckind_(int *index);
int thcheckptnode_(struct thh_node *node);
int thcheckpt_(double *p, double *T, int *index);
int SetCStr(char **dst, const char *src);
th_fluid_props *get_thh_props(void);
int get_no_test(void);
int set_no_test(int value);
void display_error_or_warning(struct thh_node *node, int is_warning, const char *text);
void display_warning(struct thh_node *node, const char *text);
void display_error_and_exit(struct thh_node *node, const char *text);
int tfgetaeropt_(int *index);
void ReInitThhFluidProps(int code, void *slot);
void clearThFluid(th_fluid *fluid);

// Field accessors: tf_get_<field>_(record) and tf_set_<field>_(record, value).
// The field lists are laid out by hand (the formatter would stagger them).
// clang-format off
#define TH_FLUID_DOUBLE_FIELDS(X)                                                                  \
  X(ambt) X(xair) X(gamma) X(rgamma) X(muair) X(psat) X(pvaph) X(pvapl) X(muvap) X(mvap)          \
  X(rhoair) X(rhovap) X(rhoref) X(degree) X(p0) X(t0) X(p0eos) X(t0eos) X(p0cporcs) X(t0cporcs)   \
  X(pref) X(tref) X(href) X(sref) X(vs0) X(mu0) X(cp0) X(lam0) X(pmin) X(pmax) X(tmin) X(tmax)    \
  X(vst) X(vst2) X(vsp) X(vspt) X(vsp2) X(vsp2t) X(vsp2t2) X(vspt2) X(vsp3) X(vsp3t) X(vsp3t2)    \
  X(ht) X(ht2) X(ht3) X(hp) X(hpt) X(hp2) X(hp2t) X(hp2t2) X(hpt2) X(hp3) X(hp3t) X(hp3t2) X(hp4) \
  X(hp4t) X(hp4t2) X(mup) X(mupt) X(mut) X(mut2) X(mup2) X(mup2t) X(mup2t2) X(mupt2) X(mup3)     \
  X(mup3t) X(mup3t2) X(mut3) X(mupt3) X(mup2t3) X(mup3t3) X(cpt) X(cpt2) X(cpp) X(cppt) X(cpp2)   \
  X(cpp2t) X(cpp3) X(cpp3t) X(cpp4) X(cpp4t) X(lamt) X(lamt2) X(lamp) X(lampt) X(lamp2)           \
  X(lamp2t) X(lamp2t2) X(lampt2) X(lamp3) X(lamp3t) X(lamp3t2) X(rhob) X(alph) X(A) X(B1) X(B2)   \
  X(B3) X(B4) X(cporcs00) X(cporcs0t) X(cporcs0t2) X(cpair) X(cpvap) X(lambdaair) X(lambdavap)    \
  X(xmair) X(aeratau) X(disstau)
// clang-format on

// clang-format off
#define TH_FLUID_INT_FIELDS(X)                                                                     \
  X(bdftype) X(cporcs) X(visctype) X(viscdata) X(visc_ind) X(lamdata) X(lam_ind) X(gamma_ind)     \
  X(is_userd) X(init_rhoref) X(pvaph2T) X(pvapl2T) X(scavtype) X(thh_mode) X(inittemp)           \
  X(isentropic_temp_ind) X(aeropt)
// clang-format on

#define TH_FLUID_DECLARE_DOUBLE(field)       \
  double tf_get_##field##_(th_fluid *fluid); \
  void tf_set_##field##_(th_fluid *fluid, double value);
#define TH_FLUID_DECLARE_INT(field)       \
  int tf_get_##field##_(th_fluid *fluid); \
  void tf_set_##field##_(th_fluid *fluid, int value);
TH_FLUID_DOUBLE_FIELDS(TH_FLUID_DECLARE_DOUBLE)
TH_FLUID_INT_FIELDS(TH_FLUID_DECLARE_INT)
#undef TH_FLUID_DECLARE_DOUBLE
#undef TH_FLUID_DECLARE_INT

// Text fields. The getters return the stored address; the setters take a
// heap text and the record owns it from then on (an earlier one is freed).
// tf_set_name_ copies at most 256 characters.
char *tf_get_name_(th_fluid *fluid);
void tf_set_name_(th_fluid *fluid, const char *text);
char *tf_get_visc_str_(th_fluid *fluid);
void tf_set_visc_str_(th_fluid *fluid, char *text);
char *tf_get_lam_str_(th_fluid *fluid);
void tf_set_lam_str_(th_fluid *fluid, char *text);
char *tf_get_pvaph2T_str(th_fluid *fluid);
void tf_set_pvaph2T_str_(th_fluid *fluid, char *text);
char *tf_get_pvapl2T_str(th_fluid *fluid);
void tf_set_pvapl2T_str_(th_fluid *fluid, char *text);
char *tf_get_dynaera_str_(th_fluid *fluid);
void tf_set_dynaera_str_(th_fluid *fluid, char *text);
char *tf_get_dyndiss_str_(th_fluid *fluid);
void tf_set_dyndiss_str_(th_fluid *fluid, char *text);
}
