// Critical enhancement of the conductivity: the crossover model's limits,
// its density-based twin, and the fluid-specific correlations' cases.
// Published values with the enhancement are in the composite tests.
#include <cmath>

#include "tests/libraries/two_phase/transport_fixture.h"

namespace transporttest {
namespace {

class EnhancementTest : public TransportTest {
 protected:
  static double Crit(int block, double T, double rho) {
    int q = block;
    return lam_crit_(&T, &rho, &q);
  }
  static double Crit2(int block, double T, double rho, int component) {
    int q = block;
    return lam_crit_2_(&T, &rho, &q, &component);
  }
};

TEST_F(EnhancementTest, CrossoverLimits) {
  const int n2 = NewBlock(3, 3);  // nitrogen with the equation of its correlation's paper
  const tpf_props_block &b = PropsOf(n2);
  const double M = double(b.molar_mass);
  // At the reference temperature the susceptibility difference is 0.
  for (double rhom : {2.0, 11.0, 25.0}) EXPECT_EQ(Crit(n2, b.crit_Tref, rhom * M), 0.0);
  // Zero density: 0.
  EXPECT_EQ(Crit(n2, 200, 0.0), 0.0);
  // The density-based twin gives the same value from the same state, its
  // viscosity from a component state of the instance.
  int instance = b.owner;
  const int component = tpf_cnum_(&instance);
  for (double T : {110.0, 127.0, 200.0}) {
    for (double rhom : {5.0, 11.18, 25.0}) {
      const double a = Crit(n2, T, rhom * M), c = Crit2(n2, T, rhom * M, component);
      EXPECT_NEAR(c, a, 1e-12 * std::fabs(a) + 1e-18) << T << " " << rhom;
    }
  }
}

TEST_F(EnhancementTest, FluidCorrelations) {
  // A fluid without parameters and without a correlation of its own (R32).
  const int r32 = NewBlock(10);
  ASSERT_LE(PropsOf(r32).crit_nu, 0.0);
  EXPECT_EQ(Crit(r32, 352, 8.15 * double(PropsOf(r32).molar_mass)), 0.0);
  // Helium outside 3.5 to 12 K: 0.
  const int he = NewBlock(37, 3);
  for (double T : {3.4, 12.1, 20.0}) EXPECT_EQ(Crit(he, T, 60.0), 0.0) << T;
  EXPECT_GT(Crit(he, 5.3, 60.0), 0.0);
  // Ammonia at 405.4 K with 9.6 <= rho <= 18 mol/l: A = 100, C = -100.
  const int nh3 = NewBlock(8);
  const double M = double(PropsOf(nh3).molar_mass_gen);
  for (double rhom : {9.6, 13.0, 18.0}) {
    const double rho = rhom * M;
    EXPECT_NEAR(Crit(nh3, 405.4, rho), 100 * 1e4 / (1e4 + (rho - 225.6) * (rho - 225.6)), 1e-12)
        << rhom;
  }
  // R123: its closed form (no core function).
  const int r123 = NewBlock(11, 2);
  const double Mr = double(PropsOf(r123).molar_mass_gen);
  EXPECT_NEAR(Crit(r123, 456.831, 3.596417 * Mr), 0.00486742, 1e-15);
  // Methane at zero density: 0.
  EXPECT_EQ(Crit(NewBlock(29, 2), 200, 0.0), 0.0);
}

}  // namespace
}  // namespace transporttest
