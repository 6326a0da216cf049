// The saturation curve of every creatable catalogue variant, from its
// triple-point temperature (below the minimum temperature of some variants'
// equations, and below the first row of some saturation tables) up to
// 0.99 T_c, on a grid that falls between the nodes of the saturation tables. The checks are the
// conditions of phase equilibrium and of one curve read both ways:
// - the saturation pressure rises with T, both saturated densities are
//   finite and positive, the liquid the denser phase;
// - the temperature at the returned pressure is T again (within 1e-6 K);
// - a pure fluid's two saturated phases have equal Gibbs energies (within
//   1e-6 R T; R the fluid's specific gas constant).
// A blend with a temperature glide has distinct bubble and dew curves: each
// is read both ways (the bubble pressure's liquid saturation temperature,
// the dew pressure's vapour one); its two phases at one T are not in
// equilibrium with each other, so it has no Gibbs check.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/libraries/two_phase/two_phase_fixture.h"
#include "tests/libraries/two_phase/worst_value.h"

namespace {
using tpftest::TwoPhaseTest;
using tpftest::Worst;

class SaturationRange : public TwoPhaseTest {};

// A grid over [lo, hi]: 120 points spread with an irrational offset (so
// none sits on a table node), and ten in the first two kelvins above lo,
// where a table that starts above the triple point is thinnest.
std::vector<double> Grid(double lo, double hi) {
  std::vector<double> T{lo};
  for (int i = 1; i <= 10; ++i) T.push_back(lo + 0.2 * i - 0.0137);
  const int n = 120;
  for (int i = 0; i < n; ++i) T.push_back(lo + (hi - lo) * (i + 0.318309886) / n);
  T.push_back(hi);
  std::sort(T.begin(), T.end());
  T.erase(std::remove_if(T.begin(), T.end(), [&](double t) { return t < lo || t > hi; }), T.end());
  return T;
}

TEST_F(SaturationRange, FromTheTriplePointToNearTheCriticalPoint) {
  std::vector<std::string> skipped, failures;
  int tag = 0;
  for (int row = 0; row < tpf::kBuiltinRows; ++row) {
    for (int v = 1; v <= tpf::kVariantCount[row]; ++v) {
      char label[160];
      std::snprintf(label, sizeof label, "%s (catalogue %d) variant %d",
                    tpf::kFluidName[row][0] ? tpf::kFluidName[row] : "unnamed blend", row + 1, v);
      if (!tpf::kVariantAvailable[row][v - 1]) {
        skipped.push_back(label);
        continue;
      }
      int k = Create(row + 1, v, ++tag);  // one tag per bound instance
      int bindRow = row, state = 1, flag = 0, library = 0;
      double aux = 0, Tstart = 300;
      ASSERT_EQ(tpf_load_init2_(&bindRow, &k, &aux, &Tstart, &state, &flag, &library), 0) << label;
      const tpf_props_block &b = B(F(k).first_block);
      const bool glide = b.n_comp > 1;
      const double lo = b.T_t, hi = 0.99 * b.T_c;
      const double R = b.R_spec;
      Worst back, gibbs;
      bool usable = true, rising = true;
      double firstBad = 0, notRising = 0, prevBubble = 0, prevDew = 0;
      for (double T : Grid(lo, hi)) {
        double t = T, rhoV = 0, rhoL = 0, p = 0;
        tpf_sat3_t_(&t, &rhoV, &rhoL, &p, &k);
        const bool ok = std::isfinite(rhoV) && std::isfinite(rhoL) && std::isfinite(p) &&
                        rhoV > 0 && rhoL > rhoV && p > 0;
        if (!ok && usable) {
          usable = false;
          firstBad = T;
        }
        // The curve (or both curves of a blend) read at T and back at p.
        double pBubble = p, pDew = p;
        if (glide) {
          double x0 = 0, x1 = 1, rv, rl;
          tpf_sat2_t_(&t, &x0, &rv, &rl, &pBubble, &k);
          tpf_sat2_t_(&t, &x1, &rv, &rl, &pDew, &k);
        }
        if (!(pBubble > prevBubble) || !(pDew > prevDew)) {
          if (rising) notRising = T;
          rising = false;
        }
        prevBubble = pBubble;
        prevDew = pDew;
        auto backAt = [&](double pressure, double rhoState) {
          double rv, rl, Tsat = 0, x;
          tpf_sat1_p_(&pressure, &rhoState, &rv, &rl, &Tsat, &x, &k);
          back.Take(std::fabs(Tsat - T), T);
          if (!glide) {
            double rv2, rl2, Tsat2 = 0;
            tpf_dpdtsat_2_(&pressure, &rv2, &rl2, &Tsat2, &k);
            back.Take(std::fabs(Tsat2 - T), T);
          }
        };
        if (glide) {
          backAt(pBubble, 1e6);  // denser than any liquid: the bubble side
          backAt(pDew, 1e-6);    // lighter than any vapour: the dew side
        } else {
          backAt(p, rhoL);
          double vV = 1 / rhoV, vL = 1 / rhoL;
          const double gV = tpf_g_(&vV, &t, &k);
          const double gL = tpf_g_(&vL, &t, &k);
          gibbs.Take(std::fabs(gV - gL) / (R * T), T);
        }
      }
      // Below the range (down to half the triple-point temperature) and at
      // pressures far below the triple point's, the queries still answer
      // with finite, positive values.
      bool saneBelow = true;
      double insaneAt = 0;
      for (double T : {b.T_t, 0.9 * b.T_t, 0.5 * b.T_t, 0.5 * (b.T_t + lo)}) {
        double t = T, rhoV = 0, rhoL = 0, p = 0;
        tpf_sat3_t_(&t, &rhoV, &rhoL, &p, &k);
        double pLow = 1e-3 * p, rho = 1.0, rv = 0, rl = 0, Tsat = 0, x = 0;
        tpf_sat1_p_(&pLow, &rho, &rv, &rl, &Tsat, &x, &k);
        const bool sane = std::isfinite(p) && p > 0 && std::isfinite(rhoV) && rhoV > 0 &&
                          std::isfinite(rhoL) && rhoL > 0 && std::isfinite(Tsat) && Tsat > 0 &&
                          std::isfinite(rv) && rv > 0 && std::isfinite(rl) && rl > 0;
        if (!sane && saneBelow) {
          saneBelow = false;
          insaneAt = T;
        }
      }
      char line[400];
      std::snprintf(line, sizeof line,
                    "%s: %.3f..%.3f K, worst |T_sat(p_sat(T)) - T| %.3g K at %.3f K, worst "
                    "|g_V - g_L|/RT %.3g at %.3f K%s%s",
                    label, lo, hi, back.value, back.T, gibbs.value, gibbs.T,
                    usable ? "" : ", unusable state from ",
                    usable ? "" : std::to_string(firstBad).c_str());
      std::printf("%s\n", line);
      if (!usable || !rising || !saneBelow || !(back.value <= 1e-6) || !(gibbs.value <= 1e-6)) {
        std::string f = line;
        if (!rising) f += ", pressure not rising at " + std::to_string(notRising) + " K";
        if (!saneBelow)
          f += ", not finite or not positive below the range at " + std::to_string(insaneAt) + " K";
        failures.push_back(f);
      }
    }
  }
  std::printf("Variants that cannot be created (skipped):\n");
  for (const std::string &s : skipped) std::printf("  %s\n", s.c_str());
  std::string all;
  for (const std::string &f : failures) all += "\n  " + f;
  EXPECT_TRUE(failures.empty()) << failures.size() << " variants fail:" << all;
}

}  // namespace
