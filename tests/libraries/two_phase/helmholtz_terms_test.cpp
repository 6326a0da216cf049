// The polynomial/exponential and Gaussian term sums: exact derivatives of
// the independent Python implementation, the precomputed powers against the
// general path and exact powers, and the caches.
#include <cstring>
#include <limits>
#include <memory>

#include "tests/libraries/two_phase/helmholtz_fixture.h"

namespace tvktest {
namespace {

using Sum = tvk::helm::SumFunction;
constexpr const Sum *kH1 = tvk::helm::kTermSums;
constexpr const Sum *kH2 = tvk::helm::kGaussSums;
const char *const kNames[10] = {"a",    "a_d",   "a_t",   "a_dd",  "a_tt",
                                "a_dt", "a_ddd", "a_ttt", "a_dtt", "a_tdd"};

class HelmholtzTerms : public HelmholtzTest {
 protected:
  // Copies a slot into user slot `to` with the precomputed-power flag off.
  void GeneralCopy(int to, int from) {
    FillUserSlot(to, from, [](double *row) { row[FlagPosition(row)] = 0; });
  }
};

// Every sum of every equation against the exact derivatives (mpmath,
// term by term), to 1e-12 of the sum of the absolute term contributions.
TEST_F(HelmholtzTerms, SumsEqualExactDerivatives) {
  for (const char *kind : {"alpha", "gauss"}) {
    const auto lines = ReadReference(kind);
    ASSERT_GT(lines.size(), 10u) << kind;
    for (const ReferenceLine &line : lines) {
      int slot = std::stoi(line.words[0]);
      double delta = line.Number(1), tau = line.Number(2);
      for (int i = 0; i < 10; ++i) {
        const double value = line.Number(3 + 2 * i), scale = line.Number(4 + 2 * i);
        const double got = (kind[0] == 'a' ? kH1 : kH2)[i](&delta, &tau, &slot);
        EXPECT_NEAR(got, value, 1e-12 * scale)
            << kind << " slot " << slot << " delta " << delta << " tau " << tau << " " << kNames[i];
      }
    }
  }
}

// The precomputed path and the general path (the same equation copied to a
// user slot without the flag) agree for every slot that has the flag.
TEST_F(HelmholtzTerms, PrecomputedAndGeneralPathsAgree) {
  int general = 50;
  int checked = 0;
  for (const ReferenceLine &line : ReadReference("alpha")) {
    int slot = std::stoi(line.words[0]);
    if (!Store().has_powers[slot]) continue;
    GeneralCopy(general, slot);
    double delta = line.Number(1), tau = line.Number(2);
    for (int i = 0; i < 10; ++i) {
      const double precomputed = kH1[i](&delta, &tau, &slot);
      const double plain = kH1[i](&delta, &tau, &general);
      EXPECT_NEAR(precomputed, plain, 1e-11 * line.Number(4 + 2 * i))
          << "slot " << slot << " delta " << delta << " tau " << tau << " " << kNames[i];
    }
    ++checked;
  }
  EXPECT_EQ(checked, 4 * 44);  // four states of every slot with the flag
}

// Every power row equals the exact power of the slot's own exponents.
TEST_F(HelmholtzTerms, PowerRowsAreExactPowers) {
  const TPF_helm &s = Store();
  TPF_h1 &h = H1();
  const double args[] = {0.03, 0.7, 1.0, 1.9, 3.3};
  for (int slot = 0; slot < 47; ++slot) {
    if (!s.has_powers[slot]) continue;
    for (double x : args) {
      tvk::helm::pure::puiss_Hk_t_(x, slot);
      tvk::helm::pure::puiss_Hk_d_(x, slot);
      tvk::helm::pure::puiss_term1_(x, slot);
      tvk::helm::pure::puiss_term2_(x, slot);
      tvk::helm::pure::puiss_term3_(x, slot);
      const long double X = x;
      for (int k = 0; k < s.n_terms[slot]; ++k) {
        SCOPED_TRACE(testing::Message() << "slot " << slot << " x " << x << " term " << k);
        const double t = s.t_exp[slot][k], d = s.d_exp[slot][k], l = s.l_exp[slot][k];
        // Double-precision rounding; exp(-x^l) also inherits the rounding
        // of its argument.
        auto near = [](long double got, long double want, double magnification = 1) {
          EXPECT_LE(std::fabs(double(got - want)), 2e-15 * magnification * std::fabs(double(want)))
              << double(got) << " " << double(want);
        };
        auto power = [&](double e) { return std::pow(X, static_cast<long double>(e)); };
        if (t == 0) {
          EXPECT_EQ(h.power[0][k], 1.0L);
        } else {
          near(h.power[0][k], power(t), 1 + std::fabs(t * std::log(x)));
        }
        if (d == 0) {
          EXPECT_EQ(h.power[1][k], 1.0L);
        } else {
          near(h.power[1][k], power(d));
        }
        if (l == 0) {
          EXPECT_EQ(h.power[2][k], 1.0L);
        } else {
          near(h.power[2][k], std::exp(-power(l)), 1 + double(power(l)));
        }
        for (int o = 1; o <= 3; ++o) {
          if (l < o) {
            EXPECT_EQ(h.power[2 + o][k], 0.0L) << o;
          } else if (l == o) {
            EXPECT_EQ(h.power[2 + o][k], 1.0L) << o;
          } else {
            near(h.power[2 + o][k], power(l - o));
          }
        }
      }
    }
  }
}

// Slots with equal exponent vectors give equal rows.
TEST_F(HelmholtzTerms, EqualExponentVectorsGiveEqualRows) {
  const std::vector<std::vector<int>> tGroups = {
      {0, 1, 2, 5, 7, 8, 9, 13, 18, 21, 23, 26, 27}, {3, 22}, {4, 6, 24}, {15, 28, 46}};
  const std::vector<std::vector<int>> dlGroups = {{0, 1, 2, 5, 7, 8, 9, 13, 18, 21, 23, 26, 27},
                                                  {3, 22},
                                                  {4, 6, 24},
                                                  {15, 28, 30, 46},
                                                  {20, 31},
                                                  {29, 37, 39, 42, 43, 44},
                                                  {32, 35}};
  TPF_h1 &h = H1();
  auto rows = [&](int slot, int first, int count, double x) {
    if (first == 0)
      tvk::helm::pure::puiss_Hk_t_(x, slot);
    else
      tvk::helm::pure::puiss_Hk_d_(x, slot);
    std::vector<long double> v;
    for (int r = first; r < first + count; ++r)
      v.insert(v.end(), h.power[r], h.power[r] + Store().n_terms[slot]);
    return v;
  };
  for (const auto &g : tGroups)
    for (int slot : g) EXPECT_EQ(rows(slot, 0, 1, 0.81), rows(g[0], 0, 1, 0.81)) << slot;
  for (const auto &g : dlGroups)
    for (int slot : g) EXPECT_EQ(rows(slot, 1, 2, 1.7), rows(g[0], 1, 2, 1.7)) << slot;
}

TEST_F(HelmholtzTerms, PowerFunctionsWriteNothingForSlotsWithoutPlans) {
  TPF_h1 &h = H1();
  for (auto &row : h.power)
    for (auto &v : row) v = 7.0L;
  auto before = std::make_unique<TPF_h1>(h);
  for (int slot : {45, 47, 56, -1, 1000}) {
    tvk::helm::pure::puiss_Hk_t_(0.9, slot);
    tvk::helm::pure::puiss_Hk_d_(0.9, slot);
    tvk::helm::pure::puiss_term1_(0.9, slot);
    tvk::helm::pure::puiss_term2_(0.9, slot);
    tvk::helm::pure::puiss_term3_(0.9, slot);
  }
  EXPECT_EQ(std::memcmp(before.get(), &h, sizeof h), 0);
}

TEST_F(HelmholtzTerms, CachesComputeOncePerState) {
  TPF_h1 &h = H1();
  int slot = 3, other = 4;
  double delta = 0.8, tau = 1.2;
  const double a = a0_h1_(&delta, &tau, &slot);
  // A repeated call returns the kept sum without touching the terms.
  h.term[3][0] += 1;
  EXPECT_EQ(a0_h1_(&delta, &tau, &slot), a);
  // Another sum at the same state sums the kept term values again.
  const double at = da0_dt0_h1_(&delta, &tau, &slot);
  h.term[3][0] -= 1;
  h.sum_key[2] = {-1.0, -1.0, -1};
  EXPECT_NE(da0_dt0_h1_(&delta, &tau, &slot), at);
  // A change of delta alone recomputes rows 1 and 2, not row 0.
  h.power[0][0] = 42;
  double delta2 = 0.9;
  a0_h1_(&delta2, &tau, &slot);
  EXPECT_EQ(h.power[0][0], 42.0L);
  EXPECT_EQ(h.power[1][0], static_cast<long double>(delta2) * delta2);  // d = 2
  // Another slot at the same state recomputes everything.
  const double b = a0_h1_(&delta2, &tau, &other);
  EXPECT_EQ(h.term_key.slot, other);
  EXPECT_NE(b, a);
  // Alternating slots recomputes on every call and gives the same values.
  double tau2 = 1.3;
  const double x3 = a0_h1_(&delta2, &tau2, &slot), x4 = a0_h1_(&delta2, &tau2, &other);
  h.sum_key[0] = {-1.0, -1.0, -1};
  EXPECT_EQ(a0_h1_(&delta2, &tau2, &slot), x3);
  h.sum_key[0] = {-1.0, -1.0, -1};
  EXPECT_EQ(a0_h1_(&delta2, &tau2, &other), x4);
}

TEST_F(HelmholtzTerms, NanNeverMatchesAKey) {
  TPF_h1 &h = H1();
  int slot = 3;
  double delta = std::numeric_limits<double>::quiet_NaN(), tau = 1.0;
  EXPECT_TRUE(std::isnan(a0_h1_(&delta, &tau, &slot)));
  h.sum[0] = 5;
  EXPECT_TRUE(std::isnan(a0_h1_(&delta, &tau, &slot)));
  int gaussian = 37;
  EXPECT_TRUE(std::isnan(a0_h2_(&delta, &tau, &gaussian)));
  tvk::helm::H2("test").gauss_sum[0] = 5;
  EXPECT_TRUE(std::isnan(a0_h2_(&delta, &tau, &gaussian)));
}

TEST_F(HelmholtzTerms, EndOfRunResetsEveryKey) {
  TPF_h1 &h = H1();
  TPF_h2 &g = tvk::helm::H2("test");
  int slot = 37;
  double delta = 0.8, tau = 1.2, reference[2][10];
  for (int i = 0; i < 10; ++i) {
    reference[0][i] = kH1[i](&delta, &tau, &slot);
    reference[1][i] = kH2[i](&delta, &tau, &slot);
  }
  FreeTPF_H1(0, &h);
  FreeTPF_H2(0, &g);
  EXPECT_EQ(h.term_key.slot, -1);
  EXPECT_EQ(h.term_key.tau, -1.0);
  for (const auto &k : h.factor_key) EXPECT_EQ(k.slot, -1);
  for (const auto &k : h.sum_key) EXPECT_EQ(k.delta, -1.0);
  for (const auto &k : g.gauss_key) EXPECT_EQ(k.key, -1.0);
  for (const auto &k : g.gauss_sum_key) EXPECT_EQ(k.slot, -1);
  EXPECT_EQ(g.gauss_key_tau, -1.0);
  EXPECT_EQ(h.sum[0], 0.0L);
  EXPECT_EQ(g.gauss_val[37][0], 0.0);
  // The first evaluation of every kind computes again.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(kH1[i](&delta, &tau, &slot), reference[0][i]) << i;
    EXPECT_EQ(kH2[i](&delta, &tau, &slot), reference[1][i]) << i;
  }
}

TEST_F(HelmholtzTerms, SlotsWithoutTermsGiveZero) {
  double delta = 0.8, tau = 1.2;
  for (int slot : {3, 36, 50}) {  // slot 3 has no Gaussian terms
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(kH2[i](&delta, &tau, &slot), 0.0) << slot << " " << i;
      if (slot != 3) {
        EXPECT_EQ(kH1[i](&delta, &tau, &slot), 0.0) << slot << " " << i;
      }
    }
  }
}

TEST_F(HelmholtzTerms, SlotOutsideTheStoreEndsTheRun) {
  double delta = 0.8, tau = 1.2;
  struct Case {
    Sum f;
    int slot;
    const char *text;
  } cases[] = {
      {a0_h1_, 57, "a0_h1_: Helmholtz equation slot 57 is outside 0-56."},
      {d3a0_dt0drho02_h1_, -1, "d3a0_dt0drho02_h1_: Helmholtz equation slot -1 is outside 0-56."},
      {d2a0_drho02_h2_, 100, "d2a0_drho02_h2_: Helmholtz equation slot 100 is outside 0-56."},
  };
  for (const Case &c : cases) {
    ClearCaptured();
    int slot = c.slot;
    TVK_EXPECT_EXIT_CODE(c.f(&delta, &tau, &slot), 1);
    EXPECT_NE(Err().find(c.text), std::string::npos) << Err();
  }
}

// Slot 41's terms are N delta^d tau^t exp(-delta^a - tau^b).
TEST_F(HelmholtzTerms, Slot41TermValues) {
  const TPF_helm &s = Store();
  const double delta = 1.3, tau = 0.9;
  Gk_(delta, tau, 41);
  const TPF_h2 &g = tvk::helm::H2("test");
  for (int i = 0; i < 3; ++i) {
    const double want =
        s.g_coef[41][i] * std::pow(delta, s.g_d_exp[41][i]) * std::pow(tau, s.g_t_exp[41][i]) *
        std::exp(-std::pow(delta, s.g_delta_pow[41][i]) - std::pow(tau, s.g_tau_pow[41][i]));
    EXPECT_NEAR(g.gauss_val[41][i], want, 1e-14 * std::fabs(want)) << i;
  }
}

// A second-derivative sum at a new state after the first-derivative sum
// keeps the term values and D1 and computes only D2.
TEST_F(HelmholtzTerms, GaussianFactorsComputedOncePerState) {
  TPF_h2 &g = tvk::helm::H2("test");
  int slot = 37;
  double delta = 0.7, tau = 1.1;
  da0_drho0_h2_(&delta, &tau, &slot);
  const double d1 = g.gauss_d1[37][0];
  g.gauss_d1[37][0] = d1 + 1;  // not recomputed
  d2a0_drho02_h2_(&delta, &tau, &slot);
  EXPECT_EQ(g.gauss_d1[37][0], d1 + 1);
  EXPECT_EQ(g.gauss_key[2].key, delta);
  EXPECT_EQ(g.gauss_key[2].slot, 37);
}

}  // namespace
}  // namespace tvktest
