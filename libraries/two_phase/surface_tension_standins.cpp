// Stand-ins for the surface-tension models the core calls until they are
// built (delete this file then).
#include "libraries/two_phase/tpf_standin.h"

TPF_STANDIN(double, sigma_0_, double *, int *, int *)
TPF_STANDIN(double, sigma_1_, double *, int *, int *)
