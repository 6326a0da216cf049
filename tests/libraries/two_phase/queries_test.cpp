// Saturation queries, state inversions, two-phase mixture states,
// transport routing and reference states of bound catalogue instances
// (R134a slot 3, water slot 11, nitrogen slot 12, R410A as a mixture).
#include <cmath>
#include <functional>
#include <string>

#include "tests/libraries/two_phase/equation_coexistence.h"
#include "tests/libraries/two_phase/helmholtz_fixture.h"
#include "tests/libraries/two_phase/routing_reference.h"
#include "libraries/two_phase/tpf_model_entries.h"
#include "libraries/two_phase/tpf_routing.h"
#include "libraries/two_phase/tpf_services.h"

namespace {

class Queries : public tvktest::HelmholtzTest {
 protected:
  static double P(double v, double T, int k) { return tpf_p_(&v, &T, &k); }
  static double H2(double rho, double T, int k) { return tpf_h_2_(&rho, &T, &k); }
  static double S2(double rho, double T, int k) { return tpf_s_2_(&rho, &T, &k); }
  struct Sat {
    double rhoV, rhoL, p;
  };
  static Sat AtT(double T, int k) {
    Sat s{};
    tpf_sat3_t_(&T, &s.rhoV, &s.rhoL, &s.p, &k);
    return s;
  }
};

struct Fluid {
  const char *name;
  int number, variant;
};
const Fluid kPure[] = {{"R134a", 13, 2}, {"water", 6, 1}, {"nitrogen", 3, 2}};

TEST_F(Queries, TheSlopeOfTheCurveIsClausiusClapeyrons) {
  for (const Fluid &fl : kPure) {
    SCOPED_TRACE(fl.name);
    int k = BoundInstance(fl.number, fl.variant);
    const tpf_fluid_record &f = F(k);
    for (double pr : {0.001, 0.01, 0.1, 0.4, 0.8}) {
      double p = pr * f.p_crit, vV, vL, T;
      if (p < f.p_triple) continue;
      const double slope = tpf_dpdtsat_(&p, &vV, &vL, &T, &k);
      const double hV = H2(1 / vV, T, k), hL = H2(1 / vL, T, k);
      EXPECT_NEAR(slope, (hV - hL) / (T * (vV - vL)), 1e-4 * slope) << pr;
    }
  }
}

// Next to the critical point the saturated state at p is the equation's
// own equilibrium (equal pressures and Gibbs energies, against the tests'
// own solution of it), also above the listed critical pressure where the
// equation's dome reaches higher (nitrogen's MBWR equation, to 2.8e-4 of
// p_c), and the slope is Clapeyron's on it; above the equation's critical
// pressure the critical marker.
TEST_F(Queries, NextToTheCriticalPointTheStateAtPIsTheEquations) {
  for (const Fluid &fl : {Fluid{"R134a", 13, 2}, Fluid{"nitrogen MBWR", 3, 1},
                          Fluid{"R134a Peng-Robinson", 13, 4}, Fluid{"ammonia", 8, 1}}) {
    SCOPED_TRACE(fl.name);
    int k = BoundInstance(fl.number, fl.variant);
    const tpftest::EquationCoexistence truth(k);
    for (double pr : {0.97, 0.999, 0.99999, 1.0, 1.0002, 1.01}) {
      SCOPED_TRACE(pr);
      double p = pr * F(k).p_crit, rhoV, rhoL, T;
      const double slope = tpf_dpdtsat_2_(&p, &rhoV, &rhoL, &T, &k);
      const tpftest::Coexistence c = truth.AtP(p);
      if (!c.found) {
        EXPECT_EQ(rhoL, -1.0);
        continue;
      }
      EXPECT_NEAR(T, c.T, 1e-9 * c.T);
      EXPECT_NEAR(rhoV, c.rhoV, 1e-6 * c.rhoV);
      EXPECT_NEAR(rhoL, c.rhoL, 1e-6 * c.rhoL);
      EXPECT_NEAR(slope, (H2(rhoV, T, k) - H2(rhoL, T, k)) / (T * (1 / rhoV - 1 / rhoL)),
                  1e-9 * slope);
    }
  }
}

TEST_F(Queries, QueriesByTemperatureAndPressureInVolumesAndDensitiesAgree) {
  for (const Fluid &fl : kPure) {
    SCOPED_TRACE(fl.name);
    int k = BoundInstance(fl.number, fl.variant);
    const tpf_fluid_record &f = F(k);
    for (double tr : {0.6, 0.8, 0.95, 0.995}) {
      double T = std::max(tr * f.T_crit, f.T_triple + 1);
      SCOPED_TRACE(T);
      const Sat s = AtT(T, k);
      double vV, vL, p3;
      tpf_sat3_(&T, &vV, &vL, &p3, &k);
      EXPECT_EQ(vV, 1 / s.rhoV);
      EXPECT_EQ(vL, 1 / s.rhoL);
      EXPECT_EQ(p3, s.p);
      // At the saturation pressure, back to T and the same phases.
      double p = s.p, rho = 0.5 * (s.rhoV + s.rhoL), rhoV, rhoL, TSat, x;
      tpf_sat1_p_(&p, &rho, &rhoV, &rhoL, &TSat, &x, &k);
      // By p the curves alone, by T one correction on the equation: they
      // part near the critical point.
      const double tol = tr < 0.99 ? 1e-5 : 2e-2;
      EXPECT_NEAR(TSat, T, 0.1 * tol * T);
      EXPECT_NEAR(rhoV, s.rhoV, tol * s.rhoV);
      EXPECT_NEAR(rhoL, s.rhoL, tol * s.rhoL);
      EXPECT_NEAR(x, ((rhoL - rho) / (rhoL - rhoV)) * rhoV / rho, 1e-15);
      double vV2, vL2, T2, rV2, rL2, T3;
      const double s1 = tpf_dpdtsat_(&p, &vV2, &vL2, &T2, &k);
      const double s2 = tpf_dpdtsat_2_(&p, &rV2, &rL2, &T3, &k);
      EXPECT_EQ(s1, s2);
      EXPECT_EQ(T2, T3);
      EXPECT_EQ(vV2, 1 / rV2);
      EXPECT_EQ(vL2, 1 / rL2);
      // Seen from a state: the saturated densities give qualities 0 and 1.
      double rhoV1, rhoL1, p1, x0, x1, liquid = s.rhoL;
      tpf_sat1_t_(&T, &liquid, &rhoV1, &rhoL1, &p1, &x0, &k);
      EXPECT_NEAR(x0, 0.0, 1e-6);
      tpf_sat1_t_(&T, &rhoV1, &rhoV1, &rhoL1, &p1, &x1, &k);
      EXPECT_NEAR(x1, 1.0, 1e-12);
    }
    // Around the critical pressure: below it a dome, above it the marker.
    for (double pr : {0.999, 1.0, 1.001}) {
      double p = pr * f.p_crit, vV, vL, T, rhoV, rhoL, T2;
      const double slope = tpf_dpdtsat_(&p, &vV, &vL, &T, &k);
      tpf_dpdtsat_2_(&p, &rhoV, &rhoL, &T2, &k);
      EXPECT_EQ(T, T2);
      if (pr < 1) {
        EXPECT_GT(vL, 0.0);
        EXPECT_GT(slope, 0.0);
        EXPECT_LT(T, f.T_crit);
      } else {
        EXPECT_EQ(vL, -1.0);
        EXPECT_EQ(rhoL, -1.0);
        EXPECT_NEAR(vV, f.v_crit, 1e-12 * f.v_crit);
        EXPECT_EQ(T, f.T_crit);
        EXPECT_EQ(slope, 0.0);
      }
    }
  }
}

TEST_F(Queries, ABlendsSaturationTemperatureDependsOnTheEnthalpyAPureFluidsDoesNot) {
  int pure = BoundInstance(13, 2), mix = BoundInstance(25, 2);  // R134a; R407C as a mixture
  double p = 1e6, rhoV, rhoL, T1, T2;
  for (double h : {2e5, 4e5}) {
    double hh = h;
    tpf_sat4_p_(&p, &hh, &rhoV, &rhoL, &T1, &pure);
    double rho = 0, x;
    tpf_sat1_p_(&p, &rho, &rhoV, &rhoL, &T2, &x, &pure);
    EXPECT_EQ(T1, T2);
  }
  double hLow = -1e6, hHigh = 1e6, TLow, THigh;  // below the liquid's, above the vapour's
  tpf_sat4_p_(&p, &hLow, &rhoV, &rhoL, &TLow, &mix);
  tpf_sat4_p_(&p, &hHigh, &rhoV, &rhoL, &THigh, &mix);
  EXPECT_LT(TLow + 3, THigh);  // bubble below dew: a glide of several kelvin
}

TEST_F(Queries, ACodeWithoutAModelWritesZeros) {
  int k = BoundInstance(13, 2);
  B(F(k).first_block).eos_code = 4;
  double p = 1e5, v = 7, w = 7, T = 7, rho = 7;
  EXPECT_EQ(tpf_dpdtsat_(&p, &v, &w, &T, &k), 0.0);
  EXPECT_EQ(v + w + T, 0.0);
  double a = 7, b = 7, c = 7, x = 7;
  tpf_sat1_t_(&T, &rho, &a, &b, &c, &x, &k);
  EXPECT_EQ(a + b + c + x, 0.0);
  int hint = 0, crossed = 7;
  EXPECT_EQ(tpf_pt_to_v_(&p, &T, &hint, &crossed, &k), 0.0);
  EXPECT_EQ(crossed, 0);
  double pSat = 7;
  EXPECT_EQ(tpf_vt_to_p_(&pSat, &v, &T, &k), 0.0);
  EXPECT_EQ(pSat, 0.0);
  // A mixture state has nothing to mix.
  int status = 0;
  ClearCaptured();
  TVK_EXPECT_EXIT_CODE(tpf_rhopti_(&p, &x, &rho, &T, &status, &k), 1);
  EXPECT_NE(
      Err().find("tpf_rhopti_: fluid instance " + std::to_string(k) + " has no equation of state"),
      std::string::npos);
}

TEST_F(Queries, InversionsGiveBackTheirInputsOnBothSidesOfTheCurve) {
  for (const Fluid &fl : kPure) {
    SCOPED_TRACE(fl.name);
    int k = BoundInstance(fl.number, fl.variant);
    const tpf_fluid_record &f = F(k);
    for (double pr : {0.05, 0.5, 1.5}) {
      double p = pr * f.p_crit, rhoV, rhoL, TSat = f.T_crit;
      if (pr < 1) tpf_dpdtsat_2_(&p, &rhoV, &rhoL, &TSat, &k);
      for (double dT : {-0.1, 0.1, -20.0, 40.0}) {
        double T = TSat + dT;
        if (T <= f.T_triple) continue;
        SCOPED_TRACE(std::to_string(p) + " Pa, " + std::to_string(T) + " K");
        int hint = -1, crossed = 5;
        double pp = p, TT = T;
        const double v = tpf_pt_to_v_(&pp, &TT, &hint, &crossed, &k);
        EXPECT_EQ(hint, -1);
        EXPECT_NEAR(P(v, T, k), p, 1e-10 * p);
        if (pr < 1) {
          EXPECT_EQ(dT<0, 1 / v> rhoL) << "liquid denser than the saturated liquid";
        }
        int passes = -1;
        EXPECT_NEAR(tpf_ptov_(&pp, &TT, &passes, &k), v, 1e-12 * v);
        EXPECT_GT(passes, 0);
        // (v, T) -> p -> T.
        double vv = v, pSat = 0;
        double pBack = tpf_vt_to_p_(&pSat, &vv, &TT, &k);
        EXPECT_NEAR(pBack, p, 1e-10 * p);
        double rho = 1 / v, start = 0, TBack;
        int zero = 0, status = 7;
        TBack = tpf_pv_to_t_(&pBack, &rho, &start, &zero, &status, &k);
        EXPECT_NEAR(TBack, T, 1e-10 * T);
        EXPECT_EQ(status, 0);
        start = T * 1.2;
        EXPECT_NEAR(tpf_temp_(&pBack, &rho, &start, &k), T, 1e-12 * T);
      }
    }
    // Inside the dome the saturation temperature and pressure.
    double T = 0.8 * f.T_crit;
    const Sat s = AtT(T, k);
    double v = 2 / (s.rhoV + s.rhoL), pSat, rho = 1 / v, p = s.p, start = 0, TBack;
    const double pDome = tpf_vt_to_p_(&pSat, &v, &T, &k);
    EXPECT_EQ(pDome, pSat);
    EXPECT_NEAR(pSat, s.p, 1e-6 * s.p);
    int zero = 0, status = 7;
    TBack = tpf_pv_to_t_(&p, &rho, &start, &zero, &status, &k);
    EXPECT_NEAR(TBack, T, 1e-6 * T);
    EXPECT_EQ(status, 0);
    // Above the critical temperature the saturation pressure is p_c.
    double Tsup = 1.1 * f.T_crit;
    tpf_vt_to_p_(&pSat, &v, &Tsup, &k);
    EXPECT_EQ(pSat, f.p_crit);
  }
}

TEST_F(Queries, ATemperatureSearchThatRunsToItsCapSaysSo) {
  // Liquid water at 1 bar is never as dense as 1000 kg/m3 in this
  // equation: no temperature gives the pressure.
  int k = BoundInstance(6, 1);
  double p = 1e5, rho = 1000, T = 300;
  int one = 1, status = 0;
  tpf_pv_to_t_(&p, &rho, &T, &one, &status, &k);
  EXPECT_EQ(status, 1);
  // A density it reaches: converged.
  rho = 995;
  tpf_pv_to_t_(&p, &rho, &T, &one, &status, &k);
  EXPECT_EQ(status, 0);
}

TEST_F(Queries, MixturesOfAQualityOnTheCurve) {
  for (const Fluid &fl : kPure) {
    SCOPED_TRACE(fl.name);
    int k = BoundInstance(fl.number, fl.variant);
    const tpf_fluid_record &f = F(k);
    double p = 0.3 * f.p_crit, rhoV, rhoL, TSat;
    tpf_dpdtsat_2_(&p, &rhoV, &rhoL, &TSat, &k);
    int status = 7;
    double x = 0, rho, T;
    tpf_rhopti_(&p, &x, &rho, &T, &status, &k);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(T, TSat);
    EXPECT_NEAR(rho, rhoL, 1e-12 * rhoL);
    x = 1;
    tpf_rhopti_(&p, &x, &rho, &T, &status, &k);
    EXPECT_NEAR(rho, rhoV, 1e-12 * rhoV);
    x = 0.4;
    tpf_rhopti_(&p, &x, &rho, &T, &status, &k);
    EXPECT_NEAR(1 / rho, 0.6 / rhoL + 0.4 / rhoV, 1e-12 / rho);
    // Above the critical pressure: status 1 and the critical density.
    double pHigh = 1.2 * f.p_crit;
    tpf_rhopti_(&pHigh, &x, &rho, &T, &status, &k);
    EXPECT_EQ(status, 1);
    EXPECT_NEAR(rho, 1 / f.v_crit, 1e-12 * rho);
    EXPECT_EQ(T, f.T_crit);
    // Enthalpies at T: the quality-0 mixture is the saturated liquid.
    T = 0.7 * f.T_crit;
    const Sat s = AtT(T, k);
    double zero = 0, one = 1, unused = 0, hV, hL;
    const double h0 = tpf_hpti_(&T, &zero, &unused, &k);
    const double h1 = tpf_hpti_(&T, &one, &unused, &k);
    EXPECT_NEAR(h0, H2(s.rhoL, T, k), 1e-9 * std::fabs(h0) + 1e-6);
    EXPECT_NEAR(h1, H2(s.rhoV, T, k), 1e-9 * std::fabs(h1) + 1e-6);
    tpf_h_2p_(&T, &zero, &hV, &hL, &k);
    EXPECT_NEAR(hL, h0, 1e-9 * std::fabs(h0) + 1e-6);
    EXPECT_NEAR(hV, h1, 1e-9 * std::fabs(h1) + 1e-6);
    double uA, uB, rho2 = s.rhoL;
    tpf_u_2p_(&T, &rho2, &rho2, &uA, &uB, &k);
    EXPECT_EQ(uA, uB);
    // Above the critical temperature both phases are the critical state.
    double Tsup = 1.05 * f.T_crit;
    const double hs = tpf_hpti_(&Tsup, &zero, &unused, &k);
    tpf_h_2p_(&Tsup, &zero, &hV, &hL, &k);
    EXPECT_TRUE(std::isfinite(hs));
    EXPECT_EQ(hV, hL);
    double vc = f.v_crit;
    EXPECT_NEAR(hs, tpf_h_(&vc, &Tsup, &k), 1e-9 * std::fabs(hs));
    // cp of two states, second first.
    double vA = 1 / s.rhoL, vB = 1 / s.rhoV, cpA, cpB;
    tpf_cp2p_(&unused, &T, &vA, &vB, &cpA, &cpB, &k);
    EXPECT_EQ(cpA, tpf_cp_(&vA, &T, &k));
    EXPECT_EQ(cpB, tpf_cp_(&vB, &T, &k));
  }
}

// Each transport code of a catalogue fluid that uses it: every routed form
// gives its model's value at the same state (volumes turned into densities,
// pair outputs in order, kinematic viscosity mu v, the component's forms
// with the enhancement from the component state). Younglove's model has no
// catalogue fluid: its built-in slot on a nitrogen instance.
TEST_F(Queries, EachTransportCodeGivesItsModelsValue) {
  using Model = double (*)(double T, double rho, int rank, int block, int component);
  struct Case {
    const char *name;
    int number, variant, muCode, lamCode;
    double T, rhoA, rhoB;  // two states at one temperature
    Model mu, lam, lamComponent;
  };
  const Case cases[] = {
      {"nitrogen, composite", 3, 2, 1, 1, 300, 150, 5,
       [](double T, double r, int n, int q, int) { return compo1_mu_(&T, &r, &n, &q); },
       [](double T, double r, int n, int q, int) { return compo1_lam_(&T, &r, &n, &q); },
       [](double T, double r, int n, int q, int c) { return compo1_lam_2_(&T, &r, &n, &q, &c); }},
      {"parahydrogen", 1, 2, 2, 2, 60, 40, 1,
       [](double T, double r, int n, int, int) { return spec_mu_(&T, &r, &n); },
       [](double T, double r, int n, int, int) { return spec_lam_(&T, &r, &n); },
       [](double T, double r, int n, int, int) { return spec_lam_(&T, &r, &n); }},
      {"nitrogen, Younglove", 3, 2, 1, 3, 300, 150, 5,
       [](double T, double r, int n, int q, int) { return compo1_mu_(&T, &r, &n, &q); },
       [](double T, double r, int, int q, int) {
         int n = 0;
         return young_lam_(&T, &r, &n, &q);
       },
       [](double T, double r, int, int q, int) {
         int n = 0;
         return young_lam_(&T, &r, &n, &q);
       }},
      {"water", 6, 1, 4, 5, 400, 940, 1.5,
       [](double T, double r, int n, int, int) { return poly_mu_(&T, &r, &n); },
       [](double T, double r, int n, int, int) { return poly_lam_(&T, &r, &n); },
       [](double T, double r, int n, int, int) { return poly_lam_(&T, &r, &n); }},
      {"R143a, ECS", 15, 1, 5, 6, 300, 900, 40,
       [](double T, double r, int n, int q, int) { return mu_ecs_(&T, &r, &n, &q); },
       [](double T, double r, int n, int q, int) { return lam_ecs_(&T, &r, &n, &q); },
       [](double T, double r, int n, int q, int c) { return lam_ecs_2_(&c, &T, &r, &n, &q); }},
  };
  for (const Case &cs : cases) {
    SCOPED_TRACE(cs.name);
    int k = BoundInstance(cs.number, cs.variant), comp = tpf_cnum_(&k);
    const int block = F(k).first_block;
    tpf_props_block &b = B(block);
    ASSERT_EQ(b.mu_code, cs.muCode);
    if (cs.lamCode == 3) b.lam_code = 3, b.lam_rank = 0;
    ASSERT_EQ(b.lam_code, cs.lamCode);
    const int muRank = b.mu_rank, lamRank = b.lam_rank;
    double T = cs.T, rhoA = cs.rhoA, rhoB = cs.rhoB, vA = 1 / rhoA, vB = 1 / rhoB;
    double p = 1e5, q = 1, a = -1, c = -1;
    const double muA = cs.mu(T, rhoA, muRank, block, comp);
    const double muB = cs.mu(T, rhoB, muRank, block, comp);
    const double lamA = cs.lam(T, rhoA, lamRank, block, comp);
    const double lamB = cs.lam(T, rhoB, lamRank, block, comp);
    // Real values: positive, finite, and the two states apart.
    for (double x : {muA, muB, lamA, lamB}) ASSERT_TRUE(std::isfinite(x) && x > 0) << x;
    ASSERT_GT(std::fabs(muA / muB - 1), 1e-3);
    ASSERT_GT(std::fabs(lamA / lamB - 1), 1e-3);
    const double tol = 1e-12;
    EXPECT_NEAR(tpf_mu_(&p, &vA, &T, &q, &k), muA, tol * muA);
    EXPECT_NEAR(tpf_nu_(&p, &vB, &T, &q, &k), muB * vB, tol * muB * vB);
    EXPECT_NEAR(tpfmu1p_(&rhoA, &T, &k), muA, tol * muA);
    tpf_mu2p_(&p, &T, &vA, &vB, &a, &c, &k);
    EXPECT_NEAR(a, muA, tol * muA);
    EXPECT_NEAR(c, muB, tol * muB);
    tpfmu2p_(&rhoA, &rhoB, &T, &a, &c, &k);
    EXPECT_NEAR(a, muA, tol * muA);
    EXPECT_NEAR(c, muB, tol * muB);
    tpf_nu2p_(&p, &T, &vA, &vB, &a, &c, &k);
    EXPECT_NEAR(a, muA * vA, tol * muA * vA);
    EXPECT_NEAR(c, muB * vB, tol * muB * vB);
    EXPECT_NEAR(tpf_lambda_(&p, &vB, &T, &q, &k), lamB, tol * lamB);
    tpf_lam2p_(&p, &T, &vA, &vB, &a, &c, &k);
    EXPECT_NEAR(a, lamA, tol * lamA);
    EXPECT_NEAR(c, lamB, tol * lamB);
    // The component's forms.
    const double lamCA = cs.lamComponent(T, rhoA, lamRank, block, comp);
    const double lamCB = cs.lamComponent(T, rhoB, lamRank, block, comp);
    EXPECT_NEAR(tpflam1p_(&rhoA, &T, &k, &comp), lamCA, tol * lamCA);
    tpflam2p_(&rhoA, &rhoB, &T, &a, &c, &k, &comp);
    EXPECT_NEAR(a, lamCA, tol * lamCA);
    EXPECT_NEAR(c, lamCB, tol * lamCB);
  }
}

// Codes without a model give 0 and write 0 to both pair outputs.
TEST_F(Queries, TransportCodesWithoutAModelGiveZero) {
  int k = BoundInstance(13, 2);
  tpf_props_block &b = B(F(k).first_block);
  double p = 1e5, v = 0.05, T = 300, q = 1, rho = 20, a, c;
  int comp = tpf_cnum_(&k);
  b.mu_code = 6;
  b.lam_code = 0;
  b.sig_code = 99;
  a = c = 7;
  EXPECT_EQ(tpf_mu_(&p, &v, &T, &q, &k), 0.0);
  EXPECT_EQ(tpf_nu_(&p, &v, &T, &q, &k), 0.0);
  tpf_nu2p_(&p, &T, &v, &v, &a, &c, &k);
  EXPECT_EQ(a + c, 0.0);
  a = c = 7;
  tpflam2p_(&rho, &rho, &T, &a, &c, &k, &comp);
  EXPECT_EQ(a + c, 0.0);
  EXPECT_EQ(tpf_lambda_(&p, &v, &T, &q, &k), 0.0);
  EXPECT_EQ(tpf_sigma_(&p, &T, &k), 0.0);
}

// The simple fluid's constant viscosity and conductivity (liquid 2.819e-4
// Pa s and 0.679 W/(m K), vapour 1.227e-5 and 0.025) on either side of its
// dome and weighted by quality inside it, by volume and by density, the
// pair forms in the order of their arguments; surface tension by each
// code: the simple fluid's 0.05892 N/m, water's correlation against the
// IAPWS 2014 table (mN/m, two decimals as published), and a power law of
// code 1 (R1234yf's).
TEST_F(Queries, TransportAndSurfaceTensionCodesGiveTheirModelsValues) {
  int k = BoundInstance(13, 2), comp = tpf_cnum_(&k), rank = 0;
  tpf_props_block &b = B(F(k).first_block);
  b.mu_code = 3;
  b.lam_code = 4;
  b.sig_code = 3;
  double T = 350, p = 1e5, q = 0, vV, vL, pSat, a, c;
  tpf_simple_satt_(&T, &vV, &vL, &pSat, &rank);
  ASSERT_GT(vV, vL);
  const struct {
    const char *phase;
    double v, x;  // volume, vapour fraction
  } states[] = {
      {"liquid", 0.999 * vL, 0}, {"vapour", 2 * vV, 1}, {"dome", vL + 0.25 * (vV - vL), 0.25}};
  for (const auto &st : states) {
    SCOPED_TRACE(st.phase);
    double v = st.v, rho = 1 / st.v;
    const double mu = (1 - st.x) * 2.819e-4 + st.x * 1.227e-5;
    const double lam = (1 - st.x) * 0.679 + st.x * 0.025;
    EXPECT_NEAR(tpf_mu_(&p, &v, &T, &q, &k), mu, 1e-12 * mu);
    EXPECT_NEAR(tpfmu1p_(&rho, &T, &k), mu, 1e-12 * mu);
    EXPECT_NEAR(tpf_nu_(&p, &v, &T, &q, &k), mu * v, 1e-12 * mu * v);
    EXPECT_NEAR(tpf_lambda_(&p, &v, &T, &q, &k), lam, 1e-12 * lam);
    EXPECT_NEAR(tpflam1p_(&rho, &T, &k, &comp), lam, 1e-12 * lam);
  }
  double vA = states[0].v, vB = states[1].v, rA = 1 / vA, rB = 1 / vB;
  const struct {
    const char *entry;
    std::function<void()> call;
    double a, c;
  } pairs[] = {
      {"tpf_mu2p_", [&] { tpf_mu2p_(&p, &T, &vA, &vB, &a, &c, &k); }, 2.819e-4, 1.227e-5},
      {"tpfmu2p_", [&] { tpfmu2p_(&rA, &rB, &T, &a, &c, &k); }, 2.819e-4, 1.227e-5},
      {"tpf_nu2p_", [&] { tpf_nu2p_(&p, &T, &vA, &vB, &a, &c, &k); }, 2.819e-4 * vA, 1.227e-5 * vB},
      {"tpf_lam2p_", [&] { tpf_lam2p_(&p, &T, &vA, &vB, &a, &c, &k); }, 0.679, 0.025},
      {"tpflam2p_", [&] { tpflam2p_(&rA, &rB, &T, &a, &c, &k, &comp); }, 0.679, 0.025},
  };
  for (const auto &pair : pairs) {
    a = c = -1;
    pair.call();
    EXPECT_EQ(a, pair.a) << pair.entry;
    EXPECT_EQ(c, pair.c) << pair.entry;
  }
  EXPECT_EQ(tpf_sigma_(&p, &T, &k), 0.05892);

  // Water's own codes: the correlation of slot 3 of code 2.
  int w = BoundInstance(6, 1);
  const tpf_props_block &wb = B(F(w).first_block);
  ASSERT_EQ(wb.sig_code, 2);
  ASSERT_EQ(wb.sig_rank, 3);
  const double published[][2] = {{273.16, 75.65}, {293.15, 72.74}, {373.15, 58.91},
                                 {473.15, 37.67}, {573.15, 14.36}, {643.15, 0.39}};
  for (const auto &row : published) {
    double t = row[0];
    EXPECT_NEAR(1000 * tpf_sigma_(&p, &t, &w), row[1], 0.005) << t;
  }
  // R1234yf's code 1, slot 7, with its own critical temperature 395.37 K:
  // 0 from there on.
  int y = BoundInstance(21, 1);
  ASSERT_EQ(B(F(y).first_block).sig_code, 1);
  ASSERT_EQ(B(F(y).first_block).sig_rank, 7);
  for (double t : {250.0, 350.0, 395.37, 400.0}) {
    const double expected = t < 395.37 ? 0.052 * std::pow(1 - t / 395.37, 1.197) : 0.0;
    EXPECT_NEAR(tpf_sigma_(&p, &t, &y), expected, 1e-15) << t;
  }
}

TEST_F(Queries, ReferenceStatesSetTheDatums) {
  // R134a with the IIR convention: h = 200 kJ/kg, s = 1 kJ/(kg K) for the
  // saturated liquid at 0 C; the published saturated vapour at 0 C.
  int k = BoundInstance(13, 2);
  double T = 273.15, p = 0, h = 200e3, s = 1e3;
  int mode = 2;
  tpf_thermoref_(&T, &p, &h, &s, &mode, &k);
  Sat sat = AtT(T, k);
  EXPECT_NEAR(H2(sat.rhoV, T, k), 398.60e3, 0.005e3);
  EXPECT_NEAR(S2(sat.rhoV, T, k), 1.7271e3, 0.00005e3);
  EXPECT_NEAR(H2(sat.rhoL, T, k), 200e3, 1e-6);
  EXPECT_EQ(F(k).p_crit, 1000 * 4059.28);
  // Water with u = s = 0 for the triple-point liquid: the catalogue's
  // equation evaluated independently, and IAPWS-95's h_l 419.17 kJ/kg and
  // s_l 1.3072 kJ/(kg K) at 100 C, from which the GERG-2008 water equation,
  // its liquid heat capacity a few percent off, is 2.8 % and 3.2 % away.
  int w = BoundInstance(6, 1);
  T = 273.16;
  h = 0.612;
  s = 0;
  tpf_thermoref_(&T, &p, &h, &s, &mode, &w);
  T = 373.15;
  sat = AtT(T, w);
  EXPECT_NEAR(H2(sat.rhoL, T, w), kWaterSlotLiquidAt100C[0], 1e-8 * 419.17e3);
  EXPECT_NEAR(S2(sat.rhoL, T, w), kWaterSlotLiquidAt100C[1], 1e-8 * 1.3072e3);
  EXPECT_NEAR(H2(sat.rhoL, T, w), 419.17e3, 3e-2 * 419.17e3);
  EXPECT_NEAR(S2(sat.rhoL, T, w), 1.3072e3, 3.5e-2 * 1.3072e3);
  // Mode 1 reproduces its references at the state; mode 3 the ideal gas.
  T = 350;
  p = 2e5;
  h = 200000;
  s = 1000;
  mode = 1;
  tpf_thermoref_(&T, &p, &h, &s, &mode, &k);
  int hint = -1, crossed;
  double v = tpf_pt_to_v_(&p, &T, &hint, &crossed, &k);
  EXPECT_NEAR(tpf_h_(&v, &T, &k), 200000, 1e-8);
  EXPECT_NEAR(tpf_s_(&v, &T, &k), 1000, 1e-10);
  mode = 3;
  tpf_thermoref_(&T, &p, &h, &s, &mode, &k);
  double vIdeal = 1e20, TIdeal = 298.0;
  EXPECT_NEAR(tpf_h_(&vIdeal, &TIdeal, &k), 0.0, 1e-8);
  EXPECT_NEAR(tpf_s_(&vIdeal, &TIdeal, &k), 0.0, 1e-10);
  // The enthalpy alone leaves the entropy datum; mode 5 clears both and
  // still caches the points.
  const double sDatum = F(k).s_datum;
  mode = 1;
  tpf_enthref_(&T, &p, &h, &mode, &k);
  EXPECT_EQ(F(k).s_datum, sDatum);
  F(k).p_crit = F(k).T_triple = 0;
  mode = 5;
  tpf_thermoref_(&T, &p, &h, &s, &mode, &k);
  EXPECT_EQ(F(k).u_datum, 0.0);
  EXPECT_EQ(F(k).s_datum, 0.0);
  EXPECT_EQ(F(k).p_crit, 1000 * 4059.28);
  EXPECT_EQ(F(k).T_triple, 169.85);
  double h3 = 1e4, s3 = 10;
  mode = 3;
  tpf_thermoref2_(&T, &p, &h, &s, &h3, &s3, &mode, &k);
  EXPECT_NEAR(tpf_h_(&vIdeal, &TIdeal, &k), 1e4, 1e-8);
  EXPECT_NEAR(tpf_s_(&vIdeal, &TIdeal, &k), 10, 1e-10);
}

TEST_F(Queries, AReferenceStateThatDoesNotExistEndsTheRun) {
  int k = BoundInstance(13, 2);
  struct Case {
    double T;
    int mode;
    double h3;
    const char *why;
  };
  const Case cases[] = {{160.0, 2, 0, "no saturated liquid at the reference temperature"},
                        {380.0, 2, 0, "no saturated liquid at the reference temperature"},
                        {300.0, 3, NAN, "no finite enthalpy or entropy"}};
  for (const Case &c : cases) {
    double T = c.T, p = 1e5, h = 0, s = 0, h3 = c.h3, s3 = 0;
    int mode = c.mode;
    ClearCaptured();
    TVK_EXPECT_EXIT_CODE(tpf_thermoref2_(&T, &p, &h, &s, &h3, &s3, &mode, &k), 1);
    EXPECT_NE(Err().find("tpf_thermoref2_: fluid instance " + std::to_string(k)),
              std::string::npos);
    EXPECT_NE(Err().find(c.why), std::string::npos) << Err();
  }
}

}  // namespace
