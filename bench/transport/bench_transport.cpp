// Calls per second of the transport models: the composite viscosity and the
// composite conductivity with its critical enhancement (nitrogen), and the
// viscosity and conductivity by extended corresponding states of a pure
// fluid (R143a on R134a) and of a mixture (R410A on nitrogen), with the
// conformal-solver passes per call and the allocations per call (must be
// 0). The models ask the two-phase core for their state properties, as in a
// run.
//
//   bench_transport [--dump FILE]
// --dump writes the blocks, the states, the core's inputs and the results,
// for the independent Python implementation (compare_python.py).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/common/alloc_counter.h"
#include "runtime/kernel/kernel.h"
#include "libraries/two_phase/cpexp.h"
#include "libraries/two_phase/transport/ecs_internal.h"
#include "libraries/two_phase/helmholtz/helmholtz.h"
#include "libraries/two_phase/tpf_services.h"
#include "bench/common/model_text.h"

namespace {
// Timed results are summed into this volatile, so the compiler has to keep each call whose result
// is otherwise unused.
volatile double g_sink = 0;

// Returns a reference to the library's own block, so callers see its current contents and not a
// copy.
tpf_props_block &PropsOf(int block) { return *tpf_get_first_props_(block); }

// The numeric values 0 to 3 are written to the dump as the kind field, so reordering the entries
// changes the dump's format.
enum Kind { kCompositeMu, kCompositeLam, kEcsMu, kEcsLam };
// T and rho are parallel arrays: index k in both names one state, so they must grow together, as
// Grid does.
struct Case {
  const char *name;
  Kind kind;
  int block;
  std::vector<double> T, rho;  // K, kg/m3
};

// The models take their arguments by address. T and rho are already copies here, and rank and
// block go through locals, so a caller's grid values and the block's own rank cannot be changed by
// a call.
double Evaluate(const Case &c, double T, double rho) {
  tpf_props_block &b = PropsOf(c.block);
  int q = c.block;
  switch (c.kind) {
    case kCompositeMu: {
      int rank = b.mu_rank;
      return compo1_mu_(&T, &rho, &rank, &q);
    }
    case kCompositeLam: {
      int rank = b.lam_rank;
      return compo1_lam_(&T, &rho, &rank, &q);
    }
    case kEcsMu: {
      int rank = b.mu_rank;
      return mu_ecs_(&T, &rho, &rank, &q);
    }
    case kEcsLam: {
      int rank = b.lam_rank;
      return lam_ecs_(&T, &rho, &rank, &q);
    }
  }
  // Reached only for a kind outside the enum.
  return 0;
}

// States on a grid of reduced temperature and density, gas to liquid.
void Grid(Case &c, const std::vector<double> &Tr, const std::vector<double> &rhor) {
  const tpf_props_block &b = PropsOf(c.block);
  // Temperature is the outer loop, so with five densities the states 0 to 4 share the first
  // temperature and state 5 starts the second.
  for (double t : Tr)
    for (double r : rhor) {
      c.T.push_back(t * b.T_c);
      // rho_c is a molar density; the molar mass turns it into the kg/m3 that Case holds.
      c.rho.push_back(r * b.rho_c * double(b.molar_mass));
    }
}

void DumpBlock(FILE *f, int block) {
  const tpf_props_block &b = PropsOf(block);
  // Seventeen significant digits let a double be read back exactly. The Lg conversions belong to
  // the long double fields, so a field added or retyped needs its conversion changed at the same
  // position.
  std::fprintf(f,
               "block %d %d %d %.17g %.17g %.17g %.17g %.17g %.17Lg %.17Lg %.17g %.17g %.17g %d "
               "%d %d %d %d %.17Lg %.17Lg %.17Lg %.17g %.17g %.17g %.17g %.17g %.17g %.17g "
               "%.17g %d %.17Lg\n",
               block, b.row, b.eos_rank, b.T_red, b.rho_red, b.T_c, b.p_c, b.rho_c, b.molar_mass,
               b.R_eos, b.mu_param[0], b.mu_param[1], b.mu_param[2], b.mu_rank, b.lam_rank,
               b.mu_ref, b.lam_ref, b.n_comp, b.comp_frac[0], b.comp_frac[1], b.comp_frac[2],
               b.crit_nu, b.crit_gamma, b.crit_RD, b.crit_xi0, b.crit_inv_Gamma, b.crit_qD,
               b.crit_Tref, b.crit_nu_gamma, b.comp_row[0], b.molar_mass_gen);
}

void Dump(const char *path, const std::vector<Case> &cases) {
  FILE *f = std::fopen(path, "w");
  if (!f) {
    std::fprintf(stderr, "bench_transport: cannot write %s\n", path);
    return;
  }
  // A fluid owns 16 consecutive blocks and at most 8 fluids are covered. With three fluids, blocks
  // 0 to 47 are looked at; the count is tested first so that PropsOf is not asked for higher ones,
  // and blocks without a molar mass are left out.
  for (int i = 0; i < 16 * 8; ++i)
    if (i < 16 * tpf_get_iconesp_struct_()->fluid_count && PropsOf(i).molar_mass > 0)
      DumpBlock(f, i);
  for (const Case &c : cases) {
    std::fprintf(f, "case %d %d\n", int(c.kind), c.block);
    const tpf_props_block &b = PropsOf(c.block);
    int instance = b.owner;
    for (size_t k = 0; k < c.T.size(); ++k) {
      // The state services take specific volume, not density, hence v.
      double T = c.T[k], rho = c.rho[k], v = 1 / rho, Tref = b.crit_Tref;
      std::fprintf(f, "state %d %.17g %.17g %.17g", int(c.kind), T, rho, Evaluate(c, T, rho));
      if (c.kind == kCompositeLam) {
        double p = 0, x = 1;
        // Heat capacities, the density derivative of pressure at T and again at the reference
        // temperature crit_Tref, and the viscosity, appended to the same state line.
        std::fprintf(f, " %.17g %.17g %.17g %.17g %.17g", tpf_cp_(&v, &T, &instance),
                     tpf_cv_(&v, &T, &instance), tpf_dpdrho_(&v, &T, &instance),
                     tpf_dpdrho_(&v, &Tref, &instance), tpf_mu_(&p, &v, &T, &x, &instance));
      }
      if (c.kind == kEcsLam) {
        const int n = b.n_comp;
        // One pair of values per component, and one pair for a pure fluid even if n_comp is 0.
        for (int i = 0; i < (n > 1 ? n : 1); ++i) {
          // Components of a mixture sit 4 blocks apart after the mixture's own block: with block
          // 32 and two components they are 36 and 40. A pure fluid uses its own block.
          int q = n > 1 ? c.block + 4 + 4 * i : c.block;
          std::fprintf(f, " %.17g %.17g", tpf_cv_ideal_(&T, &q), FINT_(&T, &q));
        }
      }
      std::fprintf(f, "\n");
    }
  }
  std::fclose(f);
}

}  // namespace

int main(int argc, char **argv) {
  benchtext::ModelTextToStandardError();
  // Any other argument pattern leaves dump null and just runs the benchmark. With a dump the
  // timing still follows.
  const char *dump = argc == 3 && std::strcmp(argv[1], "--dump") == 0 ? argv[2] : nullptr;
  GlobalSystem *system = InitGlobalSystem(0, 0, 0, 0);
  SetGlobalSystem(system);
  tpf_common_start_();
  init_eos_();
  init_cp_info_();
  // Yields the index of the new fluid's first block, which is what Case stores and PropsOf
  // expects.
  auto create = [](int number, int variant) {
    int tag = number, sub = 0;
    const int k = tpftvk_props_init_2_(&number, &tag, &variant, &sub);
    return tpf_get_first_fluid_()[k].first_block;
  };
  const int n2 = create(3, 3), r143a = create(15, 1), r410a = create(26, 1);
  std::vector<Case> cases = {
      {"N2, composite viscosity (compo1_mu_)", kCompositeMu, n2, {}, {}},
      {"N2, composite conductivity (compo1_lam_)", kCompositeLam, n2, {}, {}},
      {"R143a, ECS viscosity (mu_ecs_)", kEcsMu, r143a, {}, {}},
      {"R143a, ECS conductivity (lam_ecs_)", kEcsLam, r143a, {}, {}},
      {"R410A, ECS viscosity (mu_ecs_)", kEcsMu, r410a, {}, {}},
      {"R410A, ECS conductivity (lam_ecs_)", kEcsLam, r410a, {}, {}},
  };
  const std::vector<double> Tr = {0.75, 0.9, 1.05, 1.3, 1.8}, rhor = {0.01, 0.2, 0.9, 1.8, 2.4};
  // Five temperatures by five densities give 25 states per case.
  for (Case &c : cases) Grid(c, Tr, rhor);
  if (dump) Dump(dump, cases);

  std::printf("%-44s %12s %14s %8s\n", "model", "calls/s", "passes/call", "allocs");
  for (const Case &c : cases) {
    const size_t m = c.T.size();
    Evaluate(c, c.T[0], c.rho[0]);  // records, splines and caches exist before timing
    // Each count is a multiple of the 25 states (20000 is 800 sweeps), so all states weigh the
    // same in the averages.
    const long calls = c.kind == kCompositeMu ? 400000 : c.kind == kCompositeLam ? 100000 : 20000;
    // Must stay a reference: the live counter is read again after the rounds, while passesBefore
    // keeps the starting value.
    long &passes = tvk::transport::ecs::ConformalPasses();
    const long passesBefore = passes, allocsBefore = g_allocs;
    double best = 0;
    // The rate is that of the fastest round, but passes are averaged over all three, and the
    // allocation count is their total.
    for (int round = 0; round < 3; ++round) {
      const auto t0 = std::chrono::steady_clock::now();
      for (long i = 0; i < calls; ++i) g_sink = g_sink + Evaluate(c, c.T[i % m], c.rho[i % m]);
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      best = std::fmax(best, double(calls) / s);
    }
    std::printf("%-44s %12.3g %14.2f %8ld\n", c.name, best,
                double(passes - passesBefore) / double(3 * calls), g_allocs - allocsBefore);
  }
  // The end-of-run calls come before the system is deleted.
  TvkCallAtEnd(0);
  TvkSignalModelUnload();
  DeleteGlobalSystem(system);
  return 0;
}
