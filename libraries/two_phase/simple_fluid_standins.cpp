// Stand-ins for the simple-fluid entries the core calls until the simple
// water-like fluid is built (delete this file then).
#include "libraries/two_phase/tpf_standin.h"

using D = double *;
using I = int *;
TPF_STANDIN(double, tpf_simple_p_, D, D, I)
TPF_STANDIN(double, tpf_simple_dpdv_, D, D, I)
TPF_STANDIN(double, tpf_simple_dpdt_, D, D, I)
TPF_STANDIN(double, tpf_simple_dudv_, D, D, I)
TPF_STANDIN(double, tpf_simple_dudt_, D, D, I)
TPF_STANDIN(double, tpf_simple_u_, D, D, I)
TPF_STANDIN(double, tpf_simple_h_, D, D, I)
TPF_STANDIN(double, tpf_simple_s_, D, D, I)
TPF_STANDIN(double, tpf_simple_mu_, D, D, I)
TPF_STANDIN(double, tpf_simple_lam_, D, D, I)
TPF_STANDIN(double, tpf_simple_sigma_, D, I)
TPF_STANDIN(void, tpf_simple_satt_, D, D, D, D, I)
TPF_STANDIN(double, tpf_simple_satp_, D, D, D, D, I)
TPF_STANDIN(void, tpf_simple_crit_, D, D, D)
TPF_STANDIN(void, tpf_simple_trip_, D, D, D)
TPF_STANDIN(void, tpf_simple_max_, D, D, D)
TPF_STANDIN(double, tpf_simple_pt_, D, D, I, I, I)
TPF_STANDIN(double, tpf_simple_pv_, D, D, D, I, I)
