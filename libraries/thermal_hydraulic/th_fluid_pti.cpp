// The entry points around each node law: by (p, T, fluid index) on a
// temporary node with the fluid's default gas content, with explicit gas
// fractions, and by node id.
#include "libraries/thermal_hydraulic/th_fluid_pti.h"

#include "libraries/thermal_hydraulic/th_internal.h"
#include "libraries/thermal_hydraulic/th_laws.h"

namespace {

template <double (*Law)(thh_node *)>
double AtPoint(double *p, double *T, int *fi, double *xg, double *xu) {
  thh_node node;
  tfnodeptix_(&node, p, T, fi, xg, xu);
  return Law(&node);
}

}  // namespace

extern "C" {

#define TH_DEFINE_FAMILY(name)                                                          \
  double tf##name##pti_(double *p, double *T, int *fi) {                                \
    return AtPoint<tf##name##node_>(p, T, fi, nullptr, nullptr);                        \
  }                                                                                     \
  double tf##name##ptix_(double *p, double *T, int *fi, double *xg, double *xu) {       \
    return AtPoint<tf##name##node_>(p, T, fi, xg, xu);                                  \
  }                                                                                     \
  double tf##name##id_(double *id) {                                                    \
    return tf##name##node_(tvk::th::NodeOfId(id, "tf" #name "id_"));                    \
  }
TH_PROPERTY_FAMILIES(TH_DEFINE_FAMILY)
#undef TH_DEFINE_FAMILY

double cppti_(double *p, double *T, int *fi) { return tfcppti_(p, T, fi); }
double lampti_(double *p, double *T, int *fi) { return tflampti_(p, T, fi); }
double alphapti_(double *p, double *T, int *fi) { return tfalphapti_(p, T, fi); }
double hpti_(double *p, double *T, int *fi) { return tfhpti_(p, T, fi); }
double alpha2pti_(double *p, double *T, int *fi) { return tfalpha2pti_(p, T, fi); }

double tfrholiqonlypti_(double *p, double *T, int *fi) {
  return AtPoint<tfrholiqonlynode_>(p, T, fi, nullptr, nullptr);
}

double tfbmliqonlypti_(double *p, double *T, int *fi) {
  return AtPoint<tfbmliqonlynode_>(p, T, fi, nullptr, nullptr);
}

}  // extern "C"
