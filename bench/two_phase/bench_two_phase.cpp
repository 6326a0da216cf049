// Calls per second of the ideal-gas cv, h and s of the two-phase library for
// a power-term row (R134A, cp row 4), a Planck-Einstein row (CO2, row 6), a
// cosh/sinh row (n-heptane, row 27) and the ideal mixture of R407C (row 42),
// and the number of allocations made by those calls (must be 0).
#include <chrono>
#include <cstdio>

#include "bench/common/alloc_counter.h"
#include "runtime/kernel/kernel.h"
#include "libraries/two_phase/cpexp.h"
#include "libraries/two_phase/tpf_registry.h"
#include "bench/common/model_text.h"

namespace {
// Volatile, so the summed results count as used and the timed calls are not optimised away.
volatile double g_sink = 0;

template <class F>
double PerSecond(F f, long n) {
  const auto t0 = std::chrono::steady_clock::now();
  // Sweeps 300 to 799.5 K in steps of 0.5 K and starts again every 1000 calls: i = 999 gives
  // 799.5, i = 1000 gives 300.
  for (long i = 0; i < n; ++i) g_sink = g_sink + f(300.0 + double(i % 1000) * 0.5);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return double(n) / s;
}
}  // namespace

int main() {
  benchtext::ModelTextToStandardError();
  GlobalSystem *system = InitGlobalSystem(0, 0, 0, 0);
  SetGlobalSystem(system);
  tpf_common_start_();
  init_cp_info_();
  // Registers a fluid and returns the index of its first block; the initialiser takes addresses,
  // hence the local copies.
  auto create = [](int number, int variant) {
    int tag = number, sub = 0;
    const int k = tpftvk_props_init_2_(&number, &tag, &variant, &sub);
    return tpf_get_first_fluid_()[k].first_block;
  };
  struct Case {
    const char *name;
    int block;
    bool mixture;
  } cases[] = {{"R134A, power terms (cp row 4)", create(13, 2), false},
               {"CO2, Planck-Einstein (cp row 6)", create(5, 2), false},
               {"n-heptane, cosh/sinh (cp row 27)", create(33, 1), false},
               {"R407C ideal mixture (cp row 42)", create(25, 2), true}};
  const long n = 2000000;
  std::printf("%-36s %14s %14s %14s %8s\n", "ideal-gas part", "cv calls/s", "h calls/s",
              "s calls/s", "allocs");
  for (const Case &c : cases) {
    int block = c.block;
    int rank = tpf_get_first_props_(block)->cp_rank;
    // Read after the fluids exist, so their creation is not counted. There is no warm-up call, so
    // an allocation in a first evaluation would show up.
    const long before = g_allocs;
    double cv, h, s;
    if (c.mixture) {
      // The mixture gets a quarter of the calls, 500000 instead of 2000000. PerSecond divides by
      // the count it is given, so the rates remain comparable.
      cv =
          PerSecond([&](double T) { return cpexp_helmholtz_cv_mix_id_(&T, &rank, &block); }, n / 4);
      h = PerSecond([&](double T) { return cpexp_helmholtz_h_mix_id_(&T, &rank, &block); }, n / 4);
      // Ideal-gas entropy depends on density as well as temperature, so a fixed 20.0 is passed; cv
      // and h need temperature alone.
      s = PerSecond([&](double T) { return cpexp_helmholtz_s_mix_id_(20.0, T, &rank, &block); },
                    n / 4);
    } else {
      cv = PerSecond([&](double T) { return cpexp_helmholtz_cv_(&T, &rank, &block); }, n);
      h = PerSecond([&](double T) { return cpexp_helmholtz_h_(T, rank, block); }, n);
      s = PerSecond(
          [&](double T) {
            // A local because this function takes the density by address, unlike the mixture
            // version.
            double rho = 20.0;
            return cpexp_helmholtz_s_(&rho, &T, &rank, &block);
          },
          n);
    }
    std::printf("%-36s %14.3g %14.3g %14.3g %8ld\n", c.name, cv, h, s, g_allocs - before);
  }
  // Shutdown calls run while the system still exists; it is deleted last.
  TvkCallAtEnd(0);
  TvkSignalModelUnload();
  DeleteGlobalSystem(system);
  return 0;
}
