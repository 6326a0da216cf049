// MBWR equation: every derivative member against differences of the
// pressure, the energies and integrals against the identities they obey
// and against numerical quadrature of the pressure (independent mpmath
// implementation), the fixed-temperature evaluation, the critical points
// the library lists, the Joule-Thomson inversion, the Helmholtz slots that
// rewrite the same equations, the tables, user fluids and bad slots.
#include <cstring>

#include "tests/libraries/two_phase/eos_other_fixture.h"
#include "libraries/two_phase/helmholtz/helmholtz.h"

namespace tvktest {
namespace {

class Mbwr : public EosOtherTest {
 protected:
  using Fn = double (*)(double *, double *, int *, int *);
  static double Of(Fn f, double rho, double T, int slot, int block) {
    return f(&rho, &T, &slot, &block);
  }
  // A block of slot 0 (parahydrogen: M 2.01594 g/mol, R 8.31434) or 3 (R134a).
  int Block(int slot) {
    const int b = BlockOf(1, slot);
    EXPECT_GE(b, 0) << slot;
    return b;
  }
};

struct State {
  int slot;
  double rho, T;
  const char *what;
};
const State kStates[] = {{0, 40, 30, "dense parahydrogen"},
                         {0, 1, 100, "dilute parahydrogen"},
                         {3, 1300, 250, "liquid R134a"},
                         {3, 20, 350, "R134a gas"},
                         {6, 300, 150, "dense methane"}};

TEST_F(Mbwr, DerivativesAgainstDifferences) {
  for (const State &s : kStates) {
    SCOPED_TRACE(s.what);
    const int b = Block(s.slot), k = s.slot;
    const double rho = s.rho, T = s.T, v = 1 / rho;
    auto atV = [&](Fn f) { return [=](double vv) { return Of(f, 1 / vv, T, k, b); }; };
    auto atT = [&](Fn f) { return [=](double tt) { return Of(f, rho, tt, k, b); }; };
    const struct {
      const char *name;
      Fn member, of;
      bool inV;
    } pairs[] = {
        {"dp/dv", mbwrx_dpdv_, mbwrx_pressure_, true},
        {"dp/dT", mbwrx_dpdt_, mbwrx_pressure_, false},
        {"d2p/dv2", mbwrx_d2pdv2_, mbwrx_dpdv_, true},
        {"d3p/dv3", mbwrx_d3pdv3_, mbwrx_d2pdv2_, true},
        {"d2p/dTdv", mbwrx_d2pdtdv_, mbwrx_dpdv_, false},
        {"d3p/dv2dT", mbwrx_d3pdv2dt_, mbwrx_d2pdv2_, false},
        {"d2p/dT2", mbwrx_d2pdt2_, mbwrx_dpdt_, false},
    };
    for (const auto &pr : pairs) {
      const double member = Of(pr.member, rho, T, k, b);
      const double numeric = pr.inV ? Diff(atV(pr.of), v, 1e-3) : Diff(atT(pr.of), T, 1e-3);
      EXPECT_NEAR(member, numeric,
                  2e-6 * std::fabs(member) + 1e-9 * std::fabs(Of(pr.of, rho, T, k, b)))
          << pr.name;
    }
  }
  // Dilute: close to the ideal gas.
  const int b = Block(0);
  EXPECT_NEAR(Of(mbwrx_pressure_, 1, 100, 0, b) / (Rs(b) * 100), 1, 2e-3);
}

// No clipping: the negative pressure inside the dome comes back as it is;
// zero density gives zero pressure and slope.
TEST_F(Mbwr, NegativePressureAndZeroDensity) {
  const int b = Block(0);
  EXPECT_LT(Of(mbwrx_pressure_, 70, 20, 0, b), 0);
  EXPECT_EQ(Of(mbwrx_pressure_, 0, 20, 0, b), 0);
  EXPECT_EQ(Of(mbwrx_dpdv_, 0, 20, 0, b), 0);
}

// The members that take the density's factor from the caller return what
// their twins return.
TEST_F(Mbwr, FactorMembersEqualTheirTwins) {
  for (const State &s : kStates) {
    const int b = Block(s.slot);
    int k = s.slot, bb = b;
    const double x = s.rho / M(b);
    double F = std::exp(mbwr_info[k][33] * x * x), rho = s.rho, T = s.T, v = 1 / s.rho;
    EXPECT_EQ(mbwrx_pil_pressure_(&rho, &T, &k, &bb, &F), Of(mbwrx_pressure_, rho, T, k, b));
    EXPECT_EQ(mbwrx_pil_dpdt_(&rho, &T, &k, &bb, &F), Of(mbwrx_dpdt_, rho, T, k, b));
    EXPECT_NEAR(mbwrx_pil_dpdv_(&v, &T, &k, &bb, &F), Of(mbwrx_dpdv_, rho, T, k, b),
                1e-14 * std::fabs(Of(mbwrx_dpdv_, rho, T, k, b)));
    EXPECT_NEAR(mbwrx_pil_intpdv_(&v, &T, &k, &bb, &F), Of(mbwrx_intpdv_, rho, T, k, b),
                1e-13 * std::fabs(Of(mbwrx_intpdv_, rho, T, k, b)));
    EXPECT_NEAR(mbwrx_pil_intdpdtdv_(&v, &T, &k, &bb, &F), Of(mbwrx_intdpdtdv_, rho, T, k, b),
                1e-13 * std::fabs(Of(mbwrx_intdpdtdv_, rho, T, k, b)));
  }
}

// Pressures and the residual Helmholtz energy by numerical quadrature of
// (p - x R T)/x^2, from the independent implementation.
TEST_F(Mbwr, AgainstTheIndependentImplementation) {
  const auto rows = ReferenceRows("mbwr");
  ASSERT_EQ(rows.size(), 6u);
  for (const ReferenceRow &r : rows) {
    const int slot = std::stoi(r.key[0]);
    const double rho = std::stod(r.key[3]), T = std::stod(r.key[4]);
    SCOPED_TRACE(r.key[0] + " " + r.key[3] + " " + r.key[4]);
    const int b = Block(slot);
    ASSERT_EQ(double(B(b).R_eos), std::stod(r.key[1]));
    ASSERT_EQ(M(b), std::stod(r.key[2]));
    EXPECT_NEAR(Of(mbwrx_pressure_, rho, T, slot, b) / r.values[0], 1, 1e-12);
    EXPECT_NEAR(Of(mbwrx_f_, rho, T, slot, b), r.values[1], 1e-11 * Rs(b) * T);
  }
}

// The energies and integrals obey their identities.
TEST_F(Mbwr, EnergyIdentities) {
  for (const State &s : kStates) {
    SCOPED_TRACE(s.what);
    const int b = Block(s.slot), k = s.slot;
    const double rho = s.rho, T = s.T, v = 1 / rho, R = Rs(b), x = rho / M(b);
    auto at = [&](Fn f) { return Of(f, rho, T, k, b); };
    auto atV = [&](Fn f) { return [=](double vv) { return Of(f, 1 / vv, T, k, b); }; };
    auto atT = [&](Fn f) { return [=](double tt) { return Of(f, rho, tt, k, b); }; };
    const double p = at(mbwrx_pressure_), scale = std::fabs(p) + rho * R * T;
    EXPECT_NEAR(Diff(atV(mbwrx_intpdv_), v, 1e-6), p, 1e-7 * scale);
    EXPECT_NEAR(Diff(atV(mbwrx_intdpdtdv_), v, 1e-6), at(mbwrx_dpdt_), 1e-7 * scale / T);
    EXPECT_NEAR(Diff(atT(mbwrx_u_), T, 1e-6), at(mbwrx_dudt_),
                1e-6 * std::fabs(at(mbwrx_dudt_)) + 1e-8 * R);
    EXPECT_NEAR(Diff(atT(mbwrx_f_), T, 1e-6), -at(mbwrx_s_), 1e-7 * R);
    EXPECT_NEAR(at(mbwrx_u_), at(mbwrx_f_) + T * at(mbwrx_s_), 1e-10 * R * T);
    EXPECT_NEAR(at(mbwrx_h_), at(mbwrx_u_) + p / rho, 1e-12 * (std::fabs(p / rho) + R * T));
    EXPECT_NEAR(at(mbwrx_dudv_), T * at(mbwrx_dpdt_) - p, 1e-9 * scale);
    EXPECT_NEAR(Diff(atV(mbwrx_u_), v, 1e-6), at(mbwrx_dudv_), 1e-7 * scale);
    EXPECT_NEAR(at(mbwrx_intdpdtdv_), at(mbwrx_s_) - R * std::log(x), 1e-10 * R);
    EXPECT_NEAR(at(mbwrx_intpdv_), -(at(mbwrx_f_) + R * T * std::log(x)), 1e-10 * R * T);
  }
  // Zero density: no residual energy.
  const int b = Block(0);
  EXPECT_EQ(Of(mbwrx_u_, 0, 30, 0, b), 0);
  EXPECT_EQ(Of(mbwrx_s_, 0, 30, 0, b), 0);
}

// The fixed-temperature functions with the scale 1 return the state
// functions; any other scale of K[0..5], with e and e0 divided by it, the
// same values.
TEST_F(Mbwr, FixedTemperatureEvaluation) {
  for (const State &s : kStates) {
    SCOPED_TRACE(s.what);
    const int b = Block(s.slot), k = s.slot;
    const double *c = mbwr_info[k];
    const double T = s.T, Mm = M(b), x = s.rho / Mm, F = std::exp(c[33] * x * x);
    // K from the temperature functions written out.
    const double Ti = 1 / T, Ti2 = Ti * Ti, Ti3 = Ti2 * Ti, Ti4 = Ti2 * Ti2;
    const double a[16] = {0,
                          double(B(b).R_eos / 100) * T,
                          c[0] * T + c[1] * std::sqrt(T) + c[2] + c[3] * Ti + c[4] * Ti2,
                          c[5] * T + c[6] + c[7] * Ti + c[8] * Ti2,
                          c[9] * T + c[10] + c[11] * Ti,
                          c[12],
                          c[13] * Ti + c[14] * Ti2,
                          c[15] * Ti,
                          c[16] * Ti + c[17] * Ti2,
                          c[18] * Ti2,
                          c[19] * Ti2 + c[20] * Ti3,
                          c[21] * Ti2 + c[22] * Ti4,
                          c[23] * Ti2 + c[24] * Ti3,
                          c[25] * Ti2 + c[26] * Ti4,
                          c[27] * Ti2 + c[28] * Ti3,
                          c[29] * Ti2 + c[30] * Ti3 + c[31] * Ti4};
    const double p = Of(mbwrx_pressure_, s.rho, T, k, b), dpdv = Of(mbwrx_dpdv_, s.rho, T, k, b);
    const double d2 = Of(mbwrx_d2pdv2_, s.rho, T, k, b), I = Of(mbwrx_intpdv_, s.rho, T, k, b);
    for (double scale : {1.0, T * T, 7.5}) {
      double K[15];
      for (int i = 0; i < 6; ++i) K[i] = scale * a[10 + i];
      for (int i = 6; i < 15; ++i) K[i] = a[15 - i];
      const double e = F / scale, e0 = 1 / scale;
      EXPECT_NEAR(mbwrx_sat_pressure_(x, e, K), p, 1e-12 * (std::fabs(p) + s.rho * Rs(b) * T));
      EXPECT_NEAR(mbwrx_sat_dpdv_(x, c[33], Mm, e, K), dpdv, 1e-12 * std::fabs(dpdv));
      EXPECT_NEAR(mbwrx_sat_d2pdv2_(x, c[33], Mm, c[32], e, K), d2, 1e-12 * std::fabs(d2));
      EXPECT_NEAR(mbwrx_sat_intpdv_(x, Mm, e0, c[32], e, K), I, 1e-12 * Rs(b) * T);
    }
  }
}

// From the block's critical point the search finds the critical points the
// library lists with its tables, and prints them. Nitrogen (slot 7) only to
// 1e-4: the published coefficients give 3400.29 kPa at the listed critical
// temperature and density where the library lists 3399.96 kPa, so its
// coefficients differ from these in their last digits.
TEST_F(Mbwr, CriticalPointsOfTheEquations) {
  for (int slot : {0, 2, 3, 4, 5, 6, 7, 9, 11, 12}) {
    SCOPED_TRACE(slot);
    const double tolerance = slot == 7 ? 1e-4 : 1e-8;
    int k = slot, rows;
    const double *t;
    double Tc, pc, rhoc;
    ASSERT_EQ(mbwr_sat_data_(&k, &rows, &t, &Tc, &pc, &rhoc), 0);
    int b = Block(slot), mode = 0;
    double p, V, T;
    ClearCaptured();
    mbwrx_crit_(&p, &V, &T, &mode, &k, &b);
    EXPECT_NEAR(T / Tc, 1, tolerance);
    EXPECT_NEAR(p / (1000 * pc), 1, tolerance);
    EXPECT_NEAR(1 / (V * M(b)) / rhoc, 1, tolerance);
    // 13 lines (two of them ending in an empty line), 0xE9 bytes included.
    const std::string out = Out();
    EXPECT_EQ(out.rfind("\n\nPoint CRITIQUE:\n----------------\n\nPression    critique = ", 0), 0u);
    EXPECT_NE(out.find("Temp\351rature critique = "), std::string::npos);
    EXPECT_NE(out.find(" m**3/kg\n\nPression    critique = "), std::string::npos);
    EXPECT_NE(out.find("Densit\351.    critique = "), std::string::npos);
    EXPECT_NE(out.find("nombre d'it\351rations fruit 3 = "), std::string::npos);
    EXPECT_NE(out.find("err. rel. Tc         = "), std::string::npos);
    char line[80];
    std::snprintf(line, sizeof line, "Temp\351rature critique = %17.16e K\n", T);
    EXPECT_NE(out.find(line), std::string::npos);
  }
  // Full Newton steps (mode 1) reach the same point.
  int k = 3, b = Block(3), mode = 1;
  double p, V, T;
  mbwrx_crit_(&p, &V, &T, &mode, &k, &b);
  EXPECT_NEAR(T / 374.1789999982298, 1, 1e-8);
}

// The Joule-Thomson inversion: T (dp/dT)_v + v (dp/dv)_T = 0 at the result.
TEST_F(Mbwr, JouleThomsonInversion) {
  int k = 6, b = Block(6), passes = -1;
  double V = 1 / (0.5 * B(b).rho_c * M(b)), T = 1, p = 0;
  mbwrx_JT_(&V, &T, &p, &k, &passes, &b);
  EXPECT_GT(passes, 0);
  EXPECT_LT(passes, 1002);
  const double rho = 1 / V, pT = Of(mbwrx_dpdt_, rho, T, k, b), pv = Of(mbwrx_dpdv_, rho, T, k, b);
  EXPECT_NEAR(T * pT + V * pv, 0, 1e-10 * T * pT);
  EXPECT_EQ(p, Of(mbwrx_pressure_, rho, T, k, b));
  EXPECT_GT(T, B(b).T_c);
}

// The 50-term Helmholtz slots are the same equations: equal pressures.
TEST_F(Mbwr, HelmholtzRewritingGivesTheSamePressures) {
  init_eos_();
  const int helm[13] = {0, 1, 2, 5, 7, 8, 9, 13, 18, 21, 23, 26, 27};
  for (int slot = 0; slot < 13; ++slot) {
    SCOPED_TRACE(slot);
    if (VariantOf(1, slot).first == 0) continue;  // normal hydrogen: no instance
    const int bm = Block(slot), bh = BlockOf(3, helm[slot]);
    ASSERT_GE(bh, 0);
    const double rhoc = B(bm).rho_c * M(bm), Tc = B(bm).T_c;
    for (const auto &[f, g] : {std::pair{0.01, 1.5}, {1.0, 1.0}, {2.5, 0.7}, {0.3, 2.5}}) {
      double rho = f * rhoc, T = g * Tc;
      int h = helm[slot], bb = bh;
      const double ph = helmholtz_pressure_(&rho, &T, &h, &bb);
      const double pm = Of(mbwrx_pressure_, rho, T, slot, bm);
      EXPECT_NEAR(ph, pm, 1e-10 * (std::fabs(pm) + rho * Rs(bm) * T)) << f << " " << g;
    }
  }
}

// The listed rows of the tables of slots 0 and 3, and the tables' sizes.
TEST_F(Mbwr, Tables) {
  const struct {
    int slot, row;
    double r[5];
  } listed[] = {
      {0, 0, {13.8, 7037.34398887, 7037.34398887, 0.012980667202, 7.95716457231}},
      {0, 191, {32.9, 1276514.19907, 1276514.19907, 0.0287121024185, 0.0358966857423}},
      {3, 0, {170.0, 398.871813503, 398.871813503, 0.000628601138013, 34.7051881595}},
      {3, 408, {374.0, 4041151.68412, 4041151.68412, 0.00172889044927, 0.00224524821587}},
  };
  for (const auto &l : listed) {
    int k = l.slot, rows;
    const double *t;
    double Tc, pc, rhoc;
    ASSERT_EQ(mbwr_sat_data_(&k, &rows, &t, &Tc, &pc, &rhoc), 0);
    for (int i = 0; i < 5; ++i)
      EXPECT_NEAR(t[5 * l.row + i] / l.r[i], 1, 1e-6) << l.slot << " " << i;
  }
  const int rows[14] = {192, 190, 302, 409, 175, 201, 200, 252, 582, 462, 437, 569, 588, 0};
  for (int slot = -1; slot <= 14; ++slot) {
    int k = slot, n = -5;
    const double *t = nullptr;
    double Tc = -1, pc, rhoc;
    const int expected = slot >= 0 && slot < 14 ? rows[slot] : 0;
    EXPECT_EQ(mbwr_sat_data_(&k, &n, &t, &Tc, &pc, &rhoc), expected ? 0 : 2) << slot;
    EXPECT_EQ(n, expected) << slot;
    if (!expected) continue;
    EXPECT_LT(t[5 * (n - 1)], Tc);
  }
  // Slot 9: 155.3, 155.8, then 156.8 by 0.5 K.
  int k = 9, n;
  const double *t;
  double Tc, pc, rhoc;
  mbwr_sat_data_(&k, &n, &t, &Tc, &pc, &rhoc);
  EXPECT_EQ(t[0], 155.3);
  EXPECT_EQ(t[5], 155.8);
  EXPECT_EQ(t[10], 156.8);
  EXPECT_EQ(t[5 * 461], 386.3);
  EXPECT_EQ(Tc, 386.41100000027456);
}

TEST_F(Mbwr, UserSlotRule) {
  EXPECT_EQ(mbwrx_add_user_fluid_(1), 14);
  EXPECT_EQ(mbwrx_add_user_fluid_(10), 23);
  ClearCaptured();
  EXPECT_EQ(mbwrx_add_user_fluid_(11), -1);
  EXPECT_EQ(Err(), "\nReaching the maximum number of TPF MBWR user fluids (10).\n");
  EXPECT_EQ(mbwrx_add_user_fluid_(0), -1);
}

// A refused user fluid prints its reason and leaves its slot as it was.
TEST_F(Mbwr, UserFluidRefusals) {
  const int b = Block(3);
  B(b).eos_rank = 14;
  std::string coefficients = "# Table format: 1D\n";
  for (int i = 0; i < 16; ++i)
    coefficients +=
        std::to_string(mbwr_info[3][2 * i]) + " " + std::to_string(mbwr_info[3][2 * i + 1]) + "\n";
  WriteFile("coef16.txt", coefficients);
  WriteFile("coef17.txt", coefficients + "1 2\n");
  WriteFile("sat.txt", "200 1000 0.0007 20\n250 20000 0.00075 1\n300 700000 0.0008 0.03\n");
  WriteFile("sat3.txt", "200 1000 0.0007\n250 20000 0.00075\n");
  WriteFile("falling.txt", "250 20000 0.00075 1\n200 1000 0.0007 20\n");
  WriteFile("hot.txt", "200 1000 0.0007 20\n380 20000 0.00075 1\n");
  const std::string c16 = Path("coef16.txt"), sat = Path("sat.txt");
  const struct {
    const char *name;
    double M, g, Tc;
    std::string coefficients, saturation, message;
  } cases[] = {
      {"gamma 0", 102.032, 0, 374.18, c16, sat,
       "\nGamma can not be equal to 0.\n\nUnable to initialize user TPF MBWR.\n"},
      {"negative molar mass", -1, 500, 374.18, c16, sat,
       "\nUser TPF MBWR: the molar mass must be positive (-1).\n\nUnable to initialize user TPF "
       "MBWR.\n"},
      {"zero critical temperature", 102.032, 500, 0, c16, sat,
       "\nUser TPF MBWR: the critical temperature must be positive (0).\n\nUnable to initialize "
       "user TPF MBWR.\n"},
      {"no coefficient file", 102.032, 500, 374.18, Path("none.txt"), sat,
       "\nUnable to read user TPF MBWR coefficients.\n"},
      {"17 coefficient rows", 102.032, 500, 374.18, Path("coef17.txt"), sat,
       "\nUser TPF MBWR coefficient file must contain 16 rows (17 found).\n"},
      {"no saturation file", 102.032, 500, 374.18, c16, Path("none.txt"),
       "\nUnable to read user TPF MBWR saturation data.\n"},
      {"three columns", 102.032, 500, 374.18, c16, Path("sat3.txt"),
       "\nUser TPF MBWR saturation data file must contain at least 4 columns.\n"},
      {"falling temperature", 102.032, 500, 374.18, c16, Path("falling.txt"),
       "\nUser TPF MBWR saturation data: temperatures must rise (row 2).\n"},
      {"row above T_c", 102.032, 500, 374.18, c16, Path("hot.txt"),
       "\nUser TPF MBWR saturation data: row 2 is not below the critical temperature.\n"},
  };
  double before[34];
  std::memcpy(before, mbwr_info[14], sizeof before);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ClearCaptured();
    int block = b;
    double M = c.M, g = c.g, Tc = c.Tc, pc = 4056, rhoc = 5.03;
    EXPECT_EQ(
        mbwrx_user_init_(&block, nullptr, &M, &g, nullptr, nullptr, nullptr, &Tc, &pc, &rhoc,
                         nullptr, nullptr, nullptr, c.coefficients.c_str(), c.saturation.c_str()),
        -1);
    const std::string err = Err();
    ASSERT_GE(err.size(), c.message.size()) << err;
    EXPECT_EQ(err.substr(err.size() - c.message.size()), c.message);
    EXPECT_EQ(std::memcmp(before, mbwr_info[14], sizeof before), 0);
  }
  // A block whose slot is not a user slot.
  B(b).eos_rank = 3;
  int block = b;
  double M = 102.032, g = 500, Tc = 374.18, pc = 4056, rhoc = 5.03;
  ClearCaptured();
  EXPECT_EQ(mbwrx_user_init_(&block, nullptr, &M, &g, nullptr, nullptr, nullptr, &Tc, &pc, &rhoc,
                             nullptr, nullptr, nullptr, c16.c_str(), sat.c_str()),
            -1);
  EXPECT_EQ(Err(),
            "\nUser TPF MBWR: the block's MBWR slot 3 is not a user slot (14-23).\n"
            "\nUnable to initialize user TPF MBWR.\n");
}

// A user fluid from its files: R134a's coefficients and five rows of its
// table in user slot 14 give R134a's pressures and saturation curves.
TEST_F(Mbwr, UserFluidFromFiles) {
  const int b = Block(3);
  B(b).eos_rank = 14;
  std::string coefficients = "# Table format: 1D\n";
  char line[128];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(line, sizeof line, "%.17g %.17g\n", mbwr_info[3][2 * i], mbwr_info[3][2 * i + 1]);
    coefficients += line;
  }
  WriteFile("coef.txt", coefficients);
  int k = 3, rows;
  const double *t;
  double Tc, pc, rhoc;
  mbwr_sat_data_(&k, &rows, &t, &Tc, &pc, &rhoc);
  std::string saturation;
  for (int i : {0, 100, 200, 300, 400}) {
    std::snprintf(line, sizeof line, "%.17g %.17g %.17g %.17g\n", t[5 * i], t[5 * i + 1],
                  t[5 * i + 3], t[5 * i + 4]);
    saturation += line;
  }
  WriteFile("sat.txt", saturation);
  int block = b;
  double M = 102.032, g = M * std::sqrt(mbwr_info[3][32]);
  ASSERT_EQ(
      mbwrx_user_init_(&block, nullptr, &M, &g, nullptr, nullptr, nullptr, &Tc, &pc, &rhoc, nullptr,
                       nullptr, nullptr, Path("coef.txt").c_str(), Path("sat.txt").c_str()),
      0)
      << Err();
  for (int i = 0; i < 32; ++i) EXPECT_EQ(mbwr_info[14][i], mbwr_info[3][i]) << i;
  EXPECT_NEAR(mbwr_info[14][32] / mbwr_info[3][32], 1, 1e-15);
  EXPECT_EQ(mbwr_info[14][33], -1 / mbwr_info[14][32]);
  EXPECT_NEAR(Of(mbwrx_pressure_, 800, 300, 14, b) / Of(mbwrx_pressure_, 800, 300, 3, b), 1, 1e-13);
  // The curves go through the rows as given.
  int curve = B(b).sat_spline[kSatPLiquidOfT];
  double T = t[5 * 200];
  EXPECT_NEAR(getspl_(&curve, &T) / t[5 * 200 + 1], 1, 1e-12);
  for (int i = 0; i < 34; ++i) mbwr_info[14][i] = 0;
}

// A slot outside 0-23, or one without an equation, ends the run naming
// the function.
TEST_F(Mbwr, SlotsWithoutAnEquation) {
  const int b = Block(3);
  const struct {
    int slot;
    const char *message;
  } cases[] = {{-1, "mbwrx_pressure_: MBWR slot -1 is outside 0-23.\n"},
               {24, "mbwrx_pressure_: MBWR slot 24 is outside 0-23.\n"},
               {13, "mbwrx_pressure_: MBWR slot 13 holds no equation of state.\n"},
               {15, "mbwrx_pressure_: MBWR slot 15 holds no equation of state.\n"}};
  for (const auto &c : cases) {
    ClearCaptured();
    TVK_EXPECT_EXIT_CODE(Of(mbwrx_pressure_, 100, 300, c.slot, b), 1);
    EXPECT_EQ(Err(), c.message);
  }
  int k = 13, bb = b;
  double T = 300, vV, vL, p;
  TVK_EXPECT_EXIT_CODE(mbwrx_sat3_t_(&T, &vV, &vL, &p, &k, &bb), 1);
}

}  // namespace
}  // namespace tvktest
