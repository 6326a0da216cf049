// The flashes and inversions of a state inside the saturation dome, for
// every creatable pure-fluid catalogue variant from its triple point to
// 0.97 T_c: at T, the saturated states of the queries at T (corrected on the
// equation of state) define p_sat(T), h_L, h_V, s_L, s_V, v_L and v_V; then
// - the p-h flash of (p_sat, (h_L + h_V) / 2), the p-s flash of
//   (p_sat, (s_L + s_V) / 2) and the p-x flash of (p_sat, 1/2) return T
//   (within 1e-6 K) and a state whose quality by the lever rule in volume
//   equals its quality by enthalpy (entropy, the x given) within 1e-4;
// - the pressure of the state of volume (v_L + v_V) / 2 at T is p_sat(T)
//   (within 1e-9 of it), and the temperature at p_sat and that volume is T
//   again.
// A phase's quality is (y - y_L) / (y_V - y_L) with y_L, y_V read at the T
// the flash returns, so a flash that mixes saturated states of the curves
// with those of the equation parts the two qualities.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/libraries/two_phase/helmholtz_fixture.h"
#include "tests/libraries/two_phase/worst_value.h"

namespace {

class FlashDome : public tvktest::FlashTest {
 protected:
  // The saturated states at T and the enthalpy and entropy of both phases.
  struct Dome {
    double p, vV, vL, hV, hL, sV, sL;
  };
  static Dome At(double T, int k) {
    double rhoV = 0, rhoL = 0, p = 0;
    tpf_sat3_t_(&T, &rhoV, &rhoL, &p, &k);
    Dome d{p, 1 / rhoV, 1 / rhoL, 0, 0, 0, 0};
    d.hV = tpf_h_2_(&rhoV, &T, &k);
    d.hL = tpf_h_2_(&rhoL, &T, &k);
    d.sV = tpf_s_2_(&rhoV, &T, &k);
    d.sL = tpf_s_2_(&rhoL, &T, &k);
    return d;
  }
};

using tpftest::Worst;

// Triple point, 0.3 K above it (the thinnest part of some tables), then
// eight temperatures up to 0.97 T_c off any table node.
std::vector<double> Temperatures(double Tt, double Tc) {
  std::vector<double> T{Tt, Tt + 0.3};
  const double hi = 0.97 * Tc;
  for (int i = 0; i < 8; ++i) T.push_back(Tt + 1 + (hi - Tt - 1) * (i + 0.318309886) / 7.318309886);
  T.push_back(hi);
  return T;
}

TEST_F(FlashDome, FlashesAndInversionsOfAStateInsideTheDomeFromTheTriplePoint) {
  std::vector<std::string> failures;
  int variants = 0;
  for (int row = 0; row < tpf::kBuiltinRows; ++row) {
    if (int(tpf::kFluidInfo[row][0]) != 1) continue;  // pure fluids
    for (int variant = 1; variant <= tpf::kVariantCount[row]; ++variant) {
      if (!tpf::kVariantAvailable[row][variant - 1]) continue;
      ++variants;
      char label[160];
      std::snprintf(label, sizeof label, "%s (catalogue %d) variant %d", tpf::kFluidName[row],
                    row + 1, variant);
      int k = BoundInstance(row + 1, variant);
      const tpf_props_block &b = B(F(k).first_block);
      Worst dT, dxH, dxS, dxX, dP, dTInv;
      for (const double T : Temperatures(b.T_t, b.T_c)) {
        const Dome d = At(T, k);
        double p = d.p, v, TT, memory[4];
        // The quality of (v, T') by volume, beside the quality y says.
        auto check = [&](double y, double yL, double yV, Worst &dx) {
          dT.Take(std::fabs(TT - T), T);
          const Dome e = At(TT, k);
          const double xV = (v - e.vL) / (e.vV - e.vL);
          const double Y = y == yL ? 0.0 : y == yV ? 1.0 : (y - yL) / (yV - yL);
          dx.Take(std::fabs(xV - Y), T);
        };
        system_->firstCall = 1;
        double h = (d.hL + d.hV) / 2;
        memory[0] = memory[1] = memory[2] = memory[3] = 0;
        tpf_ph_to_tv_(&p, &h, &v, &TT, memory, &k);
        {
          const Dome e = At(TT, k);
          check(h, e.hL, e.hV, dxH);
        }
        double s = (d.sL + d.sV) / 2;
        memory[0] = memory[1] = memory[2] = memory[3] = 0;
        tpf_ps_to_tv_(&p, &s, &v, &TT, memory, &k);
        {
          const Dome e = At(TT, k);
          check(s, e.sL, e.sV, dxS);
        }
        double half = 0.5;
        tpf_px_to_vt_(&p, &half, &v, &TT, &k);
        check(0.5, 0.0, 1.0, dxX);
        system_->firstCall = 0;
        // (v, T) -> p inside the dome, and (p, rho) -> T.
        double vMid = (d.vL + d.vV) / 2, t = T, pSat = 0;
        const double pState = tpf_vt_to_p_(&pSat, &vMid, &t, &k);
        dP.Take(std::max(std::fabs(pState - d.p), std::fabs(pSat - d.p)) / d.p, T);
        double rhoMid = 1 / vMid, start = 0;
        int zero = 0, status = 0;
        dTInv.Take(std::fabs(tpf_pv_to_t_(&p, &rhoMid, &start, &zero, &status, &k) - T), T);
        if (status != 0) dTInv.Take(HUGE_VAL, T);
      }
      char line[400];
      std::snprintf(line, sizeof line,
                    "%s: worst |T - T_sat| %.3g K at %.3f K; quality by volume less by h %.3g "
                    "at %.3f K, by s %.3g at %.3f K, p-x %.3g at %.3f K; p(v, T) %.3g at %.3f K, "
                    "T(p, rho) %.3g K at %.3f K",
                    label, dT.value, dT.T, dxH.value, dxH.T, dxS.value, dxS.T, dxX.value, dxX.T,
                    dP.value, dP.T, dTInv.value, dTInv.T);
      std::printf("%s\n", line);
      if (!(dT.value <= 1e-6 && dxH.value <= 1e-4 && dxS.value <= 1e-4 && dxX.value <= 1e-4 &&
            dP.value <= 1e-9 && dTInv.value <= 1e-6))
        failures.push_back(line);
    }
  }
  EXPECT_GT(variants, 50);
  std::string all;
  for (const std::string &f : failures) all += "\n  " + f;
  EXPECT_TRUE(failures.empty()) << failures.size() << " variants fail:" << all;
}

}  // namespace
