// Every entry at the edges of a fluid's dome, judged by the variant's own
// equation (its forward functions and the tests' own equilibrium of it,
// equation_coexistence.h):
// - the (T, rho) flash of every catalogue variant's vapour at 1 bar and at
//   half its critical pressure from 0.99 T_c to T_c gives the state's own
//   pressure and enthalpy, and a pure fluid's mixture there the pressure of
//   its equation's equilibrium at T (the model's saturated state at T is one
//   correction pass there, and the pressure it weighs by the state's quality
//   gave a vapour far from the dome a pressure a fraction of its own, or
//   below zero);
// - the p-x entries at half the triple-point pressure follow the rule of
//   every entry there: a pure fluid has no dome (the run ends, no state of
//   its range having a quality), a mixture below the triple point (a glide
//   blend's band, the dome of an equation whose range reaches below it) is
//   given and reported once per instance, as the flashes report theirs;
// - R236ea's second equation, whose range reaches down to 170 K below its
//   triple point (243 K), has its dome there: its mixtures at pressures
//   below the triple point's are mixtures through every entry (the
//   component evaluations, tpf_pv_to_t_ and the older recomputation gave a
//   liquid off the equation, the flashes ended the run).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/libraries/two_phase/equation_coexistence.h"
#include "tests/libraries/two_phase/helmholtz_fixture.h"

namespace {

class RangeEdges : public tvktest::FlashTest {
 protected:
  // The failures of a table, printed together.
  std::vector<std::string> failures_;
  template <typename... Values>
  void Fail(const char *format, Values... values) {
    char line[700];
    std::snprintf(line, sizeof line, format, values...);
    failures_.push_back(line);
  }
  std::string Failures() const {
    std::string all;
    for (size_t i = 0; i < failures_.size() && i < 60; ++i) all += "\n  " + failures_[i];
    return std::to_string(failures_.size()) + " wrong:" + all;
  }
};

// Every creatable catalogue variant: (number, variant).
std::vector<std::pair<int, int>> AllVariants() {
  std::vector<std::pair<int, int>> all;
  for (int row = 0; row < tpf::kBuiltinRows; ++row)
    for (int v = 1; v <= tpf::kVariantCount[row]; ++v)
      if (tpf::kVariantAvailable[row][v - 1]) all.push_back({row + 1, v});
  return all;
}

// A vapour's (T, rho): p = p(rho, T) and h = h(rho, T) of the equation. A
// pure fluid's mixture of quality 0.5 between the phases of its equation's
// equilibrium at T: that equilibrium's pressure and the lever rule's h.
TEST_F(RangeEdges, TheTRhoFlashNextToTheCriticalPointGivesTheStatesOwnPressureAndEnthalpy) {
  int vapours = 0, mixtures = 0, variants = 0;
  for (const auto &[number, variant] : AllVariants()) {
    int k = BoundInstance(number, variant);
    const tpf_fluid_record &f = F(k);
    const tpf_props_block &b = B(f.first_block);
    const bool blend = b.n_comp > 1;
    const tpftest::EquationCoexistence truth(k);
    ++variants;
    for (int i = 0; i <= 40; ++i) {
      double T = b.T_c * (0.99 + 0.01 * i / 40.0);
      if (i == 40) T = b.T_c * (1 - 1e-6);
      if (!(T < f.T_max)) continue;
      const tpftest::Coexistence dome = blend ? tpftest::Coexistence{} : truth.AtT(T);
      // A blend's vapour lies below its dew pressure at T (outside its
      // band), a pure fluid's below its equation's saturation pressure.
      double one = 1, rDew = 0, rBubble = 0, pDew = 0;
      if (blend) tpf_sat2_t_(&T, &one, &rDew, &rBubble, &pDew, &k);
      for (const double p : {1e5, 0.5 * f.p_crit}) {
        const double rho = tpftest::VapourDensity(p, T, k, double(b.R_spec));
        double t = T, r = rho;
        if (!(std::fabs(tpf_p_2_(&r, &t, &k) / p - 1) <= 1e-12) || !(tpf_dpdrho_2_(&r, &t, &k) > 0))
          continue;
        if (blend ? !(p < pDew && (rBubble > 0 ? rho < rDew : true))
                  : dome.found && !(p < dome.p && rho < dome.rhoV))
          continue;
        ++vapours;
        double pOut = 0, hOut = 0;
        tpf_trho_to_ph_(&t, &r, &pOut, &hOut, &k);
        const double pEq = tpf_p_2_(&r, &t, &k), hEq = tpf_h_2_(&r, &t, &k);
        if (!(std::fabs(pOut - pEq) <= 1e-9 * pEq) ||
            !(std::fabs(hOut - hEq) <= 1e-9 * (std::fabs(hEq) + pEq / rho)))
          Fail(
              "%d/%d vapour at %.10g K (%.6f T_c) and %.10g kg/m3 (%.6g Pa): p %.10g Pa, h %.10g "
              "J/kg; the equation's %.10g Pa, %.10g J/kg",
              number, variant, T, T / b.T_c, rho, p, pOut, hOut, pEq, hEq);
      }
      // The equation's mixture (closer than 2e-5 T_c its equilibrium is not
      // determined to 1e-7 of p in double precision).
      if (!dome.found || !(T <= b.T_c * (1 - 2e-5))) continue;
      ++mixtures;
      double rV = dome.rhoV, rL = dome.rhoL, t = T;
      double rho = 2 / (1 / rV + 1 / rL), pOut = 0, hOut = 0;
      tpf_trho_to_ph_(&t, &rho, &pOut, &hOut, &k);
      const double hV = tpf_h_2_(&rV, &t, &k), hL = tpf_h_2_(&rL, &t, &k);
      const double hMix = 0.5 * (hV + hL);
      if (!(std::fabs(pOut - dome.p) <= 1e-7 * dome.p) ||
          !(std::fabs(hOut - hMix) <= 1e-5 * std::fabs(hV - hL) + 1e-9 * std::fabs(hMix)))
        Fail(
            "%d/%d mixture at %.10g K (%.6f T_c) and %.10g kg/m3: p %.10g Pa, h %.10g J/kg; the "
            "equilibrium's %.10g Pa, %.10g J/kg",
            number, variant, T, T / b.T_c, rho, pOut, hOut, dome.p, hMix);
    }
  }
  std::printf("%d variants: %d vapours, %d mixtures\n", variants, vapours, mixtures);
  EXPECT_EQ(variants, 73);
  EXPECT_GT(vapours, 5000);
  EXPECT_GT(mixtures, 1500);
  EXPECT_TRUE(failures_.empty()) << Failures();
}

// At half the triple-point pressure (half the saturation pressure at T_t
// where the catalogue lists none) every variant's p-x entries, with the
// locate flag 0: a pure fluid whose equation has no saturated state at p in
// its range ends the run naming the entry and the input; another's mixture
// (R236ea's second equation's, a blend's band) is given, on the equation
// (a blend's on its model: the saturated states at its temperature and x
// have the pressure p), and the first of the three calls of an instance
// prints the validity test's minimum-temperature lines.
TEST_F(RangeEdges, TheQualityEntriesBelowTheTriplePointPressureFollowTheRuleOfEveryEntry) {
  struct Case {
    int number, variant;
    double p;  // 0: half the triple-point pressure
  };
  std::vector<Case> cases;
  for (const auto &[number, variant] : AllVariants()) cases.push_back({number, variant, 0.0});
  // Water at 305.83 Pa came back as a mixture at 263.96 K, blend 41/1 at
  // 7727.66 Pa at 204.82 K (T_t 216.59 K), silently.
  cases.push_back({6, 1, 305.83});
  cases.push_back({41, 1, 7727.66});
  int ended = 0, given = 0, reported = 0;
  for (const auto &[number, variant, pGiven] : cases) {
    int k = BoundInstance(number, variant);
    const tpf_fluid_record &f = F(k);
    const tpf_props_block &b = B(f.first_block);
    tpf_get_iconesp_struct_()->locate_flag = 0;
    double Tt = b.T_t, rV, rL, pAtTt = f.p_triple;
    if (!(pAtTt > 0)) tpf_sat3_t_(&Tt, &rV, &rL, &pAtTt, &k);
    const double p = pGiven > 0 ? pGiven : 0.5 * pAtTt, x = 0.5;
    const bool blend = b.n_comp > 1;
    const tpftest::Coexistence dome =
        blend ? tpftest::Coexistence{} : tpftest::EquationCoexistence(k).AtP(p);
    // A pure fluid's dome at p: its equation's equilibrium, in its range.
    const bool inRange = dome.found && dome.T >= std::min(b.T_t, b.T_min_eos);
    // The three entries: v and T, rho and T, rho and T (and h, status).
    double v = 0, T1 = 0, rho2 = 0, T2 = 0, h = 0, rho3 = 0, T3 = 0;
    int status = -1;
    std::string said[3];
    int codes[3];
    for (int entry = 0; entry < 3; ++entry) {
      double pp = p, xx = x;
      ClearCaptured();
      codes[entry] = tvktest::ExitCodeOf([&] {
        if (entry == 0) tpf_px_to_vt_(&pp, &xx, &v, &T1, &k);
        if (entry == 1) h = tpf_px_h_(&pp, &xx, &rho2, &T2, nullptr, &k);
        if (entry == 2) tpf_rhopti_(&pp, &xx, &rho3, &T3, &status, &k);
      });
      said[entry] = Err();
    }
    const char *const names[] = {"tpf_px_to_vt_", "tpf_px_h_", "tpf_rhopti_"};
    if (!blend && !inRange) {
      ++ended;
      for (int entry = 0; entry < 3; ++entry) {
        char text[400];
        std::snprintf(text, sizeof text,
                      "%s: fluid instance %d (%s): no state of the fluid's range (%g to %g K, up "
                      "to %g Pa) has p = %.10g Pa and x = 0.5.\n",
                      names[entry], k, f.name, std::min(b.T_t, b.T_min_eos), f.T_max, f.p_max, p);
        if (codes[entry] != 1 || said[entry] != text)
          Fail("%d/%d at %.10g Pa, %s: exit %d, said \"%s\"", number, variant, p, names[entry],
               codes[entry], said[entry].c_str());
      }
      continue;
    }
    ++given;
    // The mixture: on the equation's equilibrium at p, or on a blend's model.
    double T = T1, vV, vL;
    if (blend) {
      double t = T1, xx = x, rhoV, rhoL, pBack;
      tpf_sat2_t_(&t, &xx, &rhoV, &rhoL, &pBack, &k);
      vV = 1 / rhoV, vL = 1 / rhoL;
      if (!(std::fabs(pBack / p - 1) <= 1e-9))
        Fail("%d/%d at %.10g Pa: the mixture at %.10g K has %.10g Pa on its model", number, variant,
             p, T1, pBack);
    } else {
      T = dome.T, vV = 1 / dome.rhoV, vL = 1 / dome.rhoL;
    }
    const double vMix = vL + x * (vV - vL);
    // Reported below the triple point (an equation whose triple point lies
    // below the listed one has its dome above it there: no report).
    char report[200] = "";
    if (T1 <= f.T_triple)
      std::snprintf(report, sizeof report,
                    "\nThe temperature (%6.2f K) exceeds the validity domain\nMin = %6.2f K\n", T1,
                    f.T_triple);
    if (T1 <= f.T_triple) ++reported;
    const bool right = codes[0] == -1 && codes[1] == -1 && codes[2] == -1 &&
                       std::fabs(T1 - T) <= 1e-6 && T2 == T1 && T3 == T1 && status == 0 &&
                       std::fabs(v / vMix - 1) <= 1e-6 && std::fabs(rho2 * v - 1) <= 1e-12 &&
                       std::fabs(rho3 * v - 1) <= 1e-12 && std::isfinite(h) && said[0] == report &&
                       said[1].empty() && said[2].empty();
    if (!right)
      Fail(
          "%d/%d at %.10g Pa: exits %d %d %d, T %.10g %.10g %.10g K (the mixture's %.10g K), v "
          "%.10g m3/kg (%.10g), rho %.10g %.10g, status %d; said \"%s\", \"%s\", \"%s\"",
          number, variant, p, codes[0], codes[1], codes[2], T1, T2, T3, T, v, vMix, rho2, rho3,
          status, said[0].c_str(), said[1].c_str(), said[2].c_str());
  }
  std::printf("%d variants ended the run, %d gave a mixture (%d below the triple point)\n", ended,
              given, reported);
  EXPECT_EQ(ended, 63);
  EXPECT_EQ(given, 12);
  // Seven of the eight glide blends (41/1's mixture at half its listed
  // triple-point pressure lies above the triple point; at 7727.66 Pa below
  // it) and R236ea's second equation. R1234yf's first equation and
  // C2H6O's Peng-Robinson one reach half the listed triple-point pressure
  // above the triple point: their mixtures there are not reported.
  EXPECT_EQ(reported, 9);
  EXPECT_TRUE(failures_.empty()) << Failures();
}

// R236ea's second equation (17/2, 170 to 412 K; its triple point 243 K) at
// pressures where its dome lies inside its range below the triple point:
// mixtures of the equation's equilibrium at p (and the state, 874.95
// Pa and 397.22 kg/m3, which came back as a liquid at 287.05 K where the
// equation gives -9.8e6 Pa) through the component evaluations, the older
// recomputation, tpf_pv_to_t_, both flashes, the p-x entries, the (T, rho)
// flash and the isentropic change to another pressure of that dome.
TEST_F(RangeEdges, R236easSecondEquationGivesItsMixturesBelowTheTriplePointThroughEveryEntry) {
  int k = BoundInstance(17, 2);
  const tpf_fluid_record &f = F(k);
  const tpf_props_block &b = B(f.first_block);
  ASSERT_EQ(b.T_min_eos, 170.0);
  ASSERT_EQ(b.T_t, 243.0);
  const tpftest::EquationCoexistence truth(k);
  int component = tpf_cnum_(&k), end = tpf_cnum_(&k), states = 0;
  // The mixture of quality x (by mass) at the equilibrium c: its density,
  // enthalpy and entropy.
  struct Mixture {
    double rho, h, s;
  };
  auto mixtureOf = [&](const tpftest::Coexistence &c, double x) {
    double rV = c.rhoV, rL = c.rhoL, T = c.T;
    const double hV = tpf_h_2_(&rV, &T, &k), hL = tpf_h_2_(&rL, &T, &k);
    const double sV = tpf_s_2_(&rV, &T, &k), sL = tpf_s_2_(&rL, &T, &k);
    return Mixture{1 / (1 / rL + x * (1 / rV - 1 / rL)), hL + x * (hV - hL), sL + x * (sV - sL)};
  };
  auto near = [](double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; };
  for (const double p : {60.0, 874.95, 3000.0, 9000.0, 16000.0}) {
    const tpftest::Coexistence c = truth.AtP(p);
    ASSERT_TRUE(c.found) << p;
    ASSERT_GT(c.T, b.T_min_eos);
    ASSERT_LT(c.T, b.T_t);
    std::vector<double> qualities = {0.001, 0.1, 0.5, 0.9, 0.999};
    if (p == 874.95) {
      const double rho = 397.22;
      qualities.push_back((1 / rho - 1 / c.rhoL) / (1 / c.rhoV - 1 / c.rhoL));
    }
    for (const double x : qualities) {
      ++states;
      const Mixture m = mixtureOf(c, x);
      const double hTol = 1e-6 * std::fabs(m.h) + 0.01, TTol = 1e-6;
      std::string wrong;
      auto check = [&](bool right, const char *entry, double T, double extra) {
        if (right) return;
        char line[200];
        std::snprintf(line, sizeof line, " %s (T %.10g K, %.10g)", entry, T, extra);
        wrong += line;
      };
      // The component evaluation, from a fresh record and from a last
      // temperature far above.
      for (const double start : {-1000.0, 400.0}) {
        tpf_cnum_record &rec = tpf_get_first_cnum_()[component];
        rec.p = rec.rho = -1000;
        rec.T_start = start;
        double pp = p, rr = m.rho, T, h, xx, rV, rL, Ts, dudT, cp;
        int phase = -1;
        const int code = tvktest::ExitCodeOf([&] {
          tpf_thermo_3_(&component, &pp, &rr, &T, &h, &xx, &rV, &rL, &Ts, &dudT, &cp, &phase);
        });
        check(code == -1 && phase == 1 && near(T, c.T, TTol) && near(xx, x, 1e-6) &&
                  near(h, m.h, hTol),
              "tpf_thermo_3_", T, xx);
      }
      {
        // The older recomputation.
        tpf_cnum_record &rec = tpf_get_first_cnum_()[component];
        rec.p = p;
        rec.rho = m.rho;
        rec.v = 1 / m.rho;
        rec.T_start = -1000;
        const int code = tvktest::ExitCodeOf([&] { tpf_pseudo_(component); });
        const tpf_cnum_record &after = tpf_get_first_cnum_()[component];
        check(code == -1 && near(after.T, c.T, TTol) && near(after.x, x, 1e-6) &&
                  near(after.h, m.h, hTol),
              "tpf_pseudo_", after.T, after.x);
      }
      for (int startSwitch : {0, 1}) {
        double pp = p, rr = m.rho, start = 300;
        int status = -1;
        double T = 0;
        const int code = tvktest::ExitCodeOf(
            [&] { T = tpf_pv_to_t_(&pp, &rr, &start, &startSwitch, &status, &k); });
        check(code == -1 && status == 0 && near(T, c.T, TTol), "tpf_pv_to_t_", T, status);
      }
      // Both flashes, cold.
      for (int which = 0; which < 2; ++which) {
        double pp = p, y = which == 0 ? m.h : m.s, v = 0, T = 0, memory[4] = {0, 0, 0, 0};
        system_->firstCall = 1;
        const int code = tvktest::ExitCodeOf([&] {
          which == 0 ? tpf_ph_to_tv_(&pp, &y, &v, &T, memory, &k)
                     : tpf_ps_to_tv_(&pp, &y, &v, &T, memory, &k);
        });
        system_->firstCall = 0;
        check(code == -1 && near(T, c.T, TTol) && near(v * m.rho, 1, 1e-6),
              which == 0 ? "tpf_ph_to_tv_" : "tpf_ps_to_tv_", T, v);
      }
      // The p-x entries.
      {
        double pp = p, xx = x, v = 0, T = 0, rho = 0, T2 = 0, rho3 = 0, T3 = 0, h = 0;
        int status = -1;
        const int code = tvktest::ExitCodeOf([&] {
          tpf_px_to_vt_(&pp, &xx, &v, &T, &k);
          h = tpf_px_h_(&pp, &xx, &rho, &T2, nullptr, &k);
          tpf_rhopti_(&pp, &xx, &rho3, &T3, &status, &k);
        });
        check(code == -1 && near(T, c.T, TTol) && near(v * m.rho, 1, 1e-6) && T2 == T &&
                  near(rho * v, 1, 1e-15) && near(h, m.h, hTol) && T3 == T &&
                  near(rho3 / m.rho, 1, 1e-6) && status == 0,
              "the p-x entries", T, v);
      }
      // The (T, rho) flash at the equilibrium's temperature: p_sat, but
      // within 0.01 of the liquid or the vapour the equation's pressure at
      // (T, rho) where that lies above (below) it, and h = u + p v.
      {
        double T = c.T, rho = m.rho, pOut = 0, hOut = 0, t = T, r = rho;
        const double pEq = tpf_p_2_(&r, &t, &k);
        const double pRule = x < 0.01 ? std::max(pEq, p) : x > 0.99 ? std::min(pEq, p) : p;
        const double hRule = m.h - p / rho + pRule / rho;
        const int code = tvktest::ExitCodeOf([&] { tpf_trho_to_ph_(&T, &rho, &pOut, &hOut, &k); });
        check(code == -1 && near(pOut / pRule, 1, 1e-6) && near(hOut, hRule, hTol),
              "tpf_trho_to_ph_", pOut, hOut);
      }
      // The isentropic change to 0.7 p: the mixture of that entropy there.
      {
        const tpftest::Coexistence c2 = truth.AtP(0.7 * p);
        const Mixture liquid2 = mixtureOf(c2, 0), vapour2 = mixtureOf(c2, 1);
        const double x2 = (m.s - liquid2.s) / (vapour2.s - liquid2.s);
        const double dh = liquid2.h + x2 * (vapour2.h - liquid2.h) - m.h;
        double p1 = p, p2 = 0.7 * p, rho1 = m.rho, rho2 = mixtureOf(c2, 0.5).rho, result = 0;
        for (int rec : {component, end}) {
          tpf_get_first_cnum_()[rec].p = -1000;
          tpf_get_first_cnum_()[rec].T_start = -1000;
        }
        system_->firstCall = 1;
        const int code = tvktest::ExitCodeOf(
            [&] { result = tpf_dhis_comp_(&p1, &p2, &rho1, &rho2, &component, &end); });
        system_->firstCall = 0;
        check(code == -1 && near(result, dh, 1e-6 * std::fabs(dh) + 0.01), "tpf_dhis_comp_", result,
              dh);
      }
      if (!wrong.empty())
        Fail("17/2 mixture at %.10g Pa and %.10g kg/m3 (x %.6g, %.10g K, h %.10g J/kg):%s", p,
             m.rho, x, c.T, m.h, wrong.c_str());
    }
  }
  EXPECT_EQ(states, 26);
  EXPECT_TRUE(failures_.empty()) << Failures();
}

}  // namespace
