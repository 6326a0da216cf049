// Property routing of the two-phase core for R134a (slot 3), water (slot
// 11) and R1234ze (slot 37, Gaussian terms): calls per second of tpf_p_2_,
// tpf_h_2_, tpf_cp_ and tpf_sound_ on a repeated and on changing states; a
// routed pressure against the direct model call; the full property set at
// one state against one pressure call; refinement passes per saturated row
// from starts 1 % and 5 % off; allocations made by all of it (must be 0).
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "bench/common/alloc_counter.h"
#include "bench/two_phase/bench_clock.h"
#include "runtime/kernel/kernel.h"
#include "libraries/two_phase/cpexp.h"
#include "libraries/two_phase/helmholtz/helmholtz.h"
#include "libraries/two_phase/tpf_registry.h"
#include "libraries/two_phase/tpf_saturation_setup.h"
#include "bench/common/model_text.h"

namespace {
volatile double g_sink = 0;

// Calls per CPU second of f over n states; `changing` walks 997 states,
// else every call has the same state.
template <class F>
double PerSecond(F f, long n, bool changing) {
  const double t0 = CpuSeconds();
  for (long i = 0; i < n; ++i) g_sink = g_sink + f(changing ? int(i % 997) : 0);
  return double(n) / (CpuSeconds() - t0);
}

// Best of five rounds (the machine is shared).
template <class F>
double Best(F f, long n, bool changing) {
  double best = 0;
  for (int r = 0; r < 5; ++r) {
    const double x = PerSecond(f, n, changing);
    if (x > best) best = x;
  }
  return best;
}

// Best of five rounds of two functions measured alternately: calls per
// second of each.
template <class F, class G>
std::pair<double, double> BestPair(F f, G g, long n, bool changing) {
  double bf = 0, bg = 0;
  for (int r = 0; r < 5; ++r) {
    bf = std::max(bf, PerSecond(f, n, changing));
    bg = std::max(bg, PerSecond(g, n, changing));
  }
  return {bf, bg};
}
}  // namespace

int main() {
  benchtext::ModelTextToStandardError();
  GlobalSystem *system = InitGlobalSystem(0, 0, 0, 0);
  SetGlobalSystem(system);
  tpf_common_start_();
  init_eos_();
  init_cp_info_();
  struct Case {
    const char *name;
    int number, variant;
    double T0, rho0, T1, rho1;  // a supercritical-to-gas band of states
  } cases[] = {{"R134a (slot 3)", 13, 2, 380, 50, 450, 400},
               {"water (slot 11)", 6, 1, 660, 10, 900, 300},
               {"R1234ze (slot 37)", 22, 1, 390, 40, 480, 350}};
  const long n = 200000;
  std::printf("%-18s %-9s %11s %11s %11s %11s %8s %8s\n", "fluid", "states", "p/s", "h/s", "cp/s",
              "w/s", "routed", "set/p");
  for (const Case &c : cases) {
    int number = c.number, tag = c.number, variant = c.variant, sub = 0;
    int k = tpftvk_props_init_2_(&number, &tag, &variant, &sub);
    int block = tpf_get_first_fluid_()[k].first_block;
    int slot = tpf_get_first_props_(block)->eos_rank;
    std::vector<double> T(997), rho(997), v(997);
    for (int i = 0; i < 997; ++i) {
      T[size_t(i)] = c.T0 + (c.T1 - c.T0) * ((i * 389) % 997) / 997.0;
      rho[size_t(i)] = c.rho0 + (c.rho1 - c.rho0) * ((i * 613) % 997) / 997.0;
      v[size_t(i)] = 1 / rho[size_t(i)];
    }
    // Warm-up: the first calls build the equations' load-time plans.
    for (int i = 0; i < 997; ++i) {
      g_sink = g_sink + tpf_cp_(&v[size_t(i)], &T[size_t(i)], &k) +
               tpf_sound_(&v[size_t(i)], &T[size_t(i)], &k) +
               tpf_h_2_(&rho[size_t(i)], &T[size_t(i)], &k) +
               tpf_s_2_(&rho[size_t(i)], &T[size_t(i)], &k) +
               tpf_u_2_(&rho[size_t(i)], &T[size_t(i)], &k);
    }
    const long before = g_allocs;
    for (bool changing : {false, true}) {
      const auto [p, direct] = BestPair(
          [&](int i) { return tpf_p_2_(&rho[size_t(i)], &T[size_t(i)], &k); },
          [&](int i) { return helmholtz_pressure_(&rho[size_t(i)], &T[size_t(i)], &slot, &block); },
          n, changing);
      const double h =
          Best([&](int i) { return tpf_h_2_(&rho[size_t(i)], &T[size_t(i)], &k); }, n, changing);
      const double cp =
          Best([&](int i) { return tpf_cp_(&v[size_t(i)], &T[size_t(i)], &k); }, n, changing);
      const double w =
          Best([&](int i) { return tpf_sound_(&v[size_t(i)], &T[size_t(i)], &k); }, n, changing);
      // The full set at one state, per second, against the pressure alone.
      const double set = Best(
          [&](int i) {
            double *r = &rho[size_t(i)], *t = &T[size_t(i)], *vv = &v[size_t(i)];
            return tpf_p_2_(r, t, &k) + tpf_dpdv_2_(r, t, &k) + tpf_dpdt_2_(r, t, &k) +
                   tpf_dudt_2_(r, t, &k) + tpf_u_2_(r, t, &k) + tpf_h_2_(r, t, &k) +
                   tpf_s_2_(r, t, &k) + tpf_cp_(vv, t, &k) + tpf_sound_(vv, t, &k);
          },
          n / 4, changing);
      std::printf("%-18s %-9s %11.3g %11.3g %11.3g %11.3g %8.3f %8.2f\n", c.name,
                  changing ? "changing" : "repeated", p, h, cp, w, direct / p, p / set);
    }
    // Refinement passes per row of the slot's table from starts 1 % and 5 %
    // off (below 0.99 T_c).
    int rows = 0;
    const double *table = nullptr;
    double Tc, pc, rhoc;
    helmholtz_sat_data_(&slot, &rows, &table, &Tc, &pc, &rhoc);
    for (double off : {0.01, 0.05}) {
      long passes = 0, counted = 0, maxPasses = 0;
      const double t0 = CpuSeconds();
      for (int i = 0; i < rows; ++i) {
        const double *row = table + 5 * i;
        if (row[0] > 0.99 * Tc) break;
        double rv = (1 + off) / row[4], rl = (1 - off) / row[3], p = 0;
        const tpf::RefineOutcome o = tpf::RefineSaturatedState(row[0], rv, rl, p, k);
        passes += o.passes;
        if (o.passes > maxPasses) maxPasses = o.passes;
        ++counted;
      }
      const double s = CpuSeconds() - t0;
      std::printf(
          "%-18s refinement from %2.0f %% off: %5.2f passes per row (max %ld), %.0f rows/s\n",
          c.name, off * 100, double(passes) / double(counted), maxPasses, double(counted) / s);
    }
    std::printf("%-18s allocations: %ld\n", c.name, g_allocs - before);
  }
  TvkCallAtEnd(0);
  TvkSignalModelUnload();
  DeleteGlobalSystem(system);
  return 0;
}
