// Stand-ins for the entry points of the cavitation and aeration models, the
// gas-content rates and the tabulated splines, which are not part of this
// build yet: each ends the run naming the function.
#include "kernel/fatal_exit.h"
#include "libraries/thermal_hydraulic/th_cavitation.h"
#include "libraries/thermal_hydraulic/th_cavitation2.h"
#include "libraries/thermal_hydraulic/th_gas.h"
#include "libraries/thermal_hydraulic/th_splines.h"
#include "libraries/thermal_hydraulic/th_user.h"

// Gives each function below a body that ends the run with its own name in the message, so a model
// that is not available cannot feed a made-up number into a simulation. The name is typed by hand
// in each body and must match the function, since the preprocessor does not compare them.
// TvkNotAvailable must not return, as these bodies have no return statement. Two functions do
// return a value: tfgasmtransfernode_ for some fluids and tfcreate_isentropic_temp_node_, which
// registration needs.
#define TH_NOT_AVAILABLE(name) TvkNotAvailable(#name)

extern "C" {

// Parameters are left unnamed because nothing is read from them: the run ends the same way for a
// null or an unbound node.
double tfdthetadp_(thh_node *) { TH_NOT_AVAILABLE(tfdthetadp_); }
double tfdthetadpid_(double *) { TH_NOT_AVAILABLE(tfdthetadpid_); }
double tfdthetadt_(thh_node *) { TH_NOT_AVAILABLE(tfdthetadt_); }
double tfdthetadxg_(thh_node *) { TH_NOT_AVAILABLE(tfdthetadxg_); }
// tfexportnode_ gets here for a fluid with aeropt 3 when xg exceeds xu and the pressure is below
// pvaph, so such a state ends the run.
double tfphivap_(thh_node *) { TH_NOT_AVAILABLE(tfphivap_); }
double tfphipti_(double *, double *, int *) { TH_NOT_AVAILABLE(tfphipti_); }
double tfdphivapdp_(thh_node *) { TH_NOT_AVAILABLE(tfdphivapdp_); }
double tfdphivapdt_(thh_node *, double *) { TH_NOT_AVAILABLE(tfdphivapdt_); }
double tfdpvaphdt(thh_node *) { TH_NOT_AVAILABLE(tfdpvaphdt); }

// Each quantity has two forms with the same trailing numbers: the cavnode form takes a node, the
// cav form further down takes two double pointers and an index pointer.
double tfrhocavnode_(thh_node *, double) { TH_NOT_AVAILABLE(tfrhocavnode_); }
double tfmucavnode_(thh_node *, double, double) { TH_NOT_AVAILABLE(tfmucavnode_); }
double tfcpcavnode_(thh_node *, double) { TH_NOT_AVAILABLE(tfcpcavnode_); }
double tflamcavnode_(thh_node *, double) { TH_NOT_AVAILABLE(tflamcavnode_); }
double tfbmcavnode_(thh_node *, double, double) { TH_NOT_AVAILABLE(tfbmcavnode_); }
double tfalphacavnode_(thh_node *, double, double) { TH_NOT_AVAILABLE(tfalphacavnode_); }
double tfhcavnode_(thh_node *, double) { TH_NOT_AVAILABLE(tfhcavnode_); }
double tfscavnode_(thh_node *, double) { TH_NOT_AVAILABLE(tfscavnode_); }
double tfrhocav_(double *, double *, int *, double) { TH_NOT_AVAILABLE(tfrhocav_); }
double tfmucav_(double *, double *, int *, double, double) { TH_NOT_AVAILABLE(tfmucav_); }
double tfcpcav_(double *, double *, int *, double) { TH_NOT_AVAILABLE(tfcpcav_); }
double tflamcav_(double *, double *, int *, double) { TH_NOT_AVAILABLE(tflamcav_); }
double tfbmcav_(double *, double *, int *, double, double) { TH_NOT_AVAILABLE(tfbmcav_); }
double tfalphacav_(double *, double *, int *, double, double) { TH_NOT_AVAILABLE(tfalphacav_); }
double tfhcav_(double *, double *, int *, double) { TH_NOT_AVAILABLE(tfhcav_); }
double tfscav_(double *, double *, int *, double) { TH_NOT_AVAILABLE(tfscav_); }
double tfsvapcav_(thh_node *) { TH_NOT_AVAILABLE(tfsvapcav_); }

// Without gas or vapour mass transfer the added compressibility is 0.
double tfgasmtransfernode_(thh_node *n) {
  const th_fluid *f = n->fluid;
  // Any one of these conditions is enough for 0. A fluid with a non-zero scavtype gets past this
  // line only if it has no user-defined density or bulk hook and is_userd is not 1.
  if (f->is_userd == 1 || f->userdnode_bm || f->userd_rho || f->scavtype == 0) return 0.0;
  TH_NOT_AVAILABLE(tfgasmtransfernode_);
}

// The rbtf functions repeat the node and pointer forms of the tf group above.
double rbtfrhocavnode_(thh_node *, double) { TH_NOT_AVAILABLE(rbtfrhocavnode_); }
double rbtfbmcavnode_(thh_node *, double, double) { TH_NOT_AVAILABLE(rbtfbmcavnode_); }
double rbtfmucavnode_(thh_node *, double, double) { TH_NOT_AVAILABLE(rbtfmucavnode_); }
double rbtfalphacavnode_(thh_node *, double, double) { TH_NOT_AVAILABLE(rbtfalphacavnode_); }
double rbtflamcavnode_(thh_node *, double) { TH_NOT_AVAILABLE(rbtflamcavnode_); }
double rbtfcpcavnode_(thh_node *, double) { TH_NOT_AVAILABLE(rbtfcpcavnode_); }
double rbtfhcavnode_(thh_node *, double) { TH_NOT_AVAILABLE(rbtfhcavnode_); }
double rbtfscavnode_(thh_node *, double) { TH_NOT_AVAILABLE(rbtfscavnode_); }
double rbtfrhocav_(double *, double *, int *, double) { TH_NOT_AVAILABLE(rbtfrhocav_); }
double rbtfbmcav_(double *, double *, int *, double, double) { TH_NOT_AVAILABLE(rbtfbmcav_); }
double rbtfmucav_(double *, double *, int *, double, double) { TH_NOT_AVAILABLE(rbtfmucav_); }
double rbtfalphacav_(double *, double *, int *, double, double) { TH_NOT_AVAILABLE(rbtfalphacav_); }
double rbtflamcav_(double *, double *, int *, double) { TH_NOT_AVAILABLE(rbtflamcav_); }
double rbtfcpcav_(double *, double *, int *, double) { TH_NOT_AVAILABLE(rbtfcpcav_); }
double rbtfhcav_(double *, double *, int *, double) { TH_NOT_AVAILABLE(rbtfhcav_); }
double rbtfscav_(double *, double *, int *, double) { TH_NOT_AVAILABLE(rbtfscav_); }
// Has no zero case, unlike tfgasmtransfernode_: it ends the run even for a fluid with scavtype 0.
double rbtfgasmtransfernode_(thh_node *) { TH_NOT_AVAILABLE(rbtfgasmtransfernode_); }
double rbtfvoidcontentcavnode_(thh_node *) { TH_NOT_AVAILABLE(rbtfvoidcontentcavnode_); }
double rbtftscav_(thh_node *) { TH_NOT_AVAILABLE(rbtftscav_); }
double rbtfdrhodx_(thh_node *) { TH_NOT_AVAILABLE(rbtfdrhodx_); }
double rbtfdhdx_(thh_node *) { TH_NOT_AVAILABLE(rbtfdhdx_); }
double rbtfgetxgas_(thh_node *) { TH_NOT_AVAILABLE(rbtfgetxgas_); }
double rbtfrhoair_(thh_node *) { TH_NOT_AVAILABLE(rbtfrhoair_); }
double rbtfrhovapor_(thh_node *) { TH_NOT_AVAILABLE(rbtfrhovapor_); }
void rbtfaddcav_(thh_node *, double *, double *, double *) { TH_NOT_AVAILABLE(rbtfaddcav_); }

double tfhgas_(thh_node *) { TH_NOT_AVAILABLE(tfhgas_); }
double tfhvapcavnode_(thh_node *) { TH_NOT_AVAILABLE(tfhvapcavnode_); }
double tfvoidcontentnode_(thh_node *) { TH_NOT_AVAILABLE(tfvoidcontentnode_); }
double tfvoidcontentid_(double *) { TH_NOT_AVAILABLE(tfvoidcontentid_); }
double tfdxunode_(thh_node *) { TH_NOT_AVAILABLE(tfdxunode_); }
double tfdxuid_(double *) { TH_NOT_AVAILABLE(tfdxuid_); }
double tfdrhodx_(thh_node *) { TH_NOT_AVAILABLE(tfdrhodx_); }
double tfdrhodxid_(double *) { TH_NOT_AVAILABLE(tfdrhodxid_); }
double tfdhdx_(thh_node *) { TH_NOT_AVAILABLE(tfdhdx_); }
double tfdhdxid_(double *) { TH_NOT_AVAILABLE(tfdhdxid_); }

// Asking by fluid index ends the run, while the node version below returns 0, which leaves a
// registration status of 0 or 1 as it is.
int tfcreate_isentropic_temp_(int *) { TH_NOT_AVAILABLE(tfcreate_isentropic_temp_); }
// Nodes get no isentropic-temperature table in this build.
int tfcreate_isentropic_temp_node_(thh_node *) { return 0; }
// Reached through ComputedTemperature, so tfmanagetemp_ on a fluid of mode 2 ends the run here.
double tftspti_(double *, double *, double *, int *) { TH_NOT_AVAILABLE(tftspti_); }
// tftisonode_ calls this for mode 2, which stops such a fluid at registration when initialization
// is due, or at its first export.
double tftsnode_(thh_node *) { TH_NOT_AVAILABLE(tftsnode_); }
double tftscav_(thh_node *) { TH_NOT_AVAILABLE(tftscav_); }
double refine_T_iso_s(const double *) { TH_NOT_AVAILABLE(refine_T_iso_s); }
int tfcreate_gamma_spline_(int *) { TH_NOT_AVAILABLE(tfcreate_gamma_spline_); }
double tfgammasplnode_(thh_node *) { TH_NOT_AVAILABLE(tfgammasplnode_); }
int tf_create_iso_patrho_(double *, double *, int *) { TH_NOT_AVAILABLE(tf_create_iso_patrho_); }

// The output pointers are not written, so a caller gets no partly filled set of parameters.
void cavitationparam_(thh_node *, double *, double *, double *, double *, double *, double *,
                      double *, double *, double *, double *, double *) {
  TH_NOT_AVAILABLE(cavitationparam_);
}

}  // extern "C"
