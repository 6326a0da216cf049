// The truth the tests next to the critical point rely on, and what it
// judges there:
// - the equilibrium each variant's own equation gives (equal pressures and
//   Gibbs energies, equation_coexistence.h) against the published
//   saturation values of the reference equations (check_values.json, as in
//   PublishedSaturationValues), at T and at p, up to the critical point;
// - the saturation at T (tpf_sat3_t_) against that equilibrium, next to
//   the critical point: never farther from it than the one correction pass
//   as first written (the curves' densities at T, or at the curves'
//   pressure p_l(T) for the MBWR and Peng-Robinson equations, corrected
//   once about the mean of the two pressures, whose mean is p, capped at
//   p_c), which the saturation at T takes within half a percent of T_c;
//   C8H18's Peng-Robinson equation at 541.3529 K gave 2489306.222 Pa, the
//   one pass 2493941.451 Pa and the equilibrium 2496144.011 Pa.
#include <cstdio>

#include "libraries/two_phase/helmholtz/helmholtz.h"
#include "libraries/two_phase/helmholtz/saturation_core.h"
#include "libraries/two_phase/models/mbwr.h"
#include "libraries/two_phase/models/peng_robinson.h"
#include "tests/libraries/two_phase/equation_coexistence.h"
#include "tests/libraries/two_phase/helmholtz_fixture.h"
#include "tests/libraries/two_phase/worst_value.h"

namespace tvktest {
namespace {

using EquationCoexistence = HelmholtzTest;

// Published saturation values (p and the saturated densities at T, T at
// p; per mol of the block's molar mass) to one unit of the last digit the
// source printed, from the lowest to the critical temperature; values the
// source took from an ancillary equation say nothing of the equation's own
// equilibrium and are left out.
TEST_F(EquationCoexistence, PublishedSaturationValues) {
  int compared = 0, nearCritical = 0;
  for (const PublishedSaturation &row : ReadPublishedSaturation()) {
    const int k = BoundInstanceOf(row.slot);
    if (k == 0 || row.ancillary || row.value == 0) continue;
    const tpf_props_block &b = B(F(k).first_block);
    const tpftest::EquationCoexistence truth(k);
    const tpftest::Coexistence c = row.T > 0 ? truth.AtT(row.T) : truth.AtP(row.p);
    ASSERT_TRUE(c.found) << "slot " << row.slot << " T " << row.T << " p " << row.p;
    const double M = static_cast<double>(b.molar_mass);
    const double got = row.quantity == "p"   ? c.p
                       : row.quantity == "T" ? c.T
                                             : (row.phase == "liquid" ? c.rhoL : c.rhoV) / M;
    EXPECT_NEAR(got, row.value, row.step) << "slot " << row.slot << " " << row.quantity << " "
                                          << row.phase << " T " << c.T << " p " << c.p;
    ++compared;
    nearCritical += c.T > 0.98 * b.T_c;
  }
  EXPECT_GT(compared, 180);
  EXPECT_GT(nearCritical, 10);
}

// The one correction pass at T as first written, and its pressure (NaN
// where a step lands on no density).
double OnePass(int k, double T) {
  const tpf_fluid_record &f = tpf_get_first_fluid_()[k];
  int block = f.first_block;
  const tpf_props_block &b = *tpf_get_first_props_(block);
  int rank = b.eos_rank;
  auto curve = [&](TpfSatSpline c, double x) {
    return tvk::sat::ReadSaturationCurve(b.sat_spline, c, x);
  };
  double rhoV, rhoL, p0;
  if (b.eos_code == 3) {
    rhoV = curve(kSatRhoVapourOfT, T);
    rhoL = curve(kSatRhoLiquidOfT, T);
    p0 = (curve(kSatPLiquidOfT, T) + curve(kSatPVapourOfT, T)) / 2;
  } else {
    p0 = curve(kSatPLiquidOfT, T);
    rhoV = curve(kSatRhoVapourOfP, p0);
    rhoL = curve(kSatRhoLiquidOfP, p0);
  }
  auto P = [&](double rho) { return tpf_p_2_(&rho, &T, &k); };
  auto d1 = [&](double rho) { return tpf_dpdv_2_(&rho, &T, &k); };
  auto d2 = [&](double rho) {
    return b.eos_code == 3   ? helmholtz_d2pdv2_(&rho, &T, &rank, &block)
           : b.eos_code == 1 ? mbwrx_d2pdv2_(&rho, &T, &rank, &block)
                             : peng_robinson_d2pdv2_(&rho, &T, &block);
  };
  auto I = [&](double rho) { return tpf_intpdv_(&rho, &T, &k); };
  const double pV = P(rhoV), pL = P(rhoL), dV = d1(rhoV), dL = d1(rhoL);
  const double dp = pL - pV, F = 1 / rhoV - 1 / rhoL, H = dp / F;
  const double W = 2 * (I(rhoV) - I(rhoL)) / F - (pL + pV), D = H * (dL + dV) - 2 * dL * dV;
  double sL = (dp * (H + dV) - W * dV) / D, sV = -(W * dL + dp * (H + dL)) / D;
  // The second-order factor of each step, the liquid's first.
  auto factor = [](double d, double e, double &u) {
    const double K = d * u, Q = e * u * u, G = K * (K + 2 * Q);
    if (!(G >= 0) || Q == 0) return;
    const double t = K > 0 ? (std::sqrt(G) - K) / Q : (-K - std::sqrt(G)) / Q;
    if (t >= 0) u *= t;
  };
  factor(dL, d2(rhoL), sL);
  factor(dV, d2(rhoV), sV);
  // A step below -v lands on no density: no saturated state.
  const double vV = 1 / rhoV + sV, vL = 1 / rhoL + sL;
  if (!(vV > 0) || !(vL > 0)) return std::nan("");
  const double PV = P(1 / vV), PL = P(1 / vL);
  double p = PL + 0.5 * (PV - PL);
  if (p < 0 && (PL < 0 || PV < 0)) p = p0;
  return std::min(p, 1000 * b.p_c);
}

// tpf_sat3_t_ against the equation's equilibrium from 0.95 T_c to T_c (40
// temperatures of every pure variant, closer in toward T_c, and C8H18's
// state): never farther from it than the one pass, beyond 1e-9 of p; a
// number where the one pass lands on no density (its volume step below -v
// next to T_c) and gives none.
TEST_F(EquationCoexistence, SaturationAtTIsNeverWorseThanOnePass) {
  int compared = 0, worse = 0, none = 0;
  tpftest::Worst offOnePass;
  for (int row = 0; row < tpf::kBuiltinRows; ++row) {
    for (int variant = 1; variant <= tpf::kVariantCount[row]; ++variant) {
      if (!tpf::kVariantAvailable[row][variant - 1]) continue;
      int k = BoundInstance(row + 1, variant);
      const tpf_props_block &b = B(F(k).first_block);
      if (b.n_comp > 1 || !(b.eos_code == 1 || b.eos_code == 3 || b.eos_code == 5)) continue;
      const tpftest::EquationCoexistence truth(k);
      std::vector<double> temperatures;
      for (int i = 0; i < 40; ++i)
        temperatures.push_back(b.T_c * (1 - 0.05 * std::pow(1e-4, i / 39.0)));
      if (row + 1 == 34 && variant == 2) temperatures.push_back(541.3529);
      for (double T : temperatures) {
        const tpftest::Coexistence c = truth.AtT(T);
        if (!c.found || !(T < F(k).T_max)) continue;
        double t = T, rhoV, rhoL, p;
        tpf_sat3_t_(&t, &rhoV, &rhoL, &p, &k);
        const double ours = std::fabs(p / c.p - 1), one = std::fabs(OnePass(k, T) / c.p - 1);
        ++compared;
        none += !std::isfinite(one);
        if (std::isfinite(one)) offOnePass.Take(one, T);
        if (!std::isfinite(ours) || (std::isfinite(one) && !(ours <= one + 1e-9))) {
          ++worse;
          ADD_FAILURE() << row + 1 << "/" << variant << " at " << T << " K: " << p
                        << " Pa, one pass " << OnePass(k, T) << " Pa, the equation's " << c.p
                        << " Pa";
        }
      }
    }
  }
  std::printf(
      "%d states compared, %d farther than the one pass, %d where it lands on no density; "
      "the one pass %.3g of p off at %.6g K\n",
      compared, worse, none, offOnePass.value, offOnePass.T);
  EXPECT_GT(compared, 2000);
}

}  // namespace
}  // namespace tvktest
