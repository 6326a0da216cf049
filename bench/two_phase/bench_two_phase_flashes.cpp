// Binding time of every catalogue fluid with data; for R134a (slot 3, and
// its MBWR and Peng-Robinson variants) and water (slot 11): p-h and p-s
// flashes per second along two paths of neighbouring states (warm memory)
// and from cold starts, with the mean Newton passes and the share of calls
// at the pass cap; a warm flash against one full property set; component
// evaluations per second with the cache missed and hit; (T, rho) flashes
// per second over the range (200 temperatures from the triple point to the
// maximum temperature, 40 densities at each from 1e-3 of the critical
// density to 0.99 of the maximum) and within 1 % of the critical
// temperature (the same on 200 temperatures there), each on a new instance,
// whose first call next to the critical point finds its equation's own;
// the allocations of all of it (must be 0). The paths: above the critical
// pressure (a compressed liquid heated through the critical temperature at
// 1.5 p_c, then expanded), and below it (at 0.3 p_c a liquid heated to 2 K
// below the saturation temperature, then a vapour from 2 K above it). The
// warm path is run three times, each round from the memory of the last
// one's end: its first call restarts where a first call would.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/common/alloc_counter.h"
#include "bench/two_phase/bench_clock.h"
#include "runtime/kernel/kernel.h"
#include "libraries/two_phase/cpexp.h"
#include "libraries/two_phase/helmholtz/helmholtz.h"
#include "libraries/two_phase/tpf_catalogue_data.h"
#include "libraries/two_phase/tpf_flash.h"
#include "libraries/two_phase/tpf_registry.h"
#include "bench/common/model_text.h"

namespace {
volatile double g_sink = 0;

int Bind(int number, int variant, int tag) {
  int k = tpftvk_props_init_2_(&number, &tag, &variant, &tag);
  int row = number, state = 1, flag = 0, library = 0;
  double aux = 0, T = 300;
  tpf_load_init2_(&row, &k, &aux, &T, &state, &flag, &library);
  return k;
}

struct Path {
  std::vector<double> p, h, s;
};

// (T, rho) flashes per second on a grid of 200 temperatures from T0 to T1
// and 40 densities from 1e-3 of the critical density to 0.99 of the
// maximum, best of three rounds, each on a new instance of the fluid
// (binding not timed); the allocations of the flashes added to `allocs`.
double TRhoFlashesPerSecond(int number, int variant, int &tag, bool nearCritical, long &allocs) {
  double best = 0;
  for (int round = 0; round < 3; ++round) {
    int k = Bind(number, variant, ++tag);
    const tpf_fluid_record &f = tpf_get_first_fluid_()[k];
    const tpf_props_block &b = *tpf_get_first_props_(f.first_block);
    const double T0 = nearCritical ? 0.99 * b.T_c : b.T_t;
    const double T1 = nearCritical ? 1.01 * b.T_c : f.T_max;
    const double rho0 = 1e-3 / f.v_crit, rho1 = 0.99 * f.rho_max;
    const long before = g_allocs;
    const double t0 = CpuSeconds();
    for (int i = 0; i < 200; ++i) {
      double T = T0 + (T1 - T0) * i / 200.0;
      for (int j = 0; j < 40; ++j) {
        double rho = rho0 * std::pow(rho1 / rho0, j / 40.0), p, h;
        tpf_trho_to_ph_(&T, &rho, &p, &h, &k);
        g_sink = g_sink + p + h;
      }
    }
    best = std::max(best, 8000.0 / (CpuSeconds() - t0));
    allocs += g_allocs - before;
  }
  return best;
}
}  // namespace

int main() {
  benchtext::ModelTextToStandardError();
  GlobalSystem *system = InitGlobalSystem(0, 0, 0, 0);
  SetGlobalSystem(system);
  CreateDiscontinuityHandling(system);
  // Results are memorised outside normal evaluations (old flag 0 or 2).
  int *oldFlag = nullptr;
  GetFlagAddresses(&oldFlag, nullptr);
  *oldFlag = 0;
  tpf_common_start_();
  // Binding of every catalogue variant whose equation is built (Helmholtz).
  int tag = 100, count = 0;
  const double t0 = CpuSeconds();
  for (int row = 0; row < tpf::kBuiltinRows; ++row) {
    const int n = int(tpf::kFluidInfo[row][0]);
    for (int v = 0; v < tpf::kVariantCount[row]; ++v) {
      const int code = int(tpf::kFluidInfo[row][2 * n + 4 + 19 * v]);
      if ((code == 3 || code == 6) && tpf::kVariantAvailable[row][v]) {
        Bind(row + 1, v + 1, ++tag);
        ++count;
      }
    }
  }
  std::printf("binding: %d catalogue variants in %.3f s of CPU\n\n", count, CpuSeconds() - t0);

  struct Case {
    const char *name;
    int number, variant;
  } cases[] = {{"R134a (slot 3)", 13, 2},
               {"water (slot 11)", 6, 1},
               {"R134a MBWR", 13, 1},
               {"R134a PR", 13, 4}};
  std::printf("%-16s %-6s %-6s %12s %8s %8s %12s %8s %8s %10s\n", "fluid", "path", "flash",
              "warm/s", "passes", "at cap", "cold/s", "passes", "at cap", "warm/set");
  for (const Case &c : cases) {
    int k = Bind(c.number, c.variant, ++tag);
    const tpf_fluid_record &f = tpf_get_first_fluid_()[k];
    // Two paths of 2000 neighbouring single-phase states.
    const int n = 2000;
    Path paths[2];
    double pSat = 0.3 * f.p_crit, vV, vL, TSat = 0;
    tpf_dpdtsat_(&pSat, &vV, &vL, &TSat, &k);
    for (const bool below : {false, true}) {
      for (int i = 0; i < n; ++i) {
        const double a = double(i) / (n - 1);
        double p, T;
        if (below) {
          p = pSat;
          T = a < 0.5 ? 0.6 * f.T_crit + (TSat - 2 - 0.6 * f.T_crit) * 2 * a
                      : TSat + 2 + (1.2 * f.T_crit - TSat - 2) * (2 * a - 1);
        } else {
          p = f.p_crit * (1.5 - 1.3 * std::max(0.0, 2 * a - 1));
          T = std::min(f.T_crit * (0.7 + 0.6 * std::min(1.0, 2 * a)), 0.97 * f.T_max);
        }
        int hint = -1, crossed;
        double v = tpf_pt_to_v_(&p, &T, &hint, &crossed, &k);
        paths[below].p.push_back(p);
        paths[below].h.push_back(tpf_h_(&v, &T, &k));
        paths[below].s.push_back(tpf_s_(&v, &T, &k));
      }
    }
    int comp = tpf_cnum_(&k);
    const long before = g_allocs;
    for (const bool below : {false, true}) {
      const Path &path = paths[below];
      for (bool entropy : {false, true}) {
        const std::vector<double> &y = entropy ? path.s : path.h;
        auto flash = [&](int i, double *memory, int *passes) {
          double v, T;
          *passes = entropy ? tpf::FlashPS(path.p[size_t(i)], y[size_t(i)], &v, &T, memory, k)
                            : tpf::FlashPH(path.p[size_t(i)], y[size_t(i)], &v, &T, memory, k);
          g_sink = g_sink + v + T;
        };
        const int cap = entropy ? tpf::kPSPassCap : tpf::kPHPassCap;
        // Warm: along the path, each call from the last solution.
        system->firstCall = 1;
        double memory[4] = {0, 0, 0, 0};
        int passes = 0;
        flash(0, memory, &passes);
        system->firstCall = 0;
        long total = 0, capped = 0, calls = 0;
        double warm = 0;
        for (int round = 0; round < 3; ++round) {
          const double w0 = CpuSeconds();
          for (int i = 1; i < n; ++i) {
            flash(i, memory, &passes);
            total += passes;
            capped += passes >= cap;
            ++calls;
          }
          warm = std::max(warm, double(n - 1) / (CpuSeconds() - w0));
        }
        // Cold: every call seeded as on a first call.
        system->firstCall = 1;
        long coldTotal = 0, coldCapped = 0;
        const double c0 = CpuSeconds();
        for (int i = 0; i < n; ++i) {
          double fresh[4] = {0, 0, 0, 0};
          flash(i, fresh, &passes);
          coldTotal += passes;
          coldCapped += passes >= cap;
        }
        const double cold = double(n) / (CpuSeconds() - c0);
        system->firstCall = 0;
        // One full property set at the same states.
        const double s0 = CpuSeconds();
        for (int i = 0; i < n; ++i) {
          double v = 1.0 / (1.0 + 1e-3 * i), T = f.T_crit * (0.9 + 0.3 * i / n);
          g_sink = g_sink + tpf_p_(&v, &T, &k) + tpf_dpdv_(&v, &T, &k) + tpf_dpdt_(&v, &T, &k) +
                   tpf_cv_(&v, &T, &k) + tpf_u_(&v, &T, &k) + tpf_h_(&v, &T, &k) +
                   tpf_s_(&v, &T, &k) + tpf_cp_(&v, &T, &k) + tpf_sound_(&v, &T, &k);
        }
        const double set = double(n) / (CpuSeconds() - s0);
        std::printf("%-16s %-6s %-6s %12.3g %8.2f %7.2f%% %12.3g %8.2f %7.2f%% %10.2f\n", c.name,
                    below ? "below" : "above", entropy ? "p-s" : "p-h", warm,
                    double(total) / double(calls), 100.0 * double(capped) / double(calls), cold,
                    double(coldTotal) / n, 100.0 * double(coldCapped) / n, set / warm);
      }
    }
    // Component evaluations: a new state each call, and the same state.
    const double e0 = CpuSeconds();
    for (int i = 0; i < n; ++i) {
      double p = paths[0].p[size_t(i)], rho = 1.0 / (1e-3 + 1e-6 * i), T, h, x, rV, rL, Ts;
      int mode;
      tpf_thermo_2_(&comp, &p, &rho, &T, &h, &x, &rV, &rL, &Ts, &mode);
    }
    const double missed = double(n) / (CpuSeconds() - e0);
    const double h0 = CpuSeconds();
    for (int i = 0; i < 100 * n; ++i) {
      double p = paths[0].p[0], rho = 1000.0, T, h, x, rV, rL, Ts;
      int mode;
      tpf_thermo_2_(&comp, &p, &rho, &T, &h, &x, &rV, &rL, &Ts, &mode);
      g_sink = g_sink + T;
    }
    const double hit = 100.0 * n / (CpuSeconds() - h0);
    const long allocs = g_allocs - before;
    long trhoAllocs = 0;
    const double range = TRhoFlashesPerSecond(c.number, c.variant, tag, false, trhoAllocs);
    const double nearTc = TRhoFlashesPerSecond(c.number, c.variant, tag, true, trhoAllocs);
    std::printf("%-16s components: %.3g/s missed, %.3g/s hit; allocations: %ld\n", c.name, missed,
                hit, allocs);
    std::printf(
        "%-16s (T, rho) flashes: %.3g/s over the range, %.3g/s within 1 %% of T_c; "
        "allocations: %ld\n\n",
        c.name, range, nearTc, trhoAllocs);
  }
  TvkCallAtEnd(0);
  TvkSignalModelUnload();
  DeleteGlobalSystem(system);
  return 0;
}
