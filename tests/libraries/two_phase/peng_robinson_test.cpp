// Peng-Robinson equation: its closed forms at the critical point, every
// property against differences of the pressure and the energies, the ideal
// gas limit, the (p, T) inversion against the roots of the cubic (Cardano),
// the built-in tables against the rows the library lists and against the
// independent mpmath implementation (tools/two_phase/eos_other_ref.py).
#include <array>

#include "tests/libraries/two_phase/eos_other_fixture.h"

namespace tvktest {
namespace {

class PengRobinson : public EosOtherTest {
 protected:
  double P(double rho, double T, int block) { return peng_robinson_pressure_(&rho, &T, &block); }
  using Fn = double (*)(double *, double *, int *);
  static double Of(Fn f, double rho, double T, int block) { return f(&rho, &T, &block); }
};

// At T_c the isotherm of the untranslated equation has its inflection at
// p_c with Z_c = 0.3074 (0.307401 to the rounding of 0.45724 and 0.0778).
TEST_F(PengRobinson, CriticalPointOfTheUntranslatedEquation) {
  int block = BlockOf(5, 3);  // R134a, no translation
  ASSERT_GE(block, 0);
  ASSERT_EQ(B(block).pr_c, 0);
  double T = B(block).T_c, lo = 0.5 * B(block).rho_c * M(block), hi = 3 * lo;
  // d2p/dv2 changes sign at the inflection; bisection on the density.
  auto d2 = [&](double rho) { return peng_robinson_d2pdv2_(&rho, &T, &block); };
  const bool loSign = d2(lo) > 0;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    ((d2(mid) > 0) == loSign ? lo : hi) = mid;
  }
  double rho = 0.5 * (lo + hi);
  const double p = P(rho, T, block), pc = 1000 * B(block).p_c;
  EXPECT_NEAR(p / pc, 1, 1e-4);
  // (v/p) dp/dv, zero for the exact constants 0.457235529 and 0.077796074.
  EXPECT_NEAR(peng_robinson_dpdv_(&rho, &T, &block) / (rho * pc), 0, 5e-4);
  EXPECT_NEAR(p / (rho * Rs(block) * T), 0.307401, 1e-4);
}

// Blocks of a translated (water, N2) and an untranslated (R134a) variant
// at liquid and gas states.
struct State {
  int rank;
  double rho, T;
};
const State kStates[] = {{5, 950, 350}, {5, 2, 600},    {6, 750, 80},
                         {6, 30, 200},  {3, 1300, 250}, {3, 20, 360}};

TEST_F(PengRobinson, PropertiesAgainstDifferences) {
  for (const State &s : kStates) {
    SCOPED_TRACE(std::to_string(s.rank) + " " + std::to_string(s.rho));
    int b = BlockOf(5, s.rank);
    ASSERT_GE(b, 0);
    const double rho = s.rho, T = s.T, v = 1 / rho, R = Rs(b);
    const double p = P(rho, T, b);
    auto atV = [&](Fn f) { return [=](double vv) { return Of(f, 1 / vv, T, b); }; };
    auto atT = [&](Fn f) { return [=](double tt) { return Of(f, rho, tt, b); }; };
    const double scale = std::fabs(p) + rho * R * T;
    EXPECT_NEAR(Of(peng_robinson_dpdt_, rho, T, b), Diff(atT(peng_robinson_pressure_), T),
                1e-7 * scale / T);
    EXPECT_NEAR(Of(peng_robinson_dpdv_, rho, T, b), Diff(atV(peng_robinson_pressure_), v),
                1e-7 * std::fabs(Of(peng_robinson_dpdv_, rho, T, b)));
    EXPECT_NEAR(Of(peng_robinson_d2pdv2_, rho, T, b), Diff(atV(peng_robinson_dpdv_), v),
                1e-6 * std::fabs(Of(peng_robinson_d2pdv2_, rho, T, b)));
    EXPECT_NEAR(Diff(atV(peng_robinson_intpdv_), v), p, 1e-7 * scale);
    // Residual energies against the ideal gas at the same (rho, T).
    const double dudv = Of(peng_robinson_dudv_, rho, T, b);
    EXPECT_NEAR(dudv, T * Of(peng_robinson_dpdt_, rho, T, b) - p, 1e-9 * scale);
    EXPECT_NEAR(Diff(atV(peng_robinson_u_), v), dudv, 1e-7 * scale);
    EXPECT_NEAR(Diff(atT(peng_robinson_u_), T), Of(peng_robinson_dudt_, rho, T, b),
                1e-6 * std::fabs(Of(peng_robinson_dudt_, rho, T, b)) + 1e-9 * R);
    EXPECT_NEAR(Diff(atV(peng_robinson_s_), v), Of(peng_robinson_dpdt_, rho, T, b) - R / v,
                1e-7 * scale / T);
    EXPECT_NEAR(Diff(atV(peng_robinson_f_), v), -(p - R * T / v), 1e-7 * scale);
    EXPECT_NEAR(Diff(atT(peng_robinson_f_), T), -Of(peng_robinson_s_, rho, T, b), 1e-7 * R);
    // h - u = p v.
    EXPECT_NEAR(Of(peng_robinson_h_, rho, T, b) - Of(peng_robinson_u_, rho, T, b), p / rho,
                1e-9 * std::fabs(p / rho));
    // p = C1 T + C2 alpha(T).
    double V = v, C1, C2, Tt = T, alpha, dalpha;
    peng_robinson_density_coeff_(&V, &C1, &C2, &b);
    peng_robinson_temperature_coeff_(&Tt, &alpha, &dalpha, &b);
    EXPECT_NEAR(C1 * T + C2 * alpha, p, 1e-12 * scale);
    EXPECT_NEAR(C1 + C2 * dalpha, Of(peng_robinson_dpdt_, rho, T, b), 1e-12 * scale / T);
  }
}

TEST_F(PengRobinson, IdealGasLimit) {
  int b = BlockOf(5, 5);
  const double rho = 1e-7, T = 500, R = Rs(b);
  EXPECT_NEAR(P(rho, T, b) / (rho * R * T), 1, 1e-8);
  for (Fn f : {peng_robinson_u_, peng_robinson_s_, peng_robinson_f_})
    EXPECT_NEAR(Of(f, rho, T, b) / (R * T), 0, 1e-8);
}

// The real roots of the cubic in the translated volume at (p, T), by
// Cardano's trigonometric form in extended precision: (smallest, largest)
// above the co-volume.
std::array<long double, 2> CubicRoots(const tpf_props_block &b, double p, double T) {
  const long double R = b.R_spec, a = b.pr_a, bb = b.pr_b;
  const long double tau = std::sqrt(T / b.T_c), m = 1 + b.pr_kappa * (1 - tau);
  const long double A = a * m * m, RT = R * T, P = p;
  // P v^3 + (P b - RT) v^2 + (A - 3 P b^2 - 2 b RT) v + (P b^3 + RT b^2 - A b) = 0
  const long double c2 = (P * bb - RT) / P, c1 = (A - 3 * P * bb * bb - 2 * bb * RT) / P,
                    c0 = (P * bb * bb * bb + RT * bb * bb - A * bb) / P;
  const long double q = (3 * c1 - c2 * c2) / 9, r = (9 * c2 * c1 - 27 * c0 - 2 * c2 * c2 * c2) / 54;
  const long double disc = q * q * q + r * r;
  std::vector<long double> roots;
  if (disc > 0) {
    const long double s = std::cbrt(r + std::sqrt(disc)), t = std::cbrt(r - std::sqrt(disc));
    roots.push_back(s + t - c2 / 3);
  } else {
    const long double theta = std::acos(r / std::sqrt(-q * q * q));
    for (int k = 0; k < 3; ++k)
      roots.push_back(2 * std::sqrt(-q) * std::cos((theta + 2 * k * M_PIl) / 3) - c2 / 3);
  }
  long double lo = 1e300L, hi = -1;
  for (long double v : roots) {
    if (v <= bb) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // One Newton polish of each on the cubic.
  auto polish = [&](long double v) {
    for (int i = 0; i < 3; ++i) {
      const long double f = ((v + c2) * v + c1) * v + c0, d = (3 * v + 2 * c2) * v + c1;
      v -= f / d;
    }
    return v;
  };
  return {polish(lo), polish(hi)};
}

// The (p, T) inversion is the proper root of the cubic on either side of
// the saturation curve and above the critical point.
TEST_F(PengRobinson, VolumeIsTheProperCubicRoot) {
  for (int rank : {5, 6, 3}) {
    int b = Bound(5, rank);
    ASSERT_GE(b, 0);
    const tpf_props_block &blk = B(b);
    const double Tc = blk.T_c, pc = 1000 * blk.p_c;
    double vV, vL, pSat, T = 0.7 * Tc;
    peng_robinson_sat3_t_(&T, &vV, &vL, &pSat, &rank, &b);
    const struct {
      double p, T;
      bool liquid;
    } cases[] = {{pSat, 0.68 * Tc, true},        {pSat, 0.72 * Tc, false},
                 {0.2 * pSat, 0.75 * Tc, false}, {3 * pSat, 0.5 * Tc, true},
                 {2 * pc, 1.2 * Tc, false},      {1.5 * pc, 0.9 * Tc, true}};
    for (const auto &c : cases) {
      SCOPED_TRACE(std::to_string(rank) + " " + std::to_string(c.T));
      double p = c.p, t = c.T;
      int passes = 0;
      const double v = peng_robinson_pt_to_v_(&p, &t, &rank, &passes, &b);
      const auto roots = CubicRoots(blk, c.p, c.T);
      const double expected = double((c.liquid ? roots[0] : roots[1]) - blk.pr_c);
      EXPECT_NEAR(v / expected, 1, 1e-12);
    }
  }
}

// A step past the co-volume's pole goes halfway to it: at a pressure far
// above the liquid's the density stays below the pole and converges.
TEST_F(PengRobinson, DensityStaysBelowThePole) {
  int rank = 5;
  int b = Bound(5, rank);
  const tpf_props_block &blk = B(b);
  for (double p : {1e10, 1e12}) {
    double pp = p, T = 300;
    int passes = 0;
    const double v = peng_robinson_pt_to_v_(&pp, &T, &rank, &passes, &b);
    EXPECT_GT(v + blk.pr_c, blk.pr_b);
    EXPECT_NEAR(P(1 / v, 300, b) / p, 1, 1e-10) << passes;
  }
}

// Rows the library lists for its tables: N2's and HALON 1301's first and
// last, He's first, to 1e-4. N2's last listed row (labelled 125.8 K) is the
// equation's state at 126.0 K: the listed values are compared there, with
// the independent implementation's saturation.
TEST_F(PengRobinson, ListedTableRows) {
  const struct {
    int rank, row;
    double T, p, vL, vV;
  } listed[] = {
      {6, 0, 63.2, 13197.0, 0.0011625, 1.4096},
      {0, 0, 105.5, 0.935099343532, 0.00042655279444, 6299.48495205},
      {0, 467, 339.0, 3884231.55929, 0.00126019466743, 0.00181486430665},
      {2, 0, 2.2, 4599.47324534, 0.00617829441495, 0.954922928633},
  };
  for (const auto &l : listed) {
    SCOPED_TRACE(l.T);
    int rank = l.rank, rows;
    const double *t;
    double Tc, pc, rhoc;
    ASSERT_EQ(peng_robinson_sat_data_(&rank, &rows, &t, &Tc, &pc, &rhoc), 0);
    const double *r = t + 5 * l.row;
    EXPECT_EQ(r[0], l.T);
    EXPECT_EQ(r[1], r[2]);
    EXPECT_NEAR(r[1] / l.p, 1, 1e-4);
    EXPECT_NEAR(r[3] / l.vL, 1, 1e-4);
    EXPECT_NEAR(r[4] / l.vV, 1, 1e-4);
  }
  bool found = false;
  for (const ReferenceRow &r : ReferenceRows("pr_sat")) {
    if (r.key[0] != "126.192" || r.key.back() != "126.0") continue;
    found = true;
    EXPECT_NEAR(r.values[0] / 3366200.0, 1, 1e-6);
    EXPECT_NEAR(r.values[1] / 0.0031749, 1, 1e-4);
    EXPECT_NEAR(r.values[2] / 0.0039661, 1, 1e-4);
  }
  EXPECT_TRUE(found);
}

// The curves plus one correction against the independent implementation's
// equal-fugacity saturation (water, N2).
TEST_F(PengRobinson, SaturationAgainstTheIndependentImplementation) {
  int checked = 0;
  for (const ReferenceRow &r : ReferenceRows("pr_sat")) {
    const int rank = r.key[0] == "647.096" ? 5 : r.key[0] == "126.192" ? 6 : -1;
    double T = std::stod(r.key.back());
    if (rank < 0 || T > 0.99 * std::stod(r.key[0])) continue;
    SCOPED_TRACE(T);
    int rk = rank;
    int b = Bound(5, rank);
    double vV, vL, p;
    peng_robinson_sat3_t_(&T, &vV, &vL, &p, &rk, &b);
    // One correction from the curves' guesses: closer near the critical point.
    const double tolerance = T < 0.95 * std::stod(r.key[0]) ? 1e-9 : 1e-6;
    EXPECT_NEAR(p / r.values[0], 1, tolerance);
    EXPECT_NEAR(vL / r.values[1], 1, tolerance);
    EXPECT_NEAR(vV / r.values[2], 1, tolerance);
    ++checked;
  }
  EXPECT_EQ(checked, 4);
}

TEST_F(PengRobinson, TablesAndPoints) {
  const int rows[13] = {468, 384, 296, 405, 200, 368, 627, 517, 425, 330, 374, 390, 0};
  const double crit[13][3] = {{340.15, 3972.0, 4.9788302},
                              {33.19, 1315.0, 14.94},
                              {5.1953, 227.61, 15.55954},
                              {374.21, 4059.28, 5.017053},
                              {154.581, 5043.0, 13.63},
                              {647.096, 22064.0, 14.18212762},
                              {126.192, 3395.8, 11.1839},
                              {513.9, 6148.0, 4.777652553},
                              {351.255, 5782.0, 6.691104106},
                              {339.173, 3617.7, 4.130032},
                              {543.8, 2560.0, 2.22},
                              {658.1, 1817.0, 1.080519},
                              {0, 0, 0}};
  for (int rank = -1; rank <= 13; ++rank) {
    SCOPED_TRACE(rank);
    int r = rank, n = -5;
    const double *t = nullptr;
    double Tc = -1, pc = -1, rhoc = -1;
    const int status = peng_robinson_sat_data_(&r, &n, &t, &Tc, &pc, &rhoc);
    const int expected = rank >= 0 && rank < 13 ? rows[rank] : 0;
    EXPECT_EQ(status, expected > 0 ? 0 : 2);
    EXPECT_EQ(n, expected);
    if (expected == 0) {
      EXPECT_EQ(Tc, -1);
      continue;
    }
    EXPECT_EQ(Tc, crit[rank][0]);
    EXPECT_EQ(pc, crit[rank][1]);
    EXPECT_EQ(rhoc, crit[rank][2]);
    for (int i = 1; i < n; ++i) ASSERT_GT(t[5 * i], t[5 * (i - 1)]);
    EXPECT_LT(t[5 * (n - 1)], Tc);
  }
  int b = BlockOf(5, 6);
  const tpf_props_block &blk = B(b);
  double p, V, T;
  int bb = b;
  peng_robinson_critxy_(&p, &V, &T, &bb);
  EXPECT_EQ(p, 1000 * blk.p_c);
  EXPECT_EQ(T, blk.T_c);
  EXPECT_NEAR(V * blk.rho_c * M(b), 1, 1e-15);
  peng_robinson_tripxy_(&p, &V, &T, &bb);
  EXPECT_EQ(p, 1000 * blk.p_t);
  EXPECT_EQ(T, blk.T_t);
  EXPECT_NEAR(V * blk.rho_t * M(b), 1, 1e-15);
  peng_robinson_max_(&p, &V, &T, &bb);
  EXPECT_EQ(p, 1000 * blk.p_max_eos);
  EXPECT_EQ(T, blk.T_max_eos);
  EXPECT_NEAR(V * blk.rho_max_eos * M(b), 1, 1e-15);
}

}  // namespace
}  // namespace tvktest
