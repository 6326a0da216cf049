// Ideal-gas parts from the cp expression: the cp rows against published
// ideal-gas heat capacities, the closed forms against differences and
// quadratures, and the ideal mixture.
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/libraries/two_phase/two_phase_fixture.h"

namespace {
using tpftest::TwoPhaseTest;

// Drives the library's ideal-gas functions through a fixture that loads the cp table and creates
// one fluid. That fluid's block supplies only the gas constant and molar mass, while the cp row is
// passed separately, so one block can serve many rows. Table contents are checked first, then the
// closed forms against differences and quadratures, and these in turn support the mixture checks.
// The functions take their arguments largely by pointer, hence the many local copies. Two tests
// change shared library state, by zeroing a mole fraction or ending the run, and do so only as
// their last step.
struct Reference {
  int row;
  double T, cp0;
  const char *source;
};
const Reference kReferences[] = {
#include "tests/libraries/two_phase/ideal_gas_reference.inc"
};

class IdealGasTest : public TwoPhaseTest {
 protected:
  void SetUp() override {
    TwoPhaseTest::SetUp();
    init_cp_info_();
    block_ = F(Create(13, 2)).first_block;  // R134A: any pure block serves
  }
  // Molar heat capacity in J/(mol K). The by-value parameters give the call addresses to point at,
  // so callers can pass constants.
  double Cp0(int row, double T) { return cpexp_helmholtz_cp_mix_id_(&T, &row, &block_); }
  const tpf_props_block &Blk() { return B(block_); }
  // Specific gas constant in J/(kg K); the factor 1000 turns a molar mass in g/mol into kg/mol.
  // With R near 8.314 and M near 102 this is about 81.5.
  double Rs() { return 1000.0 * double(Blk().R_gen) / double(Blk().molar_mass_gen); }
  int block_ = 0;
};

TEST_F(IdealGasTest, CpRowsMatchPublishedIdealGasHeatCapacities) {
  std::set<int> rows;
  for (const Reference &r : kReferences) {
    // The ratio makes the tolerance relative: a reference of 80 accepts 79.6 to 80.4.
    EXPECT_NEAR(Cp0(r.row, r.T) / r.cp0, 1.0, 0.005)
        << "cp row " << r.row << " at " << r.T << " K against " << r.source;
    rows.insert(r.row);
  }
  // Every cp row a creatable variant names is covered.
  for (int row = 0; row < tpf::kBuiltinRows; ++row)
    for (int v = 0; v < tpf::kVariantCount[row]; ++v) {
      if (!tpf::kVariantAvailable[row][v]) continue;
      const int n = int(tpf::kFluidInfo[row][0]);
      // A row starts with its component count n, and the variant groups of 19 values start at
      // index 2n + 4, with the cp row last in each group. For n = 1 the first variant's cp row is
      // at index 24 and the second's at 43.
      const int cp = int(tpf::kFluidInfo[row][2 * n + 4 + 19 * v + 18]);
      if (cp >= 41 && cp <= 44) continue;  // ideal-mixture rows
      EXPECT_TRUE(rows.count(cp)) << "cp row " << cp << " of row " << row;
    }
}

// Normal hydrogen's rows against the published ideal part (Leachman,
// Jacobsen, Penoncello and Lemmon 2009) on a grid much finer than the fit's:
// row 1, the power form fitted to it, within the 1.6e-4 its generated row
// states, from the lowest temperature of its variants to 1000 K; row 47 is
// the published part itself.
TEST_F(IdealGasTest, NormalHydrogenRowsFollowThePublishedIdealPart) {
  const double a[] = {1.616, -0.4117, -0.792, 0.758, 1.217};
  const double u[] = {531, 751, 1989, 2484, 6859};
  auto published = [&](double T) {
    double s = 2.5;
    for (int k = 0; k < 5; ++k) {
      // Using exp(-x) keeps the term finite in the cold: at 13.8033 K the last term has x near
      // 497, so e is about 1e-216, the denominator is 1 and the term vanishes.
      const double x = u[k] / T, e = std::exp(-x);
      s += a[k] * x * x * e / ((1 - e) * (1 - e));
    }
    return 8.314472 * s;
  };
  double worst = 0;
  for (int i = 0; i <= 4000; ++i) {
    // Geometric spacing, so the cold end is sampled as densely in relative terms as the hot end: i
    // = 0 gives 13.8033 K, i = 2000 about 117.5 K and i = 4000 gives 1000 K.
    const double T = 13.8033 * std::pow(1000 / 13.8033, i / 4000.0);
    // Only the largest deviation is kept, so a poor fit gives one failure after the loop instead
    // of thousands.
    worst = std::max(worst, std::fabs(Cp0(1, T) / published(T) - 1));
    EXPECT_NEAR(Cp0(47, T) / published(T), 1.0, 1e-13) << T;
  }
  EXPECT_LT(worst, 1.6e-4);
}

TEST_F(IdealGasTest, RowsTheLibraryDefinesMatchPositionByPosition) {
  const struct {
    int row;
    // Leading values of the row; trailing zeros may be left out. The comparison is exact, so
    // regrouping a product here could change its last bit and fail the test.
    std::vector<double> values;
  } rows[] = {
      {2, {1, 8.31434, 1, 0, 0, 0, 2.5, 0}},
      {4, {374.18, 8.314471, 3, 0, 0, 0, -0.629789, 7.292937, 5.154411, 0, 0.5, 0.75}},
      {5, {1, 8.31434, 1, 3, 0, 0, 3.5, 2, 1, 1, 0, 960.11, 1932.0, 3380.2}},
      {27, {1,       8.31451,
            1,       0,
            1,       2,
            4.0,     30.4707 * 836.195 * 836.195,
            836.195, 13.7266 * 169.789 * 169.789,
            169.789, 43.5561 * 1760.46 * 1760.46,
            1760.46, 0,
            -2,      -1,
            -2,      -2,
            -1,      -2,
            -2,      -1,
            -2}},
      {41, {-1, 273.15, 10.99652493, 20.28405886}},
      {42, {-1, 273.15, 20.28405886, 10.99652493, 12.69013643}},
      {43, {-1, 273.15, 20.28405886, 14.52079783, 10.87430384}},
      {44, {-1, 273.15, 21.07326096, 12.69013643, 10.87430384}},
  };
  // Positions beyond the listed values must be exactly 0: row 41 lists four, so index 4 onwards is
  // compared with 0.0.
  for (const auto &r : rows)
    for (int i = 0; i < tpf::kCpRowLength; ++i)
      EXPECT_EQ(tpf::kCpInfo[r.row][i], i < int(r.values.size()) ? r.values[size_t(i)] : 0.0)
          << "cp row " << r.row << " position " << i;
}

TEST_F(IdealGasTest, PlanckEinsteinRowsUseUnreducedTemperatures) {
  const TPF_cpexp &s = *tpf_get_cpexp_();
  // Rows of blend components: Planck-Einstein terms only with T_red = 1.
  for (int row : {6, 15, 20, 36, 40}) {
    // Kind 1 marks a loaded pure-fluid row. Requiring it here matters because the loop over the
    // whole table below passes silently over rows of another kind.
    EXPECT_EQ(s.cpx_kind[row], 1) << row;
    if (s.cpx_n_pe[row] > 0) {
      EXPECT_EQ(s.cpx_T_red[row], 1.0) << row;
    }
  }
  for (int row = 0; row < 64; ++row)
    if (s.cpx_kind[row] == 1 && s.cpx_n_pe[row] > 0) {
      EXPECT_EQ(s.cpx_T_red[row], 1.0) << row;
    }
  // Rows of blend components carry no cosh or sinh terms.
  for (int number : {24, 25, 26, 27, 40, 41}) {
    const int k = Create(number);
    const int b = F(k).first_block;
    for (int i = 0; i < B(b).n_comp; ++i) {
      // Component blocks follow the blend's first block at a stride of 4, beginning 4 after it:
      // components 0, 1 and 2 are at b + 4, b + 8 and b + 12.
      const int r = B(b + 4 + 4 * i).cp_rank;
      EXPECT_EQ(s.cpx_n_cosh[r] + s.cpx_n_sinh[r], 0) << "component cp row " << r;
    }
  }
}

// Closed forms against central differences, for every loaded pure row.
TEST_F(IdealGasTest, ClosedFormsAgreeWithTheirDerivatives) {
  const TPF_cpexp &s = *tpf_get_cpexp_();
  const double Rs = this->Rs();
  int b = block_;
  for (int r = 0; r < 64; ++r) {
    // Must come before the calls below, because the pure-fluid functions end the process when
    // given a row that is not a loaded pure one.
    if (s.cpx_kind[r] != 1) continue;
    for (double T : {150.0, 300.0, 700.0}) {
      for (double rho : {0.5, 20.0}) {
        SCOPED_TRACE(::testing::Message() << "cp row " << r << " T " << T << " rho " << rho);
        // Steps scale with the state, 0.03 K at 300 K. The error of a central difference falls
        // with the square of the step, which leaves it small enough for the 1e-7 limits without
        // losing the difference to rounding.
        const double dT = 1e-4 * T, dr = 1e-4 * rho;
        double t = T, d = rho;
        const double cv = cpexp_helmholtz_cv_(&t, &r, &b);
        const double cp = cv + Rs;
        const double dh =
            (cpexp_helmholtz_h_(T + dT, r, b) - cpexp_helmholtz_h_(T - dT, r, b)) / (2 * dT);
        EXPECT_NEAR(dh / cp, 1.0, 1e-7);
        double tp = T + dT, tm = T - dT;
        const double dsdT =
            (cpexp_helmholtz_s_(&d, &tp, &r, &b) - cpexp_helmholtz_s_(&d, &tm, &r, &b)) / (2 * dT);
        // At constant density ds/dT is cv/T; at constant temperature, checked next, ds/drho is
        // -Rs/rho.
        EXPECT_NEAR(dsdT / (cv / T), 1.0, 1e-7);
        double dp = rho + dr, dm = rho - dr;
        const double dsdr =
            (cpexp_helmholtz_s_(&dp, &t, &r, &b) - cpexp_helmholtz_s_(&dm, &t, &r, &b)) / (2 * dr);
        EXPECT_NEAR(dsdr / (-Rs / rho), 1.0, 1e-7);
        const double h = cpexp_helmholtz_h_(T, r, b);
        const double u = cpexp_helmholtz_u_(&t, &r, &b);
        // The absolute part of the tolerance covers rows and temperatures where h is close to zero
        // and a relative limit alone would shrink to nothing.
        EXPECT_NEAR(u, h - Rs * T, 1e-9 * std::fabs(h) + 1e-9);
        const double sv = cpexp_helmholtz_s_(&d, &t, &r, &b);
        // The tolerance scales with T s, since f and g are differences of terms that can be much
        // larger than the result.
        EXPECT_NEAR(cpexp_helmholtz_f_(rho, T, r, b), u - T * sv, 1e-9 * std::fabs(T * sv) + 1e-6);
        EXPECT_NEAR(cpexp_helmholtz_g_(rho, T, r, b), h - T * sv, 1e-9 * std::fabs(T * sv) + 1e-6);
        // The molar cp of the row and the cv per mass agree.
        EXPECT_NEAR(Cp0(r, T), cv * double(Blk().molar_mass_gen) / 1000.0 + double(Blk().R_gen),
                    1e-10 * Cp0(r, T));
      }
    }
  }
}

TEST_F(IdealGasTest, ConstantRowGivesConstantCvAndLinearEnthalpy) {
  int r = 2, b = block_;
  const double M = double(Blk().molar_mass_gen), R = double(Blk().R_gen);
  for (double T : {10.0, 300.0, 2000.0}) {
    // The row brings its own gas constant, 8.31434, so cp is 20.78585 J/(mol K), but the R
    // subtracted to get cv is the block's. The two must not be merged into 1.5 R.
    EXPECT_NEAR(cpexp_helmholtz_cv_(&T, &r, &b), 1000.0 * (2.5 * 8.31434 - R) / M, 1e-12);
    // No offset is allowed for: this enthalpy is counted from 0 K, unlike the mixture's, which is
    // zero at 273.15 K.
    EXPECT_NEAR(cpexp_helmholtz_h_(T, r, b), 1000.0 * 2.5 * 8.31434 * T / M, 1e-9 * T);
  }
}

// n-point Gauss-Legendre rule on [a, b], composite over `panels` pieces.
double GaussLegendre(const std::function<double(double)> &f, double a, double b, int n = 20,
                     int panels = 8) {
  std::vector<double> x(static_cast<size_t>(n)), w(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Starting guess for the i-th root of the Legendre polynomial, close enough for Newton's
    // method to reach that root and not a neighbour. For n = 20 and i = 0 it is about 0.9934.
    double z = std::cos(M_PI * (i + 0.75) / (n + 0.5)), pp = 0;
    for (int it = 0; it < 100; ++it) {
      double p1 = 1, p2 = 0;
      for (int j = 1; j <= n; ++j) {
        const double p3 = p2;
        p2 = p1;
        // Three-term recurrence: after the loop p1 is the polynomial of degree n at z and p2 that
        // of degree n - 1, which together give the derivative pp.
        p1 = ((2.0 * j - 1.0) * z * p2 - (j - 1.0) * p3) / j;
      }
      pp = n * (z * p1 - p2) / (z * z - 1.0);
      const double z1 = z;
      z = z1 - p1 / pp;
      if (std::fabs(z - z1) < 1e-16) break;
    }
    x[size_t(i)] = z;
    w[size_t(i)] = 2.0 / ((1.0 - z * z) * pp * pp);
  }
  double sum = 0;
  // Negative when b lies below a, which gives the integral its sign: from 273.15 K to 200 K in 8
  // panels h is -9.14375.
  const double h = (b - a) / panels;
  for (int p = 0; p < panels; ++p) {
    const double lo = a + p * h, mid = lo + 0.5 * h;
    for (int i = 0; i < n; ++i) sum += 0.5 * h * w[size_t(i)] * f(mid + 0.5 * h * x[size_t(i)]);
  }
  return sum;
}

TEST_F(IdealGasTest, MixtureIntegralsEqualQuadraturesOfCp) {
  int b = block_;
  for (int r : {4, 6, 15, 19, 20, 36, 40}) {
    for (double T : {200.0, 350.0, 500.0}) {
      const double T0 = 273.15;
      SCOPED_TRACE(::testing::Message() << "cp row " << r << " T " << T);
      const double I = GaussLegendre([&](double t) { return Cp0(r, t); }, T0, T);
      // The integral of cp/T is the temperature part of the entropy, as that of cp is the enthalpy
      // difference.
      const double J = GaussLegendre([&](double t) { return Cp0(r, t) / t; }, T0, T);
      EXPECT_NEAR(int_cp_(T, T0, &r, &b), I, 1e-9 * std::fabs(I) + 1e-9);
      EXPECT_NEAR(int_cpt_(T, T0, &r, &b), J, 1e-9 * std::fabs(J) + 1e-12);
    }
  }
}

TEST_F(IdealGasTest, IdealMixtureOfR407C) {
  int k = Create(25, 2);
  int b = F(k).first_block;
  int m = B(b).cp_rank;
  // Fatal, because the mixture functions below end the process when the rank is not a loaded
  // mixture row.
  ASSERT_EQ(m, 42);
  const double M = double(B(b).molar_mass), R = double(B(b).R_gen), Rs = double(B(b).R_spec);
  for (double T : {250.0, 273.15, 400.0}) {
    double sum = 0;
    for (int i = 0; i < 3; ++i) {
      int bi = b + 4 + 4 * i, ri = B(bi).cp_rank;
      // Molar cp values are weighted by mole fraction; the conversion to mass with the blend's M
      // comes only after the sum.
      sum += double(B(b).comp_frac[i]) * cpexp_helmholtz_cp_mix_id_(&T, &ri, &bi);
    }
    EXPECT_NEAR(cpexp_helmholtz_cv_mix_id_(&T, &m, &b), 1000.0 * (sum - R) / M, 1e-9);
    const double dT = 1e-3;
    double tp = T + dT, tm = T - dT;
    const double cv = cpexp_helmholtz_cv_mix_id_(&T, &m, &b);
    EXPECT_NEAR((cpexp_helmholtz_h_mix_id_(&tp, &m, &b) - cpexp_helmholtz_h_mix_id_(&tm, &m, &b)) /
                    (2 * dT) / (cv + Rs),
                1.0, 1e-7);
    EXPECT_NEAR((cpexp_helmholtz_s_mix_id_(30.0, tp, &m, &b) -
                 cpexp_helmholtz_s_mix_id_(30.0, tm, &m, &b)) /
                    (2 * dT) / (cv / T),
                1.0, 1e-7);
    EXPECT_NEAR(cpexp_helmholtz_u_mix_id_(&T, &m, &b),
                cpexp_helmholtz_h_mix_id_(&T, &m, &b) - Rs * T, 1e-8);
  }
  double T0 = 273.15;
  EXPECT_NEAR(cpexp_helmholtz_h_mix_id_(&T0, &m, &b), 0.0, 1e-9);
  // A component with mole fraction 0 adds nothing (no NaN from ln 0).
  const double before = A0_(30.0, 300.0, &m, &b);
  // Writes to the library's own block, so the fractions no longer add up to 1 and nothing after
  // this may rely on the blend. The changed result below shows that the write reached the
  // calculation.
  tpf_get_first_props_(b)->comp_frac[2] = 0.0L;
  const double after = A0_(30.0, 300.0, &m, &b);
  EXPECT_TRUE(std::isfinite(after));
  EXPECT_NE(after, before);
}

TEST_F(IdealGasTest, RanksThatAreNotLoadedRowsAreRefused) {
  int b = block_;
  const struct {
    int rank;
    bool mixture;
    const char *message;
  } cases[] = {
      {-1, false, "cpexp_helmholtz_cv_: cp row -1 is not a loaded pure-fluid row.\n"},
      {64, false, "cpexp_helmholtz_cv_: cp row 64 is not a loaded pure-fluid row.\n"},
      {18, false, "cpexp_helmholtz_cv_: cp row 18 is not a loaded pure-fluid row.\n"},
      {41, false, "cpexp_helmholtz_cv_: cp row 41 is not a loaded pure-fluid row.\n"},
      {4, true, "cpexp_helmholtz_cv_mix_id_: cp row 4 is not a loaded ideal-mixture row.\n"}};
  for (const auto &c : cases) {
    int r = c.rank;
    double T = 300;
    // Without this the captured text could still hold an earlier message and the exact comparison
    // below would fail.
    ClearCaptured();
    // The flag picks the function, so both mix-ups are covered: mixture row 41 given to the pure
    // function and pure row 4 given to the mixture one.
    if (c.mixture)
      TVK_EXPECT_EXIT_CODE(cpexp_helmholtz_cv_mix_id_(&T, &r, &b), 1);
    else
      TVK_EXPECT_EXIT_CODE(cpexp_helmholtz_cv_(&T, &r, &b), 1);
    EXPECT_EQ(Err(), c.message);
  }
  // Before the table is loaded (or after the end of the run) no row is.
  EndRun();
  // Row 4 is a valid pure row while the table is loaded, so its refusal here is due to the ended
  // run.
  int r = 4;
  double T = 300;
  ClearCaptured();
  TVK_EXPECT_EXIT_CODE(cpexp_helmholtz_cv_(&T, &r, &b), 1);
}
}  // namespace
