// What the Helmholtz functions read of the two-phase property blocks, and
// the characteristic points of a block.
#include "kernel/fatal_exit.h"
#include "libraries/two_phase/helmholtz/helmholtz_internal.h"

namespace tvk::helm {

BlockView ReadBlock(int) { TvkNotAvailable("tpf_get_first_props_"); }

}  // namespace tvk::helm

using namespace tvk::helm;

namespace {
void Point(double *p, double *v, double *T, double pkPa, double rhoMolar, long double M,
           double temperature) {
  *p = 1000 * pkPa;
  *v = static_cast<double>(1 / (rhoMolar * M));
  *T = temperature;
}
}  // namespace

extern "C" void helmholtz_critxy_(double *p, double *v, double *T, int *block) {
  const BlockView b = ReadBlock(*block);
  Point(p, v, T, b.p_c, b.rho_c, b.molar_mass, b.T_c);
}

extern "C" void helmholtz_tripxy_(double *p, double *v, double *T, int *block) {
  const BlockView b = ReadBlock(*block);
  Point(p, v, T, b.p_t, b.rho_t, b.molar_mass, b.T_t);
}

extern "C" void helmholtz_max_(double *p, double *v, double *T, int *block) {
  const BlockView b = ReadBlock(*block);
  Point(p, v, T, b.p_max, b.rho_max, b.molar_mass, b.T_max);
}
