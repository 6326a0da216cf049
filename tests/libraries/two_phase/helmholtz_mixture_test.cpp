// Predefined mixtures: the departure functions and the mixture totals
// against exact derivatives of the independent Python implementation, the
// caches, and the mixture properties against their definitions.
#include <functional>

#include "libraries/two_phase/helmholtz/helm_mixture.h"
#include "libraries/two_phase/helmholtz/helm_saturation.h"
#include "tests/libraries/two_phase/helmholtz_fixture.h"

namespace tvktest {
namespace {

using tvk::helm::BlockView;
using tvk::helm::Property;

using Departure = double (*)(double *, double *, int *);
const Departure kDepartures[7] = {nullptr,   dAe_drho_,    dAe_dt_,    d2Ae_drho2_,
                                  d2Ae_dt2_, d2Ae_dtdrho_, d3Ae_drho3_};

// Components (Helmholtz slots) and mole fractions of the four mixtures, as
// in tools/two_phase/helmholtz_ref.py.
struct MixtureData {
  int n;
  int slots[3];
  double x[3];
};
const MixtureData kMixtures[4] = {{2, {41, 17, -1}, {0.302385, 0.697615, 0}},
                                  {3, {41, 17, 3}, {0.179559, 0.381109, 0.439332}},
                                  {3, {17, 21, 37}, {0.223042, 0.0731982, 0.70376}},
                                  {3, {6, 3, 37}, {0.140416, 0.100943, 0.758641}}};

class HelmholtzMixture : public HelmholtzTest {
 protected:
  void SetUp() override {
    HelmholtzTest::SetUp();
    start_mix_();
  }
  // A mixture block reduced by 1 K and 1 m3/kg: delta = rho, tau = 1 / T.
  static BlockView Unreduced(int mixture) {
    BlockView b;
    b.T_red = 1;
    b.v_red = 1;
    b.n_comp = kMixtures[mixture].n;
    for (int i = 0; i < 3; ++i) {
      b.comp_slot[i] = kMixtures[mixture].slots[i];
      b.comp_frac[i] = kMixtures[mixture].x[i];
    }
    return b;
  }
  // R410A with its catalogue reducing state and gas constant.
  static BlockView R410A() {
    BlockView b = Unreduced(0);
    b.T_red = 353.70853805588627;
    b.v_red = 1 / (6.774959242728835 * 72.5854);
    b.R_spec = 1000.0L * 8.314472 / 72.5854;
    b.molar_mass = 72.5854;
    return b;
  }
  double Departure0(double delta, double tau, int row) {
    Ae_(&delta, &tau, &row);
    return static_cast<double>(start_mix_()->sum[0]);
  }
};

TEST_F(HelmholtzMixture, DeparturesEqualExactDerivatives) {
  const auto lines = ReadReference("departure");
  ASSERT_EQ(lines.size(), 24u);
  for (const ReferenceLine &line : lines) {
    int row = std::stoi(line.words[0]);
    double delta = line.Number(1), tau = line.Number(2);
    for (int order = 0; order < 7; ++order) {
      const double got =
          order == 0 ? Departure0(delta, tau, row) : kDepartures[order](&delta, &tau, &row);
      EXPECT_NEAR(got, line.Number(3 + 2 * order), 1e-12 * line.Number(4 + 2 * order))
          << "row " << row << " delta " << delta << " tau " << tau << " order " << order;
      if (row >= 4) {
        EXPECT_EQ(got, 0.0);
      }
    }
  }
}

TEST_F(HelmholtzMixture, TotalsEqualExactDerivatives) {
  const auto lines = ReadReference("mixture");
  ASSERT_EQ(lines.size(), 16u);
  for (const ReferenceLine &line : lines) {
    const int mixture = std::stoi(line.words[0]);
    const double delta = line.Number(1), tau = line.Number(2);
    for (int order = 0; order < 7; ++order) {
      const double got =
          tvk::helm::MixtureTotal(order, delta, 1 / tau, mixture, Unreduced(mixture), "test");
      EXPECT_NEAR(got, line.Number(3 + 2 * order), 1e-12 * line.Number(4 + 2 * order))
          << "mixture " << mixture << " delta " << delta << " tau " << tau << " order " << order;
    }
  }
}

// R444A weighs every pair with F = 0: its totals are the weighted sums of
// its components' pure-fluid values.
TEST_F(HelmholtzMixture, R444AIsTheWeightedSumOfItsComponents) {
  const auto *h1 = tvk::helm::kTermSums, *h2 = tvk::helm::kGaussSums;
  double delta = 1.4, tau = 1.2;
  const double scale[7] = {
      1, delta, tau, delta * delta, tau * tau, delta * tau, delta * delta * delta};
  for (int order = 0; order < 7; ++order) {
    double sum = 0;
    for (int i = 0; i < 3; ++i) {
      int slot = kMixtures[2].slots[i];
      double v = h1[order](&delta, &tau, &slot);
      if (Store().eos_form[slot] == 2) v += h2[order](&delta, &tau, &slot);
      sum += kMixtures[2].x[i] * scale[order] * v;
    }
    EXPECT_NEAR(tvk::helm::MixtureTotal(order, delta, 1 / tau, 2, Unreduced(2), "test"), sum,
                1e-13 * std::fabs(sum))
        << order;
  }
}

TEST_F(HelmholtzMixture, Row3WithoutExponentialsAtUnity) {
  double sum = 0;
  for (int k = 0; k < 10; ++k) sum += tvk::helm::exces_info[3][1 + k];
  EXPECT_NEAR(Departure0(1, 1, 3), sum, 1e-15);
}

TEST_F(HelmholtzMixture, DepartureCachesAndTheirReset) {
  TPF_mix &m = *start_mix_();
  double delta = 0.8, tau = 1.1;
  int row = 0;
  const double first = dAe_drho_(&delta, &tau, &row);
  m.sum[1] = 42;  // a repeated state returns the kept sum
  EXPECT_EQ(dAe_drho_(&delta, &tau, &row), 42);
  m.sum[1] = first;
  // Another row at the same state recomputes.
  int other = 2;
  EXPECT_NE(dAe_drho_(&delta, &tau, &other), first);
  FreeTPF_MIX(0, &m);
  EXPECT_EQ(m.delta_key.row, -1);
  EXPECT_EQ(m.tau_key.key, -1.0);
  for (const auto &k : m.sum_key) EXPECT_EQ(k.row, -1);
  EXPECT_EQ(m.sum[1], 0.0L);
  EXPECT_EQ(dAe_drho_(&delta, &tau, &row), first);
}

TEST_F(HelmholtzMixture, BadMixtureOrRowEndsTheRun) {
  struct Case {
    std::function<void()> call;
    const char *text;
  } cases[] = {
      {[] { tvk::helm::MixtureTotal(0, 1, 1, 4, Unreduced(0), "test"); },
       "test: Helmholtz mixture 4 is outside 0-3."},
      {[] { tvk::helm::MixtureTotal(3, 1, 1, -1, Unreduced(0), "test"); },
       "test: Helmholtz mixture -1 is outside 0-3."},
      {[] {
         double d = 1, t = 1;
         int row = 6;
         d2Ae_dt2_(&d, &t, &row);
       },
       "d2Ae_dt2_: departure function 6 is outside 0-5."},
  };
  for (const Case &c : cases) {
    ClearCaptured();
    TVK_EXPECT_EXIT_CODE(c.call(), 1);
    EXPECT_NE(Err().find(c.text), std::string::npos) << Err();
  }
}

// The mixture properties against their definitions: p = rho^2 df/drho +
// rho R T, s = -df/dT, u = f + T s, and the derivatives of p and u by
// central differences; h - u = p / rho and du/dv = T dp/dT - p exactly.
TEST_F(HelmholtzMixture, PropertiesFollowFromTheResidualEnergy) {
  const BlockView b = R410A();
  auto P = [&](Property which, double rho, double T) {
    return tvk::helm::MixturePropertyAt(which, rho, T, 0, b, "test", -1);
  };
  const double R = static_cast<double>(b.R_spec);
  const double states[][2] = {{20, 300}, {1100, 280}, {480, 346}, {150, 400}};
  for (const auto &s : states) {
    const double rho = s[0], T = s[1], hr = 1e-5 * rho, hT = 1e-5 * T;
    auto dRho = [&](Property w) { return (P(w, rho + hr, T) - P(w, rho - hr, T)) / (2 * hr); };
    auto dT = [&](Property w) { return (P(w, rho, T + hT) - P(w, rho, T - hT)) / (2 * hT); };
    const double p = P(Property::Pressure, rho, T);
    auto near = [](double got, double want, const char *what) {
      EXPECT_NEAR(got, want, 1e-6 * std::fabs(want) + 1e-9) << what;
    };
    SCOPED_TRACE(testing::Message() << "rho " << rho << " T " << T);
    near(p, rho * rho * dRho(Property::F) + rho * R * T, "p");
    near(P(Property::S, rho, T), -dT(Property::F), "s");
    near(P(Property::U, rho, T), P(Property::F, rho, T) + T * P(Property::S, rho, T), "u");
    near(P(Property::DpDt, rho, T), dT(Property::Pressure), "dp/dT");
    near(P(Property::DpDv, rho, T), -rho * rho * dRho(Property::Pressure), "dp/dv");
    near(P(Property::D2pDv2, rho, T), -rho * rho * dRho(Property::DpDv), "d2p/dv2");
    near(P(Property::DuDt, rho, T), dT(Property::U), "du/dT");
    near(P(Property::DuDv, rho, T), -rho * rho * dRho(Property::U), "du/dv");
    EXPECT_EQ(P(Property::Cv, rho, T), P(Property::DuDt, rho, T));
    const double u = P(Property::U, rho, T);
    EXPECT_NEAR(P(Property::H, rho, T) - u, p / rho, 1e-13 * (std::fabs(u) + std::fabs(p / rho)));
    EXPECT_NEAR(P(Property::DuDv, rho, T), T * P(Property::DpDt, rho, T) - p, 1e-9 * std::fabs(p));
  }
}

}  // namespace
}  // namespace tvktest
