// Speed of the Helmholtz saturation solvers and inversions on bound
// catalogue instances: density from (p, T) on the liquid side, the vapour
// side and supercritically (away from 0.98-1.02 T_c) with the Newton
// passes each takes, saturation at T (helmholtz_sat3_t_) and at p
// (helmholtz_sat1_p_opt_), and the property sets of R410A and R407C on
// their mixture equations. No evaluation may allocate.
//
//   bench_helmholtz_sat [--dump FILE]
// --dump writes every (p, T) state and its density for compare_bracketed.py.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/common/alloc_counter.h"
#include "runtime/kernel/kernel.h"
#include "libraries/two_phase/helmholtz/helm_inversion.h"
#include "libraries/two_phase/helmholtz/helm_mixture.h"
#include "libraries/two_phase/tpf_registry.h"
#include "bench/common/model_text.h"

namespace {

volatile double gSink;

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A bound instance of catalogue number `number` (1-based) and variant:
// binding loads the equations and the ideal-gas expressions and sets up the
// saturation curves from the table. Returns its first block.
int Bind(int number, int variant, int tag) {
  int n = number, t = tag, v = variant, submodel = 1;
  int instance = tpftvk_props_init_2_(&n, &t, &v, &submodel);
  double value3 = 0, value4 = 300;
  int row = number - 1, initial = 1, bind = 0, library = 0;
  const int status = tpf_load_init2_(&row, &instance, &value3, &value4, &initial, &bind, &library);
  const int block = tpf_get_first_fluid_()[instance].first_block;
  if (status != 0 || tpf_get_first_props_(block)->sat_spline[0] < 0) {
    std::fprintf(stderr, "catalogue number %d variant %d did not bind with its curves\n", number,
                 variant);
    std::exit(1);
  }
  return block;
}

struct Fluid {
  const char *name;
  int number, variant;
};

}  // namespace

int main(int argc, char **argv) {
  benchtext::ModelTextToStandardError();
  const char *dump = argc == 3 && std::strcmp(argv[1], "--dump") == 0 ? argv[2] : nullptr;
  GlobalSystem *system = InitGlobalSystem(1, 1, 1, 0);
  SetGlobalSystem(system);
  tpf_common_start_();
  FILE *out = dump ? std::fopen(dump, "w") : nullptr;
  std::mt19937_64 rng(7);
  const Fluid pure[] = {{"R134a (slot 3)", 13, 2},
                        {"water (slot 11)", 6, 1},
                        {"R1234ze (slot 37)", 22, 1},
                        {"nitrogen (slot 45)", 3, 3}};
  const size_t n = 5000;
  std::printf("%-22s %-13s %12s %8s %12s %12s %7s\n", "fluid", "states", "solves/s", "passes",
              "sat3_t/s", "sat1_p/s", "allocs");
  int tag = 10;
  for (const Fluid &f : pure) {
    int block = Bind(f.number, f.variant, ++tag);
    const tpf_props_block &b = *tpf_get_first_props_(block);
    int slot = b.eos_rank;
    const double Tc = b.T_c, pc = 1000 * b.p_c;
    std::uniform_real_distribution<double> tr(0.55, 0.98), dT(0.1, 20), ts(1.02, 1.6), ps(0.3, 3.0);
    // The states: saturation pressure at a random T, then a T below
    // (liquid) or above (vapour); supercritical T and p.
    for (int side = 0; side < 3; ++side) {
      std::vector<double> p(n), T(n);
      for (size_t i = 0; i < n; ++i) {
        if (side == 2) {
          T[i] = ts(rng) * Tc;
          p[i] = ps(rng) * pc;
          continue;
        }
        double Tsat = tr(rng) * Tc, rhoV, rhoL, ps0;
        helmholtz_sat3_t_(&Tsat, &rhoV, &rhoL, &ps0, &slot, &block);
        p[i] = ps0;
        T[i] =
            side == 0 ? std::max(Tsat - dT(rng), b.T_t + 1) : std::min(Tsat + dT(rng), 0.98 * Tc);
      }
      std::vector<double> v(n);
      long passes = 0;
      const long before = g_allocs;
      const auto t0 = std::chrono::steady_clock::now();
      for (size_t i = 0; i < n; ++i) {
        int count = 0;
        v[i] = helmholtz_pt_to_v_(&p[i], &T[i], &slot, &count, &block);
        passes += count;
      }
      const double solves = double(n) / Seconds(t0);
      // Saturation at T and at p.
      double acc = 0;
      const auto t1 = std::chrono::steady_clock::now();
      for (size_t i = 0; i < n; ++i) {
        double Tsat = tr(rng) * Tc, rhoV, rhoL, ps0;
        helmholtz_sat3_t_(&Tsat, &rhoV, &rhoL, &ps0, &slot, &block);
        acc += ps0;
      }
      const double sat3 = double(n) / Seconds(t1);
      const auto t2 = std::chrono::steady_clock::now();
      for (size_t i = 0; i < n; ++i) {
        double rho = 1 / v[i], rhoV, rhoL, Tsat;
        helmholtz_sat1_p_opt_(&p[i], &rho, &rhoV, &rhoL, &Tsat, &slot, &block);
        acc += Tsat;
      }
      const double sat1p = double(n) / Seconds(t2);
      gSink = acc;
      const char *sideName[] = {"liquid", "vapour", "supercritical"};
      std::printf("%-22s %-13s %12.0f %8.2f %12.0f %12.0f %7ld\n", f.name, sideName[side], solves,
                  double(passes) / double(n), sat3, sat1p, g_allocs - before);
      if (out)
        for (size_t i = 0; i < n; ++i)
          std::fprintf(out, "%d %d %.17g %.17g %.17g\n", f.number, f.variant, p[i], T[i], 1 / v[i]);
    }
  }
  // The mixtures' property sets.
  const Fluid mixtures[] = {{"R410A (mixture 0)", 26, 2}, {"R407C (mixture 1)", 25, 2}};
  using Property = double (*)(double *, double *, int *, int *);
  const Property set[] = {helmholtz_pressure_mix_, helmholtz_dpdv_mix_, helmholtz_d2pdv2_mix_,
                          helmholtz_u_mix_,        helmholtz_s_mix_,    helmholtz_cv_mix_};
  std::printf("\n%-22s %14s %7s\n", "mixture", "property sets/s", "allocs");
  for (const Fluid &f : mixtures) {
    int block = Bind(f.number, f.variant, ++tag);
    const tpf_props_block &b = *tpf_get_first_props_(block);
    int mixture = b.eos_rank;
    std::uniform_real_distribution<double> tr(0.6, 1.5), dr(0.01, 2.5);
    std::vector<double> rho(n), T(n);
    for (size_t i = 0; i < n; ++i) {
      T[i] = tr(rng) * b.T_c;
      rho[i] = dr(rng) * b.rho_c * double(b.molar_mass);
    }
    const long before = g_allocs;
    double acc = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < n; ++i)
      for (Property p : set) acc += p(&rho[i], &T[i], &mixture, &block);
    const double rate = double(n) / Seconds(t0);
    gSink = acc;
    std::printf("%-22s %14.0f %7ld\n", f.name, rate, g_allocs - before);
  }
  if (out) std::fclose(out);
  TvkCallAtEnd(0);
  TvkSignalModelUnload();
  DeleteGlobalSystem(system);
  return 0;
}
