// The gas library's own entry points (the sag functions and their helpers):
// registry, property laws, data files, property evaluation at (p, T, gas),
// the cubic equation-of-state solver, chamber and restriction, the legacy
// single gas and the atmosphere. The public pn2 entries of pneumatics.h
// forward to these with the same arguments.
//
// Arguments by address unless marked "by value". Law records are arrays of
// doubles: equation of state {kind, M, Tc, pc, omega, Tmin, Tmax}; cp/h/s
// {n, n + 1 boundaries, n x {a1..a7, b1, b2}}; transport {n, n + 1
// boundaries, n x {A, B, C, D}}.
#pragma once

#include "libpn/pneumatics.h"

extern "C" {
// ---- Registry ----------------------------------------------------------------
tvk::pneumatics::GasProp *get_gas_struct_(void);
void sag2compcnum_struct_(void *records);
void sag2compmixt_struct_(void *records);
tvk::pneumatics::GasProp *sagcgp_(int index, const char *submodel, int *instance);
void sag_register_gas_prop_(double *eos, double *cphs, double *mu, double *lambda, const char *name,
                            int *index, const char *submodel, int *instance);
void sagck_(int *gas);
int sagval_(int *gas);
int sagtyp_(int *gas);
void sagreinitgp_(int code, void *slot);

// Real-gas record of the cubic solver.
tvk::pneumatics::GasProp *rg2comp_struct_(tvk::pneumatics::GasProp *gases);
void rg2compcnum_struct_(void *records);
void rg2_disableCache_(void);

// ---- Property laws --------------------------------------------------------
void sag_register_eos_(double *record, int *index);
void sag_register_cphs_(double *record, int *mode, int *index);
void sag_register_mu_(double *record, int *index);
void sag_register_lambda_(double *record, int *index);
void compute_cp_NASA_(double *T, double *set, double *result);
void compute_dcpdt_NASA_(double *T, double *set, double *result);
void compute_h_NASA_(double *T, double *set, double *result);
void compute_s_NASA_(double *T, double *set, double *result);
void compute_mu_NASA_(double *T, double *set, double *result);
void compute_lambda_NASA_(double *T, double *set, double *result);
void compute_cphs_coeff_extreme_value_(double *source, double *Tb, double *destination);
void compute_cphs_coeff_linear_extrap_(double *source, double *Tb, double *destination);
void compute_cphs_coeff_quadratic_extrap_(double *source, double *Tb, double *destination);
int get_cphs_coeff_(double *T, double **set, int *index);
int get_mu_coeff_(double *T, double **set, int *index);
int get_lambda_coeff_(double *T, double **set, int *index);
void get_cphs_validity_domain_(double *Tmin, double *Tmax, double *Tmid, int *index);
void cast_janaf_coeff_(double *seven, double *nine);

// ---- Gas data files ---------------------------------------------------------
int tp2rtabprops_(const char *path, double *values, int *expected);
int sag_read_eos_(const char *path, double **record);
int sag_read_cphs_(const char *path, double **record);
int sag_read_mu_(const char *path, double **record);
int sag_read_lambda_(const char *path, double **record);

// ---- Gas definition -----------------------------------------------------------
int sag_set_as_perfect_at_(double *p, double *T, int *index);

// ---- Other registrations -------------------------------------------------------
// Constant-property perfect gas (cp, cv, mu, lambda and the index by value).
void sagrpgp_(double cp, double cv, double mu, double lambda, const char *name, int index);
void sagrpgp3_(double cp, double cv, double mu, double lambda, double Tmin, double Tmax, int index);
// Real gas: real = {M, Tc, pc, omega, Tmin, Tmax}; janaf 19 doubles ([2] T1,
// [3] T3, [4] T2, [5..11] upper range, [12..18] lower range); transport 18
// doubles of the legacy laws. Returns the gas array.
tvk::pneumatics::GasProp *sagrrgp_(const char *name, double *real, double *janaf, double *transport,
                                   int *kind, int *index);
// Polynomial gas (18 doubles, index by value).
void sagrgp_(double *record, const char *name, int index);
void sagrjf_(double *janaf, int index);
// Gas of the two-phase library; reference = {T (degC), p, h, s}.
void sagrpgtpf_(const char *name, int *index, int *fluid, int *referenceMode, double *reference,
                int variant);
int sagrpavp_(const char *text, int *index);
void sagsetuserd_(int index);
void sagseteosuserd_(int index);
// User-defined property functions (the library's own return 1.0).
double tpuserdrho_(double *p, double *T, int *gas);
double tpuserdmu_(double *p, double *T, int *gas);
double tpuserdcp_(double *p, double *T, int *gas);
double tpuserdcv_(double *p, double *T, int *gas);
double tpuserdlam_(double *p, double *T, int *gas);
double tpuserdh_(double *p, double *T, int *gas);
double tpuserds_(double *p, double *T, int *gas);
double tpuserdr_(int *gas);
double tpuserddrhodp_t_(double *p, double *T, int *gas);
double tpuserddrhodt_p_(double *p, double *T, int *gas);
double tpuserddhdp_t_(double *p, double *T, int *gas);

// ---- Gas mixtures -----------------------------------------------------------------
// fractions: n mass fractions; species: n gas indexes; the mixture index.
void sag_register_mixture_(double *fractions, int *species, int *n, int *mixture);
void sagcmxp2_(double *fractions, int *species, double *pressure, int *n, int *mixture);
// reals: 10 mass fractions and the reference pressure; ints: the mixture
// index and 10 species.
void sagcmxp_(double *reals, int *ints);
void check_mixture_eos_(double *fractions, int *species, int *n, int *kind, double *Tmin,
                        double *Tmax, int *mixture);
double sag_mixing_rule_a_(double *weights, int *species, int *n);
double sag_mixing_rule_b_(double *weights, int *species, int *n);
double sag_mixing_rule_w_(double *weights, int *species, int *n);
double sag_mixing_rule_mu_(double *p, double *T, double *x, int *species, int *n, int *mixture);
double sag_mixing_rule_lam_(double *p, double *T, double *x, int *species, int *n, int *mixture);
double sag_mixt_tc_(double *a, double *b, double *r, int *kind);
double sag_mixt_pc_(double *a, double *b, double *r, int *kind);
double sag_mixt_m_(double *omega, int *mixture);
// {A, B, C, D} of ln(value) = A ln T + B/T + C/T^2 + D through four points.
void compute_mixture_muLam_coeff_on_range_(double *T, double *values, double *coefficients);

// ---- Property evaluation at (p, T, gas) ------------------------------------
double sagohr_(double *p, double *T, int *gas);
double sagum_(double *p, double *T, int *gas);
double sagr_(int *gas);
double sagpc_(double *p, double *T, int *gas);
double sagvc_(double *p, double *T, int *gas);
double sagg_(double *p, double *T, int *gas);
double sagsammag_(double *p, double *T, int *gas);
double saggs_(double *x, double *p, double *T, int *gas);
double sagmal_(double *p, double *T, int *gas);
double sagh_(double *p, double *T, int *gas);
double sags_(double *p, double *T, int *gas);
double sagun_(double *p, double *T, int *gas);
double sagcp_(double *p, double *T, int *gas);
double sagmc_(double *x, double *p, double *T, int *gas);
double sag_calc_cm_(double *p, double *T, double *rho, double *gs, double *lnx);
double sagZ_(double *p, double *T, int *gas);
double sagahpla_(double *p, double *T, int *gas);
double sagnosc_(double *p, double *T, int *gas);
double sagdvdt_p_(double *p, double *T, int *gas);
double sagdvdp_t_(double *p, double *T, int *gas);
double sagdhdp_t_(double *p, double *T, int *gas);
double sagdpdt_v_(double *p, double *T, int *gas);
void sagptck_(double *p, double *T, int *gas);

// ---- Cubic equation of state ------------------------------------------------------
double v_pti_(double *v, double *p, double *T, int *gas);
double dvdt_p_(double *v, double *p, double *T, int *gas);
double dvdp_t_(double *v, double *p, double *T, int *gas);
double dpdt_v_(double *v, double *p, double *T, int *gas);
double ures_(double *v, double *p, double *T, int *gas);
double hres_(double *v, double *p, double *T, int *gas);
double Cpres_(double *v, double *p, double *T, int *gas);
double sres_(double *v, double *p, double *T, int *gas);
double rgZfactor_(double *v, double *p, double *T, int *gas);
double asound_(double *v, double *p, double *T, int *gas);
double dvda_(double *v, double *p, double *T, int *gas);
double dvdb_(double *v, double *p, double *T, int *gas);
double dvdr_(double *v, double *p, double *T, int *gas);
double dhresda_(double *v, double *p, double *T, int *gas);
double dhresdb_(double *v, double *p, double *T, int *gas);
double dhresdr_(double *v, double *p, double *T, int *gas);

// ---- Chamber and restriction ---------------------------------------------------
void sagvol_(double *dTdt, double *dpdt, double *mass, double *T, double *p, double *qm, double *H,
             double *V, double *dVdt, double *Q, int *gas);
void sagvol2_(double *dTdt, double *dpdt, double *T, double *p, double *qm, double *mass, double *H,
              double *dVdt, double *V, double *hc, double *S, double *Tw, int *gas);
void sagfix_(double *enthalpyFlow, double *massFlow, double *T1, double *p1, double *T2, double *p2,
             double *area, double *cq, int *gas, double *flowParameter, double *velocity,
             int *regime);
void sagslbda_(double *lambda);
double sagglbda_(void);
double saglogglbda_(void);

// ---- Legacy single gas and atmosphere ------------------------------------------
void pnsetgas2_(double *cp, double *cv, double *gamma, double *r, double *mu);
void pnsetcpv2_(double *cp, double *cv, double *mu);
void pnsetgas_(double *cp, double *cv, double *gamma, double *r);
void pnsetcpv_(double *cp, double *cv);
void pnchkgas_(void);
double pngetcp_(void);
double pngetcv_(void);
double pngetmu_(void);
double pngetg_(void);
double pngetr_(void);
double pngetpc_(void);
double pngetcm_(double *pr);
double pngetlcm_(double *prl, double *pr);
double pngetrho_(double *p, double *T);
void sagsatp_(double *p);
double saggatp_(void);
double getatp_(void);
}

namespace tvk::pneumatics {
// Resets the module data of the library (legacy gas, atmosphere, smoothing
// ratio, solver options) to their load-time values; for tests that run
// several cases in one process.
void ResetModuleData();
}  // namespace tvk::pneumatics
