// Predefined Helmholtz mixtures: the departure-function cache TPF_mix, the
// static departure tables and the mixture totals and properties.
#pragma once
#include <cstdint>

#include "libraries/two_phase/helmholtz/helmholtz_internal.h"

extern "C" {
struct TPF_mix_key {
  double key;
  int32_t row;
};
struct TPF_mix_sum_key {
  double tau;
  double delta;
  int32_t row;
};
struct TPF_mix {
  int32_t n;  // term count of the row last handled
  double coef[20];
  double d_exp[20];
  double t_exp[20];
  double l_exp[20];
  long double delta_pow[20];  // delta^d
  long double tau_pow[20];    // tau^t
  long double exp_pow[20];    // delta^l
  long double term[20];       // f_k
  long double sum[7];         // alpha_E and its six scaled derivatives
  TPF_mix_key delta_key;
  TPF_mix_key tau_key;
  TPF_mix_key exp_key;
  TPF_mix_sum_key sum_key[7];
  // Whether this run's end-of-run reset is registered (tpf_start.h); eight
  // bytes, so that the record gains no padding.
  int64_t end_of_run_registered;
};

TPF_mix *start_mix_(void);
TPF_mix *InitGlobalTPFMix(void);
void FreeTPF_MIX(int code, void *record);

// Departure function of a row (0-5) at (delta, tau) and its scaled
// derivatives delta alpha_d, tau alpha_t, delta^2 alpha_dd, tau^2 alpha_tt,
// delta tau alpha_dt, delta^3 alpha_ddd.
void Ae_(double *delta, double *tau, int *row);
double dAe_drho_(double *delta, double *tau, int *row);
double dAe_dt_(double *delta, double *tau, int *row);
double d2Ae_drho2_(double *delta, double *tau, int *row);
double d2Ae_dt2_(double *delta, double *tau, int *row);
double d2Ae_dtdrho_(double *delta, double *tau, int *row);
double d3Ae_drho3_(double *delta, double *tau, int *row);

// Mixture totals: alpha_r and its scaled derivatives (order as above) of a
// mixture (0-3) whose block is given.
double A_mix_(double *rho, double *T, int *mixture, int *block);
double dA_drho_mix_(double *rho, double *T, int *mixture, int *block);
double dA_dt_mix_(double *rho, double *T, int *mixture, int *block);
double d2A_drho2_mix_(double *rho, double *T, int *mixture, int *block);
double d2A_dt2_mix_(double *rho, double *T, int *mixture, int *block);
double d2A_dtdrho_mix_(double *rho, double *T, int *mixture, int *block);
double d3A_drho3_mix_(double *rho, double *T, int *mixture, int *block);

// Mixture properties (residual caloric parts), as their pure-fluid twins.
double helmholtz_pressure_mix_(double *rho, double *T, int *mixture, int *block);
double helmholtz_dpdt_mix_(double *rho, double *T, int *mixture, int *block);
double helmholtz_dpdv_mix_(double *rho, double *T, int *mixture, int *block);
double helmholtz_d2pdv2_mix_(double *rho, double *T, int *mixture, int *block);
double helmholtz_u_mix_(double *rho, double *T, int *mixture, int *block);
double helmholtz_f_mix_(double *rho, double *T, int *mixture, int *block);
double helmholtz_cv_mix_(double *rho, double *T, int *mixture, int *block);
double helmholtz_h_mix_(double *rho, double *T, int *mixture, int *block);
double helmholtz_s_mix_(double *rho, double *T, int *mixture, int *block);
double helmholtz_intpdv_mix_(double *rho, double *T, int *mixture, int *block);
double helmholtz_dudt_mix_(double *rho, double *T, int *mixture, int *block);
double helmholtz_dudv_mix_(double *rho, double *T, int *mixture, int *block);
}

namespace tvk::helm {
extern const double exces_info[6][81];
extern const int32_t compo[4][6];
extern const int32_t fij[4][6];

void ResetMix(TPF_mix &r);
void Departure(const double *delta, const double *tau, const int *row);
double DepartureDerivative(int order, const double *delta, const double *tau, const int *row,
                           const char *function);
// Total of order 0-6 of a mixture on a block view.
double MixtureTotal(int order, double rho, double T, int mixture, const BlockView &b,
                    const char *function);

// The power operations of the departure rows (arguments by value).
namespace mix {
void term1_(double delta, int row);
void term2_(double tau, int row);
void term3_(double delta, int row);
}  // namespace mix
}  // namespace tvk::helm
