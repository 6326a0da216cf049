// PNSV341: parameter checks, the spool's second-order step response and end
// stop, the opening laws, the direction and conservation of the port flows.
#include <cmath>

#include "tests/libpn/pneumatics_fixture.h"

namespace {

using namespace pntest;

class Valve : public PneumaticsTest {
 protected:
  void SetUp() override {
    PneumaticsTest::SetUp();
    DefinePerfectGas(1, 1004.5, 717.5);
    ClearCaptured();
  }
  // Areas (mm2) and flow coefficients of the six paths, rated current (mA),
  // natural frequency (Hz), damping ratio.
  std::vector<double> rp = {10, 0.7, 10, 0.7, 10, 0.7, 10, 0.7, 5, 0.7, 5, 0.7, 40, 50, 0.3};
  std::vector<int> ip = {1, 1};
  std::vector<std::string> openings = {"x", "x", "-x", "-x", "0", "0.0"};
  std::vector<char *> tp;
  double rs[25] = {};
  int is[14] = {};
  double x = 0.0, w = 0.0;
  int Init(int instance = 1) {
    tp.clear();
    for (std::string &o : openings) tp.push_back(o.data());
    return ExitCodeOf(
        [&] { pnsv341in_(&instance, rp.data(), ip.data(), tp.data(), rs, is, &x, &w); });
  }
  // Ports P, T, B, A: gauge pressure and temperature in; flows out.
  struct Port {
    double h, q, T, p;
  };
  Port ports[4] = {{0, 0, 300, 5e5}, {0, 0, 300, 0}, {0, 0, 300, 1e5}, {0, 0, 300, 2e5}};
  double paths[18] = {};
  double dxdt = 0.0, dwdt = 0.0;
  void Eval(double current) {
    int instance = 1, flag = 0;
    double *v = paths;
    pnsv341_(&instance, &ports[0].h, &ports[0].q, &ports[0].T, &ports[0].p, &ports[1].h,
             &ports[1].q, &ports[1].T, &ports[1].p, &ports[2].h, &ports[2].q, &ports[2].T,
             &ports[2].p, &ports[3].h, &ports[3].q, &ports[3].T, &ports[3].p, &current, &x, &dxdt,
             &w, &dwdt, v, v + 1, v + 2, v + 3, v + 4, v + 5, v + 6, v + 7, v + 8, v + 9, v + 10,
             v + 11, v + 12, v + 13, v + 14, v + 15, v + 16, v + 17, rp.data(), ip.data(),
             tp.data(), rs, is, &flag);
  }
  double Area(int path) const { return paths[3 * path + 2]; }
  double Velocity(int path) const { return paths[3 * path + 1]; }
};

TEST_F(Valve, OrificeValuesOutOfRangeStopAtOnce) {
  struct Case {
    int index;
    double value;
    const char *text;
  };
  const Case cases[] = {
      {0, 1e6 * (1 + 1e-15), "Orifice area P->A unsuitable\nParameter max_area_P_to_A"},
      {1, 0.0, "Flow coefficient P->A unsuitable\nParameter flow_coefficient_P_to_A"},
      {10, -1.0, "Orifice area A->B unsuitable\nParameter max_area_A_to_B"},
      {7, 2e6, "Flow coefficient A->T unsuitable\nParameter flow_coefficient_A_to_T"}};
  const std::vector<double> good = rp;
  for (const Case &c : cases) {
    rp = good;
    rp[size_t(c.index)] = c.value;
    ClearCaptured();
    EXPECT_EQ(Init(2), 1);
    EXPECT_NE(Err().find(std::string("\nSubmodel PNSV341 instance 2\n") + c.text + "\nValue is "),
              std::string::npos)
        << Err();
    EXPECT_NE(Err().find("Terminating program"), std::string::npos);
  }
  rp = good;
  rp[0] = 1e6;
  EXPECT_EQ(Init(), -1) << "exactly 1e6 mm2 passes";
}

TEST_F(Valve, AnOrificeValueThatIsNotANumberStopsAtOnce) {
  rp[2] = std::nan("");
  EXPECT_EQ(Init(2), 1);
  EXPECT_EQ(Err(),
            "\nOrifice area B->T unsuitable\nParameter max_area_B_to_T = nan.\n\nFatal error in "
            "PNSV341 instance 2.\n"
            "Terminating the program.\n");
}

TEST_F(Valve, OtherParameterFaultsAreAllReportedFirst) {
  rp[12] = 0.0;
  rp[13] = -5.0;
  rp[14] = -0.1;
  openings[1] = "x +* 2";
  ip = {0, 3};
  EXPECT_EQ(Init(4), 1);
  const std::string err = Err();
  for (const char *text :
       {"\nValve rated current should be strictly positive.\nValue is 0 [mA].\n",
        "\nValve natural frequency should be strictly positive.\nValue is -5 [Hz].\n",
        "\nValve damping ratio should be positive.\nValue is -0.1.\n",
        "\nCannot interpret expression x +* 2\n", "\ngas type index must be in range [1..99].\n",
        "\nnumber of positions must be in range [1..2].\n",
        "\nFatal error in PNSV341 instance 4.\nTerminating the program.\n"})
    EXPECT_NE(err.find(text), std::string::npos) << text << "\n---\n" << err;
}

// An opening that is not a finite fraction somewhere on the spool's travel
// (from -1 to 1 for two positions) ends the run at set-up, naming the path.
TEST_F(Valve, AnOpeningThatIsNotFiniteIsFatal) {
  const struct {
    const char *opening;
    const char *message;
  } cases[] = {
      {"1e400",
       "\nThe opening of path B->T is not a finite number at x = -1.\nParameter opening_B_to_T = "
       "inf.\n"},
      {"x*1e308*10",
       "\nThe opening of path B->T is not a finite number at x = -1.\nParameter opening_B_to_T = "
       "-inf.\n"},
      {"(x+1)*1e400",
       "\nThe opening of path B->T is not a finite number at x = -1.\nParameter opening_B_to_T = "
       "nan.\n"},
  };
  ip = {1, 2};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.opening);
    openings[1] = c.opening;
    ClearCaptured();
    EXPECT_EQ(Init(5), 1);
    // (The first expression of a process may be preceded by the global
    // parameter reader's line.)
    EXPECT_NE(Err().find(std::string(c.message) +
                         "\nFatal error in PNSV341 instance 5.\nTerminating the program.\n"),
              std::string::npos)
        << Err();
  }
  openings[1] = "x*x";
  EXPECT_EQ(Init(5), -1) << Err();
}

TEST_F(Valve, AnInitialSpoolPositionOutOfRangeIsReset) {
  x = -0.2;
  EXPECT_EQ(Init(3), -1);
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(Err(),
            "Initial value of fractional spool position should be in range [0; 1].\nValue is "
            "-0.2.\nResetting value "
            "to 0.\n\nWarning in PNSV341 instance 3.\n");
  ClearCaptured();
  ip[1] = 2;
  x = -0.2;
  EXPECT_EQ(Init(), -1);
  EXPECT_EQ(x, -0.2);
  EXPECT_EQ(Err(), "");
  x = 1.5;
  EXPECT_EQ(Init(), -1);
  EXPECT_EQ(x, 1.0);
}

TEST_F(Valve, UnitsAndStores) {
  ASSERT_EQ(Init(), -1);
  EXPECT_DOUBLE_EQ(rs[0], 10e-6);
  EXPECT_DOUBLE_EQ(rp[0], 10e-6);
  EXPECT_DOUBLE_EQ(rp[12], 0.04);
  EXPECT_DOUBLE_EQ(rp[13], 50 * 6.28318530717959);
  EXPECT_EQ(rs[6], 101300.0);
  EXPECT_EQ(is[2 + 4], -1);
  EXPECT_EQ(is[2 + 5], -1);
  EXPECT_GE(is[2], 0);
}

TEST_F(Valve, TheSpoolStepResponseOvershootsAsASecondOrderSystem) {
  rp[14] = 0.3;
  ip[1] = 2;
  ASSERT_EQ(Init(), -1);
  // Half the rated current: x settles at 0.5 after one overshoot of
  // exp(-zeta pi / sqrt(1 - zeta^2)).
  const double current = 20.0;
  const double h = 1e-5;
  double peak = 0.0;
  for (int i = 0; i < 4000; ++i) {  // 40 ms, past the first peak (about 10.5 ms)
    // RK4 on (x, w).
    const double x0 = x, w0 = w;
    Eval(current);
    const double k1x = dxdt, k1w = dwdt;
    x = x0 + h / 2 * k1x, w = w0 + h / 2 * k1w;
    Eval(current);
    const double k2x = dxdt, k2w = dwdt;
    x = x0 + h / 2 * k2x, w = w0 + h / 2 * k2w;
    Eval(current);
    const double k3x = dxdt, k3w = dwdt;
    x = x0 + h * k3x, w = w0 + h * k3w;
    Eval(current);
    x = x0 + h / 6 * (k1x + 2 * k2x + 2 * k3x + dxdt);
    w = w0 + h / 6 * (k1w + 2 * k2w + 2 * k3w + dwdt);
    peak = std::max(peak, x);
  }
  const double zeta = 0.3;
  EXPECT_NEAR(peak, 0.5 * (1.0 + std::exp(-zeta * M_PI / std::sqrt(1.0 - zeta * zeta))), 1e-6);
}

TEST_F(Valve, TheUpperStopHoldsTheSpoolWhileTheCommandStaysAbove) {
  ASSERT_EQ(Init(), -1);
  x = 1.0;
  w = 0.0;
  Eval(80.0);  // twice the rated current
  EXPECT_EQ(is[0], 1);
  EXPECT_EQ(x, 1.0);
  EXPECT_EQ(w, 0.0);
  EXPECT_EQ(dxdt, 0.0);
  EXPECT_EQ(dwdt, 0.0);
  // A command below 1 in a detection pass asks for a location.
  LeaveFirstPass();
  system_->discontinuityHandling->oldFlag = 2;
  system_->discontinuityHandling->newFlag = 2;
  Eval(20.0);
  EXPECT_EQ(system_->discontinuityHandling->newFlag, 3);
}

TEST_F(Valve, OpeningsAndTheDirectionOfThePortFlows) {
  ASSERT_EQ(Init(), -1);
  x = 0.5;
  Eval(20.0);
  EXPECT_NEAR(Area(0), 5.0, 1e-12);  // P->A opens with x
  EXPECT_NEAR(Area(1), 5.0, 1e-12);
  EXPECT_EQ(Area(2), 0.0) << "a negative fraction closes the path";
  EXPECT_EQ(Area(3), 0.0);
  EXPECT_EQ(paths[3 * 2], 0.0);
  // P (5 bar) feeds A (2 bar): gas leaves the valve into A, enters from P.
  EXPECT_GT(ports[3].q, 0.0);
  EXPECT_LT(ports[0].q, 0.0);
  EXPECT_GT(Velocity(0), 0.0);
  // B (1 bar) drains to T (0 bar gauge).
  EXPECT_GT(ports[1].q, 0.0);
  EXPECT_LT(ports[2].q, 0.0);
  // The valve keeps no gas: the port flows add up to zero.
  EXPECT_NEAR(ports[0].q + ports[1].q + ports[2].q + ports[3].q, 0.0, 1e-12);
  EXPECT_NEAR(ports[0].h + ports[1].h + ports[2].h + ports[3].h, 0.0, 1e-9);
  // Pressure A above P with P->A open: the A port flow is negative and the
  // path velocity points from A to P.
  ports[3].p = 8e5;
  Eval(20.0);
  EXPECT_LT(ports[3].q, 0.0);
  EXPECT_LT(Velocity(0), 0.0);
}

TEST_F(Valve, PathsThatNeverOpenPassNothing) {
  openings = {"0", "0.", "0.0", "0", "0", "0"};
  ASSERT_EQ(Init(), -1);
  x = 0.7;
  Eval(30.0);
  for (const Port &port : ports) {
    EXPECT_EQ(port.q, 0.0);
    EXPECT_EQ(port.h, 0.0);
  }
  for (double value : paths) EXPECT_EQ(value, 0.0);
}

}  // namespace
