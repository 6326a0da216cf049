// The pure-fluid properties of the Helmholtz equations on the property
// blocks of catalogue instances: published check values, the ideal-gas
// limit, the second virial coefficient, the critical point, equations of
// one fluid against each other, the shape factors and the messages.
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "tests/libraries/two_phase/helmholtz_fixture.h"

namespace tvktest {
namespace {

using Property = double (*)(double *, double *, int *, int *);

class HelmholtzProperties : public HelmholtzTest {
 protected:
  // The properties of slot `slot` on block `block` at one state.
  struct State {
    double p, dpdT, dpdrho, cv, cp, w;
  };
  State At(int slot, int block, double rho, double T) {
    const tpf_props_block &b = B(block);
    int cpRank = b.cp_rank;
    State s;
    s.p = helmholtz_pressure_(&rho, &T, &slot, &block);
    s.dpdT = helmholtz_dpdt_(&rho, &T, &slot, &block);
    s.dpdrho = -helmholtz_dpdv_(&rho, &T, &slot, &block) / (rho * rho);
    s.cv = cpexp_helmholtz_cv_(&T, &cpRank, &block) + helmholtz_cv_(&rho, &T, &slot, &block);
    s.cp = s.cv + T * s.dpdT * s.dpdT / (rho * rho * s.dpdrho);
    s.w = std::sqrt(s.cp / s.cv * s.dpdrho);
    return s;
  }
  // Density at (p, T) by Newton from rho.
  double DensityAt(int slot, int block, double p, double T, double rho) {
    for (int i = 0; i < 100; ++i) {
      const State s = At(slot, block, rho, T);
      const double step = (p - s.p) / s.dpdrho;
      rho += step;
      if (std::fabs(step) < 1e-14 * rho) break;
    }
    return rho;
  }
  static double R(int block) { return static_cast<double>(B(block).R_spec); }
};

// The published single-phase values of every equation that has them (check
// values of the equations' papers): p at (T, rho), rho at (T, p), and cv, cp
// and w with the ideal-gas part of the block's cp row. The comparison is per
// mol of the source's own molar mass (blocks carry the catalogue's, which
// differs in the fifth or sixth digit for some fluids), a pressure through
// the density it needs (liquid pressures magnify every digit a hundred-fold),
// each to one unit of the last printed digit or 2e-6 relative, whichever is
// larger: the transcribed constants of some sources are rounded at that
// level (Planck-Einstein temperatures of 313.99958 K for 314 K, R =
// 8.314472 where a paper used 8.3144598).
// Four values differ by more, from the coefficients as the data transcribes
// them (the implementation equals exact derivatives of those coefficients):
// the short ethylene equation at 700 K, 200 kg/m3 (p by 2.6e-5), R123 at
// 423.15 K, 2 MPa (rho by 8.4e-6) and the R507A liquid at 250 K, 13 mol/l
// (p by 1.6e-4, through its density by 5e-6, w by 2.5e-5).
TEST_F(HelmholtzProperties, PublishedSinglePhaseValues) {
  const std::map<std::pair<int, std::string>, double> looser = {
      {{15, "p"}, 3e-5}, {{18, "rho"}, 1e-5}, {{35, "p"}, 3e-5}, {{35, "w"}, 3e-5}};
  std::ifstream in(std::string(TVK_SOURCE_DIR) +
                   "/tests/libraries/two_phase/data/helmholtz_check_values.txt");
  std::map<int, int> block, checked;
  std::string kind, quantity;
  int compared = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    words >> kind;
    if (kind != "single") continue;
    int slot;
    double T, rhoMolar, p, start, value, step, Msource;
    words >> slot >> quantity >> T >> rhoMolar >> p >> start >> value >> step >> Msource;
    if (!block.count(slot)) block[slot] = BlockOf(slot);
    const int b = block[slot];
    if (b < 0) continue;
    const double M = static_cast<double>(B(b).molar_mass);
    // The ideal-gas state (rho 0) is evaluated at 1e-20 kg/m3.
    const double rho =
        rhoMolar >= 0 ? std::max(rhoMolar * M, 1e-20) : DensityAt(slot, b, p, T, start * M);
    const State s = At(slot, b, rho, T);
    const auto exception = looser.find({slot, quantity});
    const double relative = exception == looser.end() ? 2e-6 : exception->second;
    double got = 0, want = value, tolerance = std::max(step, relative * std::fabs(value));
    if (quantity == "p") {
      // Either the pressure or, where it magnifies every digit, the density
      // the published pressure needs.
      const double rhoNeeded = DensityAt(slot, b, value, T, rho) / M;
      const double densityTolerance = std::max(step / (s.dpdrho * M), relative * rhoMolar);
      got = s.p;
      if (std::fabs(rhoNeeded - rhoMolar) <= densityTolerance) got = value;
    } else if (quantity == "rho") {
      got = rho / M;
    } else if (quantity == "cv") {
      got = s.cv * M / 1000;
    } else if (quantity == "cp") {
      got = s.cp * M / 1000;
    } else if (quantity == "w") {
      got = s.w * std::sqrt(M / Msource);
    }
    EXPECT_NEAR(got, want, tolerance)
        << "slot " << slot << " " << quantity << " at T " << T << " rho " << rho << " p " << p;
    ++checked[slot];
    ++compared;
  }
  EXPECT_GT(compared, 600);
  for (int slot : {0, 3, 8, 9, 13, 14, 16, 18, 20, 21, 26, 27, 30, 37, 40, 41, 42, 45})
    EXPECT_GT(checked[slot], 0) << "no check value reached slot " << slot;
}

// As rho tends to 0 the residual parts vanish and p = rho R T.
TEST_F(HelmholtzProperties, IdealGasLimit) {
  double rho = 1e-20;
  for (int slot = 0; slot < 47; ++slot) {
    int block = BlockOf(slot);
    if (block < 0) continue;
    double T = B(block).T_c * 1.3;
    const double RT = R(block) * T;
    SCOPED_TRACE(slot);
    EXPECT_NEAR(helmholtz_f_(&rho, &T, &slot, &block) / RT, 0, 1e-12);
    EXPECT_NEAR(helmholtz_u_(&rho, &T, &slot, &block) / RT, 0, 1e-12);
    EXPECT_NEAR(helmholtz_s_(&rho, &T, &slot, &block) / R(block), 0, 1e-12);
    EXPECT_NEAR(helmholtz_cv_(&rho, &T, &slot, &block) / R(block), 0, 1e-12);
    EXPECT_NEAR(helmholtz_pressure_(&rho, &T, &slot, &block) / (rho * RT), 1, 1e-12);
  }
}

// B = d alpha/d delta (delta -> 0) / rho_red: negative below the Boyle
// temperature and positive above; for non-polar fluids within 20 % of the
// corresponding-states correlation B pc/(R Tc) = 0.083 - 0.422/Tr^1.6 +
// omega (0.139 - 0.172/Tr^4.2) at Tr = 0.8 and 1.
TEST_F(HelmholtzProperties, SecondVirialCoefficient) {
  const std::set<int> nonPolar = {6, 7, 8, 9, 12, 13, 15, 25, 26, 27, 28, 29, 30, 42, 45, 46};
  for (int slot = 0; slot < 47; ++slot) {
    int block = BlockOf(slot);
    if (block < 0 || B(block).n_comp > 1 || slot == 22) continue;
    const tpf_props_block &b = B(block);
    auto Bv = [&](double T) {  // m3/mol
      double delta = 1e-12, tau = b.T_red / T;
      int s = slot;
      double ad = da0_drho0_h1_(&delta, &tau, &s);
      if (Store().eos_form[slot] == 2) ad += da0_drho0_h2_(&delta, &tau, &s);
      return ad / (1000 * b.rho_red);
    };
    // The Boyle temperature between 0.5 and 10 T_c.
    double lo = 0.5 * b.T_c, hi = 10 * b.T_c;
    ASSERT_LT(Bv(lo), 0) << slot;
    ASSERT_GT(Bv(hi), 0) << slot;
    for (int i = 0; i < 60; ++i) {
      const double mid = (lo + hi) / 2;
      (Bv(mid) < 0 ? lo : hi) = mid;
    }
    for (double f : {0.3, 0.7, 0.95}) EXPECT_LT(Bv(f * lo), 0) << slot;
    for (double f : {1.05, 1.5, 2.0}) EXPECT_GT(Bv(f * hi), 0) << slot;
    if (!nonPolar.count(slot)) continue;
    const double Rm = static_cast<double>(b.R_eos);
    for (double Tr : {0.8, 1.0}) {
      const double correlation =
          0.083 - 0.422 / std::pow(Tr, 1.6) + b.omega * (0.139 - 0.172 / std::pow(Tr, 4.2));
      const double reduced = Bv(Tr * b.T_c) * 1000 * b.p_c / (Rm * b.T_c);
      EXPECT_NEAR(reduced / correlation, 1, 0.2) << "slot " << slot << " Tr " << Tr;
    }
  }
}

// At the critical point an equation constrained there has p = p_c and
// vanishing first and second density derivatives of p. Not constrained at
// the critical point of their sources: the 1993 ammonia equation (slot 10),
// the short technical equations (24, 28) and the pseudo-pure blend
// equations (32-35).
TEST_F(HelmholtzProperties, CriticalPoint) {
  const std::set<int> constrained = {3, 17, 20, 30, 37, 40, 41, 43, 44, 45, 46};
  std::ifstream in(std::string(TVK_SOURCE_DIR) +
                   "/tests/libraries/two_phase/data/helmholtz_check_values.txt");
  int checked = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind != "critical") continue;
    int slot;
    double Tc, pc, rhoc;
    words >> slot >> Tc >> pc >> rhoc;
    if (!constrained.count(slot)) continue;
    int block = BlockOf(slot);
    double rho = rhoc * static_cast<double>(B(block).molar_mass), T = Tc;
    const double RT = R(block) * T;
    const double h = 1e-4 * rho;
    auto p = [&](double r) { return helmholtz_pressure_(&r, &T, &slot, &block); };
    auto dpdrho = [&](double r) { return -helmholtz_dpdv_(&r, &T, &slot, &block) / (r * r); };
    SCOPED_TRACE(slot);
    EXPECT_NEAR(p(rho) / pc, 1, 0.002);
    EXPECT_LT(std::fabs(dpdrho(rho)) / RT, 1e-3);
    EXPECT_LT(std::fabs((dpdrho(rho + h) - dpdrho(rho - h)) / (2 * h)) * rho / RT, 1e-3);
    ++checked;
  }
  EXPECT_EQ(checked, int(constrained.size()));
}

// Equations of one fluid give the same compressibility factor in gas and
// supercritical states away from the critical point.
TEST_F(HelmholtzProperties, EquationsOfOneFluidAgree) {
  const double states[][2] = {{0.9, 0.02}, {1.1, 0.1}, {1.2, 0.2}, {1.3, 0.3}};
  for (const auto &g : kOneFluidGroups) {
    std::vector<int> blocks;
    for (int slot : g.slots) blocks.push_back(BlockOf(slot));
    const tpf_props_block &ref = B(blocks[0]);
    for (const auto &st : states) {
      double T = st[0] * ref.T_c;
      double rho = st[1] * ref.rho_c * static_cast<double>(ref.molar_mass);
      double Z0 = 0;
      for (size_t i = 0; i < g.slots.size(); ++i) {
        int slot = g.slots[i], block = blocks[i];
        const double Z = helmholtz_pressure_(&rho, &T, &slot, &block) / (rho * R(block) * T);
        if (i == 0) Z0 = Z;
        EXPECT_NEAR(Z / Z0, 1, g.tolerance) << "slots " << g.slots[0] << "/" << slot << " at T/Tc "
                                            << st[0] << " rho/rhoc " << st[1];
      }
    }
  }
}

TEST_F(HelmholtzProperties, IdentitiesAtEveryState) {
  for (int slot : {3, 11, 22, 37, 41, 45}) {
    int block = BlockOf(slot);
    const tpf_props_block &b = B(block);
    for (double tr : {0.7, 1.1, 1.6})
      for (double dr : {0.01, 0.8, 2.5}) {
        double T = tr * b.T_c, rho = dr * b.rho_c * static_cast<double>(b.molar_mass);
        const double p = helmholtz_pressure_(&rho, &T, &slot, &block);
        const double u = helmholtz_u_(&rho, &T, &slot, &block);
        EXPECT_EQ(helmholtz_cv_(&rho, &T, &slot, &block), helmholtz_dudt_(&rho, &T, &slot, &block));
        EXPECT_NEAR(helmholtz_h_(&rho, &T, &slot, &block) - u, p / rho,
                    1e-12 * (std::fabs(u) + std::fabs(p / rho)));
        // g = f + p/rho - R T (the residual parts)
        EXPECT_NEAR(helmholtz_g_(&rho, &T, &slot, &block),
                    helmholtz_f_(&rho, &T, &slot, &block) + p / rho - R(block) * T,
                    1e-10 * R(block) * T * (1 + std::fabs(p / (rho * R(block) * T))));
        EXPECT_NEAR(helmholtz_dudv_(&rho, &T, &slot, &block),
                    T * helmholtz_dpdt_(&rho, &T, &slot, &block) - p, 1e-9 * (std::fabs(p) + 1));
      }
  }
}

TEST_F(HelmholtzProperties, CharacteristicPoints) {
  int block = BlockOf(3);  // R134a on the equation of slot 3
  double p, v, T;
  helmholtz_critxy_(&p, &v, &T, &block);
  EXPECT_DOUBLE_EQ(v, 1 / (5.017053 * 102.032));
  EXPECT_EQ(p, 1000 * B(block).p_c);
  EXPECT_EQ(T, B(block).T_c);
  helmholtz_tripxy_(&p, &v, &T, &block);
  EXPECT_EQ(T, B(block).T_t);
  EXPECT_EQ(p, 1000 * B(block).p_t);
  helmholtz_max_(&p, &v, &T, &block);
  EXPECT_EQ(T, B(block).T_max_eos);
  EXPECT_DOUBLE_EQ(v, 1 / (B(block).rho_max_eos * static_cast<double>(B(block).molar_mass)));
}

// The shape factors of slot 22 on its R236ea block: derivatives against
// central differences, trailing outputs zero; base_ecs_ gives the values of
// the general mapping.
TEST_F(HelmholtzProperties, ShapeFactorsAndTheValueMapping) {
  int block = BlockOf(22), slot = 22;
  double rho = 800, T = 330;
  double f[6], h[6];
  FJ_(&rho, &T, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &slot, &block);
  HJ_(&rho, &T, &h[0], &h[1], &h[2], &h[3], &h[4], &h[5], &slot, &block);
  EXPECT_EQ(f[4], 0.0);
  EXPECT_EQ(f[5], 0.0);
  EXPECT_EQ(h[3], 0.0);
  EXPECT_EQ(h[4], 0.0);
  EXPECT_EQ(h[5], 0.0);
  auto fj = [&](double r, double t, int k) {
    double o[6];
    FJ_(&r, &t, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &slot, &block);
    return o[k];
  };
  auto hj = [&](double r, double t, int k) {
    double o[6];
    HJ_(&r, &t, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &slot, &block);
    return o[k];
  };
  const double hT = 1e-3, hR = 1e-2;
  EXPECT_NEAR(f[1], (fj(rho, T + hT, 0) - fj(rho, T - hT, 0)) / (2 * hT), 1e-8);
  EXPECT_NEAR(f[2], (fj(rho, T + hT, 1) - fj(rho, T - hT, 1)) / (2 * hT), 1e-9);
  EXPECT_NEAR(f[3], (fj(rho + hR, T, 0) - fj(rho - hR, T, 0)) / (2 * hR), 1e-9);
  EXPECT_NEAR(h[1], (hj(rho, T + hT, 0) - hj(rho, T - hT, 0)) / (2 * hT), 1e-8);
  EXPECT_NEAR(h[2], (hj(rho, T + hT, 1) - hj(rho, T - hT, 1)) / (2 * hT), 1e-9);
  double g[16], delta0, tau0;
  base_change_general_(&rho, &T, &g[0], &g[1], &g[2], &g[3], &g[4], &g[5], &g[6], &g[7], &g[8],
                       &g[9], &g[10], &g[11], &g[12], &g[13], &g[14], &g[15], &slot, &block);
  base_ecs_(&rho, &T, &delta0, &tau0, &slot, &block);
  EXPECT_EQ(delta0, g[0]);
  EXPECT_EQ(tau0, g[1]);
}

TEST_F(HelmholtzProperties, SlotWithoutEquationOnABlock) {
  int block = BlockOf(3);
  double rho = 100, T = 300;
  for (int slot : {36, 47}) {
    ClearCaptured();
    TVK_EXPECT_EXIT_CODE(helmholtz_pressure_(&rho, &T, &slot, &block), 1);
    EXPECT_NE(Err().find("helmholtz_pressure_: Helmholtz equation slot " + std::to_string(slot) +
                         " holds no equation of state"),
              std::string::npos)
        << Err();
  }
}

}  // namespace
}  // namespace tvktest
