// Benchmark: the time of the gas property calls at (p, T) (density, cp, h,
// s, mu, lambda) for a perfect gas, a semi-perfect gas (predefined air from
// the shipped data files) and a Peng-Robinson gas with the solver's cache on
// and off, and of one PNJ0002 and one PNSV341 evaluation; the ratio of each
// perfect-gas and semi-perfect-gas call to its inline closed form (the least
// any lookup by gas index can cost: for the semi-perfect gas the NASA form of
// the range in use, its coefficients read once) and of the cubic solve to the
// perfect-gas density; and the
// heap allocations made while evaluating, which must be none. Exit status 1
// when an evaluation allocated.
//
// Run from the source root (the data files are found through $TVK, set here
// to the current folder when unset): build/bench/bin/bench_pneumatics
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "libpn/gas_props.h"
#include "libpn/pneumatics.h"

#include "bench/common/alloc_counter.h"
#include "bench/common/one_processor.h"
#include "bench/common/model_text.h"

namespace {

volatile double sink = 0.0;

struct Measure {
  double nanoseconds;
  long allocations;
};

// The processor time of this thread in nanoseconds: on a shared machine the
// time the thread waits for a processor is not counted.
double ThreadNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return 1e9 * double(t.tv_sec) + double(t.tv_nsec);
}

using Form = std::function<double(double)>;

// One round of calls of f over temperatures that move slightly, as an
// integration does (or at one temperature, as the property calls of one
// evaluation pass are): processor time of the thread per call and the
// allocations made.
bool fixedState = false;
Measure Round(const Form &f, int calls) {
  const long before = g_allocs;
  const double start = ThreadNanoseconds();
  double acc = 0.0;
  for (int i = 0; i < calls; ++i) acc += f(fixedState ? 300.0 : 300.0 + 1e-3 * (i & 1023));
  const double stop = ThreadNanoseconds();
  sink = sink + acc;
  return {(stop - start) / calls, g_allocs - before};
}

constexpr int kRounds = 5;

// The best of a few rounds of each form, their rounds taken in turn, so
// that a ratio of two is taken side by side on a machine whose speed
// drifts; allocations of all rounds.
std::vector<Measure> BestOfRounds(const std::vector<const Form *> &forms, int calls) {
  std::vector<Measure> best(forms.size(), Measure{1e300, 0});
  for (int round = 0; round < kRounds; ++round) {
    for (std::size_t k = 0; k < forms.size(); ++k) {
      const Measure m = Round(*forms[k], calls);
      best[k].nanoseconds = std::min(best[k].nanoseconds, m.nanoseconds);
      best[k].allocations += m.allocations;
    }
  }
  return best;
}

Measure Run(const Form &f, int calls = 400000) { return BestOfRounds({&f}, calls)[0]; }

std::pair<Measure, Measure> RunAlternately(const Form &f, const Form &g, int calls = 400000) {
  const std::vector<Measure> best = BestOfRounds({&f, &g}, calls);
  return {best[0], best[1]};
}

// The six properties of one gas: their measures, or the forms measured.
struct Properties {
  Measure rho, cp, h, s, mu, lambda;
};
struct Forms {
  Form rho, cp, h, s, mu, lambda;
};

// The gas library's six calls for one gas at pressure p.
Forms Calls(int gas, double p) {
  auto property = [gas, p](double (*f)(double *, double *, int *)) -> Form {
    return [gas, p, f](double T) {
      double pp = p, TT = T;
      int g = gas;
      return f(&pp, &TT, &g);
    };
  };
  return {property(pn2rhopti_), property(pn2cppti_), property(pn2hpti_),
          property(pn2spti_),   property(pn2mupti_), property(pn2lampti_)};
}

Properties Measure6(const Forms &forms) {
  return {Run(forms.rho), Run(forms.cp), Run(forms.h),
          Run(forms.s),   Run(forms.mu), Run(forms.lambda)};
}

Properties Measure6(int gas, double p) { return Measure6(Calls(gas, p)); }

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
    std::printf("  %-34s %9.1f ns   x %6.2f   allocations %ld\n", name, m.nanoseconds,
                m.nanoseconds / reference, m.allocations);
  else
    std::printf("  %-34s %9.1f ns              allocations %ld\n", name, m.nanoseconds,
                m.allocations);
}

// The six rows of a gas, each with its ratio to the same row of a reference.
void Rows(const Properties &m, const Properties &reference) {
  Row("density", m.rho, reference.rho.nanoseconds);
  Row("cp", m.cp, reference.cp.nanoseconds);
  Row("h", m.h, reference.h.nanoseconds);
  Row("s", m.s, reference.s.nanoseconds);
  Row("mu", m.mu, reference.mu.nanoseconds);
  Row("lambda", m.lambda, reference.lambda.nanoseconds);
}

// The six calls of a gas against their inline forms, each pair measured
// alternately; prints the rows and returns the calls' measures.
Properties CompareRows(const Forms &calls, const Forms &inlineForms) {
  Properties m, reference;
  std::tie(m.rho, reference.rho) = RunAlternately(calls.rho, inlineForms.rho);
  std::tie(m.cp, reference.cp) = RunAlternately(calls.cp, inlineForms.cp);
  std::tie(m.h, reference.h) = RunAlternately(calls.h, inlineForms.h);
  std::tie(m.s, reference.s) = RunAlternately(calls.s, inlineForms.s);
  std::tie(m.mu, reference.mu) = RunAlternately(calls.mu, inlineForms.mu);
  std::tie(m.lambda, reference.lambda) = RunAlternately(calls.lambda, inlineForms.lambda);
  Rows(m, reference);
  return m;
}

}  // namespace

int main() {
  benchtext::ModelTextToStandardError();
  const int processor = benchpin::pinToOneProcessor();
  if (!std::getenv("TVK")) setenv("TVK", ".", 1);
  GlobalSystem *system = InitGlobalSystem(6, 47, 6, 0);
  SetGlobalSystem(system);
  try {
    DefineGas(1, 1, 1);  // perfect gas, r = 287, cp = 1004.5
    DefineGas(2, 2, 2);  // predefined air, semi perfect (data files)
    DefineGas(3, 2, 6);  // predefined air, Peng-Robinson
  } catch (const tvk::FatalExit &) {
    std::fprintf(stderr,
                 "bench_pneumatics: the gases could not be defined (is TVK the source root?)\n");
    return 2;
  }
  system->firstCall = 0;  // after the first evaluation pass: no index checks
  const double p = 5e5;

  // Inline closed forms of the perfect gas: what the calls cost at least.
  const double r = 287.0, cp = 1004.5, mu = 1.81e-5, lambda = 0.026;
  Forms inlinePerfect;
  inlinePerfect.rho = [&](double T) { return p / (r * T); };
  inlinePerfect.cp = [&](double) { return cp; };
  inlinePerfect.h = [&](double T) { return cp * T; };
  inlinePerfect.s = [&](double T) { return cp * std::log(T) - r * std::log(p); };
  inlinePerfect.mu = [&](double) { return mu; };
  inlinePerfect.lambda = [&](double) { return lambda; };

  std::printf(
      "Gas property calls at (p, T) (best of %d rounds of 400000 calls, thread processor time, "
      "on processor %d; each call alternates with its inline form)\n",
      kRounds, processor);
  std::printf("perfect gas (ratio to the inline closed form)\n");
  const Properties perfect = CompareRows(Calls(1, p), inlinePerfect);

  // Inline closed forms of the semi-perfect gas over the temperatures of the
  // runs (one range of each law): the NASA forms with the coefficients of
  // that range.
  int air = 2;
  double T0 = 300.0, *cphsSet = nullptr, *muSet = nullptr, *lambdaSet = nullptr;
  get_cphs_coeff_(&T0, &cphsSet, &air);
  get_mu_coeff_(&T0, &muSet, &air);
  get_lambda_coeff_(&T0, &lambdaSet, &air);
  const double ra = pn2ri_(&air);
  const double *c = cphsSet;
  const double m[4] = {muSet[0], muSet[1], muSet[2], muSet[3]};
  const double l[4] = {lambdaSet[0], lambdaSet[1], lambdaSet[2], lambdaSet[3]};
  Forms inlineSemi;
  inlineSemi.rho = [&](double T) { return p / (ra * T); };
  inlineSemi.cp = [&](double T) {
    return ra *
           (c[0] / (T * T) + c[1] / T + c[2] + T * (c[3] + T * (c[4] + T * (c[5] + T * c[6]))));
  };
  inlineSemi.h = [&](double T) {
    return ra *
           (-c[0] / T + c[1] * std::log(T) +
            T * (c[2] + T * (c[3] / 2 + T * (c[4] / 3 + T * (c[5] / 4 + T * c[6] / 5)))) + c[7]);
  };
  inlineSemi.s = [&](double T) {
    return ra * (-c[0] / (2 * T * T) - c[1] / T + c[2] * std::log(T) +
                 T * (c[3] + T * (c[4] / 2 + T * (c[5] / 3 + T * c[6] / 4))) + c[8]) -
           ra * std::log(p);
  };
  inlineSemi.mu = [&](double T) {
    return std::exp(m[0] * std::log(T) + m[1] / T + m[2] / (T * T) + m[3]) * 1e-7;
  };
  inlineSemi.lambda = [&](double T) {
    return std::exp(l[0] * std::log(T) + l[1] / T + l[2] / (T * T) + l[3]) * 1e-4;
  };

  std::printf("semi-perfect gas (predefined air; ratio to the inline closed form)\n");
  CompareRows(Calls(2, p), inlineSemi);

  std::printf("Peng-Robinson gas, cache on, calls at one state (ratio to the perfect-gas call)\n");
  fixedState = true;
  Rows(Measure6(3, p), perfect);
  rg2_disableCache_();
  std::printf("Peng-Robinson gas, cache off, calls at one state (ratio to the perfect-gas call)\n");
  const Properties uncached = Measure6(3, p);
  Row("density (one cubic solve)", uncached.rho, perfect.rho.nanoseconds);
  Row("cp", uncached.cp, perfect.cp.nanoseconds);
  Row("h", uncached.h, perfect.h.nanoseconds);
  Row("s", uncached.s, perfect.s.nanoseconds);

  fixedState = false;

  // Air as a mixture of its components against predefined air.
  {
    const int types[4] = {23, 28, 5, 7};
    const double moles[4] = {0.78084, 0.209476, 0.009365, 0.000319};
    int species[4];
    double fractions[4];
    for (int i = 0; i < 4; ++i) {
      DefineGas(11 + i, types[i], 2);
      species[i] = 11 + i;
      fractions[i] = moles[i] / pn2ri_(&species[i]);
    }
    int n = 4, mixture = 4;
    system->firstCall = 1;
    pn2CreateMixtureProp2_(fractions, species, nullptr, &n, &mixture);
    system->firstCall = 0;
    std::printf(
        "\nair as a mixture of N2, O2, Ar, CO2 (calls per second: mixture / predefined air)\n");
    auto rate = [&](int gas, double (*f)(double *, double *, int *)) {
      return 1e9 / Run([&, f](double T) {
                     double pp = p, TT = T;
                     int g = gas;
                     return f(&pp, &TT, &g);
                   }).nanoseconds;
    };
    auto cm = [&](int gas) {
      const Measure m = Run([&](double T) {
        double x = 0.7, pp = p, TT = T;
        int g = gas;
        return pn2cmpti_(&x, &pp, &TT, &g);
      });
      totalAllocations += m.allocations;
      return 1e9 / m.nanoseconds;
    };
    const struct {
      const char *name;
      double (*f)(double *, double *, int *);
    } calls[] = {{"density", pn2rhopti_}, {"cp", pn2cppti_}, {"h", pn2hpti_}, {"s", pn2spti_}};
    for (const auto &c : calls) {
      const double mixed = rate(4, c.f), air = rate(2, c.f);
      std::printf("  %-34s %9.3g / %9.3g   ratio %5.2f\n", c.name, mixed, air, mixed / air);
    }
    const double mixed = cm(4), air = cm(2);
    std::printf("  %-34s %9.3g / %9.3g   ratio %5.2f\n", "Cm (x = 0.7)", mixed, air, mixed / air);
    std::printf("  (allocations are counted with the rows below)\n");
  }

  // A build of ten species (registration runs once).
  {
    const int types[10] = {23, 28, 5, 7, 8, 22, 15, 12, 20, 35};
    int species[10];
    double fractions[10];
    for (int i = 0; i < 10; ++i) {
      DefineGas(21 + i, types[i], 2);
      species[i] = 21 + i;
      fractions[i] = 1.0 + i;
    }
    int n = 10, mixture = 40;
    system->firstCall = 1;
    const auto start = std::chrono::steady_clock::now();
    pn2CreateMixtureProp2_(fractions, species, nullptr, &n, &mixture);
    const auto stop = std::chrono::steady_clock::now();
    system->firstCall = 0;
    std::printf("\nten-species mixture built in %.3f ms\n",
                std::chrono::duration<double, std::milli>(stop - start).count());
  }

  // Allocations of the property calls for every kind of gas.
  {
    pn2RegisterPerfectGasProp_(1005.0, 718.0, 1.8e-5, 0.026, 50);
    std::vector<double> polynomial(18, 0.0);
    polynomial[2] = 300.0;
    polynomial[3] = 1.0;
    polynomial[4] = 287.0;
    polynomial[5] = 1.8e-5;
    polynomial[6] = 0.026;
    polynomial[7] = 200.0;
    polynomial[8] = 1500.0;
    polynomial[9] = 1000.0;
    polynomial[10] = 0.1;
    polynomial[15] = 1.0;
    pn2RegisterGasProp_(polynomial.data(), "polynomial", 51);
    std::vector<double> real = {0.0280134, 126.192, 3.3958e6, 0.0372, 100.0, 2000.0};
    std::vector<double> janaf(19, 0.0);
    janaf[2] = 200.0;
    janaf[3] = 3000.0;
    janaf[4] = 1000.0;
    janaf[5] = janaf[12] = 3.5;
    std::vector<double> transport = polynomial;
    int kind = 3, index = 52;
    pn2RegisterRealGasProp_("real", real.data(), janaf.data(), transport.data(), &kind, &index);
    sagsetuserd_(53);
    std::printf("allocations of the property calls by kind of gas\n");
    for (int gas : {50, 51, 52, 53, 4}) {
      long allocations = 0;
      for (auto f : {pn2rhopti_, pn2cppti_, pn2hpti_, pn2spti_, pn2mupti_, pn2lampti_, pn2cvpti_,
                     pn2cspti_}) {
        const Measure m = Run(
            [&, f](double T) {
              double pp = p, TT = T;
              int g = gas;
              return f(&pp, &TT, &g);
            },
            20000);
        allocations += m.allocations;
      }
      totalAllocations += allocations;
      std::printf("  gas %d: %ld\n", gas, allocations);
    }
  }

  // One evaluation of each submodel on the perfect gas.
  std::printf("submodel evaluations (perfect gas)\n");
  {
    std::vector<double> rp = {0.05, 32, 12, 0.2,  5,     1.2,  0,     293.15,
                              400,  0,  50, 3000, 1.013, 1000, 10000, 0.2};
    std::vector<int> ip = {1, 1, 1};
    double rs[7] = {}, T0 = 293.15, p0 = 0.0;
    int is[6] = {}, instance = 1, flag = 1;
    pnj0002in_(&instance, rp.data(), ip.data(), rs, is, &T0, &p0);
    const Measure jack = Run([&](double T) {
      double dT, dp, pg = 2e5, H = 50.0, q = 0.5, F, v = 0.1, x = -0.02, y, V, m, l;
      pnj0002_(&instance, &T, &dT, &pg, &dp, &H, &q, &F, &v, &x, &y, &V, &m, &l, rp.data(),
               ip.data(), rs, is, &flag);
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
      pnsv341_(&instance, o, o + 1, &T, &pP, o + 2, o + 3, &T, &pT, o + 4, o + 5, &T, &pB, o + 6,
               o + 7, &T, &pA, &current, &x, &dx, &w, &dw, o + 8, o + 9, o + 10, o + 11, o + 12,
               o + 13, o + 14, o + 15, o + 16, o + 17, o + 18, o + 19, o + 20, o + 21, o + 22,
               o + 23, o + 24, o + 25, rp.data(), ip.data(), tp, rs, is, &flag);
      return o[0] + o[7];
    });
    Row("PNSV341", valve);
  }
  std::printf("allocations while evaluating: %ld\n", totalAllocations);
  std::fflush(stdout);
  TvkCallAtEnd(0);
  DeleteGlobalSystem(system);
  return totalAllocations == 0 ? 0 : 1;
}
