// Helmholtz equations of state of the two-phase library: the coefficient
// store `TPF_helm`, the term caches `TPF_h1` (polynomial and exponential
// terms) and `TPF_h2` (Gaussian bell-shaped terms), the corresponding-states
// base changes `TPF_ecs`, the residual Helmholtz function A = T alpha_r and
// the pure-fluid properties.
//
// An EOS slot (0-56: 0-46 built in, 47-56 user slots) holds the reduced
// residual Helmholtz energy alpha_r(delta, tau) of one equation. Entry points
// take their arguments by address unless marked "by value"; densities are in
// kg/m3, temperatures in K, results in SI units per unit mass.
#pragma once
#include <cfloat>
#include <cstdint>

static_assert(LDBL_MANT_DIG == 64, "the Helmholtz caches need the 80-bit extended format");

namespace tvk::helm {
inline constexpr int kSlots = 57;
inline constexpr int kBuiltinSlots = 47;
inline constexpr int kMaxTerms = 50;
inline constexpr int kMaxGauss = 10;
inline constexpr int kShapeCoefs = 20;
}  // namespace tvk::helm

extern "C" {

// The coefficient store of a system ("TPF_helm"), loaded from eos_info.
struct TPF_helm {
  double coef[57][50];
  double g_coef[57][10];
  double t_exp[57][50];
  double g_t_exp[57][10];
  double d_exp[57][50];
  double g_d_exp[57][10];
  double l_exp[57][50];
  double g_delta_pow[57][10];
  double g_tau_pow[57][10];
  double g_eta[57][10];
  double g_beta[57][10];
  double g_gamma[57][10];
  double g_epsilon[57][10];
  int32_t has_powers[57];
  int32_t n_terms[57];
  int32_t n_gauss[57];
  int32_t n_shape[57];
  int32_t base_change[57];
  int32_t eos_form[57];
  double shape_coef[57][20];
  double acentric[57][2];
  double theta_coef[57][3];
  double phi_coef[57][3];
  double zc[57][2];
  // Whether this run's end-of-run reset is registered (tpf_start.h); eight
  // bytes, so that the record gains no padding.
  int64_t end_of_run_registered;
};

// Cache of the polynomial and exponential terms ("TPF_h1").
struct TPF_h1_key {
  double tau;
  double delta;
  int32_t slot;
};
struct TPF_h1_delta_key {
  double delta;
  int32_t slot;
};
struct TPF_h1 {
  long double term[57][50];        // N tau^t delta^d exp(-delta^l)
  long double d1[57][50];          // d/delta - l delta^(l-1)
  long double d2[57][50];          // -d/delta^2 - l(l-1) delta^(l-2)
  double d3[57][50];               // 2d/delta^3 - l(l-1)(l-2) delta^(l-3)
  long double power[6][50];        // tau^t, delta^d, exp(-delta^l), delta^(l-1..3)
  long double sum[10];             // the ten sums, in the order of the sum functions
  TPF_h1_key term_key;             // state of the term values and power rows 0-2
  TPF_h1_delta_key factor_key[3];  // state of d1, d2, d3 and power rows 3-5
  TPF_h1_key sum_key[10];
  // Whether this run's end-of-run reset is registered (tpf_start.h); eight
  // bytes, so that the record gains no padding.
  int64_t end_of_run_registered;
};

// Cache of the Gaussian bell-shaped terms ("TPF_h2").
struct TPF_h2_key {
  double key;
  int32_t slot;
};
struct TPF_h2_sum_key {
  double tau;
  double delta;
  int32_t slot;
};
struct TPF_h2 {
  double gauss_val[57][10];
  double gauss_d1[57][10];
  double gauss_d2[57][10];
  double gauss_t1[57][10];
  double gauss_t2[57][10];
  double gauss_sum[10];
  double gauss_key_tau;
  TPF_h2_key gauss_key[5];  // term values (delta), D1, D2 (delta), T1, T2 (tau)
  TPF_h2_sum_key gauss_sum_key[10];
  // Third logarithmic derivatives (exact for every exponent), keyed like D2/T2.
  double gauss_d3[57][10];
  double gauss_t3[57][10];
  TPF_h2_key gauss_key3[2];  // D3 (delta), T3 (tau)
  // Whether this run's end-of-run reset is registered (tpf_start.h); eight
  // bytes, so that the record gains no padding.
  int64_t end_of_run_registered;
};

// Cache of the corresponding-states base changes ("TPF_ecs").
struct TPF_ecs_key {
  double T;
  double rho;
  int32_t slot;
};
struct TPF_ecs {
  double ecs_out[12];
  TPF_ecs_key ecs_key;
  double general_out[16];
  TPF_ecs_key general_key;
  double base_out[2];
  TPF_ecs_key base_key;
  double fj_out[6];
  TPF_ecs_key fj_key;
  double hj_out[6];
  TPF_ecs_key hj_key;
  // Whether this run's end-of-run reset is registered (tpf_start.h); eight
  // bytes, so that the record gains no padding.
  int64_t end_of_run_registered;
};

// Store.
int start_h_(void);
TPF_helm *tpf_get_helm_(void);
TPF_helm *InitGlobalTPFHelm(void);
void FreeTPF_H(int code, void *record);
void init_eos_(void);

// Polynomial and exponential terms.
TPF_h1 *start_h1_(void);
TPF_h1 *InitGlobalTPFHelm1(void);
void FreeTPF_H1(int code, void *record);
double a0_h1_(double *delta, double *tau, int *slot);
double da0_drho0_h1_(double *delta, double *tau, int *slot);
double da0_dt0_h1_(double *delta, double *tau, int *slot);
double d2a0_drho02_h1_(double *delta, double *tau, int *slot);
double d2a0_dt02_h1_(double *delta, double *tau, int *slot);
double d2a0_dt0drho0_h1_(double *delta, double *tau, int *slot);
double d3a0_drho03_h1_(double *delta, double *tau, int *slot);
double d3a0_dt03_h1_(double *delta, double *tau, int *slot);
double d3a0_drho0dt02_h1_(double *delta, double *tau, int *slot);
double d3a0_dt0drho02_h1_(double *delta, double *tau, int *slot);

// Gaussian bell-shaped terms. The term evaluators take their arguments by
// value and return the slot.
int start_h2_(void);
TPF_h2 *InitGlobalTPFHelm2(void);
void FreeTPF_H2(int code, void *record);
int Gk_(double delta, double tau, int slot);
int term1_d_(double delta, int slot);
int term2_d_(double delta, int slot);
int term1_t_(double tau, int slot);
int term2_t_(double tau, int slot);
double a0_h2_(double *delta, double *tau, int *slot);
double da0_drho0_h2_(double *delta, double *tau, int *slot);
double da0_dt0_h2_(double *delta, double *tau, int *slot);
double d2a0_drho02_h2_(double *delta, double *tau, int *slot);
double d2a0_dt02_h2_(double *delta, double *tau, int *slot);
double d2a0_dt0drho0_h2_(double *delta, double *tau, int *slot);
double d3a0_drho03_h2_(double *delta, double *tau, int *slot);
double d3a0_dt03_h2_(double *delta, double *tau, int *slot);
double d3a0_drho0dt02_h2_(double *delta, double *tau, int *slot);
double d3a0_dt0drho02_h2_(double *delta, double *tau, int *slot);

// Corresponding-states base changes (types 3 and 4); q is the fluid's block,
// q + 1 the block of the reference fluid whose equation the slot holds.
int start_ecs_(void);
TPF_ecs *InitGlobalTPFEcs(void);
TPF_ecs *FreeTPF_ECS(int code, void *record);
void base_change_ecs_(double *rho, double *T, double *delta0, double *tau0, double *dtau_dT,
                      double *ddelta_dT, double *ddelta_drho, double *d2tau_dT2,
                      double *d2delta_dT2, double *d2delta_dTdrho, double *d3tau_dT3,
                      double *d3delta_dT3, double *d3delta_dT2drho, double *d3delta_dT2drho_again,
                      int *slot, int *block);
void base_change_general_(double *rho, double *T, double *delta0, double *tau0, double *dtau_dT,
                          double *ddelta_dT, double *dtau_drho, double *ddelta_drho,
                          double *d2tau_dT2, double *d2delta_dT2, double *d2tau_dTdrho,
                          double *d2delta_dTdrho, double *d3tau_dT3, double *d3delta_dT3,
                          double *d3tau_dT2drho, double *d3delta_dT2drho,
                          double *d3tau_dT2drho_again, double *d3delta_dT2drho_again, int *slot,
                          int *block);
void base_ecs_(double *rho, double *T, double *delta0, double *tau0, int *slot, int *block);
void FJ_(double *rho, double *T, double *f, double *df_dT, double *d2f_dT2, double *df_drho,
         double *zero1, double *zero2, int *slot, int *block);
void HJ_(double *rho, double *T, double *h, double *dh_dT, double *d2h_dT2, double *zero1,
         double *zero2, double *zero3, int *slot, int *block);

// Residual Helmholtz function A = T alpha_r (K) and its derivatives in
// (rho, T); form 2 adds the Gaussian terms, type is the base change 1-4.
double A_(double *rho, double *T, int form, int type, int *slot, int *block);
double dA_dt_(double *rho, double *T, int form, int type, int *slot, int *block);
double dA_drho_(double *rho, double *T, int form, int type, int *slot, int *block);
double d2A_dt2_(double *rho, double *T, int form, int type, int *slot, int *block);
double d2A_drho2_(double *rho, double *T, int form, int type, int *slot, int *block);
double d2A_dtdrho_(double *rho, double *T, int form, int type, int *slot, int *block);
double d3A_drho3_(double *rho, double *T, int form, int type, int *slot, int *block);

// Pure-fluid properties (residual parts of the caloric properties).
double helmholtz_pressure_(double *rho, double *T, int *slot, int *block);
double helmholtz_dpdt_(double *rho, double *T, int *slot, int *block);
double helmholtz_dpdv_(double *rho, double *T, int *slot, int *block);
double helmholtz_d2pdv2_(double *rho, double *T, int *slot, int *block);
double helmholtz_u_(double *rho, double *T, int *slot, int *block);
double helmholtz_f_(double *rho, double *T, int *slot, int *block);
double helmholtz_cv_(double *rho, double *T, int *slot, int *block);
double helmholtz_h_(double *rho, double *T, int *slot, int *block);
double helmholtz_s_(double *rho, double *T, int *slot, int *block);
double helmholtz_g_(double *rho, double *T, int *slot, int *block);
double helmholtz_dAdrho_(double *rho, double *T, int *slot, int *block);
double helmholtz_intpdv_(double *rho, double *T, int *slot, int *block);
double helmholtz_dudv_(double *rho, double *T, int *slot, int *block);
double helmholtz_dudt_(double *rho, double *T, int *slot, int *block);

// Saturation table of a slot (0-46) or of a predefined mixture (0-3): rows
// of (T K, bubble p Pa, dew p Pa, liquid v m3/kg, vapour v m3/kg) and the
// critical point that closes it (K, kPa, mol/l). 0; 2 with a row count of 0
// for any other number and for a slot or mixture without a table.
int helmholtz_sat_data_(int *slot, int *rows, const double **table, double *Tc, double *pc,
                        double *rhoc);
int helmholtz_sat_data_mix_(int *mixture, int *rows, const double **table, double *Tc, double *pc,
                            double *rhoc);

// Characteristic points of a block: p (Pa), v (m3/kg), T (K).
void helmholtz_critxy_(double *p, double *v, double *T, int *block);
void helmholtz_tripxy_(double *p, double *v, double *T, int *block);
void helmholtz_max_(double *p, double *v, double *T, int *block);
}
