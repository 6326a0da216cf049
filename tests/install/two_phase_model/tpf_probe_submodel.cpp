// TPFPROBE, built against the installed headers alone: every two-phase
// entry it calls is declared by libraries/two_phase/tpf_services.h.
#include "tpf_probe_submodel.h"

#include "libraries/two_phase/tpf_services.h"

namespace {
int instance = 0;   // the fluid instance
int component = 0;  // its component state record
}  // namespace

extern "C" {

void tpfprobein_(int *, double *, int *ip) {
  tpf_common_start_();
  int number = ip[0], tag = 1, variant = ip[1], submodel = 1;
  instance = tpftvk_props_init_2_(&number, &tag, &variant, &submodel);
  // The catalogue number was decremented in place: the 0-based row.
  int state = 1, flag = 0, library = 0;
  double aux = 0, T = 300;
  tpf_load_init2_(&number, &instance, &aux, &T, &state, &flag, &library);
  component = tpf_cnum_(&instance);
}

void tpfprobe_(int *, double *T, double *rho, double *TComponent, double *TOlder, double *xOlder,
               double *hOlder, double *pOlder, double *rp) {
  double p = rp[0];
  int hint = -1, crossed = 0;
  *rho = 1.0 / tpf_pt_to_v_(&p, T, &hint, &crossed, &instance);
  double h, x, vV, vL, TSat;
  int mode;
  tpf_thermo_(&component, &p, rho, TComponent, &h, &x, &vV, &vL, &TSat, &mode);
  // The older recomputation of the same state; the component hands it out
  // from then on at that pressure and density.
  tpf_pseudo_(component);
  tpf_thermo_(&component, &p, rho, TOlder, hOlder, xOlder, &vV, &vL, &TSat, &mode);
  double t = *TOlder;
  *pOlder = tpf_p_2_(rho, &t, &instance);
}

}  // extern "C"
