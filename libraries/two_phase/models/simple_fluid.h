// The simple water-like fluid of the two-phase library (equation-of-state
// code 2, viscosity code 3, conductivity code 4, surface-tension code 3): an
// exponentially compressible liquid, a perfect-gas vapour, a Clausius-
// Clapeyron saturation line and constant transport properties. Arguments by
// address: v in m3/kg, T in K, p in Pa; `rank` is accepted and not read.
// Between the saturated volumes at T a state is the equilibrium mixture at
// the saturation pressure (lever rule).
#pragma once

struct TPF_simplef {
  double C;  // saturation constant (K)
};

extern "C" {
int start_tpfsimplefluid_(void);
TPF_simplef *InitGlobalTPFSimplef(void);
void FreeTPF_SIMPLEF(int code, void *record);
void tpf_simple_init_(void);
double tpf_simple_satp_(double *p, double *vV, double *vL, double *T, int *rank);
void tpf_simple_satt_(double *T, double *vV, double *vL, double *p, int *rank);
double tpf_simple_p_(double *v, double *T, int *rank);
double tpf_simple_dpdv_(double *v, double *T, int *rank);
double tpf_simple_dpdrho_(double *v, double *T, int *rank);
double tpf_simple_dpdt_(double *v, double *T, int *rank);
double tpf_simple_u_(double *v, double *T, int *rank);
double tpf_simple_h_(double *v, double *T, int *rank);
double tpf_simple_s_(double *v, double *T, int *rank);
double tpf_simple_dudv_(double *v, double *T, int *rank);
double tpf_simple_dudt_(double *v, double *T, int *rank);
double tpf_simple_mu_(double *v, double *T, int *rank);
double tpf_simple_lam_(double *v, double *T, int *rank);
double tpf_simple_sigma_(double *T, int *rank);
void tpf_simple_crit_(double *p, double *v, double *T);
void tpf_simple_trip_(double *p, double *v, double *T);
void tpf_simple_max_(double *p, double *v, double *T);
double tpf_simple_pv_(double *p, double *v, double *T, int *unused, int *rank);
double tpf_simple_pt_(double *p, double *T, int *hint, int *phase, int *rank);
}
