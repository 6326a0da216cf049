// Transport properties of the two-phase library: the composite viscosity and
// conductivity models, the water and hydrogen correlations, the Younglove
// conductivity, the critical enhancement of the conductivity and the
// viscosity and conductivity by extended corresponding states (ECS).
//
// Entry points take every argument by address unless marked "by value".
// Units: T in K, rho mass density in kg/m3, rhom molar density in mol/l,
// v specific volume in m3/kg; viscosity in Pa s, conductivity in W/(m K).
// A slot (rank) is the row of a model's tables; a block is a property-block
// index of the two-phase core. The entries the core calls (the models'
// values by slot and block, their set-up and user-fluid entries) are
// declared with the core's other model entries in tpf_model_entries.h.
#pragma once
#include <cstdint>

#include "libraries/two_phase/tpf_model_entries.h"

extern "C" {

// A user term of a transport model: a parsed expression (handle >= 0) or a
// callback f(&argument, values). A slot that has neither cannot be
// evaluated (the run ends with a message).
typedef double (*TpfTransportCallback)(int *argument, double *values);
struct TpfUserTerm {
  int32_t handle = -1;
  TpfTransportCallback callback = nullptr;
  int32_t argument = -1;
};

// Per-system records ("TPF_compmu", "TPF_complam", "TPF_younglam",
// "TPF_speclam"). The end of the run resets each to these initial values.
struct TPF_compmu {
  int32_t user_count = 0;
  TpfUserTerm user[26];  // only the user slots 16-25 are used
  // Whether this run's end-of-run reset is registered (tpf_start.h).
  int64_t end_of_run_registered = 0;
};
struct TPF_complam {
  int32_t user_count = 0;
  TpfUserTerm dilute[32];  // only the user slots 22-31 are used
  TpfUserTerm residual[32];
  // Whether this run's end-of-run reset is registered (tpf_start.h).
  int64_t end_of_run_registered = 0;
};
struct TPF_younglam {
  int32_t count = 0;
  // Whether this run's end-of-run reset is registered (tpf_start.h).
  int64_t end_of_run_registered = 0;
};
struct TPF_speclam {
  int32_t h0 = 0;  // spline handles of the two hydrogen conductivity tables
  int32_t h1 = 0;
  int32_t built = 0;  // 1 once both splines exist in this run
  // Whether this run's end-of-run reset is registered (tpf_start.h).
  int64_t end_of_run_registered = 0;
};

// ---- Composite viscosity (slots 0-15 built in, 16-25 user) -----------------
int start_comp_mu_(void);
TPF_compmu *InitGlobalTPFCompmu(void);
void FreeTPF_COMPMU(int code, void *record);
double omega1_(double T, int slot, int block);
double omega2_(double T, int slot, int block);
double omega3_(double *Tstar);
double chapman_enskog1_(double *T, int *slot, int *block);
double init_visc1_(double T, int slot);
double init_visc2_(double T, int slot);
double visc_res1_(double T, double rhom, int slot);
double viscosity1_(double *T, double *rho, int *slot, int *block);
double compo1_muB_(double *T, double *rhom, int *slot, int *block);
// The unused arguments are not read (pass null). The expression file, when
// not null or empty, holds the residual term of "temp" (K) and "rho"
// (mol/l) in micropascal seconds; otherwise the callback is used.
int comp_mu_user_init_(int *slot, void *unused1, void *unused2, void *unused3, void *unused4,
                       void *unused5, int *initForm, double *Tred, double *scale, int *omegaForm,
                       void *unused6, void *unused7, void *unused8, const char *omegaFile,
                       const char *initFile, const char *expressionFile,
                       TpfTransportCallback callback, int *callbackArgument);

// ---- Composite conductivity (slots 0-21 built in, 22-31 user) --------------
int start_comp_lam_(void);
TPF_complam *InitGlobalTPFComplam(void);
void FreeTPF_COMPLAM(int code, void *record);
double zero_dens_cal_(double *T, int *slot, int *block);
double thc_res1_(double *T, double *rhom, int *slot, int *block);
double thermalc_1_(double *T, double *rho, int *slot, int *block);
int comp_lam_user_init_(int *slot, double *Tmin, double *Tmax, double *pmax, double *rhomax,
                        int *check, const char *diluteFile, const char *residualFile,
                        TpfTransportCallback diluteCallback, TpfTransportCallback residualCallback,
                        int *callbackArgument);

// ---- Critical enhancement of the conductivity ------------------------------
double lam_crit_(double *T, double *rho, int *block);
double lam_crit_2_(double *T, double *rho, int *block, int *component);

// ---- Water and hydrogen correlations ----------------------------------------
double dil_visc_(double *T, int *slot);
double exc_visc_(double *T, double *rhom, int *slot);
double exvdil_visc_(double *T, double *rhom, int *slot);
double visc_res2_(double *T, double *rho, int *slot);
int start_speclam_(void);
TPF_speclam *InitGlobalTPFSpeclam(void);
void FreeTPF_SPECLAM(int code, void *record);
double dil_thc_(double *T, int *slot);
double rcrit_(double *T, double *rhom, int *slot);
double crith2_(double *T, double *rhom, int *slot);
double rtherm_(double *T, double *rhom, int *slot);
double rexces_(double *T, double *rhom, int *slot);
double excsh2_(double *T, double *rhom, int *slot);
double H2_lam_(double *v, double *T);

// ---- Younglove conductivity (slot 0 built in, 1-10 user) --------------------
int start_younglam_(void);
TPF_younglam *InitGlobalTPFYounglam(void);
void FreeTPF_YOUNGLAM(int code, void *record);
int young_lam_user_init_(int *slot, double *Tmin, double *Tmax, double *pmax, double *rhomax,
                         void *unused, double *sigma, double *epsilon, const char *file);

// ---- Extended corresponding states ------------------------------------------
double tpf_conformal_td_(double *rho0, double *T0, double *fres, double *Z, int *block);
double omegas_(int l, int s, double Tstar);
double etamix_(double *T, int *rank, int *block);
double mu_ecs_mix_(double *T, double *rho, int *rank, int *block);
double lam_ecs_mix_(double *T, double *rho, int *rank, int *block);
}
