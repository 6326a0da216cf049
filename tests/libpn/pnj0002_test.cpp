// PNJ0002: parameter checks and corrections, the static force balance, the
// end stops with their locate requests, the chamber relations of both
// models and the units of its variables.
#include <cmath>

#include "runtime/kernel/run_flags.h"
#include "tests/libpn/pneumatics_fixture.h"

namespace {

using namespace pntest;

class Jack : public PneumaticsTest {
 protected:
  void SetUp() override {
    PneumaticsTest::SetUp();
    DefinePerfectGas(1);  // r = 287
    ValidateRuntype(TVK_RUN_DYNAMIC);
    ClearCaptured();
  }
  // y0 (m), D, d (mm), L (m), V0 (cm3), n, hc, Te, b, kl (g/s/bar), F0, k,
  // pr (bar abs), ke (N/mm), ce, delta (mm).
  std::vector<double> rp = {0.05,  50.0, 20.0, 0.2,    20.0,  1.2,    5.0,    300.0,
                            100.0, 0.0,  20.0, 1000.0, 1.013, 1000.0, 1000.0, 1.0};
  std::vector<int> ip = {1, 1, 1};
  double rs[7] = {};
  int is[6] = {};
  // The chamber's initial temperature (K) and gauge pressure (Pa).
  double T0 = 293.15, p0 = 0.0;
  int Init(int instance = 1) {
    return ExitCodeOf([&] { pnj0002in_(&instance, rp.data(), ip.data(), rs, is, &T0, &p0); });
  }
  struct Out {
    double dTdt, dpgdt, force, y, volume, mass, leakage;
  };
  // One evaluation at chamber (T, gauge p), inflows (W, g/s) and rod (v, x).
  Out Eval(double T, double pg, double H, double q, double v, double x, int flag = 0) {
    Out o{};
    int instance = 1;
    pnj0002_(&instance, &T, &o.dTdt, &pg, &o.dpgdt, &H, &q, &o.force, &v, &x, &o.y, &o.volume,
             &o.mass, &o.leakage, rp.data(), ip.data(), rs, is, &flag);
    return o;
  }
  // The first evaluation fixes the rod offset (x = 0 gives y = y0); later
  // calls are not first calls.
  void Start() {
    Eval(300.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    LeaveFirstPass();
  }
  void Flags(int oldFlag, int newFlag) {
    system_->discontinuityHandling->oldFlag = oldFlag;
    system_->discontinuityHandling->newFlag = newFlag;
  }
};

TEST_F(Jack, ParameterChecksEndInOneFatalBlock) {
  struct Case {
    int index;
    double value;
    const char *message;
  };
  const Case cases[] = {
      {1, 0.0,
       "\nPiston diameter must be positive.\nParameter piston_diameter = 0.\n"
       "\nRod diameter must be less than piston diameter.\nParameter rod_diameter = 20.\n"},
      {2, -1.0, "\nRod diameter cannot be negative.\nParameter rod_diameter = -1.\n"},
      {2, 50.0,
       "\nRod diameter must be less than piston diameter.\nParameter rod_diameter = 50.\n"},
      {3, 0.0, "\nStroke must be positive.\nParameter stroke = 0.\n"},
      {8, -1.0,
       "\nViscous friction coefficient can't be negative.\nParameter viscous_friction = -1.\n"},
      {9, -1.0, "\nPiston leakage rate can't be negative.\nParameter piston_leakage_rate = -1.\n"},
      {10, -1.0, "\nSpring preload can't be negative.\nParameter spring_preload = -1.\n"},
      {11, -1.0, "\nSpring rate rate can't be negative.\nParameter spring_rate = -1.\n"},
      {13, 0.0, "\nEndstops spring rate must be positive.\nParameter endstop_spring_rate = 0.\n"},
      {14, 0.0,
       "\nEndstops damping coefficient must be positive.\nParameter endstop_damping = 0.\n"},
      {15, 0.0, "\nDeformation distance must be positive.\nParameter deformation_distance = 0.\n"},
      {5, 0.0, "\nPolytropic constant must be > 0.\nParameter polytropic_constant = 0.\n"},
  };
  const std::vector<double> good = rp;
  for (const Case &c : cases) {
    rp = good;
    rp[size_t(c.index)] = c.value;
    ClearCaptured();
    EXPECT_EQ(Init(7), 1) << c.message;
    EXPECT_EQ(Err(), std::string(c.message) +
                         "\nFatal error in PNJ0002 instance 7.\nTerminating the program.\n");
  }
  // The thermal checks belong to model 2 only.
  rp = good;
  rp[6] = -1.0;
  EXPECT_EQ(Init(), -1) << Err();
  rp = good;
  ip = {1, 2, 1};
  rp[6] = -1.0;
  rp[7] = 0.0;
  ClearCaptured();
  EXPECT_EQ(Init(2), 1);
  EXPECT_EQ(
      Err(),
      "\nThermal constant coefficient must be >= 0.\nParameter thermal_constant_coefficient = -1.\n"
      "\nExternal temperature must be > 0.\nParameter external_temperature = 0.\n"
      "\nFatal error in PNJ0002 instance 2.\nTerminating the program.\n");
  rp = good;
  ip = {100, 3, 0};
  ClearCaptured();
  EXPECT_EQ(Init(2), 1);
  EXPECT_EQ(Err(),
            "\nPneumatic gas with index 100 is not set.\nA pneumatic gas definition submodel with "
            "index 100 should "
            "be available in your circuit.\n\ngas type index must be in range [1..99].\nParameter "
            "gas_index = 100.\n"
            "\nmodel must be in range [1..2].\nParameter model = 3.\n"
            "\nuse initial displacement must be in range [1..2].\nParameter "
            "use_initial_displacement = 0.\n\nFatal error in PNJ0002 instance 2.\n"
            "Terminating the program.\n");
}

// Values that are not numbers, infinite or below 0 K fail the check of the
// parameter they are given to, which is named with its value.
TEST_F(Jack, HostileValuesAreRefusedByName) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  struct Case {
    int index;  // real parameter; -1 chamber temperature, -2 chamber pressure
    double value;
    const char *message;
  };
  const Case cases[] = {
      {1, nan,
       "\nPiston diameter must be positive.\nParameter piston_diameter = nan.\n"
       "\nRod diameter must be less than piston diameter.\nParameter rod_diameter = 20.\n"},
      {3, nan, "\nStroke must be positive.\nParameter stroke = nan.\n"},
      {8, nan,
       "\nViscous friction coefficient can't be negative.\nParameter viscous_friction = nan.\n"},
      {4, inf, "\nDead volume must be a finite number.\nParameter dead_volume = inf.\n"},
      {-1, 0.0, "\nChamber temperature must be > 0.\nParameter chamber_temperature = 0.\n"},
      {-1, -1.0, "\nChamber temperature must be > 0.\nParameter chamber_temperature = -1.\n"},
      {-1, nan, "\nChamber temperature must be > 0.\nParameter chamber_temperature = nan.\n"},
      {-2, -inf,
       "\nChamber pressure must be a finite number.\nParameter chamber_gauge_pressure = -inf.\n"},
  };
  const std::vector<double> good = rp;
  for (const Case &c : cases) {
    rp = good;
    T0 = 293.15;
    p0 = 0.0;
    (c.index == -1 ? T0 : c.index == -2 ? p0 : rp[size_t(c.index)]) = c.value;
    ClearCaptured();
    EXPECT_EQ(Init(4), 1) << c.message;
    EXPECT_EQ(Err(), std::string(c.message) +
                         "\nFatal error in PNJ0002 instance 4.\nTerminating the program.\n");
  }
}

TEST_F(Jack, SilentCorrectionsAndUnits) {
  rp[0] = -0.01;
  rp[12] = -3.0;
  ASSERT_EQ(Init(), -1);
  EXPECT_EQ(rp[0], 0.0);
  EXPECT_EQ(rp[12], 0.0);
  EXPECT_EQ(Err(), "");
  EXPECT_EQ(rp[1], 0.05);
  EXPECT_EQ(rp[2], 0.02);
  EXPECT_DOUBLE_EQ(rp[4], 20e-6);
  EXPECT_EQ(rp[13], 1e6);
  EXPECT_EQ(rp[15], 0.001);
  EXPECT_EQ(rs[0], 3.141592653589793 * 0.05 * 0.05 * 0.25);
  EXPECT_DOUBLE_EQ(rs[1], rs[0] - 3.141592653589793 * 0.02 * 0.02 / 4.0);
  EXPECT_EQ(rs[3], 101300.0);
  rp = {0.2,   50.0, 20.0, 0.1,    20.0,  1.2,    5.0,    300.0,
        100.0, 0.0,  20.0, 1000.0, 1.013, 1000.0, 1000.0, 1.0};
  ASSERT_EQ(Init(), -1);
  EXPECT_EQ(rp[0], 0.1);
  rp[2] = 0.0;
  rp[1] = 50.0;
  rp[13] = 1000.0;
  rp[15] = 1.0;
  rp[4] = 20.0;
  EXPECT_EQ(Init(), -1) << "a rod diameter of 0 is accepted";
  EXPECT_EQ(rs[1], rs[0]);
}

TEST_F(Jack, ATooSmallDeadVolumeIsRaisedToAThousandthOfTheStroke) {
  rp[1] = 50.0;
  rp[3] = 0.2;
  rp[4] = 0.0;
  ASSERT_EQ(Init(3), -1);
  EXPECT_EQ(rs[0], 0.001963495408493621);
  EXPECT_EQ(rp[4], 3.926990816987242e-07);
  EXPECT_EQ(Err(),
            "\nPNJ0002 instance 3.\n\n\nDead volume at port 1 end value 0.000000e+00 too "
            "small.\nReset to 3.926991e-01 cm**3\n\n");
}

TEST_F(Jack, StaticForceBalance) {
  ASSERT_EQ(Init(), -1);
  Start();
  const double Ap = rs[0], Aa = rs[1], pa = 101300.0;
  // Rod at x = -0.02 with y0 = 0.05: y = 0.07 m; at rest.
  const Out o = Eval(300.0, 3e5, 0.0, 0.0, 0.0, -0.02);
  EXPECT_NEAR(o.y, 0.07, 1e-15);
  const double expected = 3e5 * Ap - (1.013e5 - pa) * Aa - 20.0 - 1000.0 * 0.07;
  EXPECT_NEAR(o.force, expected, 1e-9);
  // With the chamber pressure that balances spring, preload and rod side the
  // force vanishes.
  const double balancing = (20.0 + 1000.0 * 0.07 + (1.013e5 - pa) * Aa) / Ap;
  EXPECT_NEAR(Eval(300.0, balancing, 0.0, 0.0, 0.0, -0.02).force, 0.0, 1e-9);
  // Viscous friction adds b v.
  EXPECT_NEAR(Eval(300.0, 3e5, 0.0, 0.0, 0.5, -0.02).force - o.force, 100.0 * 0.5, 1e-9);
  // Volume in cm3 and gas mass in g.
  const double V = Ap * 0.07 + 20e-6;
  EXPECT_NEAR(o.volume, V * 1e6, 1e-9);
  EXPECT_NEAR(o.mass, V * (3e5 + pa) / (287.0 * 300.0) * 1e3, 1e-9);
}

TEST_F(Jack, EndStopsAddTheirForceAndAskForALocation) {
  rp[0] = 0.0;
  rp[13] = 1000.0;  // 1e6 N/m
  rp[14] = 1000.0;
  rp[15] = 1.0;  // 0.001 m
  ASSERT_EQ(Init(), -1);
  Start();
  // Unlocked call (flag 0) at y = -0.001: lower stop.
  const Out free = Eval(300.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0);
  const Out stop = Eval(300.0, 0.0, 0.0, 0.0, 0.0, 0.001, 0);
  EXPECT_EQ(is[0], -1);
  EXPECT_NEAR(stop.y, -0.001, 1e-15);
  const double springAndPressure = free.force + 1000.0 * 0.001;  // k y moves with y
  EXPECT_NEAR(stop.force - springAndPressure, 1000.0, 1e-6);
  // With a moving rod the damping term v ce (1 - exp(y/delta)).
  const Out moving = Eval(300.0, 0.0, 0.0, 0.0, 0.2, 0.001, 0);
  EXPECT_NEAR(moving.force - stop.force, 0.2 * 100.0 + 0.2 * 1000.0 * (1.0 - std::exp(-1.0)), 1e-6);
  // A detection pass at y = 0 keeps the state -1, adds no stop force and
  // raises the locate request.
  Flags(2, 2);
  const Out back = Eval(300.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1);
  EXPECT_EQ(is[0], -1);
  EXPECT_NEAR(back.force, free.force, 1e-9);
  EXPECT_EQ(system_->discontinuityHandling->newFlag, 3);
  // Beyond the stroke: the upper stop.
  Flags(0, 0);
  Eval(300.0, 0.0, 0.0, 0.0, 0.0, -0.25, 0);
  EXPECT_EQ(is[0], 1);
}

TEST_F(Jack, WithoutTheInitialDisplacementTheRodPositionIsTheOpposite) {
  ip[2] = 2;
  ASSERT_EQ(Init(), -1);
  EXPECT_NEAR(Eval(300.0, 0.0, 0.0, 0.0, 0.0, -0.03).y, 0.03, 1e-15);
}

TEST_F(Jack, ThePolytropicChamberAndTheLeakage) {
  rp[9] = 1.0;   // 1 g/s/bar -> 1e-8 kg/(s Pa)
  rp[12] = 1.5;  // rod side 1.5 bar absolute
  ASSERT_EQ(Init(), -1);
  const double pa = 101300.0, Ap = rs[0];
  const double pg = 2e5, p = pg + pa, T = 310.0, q = 3.0;  // g/s in
  const double v = -0.1;
  const Out o = Eval(T, pg, 0.0, q, v, 0.0);
  const double ql = (p - 1.5e5) * 1e-8;
  EXPECT_NEAR(o.leakage, ql * 1e3, 1e-12);
  const double V = Ap * o.y + 20e-6;
  const double m = V * p / (287.0 * T);
  EXPECT_NEAR(o.mass, m * 1e3, 1e-12);
  // pn2vol1_ with qm = inflow - leakage and dV/dt = -v Ap.
  const double qm = q * 1e-3 - ql, dVdt = -v * Ap, n = 1.2;
  const double dpdt = n * (287.0 * T * qm - p * dVdt) / V;
  EXPECT_NEAR(o.dpgdt, dpdt, 1e-9 * std::fabs(dpdt));
  EXPECT_NEAR(o.dTdt, (n - 1.0) / n * T / p * dpdt, 1e-9 * std::fabs(o.dTdt));
  // No leakage while the rod side is above the chamber.
  rp[12] = 5e5;
  EXPECT_EQ(Eval(T, pg, 0.0, q, v, 0.0).leakage, 0.0);
}

TEST_F(Jack, TheRealGasChamberExchangesHeatWithTheOutside) {
  ip[1] = 2;
  rp[6] = 50.0;
  rp[7] = 350.0;
  ASSERT_EQ(Init(), -1);
  const Out o = Eval(300.0, 1e5, 0.0, 0.0, 0.0, 0.0);
  const double Ap = rs[0], D = 0.05;
  const double V = Ap * o.y + 20e-6, S = Ap + 4.0 * V / D;
  const double Q = 50.0 * S * 50.0;
  const double m = V * (1e5 + 101300.0) / (287.0 * 300.0);
  EXPECT_NEAR(o.mass, m * 1e3, 1e-12);
  EXPECT_NEAR(o.dTdt, Q / (m * 718.0), 1e-9);
  EXPECT_NEAR(o.dpgdt, (1005.0 / 718.0 - 1.0) * Q / V, 1e-6);
}

}  // namespace
