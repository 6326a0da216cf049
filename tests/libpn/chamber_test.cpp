// Pneumatic chamber: the balances against closed forms (isentropic
// compression, heating at constant volume, filling a rigid tank) and, for a
// real gas, the integrated mass and energy balances.
#include <functional>

#include "tests/libpn/pneumatics_fixture.h"

namespace {

using namespace pntest;

// Tests the chamber routines by comparing returned rates, or states integrated from them, with
// balances worked out by hand. Vol evaluates sagvol_ at one state, and Integrate calls Vol four
// times a step to carry temperature and pressure through time. The perfect-gas tests rely on gas
// 1, which SetUp defines before each test. The real-gas test registers gas 2 and runs its own
// integration loop, because it must also accumulate the inflows at the same stages.
class Chamber : public PneumaticsTest {
 protected:
  void SetUp() override {
    PneumaticsTest::SetUp();
    DefinePerfectGas(1, 1004.5, 717.5);  // r = 287, gamma = 1.4
  }
  struct Derivatives {
    double dTdt, dpdt, mass;
  };
  // Takes its inputs by value so that tests can pass literals, since sagvol_ needs an address for
  // every argument.
  static Derivatives Vol(double T, double p, double qm, double H, double V, double dVdt, double Q,
                         int gas = 1) {
    Derivatives d{};
    sagvol_(&d.dTdt, &d.dpdt, &d.mass, &T, &p, &qm, &H, &V, &dVdt, &Q, &gas);
    return d;
  }
  // Classical RK4 over (T, p) with inputs that may depend on time.
  template <typename Inputs>
  static void Integrate(double &T, double &p, double t0, double t1, int steps, Inputs inputs) {
    const double h = (t1 - t0) / steps;
    auto f = [&](double t, double TT, double pp) {
      // These start uninitialised, so the inputs callable must assign all five on every call.
      double qm, H, V, dVdt, Q;
      inputs(t, TT, pp, qm, H, V, dVdt, Q);
      const Derivatives d = Vol(TT, pp, qm, H, V, dVdt, Q);
      return std::pair{d.dTdt, d.dpdt};
    };
    for (int i = 0; i < steps; ++i) {
      const double t = t0 + i * h;
      auto [k1T, k1p] = f(t, T, p);
      auto [k2T, k2p] = f(t + h / 2, T + h / 2 * k1T, p + h / 2 * k1p);
      auto [k3T, k3p] = f(t + h / 2, T + h / 2 * k2T, p + h / 2 * k2p);
      auto [k4T, k4p] = f(t + h, T + h * k3T, p + h * k3p);
      T += h / 6 * (k1T + 2 * k2T + 2 * k3T + k4T);
      p += h / 6 * (k1p + 2 * k2p + 2 * k3p + k4p);
    }
  }
};

TEST_F(Chamber, PerfectGasBalancesHaveTheirClosedForms) {
  const double T = 300.0, p = 2e5, V = 1e-3, gamma = 1.4;
  Derivatives d = Vol(T, p, 0, 0, V, -1e-4, 0);
  // With the volume shrinking by 10 % per second, pressure rises at 1.4 * 2e5 * 0.1 = 28000 Pa/s
  // and temperature at 0.4 * 300 * 0.1 = 12 K/s.
  EXPECT_NEAR(d.dpdt, -gamma * p * -1e-4 / V, 1e-9 * std::fabs(d.dpdt));
  EXPECT_NEAR(d.dTdt, -(gamma - 1.0) * T * -1e-4 / V, 1e-9 * std::fabs(d.dTdt));
  EXPECT_NEAR(d.mass, V * p / (287.0 * T), 1e-15);
  // Kept before d is overwritten: m * cv is 1.6667 J/K, so 50 W must give 30 K/s.
  const double m = d.mass;
  d = Vol(T, p, 0, 0, V, 0, 50.0);
  EXPECT_NEAR(d.dTdt, 50.0 / (m * 717.5), 1e-9);
  EXPECT_NEAR(d.dpdt, (gamma - 1.0) * 50.0 / V, 1e-7);
  d = Vol(T, p, 0, 0, V, 0, 0);
  EXPECT_EQ(d.dTdt, 0.0);
  EXPECT_EQ(d.dpdt, 0.0);
}

TEST_F(Chamber, AClosedAdiabaticChamberKeepsPVGammaConstant) {
  double T = 300.0, p = 1e5;
  auto volume = [](double t) { return 1e-3 * (1.0 - 0.6 * t); };  // compressed to 40 %
  Integrate(
      T, p, 0.0, 1.0, 2000,
      [&](double t, double, double, double &qm, double &H, double &V, double &dVdt, double &Q) {
        qm = H = Q = 0.0;
        V = volume(t);
        // Must stay the exact derivative of volume(t), or the compression no longer follows the
        // closed form.
        dVdt = -0.6e-3;
      });
  // A ratio of 2.5 puts the end state near 3.607e5 Pa and 432.8 K.
  const double ratio = 1.0 / 0.4;
  EXPECT_NEAR(p, 1e5 * std::pow(ratio, 1.4), 1e-6 * p);
  EXPECT_NEAR(T, 300.0 * std::pow(ratio, 0.4), 1e-6 * T);
}

TEST_F(Chamber, FillingARigidTankFromNearVacuumReachesGammaT0) {
  const double T0 = 290.0, cp = 1004.5, cv = 717.5, V = 1e-3, qm = 1e-4;
  double T = T0, p = 10.0;  // nearly empty
  const double m0 = p * V / (287.0 * T);
  // Each step adds 1e-8 kg to an initial 1.2e-7 kg, so the first steps change the state most and
  // limit how coarse the step may be.
  Integrate(
      T, p, 0.0, 0.5, 5000,
      [&](double, double, double, double &q, double &H, double &vol, double &dVdt, double &Q) {
        q = qm;
        H = qm * cp * T0;
        vol = V;
        dVdt = Q = 0.0;
      });
  const double m = m0 + qm * 0.5;
  // Final internal energy is the initial one plus the enthalpy carried in, divided by m * cv.
  const double exact = (m0 * cv * T0 + qm * 0.5 * cp * T0) / (m * cv);
  EXPECT_NEAR(T, exact, 1e-6 * exact);
  // The initial gas keeps the result about 0.28 K below 406 K, against a tolerance of 0.29 K, so a
  // noticeably higher starting pressure would fail here.
  EXPECT_NEAR(T, 1.4 * T0, 0.001 * T0);
  EXPECT_NEAR(p, m * 287.0 * T / V, 1e-6 * p);
}

TEST_F(Chamber, ARealGasChamberClosesItsMassAndEnergyBalances) {
  RegisterGas(2, {4, 0.0280134, 126.192, 3.3958e6, 0.0372, 100.0, 2000.0});
  int gas = 2;
  auto state = [&](double T, double p, double V) {
    double m = V * sagohr_(&p, &T, &gas);
    // Internal energy from enthalpy: u = h - p/rho.
    double u = sagh_(&p, &T, &gas) - p / sagohr_(&p, &T, &gas);
    return std::pair{m, m * u};
  };
  // Inflow at 250 K, a volume that first shrinks then grows, and wall heat.
  auto V = [](double t) { return 2e-3 * (1.0 + 0.3 * std::sin(3.0 * t)); };
  // Derivative of V by the chain rule: 0.3 * 3 = 0.9.
  auto dV = [](double t) { return 2e-3 * 0.9 * std::cos(3.0 * t); };
  double T = 280.0, p = 8e6;
  const auto [m0, U0] = state(T, p, V(0.0));
  double massIn = 0.0, energyIn = 0.0;
  const int steps = 4000;
  const double t1 = 1.0, h = t1 / steps;
  auto inputs = [&](double t, double TT, double pp, double &qm, double &H, double &vol,
                    double &dVdt, double &Q) {
    double Tin = 250.0, pin = 1.2e7;
    qm = 0.05 * (1.0 + t);
    H = qm * sagh_(&pin, &Tin, &gas);
    vol = V(t);
    dVdt = dV(t);
    Q = 40.0 * (300.0 - TT);
    (void)pp;
  };
  for (int i = 0; i < steps; ++i) {
    const double t = i * h;
    // Work and inflows integrated with the same RK4 stages as the state.
    double T1 = T, p1 = p;
    double stageT[4], stageP[4];
    const double c[4] = {0.0, 0.5, 0.5, 1.0};
    double kT[4], kp[4];
    for (int s = 0; s < 4; ++s) {
      // Stage 0 has no earlier slope, so the condition also prevents reading kT[-1].
      stageT[s] = s == 0 ? T1 : T1 + c[s] * h * kT[s - 1];
      stageP[s] = s == 0 ? p1 : p1 + c[s] * h * kp[s - 1];
      double qm, H, vol, dVdt, Q;
      inputs(t + c[s] * h, stageT[s], stageP[s], qm, H, vol, dVdt, Q);
      double dTdt, dpdt, mass;
      double TT = stageT[s], pp = stageP[s];
      sagvol_(&dTdt, &dpdt, &mass, &TT, &pp, &qm, &H, &vol, &dVdt, &Q, &gas);
      kT[s] = dTdt;
      kp[s] = dpdt;
      const double w = (s == 0 || s == 3) ? 1.0 : 2.0;
      massIn += h / 6 * w * qm;
      // The open-system energy balance, using the stage pressure for the work so that the sum
      // matches the state's own quadrature.
      energyIn += h / 6 * w * (H - pp * dVdt + Q);
    }
    T += h / 6 * (kT[0] + 2 * kT[1] + 2 * kT[2] + kT[3]);
    p += h / 6 * (kp[0] + 2 * kp[1] + 2 * kp[2] + kp[3]);
  }
  const auto [m1, U1] = state(T, p, V(t1));
  EXPECT_NEAR(m1 - m0, massIn, 1e-7 * m1);
  EXPECT_NEAR(U1 - U0, energyIn, 1e-6 * std::fabs(energyIn) + 1e-6 * std::fabs(U1));
}

TEST_F(Chamber, PolytropicAndWallHeatForms) {
  int gas = 1;
  double dTdt, dpdt, T = 300.0, unused = -1.0, qm = 2e-3, m = 1e-3, dVdt = 1e-5, V = 1e-3, n = 1.0;
  // With exponent n = 1 the temperature must not move, even with inflow and changing volume.
  pn2vol1_(&dTdt, &dpdt, &T, &unused, &qm, &m, &dVdt, &V, &n, &gas);
  EXPECT_EQ(dTdt, 0.0) << "isothermal";
  dVdt = 0.0;
  n = 1.3;
  pn2vol1_(&dTdt, &dpdt, &T, &unused, &qm, &m, &dVdt, &V, &n, &gas);
  EXPECT_NEAR(dpdt, 1.3 * 287.0 * 300.0 * qm / V, 1e-9);
  double p = 1e5, H = 0.0, hc = 10.0, S = 0.1, Tw = 300.0;
  qm = 0.0;
  sagvol2_(&dTdt, &dpdt, &T, &p, &qm, &m, &H, &dVdt, &V, &hc, &S, &Tw, &gas);
  EXPECT_EQ(dTdt, 0.0);
  EXPECT_EQ(dpdt, 0.0);
  Tw = 350.0;
  sagvol2_(&dTdt, &dpdt, &T, &p, &qm, &m, &H, &dVdt, &V, &hc, &S, &Tw, &gas);
  // The wall gives 10 * 0.1 * 50 = 50 W, hence about 69.7 K/s and 20000 Pa/s for the mass passed
  // in.
  EXPECT_NEAR(dTdt, hc * S * 50.0 / (m * 717.5), 1e-9);
  EXPECT_NEAR(dpdt, m * 287.0 * dTdt / V, 1e-6);
}

TEST_F(Chamber, AnUndefinedGasStopsTheFirstPass) {
  // SetUp defines only gas 1, so index 7 is unset.
  EXPECT_EQ(ExitCodeOf([] { Vol(300.0, 1e5, 0, 0, 1e-3, 0, 0, 7); }), 1);
  EXPECT_NE(Err().find("\nPneumatic gas type index 7 is not set."), std::string::npos);
}

}  // namespace
