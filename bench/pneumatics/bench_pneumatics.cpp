// Benchmark: the time of the gas property calls at (p, T) (density, cp, h,
// s, mu, lambda) for a perfect gas, a semi-perfect gas (predefined air from
// the shipped data files) and a Peng-Robinson gas with the solver's cache on
// and off, and of one PNJ0002 and one PNSV341 evaluation; the ratio of each
// perfect-gas call to its inline closed form (the least any lookup by gas
// index can cost) and of the cubic solve to the perfect-gas density; and the
// heap allocations made while evaluating, which must be none. Exit status 1
// when an evaluation allocated.
//
// Run from the source root (the data files are found through $TVK, set here
// to the current folder when unset): build/bench/bin/bench_pneumatics
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "libpn/gas_props.h"
#include "libpn/pneumatics.h"

#include "../common/alloc_counter.h"

namespace {

volatile double sink = 0.0;

struct Measure {
  double nanoseconds;
  long allocations;
};

// Runs f over temperatures that move slightly, as an integration does (or at
// one temperature, as the property calls of one evaluation pass are), and
// keeps the best of a few rounds.
bool fixedState = false;
Measure Run(const std::function<double(double)> &f, int calls = 400000) {
  double best = 1e300;
  long allocations = 0;
  for (int round = 0; round < 5; ++round) {
    const long before = g_allocs;
    const auto start = std::chrono::steady_clock::now();
    double acc = 0.0;
    for (int i = 0; i < calls; ++i) acc += f(fixedState ? 300.0 : 300.0 + 1e-3 * (i & 1023));
    const auto stop = std::chrono::steady_clock::now();
    sink = sink + acc;
    allocations += g_allocs - before;
    best = std::min(best, std::chrono::duration<double, std::nano>(stop - start).count() / calls);
  }
  return {best, allocations};
}

// The six properties of one gas.
struct Properties {
  Measure rho, cp, h, s, mu, lambda;
};

Properties Measure6(int gas, double p) {
  Properties m;
  auto property = [&](double (*f)(double *, double *, int *)) {
    return Run([&, f](double T) {
      double pp = p, TT = T;
      int g = gas;
      return f(&pp, &TT, &g);
    });
  };
  m.rho = property(pn2rhopti_);
  m.cp = property(pn2cppti_);
  m.h = property(pn2hpti_);
  m.s = property(pn2spti_);
  m.mu = property(pn2mupti_);
  m.lambda = property(pn2lampti_);
  return m;
}

void DefineGas(int index, int fluid, int properties) {
  std::vector<double> rp = {1004.5, 717.5, 1.4, 287.0, 0.0181, 0.026, 28.97, 293.15};
  std::vector<int> ip = {index, fluid, properties, 2};
  char none[] = "none", name[] = "bench air";
  char *tp[] = {none, none, none, none, name};
  int instance = index;
  pngd00prein_(&instance, rp.data(), ip.data(), tp);
}

long totalAllocations = 0;

void Row(const char *name, const Measure &m, double reference = 0.0) {
  totalAllocations += m.allocations;
  if (reference > 0.0)
    std::printf("  %-34s %9.1f ns   x %6.2f   allocations %ld\n", name, m.nanoseconds, m.nanoseconds / reference,
                m.allocations);
  else
    std::printf("  %-34s %9.1f ns              allocations %ld\n", name, m.nanoseconds, m.allocations);
}

}  // namespace

int main() {
  if (!std::getenv("TVK")) setenv("TVK", ".", 1);
  GlobalSystem *system = InitGlobalSystem(6, 47, 6, 0);
  SetGlobalSystem(system);
  try {
    DefineGas(1, 1, 1);   // perfect gas, r = 287, cp = 1004.5
    DefineGas(2, 2, 2);   // predefined air, semi perfect (data files)
    DefineGas(3, 2, 6);   // predefined air, Peng-Robinson
  } catch (const tvk::FatalExit &) {
    std::fprintf(stderr, "bench_pneumatics: the gases could not be defined (is TVK the source root?)\n");
    return 2;
  }
  system->firstCall = 0;  // after the first evaluation pass: no index checks
  const double p = 5e5;

  // Inline closed forms of the perfect gas: what the calls cost at least.
  const double r = 287.0, cp = 1004.5, mu = 1.81e-5, lambda = 0.026;
  const Measure inlineRho = Run([&](double T) { return p / (r * T); });
  const Measure inlineCp = Run([&](double) { return cp; });
  const Measure inlineH = Run([&](double T) { return cp * T; });
  const Measure inlineS = Run([&](double T) { return cp * std::log(T) - r * std::log(p); });
  const Measure inlineMu = Run([&](double) { return mu; });
  const Measure inlineLambda = Run([&](double) { return lambda; });

  std::printf("Gas property calls at (p, T) (best of 5 rounds of 400000 calls)\n");
  std::printf("perfect gas (ratio to the inline closed form)\n");
  const Properties perfect = Measure6(1, p);
  Row("density", perfect.rho, inlineRho.nanoseconds);
  Row("cp", perfect.cp, inlineCp.nanoseconds);
  Row("h", perfect.h, inlineH.nanoseconds);
  Row("s", perfect.s, inlineS.nanoseconds);
  Row("mu", perfect.mu, inlineMu.nanoseconds);
  Row("lambda", perfect.lambda, inlineLambda.nanoseconds);

  std::printf("semi-perfect gas (predefined air; ratio to the perfect-gas call)\n");
  const Properties semi = Measure6(2, p);
  Row("density", semi.rho, perfect.rho.nanoseconds);
  Row("cp", semi.cp, perfect.cp.nanoseconds);
  Row("h", semi.h, perfect.h.nanoseconds);
  Row("s", semi.s, perfect.s.nanoseconds);
  Row("mu", semi.mu, perfect.mu.nanoseconds);
  Row("lambda", semi.lambda, perfect.lambda.nanoseconds);

  std::printf("Peng-Robinson gas, cache on, calls at one state (ratio to the perfect-gas call)\n");
  fixedState = true;
  const Properties cached = Measure6(3, p);
  Row("density", cached.rho, perfect.rho.nanoseconds);
  Row("cp", cached.cp, perfect.cp.nanoseconds);
  Row("h", cached.h, perfect.h.nanoseconds);
  Row("s", cached.s, perfect.s.nanoseconds);
  Row("mu", cached.mu, perfect.mu.nanoseconds);
  Row("lambda", cached.lambda, perfect.lambda.nanoseconds);
  rg2_disableCache_();
  std::printf("Peng-Robinson gas, cache off, calls at one state (ratio to the perfect-gas call)\n");
  const Properties uncached = Measure6(3, p);
  Row("density (one cubic solve)", uncached.rho, perfect.rho.nanoseconds);
  Row("cp", uncached.cp, perfect.cp.nanoseconds);
  Row("h", uncached.h, perfect.h.nanoseconds);
  Row("s", uncached.s, perfect.s.nanoseconds);

  fixedState = false;
  // One evaluation of each submodel on the perfect gas.
  std::printf("submodel evaluations (perfect gas)\n");
  {
    std::vector<double> rp = {0.05, 32, 12, 0.2, 5, 1.2, 0, 293.15, 400, 0, 50, 3000, 1.013, 1000, 10000, 0.2};
    std::vector<int> ip = {1, 1, 1};
    double rs[7] = {}, unused = 0.0;
    int is[6] = {}, instance = 1, flag = 1;
    pnj0002in_(&instance, rp.data(), ip.data(), rs, is, &unused, &unused);
    const Measure jack = Run([&](double T) {
      double dT, dp, pg = 2e5, H = 50.0, q = 0.5, F, v = 0.1, x = -0.02, y, V, m, l;
      pnj0002_(&instance, &T, &dT, &pg, &dp, &H, &q, &F, &v, &x, &y, &V, &m, &l, rp.data(), ip.data(), rs, is,
               &flag);
      return dp + dT + F;
    });
    Row("PNJ0002", jack);
  }
  {
    std::vector<double> rp = {10, 0.7, 10, 0.7, 10, 0.7, 10, 0.7, 0, 0.7, 0, 0.7, 10, 80, 0.7};
    std::vector<int> ip = {1, 2};
    std::string openings[6] = {"x", "-x", "-x", "x", "0", "0"};
    char *tp[6];
    for (int j = 0; j < 6; ++j) tp[j] = openings[j].data();
    double rs[25] = {}, x = 0.4, w = 0.0;
    int is[14] = {}, instance = 1, flag = 1;
    pnsv341in_(&instance, rp.data(), ip.data(), tp, rs, is, &x, &w);
    double out[40] = {};
    const Measure valve = Run([&](double T) {
      double pP = 5e5, pT = 0.0, pB = 1e5, pA = 2e5, current = 4.0, dx, dw;
      double *o = out;
      pnsv341_(&instance, o, o + 1, &T, &pP, o + 2, o + 3, &T, &pT, o + 4, o + 5, &T, &pB, o + 6, o + 7, &T, &pA,
               &current, &x, &dx, &w, &dw, o + 8, o + 9, o + 10, o + 11, o + 12, o + 13, o + 14, o + 15, o + 16,
               o + 17, o + 18, o + 19, o + 20, o + 21, o + 22, o + 23, o + 24, o + 25, rp.data(), ip.data(), tp, rs,
               is, &flag);
      return o[0] + o[7];
    });
    Row("PNSV341", valve);
  }
  std::printf("allocations while evaluating: %ld\n", totalAllocations);
  TvkCallAtEnd(0);
  DeleteGlobalSystem(system);
  return totalAllocations == 0 ? 0 : 1;
}
