// Ideal-gas part of the two-phase fluids from the cp expression: the store
// `TPF_cpexp` loaded from the built-in cp rows, the ideal-gas cv, u, h, s,
// f, g of a pure fluid in closed form, and the ideal mixture of the
// components of a mixture block. T in K, rho in kg/m3; results per unit mass
// (J/(kg K), J/kg) except the molar cp and the integrals (J/mol, J/(mol K)).
// A rank is a cp row (0-63), a block a property-block index; a rank that is
// not a filled row of the right kind, or a bad block, ends the run.
#pragma once
#include <cstdint>

struct TPF_cpexp {
  double cpx_T_red[64];
  double cpx_R[64];
  int32_t cpx_n_pow[64];
  int32_t cpx_n_pe[64];
  int32_t cpx_n_cosh[64];
  int32_t cpx_n_sinh[64];
  double cpx_pow_coef[64][40];
  double cpx_pe_coef[64][40];
  double cpx_cosh_pair[64][40];
  double cpx_sinh_pair[64][40];
  double cpx_pow_exp[64][40];
  double cpx_pe_theta[64][40];
  double cpx_cosh_exp[64][40];
  double cpx_sinh_exp[64][40];
  double cpx_mix_T0[64];
  double cpx_mix_ref[64][40];
  // 0 empty, 1 pure-fluid row, 2 ideal-mixture row (set by the loader).
  int32_t cpx_kind[64];
  // Whether this run's end-of-run reset is registered (tpf_start.h); eight
  // bytes, so that the record gains no padding.
  int64_t end_of_run_registered;
};

extern "C" {
TPF_cpexp *InitGlobalTPFCpexp(void);
void FreeTPF_Cpexp(int code, void *record);
int start_cpexp_(void);
TPF_cpexp *tpf_get_cpexp_(void);
void init_cp_info_(void);

double cpexp_helmholtz_cv_(double *T, int *rank, int *block);
double cpexp_helmholtz_h_(double T, int rank, int block);
double cpexp_helmholtz_u_(double *T, int *rank, int *block);
double cpexp_helmholtz_s_(double *rho, double *T, int *rank, int *block);
double cpexp_helmholtz_f_(double rho, double T, int rank, int block);
double cpexp_helmholtz_g_(double rho, double T, int rank, int block);
double cpexp_helmholtz_cp_mix_id_(double *T, int *rank, int *block);
double int_cp_(double T, double T0, int *rank, int *block);
double int_cpt_(double T, double T0, int *rank, int *block);
double A0_(double rho, double T, int *rank, int *block);
double dA0_dt_(double T, int *rank, int *block);
double d2A0_dt2_(double T, int *rank, int *block);
double cpexp_helmholtz_cv_mix_id_(double *T, int *rank, int *block);
double cpexp_helmholtz_h_mix_id_(double *T, int *rank, int *block);
double cpexp_helmholtz_u_mix_id_(double *T, int *rank, int *block);
double cpexp_helmholtz_s_mix_id_(double rho, double T, int *rank, int *block);
}

namespace tpf {
// The pure-fluid ideal-gas cv, u and s of cp row `rank` with the molar mass
// and gas constant of the block's equation of state (molar_mass, R_eos) in
// the terms of the ideal-gas law (cp - cv, h - u, the density term of s),
// where the entries above use the row's general ones (molar_mass_gen,
// R_gen). The property routing adds these to the equation's residual
// parts, so that both parts of a fluid share one gas constant.
double EquationIdealCv(double T, int rank, int block);
double EquationIdealU(double T, int rank, int block);
double EquationIdealS(double rho, double T, int rank, int block);
}  // namespace tpf
