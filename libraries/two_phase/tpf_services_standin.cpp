// Stand-ins until the remaining parts of the two-phase core are built: each
// ends the run with a message naming the function.
#include "libraries/two_phase/tpf_services.h"

#include "kernel/fatal_exit.h"

extern "C" {
void tpf_thermoref_(double *, double *, double *, double *, int *, int *) {
  TvkNotAvailable("tpf_thermoref_");
}
double tpf_pt_to_v_(double *, double *, int *, int *, int *) {
  TvkNotAvailable("tpf_pt_to_v_");
}
double tpf_mu_(double *, double *, double *, double *, int *) {
  TvkNotAvailable("tpf_mu_");
}
double tpf_lambda_(double *, double *, double *, double *, int *) {
  TvkNotAvailable("tpf_lambda_");
}
double tpf_mu_1p_(double *, double *, int *) { TvkNotAvailable("tpf_mu_1p_"); }
double tpfmu1p_(double *, double *, int *) { TvkNotAvailable("tpfmu1p_"); }
void tpfmu2p_(double *, double *, double *, double *, double *, int *) {
  TvkNotAvailable("tpfmu2p_");
}
void tpf_sat1_t_(double *, double *, double *, double *, double *, double *,
                 int *) {
  TvkNotAvailable("tpf_sat1_t_");
}
}
