// Binding of a fluid instance: its set-up, the characteristic points it
// caches, the simple-fluid fallback, user fluids and their ideal-gas part.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "libraries/two_phase/ideal_gas_models.h"
#include "libraries/two_phase/tpf_routing.h"
#include "libraries/two_phase/tpf_saturation_setup.h"
#include "tests/libraries/two_phase/two_phase_fixture.h"

namespace {

class Binding : public tpftest::TwoPhaseTest {
 protected:
  int Bind(int k, int row) {
    int state = 1, flag = 0, library = 0;
    double a = 0, b = 300;
    return tpf_load_init2_(&row, &k, &a, &b, &state, &flag, &library);
  }
  // Fills instance k again with catalogue number `number`, variant
  // `variant` (tag `tag`), and binds it.
  int Refill(int k, int number, int variant, int tag) {
    int first = F(k).first_block;
    init_prop_2_(&number, &variant, &tag, &k, &first);
    return Bind(k, number);  // number now holds the row
  }
  // A user fluid of eos code `code` in row 41 and an instance of it.
  int UserInstance(int code) {
    EXPECT_EQ(tpf_add_user_fluid_(), 41);
    int block = 41, eos = code, number = 42, tag = 5, variant = 1;
    double M = 30, c = 0.0831447, pt = 100, Tt = 100, rhot = 900, pc = 4e6, Tc = 300, rhoc = 300,
           pmax = 5e7, Tmax = 600, rhomax = 1000, z = 0;
    init_props_user_(&block, &eos, &M, &c, &pt, &Tt, &rhot, &pc, &Tc, &rhoc, &pmax, &Tmax, &rhomax,
                     &z, &z, &z, &z, &z, &z, &z, &z, &z, &z, &z, &z, &z, &z, &z, &z, &z, &z, &z, &z,
                     &z, &z, &z, &z, &z, &z, &z, &z);
    return tpftvk_props_init_2_(&number, &tag, &variant, nullptr);
  }
};

TEST_F(Binding, CachesTheLimitsAndTheCriticalAndTriplePoints) {
  int k = Create(13, 2);  // R134a, slot 3
  ASSERT_EQ(Bind(k, 12), 0);
  const tpf_props_block &b = B(F(k).first_block);
  const tpf_fluid_record &f = F(k);
  const double M = double(b.molar_mass);
  EXPECT_EQ(f.p_crit, 1000 * 4059.28);
  EXPECT_DOUBLE_EQ(f.v_crit, 1 / (5.017053 * M));
  EXPECT_EQ(f.T_crit, 374.21);
  EXPECT_EQ(f.p_triple, 1000 * b.p_t);
  EXPECT_DOUBLE_EQ(f.v_triple, 1 / (b.rho_t * M));
  EXPECT_EQ(f.T_triple, 169.85);
  EXPECT_EQ(f.p_max, 1000 * b.p_max_eos);
  EXPECT_EQ(f.T_max, b.T_max_eos);
  EXPECT_DOUBLE_EQ(f.v_min, 1 / (b.rho_max_eos * M));
  EXPECT_DOUBLE_EQ(f.rho_max, b.rho_max_eos * M);
  EXPECT_EQ(f.validity_mode, 1);
  int kk = k;
  double M2 = 0;
  tpf_molar_mass_(&M2, &kk);
  EXPECT_EQ(M2, 102.032);
  // A code without a model has no points.
  B(F(k).first_block).eos_code = 4;
  double p = 1, v = 1, T = 1;
  tpf_crit_(&p, &v, &T, &kk);
  EXPECT_EQ(p + v + T, 0.0);
  tpf_molar_mass_(&M2, &kk);
  EXPECT_EQ(M2, 102.032);
}

TEST_F(Binding, TheSimpleFluidCodesGoToABlockOfNoKnownRowAndTheArgumentStays) {
  int k = Create(13, 2);
  tpf_props_block &b = B(F(k).first_block);
  b.row = 45;  // beyond the declared user rows (none)
  for (int i = 0; i < 10; ++i) b.sat_spline[i] = -7;
  int kk = k;
  ASSERT_EQ(tpf_fluidprops_init(&kk), 0);
  EXPECT_EQ(kk, k);
  EXPECT_EQ(b.eos_code, 2);
  EXPECT_EQ(b.cp_code, 0);
  EXPECT_EQ(b.mu_code, 3);
  EXPECT_EQ(b.lam_code, 4);
  EXPECT_EQ(b.sig_code, 3);
  EXPECT_EQ(b.eos_rank + b.cp_rank + b.mu_rank + b.lam_rank + b.sig_rank, 0);
  EXPECT_EQ(b.sat_spline[0], -7);  // no curves for a row beyond the built-in ones
  // Binding goes on to the simple fluid's limits and points.
  ASSERT_EQ(Bind(k, 12), 0);
  EXPECT_EQ(F(k).p_max, 1e6);
  EXPECT_EQ(F(k).T_max, 1007);
  EXPECT_EQ(F(k).v_min, 1.0 / 1200);
  EXPECT_EQ(F(k).p_crit, 3e7);
  EXPECT_EQ(F(k).T_crit, 600);
  EXPECT_EQ(F(k).T_triple, 173.15);
}

TEST_F(Binding, UserFluidsGetNoCurvesAndAnMbwrOneNeedsAnIdealGasModel) {
  // A user fluid of a Helmholtz-coded block binds without curves.
  int k = UserInstance(3);
  tpf_props_block &b = B(F(k).first_block);
  for (int i = 0; i < 10; ++i) b.sat_spline[i] = -7;
  ASSERT_EQ(Bind(k, 41), 0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(b.sat_spline[i], -7);
  EXPECT_EQ(F(k).T_crit, 300.0);
  EXPECT_DOUBLE_EQ(F(k).p_crit, 4e6);
}

TEST_F(Binding, AnMbwrUserFluidWithoutAnIdealGasModelIsRefused) {
  int k = UserInstance(1);
  tpf_props_block &b = B(F(k).first_block);
  struct Case {
    int cpCode, cpRank;
    bool accepted;
  };
  const Case cases[] = {{9, 0, false},  {0, 0, false},  {1, -1, false},
                        {1, 16, false}, {2, 11, false}, {3, 14, false},
                        {1, 6, true},   {2, 1, true},   {3, 4, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.cpCode) + "/" + std::to_string(c.cpRank));
    b.cp_code = c.cpCode;
    b.cp_rank = c.cpRank;
    int kk = k;
    ClearCaptured();
    if (c.accepted) {
      EXPECT_EQ(tpf_fluidprops_init(&kk), 0);
      EXPECT_EQ(Err(), "");
    } else {
      TVK_EXPECT_EXIT_CODE(tpf_fluidprops_init(&kk), 1);
      EXPECT_NE(Err().find("tpf_load_init2_: user fluid 42 of the MBWR equation has no ideal-gas "
                           "heat capacity"),
                std::string::npos);
    }
  }
}

TEST_F(Binding, TheIdealGasPartOfAUserFluidComesFromItsModelSlot) {
  int k = UserInstance(1);
  int block = F(k).first_block;
  tpf_props_block &b = B(block);
  b.eos_code = 4;  // no equation: the routed cv is the ideal part alone
  double T = 400, v = 0.1, rho = 10;
  int kk = k;
  struct Case {
    int code, slot;
    double (*cv)(double *, int *, int *);
    double (*u)(double *, int *, int *);
    double (*s)(double *, double *, int *, int *);
  };
  const Case cases[] = {{1, 0, young_cv_, young_u_, young_s_},
                        {2, 0, janaf_cv_, janaf_u_, janaf_s_},
                        {3, 2, cppoly_cv_, cppoly_u_, cppoly_s_}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    b.cp_code = c.code;
    b.cp_rank = c.slot;
    int slot = c.slot;
    EXPECT_EQ(tpf_cv_(&v, &T, &kk), c.cv(&T, &slot, &block));
    EXPECT_EQ(tpf_cv_ideal_(&T, &block), c.cv(&T, &slot, &block));
    EXPECT_EQ(tpf_u_(&v, &T, &kk), c.u(&T, &slot, &block));
    EXPECT_EQ(tpf_s_2_(&rho, &T, &kk), c.s(&rho, &T, &slot, &block));
  }
}

// What an instance answers, value by value with the name of the value; an
// entry that ends the run answers its exit code.
struct Answers {
  std::vector<std::string> names;
  std::vector<double> values;
  void Add(const std::string &name, double value) {
    names.push_back(name);
    values.push_back(value);
  }
  void Call(const std::string &name, const std::function<void()> &call) {
    try {
      call();
    } catch (const tvk::FatalExit &e) {
      Add(name + " ended the run", e.code);
    }
  }
};

// The first value of `a` whose bits differ from `b`'s, or "" when all agree.
std::string FirstDifference(const Answers &a, const Answers &b) {
  for (size_t i = 0; i < a.values.size() || i < b.values.size(); ++i) {
    if (i >= a.values.size() || i >= b.values.size() || a.names[i] != b.names[i])
      return "the entries answer differently from " +
             (i < a.names.size() ? a.names[i] : b.names[i]);
    if (std::memcmp(&a.values[i], &b.values[i], sizeof(double)) != 0)
      return a.names[i] + ": " + std::to_string(a.values[i]) + " for " +
             std::to_string(b.values[i]);
  }
  return "";
}

// The states an instance of a fluid is asked about, next to its critical
// point: T_c, rho_c and p_c of its block, and the saturation pressure at
// 0.997 T_c (from a new instance).
struct NearCritical {
  double Tc, rhoc, pc, pSat;
};

NearCritical NearCriticalOf(int k) {
  const tpf_props_block &b = *tpf_get_first_props_(tpf_get_first_fluid_()[k].first_block);
  NearCritical n{b.T_c, double(b.rho_c * b.molar_mass), 1000.0 * b.p_c, 0.0};
  double T = 0.997 * n.Tc, rhoV = 0, rhoL = 0;
  tpf_sat3_t_(&T, &rhoV, &rhoL, &n.pSat, &k);
  return n;
}

// Instance k's answers through the main entries at the states of `n`: the
// (T, rho) flash at 1.0003 and 0.997 T_c, the saturation at T and at p, the
// p-h flash from one memory, the p-T and (p, rho) inversions, the p-x
// flash, the listed critical point and its equation's own, and what the
// binding stores in the record.
Answers AnswersOf(int k, const NearCritical &n) {
  Answers a;
  const tpf::Routed r = tpf::Route(k, "test");
  a.Call("equation's critical point", [&] {
    const tpf_equation_critical c = tpf::EquationCriticalPoint(r, k);
    a.Add("its state", c.state);
    a.Add("its T", c.T);
    a.Add("its p", c.p);
    a.Add("its rho", c.rho);
  });
  double pc = 0, vc = 0, Tc = 0;
  tpf_crit_(&pc, &vc, &Tc, &k);
  a.Add("tpf_crit_ p", pc);
  a.Add("tpf_crit_ v", vc);
  a.Add("tpf_crit_ T", Tc);
  const tpf_fluid_record &f = tpf_get_first_fluid_()[k];
  for (double field : {f.p_max, f.T_max, f.v_min, f.rho_max, f.p_crit, f.T_crit, f.v_crit,
                       f.p_triple, f.T_triple, f.v_triple, f.u_datum, f.s_datum})
    a.Add("record", field);
  std::vector<std::pair<double, double>> trho;
  for (double t : {1.0003, 0.997})
    for (double d : {0.6, 1.0, 1.5}) trho.push_back({t * n.Tc, d * n.rhoc});
  std::vector<std::pair<double, double>> ph;  // (p, h) of those states
  for (auto [T0, rho0] : trho) {
    const std::string at =
        "(T, rho) flash at " + std::to_string(T0) + " K, " + std::to_string(rho0) + " kg/m3";
    a.Call(at, [&] {
      double T = T0, rho = rho0, p = 0, h = 0;
      tpf_trho_to_ph_(&T, &rho, &p, &h, &k);
      a.Add(at + ": p", p);
      a.Add(at + ": h", h);
      ph.push_back({p, h});
    });
  }
  for (double t : {0.997, 0.9}) {
    a.Call("saturation at T", [&] {
      double T = t * n.Tc, rho = n.rhoc, rhoV = 0, rhoL = 0, p = 0, x = 0;
      tpf_sat1_t_(&T, &rho, &rhoV, &rhoL, &p, &x, &k);
      for (double y : {rhoV, rhoL, p, x}) a.Add("tpf_sat1_t_", y);
      tpf_sat3_t_(&T, &rhoV, &rhoL, &p, &k);
      for (double y : {rhoV, rhoL, p}) a.Add("tpf_sat3_t_", y);
    });
  }
  for (double p0 : {n.pSat, 1.0005 * n.pc, 0.5 * n.pc}) {
    a.Call("saturation at p", [&] {
      double p = p0, rho = n.rhoc, rhoV = 0, rhoL = 0, T = 0, x = 0;
      tpf_sat1_p_(&p, &rho, &rhoV, &rhoL, &T, &x, &k);
      for (double y : {rhoV, rhoL, T, x}) a.Add("tpf_sat1_p_", y);
      const double slope = tpf_dpdtsat_2_(&p, &rhoV, &rhoL, &T, &k);
      for (double y : {rhoV, rhoL, T, slope}) a.Add("tpf_dpdtsat_2_", y);
    });
    a.Call("p-x flash", [&] {
      double p = p0, x = 0.5, v = 0, T = 0;
      tpf_px_to_vt_(&p, &x, &v, &T, &k);
      a.Add("tpf_px_to_vt_ v", v);
      a.Add("tpf_px_to_vt_ T", T);
    });
  }
  double memory[4] = {0, 0, 0, 0};
  for (auto [p0, h0] : ph) {
    a.Call("p-h flash", [&] {
      double p = p0, h = h0, v = 0, T = 0;
      tpf_ph_to_tv_(&p, &h, &v, &T, memory, &k);
      a.Add("tpf_ph_to_tv_ v", v);
      a.Add("tpf_ph_to_tv_ T", T);
    });
  }
  for (auto [p0, T0] :
       {std::pair{1.0005 * n.pc, 1.0003 * n.Tc}, std::pair{0.99 * n.pSat, 0.997 * n.Tc},
        std::pair{1.01 * n.pSat, 0.997 * n.Tc}}) {
    a.Call("p-T inversion", [&] {
      double p = p0, T = T0;
      int hint = -1, crossed = 0;
      a.Add("tpf_pt_to_v_", tpf_pt_to_v_(&p, &T, &hint, &crossed, &k));
    });
  }
  for (size_t i = 0; i < ph.size() && i < trho.size(); ++i) {
    a.Call("(p, rho) inversion", [&] {
      double p = ph[i].first, rho = trho[i].second, T = n.Tc;
      int start = 1, status = 0;
      a.Add("tpf_pv_to_t_", tpf_pv_to_t_(&p, &rho, &T, &start, &status, &k));
    });
  }
  return a;
}

// An instance used next to its critical point and then filled and bound
// again, with another fluid or another equation of the same fluid, answers
// as a new instance of what it now holds, bit for bit, through every entry
// (it kept its former equation's critical point: water made R134a ended
// the run at 1.0003 T_c, R134a made water gave 21,526,874 Pa for
// 21,540,264 Pa at 0.997 T_c).
TEST_F(Binding, AnInstanceBoundAgainAnswersAsANewInstanceOfItsNewFluid) {
  struct Case {
    int number, variant;        // its first fluid
    int newNumber, newVariant;  // what it holds then
    // Where not 0, a new instance's pressure at rho_c and `t` T_c (Pa).
    double t, p;
  };
  const Case cases[] = {
      {6, 1, 13, 2, 1.0003, 4068522},  // water to R134a
      {13, 2, 6, 1, 0.997, 21540264},  // R134a to water
      {13, 3, 13, 2, 0, 0},            // R134a, one Helmholtz equation for another
      {13, 2, 13, 3, 0, 0},
      {2, 2, 2, 3, 0, 0},  // hydrogen, Peng-Robinson to Helmholtz
      {2, 3, 2, 2, 0, 0},
  };
  int tag = 10;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + "/" + std::to_string(c.variant) + " made " +
                 std::to_string(c.newNumber) + "/" + std::to_string(c.newVariant));
    int k = Create(c.number, c.variant, ++tag);
    ASSERT_EQ(Bind(k, c.number - 1), 0);
    // Used next to its critical point: one (T, rho) flash at 0.997 T_c.
    const NearCritical before = NearCriticalOf(k);
    double T = 0.997 * before.Tc, rho = before.rhoc, p = 0, h = 0;
    tpf_trho_to_ph_(&T, &rho, &p, &h, &k);
    ASSERT_TRUE(std::isfinite(p) && p > 0);
    ASSERT_EQ(Refill(k, c.newNumber, c.newVariant, ++tag), 0);
    const int fresh = Create(c.newNumber, c.newVariant, ++tag);
    ASSERT_EQ(Bind(fresh, c.newNumber - 1), 0);
    const NearCritical n = NearCriticalOf(fresh);
    const Answers expected = AnswersOf(fresh, n), rebound = AnswersOf(k, n);
    EXPECT_EQ(FirstDifference(rebound, expected), "");
    if (c.t > 0) {
      double TT = c.t * n.Tc, rr = n.rhoc, pp = 0, hh = 0;
      EXPECT_EQ(tvktest::ExitCodeOf([&] { tpf_trho_to_ph_(&TT, &rr, &pp, &hh, &k); }), -1);
      EXPECT_NEAR(pp, c.p, 1.0);
    }
  }
}

// What the instance kept elsewhere from its former fluid goes too: the
// states its components cached (state, transport and isentropic end
// state), which came back for the former fluid at the same pressure and
// density, and its energy and entropy datums; what a caller wrote in a
// component stays.
TEST_F(Binding, AnInstanceBoundAgainKeepsNoStateOrDatumOfItsFormerFluid) {
  struct Used {
    int c1, c2;
  };
  // Components of instance k used at one state, and at an isentropic
  // change to a second one.
  auto use = [](int k, Used &u, bool create) {
    if (create) {
      u.c1 = tpf_cnum_(&k);
      u.c2 = tpf_cnum_(&k);
    }
    Answers a;
    double p = 2e6, rho = 100, T, h, x, rhoV, rhoL, TSat, dudT, cp;
    int phase = -1;
    a.Call("tpf_thermo_3_", [&] {
      a.Add("mode",
            tpf_thermo_3_(&u.c1, &p, &rho, &T, &h, &x, &rhoV, &rhoL, &TSat, &dudT, &cp, &phase));
      for (double y : {T, h, x, rhoV, rhoL, TSat, dudT, cp, double(phase)}) a.Add("state", y);
    });
    a.Call("tpf_mu_1p_", [&] {
      double r = 100, t = 400;
      a.Add("mu", tpf_mu_1p_(&r, &t, &u.c1));
    });
    for (int pass = 0; pass < 2; ++pass) {
      a.Call("tpf_dhis_comp_", [&] {
        double p1 = 2e6, p2 = 1e6, rho1 = 100, rho2 = 50;
        a.Add("dh", tpf_dhis_comp_(&p1, &p2, &rho1, &rho2, &u.c1, &u.c2));
      });
    }
    double v = 0.05, t = 350;
    a.Add("h", tpf_h_(&v, &t, &k));
    a.Add("s", tpf_s_(&v, &t, &k));
    return a;
  };
  int k = Create(6, 1, 21);
  ASSERT_EQ(Bind(k, 5), 0);
  Used u{}, f{};
  use(k, u, true);
  tpf_get_first_cnum_()[u.c1].impose_init_rho = 1;
  double T = 300, p = 1e5, h = 1000, s = 10;
  int mode = 1;
  tpf_thermoref_(&T, &p, &h, &s, &mode, &k);
  use(k, u, false);
  ASSERT_EQ(Refill(k, 13, 2, 22), 0);
  int fresh = Create(13, 2, 23);
  ASSERT_EQ(Bind(fresh, 12), 0);
  const Answers expected = use(fresh, f, true), rebound = use(k, u, false);
  EXPECT_EQ(FirstDifference(rebound, expected), "");
  const tpf_cnum_record &c = tpf_get_first_cnum_()[u.c1];
  EXPECT_EQ(c.impose_init_rho, 1);
  EXPECT_EQ(c.fluid, k);
}

// A flash's mixture below the triple point is reported once per binding:
// the instance bound again reports its first one as a new instance does.
TEST_F(Binding, AnInstanceBoundAgainReportsItsFirstMixtureBelowTheTriplePoint) {
  int k = Create(41, 1, 31);
  ASSERT_EQ(Bind(k, 40), 0);
  tpf_get_iconesp_struct_()->locate_flag = 0;
  // Blend 41/1's mixture at 7,727.66 Pa lies at 204.82 K, below 216.59 K.
  auto mixture = [&](double x) {
    double p = 7727.66, v = 0, T = 0;
    ClearCaptured();
    tpf_px_to_vt_(&p, &x, &v, &T, &k);
    EXPECT_LT(T, F(k).T_triple);
    return Err().find("\nMin = 216.59 K\n") != std::string::npos;
  };
  EXPECT_TRUE(mixture(0.5));
  EXPECT_FALSE(mixture(0.6));
  for (int again = 0; again < 2; ++again) {
    ASSERT_EQ(Refill(k, 41, 1, 32 + again), 0);
    EXPECT_TRUE(mixture(0.5));
    EXPECT_FALSE(mixture(0.6));
  }
}

}  // namespace
