// The first cavitation model: undissolved gas ratio.
#include "libraries/thermal_hydraulic/th_cavitation.h"

#include "libraries/thermal_hydraulic/th_internal.h"
#include "libraries/thermal_hydraulic/th_register.h"

namespace tvk::th {

// A fluid defined by point hooks has no gas or vapour of its own.
bool IsPointHookFluid(const th_fluid *f) { return f->userd_rho && f->degree == 2.0; }

}  // namespace tvk::th

extern "C" {

double tftheta_(thh_node *n) {
  th_fluid *f = n->fluid;
  if (tvk::th::IsPointHookFluid(f)) {
    f->pvaph = 0.0;
    return 0.0;
  }
  if (f->userdnode_theta) return f->userdnode_theta(n);
  const double psat = tfpsat_(n);
  if (n->theta_ok) return n->theta;
  const double p = *n->p;
  if (p >= psat) return 0.0;
  if (p <= f->pvaph) return 1.0;
  double x = (p - f->pvaph) / (psat - f->pvaph);
  return f->solubility_opt == 1 ? tfpolyorder9_(&x) : tfpolyorder7_(&x);
}

double tfthetaid_(double *id) { return tftheta_(tvk::th::NodeOfId(id, "tfthetaid_")); }

double tfthetapti_(double *p, double *T, int *fi) {
  thh_node node;
  tfnodepti_(&node, p, T, fi);
  return tftheta_(&node);
}

}  // extern "C"
