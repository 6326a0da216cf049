// The residual Helmholtz function A = T alpha_r and its derivatives for the
// four base changes, against exact derivatives of the independent Python
// implementation, and the corresponding-states base changes against central
// differences.
#include <functional>
#include <set>

#include "tests/libraries/two_phase/helmholtz_fixture.h"

namespace tvktest {
namespace {

using tvk::helm::BlockView;
using tvk::helm::Energy;

const Energy kEnergies[7] = {Energy::A,        Energy::A_T,    Energy::A_rho,      Energy::A_TT,
                             Energy::A_rhorho, Energy::A_Trho, Energy::A_rhorhorho};
const char *const kNames[7] = {"A", "A_T", "A_rho", "A_TT", "A_rhorho", "A_Trho", "A_rhorhorho"};

// R236ea on the R134a equation: the reference block's reducing state and
// the fluid's molar mass (as in the reference file).
constexpr double kK = 374.18, kRhoRef = 4.978830171000001, kM = 152.0384;

class HelmholtzEnergy : public HelmholtzTest {
 protected:
  void SetUp() override {
    HelmholtzTest::SetUp();
    // User slots of these tests: 47 = slot 3 evaluated without base change,
    // 48 = slot 22's corresponding-states data as the type-3 mapping.
    FillUserSlot(47, 3, [](double *row) { row[FlagPosition(row) + 1] = 1; });
    FillUserSlot(48, 22, [](double *row) { row[FlagPosition(row) + 1] = 3; });
  }
  static BlockView Ecs() {
    BlockView b;
    b.molar_mass = kM;
    b.ref_T_red = kK;
    b.ref_rho_red = kRhoRef;
    return b;
  }
  static long double M() { return 1.0L / (kRhoRef * static_cast<long double>(kM)); }
};

TEST_F(HelmholtzEnergy, EqualsExactDerivativesForEveryBaseChange) {
  const auto lines = ReadReference("energy");
  ASSERT_GE(lines.size(), 18u);
  std::set<int> types;
  for (const ReferenceLine &line : lines) {
    const std::string &name = line.words[0];
    const int slot = std::stoi(line.words[1]), form = std::stoi(line.words[2]);
    const int type = std::stoi(line.words[3]);
    const double rho = line.Number(4), T = line.Number(5);
    BlockView b;
    b.T_red = line.Number(6);
    b.v_red = line.Number(7);
    b.ref_T_red = line.Number(8);
    b.ref_rho_red = line.Number(9);
    b.molar_mass = line.Number(10);
    types.insert(type);
    for (int i = 0; i < 7; ++i) {
      const double value = line.Number(11 + 2 * i), scale = line.Number(12 + 2 * i);
      const double got = tvk::helm::EnergyAt(kEnergies[i], rho, T, form, type, slot, b, "test");
      EXPECT_NEAR(got, value, 1e-12 * scale)
          << name << " rho " << rho << " T " << T << " " << kNames[i];
    }
  }
  EXPECT_EQ(types, (std::set<int>{1, 2, 3, 4}));
}

TEST_F(HelmholtzEnergy, OnlyForm2AddsTheGaussianTerms) {
  BlockView b;
  b.T_red = 382.513;
  b.v_red = 1 / (4.29 * 114.0416);
  for (Energy e : kEnergies) {
    const double one = tvk::helm::EnergyAt(e, 500, 380, 1, 2, 37, b, "test");
    EXPECT_EQ(tvk::helm::EnergyAt(e, 500, 380, 3, 2, 37, b, "test"), one);
    EXPECT_NE(tvk::helm::EnergyAt(e, 500, 380, 2, 2, 37, b, "test"), one);
  }
}

// With type 3, tau0 does not depend on rho: A_rho = T alpha_delta delta_rho.
TEST_F(HelmholtzEnergy, Type3DensityDerivativeHasNoTauTerm) {
  double o[12];
  double rho = 900, T = 310;
  tvk::helm::BaseChangeEcs(rho, T, o, 48, kK, M());
  int slot = 48;
  const double ad = da0_drho0_h1_(&o[0], &o[1], &slot);
  EXPECT_EQ(tvk::helm::EnergyAt(Energy::A_rho, rho, T, 1, 3, 48, Ecs(), "test"), T * (ad * o[4]));
}

// Every derivative output of the mappings against central differences of
// the lower outputs.
TEST_F(HelmholtzEnergy, BaseChangeDerivativesAreCentralDifferences) {
  struct Output {
    int index, of;  // derivative `index` is d(output `of`)/d(variable)
    bool inT;
  };
  const Output general[] = {{2, 1, true},  {3, 0, true},  {4, 1, false},  {5, 0, false},
                            {6, 2, true},  {7, 3, true},  {8, 2, false},  {9, 3, false},
                            {10, 6, true}, {11, 7, true}, {12, 6, false}, {13, 7, false}};
  const Output ecs[] = {{2, 1, true},  {3, 0, true}, {4, 0, false}, {5, 2, true},  {6, 3, true},
                        {7, 3, false}, {8, 5, true}, {9, 6, true},  {10, 6, false}};
  const double states[][2] = {{5, 300}, {1400, 280}, {560, 412}};
  for (const auto &st : states) {
    const double rho = st[0], T = st[1];
    auto general16 = [&](double r, double t, double *o) {
      // another slot first, so each call computes
      double x[16];
      tvk::helm::BaseChangeGeneral(r + 1, t, x, 22, kK, M());
      tvk::helm::BaseChangeGeneral(r, t, o, 22, kK, M());
    };
    auto ecs12 = [&](double r, double t, double *o) {
      double x[12];
      tvk::helm::BaseChangeEcs(r + 1, t, x, 48, kK, M());
      tvk::helm::BaseChangeEcs(r, t, o, 48, kK, M());
    };
    auto check = [&](const auto &outputs, auto map, int n) {
      double at[16];
      map(rho, T, at);
      for (const Output &o : outputs) {
        const double hT = 1e-4 * T, hR = 1e-4 * rho;
        double up[16], down[16];
        if (o.inT) {
          map(rho, T + hT, up);
          map(rho, T - hT, down);
        } else {
          map(rho + hR, T, up);
          map(rho - hR, T, down);
        }
        const double fd = (up[o.of] - down[o.of]) / (2 * (o.inT ? hT : hR));
        EXPECT_NEAR(at[o.index], fd,
                    1e-7 * (std::fabs(fd) + std::fabs(at[o.of]) / (o.inT ? T : rho)))
            << "n " << n << " output " << o.index + 1 << " rho " << rho << " T " << T;
      }
      return std::vector<double>(at, at + n);
    };
    const auto g = check(general, general16, 16);
    EXPECT_EQ(g[14], g[12]);
    EXPECT_EQ(g[15], g[13]);
    EXPECT_NE(g[4], 0.0);  // slot 22's temperature factor depends on rho
    const auto e = check(ecs, ecs12, 12);
    EXPECT_EQ(e[11], e[10]);
  }
}

// With P[0] = P[4] = P[5] = 0 and c = 0 the two mappings are one.
TEST_F(HelmholtzEnergy, MappingsAgreeWithoutTheGeneralCoefficients) {
  auto plain = [](double *row) {
    double *shape = row + FlagPosition(row) + 3;  // P[0] .. P[8] (G = 9)
    shape[0] = shape[4] = shape[5] = shape[8] = 0;
  };
  FillUserSlot(49, 22, plain);
  FillUserSlot(50, 22, [&](double *row) {
    plain(row);
    row[FlagPosition(row) + 1] = 3;
  });
  double g[16], e[12];
  tvk::helm::BaseChangeGeneral(700, 330, g, 49, kK, M());
  tvk::helm::BaseChangeEcs(700, 330, e, 50, kK, M());
  const std::pair<int, int> same[] = {{0, 0}, {1, 1}, {2, 2},  {3, 3},  {5, 4},  {6, 5},
                                      {7, 6}, {9, 7}, {10, 8}, {11, 9}, {13, 10}};
  for (auto [gi, ei] : same) EXPECT_NEAR(g[gi], e[ei], 1e-13 * std::fabs(e[ei])) << gi;
  EXPECT_EQ(g[4], 0.0);
  EXPECT_EQ(g[8], 0.0);
  EXPECT_EQ(g[12], 0.0);
}

TEST_F(HelmholtzEnergy, BaseChangeCachesByStateAndSlot) {
  TPF_ecs &c = tvk::helm::Ecs("test");
  double a[16], b[16];
  tvk::helm::BaseChangeGeneral(700, 330, a, 22, kK, M());
  c.general_out[0] = 99;  // a repeated state returns the kept outputs
  tvk::helm::BaseChangeGeneral(700, 330, b, 22, kK, M());
  EXPECT_EQ(b[0], 99);
  tvk::helm::BaseChangeGeneral(700, 331, b, 22, kK, M());
  EXPECT_NE(b[0], 99);
  // Alternating a type-3 and a type-4 slot at one state: each keeps its own.
  double e[12];
  for (int i = 0; i < 2; ++i) {
    tvk::helm::BaseChangeGeneral(700, 330, b, 22, kK, M());
    tvk::helm::BaseChangeEcs(700, 330, e, 48, kK, M());
    EXPECT_EQ(b[1], a[1]);
    EXPECT_NE(e[1], a[1]);
  }
  FreeTPF_ECS(0, &c);
  EXPECT_EQ(c.general_key.T, -1.0);
  EXPECT_EQ(c.ecs_key.slot, -1);
  EXPECT_EQ(c.hj_key.rho, -1.0);
  EXPECT_EQ(c.general_out[0], 0.0);
}

TEST_F(HelmholtzEnergy, SlotsWithoutAnEquationEndTheRun) {
  BlockView b;
  b.T_red = 300;
  b.v_red = 0.001;
  struct Case {
    int slot, type;
    BlockView view;
    const char *text;
  } cases[] = {
      {36, 2, b, "test: Helmholtz equation slot 36 holds no equation of state"},
      {52, 2, b, "test: Helmholtz equation slot 52 holds no equation of state"},
      {3, 0, b, "test: Helmholtz equation slot 3 holds no equation of state"},
      {3, 5, b, "test: Helmholtz equation slot 3 holds no equation of state"},
      {57, 2, b, "test: Helmholtz equation slot 57 is outside 0-56."},
      {22, 4, b,
       "test: Helmholtz equation slot 22 maps onto a reference fluid without a positive reducing "
       "temperature and density."},
  };
  for (const Case &c : cases) {
    ClearCaptured();
    TVK_EXPECT_EXIT_CODE(
        tvk::helm::EnergyAt(Energy::A, 500, 300, 1, c.type, c.slot, c.view, "test"), 1);
    EXPECT_NE(Err().find(c.text), std::string::npos) << Err();
  }
}

}  // namespace
}  // namespace tvktest
