// Speed of the Helmholtz equations: the ten sums of the reduced residual
// energy and a property set (p, dp/dv, d2p/dv2, u, s, cv) at new random
// states, on the precomputed-power path and on the general path (the same
// equation copied to a user slot without the flag), and the cost of a
// repeated state. No evaluation may allocate.
//
//   bench_helmholtz [--dump FILE]
// --dump writes every state and its ten sums for compare_numpy.py.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/common/alloc_counter.h"
#include "runtime/kernel/kernel.h"
#include "libraries/two_phase/generated/helmholtz_eos_info.h"
#include "libraries/two_phase/helmholtz/helmholtz_internal.h"
#include "libraries/two_phase/tpf_catalogue_data.h"
#include "libraries/two_phase/tpf_registry.h"
#include "bench/common/model_text.h"

namespace {

using Sum = tvk::helm::SumFunction;
constexpr const Sum *kH1 = tvk::helm::kTermSums;
constexpr const Sum *kH2 = tvk::helm::kGaussSums;

struct Case {
  const char *name;
  int slot;
};

// The first block of a new instance of the catalogue variant that uses the
// slot.
int BlockOf(int slot) {
  for (int row = 0; row < tpf::kBuiltinRows; ++row) {
    const int n = int(tpf::kFluidInfo[row][0]);
    for (int v = 0; v < tpf::kVariantCount[row]; ++v) {
      const double *p = &tpf::kFluidInfo[row][2 * n + 4 + 19 * v];
      if (int(p[0]) != 3 || int(p[1]) != slot || !tpf::kVariantAvailable[row][v]) continue;
      int number = row + 1, tag = slot + 1, variant = v + 1, submodel = 1;
      const int instance = tpftvk_props_init_2_(&number, &tag, &variant, &submodel);
      return tpf_get_first_fluid_()[instance].first_block;
    }
  }
  return -1;
}

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

volatile double gSink;

// The ten sums of one slot at every state; returns states per second.
double SumRate(int slot, bool gaussian, const std::vector<double> &d, const std::vector<double> &t,
               std::vector<double> *out) {
  const auto t0 = std::chrono::steady_clock::now();
  double acc = 0;
  for (size_t i = 0; i < d.size(); ++i) {
    double delta = d[i], tau = t[i];
    for (int k = 0; k < 10; ++k) {
      double v = kH1[k](&delta, &tau, &slot);
      if (gaussian) v += kH2[k](&delta, &tau, &slot);
      acc += v;
      if (out) out->push_back(v);
    }
  }
  gSink = acc;
  return double(d.size()) / Seconds(t0);
}

double PropertyRate(int slot, int block, const std::vector<double> &rho,
                    const std::vector<double> &T) {
  using Property = double (*)(double *, double *, int *, int *);
  const Property set[] = {helmholtz_pressure_, helmholtz_dpdv_, helmholtz_d2pdv2_,
                          helmholtz_u_,        helmholtz_s_,    helmholtz_cv_};
  const auto t0 = std::chrono::steady_clock::now();
  double acc = 0;
  for (size_t i = 0; i < rho.size(); ++i) {
    double r = rho[i], t = T[i];
    for (Property p : set) acc += p(&r, &t, &slot, &block);
  }
  gSink = acc;
  return double(rho.size()) / Seconds(t0);
}

double RepeatedNs(int slot) {
  double delta = 0.9, tau = 1.1;
  const int n = 10000000;
  a0_h1_(&delta, &tau, &slot);
  const auto t0 = std::chrono::steady_clock::now();
  double acc = 0;
  for (int i = 0; i < n; ++i) acc += a0_h1_(&delta, &tau, &slot);
  gSink = acc;
  return Seconds(t0) / n * 1e9;
}

}  // namespace

int main(int argc, char **argv) {
  benchtext::ModelTextToStandardError();
  const char *dump = argc == 3 && std::strcmp(argv[1], "--dump") == 0 ? argv[2] : nullptr;
  GlobalSystem *system = InitGlobalSystem(1, 1, 1, 0);
  SetGlobalSystem(system);
  tpf_common_start_();
  init_eos_();
  const Case cases[] = {
      {"slot 13, 50 terms (nitrogen)", 13},     {"slot 6, 12 terms (CO2)", 6},
      {"slot 37, 10 + 6 terms (R1234ze)", 37},  {"slot 45, 32 + 4 terms (nitrogen)", 45},
      {"slot 22, 21 terms, base change 4", 22},
  };
  FILE *out = dump ? std::fopen(dump, "w") : nullptr;
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> ud(0.02, 2.6), ut(0.45, 2.5);
  const size_t n = 20000;
  std::printf("%-36s %14s %14s %8s %14s %14s %8s %10s %7s\n", "equation", "sums/s", "general/s",
              "ratio", "props/s", "general/s", "ratio", "repeat ns", "allocs");
  int copy = 56;
  for (const Case &c : cases) {
    std::vector<double> d(n), t(n), rho(n), T(n);
    for (size_t i = 0; i < n; ++i) {
      d[i] = ud(rng);
      t[i] = ut(rng);
    }
    const TPF_helm &s = *tpf_get_helm_();
    const bool gaussian = s.eos_form[c.slot] == 2;
    // The same equation without precomputed powers.
    double row[tvk::helm::kEosRowLength];
    std::memcpy(row, tvk::helm::eos_info[c.slot], sizeof row);
    row[3 + 4 * int(row[1]) + 9 * int(row[2])] = 0;
    tvk::helm::LoadSlot(*tpf_get_helm_(), copy, row);
    // States in (rho, T) for the property set from the same delta and tau,
    // with the block's critical point as scale.
    const int block = BlockOf(c.slot);
    const tpf_props_block &b = *tpf_get_first_props_(block);
    for (size_t i = 0; i < n; ++i) {
      rho[i] = d[i] * b.rho_c * double(b.molar_mass);
      T[i] = b.T_c / t[i];
    }
    std::vector<double> values;
    // Untimed warm-up of both paths (plans, pages of the records), then the
    // best of three rounds of each.
    SumRate(c.slot, gaussian, d, t, nullptr);
    SumRate(copy, gaussian, d, t, nullptr);
    PropertyRate(c.slot, block, rho, T);
    PropertyRate(copy, block, rho, T);
    const long before = g_allocs;
    double sums = 0, generalAll = 0, props = 0, propsGeneral = 0;
    for (int round = 0; round < 3; ++round) {
      sums = std::max(sums, SumRate(c.slot, gaussian, d, t, nullptr));
      generalAll = std::max(generalAll, SumRate(copy, gaussian, d, t, nullptr));
      props = std::max(props, PropertyRate(c.slot, block, rho, T));
      propsGeneral = std::max(propsGeneral, PropertyRate(copy, block, rho, T));
    }
    const double repeat = RepeatedNs(c.slot);
    const long allocs = g_allocs - before;
    std::printf("%-36s %14.0f %14.0f %8.2f %14.0f %14.0f %8.2f %10.1f %7ld\n", c.name, sums,
                generalAll, sums / generalAll, props, propsGeneral, props / propsGeneral, repeat,
                allocs);
    if (out) {
      SumRate(c.slot, gaussian, d, t, &values);
      for (size_t i = 0; i < n; ++i) {
        std::fprintf(out, "%d %.17g %.17g", c.slot, d[i], t[i]);
        for (int k = 0; k < 10; ++k) std::fprintf(out, " %.17g", values[10 * i + size_t(k)]);
        std::fprintf(out, "\n");
      }
    }
  }
  if (out) std::fclose(out);
  TvkCallAtEnd(0);
  TvkSignalModelUnload();
  DeleteGlobalSystem(system);
  return 0;
}
