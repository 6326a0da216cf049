// Surface tension of the two-phase fluids (N/m) as a function of T alone.
// Code 1: one power law sigma0 (1 - T/T_c)^n per slot (table `sigma0`);
// code 2: built-in correlations per slot, or a user slot's expression of
// "T" or callback. Slots 0-22 are built in, 23-32 belong to user fluids.
// Arguments by address; `block` is the property-block index whose critical
// temperature is used.
#pragma once
#include <cstdint>

#include "libraries/two_phase/tpf_model_entries.h"  // the entries the core routes to

// A user slot of code 2: an expression handle (-1 when the slot uses a
// callback or holds nothing yet), or a callback with its argument.
typedef double (*SigmaCallback)(int *argument, double *T);
struct SigmaUserSlot {
  int handle = -1;
  SigmaCallback callback = nullptr;
  int argument = -1;
};

struct TPF_sigma {
  int user_count = 0;
  double reserved[33] = {};
  SigmaUserSlot users[33];
  // Whether this run's end-of-run reset is registered (tpf_start.h).
  int64_t end_of_run_registered = 0;
};

extern "C" {
// Coefficients {sigma0 N/m, exponent n} of code 1; rows 23-33 start at zero.
extern double sigma0[34][2];

int start_sigma_(void);
TPF_sigma *InitGlobalTPFSigma(void);
void FreeTPF_SIGMA(int code, void *record);
int sigma0_user_init_(int *slot, double coefficients[2]);
int sigma1_user_init_(int *slot, const char *path, SigmaCallback callback, int *argument);
}
