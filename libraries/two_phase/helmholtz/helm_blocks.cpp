// What the Helmholtz functions read of the two-phase property blocks, and
// the characteristic points of a block.
#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/messages.h"
#include "libraries/two_phase/helmholtz/helmholtz_internal.h"
#include "libraries/two_phase/tpf_registry.h"

namespace tvk::helm {

// Copies the constants of a property block into a BlockView, the form in which the Helmholtz
// functions receive them, and for a mixture (eos_code 6) also the fractions and equation slots of
// one to three components. ReadReference is a separate second step for the functions that need a
// reference fluid. The three extern entries read a view and convert one of its stored states to SI
// units.
BlockView ReadBlock(int block) {
  const tpf_props_block &q = tpf::Block(block, "Helmholtz equation of state");
  BlockView b;
  b.index = block;
  b.T_red = q.T_red;
  b.v_red = q.v_red;
  b.R_spec = q.R_spec;
  b.molar_mass = q.molar_mass;
  b.T_c = q.T_c;
  b.p_c = q.p_c;
  b.rho_c = q.rho_c;
  b.T_t = q.T_t;
  b.p_t = q.p_t;
  b.rho_t = q.rho_t;
  b.T_max = q.T_max_eos;
  b.p_max = q.p_max_eos;
  b.rho_max = q.rho_max_eos;
  b.eos_code = q.eos_code;
  b.eos_rank = q.eos_rank;
  b.cp_rank = q.cp_rank;
  b.n_comp = q.n_comp;
  for (int i = 0; i < 10; ++i) b.sat_spline[i] = q.sat_spline[i];
  if (q.eos_code == 6) {
    if (q.n_comp < 1 || q.n_comp > 3) {
      tvkfprintf(stderr, "Helmholtz mixture in block %d: %d components (1-3).\n", block + 1,
                 q.n_comp);
      TvkExit(1);
    }
    for (int i = 0; i < q.n_comp; ++i) {
      b.comp_frac[i] = q.comp_frac[i];
      // Components lie four blocks apart: a mixture in block 0 finds them in 4, 8 and 12.
      b.comp_slot[i] = tpf::Block(block + 4 * (i + 1), "Helmholtz mixture component").eos_rank;
    }
  }
  return b;
}

// The reference fluid is in the block right after the fluid's own. A view with a negative index
// has no block, so its reference values stay as they were.
void ReadReference(BlockView &b) {
  if (b.index < 0) return;
  const tpf_props_block &r = tpf::Block(b.index + 1, "Helmholtz corresponding states");
  b.ref_T_red = r.T_red;
  b.ref_rho_red = r.rho_red;
  b.ref_T_c = r.T_c;
  b.ref_rho_c = r.rho_c;
}

}  // namespace tvk::helm

using namespace tvk::helm;

namespace {
// kPa become Pa, and molar density times M gives kg/m3 when mol/dm3 meets g/mol: 10 * 20 = 200
// kg/m3, so v = 0.005 m3/kg.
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
