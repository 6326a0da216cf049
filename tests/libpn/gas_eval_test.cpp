// Property evaluation at (p, T, gas): the perfect gas against its closed
// forms, the orifice quantities against hand values, the index checks, the
// refused records, the conductivity floor and the validity warnings with
// their counters.
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "runtime/kernel/run_flags.h"
#include "libpn/gas_internal.h"
#include "tests/libpn/pneumatics_fixture.h"

namespace {

using namespace pntest;

class GasEval : public PneumaticsTest {
 protected:
  void SetUp() override {
    PneumaticsTest::SetUp();
    DefinePerfectGas(1);  // r = 287, cp = 1005
  }
};

TEST_F(GasEval, APerfectGasFollowsItsClosedForms) {
  double p = 101300.0, T = 300.0;
  int gas = 1;
  const double r = 287.0, cp = 1005.0, gamma = cp / (cp - r);
  const double rho = 101300.0 / (287.0 * 300.0);  // 1.17654 kg/m3
  const double v = 1.0 / rho;
  EXPECT_NEAR(pn2rhopti_(&p, &T, &gas), rho, 1e-12);
  EXPECT_NEAR(rho, 1.17654, 1e-5);
  EXPECT_NEAR(pn2ri_(&gas), r, 1e-9);
  EXPECT_NEAR(pn2cppti_(&p, &T, &gas), cp, 1e-9);
  EXPECT_NEAR(pn2cvpti_(&p, &T, &gas), cp - r, 1e-9);
  EXPECT_NEAR(pn2gpti_(&p, &T, &gas), gamma, 1e-12);
  EXPECT_NEAR(sagdvdt_p_(&p, &T, &gas), v / T, 1e-15);
  EXPECT_NEAR(sagdvdp_t_(&p, &T, &gas), -v / p, 1e-18);
  EXPECT_NEAR(sagdpdt_v_(&p, &T, &gas), p / T, 1e-9);
  EXPECT_NEAR(sagdhdp_t_(&p, &T, &gas), 0.0, 1e-15);
  EXPECT_NEAR(pn2zpti_(&p, &T, &gas), 1.0, 1e-14);
  EXPECT_NEAR(sagahpla_(&p, &T, &gas), 1.0 / T, 1e-15);
  EXPECT_NEAR(pn2cspti_(&p, &T, &gas), std::sqrt(gamma * r * T), 1e-9);
  EXPECT_NEAR(pn2nupti_(&p, &T, &gas), 1.8e-5 / rho, 1e-15);
  EXPECT_NEAR(pn2hpti_(&p, &T, &gas), cp * T, 1e-8);
  EXPECT_NEAR(pn2gspti_(&p, &T, &gas), 1.0 / gamma, 1e-14);
  for (double x : {0.1, 0.5, 0.99}) EXPECT_NEAR(saggs_(&x, &p, &T, &gas), 1.0 / gamma, 1e-14) << x;
  // Entropy: s = cp ln T - r ln p, so it falls by r ln 2 when p doubles.
  double p2 = 2.0 * p;
  EXPECT_NEAR(pn2spti_(&p, &T, &gas) - pn2spti_(&p2, &T, &gas), r * std::log(2.0), 1e-9);
  EXPECT_NEAR(pn2spti_(&p, &T, &gas), cp * std::log(T) - r * std::log(p), 1e-9);
}

// Perfect gases evaluated in turn, over temperatures on both sides of 1 K:
// each keeps its own constants (values computed once from a gas's laws are
// never those of another gas).
TEST_F(GasEval, PerfectGasesEvaluatedInTurnKeepTheirOwnConstants) {
  struct Gas {
    int index;
    double cp, cv, mu, lambda;
  };
  const Gas gases[] = {{1, 1005.0, 718.0, 1.8e-5, 0.026},
                       {2, 520.0, 312.0, 2.2e-5, 0.0177},
                       {3, 14300.0, 10160.0, 0.9e-5, 0.18}};
  DefinePerfectGas(2, 520.0, 312.0, 2.2e-5, 0.0177);
  DefinePerfectGas(3, 14300.0, 10160.0, 0.9e-5, 0.18);
  double p = 3e5;
  for (double T : {300.0, 0.5, 1.0, 1500.0, 300.0})
    for (const Gas &g : gases) {
      int gas = g.index;
      const double r = g.cp - g.cv, gamma = g.cp / g.cv;
      EXPECT_NEAR(pn2mupti_(&p, &T, &gas), g.mu, 1e-14 * g.mu) << g.index << " " << T;
      EXPECT_NEAR(pn2lampti_(&p, &T, &gas), g.lambda, 1e-14 * g.lambda) << g.index << " " << T;
      EXPECT_NEAR(pn2cppti_(&p, &T, &gas), g.cp, 1e-12 * g.cp) << g.index << " " << T;
      EXPECT_NEAR(pn2gpti_(&p, &T, &gas), gamma, 1e-13) << g.index << " " << T;
      EXPECT_NEAR(pn2hpti_(&p, &T, &gas), g.cp * T, 1e-12 * g.cp * T) << g.index << " " << T;
      EXPECT_NEAR(pn2rhopti_(&p, &T, &gas), p / (r * T), 1e-12 * p / (r * T))
          << g.index << " " << T;
      double x = 0.3;
      const double critical = std::pow(2.0 / (gamma + 1.0), gamma / (gamma - 1.0));
      EXPECT_NEAR(pn2pcpti_(&p, &T, &gas), critical, 1e-13) << g.index << " " << T;
      EXPECT_NEAR(saggs_(&x, &p, &T, &gas), 1.0 / gamma, 1e-14) << g.index << " " << T;
    }
}

// Perfect gases of the legacy constant transport laws evaluated in turn
// with perfect gases of the definition submodel (whose lowest cp/h/s set is
// not the constant one): each keeps its own values (base 10^c1 for the
// viscosity; cp, cp T and cp ln T - r ln p for cp, h and s), including a
// viscosity exponent c1 changed in the record between calls.
TEST_F(GasEval, ConstantLawsEvaluatedInTurnKeepTheirOwnValues) {
  pn2RegisterPerfectGasProp_(1040.0, 743.0, 1.66e-5, 0.024, 4);
  pn2RegisterPerfectGasProp_(846.0, 657.0, 1.37e-5, 0.0166, 5);
  DefinePerfectGas(6, 2220.0, 1700.0, 1.1e-5, 0.033);
  struct Case {
    int index;
    double cp, cv, mu;
  };
  const Case gases[] = {{4, 1040.0, 743.0, 1.66e-5},
                        {1, 1005.0, 718.0, 1.8e-5},
                        {5, 846.0, 657.0, 1.37e-5},
                        {6, 2220.0, 1700.0, 1.1e-5}};
  for (const Case &g : gases) EXPECT_LT(Gas(g.index).constant_cphs.cp_from, 1.0) << g.index;
  double p = 2e5;
  for (double c1 : {0.0, 1.0, -2.0, 0.0})
    for (double T : {300.0, 0.5, 1.0, 2500.0, 1e200})
      for (const Case &g : gases) {
        int gas = g.index;
        const double r = g.cp - g.cv;
        double mu = g.mu;
        if (Gas(gas).mu_law == 0) {
          Gas(gas).mu_legacy.c1 = c1;
          mu = g.mu * std::pow(10.0, c1);
        }
        EXPECT_NEAR(pn2mupti_(&p, &T, &gas), mu, 1e-14 * mu) << g.index << " " << T << " c1 " << c1;
        EXPECT_NEAR(pn2cppti_(&p, &T, &gas), g.cp, 1e-12 * g.cp) << g.index << " " << T;
        EXPECT_NEAR(pn2hpti_(&p, &T, &gas), g.cp * T, 1e-12 * g.cp * T) << g.index << " " << T;
        const double s = g.cp * std::log(T) - r * std::log(p);
        EXPECT_NEAR(pn2spti_(&p, &T, &gas), s,
                    1e-12 * (g.cp * std::fabs(std::log(T)) + r * std::log(p)))
            << g.index << " " << T;
      }
}

// The plain NASA forms of a set {a1..a7, b1, b2} (cp/r, h/r, s/r: every
// division, logarithm and polynomial term computed) and the plain transport
// form, as independent truth for the shortcuts.
double PlainCp(const double *c, double T) {
  return c[0] / (T * T) + c[1] / T + c[2] + T * (c[3] + T * (c[4] + T * (c[5] + T * c[6])));
}
constexpr double kThird = 1.0 / 3.0, kFifth = 1.0 / 5.0;  // the forms multiply by these
double PlainH(const double *c, double T) {
  return -c[0] / T + c[1] * std::log(T) +
         T * (c[2] +
              T * (c[3] * 0.5 + T * (c[4] * kThird + T * (c[5] * 0.25 + T * c[6] * kFifth)))) +
         c[7];
}
double PlainS(const double *c, double T) {
  return -c[0] * 0.5 / (T * T) - c[1] / T + c[2] * std::log(T) +
         T * (c[3] + T * (c[4] * 0.5 + T * (c[5] * kThird + T * c[6] * 0.25))) + c[8];
}
double PlainTransport(const double *c, double T) {
  return std::exp(c[0] * std::log(T) + c[1] / T + c[2] / (T * T) + c[3]);
}

// A temperature and its two neighbouring doubles (the edges of a bound).
std::vector<double> Around(double T) {
  return {std::nextafter(T, -HUGE_VAL), T, std::nextafter(T, HUGE_VAL)};
}

// The least positive T of a positive square and its neighbours, and
// temperatures of every kind: ordinary, around 1 K, huge, denormal, zero,
// negative, infinite and not a number.
std::vector<double> EdgeTemperatures() {
  const double inf = std::numeric_limits<double>::infinity(),
               nan = std::numeric_limits<double>::quiet_NaN();
  const double largest = std::numeric_limits<double>::max(),
               leastNormal = std::numeric_limits<double>::min();
  std::vector<double> T = {300.0,  0.5,    1.0,    50.0,    2500.0,     1e200, 1e-150,
                           1e-160, 1e-310, 5e-324, 0.0,     -0.0,       -5.0,  -1e-170,
                           inf,    -inf,   nan,    largest, leastNormal};
  for (double t : Around(tvk::pneumatics::LeastPositiveSquare())) T.push_back(t);
  return T;
}

TEST(GasLawForms, TheLeastPositiveSquareIsTheEdgeOfASquareThatRoundsToZero) {
  const double least = tvk::pneumatics::LeastPositiveSquare();
  EXPECT_GT(least * least, 0.0);
  const double below = std::nextafter(least, 0.0);
  EXPECT_EQ(below * below, 0.0);
  // sqrt(2^-1075), the square root of half the least denormal, lies between.
  EXPECT_GT(least, std::sqrt(0x1p-1074) / std::sqrt(2.0) * (1.0 - 1e-15));
  EXPECT_LT(below, std::sqrt(0x1p-1074) / std::sqrt(2.0) * (1.0 + 1e-15));
}

// The shortcuts of the law forms give the plain product and exponential bit
// for bit: a zero coefficient times ln T, and a constant transport law.
TEST(GasLawForms, ShortcutsGiveThePlainFormsBitForBit) {
  const double inf = std::numeric_limits<double>::infinity(),
               nan = std::numeric_limits<double>::quiet_NaN();
  auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  for (double c : {0.0, -0.0, 2.5, -1e-300})
    for (double T :
         {300.0, 1.0, 0.5, 1e-310, std::nextafter(1.0, 0.0), 0.0, -0.0, -2.0, inf, nan}) {
      const double plain = c * std::log(T), shortcut = tvk::pneumatics::TimesLog(c, T);
      EXPECT_TRUE(bits(plain) == bits(shortcut) || (std::isnan(plain) && std::isnan(shortcut)))
          << c << " ln " << T << ": " << plain << " vs " << shortcut;
    }
  // The cp/r, h/r and s/r forms of sets without some terms against the
  // plain NASA forms.
  const double sets[][9] = {{0.0, 0.0, 3.5, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
                            {-0.0, -0.0, 3.5, 0.0, 0.0, 0.0, 0.0, -1000.0, 4.0},
                            {0.0, -0.0, -2.25, -0.0, 0.0, -0.0, 0.0, -0.0, -0.0},
                            {0.0, 0.0, 1e-320, 0.0, 0.0, 0.0, 0.0, 0.0, 7.0},
                            {0.0, -0.0, 3.53, -1.2e-4, 2.9e-7, -1.1e-10, 1.4e-14, -1047.0, 2.97},
                            {-0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
                            {0.0, 0.0, -0.0, 0.0, -0.0, 0.0, 0.0, 5.0, -6.0},
                            {2e4, -300.0, 3.5, 1e-4, 0.0, 0.0, 0.0, 10.0, 1.0},
                            {0.0, 0.0, 1e-300, 0.0, 0.0, 0.0, 0.0, -3.0, 2.0},
                            {0.0, 0.0, -4.25, 0.0, 0.0, 0.0, 0.0, 1e-300, -0.0},
                            {0.0, -0.0, 0.0, 2e-3, 0.0, 0.0, 0.0, 0.0, 0.0},
                            {-0.0, 0.0, -0.0, 0.0, 0.0, 0.0, 1e-12, 1.0, 1.0}};
  for (const auto &c : sets) {
    // The lower ends of the constant law of the set (unbounded below but
    // for the temperatures of the forms themselves), at their edges.
    const tvk::pneumatics::ConstantCphs constant =
        tvk::pneumatics::WithLowerEnds({-inf, -inf, c[2], c[7], c[8]});
    std::vector<double> temperatures = EdgeTemperatures();
    for (double edge : {constant.cp_lower, constant.h_lower, constant.s_lower})
      if (std::isfinite(edge))
        for (double T : Around(edge)) temperatures.push_back(T);
    const tvk::pneumatics::CpHead head = tvk::pneumatics::CpHeadOf(c);
    for (double T : temperatures) {
      const double cp = PlainCp(c, T), h = PlainH(c, T), s = PlainS(c, T);
      const double forms[4][2] = {{cp, tvk::pneumatics::CpOf(c, T)},
                                  {cp, tvk::pneumatics::CpOf(c, head, T)},
                                  {h, tvk::pneumatics::HOf(c, T)},
                                  {s, tvk::pneumatics::SOf(c, T)}};
      for (const auto &f : forms)
        EXPECT_TRUE(bits(f[0]) == bits(f[1]) || (std::isnan(f[0]) && std::isnan(f[1])))
            << "set a3 " << c[2] << ", T " << T << ": " << f[0] << " vs " << f[1];
      // A constant-cp set: its reduced forms, where they apply, are the
      // plain forms; they apply wherever the forms reduce.
      const bool constantCp = c[0] == 0.0 && c[1] == 0.0 && c[2] != 0.0 && c[3] == 0.0 &&
                              c[4] == 0.0 && c[5] == 0.0 && c[6] == 0.0;
      if (!constantCp) continue;
      double reduced = 0.0;
      if (tvk::pneumatics::ConstantCpOf(constant, T, &reduced)) {
        EXPECT_EQ(bits(reduced), bits(cp)) << "constant cp, a3 " << c[2] << ", T " << T;
      }
      if (tvk::pneumatics::ConstantHOf(constant, T, &reduced)) {
        EXPECT_EQ(bits(reduced), bits(h)) << "constant h, a3 " << c[2] << ", T " << T;
      }
      if (tvk::pneumatics::ConstantSOf(constant, T, &reduced)) {
        EXPECT_EQ(bits(reduced), bits(s)) << "constant s, a3 " << c[2] << ", T " << T;
      }
      const bool reduces = T > 0.0 && T < inf && T * T > 0.0;
      EXPECT_EQ(tvk::pneumatics::ConstantCpOf(constant, T, &reduced), reduces) << T;
      EXPECT_EQ(tvk::pneumatics::ConstantHOf(constant, T, &reduced), reduces && T * c[2] != 0.0)
          << "a3 " << c[2] << ", T " << T;
      EXPECT_EQ(tvk::pneumatics::ConstantSOf(constant, T, &reduced),
                reduces && c[2] * std::log(T) != 0.0)
          << "a3 " << c[2] << ", T " << T;
    }
  }
  // The floor of cp in one maximum is the comparison with 1e-10.
  for (double cp : {1e-10, std::nextafter(1e-10, 0.0), std::nextafter(1e-10, 1.0), 0.0, -0.0, -1.0,
                    1005.0, inf, -inf, nan})
    EXPECT_EQ(bits(tvk::pneumatics::CpFloor(cp)), bits(cp <= 1e-10 ? 1e-10 : cp)) << cp;
  // A law constant only from a bound up: the bound, not the square, is its
  // lower end, and just below it the forms are asked for.
  const tvk::pneumatics::ConstantCphs bounded =
      tvk::pneumatics::WithLowerEnds({250.0, 1000.0, 3.5, -1.0, 2.0});
  double reduced = 0.0;
  for (double T : Around(250.0))
    EXPECT_EQ(tvk::pneumatics::ConstantCpOf(bounded, T, &reduced), T >= 250.0) << T;
  for (double T : Around(1000.0)) {
    EXPECT_EQ(tvk::pneumatics::ConstantHOf(bounded, T, &reduced), T >= 1000.0) << T;
    EXPECT_EQ(tvk::pneumatics::ConstantSOf(bounded, T, &reduced), T >= 1000.0) << T;
  }
  tvk::pneumatics::ExpMemo memo;
  for (double D : {std::log(0.018e4), 0.0, -0.0, std::log(0.018e4), -3.0})
    for (double zero : {0.0, -0.0})
      for (double T : {300.0, 1e-200, 1e200, 0.5, 0.0, -3.0, inf, nan}) {
        const double c[4] = {zero, zero, -zero, D};
        const double plain = tvk::pneumatics::TransportOf(c, T);
        const double shortcut = tvk::pneumatics::TransportOf(c, T, memo);
        EXPECT_TRUE(bits(plain) == bits(shortcut) || (std::isnan(plain) && std::isnan(shortcut)))
            << "D " << D << ", T " << T << ": " << plain << " vs " << shortcut;
      }
}

TEST_F(GasEval, OrificeQuantitiesOfThePerfectGas) {
  // gamma = 1.4: a perfect gas with r = 287 and cp = 1004.5.
  DefinePerfectGas(2, 1004.5, 717.5);
  double p = 5e5, T = 300.0;
  int gas = 2;
  EXPECT_NEAR(pn2pcpti_(&p, &T, &gas), 0.528282, 1e-6);  // (2/2.4)^3.5
  double gs = 1.0 / 1.4, rho = p / (287.0 * T), lnx = 0.0;
  EXPECT_EQ(sag_calc_cm_(&p, &T, &rho, &gs, &lnx), 0.0);
  lnx = std::log(0.5);
  EXPECT_NEAR(sag_calc_cm_(&p, &T, &rho, &gs, &lnx), 0.0403476, 1e-7);
  // The classical orifice flow parameter sqrt(2 gamma/((gamma - 1) r)) ...
  double x = 0.7;
  const double classical =
      std::sqrt(2.0 * 1.4 / (0.4 * 287.0) * (std::pow(x, 2.0 / 1.4) - std::pow(x, 2.4 / 1.4)));
  EXPECT_NEAR(pn2cmpti_(&x, &p, &T, &gas), classical, 1e-12);
}

TEST_F(GasEval, TheIndexIsCheckedOnTheFirstPassOnly) {
  double p = 1e5, T = 300.0;
  int gas = -1;
  EXPECT_GT(sagohr_(&p, &T, &gas), 0.0);
  EXPECT_EQ(gas, 1) << "-1 resolved in the caller's variable";
  int undefined = 5;
  EXPECT_EQ(ExitCodeOf([&] { sagpc_(&p, &T, &undefined); }), 1);
  EXPECT_NE(Err().find("\nPneumatic gas type index 5 is not set."), std::string::npos);
  // After the first pass an undefined index still never reads outside the
  // registry: it ends the run the same way.
  LeaveFirstPass();
  ClearCaptured();
  EXPECT_EQ(ExitCodeOf([&] { sagh_(&p, &T, &undefined); }), 1);
  EXPECT_NE(Err().find("\nPneumatic gas type index 5 is not set."), std::string::npos);
}

TEST_F(GasEval, RecordsThatCannotBeEvaluatedAreRefused) {
  double p = 1e5, T = 300.0;
  int gas = 1;
  struct Case {
    int kind;
    int userDefined;
    const char *message;
  };
  const Case cases[] = {
      {99, 0, "has a user-defined equation of state but its properties are not user-defined"},
      {7, 0, "has an equation of state of unknown kind 7"},
      {-2, 0, "has an equation of state of unknown kind -2"},
  };
  for (const Case &c : cases) {
    Gas(1).eos_kind = c.kind;
    Gas(1).user_defined = c.userDefined;
    for (auto property : {sagohr_, sagpc_, sagh_, sags_, sagdvdt_p_, sagdpdt_v_}) {
      ClearCaptured();
      EXPECT_EQ(ExitCodeOf([&] { property(&p, &T, &gas); }), 1) << c.kind;
      EXPECT_NE(Err().find(c.message), std::string::npos) << Err();
    }
    double v = 0.8;
    EXPECT_EQ(ExitCodeOf([&] { v_pti_(&v, &p, &T, &gas); }), 1) << c.kind;
  }
}

TEST_F(GasEval, AConductivityLawAtZeroGivesTheFloorAndAStepReduction) {
  pn2CreateGasProp_(3);
  GasProp &g = Gas(3);
  g.r = 287.0;
  g.lambda_bounds = {100.0, 1000.0};
  g.nlambda = 3;
  g.lambda_legacy = {0.026, 1.0, -1.0 / 200.0, 0.0, 300.0};  // zero at 500 K
  double p = 1e5, T = 500.0;
  int gas = 3;
  ASSERT_NE(system_->discontinuityHandling, nullptr);
  system_->discontinuityHandling->stepDownRequested = 0;
  for (int call = 0; call < 2; ++call) {
    ClearCaptured();
    EXPECT_EQ(sagmal_(&p, &T, &gas), 1e-10);
    EXPECT_EQ(Err(),
              "\nError in pneumatic data of gas 3.\n\nThermal conductivity should be greater than "
              "zero.\n");
  }
  EXPECT_EQ(system_->discontinuityHandling->stepDownRequested, 1);
  // The legacy law holds its end values beyond [Tlo, Thi].
  T = 50.0;
  EXPECT_NEAR(sagmal_(&p, &T, &gas), 0.026 * (1.0 - (100.0 - 300.0) / 200.0), 1e-15);
  // The legacy viscosity law is not clipped.
  g.mu_legacy = {1.8e-5, 0.0, 0.001, 0.0, 300.0};
  T = 1300.0;
  EXPECT_NEAR(sagum_(&p, &T, &gas), 1.8e-5 * 10.0, 1e-15);
}

TEST_F(GasEval, AGasWithoutLawsIsRefusedRatherThanRead) {
  pn2CreateGasProp_(2);
  double p = 1e5, T = 300.0;
  int gas = 2;
  EXPECT_EQ(ExitCodeOf([&] { sagpc_(&p, &T, &gas); }), 1);
  EXPECT_NE(Err().find("has no cp, h and s law"), std::string::npos);
  EXPECT_EQ(ExitCodeOf([&] { sagmal_(&p, &T, &gas); }), 1);
  // The validity check skips the laws the gas does not have: only the
  // equation of state (domain [0, 0] as created) warns.
  ClearCaptured();
  T = 1e6;
  sagptck_(&p, &T, &gas);
  EXPECT_NE(Err().find("for equation of state"), std::string::npos);
  EXPECT_EQ(Err().find("for Cp, h and s"), std::string::npos);
  EXPECT_EQ(Err().find("for mu"), std::string::npos);
  EXPECT_EQ(Err().find("for lambda"), std::string::npos);
}

class ValidityWarnings : public PneumaticsTest {
 protected:
  void SetUp() override {
    PneumaticsTest::SetUp();
    // A Peng-Robinson gas valid on [200, 1000] K for its equation of state,
    // cp/h/s on [250, 900] K, mu on [300, 800] K and lambda on [150, 2000] K.
    std::vector<double> eos = {4, 0.028, 126.2, 3.4e6, 0.04, 200.0, 1000.0};
    std::vector<double> cphs = {1, 250.0, 900.0, 0, 0, 3.5, 0, 0, 0, 0, 0, 0};
    std::vector<double> mu = {3, 300.0, 400.0, 600.0, 800.0, 0, 0, 0,  5.2,
                              0, 0,     0,     5.2,   0,     0, 0, 5.2};
    std::vector<double> lambda = {1, 150.0, 2000.0, 0, 0, 0, 5.5};
    int index = 1, instance = 1;
    sag_register_gas_prop_(eos.data(), cphs.data(), mu.data(), lambda.data(), "N2 test", &index,
                           "TEST", &instance);
  }
  void Check(double T) {
    double p = 1e5;
    int gas = 1;
    sagptck_(&p, &T, &gas);
  }
  int Low() const { return tvk::pneumatics::RegistryIfAny()->low_warnings; }
  int High() const { return tvk::pneumatics::RegistryIfAny()->high_warnings; }
};

TEST_F(ValidityWarnings, BelowTheEquationOfStateGivesTwoWarnings) {
  Check(190.0);
  // Equation of state, cp/h/s, residual part, mu: lambda (150 K) is fine.
  EXPECT_EQ(Low(), 4);
  EXPECT_EQ(High(), 0);
  const std::string err = Err();
  EXPECT_NE(
      err.find(
          "\nWarning: minimum temperature of validity domain for equation of state has been "
          "reached "
          "(T = 190.000K < Tmin = 200.000K) at t = 0.000000 s\nusing pneumatic gas 1 (N2 test).\n"),
      std::string::npos)
      << err;
  EXPECT_NE(err.find("for residual part that depends on the equation of state (T = 190.000K < Tmin "
                     "= 200.000K)"),
            std::string::npos);
  EXPECT_NE(err.find("for mu has been reached (T = 190.000K < Tmin = 300.000K)"),
            std::string::npos);
  EXPECT_EQ(err.find("for lambda"), std::string::npos);
}

TEST_F(ValidityWarnings, TheMaximumSidesUseTheLastBoundOfEachLaw) {
  Check(850.0);
  EXPECT_EQ(Low(), 0);
  EXPECT_EQ(High(), 1);
  EXPECT_NE(Err().find("for mu has been reached (T = 850.000K > Tmax = 800.000K)"),
            std::string::npos)
      << Err();
  ClearCaptured();
  Check(2500.0);
  EXPECT_EQ(High(), 6);
  EXPECT_NE(Err().find("for lambda has been reached (T = 2500.000K > Tmax = 2000.000K)"),
            std::string::npos);
  EXPECT_NE(Err().find("for Cp, h and s has been reached (T = 2500.000K > Tmax = 900.000K)"),
            std::string::npos);
}

TEST_F(ValidityWarnings, AtMostSixteenWarningsPerSide) {
  for (int i = 0; i < 10; ++i) Check(190.0);
  EXPECT_EQ(Low(), 16);
  ClearCaptured();
  Check(190.0);
  EXPECT_EQ(Err(), "");
  Check(850.0);
  EXPECT_EQ(High(), 1) << "the maximum side still warns";
}

TEST_F(ValidityWarnings, NothingIsPrintedOrCountedWhileNotPrinting) {
  ValidateRuntype(TVK_RUN_DYNAMIC);
  ClearIsPrinting(system_);
  ASSERT_EQ(isprint_(), 0);
  Check(190.0);
  EXPECT_EQ(Err(), "");
  EXPECT_EQ(Low(), 0);
}

TEST_F(ValidityWarnings, ANonPositiveTemperatureOnlyAsksForASmallerStepAfterTheFirstPass) {
  Check(0.0);
  EXPECT_GT(Low(), 0) << "the first pass checks T = 0";
  const int low = Low();
  LeaveFirstPass();
  system_->discontinuityHandling->stepDownRequested = 0;
  ClearCaptured();
  Check(0.0);
  EXPECT_EQ(Err(), "");
  EXPECT_EQ(Low(), low);
  EXPECT_EQ(system_->discontinuityHandling->stepDownRequested, 1);
}

}  // namespace

// After the first pass the property calls of a perfect or semi-perfect gas
// take short paths (the constant transport laws, the perfect-gas density,
// cp and h without the general dispatch, what the cp/r form of each set
// skips); on the first pass they take the general forms. Both give the same
// bits at every temperature, ordinary or not, and at the edges of every
// bound a shortcut merges (the least positive square, a constant law's
// lower ends, the boundaries between the sets), for a PNGD00 perfect gas
// (constant NASA transport laws), a perfect gas of legacy laws, predefined
// (semi-perfect) air, a constant cp so small that h underflows at low T,
// and two and five ranges with terms in 1/T^2, 1/T and T. cp, h and s are
// also the plain NASA forms of the set of T (r times the form, cp floored,
// s less r ln p), and the NASA transport laws the plain exponential form.
TEST_F(GasEval, ShortPathsAfterTheFirstPassGiveTheGeneralFormsBitForBit) {
  pn2RegisterPerfectGasProp_(1040.0, 743.0, 1.66e-5, 0.024, 2);
  Pngd00 air;
  air.ip = {3, 2, 2, 1};  // predefined air, semi perfect
  ASSERT_EQ(Define(air), -1) << Err();
  RegisterGas(4, {0, 0.028, 126.2, 3.4e6, 0.04, 1.0, 1e6}, 1e-300);
  RegisterGas(5, {0, 0.032, 154.6, 5.0e6, 0.02, 1.0, 1e6});
  std::vector<double> ranges = {2,     200.0, 1000.0, 6000.0, 2e4, -300.0, 3.5, 1e-4,
                                -2e-8, 0.0,   0.0,    10.0,   1.0, 0.0,    0.0, 3.6,
                                2e-4,  -1e-8, 0.0,    0.0,    0.0, 0.0};
  int mode = 1, five = 5;
  sag_register_cphs_(ranges.data(), &mode, &five);
  // Five ranges: seven sets, found by the general search, the last ones
  // beyond the sets whose skips are prepared.
  RegisterGas(6, {0, 0.044, 304.1, 7.4e6, 0.22, 1.0, 1e6});
  std::vector<double> five_ranges = {5, 200.0, 400.0, 600.0, 800.0, 1000.0, 1200.0};
  for (int i = 1; i <= 5; ++i)
    for (double c : {1e4 * i, -100.0 * i, 3.5, 1e-4 * i, -1e-8, 1e-12, -1e-16, 0.0, 0.0})
      five_ranges.push_back(c);
  int quadratic = 2, six = 6;
  sag_register_cphs_(five_ranges.data(), &quadratic, &six);
  ASSERT_EQ(Gas(6).ncphs, 7);
  auto bits = [](double v) {
    return std::isnan(v) ? std::uint64_t(1) : std::bit_cast<std::uint64_t>(v);
  };
  ASSERT_EQ(Gas(1).mu_law, 1);
  ASSERT_EQ(Gas(2).mu_law, 0);
  double (*const properties[])(double *, double *, int *) = {sagohr_, sagpc_, sagh_,
                                                             sags_,   sagum_, sagmal_};
  for (int gas : {1, 2, 3, 4, 5, 6}) {
    const GasProp &g = Gas(gas);
    std::vector<double> temperatures = EdgeTemperatures();
    for (double edge : {g.constant_cphs.cp_lower, g.constant_cphs.h_lower, g.constant_cphs.s_lower,
                        g.constant_mu.lower, g.constant_lambda.lower})
      if (std::isfinite(edge))
        for (double T : Around(edge)) temperatures.push_back(T);
    for (double bound : g.cphs_bounds)
      for (double T : Around(bound)) temperatures.push_back(T);
    for (double T : temperatures) {
      double p = 3e5;
      int index = gas;
      double general[6], shortPath[6];
      for (int f = 0; f < 6; ++f) {
        double t = T;
        system_->firstCall = 1;
        general[f] = properties[f](&p, &t, &index);
        system_->firstCall = 0;
        shortPath[f] = properties[f](&p, &t, &index);
        EXPECT_EQ(bits(shortPath[f]), bits(general[f]))
            << "gas " << gas << ", T " << T << ", property " << f;
      }
      double t = T, *set = nullptr;
      get_cphs_coeff_(&t, &set, &index);
      const double cp = g.r * PlainCp(set, T);
      EXPECT_EQ(bits(shortPath[1]), bits(cp <= 1e-10 ? 1e-10 : cp))
          << "cp, gas " << gas << ", T " << T;
      EXPECT_EQ(bits(shortPath[2]), bits(g.r * PlainH(set, T))) << "h, gas " << gas << ", T " << T;
      EXPECT_EQ(bits(shortPath[3]), bits(g.r * PlainS(set, T) - g.r * std::log(p)))
          << "s, gas " << gas << ", T " << T;
      if (g.mu_law == 1) {
        get_mu_coeff_(&t, &set, &index);
        EXPECT_EQ(bits(shortPath[4]), bits(PlainTransport(set, T) * 1e-7))
            << "mu, gas " << gas << ", T " << T;
      }
      if (g.lambda_law == 1) {
        get_lambda_coeff_(&t, &set, &index);
        EXPECT_EQ(bits(shortPath[5]), bits(PlainTransport(set, T) * 1e-4))
            << "lambda, gas " << gas << ", T " << T;
      }
    }
  }
  double p = 3e5, T = 300.0;
  int index = 1;
  EXPECT_NEAR(sagum_(&p, &T, &index), 1.8e-5, 1e-17);
  EXPECT_NEAR(sagmal_(&p, &T, &index), 0.026, 1e-14);
  // The shortcuts are taken where they were meant to be: the constant laws
  // of the perfect gas from the least positive square up, the full form of
  // the nine-coefficient sets of air, the prepared head of a set without
  // terms in 1/T^2 and 1/T.
  const double least = tvk::pneumatics::LeastPositiveSquare();
  EXPECT_EQ(Gas(1).constant_cphs.cp_lower, least);
  EXPECT_EQ(Gas(1).constant_mu.lower, least);
  EXPECT_GT(Gas(4).constant_cphs.h_lower, 1e-30) << "T a3 is zero below";
  EXPECT_TRUE(Gas(3).cp_heads[1].full && Gas(3).cp_heads[2].full);
  EXPECT_TRUE(Gas(5).cp_heads[1].full);
  EXPECT_EQ(Gas(5).cp_heads[2].from, least);
  EXPECT_FALSE(Gas(5).cp_heads[2].full || Gas(5).cp_heads[2].tail_free);
}
