// The transport models through the two-phase core's component states. The
// component caches serve the density-based conductivity forms, whose
// critical enhancement takes the component's cached viscosity: they equal
// the same models evaluated at the state directly. A component evaluated at
// published states gives the published viscosity and conductivity.
#include <cmath>

#include "runtime/kernel/discontinuity.h"
#include "libraries/two_phase/tpf_model_entries.h"
#include "libraries/two_phase/tpf_services.h"
#include "tests/libraries/two_phase/transport_fixture.h"

namespace transporttest {
namespace {

class CoreTransportTest : public TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    if (!system_->discontinuityHandling) CreateDiscontinuityHandling(system_);
  }
  // Evaluates component c at (p, rho); its temperature.
  static double At(int c, double p, double rho) {
    double T, h, x, rV, rL, Ts, dudT, cp;
    int phase;
    tpf_thermo_3_(&c, &p, &rho, &T, &h, &x, &rV, &rL, &Ts, &dudT, &cp, &phase);
    return T;
  }
  static const tpf_cnum_record &Record(int c) { return tpf_get_first_cnum_()[c]; }
};

using Direct = double (*)(double T, double rho, int rank, int block);
double CompositeMu(double T, double r, int n, int q) { return compo1_mu_(&T, &r, &n, &q); }
double CompositeLam(double T, double r, int n, int q) { return compo1_lam_(&T, &r, &n, &q); }
double EcsMu(double T, double r, int n, int q) { return mu_ecs_(&T, &r, &n, &q); }
double EcsLam(double T, double r, int n, int q) { return lam_ecs_(&T, &r, &n, &q); }

// Nitrogen (composite, its own crossover parameters) and R143a (ECS, with
// a fluid's usual crossover parameters put on its block): the component's
// forms against the by-volume models at the same states, near the critical
// point where the enhancement counts, and in the gas and the liquid.
TEST_F(CoreTransportTest, ComponentCachesServeTheConductivityAndItsEnhancement) {
  struct Case {
    const char *name;
    int number, variant;
    bool setParameters;
    Direct mu, lam;
  };
  const Case cases[] = {
      {"nitrogen", 3, 3, false, CompositeMu, CompositeLam},
      {"R143a", 15, 1, true, EcsMu, EcsLam},
  };
  for (const Case &cs : cases) {
    SCOPED_TRACE(cs.name);
    int k = BoundInstance(cs.number, cs.variant), c = tpf_cnum_(&k);
    const int block = F(k).first_block;
    tpf_props_block &b = B(block);
    if (cs.setParameters) SetCrossoverParameters(b);
    const double M = double(b.molar_mass), rhoc = b.rho_c * M;
    int enhanced = 0;
    for (const auto &[tr, dr] : {std::pair{1.02, 1.0}, {1.1, 0.7}, {1.3, 0.05}, {1.05, 2.2}}) {
      double T = tr * b.T_c, rho = dr * rhoc;
      SCOPED_TRACE(testing::Message() << T << " K " << rho << " kg/m3");
      const double mu = cs.mu(T, rho, b.mu_rank, block);
      const double lam = cs.lam(T, rho, b.lam_rank, block);
      double t = T, r = rho;
      int q = block;
      enhanced += lam_crit_(&t, &r, &q) > 0.02 * lam;
      EXPECT_NEAR(tpf_lam_1p_(&rho, &T, &c), lam, 1e-12 * lam);
      // The enhancement asked the component for its viscosity at the state.
      EXPECT_EQ(Record(c).mu_key_T, T);
      EXPECT_EQ(Record(c).mu_key_rho, rho);
      EXPECT_NEAR(Record(c).mu, mu, 1e-13 * mu);
      EXPECT_EQ(tpf_mu_1p_(&rho, &T, &c), Record(c).mu);
      EXPECT_EQ(tpf_lam_1p_(&rho, &T, &c), Record(c).lam);
      // Two states at one temperature.
      double rhoB = 0.5 * rho, lamA, lamB, muA, muB;
      tpf_lam_2p_(&rho, &rhoB, &T, &lamA, &lamB, &c);
      EXPECT_NEAR(lamA, lam, 1e-12 * lam);
      const double lamAtB = cs.lam(T, rhoB, b.lam_rank, block);
      EXPECT_NEAR(lamB, lamAtB, 1e-12 * lamAtB);
      tpf_mu_2p_(&rho, &rhoB, &T, &muA, &muB, &c);
      EXPECT_NEAR(muA, mu, 1e-13 * mu);
      const double muAtB = cs.mu(T, rhoB, b.mu_rank, block);
      EXPECT_NEAR(muB, muAtB, 1e-13 * muAtB);
    }
    EXPECT_GE(enhanced, 1);
  }
}

// One nitrogen component evaluated at the published states given by (T, rho)
// (its pressure from the equation) one after the other, each temperature
// search starting from the previous state's temperature, however far: the
// temperature comes back and the component's viscosity and conductivity
// are the published ones, to their printed digits; the near-critical
// conductivity is 21 times its background.
TEST_F(CoreTransportTest, AComponentGivesThePublishedValues) {
  int k = BoundInstance(3, 3), c = tpf_cnum_(&k);
  const int block = F(k).first_block;
  const double M = double(B(block).molar_mass);
  int compared = 0;
  for (const char *quantity : {"mu", "k"}) {
    for (const CheckValue &cv : CheckValues(3, quantity, "Lemmon2004")) {
      if (!(cv.rho > 0)) continue;
      SCOPED_TRACE(cv.Describe());
      double rho = cv.rho * M;
      const double p = Eos::P(block, rho, cv.T);
      double T = At(c, p, rho);
      EXPECT_NEAR(T, cv.T, 1e-9 * cv.T);
      const double value =
          quantity[0] == 'm' ? tpf_mu_1p_(&rho, &T, &c) : tpf_lam_1p_(&rho, &T, &c);
      EXPECT_NEAR(value, cv.value, cv.step);
      ++compared;
    }
  }
  EXPECT_EQ(compared, 8);
}

}  // namespace
}  // namespace transporttest
