// Property routing by model code: every Helmholtz catalogue fluid against
// the identities of thermodynamics and central differences, its ideal-gas
// limit and the datums; ammonia against another implementation of its
// equation, water against IAPWS-95; codes without a model, bad indexes and
// the codes of the MBWR, Peng-Robinson and simple-fluid models.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "libraries/two_phase/helmholtz/helm_mixture.h"
#include "libraries/two_phase/helmholtz/helmholtz.h"
#include "tests/libraries/two_phase/helmholtz_fixture.h"
#include "libraries/two_phase/tpf_model_entries.h"
#include "tests/libraries/two_phase/routing_reference.h"
#include "libraries/two_phase/tpf_routing.h"

namespace {

using Variant = std::pair<int, int>;

// Helmholtz equations loaded, ideal-gas parts loaded.
class Routing : public tvktest::HelmholtzTest {
 protected:
  // The tag is counted up before use, so instances made by one test never share a tag.
  int Make(int number, int variant) { return Create(number, variant, ++tag_); }

  // Properties of instance k at (v, T).
  static double P(double v, double T, int k) { return tpf_p_(&v, &T, &k); }
  // The entries take pointers. Passing by value here gives them addresses of local copies and lets
  // a lambda vary one argument while the others stay constant.
  static double U(double v, double T, int k) { return tpf_u_(&v, &T, &k); }
  static double H(double v, double T, int k) { return tpf_h_(&v, &T, &k); }
  static double S(double v, double T, int k) { return tpf_s_(&v, &T, &k); }
  static double Cv(double v, double T, int k) { return tpf_cv_(&v, &T, &k); }
  static double DpDv(double v, double T, int k) { return tpf_dpdv_(&v, &T, &k); }
  static double DpDt(double v, double T, int k) { return tpf_dpdt_(&v, &T, &k); }

  // The specific volume at (p, T) by Newton from v (single phase).
  static double VolumeAt(double p, double T, double v, int k) {
    // The limit of 1e-15 is only a few rounding units of a double. Where rounding keeps the step
    // larger, the loop stops after 100 steps and returns the last v without a sign of failure, so
    // the start value must lie close to the solution and in the wanted phase.
    for (int i = 0; i < 100; ++i) {
      // In a stable state dp/dv is negative, so a target pressure above P(v) gives a negative step
      // and a smaller volume.
      const double dv = (p - P(v, T, k)) / DpDv(v, T, k);
      v += dv;
      if (std::fabs(dv) < 1e-15 * v) break;
    }
    return v;
  }
  // The temperature at (v, s) by Newton from T.
  static double TemperatureAtEntropy(double v, double s, double T, int k) {
    for (int i = 0; i < 100; ++i) {
      // At constant volume ds/dT = cv / T, so the entropy still missing is divided by that slope.
      const double dT = (s - S(v, T, k)) * T / Cv(v, T, k);
      T += dT;
      if (std::fabs(dT) < 1e-15 * T) break;
    }
    return T;
  }
};

// Central difference of f at x with relative step h.
double Central(const std::function<double(double)> &f, double x, double h = 1e-5) {
  // The step follows the size of x, 0.003 for x = 300, so x must not be zero. Truncation error
  // falls with h squared, while rounding error grows as h shrinks; the default of 1e-5 keeps both
  // well under the 1e-6 asked of the differences.
  const double d = h * x;
  return (f(x + d) - f(x - d)) / (2 * d);
}

// |a - b| within rel of |b| plus a scale of the quantity.
::testing::AssertionResult Near(double a, double b, double rel, double scale) {
  // The scale keeps the test meaningful where b is close to zero through cancellation. With rel
  // 1e-6, b = 0 and a scale of 2e5, a difference of 0.2 is allowed. A NaN on either side fails,
  // because the comparison with it is false.
  const double allowed = rel * (std::fabs(b) + std::fabs(scale));
  if (std::fabs(a - b) <= allowed && std::isfinite(a)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << a << " vs " << b << " (diff " << a - b << ", allowed " << allowed << ")";
}

TEST_F(Routing, EveryHelmholtzFluidObeysTheIdentitiesAndItsDifferences) {
  // Code 3 marks the pure-fluid equations and code 6 the mixtures.
  const auto variants = tpftest::VariantsWithCode({3, 6});
  // Without this check an empty or shortened list would let the loop pass with little or nothing
  // tested.
  ASSERT_GT(variants.size(), 40u);
  for (const Variant &fv : variants) {
    int k = Make(fv.first, fv.second);
    // The reference points into the registry's block store, which another Make can move, so it is
    // taken after Make and lives for one pass only.
    const tpf_props_block &b = B(F(k).first_block);
    SCOPED_TRACE(std::string(b.name[0] ? b.name : "blend") + " variant " +
                 std::to_string(fv.second));
    // The critical density is molar; times the molar mass it becomes the mass density that the
    // entries work with.
    const double rhoc = b.rho_c * double(b.molar_mass);
    const double R = double(b.R_spec);
    for (double tr : {0.8, 1.1, 1.8}) {
      // The cap keeps the state inside the equation's range: with T_c = 400 and T_max_eos = 500,
      // the factor 1.8 would give 720 and is brought down to 475. States under the lower limit are
      // skipped instead.
      const double T = std::min(tr * b.T_c, 0.95 * b.T_max_eos);
      if (T < b.T_min_eos) continue;
      for (double dr : {0.02, 0.5, 1.5, 2.4}) {
        // The highest density is used only with the factor 0.8, which leaves at most ten states
        // for each fluid: four at 0.8 and three at each of the others.
        if (dr > 2 && tr > 1) continue;
        const double v = 1 / (dr * rhoc);
        SCOPED_TRACE("T " + std::to_string(T) + " rho " + std::to_string(dr * rhoc));
        const double p = P(v, T, k), dpdv = DpDv(v, T, k), dpdT = DpDt(v, T, k);
        const double cv = Cv(v, T, k), u = U(v, T, k), h = H(v, T, k), s = S(v, T, k);
        // The ideal-gas pressure R T / v joins the scale because p in a dense state is a small
        // remainder of large terms of opposite sign.
        const double pScale = std::fabs(p) + R * T / v, eScale = R * T;
        // Derivative entries against differences.
        EXPECT_TRUE(Near(dpdv, Central([&](double x) { return P(x, T, k); }, v), 1e-6, pScale / v));
        EXPECT_TRUE(Near(dpdT, Central([&](double x) { return P(v, x, k); }, T), 1e-6, pScale / T));
        EXPECT_TRUE(Near(cv, Central([&](double x) { return U(v, x, k); }, T), 1e-6, R));
        double vv = v, TT = T;
        // Exact equality is asked for, as dudt and cv must be the same calculation and not merely
        // close.
        EXPECT_EQ(tpf_dudt_(&vv, &TT, &k), cv);
        const double dudv = tpf_dudv_(&vv, &TT, &k);
        EXPECT_TRUE(Near(dudv, Central([&](double x) { return U(x, T, k); }, v), 1e-6, eScale / v));
        // This is the thermodynamic identity du/dv = T dp/dT - p; the next check is the Maxwell
        // relation ds/dv = dp/dT. Both tie the energy and entropy entries to the pressure entry.
        EXPECT_TRUE(Near(dudv, T * dpdT - p, 1e-9, pScale));
        EXPECT_TRUE(Near(Central([&](double x) { return S(x, T, k); }, v), dpdT, 1e-6, pScale / T));
        EXPECT_TRUE(Near(Central([&](double x) { return S(v, x, k); }, T), cv / T, 1e-6, R / T));
        // Volume and density forms, and dp/drho.
        double rho = 1 / v;
        EXPECT_TRUE(Near(tpf_p_2_(&rho, &TT, &k), p, 1e-13, pScale));
        EXPECT_TRUE(Near(tpf_h_2_(&rho, &TT, &k), h, 1e-13, std::fabs(h) + eScale));
        EXPECT_TRUE(Near(tpf_s_2_(&rho, &TT, &k), s, 1e-13, std::fabs(s) + R));
        // With v = 1 / rho the chain rule gives dp/drho = -v * v * dp/dv.
        EXPECT_TRUE(Near(tpf_dpdrho_(&vv, &TT, &k), -v * v * dpdv, 1e-13, v * v * std::fabs(dpdv)));
        EXPECT_TRUE(
            Near(tpf_dpdrho_2_(&rho, &TT, &k), -v * v * dpdv, 1e-12, v * v * std::fabs(dpdv)));
        // Energies.
        EXPECT_TRUE(Near(h - u, p * v, 1e-12, std::fabs(h) + eScale));
        // The scale adds the sizes of u and T s, since their difference can be far smaller than
        // either and would make a purely relative limit too tight.
        EXPECT_TRUE(Near(tpf_f_(&vv, &TT, &k), u - T * s, 1e-12, std::fabs(u) + T * std::fabs(s)));
        EXPECT_TRUE(Near(tpf_g_(&vv, &TT, &k), h - T * s, 1e-12, std::fabs(h) + T * std::fabs(s)));
        const double cp = tpf_cp_(&vv, &TT, &k);
        EXPECT_TRUE(Near(cp - cv, T * dpdT * dpdT / -dpdv, 1e-12, cp));
        // cp along an isobar and w along an isentrope, above the critical
        // temperature (no other phase near the paths).
        if (T <= b.T_c) continue;
        // The step is ten times that of Central and the limit wider, because each enthalpy rests
        // on a volume found by iteration. Both volumes are solved for the same p, which keeps the
        // difference on the isobar.
        const double dT = 1e-4 * T;
        const double hUp = H(VolumeAt(p, T + dT, v, k), T + dT, k);
        const double hDown = H(VolumeAt(p, T - dT, v, k), T - dT, k);
        EXPECT_TRUE(Near(cp, (hUp - hDown) / (2 * dT), 2e-5, cp));
        const double w = tpf_sound_(&vv, &TT, &k);
        const double dRho = 1e-5 * rho;
        const double vUp = 1 / (rho + dRho), vDown = 1 / (rho - dRho);
        // For each shifted density the temperature is solved again so that the entropy stays s.
        // The slope of p over rho along that path is the square of the speed of sound.
        const double pUp = P(vUp, TemperatureAtEntropy(vUp, s, T, k), k);
        const double pDown = P(vDown, TemperatureAtEntropy(vDown, s, T, k), k);
        EXPECT_TRUE(Near(w * w, (pUp - pDown) / (2 * dRho), 2e-5, w * w));
      }
    }
  }
}

TEST_F(Routing, DiluteStatesTendToTheIdealGas) {
  for (const Variant &fv : tpftest::VariantsWithCode({3, 6})) {
    int k = Make(fv.first, fv.second);
    int block = F(k).first_block;
    const tpf_props_block &b = B(block);
    SCOPED_TRACE(std::string(b.name) + " variant " + std::to_string(fv.second));
    double T = std::min(1.5 * b.T_c, 0.9 * b.T_max_eos);
    // Departures from the ideal gas shrink in proportion to density, so at a billionth of the
    // critical density they stay under the limit of 1e-8.
    double rho = 1e-9 * b.rho_c * double(b.molar_mass), v = 1 / rho;
    EXPECT_NEAR(P(v, T, k) / (rho * double(b.R_spec) * T), 1.0, 1e-8);
    EXPECT_NEAR(tpf_z_(&rho, &T, &block), 1.0, 1e-8);
    EXPECT_NEAR(tpf_fres_(&rho, &T, &block), 0.0, 1e-8);
    const double cv0 = tpf_cv_ideal_(&T, &block);
    EXPECT_NEAR(Cv(v, T, k), cv0, 1e-8 * cv0);
    // At a dense state z and fres are the equation's own.
    double dense = 1.2 * b.rho_c * double(b.molar_mass);
    // The product is kept in long double, as the checks that use it allow only 1e-14 and a rounded
    // R T would take up part of that.
    const long double RT = b.R_spec * static_cast<long double>(T);
    EXPECT_NEAR(tpf_z_(&dense, &T, &block), double(tpf_p_2_(&dense, &T, &k) / (dense * RT)), 1e-14);
    // The free energy is compared directly for pure-fluid equations only; for mixtures the dense
    // state checks z alone.
    if (b.eos_code == 3) {
      int slot = b.eos_rank;
      EXPECT_NEAR(tpf_fres_(&dense, &T, &block),
                  double(helmholtz_f_(&dense, &T, &slot, &block) / RT), 1e-14);
    }
  }
}

TEST_F(Routing, DatumsShiftTheEnergiesAndEntropyOnly) {
  // A pure fluid and a mixture (R410A, variant 2).
  for (Variant fv : {Variant{13, 2}, Variant{26, 2}}) {
    int k = Make(fv.first, fv.second);
    const tpf_props_block &b = B(F(k).first_block);
    double T = 1.1 * b.T_c, v = 1 / (0.7 * b.rho_c * double(b.molar_mass));
    using Fn = double (*)(double *, double *, int *);
    const Fn shifted[] = {tpf_u_, tpf_h_, tpf_s_, tpf_f_, tpf_g_};
    const Fn fixed[] = {tpf_p_,  tpf_dpdv_, tpf_dpdt_,  tpf_dudv_,
                        tpf_cv_, tpf_cp_,   tpf_sound_, tpf_dpdrho_};
    // The first values are taken with the datums that Make left, so only the differences matter
    // and those datums need not be zero.
    double before[5], same[8];
    for (int i = 0; i < 5; ++i) before[i] = shifted[i](&v, &T, const_cast<int *>(&k));
    for (int i = 0; i < 8; ++i) same[i] = fixed[i](&v, &T, const_cast<int *>(&k));
    const double du = 12345.678, ds = -98.765;
    // The entries read the datums from the fluid record at each call, so writing the fields takes
    // effect without a new binding.
    F(k).u_datum = du;
    F(k).s_datum = ds;
    int kk = k;
    // Enthalpy is u + p v and moves with u. The free energies subtract T s: at T = 400 they shift
    // by 12345.678 + 400 * 98.765 = 51851.678.
    const double expected[5] = {du, du, ds, du - T * ds, du - T * ds};
    for (int i = 0; i < 5; ++i)
      EXPECT_NEAR(shifted[i](&v, &T, &kk) - before[i], expected[i], 1e-9 * std::fabs(before[i]))
          << i;
    // Pressure, derivatives, heat capacities and speed of sound must stay equal to the last bit,
    // so no datum may enter them even as a term that cancels.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(fixed[i](&v, &T, &kk), same[i]) << i;
  }
}

TEST_F(Routing, MixturesTakeTheIdealMixturePureFluidsTheirExpression) {
  int mix = Make(25, 2), pure = Make(13, 2);  // R407C mixture; R134a slot 3
  for (int k : {mix, pure}) {
    int block = F(k).first_block;
    const tpf_props_block &b = B(block);
    double T = 320, rho = 20, v = 1 / rho;
    int rank = b.cp_rank;
    // The equation code picks the ideal part: code 6 weighs the components through the mixture
    // entry, while a pure fluid goes through EquationIdealCv, which works with the equation's own
    // gas constant.
    const double cv0 = b.eos_code == 6 ? cpexp_helmholtz_cv_mix_id_(&T, &rank, &block)
                                       : tpf::EquationIdealCv(T, rank, block);
    const double u0 = b.eos_code == 6 ? cpexp_helmholtz_u_mix_id_(&T, &rank, &block)
                                      : tpf::EquationIdealU(T, rank, block);
    int slot = b.eos_rank;
    const double cvRes = b.eos_code == 6 ? helmholtz_dudt_mix_(&rho, &T, &slot, &block)
                                         : helmholtz_dudt_(&rho, &T, &slot, &block);
    const double uRes = b.eos_code == 6 ? helmholtz_u_mix_(&rho, &T, &slot, &block)
                                        : helmholtz_u_(&rho, &T, &slot, &block);
    EXPECT_EQ(Cv(v, T, k), cv0 + cvRes);
    // The leading 0.0 takes the place of the energy datum, which is added to the finished sum. The
    // comparison is exact, so ideal and residual parts have to be added in the same order as in
    // the entry.
    EXPECT_EQ(U(v, T, k), 0.0 + (u0 + uRes));
    EXPECT_EQ(tpf_cv_ideal_(&T, &block), cv0);
  }
}

TEST_F(Routing, TheIdealGasPartTakesTheGasConstantOfTheEquation) {
  // Nitrogen's slot 12 has R = 8.314472, its catalogue row 8.31451 J/(mol K).
  int k = Make(3, 2), block = F(k).first_block;
  const tpf_props_block &b = B(block);
  // With equal constants the expected differences below would be zero and the test would prove
  // nothing.
  ASSERT_NE(double(b.R_eos), double(b.R_gen));
  double T = 300, rho = 2.0;
  int rank = b.cp_rank;
  // The difference is 8.31451 - 8.314472 = 0.000038 J/(mol K). As cv is cp - R, the smaller
  // constant raises cv by about 0.00136 J/(kg K), with the factor 1000 turning grams into
  // kilograms; u rises by 300 times as much.
  const double M = double(b.molar_mass), dR = double(b.R_gen - b.R_eos);
  EXPECT_NEAR(tpf::EquationIdealCv(T, rank, block) - cpexp_helmholtz_cv_(&T, &rank, &block),
              1000 * dR / M, 1e-9);
  EXPECT_NEAR(tpf::EquationIdealU(T, rank, block) - cpexp_helmholtz_u_(&T, &rank, &block),
              1000 * dR * T / M, 1e-8);
  // The density term of s: d s / d ln rho = -R of the equation.
  double rho2 = 2 * rho;
  // Doubling the density isolates the logarithmic term, since the temperature part is the same in
  // both calls. For nitrogen the entropy falls by about 205.7 J/(kg K).
  EXPECT_NEAR(tpf::EquationIdealS(rho2, T, rank, block) - tpf::EquationIdealS(rho, T, rank, block),
              -double(b.R_spec) * std::log(2.0), 1e-9);
}

TEST_F(Routing, AmmoniaMatchesAnotherImplementationOfItsEquation) {
  int k = Make(8, 1);  // NH3, slot 10, cp row 9
  for (const RoutingReference &r : kAmmonia) {
    SCOPED_TRACE(std::string(r.phase) + " T " + std::to_string(r.T));
    // Pressure and cv go through the density forms, cp and the speed of sound through the volume
    // forms, so the reference covers both kinds of entry.
    double rho = r.rho, T = r.T, v = 1 / rho;
    int kk = k;
    EXPECT_NEAR(tpf_p_2_(&rho, &T, &kk), r.p, 1e-8 * r.p);
    EXPECT_NEAR(tpf_dudt_2_(&rho, &T, &kk), r.cv, 1e-8 * r.cv);
    EXPECT_NEAR(tpf_cp_(&v, &T, &kk), r.cp, 1e-8 * r.cp);
    EXPECT_NEAR(tpf_sound_(&v, &T, &kk), r.w, 1e-8 * r.w);
  }
}

TEST_F(Routing, WaterMatchesItsEquationAndIapws95) {
  int k = Make(6, 1);  // H2O, slot 11 (GERG-2008 water), cp row 10 (IAPWS-95's ideal part)
  // One index runs through both tables, so kWaterSlot must list the same states in the same order
  // and be at least as long as kWater.
  for (size_t i = 0; i < std::size(kWater); ++i) {
    const WaterReference &iapws = kWater[i], &own = kWaterSlot[i];
    SCOPED_TRACE(std::string(own.phase) + " T " + std::to_string(own.T));
    // The table's own density is the starting point, which holds the iteration in the phase of
    // that row; from a far start it could settle on another root at the same p and T.
    const double v = VolumeAt(own.p, own.T, 1 / own.rho, k);
    double T = own.T, vv = v;
    const double cp = tpf_cp_(&vv, &T, &k), w = tpf_sound_(&vv, &T, &k);
    // The equation itself, evaluated independently.
    EXPECT_NEAR(1 / v, own.rho, 1e-9 * own.rho);
    EXPECT_NEAR(cp, own.cp, 1e-9 * own.cp);
    EXPECT_NEAR(w, own.w, 1e-9 * own.w);
    // IAPWS-95, within what a 16-term equation fitted mainly to the gas
    // phase does: density 0.1 % in the liquid, 0.5 % elsewhere; the
    // liquid's cp within 6 % and w within 3 %, elsewhere 2 % and 1 %.
    const bool liquid = std::string(own.phase) == "liquid";
    EXPECT_NEAR(1 / v, iapws.rho, (liquid ? 1e-3 : 5e-3) * iapws.rho);
    EXPECT_NEAR(cp, iapws.cp, (liquid ? 6e-2 : 2e-2) * iapws.cp);
    EXPECT_NEAR(w, iapws.w, (liquid ? 3e-2 : 1e-2) * iapws.w);
  }
}

TEST_F(Routing, CodesWithoutAModelGiveZeroAndTheIdealGasPart) {
  int k = Make(13, 2);
  int block = F(k).first_block;
  // The code is overwritten in the finished block, so the ideal-gas data of R134a stay loaded
  // while the residual part has no model to go to.
  B(block).eos_code = 4;
  F(k).u_datum = 1000.0;
  F(k).s_datum = 10.0;
  double v = 0.05, T = 300, rho = 1 / v;
  int rank = B(block).cp_rank;
  // The expected values come from the expression entries directly, without the gas-constant
  // correction of the EquationIdeal functions.
  const double cv0 = cpexp_helmholtz_cv_(&T, &rank, &block);
  const double u0 = cpexp_helmholtz_u_(&T, &rank, &block);
  const double s0 = cpexp_helmholtz_s_(&rho, &T, &rank, &block);
  int kk = k;
  for (auto f : {tpf_p_, tpf_dpdv_, tpf_dpdt_, tpf_dudv_, tpf_dpdrho_})
    EXPECT_EQ(f(&v, &T, &kk), 0.0);
  for (auto f : {tpf_p_2_, tpf_dpdv_2_, tpf_dpdt_2_, tpf_dudv_2_, tpf_dpdrho_2_, tpf_intpdv_})
    EXPECT_EQ(f(&rho, &T, &kk), 0.0);
  EXPECT_EQ(tpf_fres_(&rho, &T, &block), 0.0);
  // Without a model z is 0 and not the 1 of an ideal gas, because it follows the zero pressure.
  EXPECT_EQ(tpf_z_(&rho, &T, &block), 0.0);
  EXPECT_EQ(tpf_cv_(&v, &T, &kk), cv0);
  EXPECT_EQ(tpf_dudt_2_(&rho, &T, &kk), cv0);
  EXPECT_EQ(tpf_u_(&v, &T, &kk), 1000.0 + u0);
  // Enthalpy equals internal energy here: p is zero, so p v adds nothing, not even the R T of an
  // ideal gas.
  EXPECT_EQ(tpf_h_2_(&rho, &T, &kk), 1000.0 + u0);
  EXPECT_EQ(tpf_s_(&v, &T, &kk), 10.0 + s0);
}

TEST_F(Routing, BadIndexesEndTheRunWithTheirMessage) {
  double v = 0.05, T = 300, rho = 20;
  struct Case {
    std::function<void()> call;
    std::string message;
  };
  // The test makes no fluid itself, so instance 7 and block 999 both lie outside the registry.
  int bad = 7, badBlock = 999;
  const Case cases[] = {
      {[&] { tpf_p_(&v, &T, &bad); }, "tpf_p_: fluid instance 7 does not exist.\n"},
      {[&] { tpf_h_2_(&rho, &T, &bad); }, "tpf_h_2_: fluid instance 7 does not exist.\n"},
      {[&] { tpf_sound_(&v, &T, &bad); }, "tpf_sound_: fluid instance 7 does not exist.\n"},
      {[&] { tpf_z_(&rho, &T, &badBlock); }, "tpf_z_: property block 999 does not exist.\n"},
      {[&] { tpf_cv_ideal_(&T, &badBlock); },
       "tpf_cv_ideal_: property block 999 does not exist.\n"},
  };
  for (const Case &c : cases) {
    ClearCaptured();
    TVK_EXPECT_EXIT_CODE(c.call(), 1);
    // The whole text must match, so the capture is cleared before each case; a message left from
    // the case before would make the comparison fail.
    EXPECT_EQ(Err(), c.message);
  }
}

// Codes 1, 5 and 2 reach the MBWR, Peng-Robinson and simple-fluid models:
// the pressures are theirs, and the simple fluid's cv is its own (no
// ideal-gas part added).
TEST_F(Routing, ModelCodesReachTheirModels) {
  double v = 0.05, T = 300;
  // Variants 1 and 4 of R134a carry the MBWR and Peng-Robinson codes. The simple-fluid code is
  // written into a third instance by hand. All three are made before any block is touched, as a
  // later Make could move the blocks.
  int m = Make(13, 1), p = Make(13, 4), simple = Make(13, 2);
  B(F(simple).first_block).eos_code = 2;
  double rho = 1 / v;
  int rank = 3, bm = F(m).first_block, bp = F(p).first_block, unused = 0;
  EXPECT_EQ(P(v, T, m), mbwrx_pressure_(&rho, &T, &rank, &bm));
  EXPECT_EQ(P(v, T, p), peng_robinson_pressure_(&rho, &T, &bp));
  // The simple-fluid entry takes the volume, whereas the other two models take the density, so v
  // is passed here and rho above.
  EXPECT_EQ(Cv(v, T, simple), tpf_simple_dudt_(&v, &T, &unused));
}

}  // namespace
