// The entry points around each node law beyond the eight of th_fluid_pti.cpp:
// by (p, T, fluid index) on a temporary node with the fluid's default gas
// content, with explicit gas fractions, and by node id.
#include "libraries/thermal_hydraulic/th_internal.h"
#include "libraries/thermal_hydraulic/th_laws.h"

extern "C" {

#define TH_DEFINE_ENTRIES(name)                                                   \
  double tf##name##ptix_(double *p, double *T, int *fi, double *xg, double *xu) { \
    return tvk::th::AtPoint<tf##name##node_>(p, T, fi, xg, xu);                   \
  }                                                                               \
  double tf##name##id_(double *id) {                                              \
    return tf##name##node_(tvk::th::NodeOfId(id, "tf" #name "id_"));              \
  }
TH_PROPERTY_FAMILIES(TH_DEFINE_ENTRIES)
#undef TH_DEFINE_ENTRIES

#define TH_DEFINE_POINT(name)                                             \
  double tf##name##pti_(double *p, double *T, int *fi) {                  \
    return tvk::th::AtPoint<tf##name##node_>(p, T, fi, nullptr, nullptr); \
  }
TH_DEFINE_POINT(rho)
TH_DEFINE_POINT(nu)
TH_DEFINE_POINT(bm2)
TH_DEFINE_POINT(gamma)
TH_DEFINE_POINT(bms)
TH_DEFINE_POINT(bms2)
TH_DEFINE_POINT(alpha2)
TH_DEFINE_POINT(rholiqonly)
TH_DEFINE_POINT(bmliqonly)
#undef TH_DEFINE_POINT

// The same laws under their other names.
double cppti_(double *p, double *T, int *fi) {
  return tvk::th::AtPoint<tfcpnode_>(p, T, fi, nullptr, nullptr);
}
double lampti_(double *p, double *T, int *fi) {
  return tvk::th::AtPoint<tflamnode_>(p, T, fi, nullptr, nullptr);
}
double alphapti_(double *p, double *T, int *fi) {
  return tvk::th::AtPoint<tfalphanode_>(p, T, fi, nullptr, nullptr);
}
double hpti_(double *p, double *T, int *fi) {
  return tvk::th::AtPoint<tfhnode_>(p, T, fi, nullptr, nullptr);
}
double alpha2pti_(double *p, double *T, int *fi) {
  return tvk::th::AtPoint<tfalpha2node_>(p, T, fi, nullptr, nullptr);
}

}  // extern "C"
