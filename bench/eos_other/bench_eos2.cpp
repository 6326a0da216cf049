// Speed of the MBWR and Peng-Robinson equations:
// - MBWR R134a (slot 3): p, dp/dv and d2p/dv2 at new random states and the
//   saturation state at T (curves plus one correction), against the same
//   equation in its 50-term Helmholtz form (slot 5) on the same states;
// - Peng-Robinson water (rank 5): the (p, T) inversion against the closed
//   form of the cubic's root (Cardano) at the same states.
// No evaluation may allocate.
//
//   bench_eos2 [--rounds N]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/common/alloc_counter.h"
#include "runtime/kernel/kernel.h"
#include "libraries/two_phase/helmholtz/helm_inversion.h"
#include "libraries/two_phase/helmholtz/helmholtz.h"
#include "libraries/two_phase/models/mbwr.h"
#include "libraries/two_phase/models/peng_robinson.h"
#include "libraries/two_phase/tpf_catalogue_data.h"
#include "libraries/two_phase/tpf_registry.h"
#include "bench/common/model_text.h"

namespace {

volatile double gSink;

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The first block of a bound instance of the variant with that code and
// rank (binding sets up the saturation curves of its table).
int BoundBlock(int code, int rank) {
  for (int row = 0; row < tpf::kBuiltinRows; ++row) {
    const int n = int(tpf::kFluidInfo[row][0]);
    for (int v = 0; v < tpf::kVariantCount[row]; ++v) {
      const double *p = &tpf::kFluidInfo[row][2 * n + 4 + 19 * v];
      if (int(p[0]) != code || int(p[1]) != rank || !tpf::kVariantAvailable[row][v]) continue;
      int number = row + 1, tag = 100 * code + rank, variant = v + 1, submodel = 1;
      int instance = tpftvk_props_init_2_(&number, &tag, &variant, &submodel);
      int r = row, state = 1, flag = 0, library = 0;
      double aux = 0, T = 300;
      if (tpf_load_init2_(&r, &instance, &aux, &T, &state, &flag, &library) != 0) return -1;
      return tpf_get_first_fluid_()[instance].first_block;
    }
  }
  return -1;
}

// Calls per second of f over the states, best of `rounds`, after one
// warm-up call (first-use records); allocations during the timed calls.
template <class F>
double Rate(int rounds, size_t n, F f, long *allocs) {
  double best = 1e300;
  gSink = f(0);
  const long before = g_allocs;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += f(i);
    gSink = sum;
    best = std::min(best, Seconds(t0));
  }
  *allocs = g_allocs - before;
  return double(n) / best;
}

// The cubic's root in the translated volume at (p, T) on the given side,
// by Cardano's formula (trigonometric form with three real roots).
double CardanoVolume(const tpf_props_block &b, double p, double T, bool liquid) {
  const double R = double(b.R_spec), a = b.pr_a, bb = b.pr_b;
  const double m = 1 + b.pr_kappa * (1 - std::sqrt(T / b.T_c)), A = a * m * m, RT = R * T;
  const double c2 = (p * bb - RT) / p, c1 = (A - 3 * p * bb * bb - 2 * bb * RT) / p,
               c0 = (p * bb * bb * bb + RT * bb * bb - A * bb) / p;
  const double q = (3 * c1 - c2 * c2) / 9, r = (9 * c2 * c1 - 27 * c0 - 2 * c2 * c2 * c2) / 54;
  const double disc = q * q * q + r * r;
  double v;
  if (disc > 0) {
    const double s = std::sqrt(disc);
    v = std::cbrt(r + s) + std::cbrt(r - s) - c2 / 3;
  } else {
    const double theta = std::acos(r / std::sqrt(-q * q * q)), k = 2 * std::sqrt(-q);
    const double v0 = k * std::cos(theta / 3) - c2 / 3;
    const double v2 = k * std::cos((theta + 4 * M_PI) / 3) - c2 / 3;
    const double v1 = k * std::cos((theta + 2 * M_PI) / 3) - c2 / 3;
    v = liquid ? std::min(v1, v2) : v0;
  }
  return v - b.pr_c;
}

// The same root polished by Newton passes on the cubic in extended precision.
double PolishedVolume(const tpf_props_block &b, double p, double T, bool liquid) {
  const long double R = b.R_spec, a = b.pr_a, bb = b.pr_b;
  const long double m = 1 + b.pr_kappa * (1 - std::sqrt(T / b.T_c)), A = a * m * m, RT = R * T;
  const long double c2 = (p * bb - RT) / p, c1 = (A - 3 * p * bb * bb - 2 * bb * RT) / p,
                    c0 = (p * bb * bb * bb + RT * bb * bb - A * bb) / p;
  long double v = CardanoVolume(b, p, T, liquid) + b.pr_c;
  for (int i = 0; i < 4; ++i) v -= (((v + c2) * v + c1) * v + c0) / ((3 * v + 2 * c2) * v + c1);
  return double(v - b.pr_c);
}

}  // namespace

int main(int argc, char **argv) {
  benchtext::ModelTextToStandardError();
  int rounds = 3;
  for (int i = 1; i + 1 < argc; ++i)
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
  GlobalSystem *system = InitGlobalSystem(1, 1, 1, 0);
  SetGlobalSystem(system);
  tpf_common_start_();
  init_eos_();

  // MBWR slot 3 and the Helmholtz slot 5: the same R134a equation.
  int mSlot = 3, hSlot = 5;
  int mBlock = BoundBlock(1, mSlot), hBlock = BoundBlock(3, hSlot);
  if (mBlock < 0 || hBlock < 0) return 2;

  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> rhoD(1, 1400), TD(250, 450), TsD(175, 365);
  const size_t n = 200000, nSat = 20000;
  std::vector<double> rho(n), T(n), Ts(nSat);
  for (size_t i = 0; i < n; ++i) {
    rho[i] = rhoD(gen);
    T[i] = TD(gen);
  }
  for (double &t : Ts) t = TsD(gen);

  std::printf("%-28s %14s %14s %8s %8s\n", "quantity", "MBWR/s", "Helmholtz/s", "ratio", "allocs");
  auto row = [&](const char *name, auto mbwr, auto helm, size_t count) {
    long a1, a2;
    const double r1 = Rate(rounds, count, mbwr, &a1), r2 = Rate(rounds, count, helm, &a2);
    std::printf("%-28s %14.0f %14.0f %8.2f %8ld\n", name, r1, r2, r1 / r2, a1 + a2);
  };
  row(
      "p", [&](size_t i) { return mbwrx_pressure_(&rho[i], &T[i], &mSlot, &mBlock); },
      [&](size_t i) { return helmholtz_pressure_(&rho[i], &T[i], &hSlot, &hBlock); }, n);
  row(
      "dp/dv", [&](size_t i) { return mbwrx_dpdv_(&rho[i], &T[i], &mSlot, &mBlock); },
      [&](size_t i) { return helmholtz_dpdv_(&rho[i], &T[i], &hSlot, &hBlock); }, n);
  row(
      "d2p/dv2", [&](size_t i) { return mbwrx_d2pdv2_(&rho[i], &T[i], &mSlot, &mBlock); },
      [&](size_t i) { return helmholtz_d2pdv2_(&rho[i], &T[i], &hSlot, &hBlock); }, n);
  row(
      "saturation at T",
      [&](size_t i) {
        double vV, vL, p;
        mbwrx_sat3_t_(&Ts[i], &vV, &vL, &p, &mSlot, &mBlock);
        return p;
      },
      [&](size_t i) {
        double rV, rL, p;
        helmholtz_sat3_t_(&Ts[i], &rV, &rL, &p, &hSlot, &hBlock);
        return p;
      },
      nSat);

  // Peng-Robinson water: (p, T) inversion against Cardano on both sides.
  int rank = 5, pBlock = BoundBlock(5, rank);
  if (pBlock < 0) return 2;
  const tpf_props_block &pb = *tpf_get_first_props_(pBlock);
  std::vector<double> pp(n), pT(n);
  std::vector<char> liquid(n);
  std::uniform_real_distribution<double> TpD(300, 600), fD(0.2, 3);
  for (size_t i = 0; i < n; ++i) {
    pT[i] = TpD(gen);
    double vV, vL, ps;
    peng_robinson_sat3_t_(&pT[i], &vV, &vL, &ps, &rank, &pBlock);
    const double f = fD(gen);
    pp[i] = f * ps;
    liquid[i] = f > 1;
  }
  // Both against the polished root: the closed form in double precision
  // loses digits on the liquid root at low pressure (cancellation of its
  // terms against c2/3, of the order of the vapour's volume).
  double worstNewton = 0, worstCardano = 0;
  for (size_t i = 0; i < n; i += 97) {
    int passes;
    const double v = peng_robinson_pt_to_v_(&pp[i], &pT[i], &rank, &passes, &pBlock);
    const double exact = PolishedVolume(pb, pp[i], pT[i], liquid[i]);
    worstNewton = std::max(worstNewton, std::fabs(v / exact - 1));
    worstCardano =
        std::max(worstCardano, std::fabs(CardanoVolume(pb, pp[i], pT[i], liquid[i]) / exact - 1));
  }
  std::printf("%-28s %14s %14s %8s %8s\n", "", "Newton/s", "Cardano/s", "ratio", "allocs");
  long a1, a2;
  const double r1 = Rate(
      rounds, n,
      [&](size_t i) {
        int passes;
        return peng_robinson_pt_to_v_(&pp[i], &pT[i], &rank, &passes, &pBlock);
      },
      &a1);
  const double r2 = Rate(
      rounds, n, [&](size_t i) { return CardanoVolume(pb, pp[i], pT[i], liquid[i]); }, &a2);
  std::printf("%-28s %14.0f %14.0f %8.2f %8ld\n", "PR volume at (p, T)", r1, r2, r1 / r2, a1 + a2);
  std::printf("largest relative error against the polished root: Newton %.2e, Cardano %.2e\n",
              worstNewton, worstCardano);
  return (a1 + a2) != 0;
}
