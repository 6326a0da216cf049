// Component state caches: evaluation once per (p, rho), the phases, the
// two-phase and single-phase derivatives against differences of the
// routed properties, the validity warnings and the locating behaviour with
// the kernel's first-call and discontinuity flags, the transport caches,
// the limiter and the refusals.
#include <cmath>
#include <string>

#include "runtime/kernel/discontinuity.h"
#include "runtime/kernel/run_flags.h"
#include "tests/libraries/two_phase/helmholtz_fixture.h"
#include "libraries/two_phase/tpf_services.h"

namespace {

class Components : public tvktest::HelmholtzTest {
 protected:
  void SetUp() override {
    HelmholtzTest::SetUp();
    if (!system_->discontinuityHandling) CreateDiscontinuityHandling(system_);
    GetFlagAddresses(&oldFlag_, &newFlag_);
  }
  // Evaluates component c at (p, rho); the record afterwards.
  static const tpf_cnum_record &At(int c, double p, double rho) {
    double T, h, x, rV, rL, Ts, dudT, cp;
    int phase;
    tpf_thermo_3_(&c, &p, &rho, &T, &h, &x, &rV, &rL, &Ts, &dudT, &cp, &phase);
    return tpf_get_first_cnum_()[c];
  }
  static tpf_iconesp_struct &Reg() { return *tpf_get_iconesp_struct_(); }
  int StepDowns() const { return system_->discontinuityHandling->stepDownRequested; }
  int *oldFlag_ = nullptr, *newFlag_ = nullptr;
};

TEST_F(Components, TheStateIsComputedOncePerPressureAndDensity) {
  int k = BoundInstance(13, 2), c = tpf_cnum_(&k);
  EXPECT_EQ(tpf_get_current_cnum_(), nullptr);
  const tpf_cnum_record &r = At(c, 1000.0, 1.0);  // inside the dome
  EXPECT_EQ(tpf_get_current_com_(), c);
  EXPECT_EQ(tpf_get_current_cnum_(), &tpf_get_first_cnum_()[c]);
  EXPECT_EQ(r.phase, 1);
  EXPECT_EQ(r.T, r.T_sat);
  EXPECT_GT(r.T, 150.0);
  // A second call with the same pair reads the record back.
  tpf_get_first_cnum_()[c].T = 123.0;
  EXPECT_EQ(At(c, 1000.0, 1.0).T, 123.0);
  EXPECT_NE(At(c, 1000.0, 1.0 + 1e-12).T, 123.0);
  // Pressures and densities that are not positive and finite ask for a
  // smaller step and leave the cache.
  const double nan = std::nan(""), inf = HUGE_VAL;
  for (auto [p, rho] :
       {std::pair{0.0, 1.0}, std::pair{1e5, -1.0}, std::pair{nan, 1.0}, std::pair{1e5, inf}}) {
    system_->discontinuityHandling->stepDownRequested = 0;
    const double before = tpf_get_first_cnum_()[c].p;
    At(c, p, rho);
    EXPECT_EQ(StepDowns(), 1);
    EXPECT_EQ(tpf_get_first_cnum_()[c].p, before);
  }
}

TEST_F(Components, PhasesAtTheSaturatedDensitiesAndInsideTheDome) {
  int k = BoundInstance(13, 2), c = tpf_cnum_(&k);
  double p = 5e5, rhoV, rhoL, TSat;
  const double slope = tpf_dpdtsat_2_(&p, &rhoV, &rhoL, &TSat, &k);
  const tpf_cnum_record &v = At(c, p, rhoV);
  EXPECT_EQ(v.phase, 2);
  EXPECT_EQ(v.x, 1.0);
  const tpf_cnum_record &l = At(c, p, rhoL);
  EXPECT_EQ(l.phase, 0);
  EXPECT_EQ(l.x, 0.0);
  const double rho = 2 / (1 / rhoV + 1 / rhoL);  // quality 0.5 by volume
  const tpf_cnum_record &m = At(c, p, rho);
  EXPECT_EQ(m.phase, 1);
  EXPECT_EQ(m.T, TSat);
  EXPECT_NEAR(m.x, rhoV * (rhoL - rho) / (rho * (rhoL - rhoV)), 1e-15);
  EXPECT_EQ(m.dpdv, 0.0);
  EXPECT_EQ(m.dpdT, slope);
  EXPECT_NEAR(m.h, m.u_liq + m.x * (m.u_vap - m.u_liq) + p / rho, 1e-9 * std::fabs(m.h));
  // Supercritical.
  const tpf_cnum_record &s = At(c, 5e6, 400.0);
  EXPECT_EQ(s.phase, 3);
}

TEST_F(Components, TwoPhaseDerivativesFollowTheLeverRuleEnergyAndTheCurve) {
  for (auto [number, variant] : {std::pair{13, 2}, std::pair{6, 1}, std::pair{3, 2}}) {
    int k = BoundInstance(number, variant), c = tpf_cnum_(&k);
    const tpf_fluid_record &f = F(k);
    SCOPED_TRACE(f.name);
    double T0 = 0.75 * f.T_crit, rhoV, rhoL, p;
    tpf_sat3_t_(&T0, &rhoV, &rhoL, &p, &k);
    const double rho = 3 / (2 / rhoV + 1 / rhoL);
    const tpf_cnum_record r = At(c, p, rho);
    ASSERT_EQ(r.phase, 1);
    // The lever-rule energy at constant v, along T.
    const double v = 1 / rho;
    auto energy = [&](double T, double *pSat) {
      double rV, rL, uV, uL;
      tpf_sat3_t_(&T, &rV, &rL, pSat, &k);
      tpf_u_2p_(&T, &rV, &rL, &uV, &uL, &k);
      const double x = (v - 1 / rL) / (1 / rV - 1 / rL);
      return uL + x * (uV - uL);
    };
    const double dT = 1e-3 * r.T;
    double pUp, pDown;
    const double du = (energy(r.T + dT, &pUp) - energy(r.T - dT, &pDown)) / (2 * dT);
    EXPECT_NEAR(r.dudT, du, 1e-5 * std::fabs(du));
    EXPECT_NEAR(r.dpdT, (pUp - pDown) / (2 * dT), 1e-5 * r.dpdT);
    // Energy per volume at constant T: the latent change.
    EXPECT_NEAR(r.dudv, (r.u_vap - r.u_liq) / (1 / r.rho_vap - 1 / r.rho_liq),
                1e-12 * std::fabs(r.dudv));
    EXPECT_NEAR(r.cp, r.x * r.cp_vap + (1 - r.x) * r.cp_liq, 1e-12 * r.cp);
  }
}

TEST_F(Components, SinglePhaseDerivativesAgainstDifferences) {
  int k = BoundInstance(13, 2), c = tpf_cnum_(&k);
  for (auto [p, rho] : {std::pair{1e5, 4.0}, std::pair{2e6, 1200.0}, std::pair{6e6, 500.0}}) {
    const tpf_cnum_record r = At(c, p, rho);
    ASSERT_NE(r.phase, 1);
    auto P = [&](double dd, double T) {
      double d = dd, t = T;
      return tpf_p_2_(&d, &t, &k);
    };
    auto U = [&](double dd, double T) {
      double d = dd, t = T;
      return tpf_u_2_(&d, &t, &k);
    };
    EXPECT_NEAR(P(rho, r.T), p, 1e-9 * p);
    const double dT = 1e-5 * r.T, dv = 1e-6 / rho;
    const double v = 1 / rho;
    EXPECT_NEAR(r.dpdT, (P(rho, r.T + dT) - P(rho, r.T - dT)) / (2 * dT), 1e-6 * std::fabs(r.dpdT));
    EXPECT_NEAR(r.dpdv, (P(1 / (v + dv), r.T) - P(1 / (v - dv), r.T)) / (2 * dv),
                1e-6 * std::fabs(r.dpdv));
    EXPECT_NEAR(r.dudT, (U(rho, r.T + dT) - U(rho, r.T - dT)) / (2 * dT), 1e-6 * r.dudT);
    EXPECT_NEAR(r.dudv, (U(1 / (v + dv), r.T) - U(1 / (v - dv), r.T)) / (2 * dv),
                1e-5 * std::fabs(r.dudv) + 1e-3);
    EXPECT_NEAR(r.cp, r.dudT - r.T * r.dpdT * r.dpdT / r.dpdv, 1e-12 * r.cp);
    double dpdT, dpdv, dudT, unused = 0;
    EXPECT_EQ(tpf_cp_1p_(&unused, &unused, &dpdT, &dpdv, &dudT, &c), r.cp);
    EXPECT_EQ(dpdT, r.dpdT);
  }
}

TEST_F(Components, OutOfDomainStatesWarnOnceOrAreLocated) {
  int k = BoundInstance(13, 2);
  const tpf_fluid_record &f = F(k);
  // Default registry (locate flag -1): no warning, mode 0.
  int c = tpf_cnum_(&k);
  ClearCaptured();
  At(c, 1e5, 1.0);
  double p = 2 * f.p_max, rho = 1300;
  tpf_get_first_cnum_()[c].p = 0;
  EXPECT_EQ(tpf_pseudo_2_(c), 0);
  EXPECT_EQ(Err(), "");
  // Locate flag 0: the first state above T_max prints its pair once.
  Reg().locate_flag = 0;
  int d = tpf_cnum_(&k);
  double T = 0;
  ClearCaptured();
  const double rhoHot = 2.0;
  double pHot = 0;
  {
    double TT = 1.05 * f.T_max, rr = rhoHot;
    pHot = tpf_p_2_(&rr, &TT, &k);
  }
  At(d, pHot, rhoHot);
  T = tpf_get_first_cnum_()[d].T;
  EXPECT_GT(T, f.T_max);
  char expected[200];
  std::snprintf(expected, sizeof expected,
                "\nThe temperature (%6.2f K) exceeds the validity domain\nMax = %6.2f K\n", T,
                f.T_max);
  EXPECT_EQ(Err(), expected);
  EXPECT_EQ(tpf_get_first_cnum_()[d].validity_mode, 1);
  ClearCaptured();
  At(d, p, rho);  // above p_max: nothing more
  EXPECT_EQ(Err(), "");
  // Locate flag set and the component's mode 2: the run ends.
  Reg().locate_flag = 1;
  tpf_get_first_cnum_()[d].validity_mode = 2;
  ClearCaptured();
  TVK_EXPECT_EXIT_CODE(At(d, pHot, rhoHot * 1.01), 1);
  EXPECT_EQ(Err(), "\nFatal error !\n\nTerminating the program.\n");
}

TEST_F(Components, TheLimiterRemembersItsSideAndAsksToLocate) {
  int k = BoundInstance(13, 2);
  (void)k;
  double lower = 1, upper = 2;
  int side = -1;
  struct Case {
    int firstCall, reset, locate, sideBefore;
    double value;
    double result;
    int sideAfter;
    bool located;
  };
  const Case cases[] = {
      // The side follows the value on a first call or with a low reset level.
      {1, 3, 1, 1, 2.5, 2, 2, false},
      {0, 2, 1, 0, 1.5, 1.5, 1, false},
      // Remembered side 1, locate flag set, value above the upper limit:
      // the value, and a discontinuity to locate.
      {0, 3, 1, 1, 2.5, 2.5, 1, true},
      // Locate flag 0: the side moves with the value, nothing to locate.
      {0, 3, 0, 1, 2.5, 2, 2, false},
      {0, 3, 0, 2, 1.5, 1.5, 1, false},
      {0, 3, 1, 0, 0.5, 1, 0, false},
  };
  for (const Case &c : cases) {
    system_->firstCall = c.firstCall;
    Reg().limit_reset_level = c.reset;
    Reg().locate_flag = c.locate;
    *oldFlag_ = 2;
    *newFlag_ = 2;
    side = c.sideBefore;
    double value = c.value;
    EXPECT_EQ(tpf_dlimit_(&value, &lower, &upper, &side), c.result) << c.value;
    EXPECT_EQ(side, c.sideAfter) << c.value;
    EXPECT_EQ(*newFlag_ == 3, c.located) << c.value;
  }
}

TEST_F(Components, TransportCachesKeyOnTheirStates) {
  int k = BoundInstance(13, 2), c = tpf_cnum_(&k);
  B(F(k).first_block).mu_code = 0;  // no model: the values are 0, the keys are what counts
  B(F(k).first_block).lam_code = 0;
  double rhoA = 1200, rhoB = 20, T = 280, muA, muB;
  tpf_mu_2p_(&rhoA, &rhoB, &T, &muA, &muB, &c);
  const tpf_cnum_record &r = tpf_get_first_cnum_()[c];
  EXPECT_EQ(r.mu2_key_T, 280.0);
  EXPECT_EQ(tpf::ComponentTransportKeys(c, "test").mu2_rho_a, 1200.0);
  // Same T, other densities (a blend's saturated states move at one T).
  rhoB = 25;
  tpf_mu_2p_(&rhoA, &rhoB, &T, &muA, &muB, &c);
  EXPECT_EQ(tpf::ComponentTransportKeys(c, "test").mu2_rho_b, 25.0);
  tpf_lam_2p_(&rhoA, &rhoB, &T, &muA, &muB, &c);
  EXPECT_EQ(tpf::ComponentTransportKeys(c, "test").lam2_rho_b, 25.0);
  EXPECT_EQ(tpf_mu_1p_(&rhoA, &T, &c), 0.0);
  EXPECT_EQ(tpf_get_first_cnum_()[c].mu_key_rho, 1200.0);
  EXPECT_EQ(tpf_lam_1p_(&rhoB, &T, &c), 0.0);
  EXPECT_EQ(tpf_get_first_cnum_()[c].lam_key_T, 280.0);
}

TEST_F(Components, TheImposedInitialStateAndItsRefusal) {
  int k = BoundInstance(13, 2), c = tpf_cnum_(&k);
  ValidateRuntype(8);
  Reg().initial_state_flag = 1;
  F(k).initial_state_given = 1;
  F(k).init_p = 3e5;
  F(k).init_rho = 1250;
  tpf_get_first_cnum_()[c].impose_init_rho = 1;
  double p = 1e5, rho = 5, T, h, x, rV, rL, Ts;
  int mode;
  tpf_thermo_2_(&c, &p, &rho, &T, &h, &x, &rV, &rL, &Ts, &mode);
  EXPECT_EQ(p, 3e5);
  EXPECT_EQ(rho, 1250.0);
  EXPECT_EQ(tpf_get_first_cnum_()[c].p, 3e5);
  // Mass over a volume of 0 (the binding's value) is refused.
  tpf_get_first_cnum_()[c].impose_init_rho = 0;
  tpf_get_first_cnum_()[c].impose_init_mass = 1;
  F(k).init_mass = 2;
  ClearCaptured();
  TVK_EXPECT_EXIT_CODE(tpf_thermo_2_(&c, &p, &rho, &T, &h, &x, &rV, &rL, &Ts, &mode), 1);
  EXPECT_NE(Err().find("the initial volume is 0"), std::string::npos);
  F(k).init_volume = 0.004;
  tpf_thermo_2_(&c, &p, &rho, &T, &h, &x, &rV, &rL, &Ts, &mode);
  EXPECT_EQ(rho, 500.0);
}

TEST_F(Components, ConnectedComponentsShareOneFluid) {
  int k = BoundInstance(13, 2), other = BoundInstance(6, 1), c = tpf_cnum_(&k);
  EXPECT_EQ(tpf_continuity_(&c, &k), 0);
  ClearCaptured();
  EXPECT_EQ(tpf_continuity_(&c, &other), 1);
  EXPECT_EQ(Err(),
            "\nThere are at least two components connected together\nwhich have two different "
            "index of fluid \nThis is not allowed. \n");
  int bad = 99;
  TVK_EXPECT_EXIT_CODE(tpf_continuity_(&bad, &k), 1);
}

}  // namespace

namespace {
// States of a gas, a liquid and a supercritical fluid given by (T, rho) and
// evaluated from their pressure, the temperature search started cold (no
// usable last temperature: at the saturation temperature, the critical one
// above p_c) or from a last temperature far from the state, colder or
// hotter: the state's temperature comes back, by density (the search from
// a far colder start used to end on a root of the equation inside the
// dome, e.g. nitrogen at 14 MPa and 280 kg/m3: 88 K for 200 K) and by
// volume with the caller's temperature as start.
TEST_F(Components, TheTemperatureSearchFindsTheStateFromAnyStart) {
  struct Fluid {
    const char *name;
    int number, variant;
  };
  const Fluid fluids[] = {{"nitrogen", 3, 2},
                          {"nitrogen (variant 3)", 3, 3},
                          {"R134a", 13, 2},
                          {"water", 6, 1},
                          {"R134a (MBWR)", 13, 3}};
  for (const Fluid &fl : fluids) {
    SCOPED_TRACE(fl.name);
    int k = BoundInstance(fl.number, fl.variant);
    const tpf_fluid_record &f = F(k);
    const double rhoc = 1.0 / f.v_crit;
    int states = 0;
    for (double tr : {0.7, 0.9, 1.02, 1.2, 1.6, 2.5}) {
      for (double dr : {0.1, 0.45, 0.9, 1.0, 1.3, 2.2}) {
        double T = tr * f.T_crit, rho = dr * rhoc;
        if (T < f.T_crit) {  // a state inside the dome has no single-phase pressure
          double rV, rL, pSat;
          tpf_sat3_t_(&T, &rV, &rL, &pSat, &k);
          if (rV <= rho && rho <= rL) continue;
        }
        double p = tpf_p_2_(&rho, &T, &k);
        if (!(p > 0) || !(p < f.p_max) || !(T < f.T_max)) continue;  // the equation's range
        ++states;
        SCOPED_TRACE(testing::Message() << T << " K, " << rho << " kg/m3, " << p << " Pa");
        for (double start : {-1000.0, 0.5, 0.7, 0.9, 1.5, 3.0}) {
          SCOPED_TRACE(testing::Message() << "start " << start << (start > 0 ? " T_c" : " K"));
          const double T0 = start > 0 ? start * f.T_crit : start;
          int c = tpf_cnum_(&k);
          tpf_get_first_cnum_()[c].T_start = T0;
          EXPECT_NEAR(At(c, p, rho).T, T, 1e-7 * T);
          if (start < 0) continue;
          int d = tpf_cnum_(&k), mode = 0;
          double TIn = T0, pIn = p, rhoIn = rho;
          tpf_psource_(&d, &pIn, &rhoIn, &TIn, &mode);
          EXPECT_NEAR(tpf_get_first_cnum_()[d].T, T, 1e-7 * T);
        }
      }
    }
    EXPECT_GE(states, 12);
  }
}
}  // namespace
