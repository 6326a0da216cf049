// Conformal state solver and the viscosity and conductivity by extended
// corresponding states.
#include <algorithm>
#include <cmath>
#include <string>

#include "libraries/two_phase/transport/ecs_internal.h"
#include "tests/libraries/two_phase/transport_fixture.h"

namespace transporttest {
namespace {

namespace ecs = tvk::transport::ecs;

class EcsTest : public TransportTest {
 protected:
  // A block that holds the reference block's equation with its reducing
  // state scaled (T_red x fT, rho_red x fRho) and its critical data scaled
  // otherwise, so that its conformal state on the reference is known:
  // T0 = T / fT, rho0 = rho / fRho.
  int ScaledBlock(int reference, double fT, double fRho) {
    const int block = NewBlock(13, 2);  // R134a, Helmholtz slot 3
    tpf_props_block &b = PropsOf(block);
    b = PropsOf(reference);
    b.T_red *= fT;
    b.rho_red *= fRho;
    b.v_red = double(1.0L / (b.molar_mass * b.rho_red));
    b.T_c *= 1.1;
    b.rho_c *= 0.9;
    b.p_c *= 1.05;
    return block;
  }
  static double Viscosity(int block, double T, double rho) {
    int rank = PropsOf(block).mu_rank, q = block;
    return mu_ecs_(&T, &rho, &rank, &q);
  }
  static double Conductivity(int block, double T, double rho) {
    int rank = PropsOf(block).lam_rank, q = block;
    return lam_ecs_(&T, &rho, &rank, &q);
  }
};

// Dense states (liquid densities) are mapped by the solver; the known
// conformal state gives f = 1.2 and h = 1.25.
TEST_F(EcsTest, ConformalSolverFindsTheKnownState) {
  const int reference = NewBlock(13, 2);
  const int fluid = ScaledBlock(reference, 1.2, 0.8);
  const double M = double(PropsOf(fluid).molar_mass);
  int solved = 0;
  // Compressed-liquid states of the reference (K, mol/l), as states of the
  // scaled fluid.
  const double states[][2] = {{250, 13.4}, {300, 12.0}, {330, 11.0}, {220, 14.2}, {280, 12.8}};
  for (const auto &st : states) {
    const double T = 1.2 * st[0], rhom = 0.8 * st[1];
    {
      const ecs::State s = ecs::MakeState(T, rhom * M, fluid, "test");
      const ecs::Mapping m = ecs::Map(s, PropsOf(fluid), reference);
      EXPECT_NEAR(m.f, 1.2, 1e-7) << T << " " << rhom;
      EXPECT_NEAR(m.h, 1.25, 1e-7) << T << " " << rhom;
      ++solved;
    }
  }
  EXPECT_EQ(solved, 5);
}

// Gas states with Z > 0.3 (and a low density and pressure on the reference)
// take the critical ratios without the solver; Z = 0.3 calls the solver.
namespace fixedz {
double gZ = 0.3;
double z(double *, double *, int *) { return gZ; }
}  // namespace fixedz

TEST_F(EcsTest, GasStatesTakeTheCriticalRatios) {
  const int reference = NewBlock(13, 2);
  const int fluid = ScaledBlock(reference, 1.2, 0.8);
  const tpf_props_block &F = PropsOf(fluid), &R = PropsOf(reference);
  const double M = double(F.molar_mass);
  for (double T : {300.0, 420.0}) {
    const ecs::State s = ecs::MakeState(T, 0.2 * M, fluid, "test");
    ASSERT_GT(s.Z, 0.3);
    const ecs::Mapping m = ecs::Map(s, F, reference);
    EXPECT_DOUBLE_EQ(m.f, F.T_c / R.T_c);
    EXPECT_DOUBLE_EQ(m.h, R.rho_c / F.rho_c);
  }
  // With Z exactly 0.3 the solver runs: the conformal state has Z = 0.3 on
  // the reference.
  CoreFunctions table = tvk::transport::CoreEntries();
  table.z = fixedz::z;
  CoreOverride core(table);
  const double T = 420, rhom = 3.0;
  const ecs::State s = ecs::MakeState(T, rhom * M, fluid, "test");
  ASSERT_EQ(s.Z, 0.3);
  const ecs::Mapping m = ecs::Map(s, F, reference);
  EXPECT_NE(m.f, F.T_c / R.T_c);
  double T0 = m.T0, rho0 = m.rho0 * double(R.molar_mass);
  int q = reference;
  EXPECT_NEAR(Eos::Z(q, rho0, T0), 0.3, 1e-7);
}

// A solve that does not settle writes the start values back.
TEST_F(EcsTest, UnsettledSolveKeepsTheStart) {
  const int reference = NewBlock(13, 2);
  double rho0 = 5.0, T0 = 300, fres = 1e6, Z = -50;
  int q = reference;
  EXPECT_EQ(tpf_conformal_td_(&rho0, &T0, &fres, &Z, &q), 0.0);
  EXPECT_EQ(rho0, 5.0);
  EXPECT_EQ(T0, 300.0);
}

// Published values of fluids whose ECS model has published check values
// (Huber 2018, models with the same reference fluid): the library's shape
// factors are an earlier fit of the same models, within 0.6 % for the
// viscosity and 1.5 % for the conductivity of these states.
TEST_F(EcsTest, PublishedValues) {
  struct Case {
    int number;
    const char *quantity;
    double rel;
  };
  const Case cases[] = {{15, "mu", 0.001}, {15, "k", 0.015}, {17, "mu", 0.006}, {17, "k", 0.013},
                        {18, "mu", 0.001}, {18, "k", 0.005}, {38, "mu", 0.003}};
  for (const Case &c : cases) {
    const auto rows = CheckValues(c.number, c.quantity, "Huber2018");
    ASSERT_EQ(rows.size(), 1u);
    const CheckValue &v = rows[0];
    const int block = BlockWithSlot(c.number, v.slot);
    const double rho = v.rho * double(PropsOf(block).molar_mass);
    const double value =
        c.quantity[0] == 'm' ? Viscosity(block, v.T, rho) : Conductivity(block, v.T, rho);
    EXPECT_NEAR(value, v.value, c.rel * v.value) << v.Describe();
  }
}

// R32 and R1234yf carry the Lennard-Jones values of their published
// corresponding-states models (Huber, Laesecke and Perkins 2003; a fit with
// R134a as reference): their dilute viscosities are within 1 % and 3 % of
// their current published correlations (Velliadou et al. 2022, Huber and
// Assael 2016), where values derived from the reference fluid missed them by
// 2.2 % and 8.7 %. The liquid keeps the shape-factor models' own deviation
// from those newer correlations: -4.2 % and +5.0 % at 300 K.
TEST_F(EcsTest, DiluteViscositiesOfR32AndR1234yf) {
  struct Case {
    int number, variant;
    const char *source;
    double dilute, liquid;
  };
  const Case cases[] = {{10, 1, "Velliadou2022", 0.01, 0.05}, {21, 2, "Huber2016", 0.03, 0.06}};
  for (const Case &c : cases) {
    const auto rows = CheckValues(c.number, "mu", c.source);
    ASSERT_EQ(rows.size(), 3u) << c.source;
    const int block = NewBlock(c.number, c.variant);
    for (const CheckValue &v : rows) {
      const double rho = v.rho * double(PropsOf(block).molar_mass);
      const double rel = v.rho < 1 ? c.dilute : c.liquid;
      EXPECT_NEAR(Viscosity(block, v.T, rho), v.value, rel * v.value) << v.Describe();
    }
  }
}

// Zero density: the pure fluid's viscosity is its Lennard-Jones dilute
// term, its conductivity the translational and internal parts; a mixture
// gives its dilute values (the mixing rules would divide 0 by 0).
TEST_F(EcsTest, ZeroDensityIsDilute) {
  const double T = 320;
  const int r143a = NewBlock(15);
  const tpf_props_block &b = PropsOf(r143a);
  const ecs::LennardJones lj{b.mu_param[0], b.mu_param[1]};
  EXPECT_NEAR(Viscosity(r143a, T, 0), ecs::DiluteMicro(T, b.molar_mass, lj) * 1e-6, 1e-18);
  const double R = double(b.R_eos), M = double(b.molar_mass), eta0 = ecs::DiluteMicro(T, M, lj);
  double t = T;
  int q = r143a;
  const double cp0 = tpf_cv_ideal_(&t, &q) * M * 0.001 + R;
  const double dilute = 0.015 * R * eta0 / (4 * M) + FINT_(&t, &q) * eta0 / M * (cp0 - 2.5 * R);
  EXPECT_NEAR(Conductivity(r143a, T, 0), dilute, 1e-15);

  const int r410a = NewBlock(26);
  int rank = PropsOf(r410a).mu_rank, m = r410a;
  EXPECT_EQ(Viscosity(r410a, T, 0), etamix_(&t, &rank, &m));
  const double lambda0 = Conductivity(r410a, T, 0);
  EXPECT_TRUE(std::isfinite(lambda0) && lambda0 > 0);
  EXPECT_NEAR(Conductivity(r410a, T, 1e-6), lambda0, 1e-8 * lambda0);
  EXPECT_NEAR(Viscosity(r410a, T, 1e-6), Viscosity(r410a, T, 0), 1e-8 * Viscosity(r410a, T, 0));
}

// A blend of one fluid with itself, with binary coefficients of 0, is that
// fluid: the mixing rules reduce to geometric and cube-root means of equal
// ratios, the dilute mixture rules to the fluid's own dilute terms.
TEST_F(EcsTest, BlendOfOneFluidIsThatFluid) {
  const int mix = NewBlock(26);  // R410A: components R125 (block +4) and R32 (block +8)
  const int r125 = mix + 4;
  tpf_props_block &q = PropsOf(mix);
  // The blend's equation, and its second component, are R125's.
  const tpf_props_block component = PropsOf(r125);
  PropsOf(mix + 8) = component;
  const int nComp = q.n_comp, muRef = q.mu_ref, lamRef = q.lam_ref, row = q.row;
  const long double x0 = q.comp_frac[0], x1 = q.comp_frac[1];
  q = component;
  q.row = row;
  q.n_comp = nComp;
  q.comp_row[0] = q.comp_row[1] = component.row;
  q.comp_frac[0] = x0;
  q.comp_frac[1] = x1;
  q.mu_ref = muRef;
  q.lam_ref = lamRef;
  q.mu_code = 5;
  q.lam_code = 6;
  q.mu_rank = 12;  // no binary coefficients
  q.lam_rank = 0;
  q.crit_nu = -1;  // no enhancement, on either side
  PropsOf(r125).crit_nu = -1;
  PropsOf(mix + 8).crit_nu = -1;
  const double M = double(component.molar_mass);
  int compared = 0;
  for (double T : {260.0, 330.0}) {
    for (double rhom : {0.5, 8.0, 11.0}) {
      double t = T, rho = rhom * M;
      int slot = component.mu_rank, b = r125;
      const double pureMu = compo1_mu_(&t, &rho, &slot, &b);
      // The equivalent molar masses square the excess ratio: the identity
      // holds where the excess is positive.
      double rhomol = rhom;
      if (!(compo1_muB_(&t, &rhomol, &slot, &b) > 0)) continue;
      ++compared;
      EXPECT_NEAR(Viscosity(mix, T, rho), pureMu, 1e-9 * pureMu) << T << " " << rhom;
      int lamSlot = component.lam_rank;
      const double pureLam = compo1_lam_(&t, &rho, &lamSlot, &b);
      EXPECT_NEAR(Conductivity(mix, T, rho), pureLam, 1e-9 * pureLam) << T << " " << rhom;
    }
  }
  EXPECT_GE(compared, 4);
}

// The enhancement never exceeds the background; a non-finite one (at the
// critical point, where (dp/drho)_T vanishes) takes the cap.
namespace critical {
double gT = 0;  // (dp/drho)_T vanishes at this temperature
double dpdrho(double *v, double *T, int *i) { return *T == gT ? 0.0 : tpf_dpdrho_(v, T, i); }
}  // namespace critical

TEST_F(EcsTest, EnhancementIsCapped) {
  const int block = NewBlock(15);  // R143a, conductivity by ECS
  tpf_props_block &b = PropsOf(block);
  SetCrossoverParameters(b);
  const double M = double(b.molar_mass);
  auto background = [&](double T, double rho) {
    const double nu = b.crit_nu;
    b.crit_nu = -1;  // R143a has no correlation of its own: no enhancement
    const double value = Conductivity(block, T, rho);
    b.crit_nu = nu;
    return value;
  };
  int capped = 0;
  for (double f : {1.0001, 1.001, 1.01, 1.05}) {
    const double T = b.T_c * f, rho = b.rho_c * M;
    double t = T, r = rho;
    int q = block;
    const double enhancement = lam_crit_(&t, &r, &q);
    ASSERT_TRUE(std::isfinite(enhancement) && enhancement > 0);
    const double bg = background(T, rho);
    EXPECT_NEAR(Conductivity(block, T, rho), bg + std::min(enhancement, bg), 1e-15) << f;
    capped += enhancement > bg;
  }
  EXPECT_GE(capped, 1);
  CoreFunctions table = tvk::transport::CoreEntries();
  table.dpdrho = critical::dpdrho;
  CoreOverride core(table);
  const double T = b.T_c, rho = b.rho_c * M;
  critical::gT = T;
  double t = T, r = rho;
  int q = block;
  EXPECT_FALSE(std::isfinite(lam_crit_(&t, &r, &q)));
  const double total = Conductivity(block, T, rho);
  ASSERT_TRUE(std::isfinite(total));
  EXPECT_NEAR(total, 2 * background(T, rho), 1e-15);
}

// Lennard-Jones parameters: a block's own pair when either is nonzero,
// otherwise derived from the reference fluid; a mixture component without
// any is refused with a message.
TEST_F(EcsTest, LennardJonesParameters) {
  const int r32 = NewBlock(10);  // viscosity reference propane
  // R32 carries its published pair; without it, the pair is derived.
  EXPECT_EQ(ecs::ParametersOf(r32, r32 + 2, "test").sigma, 0.4098);
  EXPECT_EQ(ecs::ParametersOf(r32, r32 + 2, "test").epsilon, 289.65);
  PropsOf(r32).mu_param[0] = PropsOf(r32).mu_param[1] = 0;
  const tpf_props_block &b = PropsOf(r32), &ref = PropsOf(r32 + 2);
  const ecs::LennardJones derived = ecs::ParametersOf(r32, r32 + 2, "test");
  EXPECT_DOUBLE_EQ(derived.epsilon, ref.mu_param[1] * b.T_c / ref.T_c);
  EXPECT_DOUBLE_EQ(derived.sigma, ref.mu_param[0] * std::cbrt(ref.rho_c / b.rho_c));
  PropsOf(r32).mu_param[0] = 0.41;  // sigma alone: the block's own pair
  const ecs::LennardJones own = ecs::ParametersOf(r32, r32 + 2, "test");
  EXPECT_EQ(own.sigma, 0.41);
  EXPECT_EQ(own.epsilon, 0.0);

  const int r410a = NewBlock(26);
  // R32 (component 1) without a pair takes its parameters from its viscosity reference.
  PropsOf(r410a + 8).mu_param[0] = PropsOf(r410a + 8).mu_param[1] = 0;
  const ecs::LennardJones component = ecs::ComponentParameters(r410a, 1, "test");
  EXPECT_DOUBLE_EQ(component.epsilon, PropsOf(r410a + 10).mu_param[1] * PropsOf(r410a + 8).T_c /
                                          PropsOf(r410a + 10).T_c);
  PropsOf(r410a + 10).mu_param[0] = PropsOf(r410a + 10).mu_param[1] = 0;
  ClearCaptured();
  double T = 300;
  int rank = PropsOf(r410a).mu_rank, q = r410a;
  TVK_EXPECT_EXIT_CODE(etamix_(&T, &rank, &q), 1);
  EXPECT_NE(Err().find("etamix_: R32 (block " + std::to_string(r410a + 8) +
                       ") has no Lennard-Jones parameters"),
            std::string::npos)
      << Err();
}

TEST_F(EcsTest, BadRanksEndTheRun) {
  int block = NewBlock(15);
  double T = 300, rho = 100;
  int r32 = 32, r27 = 27, m1 = -1;
  TVK_EXPECT_EXIT_CODE(mu_ecs_(&T, &rho, &r32, &block), 1);
  TVK_EXPECT_EXIT_CODE(mu_ecs_mix_(&T, &rho, &m1, &block), 1);
  TVK_EXPECT_EXIT_CODE(lam_ecs_(&T, &rho, &r27, &block), 1);
  TVK_EXPECT_EXIT_CODE(lam_ecs_mix_(&T, &rho, &r27, &block), 1);
  TVK_EXPECT_EXIT_CODE(etamix_(&T, &r32, &block), 1);
}

}  // namespace
}  // namespace transporttest
