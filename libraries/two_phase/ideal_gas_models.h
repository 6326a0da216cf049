// Younglove, JANAF and polynomial ideal-gas heat capacities of the two-phase
// library: built-in coefficient rows and ten user slots each, read from 0D
// table files. T in K, rho in kg/m3, results per unit mass; a slot is the
// model's row, a block a property-block index.
#pragma once
#include <cstdint>

struct TPF_young2 {
  int32_t young_count = 0;
  // Whether this run's end-of-run reset is registered (tpf_start.h).
  int64_t end_of_run_registered = 0;
};

// Working values of the built-in JANAF row 0 and polynomial rows 0-3 are
// set whenever the record is created or reset.
struct TPF_janaf {
  TPF_janaf();
  int32_t janaf_count;
  double janaf_R[11];
  // Whether this run's end-of-run reset is registered (tpf_start.h).
  int64_t end_of_run_registered = 0;
};

struct TPF_cppolynom {
  TPF_cppolynom();
  int32_t cppoly_count;
  double cppoly_coef[14][10];
  // Whether this run's end-of-run reset is registered (tpf_start.h).
  int64_t end_of_run_registered = 0;
};

extern "C" {
TPF_young2 *InitGlobalTPFYoung2(void);
TPF_janaf *InitGlobalTPFJanaf(void);
TPF_cppolynom *InitGlobalTPFCppolynom(void);
void FreeTPF_YOUNG2(int code, void *record);
void FreeTPF_JANAF(int code, void *record);
void FreeTPF_CPPOLYNOM(int code, void *record);
int start_young2_(void);
int start_janaf_(void);
int start_cppolynomial_(void);

int young_add_user_fluid_(void);
int janaf_add_user_fluid_(void);
int cppoly_add_user_fluid_(void);
int young_user_init_(int *slot, double *R, void *unused, const char *file);
int janaf_user_init_(int *slot, double *lower, double *upper, double *switchT, void *unused,
                     const char *file);
int cppoly_user_init_(int *slot, void *unused, const char *file);
void janaf_init_(int *slot);
void cppoly_init_(int *slot);

double young_cv_(double *T, int *slot, int *block);
double young_u_(double *T, int *slot, int *block);
double young_s_(double *rho, double *T, int *slot, int *block);
double janaf_cp_(double T, int slot, int block);
double janaf_cv_(double *T, int *slot, int *block);
double janaf_h_(double T, int slot, int block);
double janaf_u_(double *T, int *slot, int *block);
double janaf_s_(double *rho, double *T, int *slot, int *block);
double cppoly_cv_(double *T, int *slot, int *block);
double cppoly_h_(double T, int slot, int block);
double cppoly_u_(double *T, int *slot, int *block);
double cppoly_s_(double *rho, double *T, int *slot, int *block);
double cppoly_f_(double rho, double T, int slot, int block);
double cppoly_g_(double rho, double T, int slot, int block);
}
