// Calls per second of the thermal-hydraulic liquid laws.
//
//   bench_th_fluids [calls]
//
// For water as a degree-20 polynomial fluid (the characteristic data of
// libraries/thermal_hydraulic/data) and as a Bode-type law-2 fluid (the
// same data with water_bode.data's density law): the eight entries by
// (p, T, fluid index), and node laws on a table node read from its cache
// and refreshed on every call, each beside the same law written out as a
// plain closed form on the record's coefficients; the ratio (closed form
// calls per second over the library's: above 1 the library is slower); and
// the heap allocations of all calls (all must be 0). Each figure is the best
// of five rounds.
//
// Then, for water with the cavitation models (second model; first model with
// constant vapour pressures; first model with IAPWS-IF97 vapour-pressure
// laws of temperature): the density mixing rule per region beside the same
// rule written out, and a whole property call per model; the isentropic
// temperature from a node table beside a root solve of s = const with
// nlsolvb_, the gamma spline beside tfcompgamma_; and the build time of each
// table.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/common/alloc_counter.h"
#include "runtime/kernel/kernel.h"
#include "libraries/thermal_hydraulic/thermal_hydraulic.h"
#include "runtime/solvers/nlsolv.h"
#include "runtime/tables/grid_readers.h"
#include "bench/common/model_text.h"

namespace {

using Clock = std::chrono::steady_clock;
// The sums of the timed loops end up here. As a volatile access cannot be dropped, the compiler
// has to keep the calls whose results are summed.
volatile double g_sink = 0.0;

// The seconds are those of the fastest round, while the allocations are summed over the five
// rounds.
struct Timing {
  double seconds;
  long allocations;
};

// The best of five rounds (the machine is shared), and the allocations of
// all rounds.
template <class F>
Timing Time(long calls, F f) {
  // The counter is read before the first round and again after the last, so a single allocation in
  // any call shows in the table.
  const long before = g_allocs;
  double best = 1e300;
  for (int round = 0; round < 5; ++round) {
    const auto start = Clock::now();
    double sum = 0.0;
    for (long i = 0; i < calls; ++i) sum += f(i);
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    // Stored after the clock has been read, so the volatile access is not part of the time.
    g_sink = g_sink + sum;
  }
  return {best, g_allocs - before};
}

// Pressures and temperatures visited by the loops.
double P(long i) { return 1e6 + double(i % 997) * 2e4; }
// 15 to 75 degC in steps of 1, while P runs from 1e6 to 2.092e7 Pa. The periods 61 and 997 are
// both prime, so a pair of values comes back only after 61 * 997 = 60817 calls.
double T(long i) { return 15.0 + double(i % 61); }

// Closed forms on the record's coefficients.
double PolyVolume(const th_fluid *f, double p, double t) {
  // Offsets from the reference point of the density law, where the volume is vs0. The polynomial
  // is cubic in dp and quadratic in dT, nested so that no power has to be computed.
  const double dp = p - f->p0eos, dT = t - f->t0eos;
  return f->vs0 + dT * (f->vst + dT * f->vst2) +
         dp * (f->vsp + dT * (f->vspt + dT * f->vspt2) +
               dp * (f->vsp2 + dT * (f->vsp2t + dT * f->vsp2t2) +
                     dp * (f->vsp3 + dT * (f->vsp3t + dT * f->vsp3t2))));
}
// The derivative of PolyVolume with respect to p at constant T: the dp squared and dp cubed terms
// bring the factors 2 and 3. It must change along with PolyVolume, since the closed bulk modulus
// divides one by the other.
double PolyVolumeDp(const th_fluid *f, double p, double t) {
  const double dp = p - f->p0eos, dT = t - f->t0eos;
  return f->vsp + dT * (f->vspt + dT * f->vspt2) +
         dp * (2 * (f->vsp2 + dT * (f->vsp2t + dT * f->vsp2t2)) +
               3 * dp * (f->vsp3 + dT * (f->vsp3t + dT * f->vsp3t2)));
}
// The derivative of PolyVolume with respect to T at constant p. Each coefficient pair in dT and dT
// squared becomes a + 2 * b * dT, under the same powers of dp.
double PolyVolumeDt(const th_fluid *f, double p, double t) {
  const double dp = p - f->p0eos, dT = t - f->t0eos;
  return f->vst + 2 * f->vst2 * dT +
         dp * (f->vspt + 2 * f->vspt2 * dT +
               dp * (f->vsp2t + 2 * f->vsp2t2 * dT + dp * (f->vsp3t + 2 * f->vsp3t2 * dT)));
}
// The constant is ln 10, so the exponential is a power of ten: the polynomial gives the decimal
// logarithm of the viscosity relative to mu0. At the reference point the exponent is 0 and the
// result mu0.
double PolyMu(const th_fluid *f, double p, double t) {
  const double dp = p - f->p0eos, dT = t - f->t0eos;
  const double c1 = f->mup + dT * (f->mupt + dT * (f->mupt2 + dT * f->mupt3));
  const double c2 = f->mup2 + dT * (f->mup2t + dT * (f->mup2t2 + dT * f->mup2t3));
  const double c3 = f->mup3 + dT * (f->mup3t + dT * (f->mup3t2 + dT * f->mup3t3));
  return f->mu0 * std::exp(2.302585092994046 * (dp * (c1 + dp * (c2 + dp * c3)) +
                                                dT * (f->mut + dT * (f->mut2 + dT * f->mut3))));
}
// Measured from a reference point of its own, p0cporcs and t0cporcs, not from that of the density
// law.
double PolyCp(const th_fluid *f, double p, double t) {
  const double dp = p - f->p0cporcs, dT = t - f->t0cporcs;
  return f->cp0 + dT * (f->cpt + dT * f->cpt2) +
         dp * (f->cpp + f->cppt * dT +
               dp * (f->cpp2 + f->cpp2t * dT +
                     dp * (f->cpp3 + f->cpp3t * dT + dp * (f->cpp4 + f->cpp4t * dT))));
}
double PolyLam(const th_fluid *f, double p, double t) {
  const double dp = p - f->p0eos, dT = t - f->t0eos;
  return f->lam0 + dT * (f->lamt + dT * f->lamt2) +
         dp * (f->lamp + dT * (f->lampt + dT * f->lampt2) +
               dp * (f->lamp2 + dT * (f->lamp2t + dT * f->lamp2t2) +
                     dp * (f->lamp3 + dT * (f->lamp3t + dT * f->lamp3t2))));
}
// Measured from p0 and t0. The polynomial has no constant term, so hoffset alone is the value at
// that point.
double PolyH(const th_fluid *f, double p, double t) {
  const double dp = p - f->p0, dT = t - f->t0;
  return dT * (f->ht + dT * (f->ht2 + dT * f->ht3)) +
         dp * (f->hp + dT * (f->hpt + dT * f->hpt2) +
               dp * (f->hp2 + dT * (f->hp2t + dT * f->hp2t2) +
                     dp * (f->hp3 + dT * (f->hp3t + dT * f->hp3t2) +
                           dp * (f->hp4 + dT * (f->hp4t + dT * f->hp4t2))))) +
         f->hoffset;
}
// Needs absolute temperatures. s0 is the integral of cp / T from T0K up to the temperature, with
// cp quadratic in dT: dividing by T leaves the logarithm and the polynomial remainder of the next
// lines.
double PolyS(const th_fluid *f, double p, double t) {
  const double dp = p - f->p0, dT = t - f->t0, T0K = f->t0 + 273.15;
  const double s0 = (f->cp0 - f->cpt * T0K + f->cpt2 * T0K * T0K) * std::log((t + 273.15) / T0K) +
                    dT * (f->cpt - f->cpt2 * T0K + f->cpt2 * dT / 2);
  // The pressure part, from the relation that ds/dp at constant T is -dv/dT at constant p.
  // Integrating the powers of dp in PolyVolumeDt gives the divisors 2, 3 and 4.
  return s0 - dp * (f->vst + 2 * f->vst2 * dT) - dp * dp * (f->vspt + 2 * f->vspt2 * dT) / 2 -
         dp * dp * dp * (f->vsp2t + 2 * f->vsp2t2 * dT) / 3 -
         dp * dp * dp * dp * (f->vsp3t + 2 * f->vsp3t2 * dT) / 4 + f->soffset;
}
// The terms that the three Bode laws share. The density is N / L: N is its value at p0eos, falling
// linearly with the absolute temperature TK, and L carries the effect of the pressure offset x.
struct BodeTerms {
  double TK, N, B, Bp, x, L;
};
// At p = p0eos, x is 0, L is 1 and the volume is 1 / N. Bp is the derivative of B with respect to
// temperature. log1p keeps the digits of a small x / B, and x / B must stay above -1.
BodeTerms Bode(const th_fluid *f, double p, double t) {
  BodeTerms b;
  b.TK = t + 273.15;
  b.N = f->rhob * (1 - f->alph * b.TK);
  b.B = f->B1 + b.TK * (f->B2 + b.TK * (f->B3 + b.TK * f->B4));
  b.Bp = f->B2 + b.TK * (2 * f->B3 + 3 * f->B4 * b.TK);
  b.x = p - f->p0eos;
  b.L = 1 - f->A * std::log1p(b.x / b.B);
  return b;
}
double BodeVolume(const th_fluid *f, double p, double t) {
  const BodeTerms b = Bode(f, p, t);
  return b.L / b.N;
}
// The bulk modulus -v / (dv/dp). With v = L / N the slope is -A / ((B + x) * N), so N cancels.
double BodeBm(const th_fluid *f, double p, double t) {
  const BodeTerms b = Bode(f, p, t);
  return b.L * (b.B + b.x) / f->A;
}
double BodeAlpha(const th_fluid *f, double p, double t) {
  const BodeTerms b = Bode(f, p, t);
  // The quotient rule on N / L: -rhob * alph is the slope of N, and A * x * Bp / (B * (B + x))
  // that of L. Dividing by the density and changing the sign gives the expansion coefficient.
  const double drhodt =
      (-f->rhob * f->alph - b.N * f->A * b.x * b.Bp / (b.B * (b.B + b.x)) / b.L) / b.L;
  return -drhodt * b.L / b.N;
}

// Copies the table into a vector and frees the reader's array, which this caller owns. A count of
// 0 or less gives an empty vector, which the size check in main turns into an error.
std::vector<double> ReadVector(const std::string &path) {
  int count = 0;
  double *values = nullptr;
  rtable0d_(path.c_str(), &count, &values);
  std::vector<double> v(values, values + (count > 0 ? count : 0));
  std::free(values);
  return v;
}

// One line of the table: a library entry, which takes its arguments by address, and the closed
// form measured beside it. Both are plain function pointers, so the lambdas in the tables below
// must not capture anything.
struct Row {
  const char *name;
  double (*entry)(double *, double *, int *);
  double (*closed)(const th_fluid *, double, double);
};

// The ratio is the closed form's rate over the library's. For 1e6 calls in 0.02 s by the library
// and 0.01 s by the closed form, the rates are 5e7 and 1e8 and the ratio is 2.00. The allocations
// shown are the library's.
void Report(const char *fluid, const char *what, long calls, Timing library, Timing closed) {
  const double lib = calls / library.seconds, plain = calls / closed.seconds;
  std::printf("| %-10s | %-26s | %12.3e | %12.3e | %6.2f | %ld |\n", fluid, what, lib, plain,
              plain / lib, library.allocations);
}

// Gives an empty string when the file cannot be opened.
std::string FirstLine(const std::string &path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Times a single build, without the repeated rounds of Time.
double SecondsOf(void (*build)(int), int fi) {
  const auto start = Clock::now();
  build(fi);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The target of the direct isentropic solve.
thh_node g_target;
// Kept at namespace scope because nlsolvb_ takes a plain function, which has no other way to reach
// the node, its temperature and the entropy wanted.
double g_targetT = 0.0, g_targetEntropy = 0.0;
// g_target was set up with the address of g_targetT, so storing the trial temperature there moves
// the node to it before its entropy is read. The result is 0 where that entropy equals the target.
double EntropyResidual(const double *T) {
  g_targetT = *T;
  return g_targetEntropy - tfsnode_(&g_target);
}

void ReportBuild(const char *what, double seconds) {
  std::printf("| %-46s | %10.3f |\n", what, seconds);
}

}  // namespace

int main(int argc, char **argv) {
  benchtext::ModelTextToStandardError();
  const long calls = argc > 1 ? std::atol(argv[1]) : 1000000;
  // Text that is not a number gives 0 in atol and so ends here too. A positive count also keeps
  // the rates from being 0 / 0.
  if (calls <= 0) {
    std::fprintf(stderr, "usage: bench_th_fluids [calls > 0]\n");
    return 2;
  }
  GlobalSystem *system = InitGlobalSystem(2, 4, 2, 0);
  SetGlobalSystem(system);
  ValidateRuntype(8);
  const std::string data = std::string(TVK_SOURCE_DIR) + "/libraries/thermal_hydraulic/data/";
  std::vector<double> water = ReadVector(data + "water_characteristic.data");
  // The registration gets a bare pointer without a length, so the number of values is checked
  // first. A file that could not be read gives an empty vector and fails here as well.
  if (water.size() != 71) {
    std::fprintf(stderr, "cannot read the water data set\n");
    return 1;
  }
  // The third argument is the fluid index used from here on. Fluid 1 keeps the polynomial laws;
  // fluid 2 starts from the same data and gets its Bode density law below.
  RegisterThFluidProp_(water.data(), "water", 1, 0);
  RegisterThFluidProp_(water.data(), "water", 2, 0);
  {
    std::ifstream in(data + "water_bode.data");
    std::vector<double> point, law, cp;
    // Each line starts with a key and goes on with numbers for that key's vector. Lines with
    // another key are skipped, and a key that occurs twice makes its vector too long for the check
    // below.
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string key;
      words >> key;
      std::vector<double> *into = key == "point" ? &point
                                  : key == "law" ? &law
                                  : key == "cp"  ? &cp
                                                 : nullptr;
      for (double v; into && words >> v;) into->push_back(v);
    }
    int two = 2, cporcs = 1, visctype = 1, viscdata = 0, lamdata = 0, bdftype = 2;
    // The sizes come first in the condition, because the registration is given pointers alone and
    // could not notice a short vector.
    if (point.size() != 6 || law.size() != 7 || cp.size() != 3 ||
        RegisterThFluidBdProp_(&two, "water", point.data(), law.data(), cp.data(), &cporcs,
                               &visctype, &viscdata, "", &lamdata, "", &bdftype) != 0) {
      std::fprintf(stderr, "cannot register the Bode-type water\n");
      return 1;
    }
  }
  std::printf("calls per second, %ld calls each\n\n", calls);
  std::printf(
      "| fluid      | law                        |  library /s  | closed form /s | ratio | "
      "allocations |\n");
  std::printf("|---|---|---|---|---|---|\n");
  const Row polynomialRows[] = {
      {"tfvspti_", tfvspti_, PolyVolume},
      {"tfbmpti_", tfbmpti_,
       [](const th_fluid *f, double p, double t) {
         return -PolyVolume(f, p, t) / PolyVolumeDp(f, p, t);
       }},
      {"tfalphapti_", tfalphapti_,
       [](const th_fluid *f, double p, double t) {
         return PolyVolumeDt(f, p, t) / PolyVolume(f, p, t);
       }},
      {"tfmupti_", tfmupti_, PolyMu},
      {"tfcppti_", tfcppti_, PolyCp},
      {"tflampti_", tflampti_, PolyLam},
      {"tfhpti_", tfhpti_, PolyH},
      {"tfspti_", tfspti_, PolyS},
  };
  // The three laws that follow from the density law, the part in which fluid 2 differs from fluid
  // 1.
  const Row bodeRows[] = {
      {"tfvspti_", tfvspti_, BodeVolume},
      {"tfbmpti_", tfbmpti_, BodeBm},
      {"tfalphapti_", tfalphapti_, BodeAlpha},
  };
  // The counts must match the lengths of the two row arrays, since the pointers do not carry them.
  struct Set {
    const char *name;
    int fi;
    const Row *rows;
    int count;
  } sets[] = {{"degree 20", 1, polynomialRows, 8}, {"Bode 2", 2, bodeRows, 3}};
  for (const Set &set : sets) {
    int fi = set.fi;
    const th_fluid *f = tfgetfluid_(&fi);
    for (int r = 0; r < set.count; ++r) {
      const Row &row = set.rows[r];
      // The entry needs addresses, so the values go through locals. Both loops work out P(i) and
      // T(i) for each call, so that cost is in both times.
      const Timing lib = Time(calls, [&](long i) {
        double p = P(i), t = T(i);
        return row.entry(&p, &t, &fi);
      });
      const Timing closed = Time(calls, [&](long i) { return row.closed(f, P(i), T(i)); });
      Report(set.name, row.name, calls, lib, closed);
    }
    // A table node: cached reads, and a refresh on every call.
    double p = 2e6, t = 40.0, xg = 0, xu = 0, id = -1;
    // The id starts at -1 and is filled in by the registration, which also ties the node to the
    // addresses of p and t: changing these variables later changes the state of the node.
    int kind = 1, expected = -1, xuinit = 1, status = 0;
    tfregisternode2f_(&p, &t, &xg, &xu, &fi, &kind, &id, &expected, &xuinit, &status);
    thh_node *node = tfgetnode_(&id);
    // p and t stay as they are here, so this is the price of a bare read. The closed form beside
    // it is still evaluated at changing states, and a ratio far below 1 is to be expected.
    const Timing cached = Time(calls, [&](long) { return tfrhonode_(node); });
    const Timing plainRho = Time(calls, [&](long i) {
      return set.fi == 1 ? 1.0 / PolyVolume(f, P(i), T(i)) : 1.0 / BodeVolume(f, P(i), T(i));
    });
    Report(set.name, "tfrhonode_ cached", calls, cached, plainRho);
    // New values are written through the node's own variables, then tfcheckcompfp_ brings the node
    // up to date before the density is read. Without that call the loop would not measure a
    // refresh.
    const Timing refreshed = Time(calls, [&](long i) {
      p = P(i);
      t = T(i);
      tfcheckcompfp_(node);
      return tfrhonode_(node);
    });
    Report(set.name, "tfrhonode_ refreshed", calls, refreshed, plainRho);
    if (set.fi == 1) {
      const Timing cachedH = Time(calls, [&](long) { return tfhnode_(node); });
      Report(set.name, "tfhnode_ cached", calls, cachedH,
             Time(calls, [&](long i) { return PolyH(f, P(i), T(i)); }));
    }
  }
  // Water with the cavitation models.
  RegisterThFluidProp_(water.data(), "water", 3, 1);
  // Fluids 3, 4 and 5 have the same liquid data and the cavitation models 1, 2 and 3: the model
  // number is the index less 2.
  RegisterThFluidProp_(water.data(), "water", 4, 2);
  RegisterThFluidProp_(water.data(), "water", 5, 3);
  for (int fi : {3, 4, 5}) {
    // One reference state for the three fluids, 101300 Pa and 20 degC, passed by address like the
    // other arguments.
    double pref = 101300.0, tref = 20.0, zero = 0.0;
    setReferenceState_(&pref, &tref, &zero, &zero, &fi);
  }
  {
    // Just fluid 5 gets laws of temperature. The high one is passed as the text of an expression,
    // the first line of its file, and the low one as the path of a data file.
    int five = 5;
    const std::string high = FirstLine(data + "water_pvaph.expr");
    const std::string low = data + "water_pvapl.data";
    if (thh_set_pvap_laws_(high.c_str(), low.c_str(), &five) != 0) {
      std::fprintf(stderr, "cannot install the vapour-pressure laws\n");
      return 1;
    }
  }
  std::printf("\n| model | region | library /s | closed form /s | ratio | allocations |\n");
  std::printf("|---|---|---|---|---|---|\n");
  struct Region {
    const char *name;
    double p;
  };
  // One pressure for each branch of the mixing rule written out below, from above psat down to
  // below pvapl.
  const Region regions[] = {{"dissolved (2e8 Pa)", 2e8 + 1e6},
                            {"gas release (1e5 Pa)", 1e5},
                            {"vaporisation (1500 Pa)", 1500.0},
                            {"vapour (500 Pa)", 500.0}};
  for (int fi : {3, 4}) {
    const th_fluid *f = tfgetfluid_(&fi);
    const char *model = fi == 3 ? "scavtype 1" : "scavtype 2";
    for (const Region &region : regions) {
      // The dissolved region is timed for the second model alone, so fluid 3 gives three rows and
      // fluid 4 gives four.
      if (fi == 3 && region.p > 1e8) continue;
      double p = region.p, t = 20.0;
      thh_node node;
      tfnodepti_(&node, &p, &t, &fi);
      // The liquid density is taken once, at the pressure of the region, and handed to both loops,
      // so the mixing rule is timed without the liquid law.
      const double rl = tfrholiqonlynode_(&node);
      const double xg = *node.xg;
      const Timing lib = Time(calls, [&](long i) {
        // Changes the pressure by at most 6 parts in 1e9, for 1500 Pa by 9e-6 Pa. That stays
        // within the region, yet the argument is not the same in successive calls.
        p = region.p * (1.0 + 1e-9 * double(i % 7));
        return fi == 3 ? rbtfrhocavnode_(&node, rl) : tfrhocavnode_(&node, rl);
      });
      // The first model's rule of the region, with theta and phi written out.
      const Timing closed = Time(calls, [&](long i) {
        const double pp = region.p * (1.0 + 1e-9 * double(i % 7)), TK = 293.15;
        // Gas and vapour densities, scaled from 273.15 K to TK and from their reference pressures,
        // 101300 Pa and pvaph, by a power of the pressure ratio.
        const double rg = f->rhoair * 273.15 / TK * std::pow(pp / 101300.0, f->rgamma);
        const double rv = f->rhovap * 273.15 / TK * std::pow(pp / f->pvaph, f->rgamma);
        if (pp >= f->psat) return rl / (1.0 - xg);
        if (pp >= f->pvaph) {
          // x runs from 0 at pvaph to 1 at psat. theta is the share of the gas that is free: 1 at
          // x = 0, 0 at x = 1, and at x = 0.5 it is 16 / 32 = 0.5. With theta at 0 the density is
          // rl / (1 - xg), so the rule joins the branch above without a jump.
          const double x = (pp - f->pvaph) / (f->psat - f->pvaph), y = 1.0 - x;
          const double theta = (1 + x * (5 + x * (15 + x * (35 + 70 * x)))) * y * y * y * y * y;
          return 1.0 / ((1.0 - xg) / rl + xg * theta / rg);
        }
        if (pp > f->pvapl) {
          // The same polynomial between the two vapour pressures, now for the share of the liquid
          // that has turned to vapour. phi is 0 at pvaph, where the branch above ends with its gas
          // all free, and 1 at pvapl, where the last branch begins.
          const double x = (pp - f->pvapl) / (f->pvaph - f->pvapl), y = 1.0 - x;
          const double phi = (1 + x * (5 + x * (15 + x * (35 + 70 * x)))) * y * y * y * y * y;
          return 1.0 / ((1.0 - xg) * ((1.0 - phi) / rl + phi / rv) + xg / rg);
        }
        // No liquid is left: gas and vapour share the volume, which is the branch above with phi =
        // 1.
        return 1.0 / (xg / rg + (1.0 - xg) / rv);
      });
      Report(model, region.name, calls, lib, closed);
    }
  }
  // A whole density call by (p, T, fluid) per model, vapour-pressure laws
  // included for scavtype 3 (the closed form: the liquid volume alone).
  const th_fluid *liquid = tfgetfluid_(&sets[0].fi);
  for (int fi : {3, 4, 5}) {
    const char *name = fi == 3   ? "tfrhopti_ scavtype 1"
                       : fi == 4 ? "tfrhopti_ scavtype 2"
                                 : "tfrhopti_ scavtype 3";
    const Timing lib = Time(calls, [&](long i) {
      // 2e3 to 9.8e4 Pa, below the reference pressure of 101300 Pa, with temperatures from 15 to
      // 75 degC.
      double p = 2e3 + double(i % 97) * 1e3, t = T(i);
      return tfrhopti_(&p, &t, &fi);
    });
    const Timing closed = Time(
        calls, [&](long i) { return 1.0 / PolyVolume(liquid, 2e3 + double(i % 97) * 1e3, T(i)); });
    Report("water", name, calls, lib, closed);
  }

  // Tables against what they replace, on a node of water at (2e6 Pa, 30 degC).
  std::printf("\n| table | lookups /s | direct /s | speed-up | allocations |\n");
  std::printf("|---|---|---|---|---|\n");
  {
    int fi = 1;
    double p = 2e6, t = 30.0, xg = 0, xu = 0, id = -1;
    int kind = 1, expected = -1, xuinit = 1, status = 0;
    tfregisternode2f_(&p, &t, &xg, &xu, &fi, &kind, &id, &expected, &xuinit, &status);
    thh_node *node = tfgetnode_(&id);
    // A twentieth of the calls, as each direct solve evaluates the entropy several times: 1000000
    // calls become 50000. At least one is kept, so that 19 calls do not become 0.
    const long fewer = calls / 20 > 0 ? calls / 20 : 1;
    // Only the pressure moves, from 1e6 to 4.084e7 Pa, through the variable the node was
    // registered with.
    const Timing table = Time(fewer, [&](long i) {
      p = 1e6 + double(i % 997) * 4e4;
      return tftsnode_(node);
    });
    double tp = 2e6, tt = 30.0;
    tfnodepti_(&g_target, &tp, &g_targetT, &fi);
    // The temperature is set after the node has been tied to the variable and before the target
    // entropy is read, so the target is that of 2e6 Pa and 30 degC. The loop below then changes tp
    // and must not run first.
    g_targetT = 30.0;
    g_targetEntropy = tfsnode_(&g_target);
    (void)tt;
    const Timing direct = Time(fewer, [&](long i) {
      tp = 1e6 + double(i % 997) * 4e4;
      // A bracket of 5 degrees on either side of the start value. The residuals at its ends depend
      // on the pressure, so they are worked out for each solve and count in the direct time.
      const double a = 25.0, b = 35.0;
      double x = 30.0, fa = EntropyResidual(&a), fb = EntropyResidual(&b);
      int maxit = 1000, ok = 0;
      nlsolvb_(&a, &x, &b, &fa, &fb, EntropyResidual, &maxit, &ok);
      return x;
    });
    std::printf("| %-40s | %10.3e | %10.3e | %8.1f | %ld |\n", "tftsnode_ vs s = const by nlsolvb_",
                fewer / table.seconds, fewer / direct.seconds, direct.seconds / table.seconds,
                table.allocations);
    int one = 1;
    // The spline has to exist before tfgammasplnode_ reads it. Its build is left out of the lookup
    // time.
    tfcreate_gamma_spline_(&one);
    thh_node gammaNode;
    double gp = 2e6, gt = 30.0, gxg = tfgetfluid_(&one)->xmair, gxu = 0.0;
    // The node is tied to gp, which both loops then change to move its pressure.
    tfnodeptix_(&gammaNode, &gp, &gt, &one, &gxg, &gxu);
    const Timing spline = Time(calls, [&](long i) {
      gp = 1e6 + double(i % 997) * 4e4;
      return tfgammasplnode_(&gammaNode);
    });
    const Timing compute = Time(calls, [&](long i) {
      gp = 1e6 + double(i % 997) * 4e4;
      // tfcompgamma_ takes the bulk modulus as an input, so computing it belongs to the direct
      // way's cost.
      double K = tfbm2node_(&gammaNode);
      return tfcompgamma_(&gammaNode, &K);
    });
    // The speed-up is direct time over table time, so above 1 the table is faster, the reverse of
    // the ratio in the tables above.
    std::printf("| %-40s | %10.3e | %10.3e | %8.1f | %ld |\n", "tfgammasplnode_ vs tfcompgamma_",
                calls / spline.seconds, calls / compute.seconds, compute.seconds / spline.seconds,
                spline.allocations);
  }

  std::printf("\n| table built | seconds |\n|---|---|\n");
  ReportBuild("isentropic temperature, fluid (20 x 20 x 20)",
              SecondsOf([](int fi) { tfcreate_isentropic_temp_(&fi); }, 1));
  ReportBuild("isentropic temperature, fluid, scavtype 3",
              SecondsOf([](int fi) { tfcreate_isentropic_temp_(&fi); }, 5));
  ReportBuild("isentropic temperature, node, scavtype 2, aeropt 3",
              SecondsOf(
                  [](int fi) {
                    th_fluid *f = tfgetfluid_(&fi);
                    // Set before the registration, so that the node is registered with this
                    // setting. It stays on fluid 4 until the next entry replaces it.
                    f->aeropt = 3;
                    double p = 2e6, t = 30.0, xg = 5e-4, xu = 2e-4, id = -1;
                    int kind = 1, expected = -1, xuinit = 2, status = 0;
                    tfregisternode2f_(&p, &t, &xg, &xu, &fi, &kind, &id, &expected, &xuinit,
                                      &status);
                  },
                  4));
  ReportBuild("gamma (50 x 50), scavtype 2", SecondsOf(
                                                 [](int fi) {
                                                   // Puts another option in the place of the 3 left by
                                                   // the entry before, ahead of the spline's build.
                                                   tfgetfluid_(&fi)->aeropt = 1;
                                                   tfcreate_gamma_spline_(&fi);
                                                 },
                                                 4));
  ReportBuild("pressure against density (5000 points)", SecondsOf(
                                                            [](int fi) {
                                                              th_fluid *f = tfgetfluid_(&fi);
                                                              // The mode is changed on the shared record of fluid
                                                              // 4. This is the last use of that fluid, so no other
                                                              // measurement sees it.
                                                              f->thh_mode = 3;
                                                              double p = 1e6, t = 30.0;
                                                              tf_create_iso_patrho_(&p, &t, &fi);
                                                            },
                                                            4));

  // The end call may leave by throwing FatalExit. It is caught so that the system is still deleted
  // and the program returns 0.
  try {
    TvkCallAtEnd(0);
  } catch (const tvk::FatalExit &) {
  }
  DeleteGlobalSystem(system);
  return 0;
}
