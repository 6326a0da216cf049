// The eight liquid properties the pneumatic gases call, by (p, T, fluid
// index) on a temporary node with the fluid's default gas content. They are
// an object of their own: a program that brings its own versions of exactly
// these eight takes nothing else along with them.
#include "libraries/thermal_hydraulic/th_fluid_pti.h"

#include "libraries/thermal_hydraulic/th_internal.h"
#include "libraries/thermal_hydraulic/th_laws.h"

extern "C" {

#define TH_DEFINE_POINT(name)                                             \
  double tf##name##pti_(double *p, double *T, int *fi) {                  \
    return tvk::th::AtPoint<tf##name##node_>(p, T, fi, nullptr, nullptr); \
  }
TH_DEFINE_POINT(vs)
TH_DEFINE_POINT(alpha)
TH_DEFINE_POINT(bm)
TH_DEFINE_POINT(mu)
TH_DEFINE_POINT(cp)
TH_DEFINE_POINT(lam)
TH_DEFINE_POINT(h)
TH_DEFINE_POINT(s)
#undef TH_DEFINE_POINT

}  // extern "C"
