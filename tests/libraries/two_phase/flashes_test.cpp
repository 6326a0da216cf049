// Flashes of bound catalogue instances (R134a slot 3, water slot 11,
// nitrogen slot 12; R134a's MBWR and Peng-Robinson variants, nitrogen's
// MBWR, water's Peng-Robinson and the simple water-like fluid): round trips through (p, h) and (p,
// s) from cold and warm memory in every region, the lever rule inside the dome, p-x against T-rho,
// the isentropic change, the memory rules and the refusals.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "tests/libraries/two_phase/equation_coexistence.h"
#include "tests/libraries/two_phase/helmholtz_fixture.h"
#include "libraries/two_phase/tpf_services.h"

namespace {

// A catalogue variant (1-based), or number 0 for the simple fluid.
struct Fluid {
  const char *name;
  int number, variant;
};
const Fluid kFluids[] = {{"R134a", 13, 2},
                         {"water", 6, 1},
                         {"nitrogen", 3, 2},
                         {"R134a MBWR", 13, 1},
                         {"R134a Peng-Robinson", 13, 4},
                         {"nitrogen MBWR", 3, 1},
                         {"water Peng-Robinson", 6, 2},
                         {"simple fluid", 0, 0}};

class Flashes : public tvktest::FlashTest {
 protected:
  // The state at (p, T) (single phase) and its h and s.
  struct State {
    double p, T, v, h, s;
  };
  static State At(double p, double T, int k) {
    int hint = -1, crossed;
    State st{p, T, 0, 0, 0};
    st.v = tpf_pt_to_v_(&p, &T, &hint, &crossed, &k);
    st.h = tpf_h_(&st.v, &T, &k);
    st.s = tpf_s_(&st.v, &T, &k);
    return st;
  }
  int Instance(const Fluid &fl) {
    return fl.number != 0 ? BoundInstance(fl.number, fl.variant) : SimpleFluidInstance(++tag_);
  }
  void Cold() { system_->firstCall = 1; }
  void Warm() { system_->firstCall = 0; }
};

TEST_F(Flashes, RoundTripsFromColdAndWarmMemoryInEveryRegion) {
  for (const Fluid &fl : kFluids) {
    SCOPED_TRACE(fl.name);
    int k = Instance(fl);
    const tpf_fluid_record &f = F(k);
    double Tl = 0.7 * f.T_crit, rhoV, rhoL, pl;
    tpf_sat3_t_(&Tl, &rhoV, &rhoL, &pl, &k);
    double pv = 0.3 * f.p_crit, rV, rL, Tv;
    tpf_dpdtsat_2_(&pv, &rV, &rL, &Tv, &k);
    // Compressed liquid, superheated vapour, supercritical.
    const State states[] = {At(3 * pl, Tl, k), At(pv, 1.2 * Tv, k),
                            At(2 * f.p_crit, std::min(1.3 * f.T_crit, 0.98 * f.T_max), k),
                            At(f.p_crit, 1.1 * f.T_crit, k)};  // at the critical pressure
    for (const State &st : states) {
      SCOPED_TRACE(std::to_string(st.p) + " Pa, " + std::to_string(st.T) + " K");
      for (bool entropy : {false, true}) {
        auto flash = [&](double p, double y, double *mem, double &v, double &T) {
          if (entropy)
            tpf_ps_to_tv_(&p, &y, &v, &T, mem, &k);
          else
            tpf_ph_to_tv_(&p, &y, &v, &T, mem, &k);
        };
        const double y = entropy ? st.s : st.h;
        double memory[4] = {0, 0, 0, 0}, v, T;
        // Cold: a first call, then a zeroed memory outside a first call.
        Cold();
        flash(st.p, y, memory, v, T);
        EXPECT_NEAR(T, st.T, 1e-10 * st.T);
        EXPECT_NEAR(v, st.v, 1e-10 * st.v);
        Warm();
        double zeroed[4] = {0, 0, 0, 0};
        flash(st.p, y, zeroed, v, T);
        EXPECT_NEAR(T, st.T, 1e-10 * st.T);
        EXPECT_EQ(zeroed[2], st.p);  // memorised
        // Warm: from the memory of a neighbouring state.
        flash(st.p * 1.01, y * (1 + 1e-3 * (y > 0 ? 1 : -1)), memory, v, T);
        flash(st.p, y, memory, v, T);
        EXPECT_NEAR(T, st.T, 1e-10 * st.T);
        EXPECT_NEAR(v, st.v, 1e-10 * st.v);
        EXPECT_EQ(memory[0], v);
        EXPECT_EQ(memory[3], y);
      }
    }
  }
}

TEST_F(Flashes, InsideTheDomeBothGiveTheLeverRule) {
  for (const Fluid &fl : kFluids) {
    SCOPED_TRACE(fl.name);
    int k = Instance(fl);
    const tpf_fluid_record &f = F(k);
    double p = 0.3 * f.p_crit, h0 = 0, rhoV, rhoL, T;
    tpf_sat4_p_(&p, &h0, &rhoV, &rhoL, &T, &k);
    const double vV = 1 / rhoV, vL = 1 / rhoL;
    const double hV = tpf_u_2_(&rhoV, &T, &k) + p * vV, hL = tpf_u_2_(&rhoL, &T, &k) + p * vL;
    double vv, vl, Ts;
    tpf_dpdtsat_(&p, &vv, &vl, &Ts, &k);
    const double sV = tpf_s_(&vv, &Ts, &k), sL = tpf_s_(&vl, &Ts, &k);
    for (double x : {0.0, 0.3, 1.0}) {
      for (bool cold : {true, false}) {
        system_->firstCall = cold;
        // The ends exactly (hL + 1 (hV - hL) may round above hV).
        double memory[4] = {1e-3, 300, 0, 0}, v, TT, h = x == 1 ? hV : hL + x * (hV - hL);
        tpf_ph_to_tv_(&p, &h, &v, &TT, memory, &k);
        EXPECT_EQ(TT, T);
        EXPECT_NEAR(v, vL + x * (vV - vL), 1e-12 * vV);
        EXPECT_EQ(memory[2], 0.0);  // never the input of a two-phase state
        double s = x == 1 ? sV : sL + x * (sV - sL);
        tpf_ps_to_tv_(&p, &s, &v, &TT, memory, &k);
        EXPECT_EQ(TT, Ts);
        EXPECT_NEAR(v, vl + x * (vv - vl), 1e-12 * vv);
      }
    }
  }
}

TEST_F(Flashes, QualityAndPressureAgainstTemperatureAndDensity) {
  for (const Fluid &fl : kFluids) {
    SCOPED_TRACE(fl.name);
    int k = Instance(fl);
    const tpf_fluid_record &f = F(k);
    for (double x : {0.1, 0.5, 0.9}) {
      double p = 0.2 * f.p_crit, xx = x, rho, T, pBack, hBack;
      const double h = tpf_px_h_(&p, &xx, &rho, &T, nullptr, &k);
      tpf_trho_to_ph_(&T, &rho, &pBack, &hBack, &k);
      // The p-x flash reads the curves, the T-rho flash corrects them once.
      EXPECT_NEAR(pBack, p, 1e-6 * p);
      EXPECT_NEAR(hBack, h, 1e-6 * std::fabs(h) + 1e-3);
      double v, T2;
      tpf_px_to_vt_(&p, &xx, &v, &T2, &k);
      EXPECT_DOUBLE_EQ(v, 1 / rho);
      EXPECT_EQ(T2, T);
    }
    double p = 0.2 * f.p_crit, v, T, vZero, vOne, x = 0;
    tpf_px_to_vt_(&p, &x, &vZero, &T, &k);
    x = 1;
    tpf_px_to_vt_(&p, &x, &vOne, &T, &k);
    x = -0.2;
    tpf_px_to_vt_(&p, &x, &v, &T, &k);
    EXPECT_EQ(v, vZero);
    x = 1.3;
    tpf_px_to_vt_(&p, &x, &v, &T, &k);
    EXPECT_EQ(v, vOne);
    // At and above the critical pressure: the critical point (the simple
    // fluid's saturation line runs past its nominal critical point, so its
    // dome still answers there), or where the equation's own dome reaches
    // above it (nitrogen's MBWR equation's to 2.8e-4 of p_c), its mixture.
    for (double pr : {1.0, 1.5}) {
      if (fl.number == 0) break;
      double pc = pr * f.p_crit, rho;
      x = 0.5;
      const double h = tpf_px_h_(&pc, &x, &rho, &T, nullptr, &k);
      const tpftest::Coexistence dome = tpftest::EquationCoexistence(k).AtP(pc);
      if (dome.found) {
        SCOPED_TRACE("the equation's dome");
        EXPECT_NEAR(T, dome.T, 1e-9 * dome.T);
        EXPECT_NEAR(1 / rho, 0.5 * (1 / dome.rhoV + 1 / dome.rhoL), 1e-6 / dome.rhoL);
        continue;
      }
      EXPECT_NEAR(1 / rho, f.v_crit, 1e-12 * f.v_crit);
      EXPECT_EQ(T, f.T_crit);
      double vc = f.v_crit;
      EXPECT_NEAR(h, tpf_u_(&vc, &T, &k) + pc * vc, 1e-9 * std::fabs(h) + 1e-6);
    }
    // T-rho near the ends of the dome: the pressure kept on the curve's side.
    double TT = 0.7 * f.T_crit, rhoV, rhoL, pSat;
    tpf_sat3_t_(&TT, &rhoV, &rhoL, &pSat, &k);
    for (double q : {0.005, 0.5, 0.995}) {
      double rho = 1 / ((1 - q) / rhoL + q / rhoV), pOut, hOut, v2 = 1 / rho;
      tpf_trho_to_ph_(&TT, &rho, &pOut, &hOut, &k);
      double rr = rho, pS, rV2, rL2, xx;
      tpf_sat1_t_(&TT, &rr, &rV2, &rL2, &pS, &xx, &k);
      const double pEos = tpf_p_(&v2, &TT, &k);
      const double expected = q < 0.01 ? std::max(pEos, pS) : q > 0.99 ? std::min(pEos, pS) : pS;
      EXPECT_EQ(pOut, expected) << q;
    }
  }
}

TEST_F(Flashes, IsentropicChangeOfNitrogen) {
  int k = BoundInstance(3, 2);
  const tpf_fluid_record &f = F(k);
  (void)f;
  int c1 = tpf_cnum_(&k), c2 = tpf_cnum_(&k);
  double p1 = 1e5, T1 = 300, p2 = 3e5;
  const State s1 = At(p1, T1, k);
  double rho1 = 1 / s1.v, rho2 = 1 / At(p2, 400, k).v;
  Cold();
  const double dh = tpf_dhis_comp_(&p1, &p2, &rho1, &rho2, &c1, &c2);
  // Against the p-s flash at the end pressure.
  double memory[4] = {0, 0, 0, 0}, v2, T2, s = s1.s;
  tpf_ps_to_tv_(&p2, &s, &v2, &T2, memory, &k);
  EXPECT_NEAR(dh, tpf_h_(&v2, &T2, &k) - s1.h, 1e-9 * dh);
  EXPECT_NEAR(tpf_get_first_cnum_()[c1].isen_T, T2, 1e-10 * T2);
  // Nearly a perfect gas: cp T1 ((p2/p1)^(R/cp) - 1) within 0.2 %.
  double v1 = s1.v;
  const double cp = tpf_cp_(&v1, &T1, &k), R = double(B(F(k).first_block).R_spec);
  EXPECT_NEAR(dh, cp * T1 * (std::pow(p2 / p1, R / cp) - 1), 2e-3 * dh);
  // From warm memory the same.
  Warm();
  p2 *= 1.001;
  tpf_dhis_comp_(&p1, &p2, &rho1, &rho2, &c1, &c2);
  p2 /= 1.001;
  EXPECT_NEAR(tpf_dhis_comp_(&p1, &p2, &rho1, &rho2, &c1, &c2), dh, 1e-9 * dh);
}

TEST_F(Flashes, AnIsentropicChangeInsideOneDomeIsTheLeverRule) {
  int k = BoundInstance(13, 2), c1 = tpf_cnum_(&k), c2 = tpf_cnum_(&k);
  double p = 5e5, rhoV, rhoL, T;
  tpf_dpdtsat_2_(&p, &rhoV, &rhoL, &T, &k);
  double rho1 = 1 / (0.6 / rhoL + 0.4 / rhoV), rho2 = 1 / (0.2 / rhoL + 0.8 / rhoV);
  for (bool cold : {true, false}) {
    system_->firstCall = cold;
    // The same isobar: the end state is the start state.
    EXPECT_NEAR(tpf_dhis_comp_(&p, &p, &rho1, &rho2, &c1, &c2), 0.0, 1e-6);
    EXPECT_NEAR(tpf_get_first_cnum_()[c1].isen_rho, rho1, 1e-9 * rho1);
  }
}

TEST_F(Flashes, MemoryRules) {
  int k = BoundInstance(13, 2);
  const State st = At(1e6, 400, k);
  double memory[4] = {0, 0, 0, 0}, p = st.p, h = st.h, v, T;
  Cold();
  tpf_ph_to_tv_(&p, &h, &v, &T, memory, &k);
  // The repeated input outside a first call: the memory as it stands.
  Warm();
  memory[0] = 0.123;
  tpf_ph_to_tv_(&p, &h, &v, &T, memory, &k);
  EXPECT_EQ(v, 0.123);
  memory[0] = st.v;
  // A normal evaluation (old flag 1) memorises nothing.
  *oldFlag_ = 1;
  double h2 = h * 1.01;
  tpf_ph_to_tv_(&p, &h2, &v, &T, memory, &k);
  EXPECT_EQ(memory[3], h);
  *oldFlag_ = 0;
  // An input without a number has no state: the flash ends the run naming
  // itself and the input, and memorises nothing.
  double bad = std::nan("");
  for (const char *entry : {"tpf_ph_to_tv_", "tpf_ps_to_tv_"}) {
    ClearCaptured();
    TVK_EXPECT_EXIT_CODE(std::string(entry) == "tpf_ph_to_tv_"
                             ? tpf_ph_to_tv_(&p, &bad, &v, &T, memory, &k)
                             : tpf_ps_to_tv_(&p, &bad, &v, &T, memory, &k),
                         1);
    EXPECT_EQ(Err().rfind(std::string(entry) + ": fluid instance " + std::to_string(k), 0), 0u)
        << Err();
    EXPECT_NE(Err().find("nan"), std::string::npos) << Err();
  }
  EXPECT_EQ(memory[0], st.v);
  EXPECT_EQ(memory[3], h);
  // The memory of a state in another region (a hot gas for a compressed
  // liquid): the iteration from it ends unconverged, the flash starts again
  // where a first call would, and memorises the state.
  int w = BoundInstance(6, 1);
  const State liquid = At(3.3e7, 453, w), gas = At(4.4e6, 841, w);
  double hot[4] = {gas.v, gas.T, gas.p, gas.h}, hl = liquid.h, pl = liquid.p;
  tpf_ph_to_tv_(&pl, &hl, &v, &T, hot, &w);
  EXPECT_NEAR(T, liquid.T, 1e-10 * liquid.T);
  EXPECT_NEAR(v, liquid.v, 1e-10 * liquid.v);
  EXPECT_EQ(hot[1], T);
  // A p-s start far off (v / 1000, T x 10): damped steps keep T and v
  // positive and end at the state.
  double s = st.s, far[4] = {st.v / 1000, 10 * st.T, 0, 0};
  tpf_ps_to_tv_(&p, &s, &v, &T, far, &k);
  EXPECT_NEAR(T, st.T, 1e-10 * st.T);
  EXPECT_NEAR(v, st.v, 1e-10 * st.v);
}

// A pressure at or below 0 (a stretched liquid's: hydrogen at 14.5 K and 75
// kg/m3 has -1.68 MPa on its equation) or not a number has no state to flash
// to: every flash given one ends the run naming itself, the instance and the
// pressure, instead of returning temperatures below 0.
TEST_F(Flashes, EveryFlashRefusesAPressureAtOrBelowZero) {
  int k = BoundInstance(2, 1);
  double rho = 75, T = 14.5;
  const double stretched = tpf_p_2_(&rho, &T, &k);
  ASSERT_LT(stretched, 0);
  int c1 = tpf_cnum_(&k), c2 = tpf_cnum_(&k);
  double good = 1e5, rhoGood = 1;
  for (const double bad : {stretched, 0.0, -0.0, std::nan("")}) {
    double p = bad, h = 1e5, v = 0, TT = 0, memory[4] = {0, 0, 0, 0}, x = 0.5, r = 0;
    struct Case {
      std::function<void()> call;
      const char *entry;
    };
    const Case cases[] = {
        {[&] { tpf_ph_to_tv_(&p, &h, &v, &TT, memory, &k); }, "tpf_ph_to_tv_"},
        {[&] { tpf_ps_to_tv_(&p, &h, &v, &TT, memory, &k); }, "tpf_ps_to_tv_"},
        {[&] { tpf_px_to_vt_(&p, &x, &v, &TT, &k); }, "tpf_px_to_vt_"},
        {[&] { tpf_px_h_(&p, &x, &r, &TT, nullptr, &k); }, "tpf_px_h_"},
        {[&] { tpf_dhis_comp_(&good, &p, &rhoGood, &rhoGood, &c1, &c2); }, "tpf_dhis_comp_"},
        {[&] { tpf_dhis_comp_(&p, &good, &rhoGood, &rhoGood, &c1, &c2); }, "tpf_dhis_comp_"},
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.entry) + " at " + std::to_string(bad) + " Pa");
      ClearCaptured();
      system_->firstCall = 1;
      TVK_EXPECT_EXIT_CODE(c.call(), 1);
      char text[100];
      std::snprintf(text, sizeof text, "%g Pa given", bad);
      const std::string start = std::string(c.entry) + ": fluid instance " + std::to_string(k) +
                                ": a flash needs a pressure above 0 (";
      EXPECT_EQ(Err().rfind(start, 0), 0u) << Err();
      EXPECT_NE(Err().find(text), std::string::npos) << Err();
      EXPECT_EQ(memory[2], 0.0);  // nothing memorised
    }
  }
}

// An input that no state of the fluid's range has (above its maximum
// pressure; a temperature above its maximum, where the iteration would
// hold T at T_max; for the isentropic change its end state) ends the run
// with a message naming the entry, the fluid and the input, and the memory
// keeps what it held.
TEST_F(Flashes, AnInputNoStateOfTheRangeHasEndsTheRun) {
  int k = BoundInstance(13, 2);  // R134a: 169.85 to 455 K, up to 70 MPa
  const tpf_fluid_record &f = F(k);
  const State hot = At(2 * f.p_crit, 1.1 * f.T_max, k), dense = At(2 * f.p_max, 300, k);
  struct Case {
    const State &st;
    bool entropy;
  };
  for (const Case &c : {Case{hot, false}, Case{hot, true}, Case{dense, false}, Case{dense, true}}) {
    const char *entry = c.entropy ? "tpf_ps_to_tv_" : "tpf_ph_to_tv_";
    double p = c.st.p, y = c.entropy ? c.st.s : c.st.h, v = 0, T = 0;
    double memory[4] = {1e-3, 300, 1e5, 1e5};
    for (int first : {1, 0}) {
      SCOPED_TRACE(std::string(entry) + " at " + std::to_string(c.st.T) + " K, first call " +
                   std::to_string(first));
      system_->firstCall = first;
      ClearCaptured();
      TVK_EXPECT_EXIT_CODE(c.entropy ? tpf_ps_to_tv_(&p, &y, &v, &T, memory, &k)
                                     : tpf_ph_to_tv_(&p, &y, &v, &T, memory, &k),
                           1);
      char text[300];
      std::snprintf(text, sizeof text,
                    "%s: fluid instance %d (R134A): no state of the fluid's range (169.85 to 455 "
                    "K, up to 7e+07 Pa) has p = %.10g Pa and %s = %.10g %s.\n",
                    entry, k, p, c.entropy ? "s" : "h", y, c.entropy ? "J/(kg K)" : "J/kg");
      EXPECT_EQ(Err(), text);
      EXPECT_EQ(memory[2], 1e5);
      EXPECT_EQ(memory[3], 1e5);
    }
  }
  // The isentropic change to a pressure above the maximum.
  Warm();
  int c1 = tpf_cnum_(&k), c2 = tpf_cnum_(&k);
  double p1 = 1e6, p2 = 2 * f.p_max, rho1 = 1 / At(p1, 350, k).v, rho2 = 1 / dense.v;
  ClearCaptured();
  TVK_EXPECT_EXIT_CODE(tpf_dhis_comp_(&p1, &p2, &rho1, &rho2, &c1, &c2), 1);
  EXPECT_EQ(Err().rfind("tpf_dhis_comp_: fluid instance " + std::to_string(k) +
                            " (R134A): no state of the fluid's range",
                        0),
            0u)
      << Err();
}

TEST_F(Flashes, AFluidWithoutAnEquationHasNoFlash) {
  int k = BoundInstance(13, 2);
  B(F(k).first_block).eos_code = 4;
  double p = 1e5, h = 1e5, v, T, memory[4] = {0, 0, 0, 0}, x = 0.5, rho;
  struct Case {
    std::function<void()> call;
    const char *entry;
  };
  const Case cases[] = {{[&] { tpf_ph_to_tv_(&p, &h, &v, &T, memory, &k); }, "tpf_ph_to_tv_"},
                        {[&] { tpf_ps_to_tv_(&p, &h, &v, &T, memory, &k); }, "tpf_ps_to_tv_"},
                        {[&] { tpf_px_to_vt_(&p, &x, &v, &T, &k); }, "tpf_px_to_vt_"},
                        {[&] { tpf_px_h_(&p, &x, &rho, &T, nullptr, &k); }, "tpf_px_h_"}};
  for (const Case &c : cases) {
    ClearCaptured();
    TVK_EXPECT_EXIT_CODE(c.call(), 1);
    EXPECT_EQ(Err(), std::string(c.entry) + ": fluid instance " + std::to_string(k) +
                         " has no equation of state (code 4) to find its state in.\n");
  }
}

}  // namespace
