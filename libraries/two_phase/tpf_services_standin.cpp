// Stand-ins until the two-phase core and its models are built: each ends
// the run with a message naming the function.
#include "libraries/two_phase/tpf_services.h"

#include "kernel/fatal_exit.h"

extern "C" {
void tpf_thermoref_(double *, double *, double *, double *, int *, int *) {
  TvkNotAvailable("tpf_thermoref_");
}
double tpf_pt_to_v_(double *, double *, int *, int *, int *) {
  TvkNotAvailable("tpf_pt_to_v_");
}
double tpf_dpdv_(double *, double *, int *) { TvkNotAvailable("tpf_dpdv_"); }
double tpf_dpdt_(double *, double *, int *) { TvkNotAvailable("tpf_dpdt_"); }
double tpf_dpdrho_(double *, double *, int *) {
  TvkNotAvailable("tpf_dpdrho_");
}
double tpf_dpdv_2_(double *, double *, int *) {
  TvkNotAvailable("tpf_dpdv_2_");
}
double tpf_dpdt_2_(double *, double *, int *) {
  TvkNotAvailable("tpf_dpdt_2_");
}
double tpf_dpdrho_2_(double *, double *, int *) {
  TvkNotAvailable("tpf_dpdrho_2_");
}
double tpf_cv_(double *, double *, int *) { TvkNotAvailable("tpf_cv_"); }
double tpf_cp_(double *, double *, int *) { TvkNotAvailable("tpf_cp_"); }
double tpf_h_(double *, double *, int *) { TvkNotAvailable("tpf_h_"); }
double tpf_s_(double *, double *, int *) { TvkNotAvailable("tpf_s_"); }
double tpf_sound_(double *, double *, int *) { TvkNotAvailable("tpf_sound_"); }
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
double tpf_fres_(double *, double *, int *) { TvkNotAvailable("tpf_fres_"); }
double tpf_z_(double *, double *, int *) { TvkNotAvailable("tpf_z_"); }
}
