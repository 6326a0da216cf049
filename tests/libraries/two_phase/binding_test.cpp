// Binding of a fluid instance: its set-up, the characteristic points it
// caches, the simple-fluid fallback, user fluids and their ideal-gas part.
#include <cmath>
#include <string>

#include "libraries/two_phase/ideal_gas_models.h"
#include "libraries/two_phase/tpf_routing.h"
#include "libraries/two_phase/tpf_saturation_setup.h"
#include "tests/libraries/two_phase/two_phase_fixture.h"

namespace {

class Binding : public tpftest::TwoPhaseTest {
 protected:
  int Bind(int k, int row) {
    int state = 1, flag = 0, library = 0;
    double a = 0, b = 300;
    return tpf_load_init2_(&row, &k, &a, &b, &state, &flag, &library);
  }
  // A user fluid of eos code `code` in row 41 and an instance of it.
  int UserInstance(int code) {
    EXPECT_EQ(tpf_add_user_fluid_(), 41);
    int block = 41, eos = code, number = 42, tag = 5, variant = 1;
    double M = 30, c = 0.0831447, pt = 100, Tt = 100, rhot = 900, pc = 4e6, Tc = 300, rhoc = 300,
           pmax = 5e7, Tmax = 600, rhomax = 1000, z = 0;
    init_props_user_(&block, &eos, &M, &c, &pt, &Tt, &rhot, &pc, &Tc, &rhoc, &pmax, &Tmax, &rhomax,
                     &z, &z, &z, &z, &z, &z, &z, &z, &z, &z, &z, &z, &z, &z, &z, &z, &z, &z, &z, &z,
                     &z, &z, &z, &z, &z, &z, &z, &z);
    return tpftvk_props_init_2_(&number, &tag, &variant, nullptr);
  }
};

TEST_F(Binding, CachesTheLimitsAndTheCriticalAndTriplePoints) {
  int k = Create(13, 2);  // R134a, slot 3
  ASSERT_EQ(Bind(k, 12), 0);
  const tpf_props_block &b = B(F(k).first_block);
  const tpf_fluid_record &f = F(k);
  const double M = double(b.molar_mass);
  EXPECT_EQ(f.p_crit, 1000 * 4059.28);
  EXPECT_DOUBLE_EQ(f.v_crit, 1 / (5.017053 * M));
  EXPECT_EQ(f.T_crit, 374.21);
  EXPECT_EQ(f.p_triple, 1000 * b.p_t);
  EXPECT_DOUBLE_EQ(f.v_triple, 1 / (b.rho_t * M));
  EXPECT_EQ(f.T_triple, 169.85);
  EXPECT_EQ(f.p_max, 1000 * b.p_max_eos);
  EXPECT_EQ(f.T_max, b.T_max_eos);
  EXPECT_DOUBLE_EQ(f.v_min, 1 / (b.rho_max_eos * M));
  EXPECT_DOUBLE_EQ(f.rho_max, b.rho_max_eos * M);
  EXPECT_EQ(f.validity_mode, 1);
  int kk = k;
  double M2 = 0;
  tpf_molar_mass_(&M2, &kk);
  EXPECT_EQ(M2, 102.032);
  // A code without a model has no points.
  B(F(k).first_block).eos_code = 4;
  double p = 1, v = 1, T = 1;
  tpf_crit_(&p, &v, &T, &kk);
  EXPECT_EQ(p + v + T, 0.0);
  tpf_molar_mass_(&M2, &kk);
  EXPECT_EQ(M2, 102.032);
}

TEST_F(Binding, TheSimpleFluidCodesGoToABlockOfNoKnownRowAndTheArgumentStays) {
  int k = Create(13, 2);
  tpf_props_block &b = B(F(k).first_block);
  b.row = 45;  // beyond the declared user rows (none)
  for (int i = 0; i < 10; ++i) b.sat_spline[i] = -7;
  int kk = k;
  ASSERT_EQ(tpf_fluidprops_init(&kk), 0);
  EXPECT_EQ(kk, k);
  EXPECT_EQ(b.eos_code, 2);
  EXPECT_EQ(b.cp_code, 0);
  EXPECT_EQ(b.mu_code, 3);
  EXPECT_EQ(b.lam_code, 4);
  EXPECT_EQ(b.sig_code, 3);
  EXPECT_EQ(b.eos_rank + b.cp_rank + b.mu_rank + b.lam_rank + b.sig_rank, 0);
  EXPECT_EQ(b.sat_spline[0], -7);  // no curves for a row beyond the built-in ones
  // Binding goes on to the simple fluid's limits and points.
  ASSERT_EQ(Bind(k, 12), 0);
  EXPECT_EQ(F(k).p_max, 1e6);
  EXPECT_EQ(F(k).T_max, 1007);
  EXPECT_EQ(F(k).v_min, 1.0 / 1200);
  EXPECT_EQ(F(k).p_crit, 3e7);
  EXPECT_EQ(F(k).T_crit, 600);
  EXPECT_EQ(F(k).T_triple, 173.15);
}

TEST_F(Binding, UserFluidsGetNoCurvesAndAnMbwrOneNeedsAnIdealGasModel) {
  // A user fluid of a Helmholtz-coded block binds without curves.
  int k = UserInstance(3);
  tpf_props_block &b = B(F(k).first_block);
  for (int i = 0; i < 10; ++i) b.sat_spline[i] = -7;
  ASSERT_EQ(Bind(k, 41), 0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(b.sat_spline[i], -7);
  EXPECT_EQ(F(k).T_crit, 300.0);
  EXPECT_DOUBLE_EQ(F(k).p_crit, 4e6);
}

TEST_F(Binding, AnMbwrUserFluidWithoutAnIdealGasModelIsRefused) {
  int k = UserInstance(1);
  tpf_props_block &b = B(F(k).first_block);
  struct Case {
    int cpCode, cpRank;
    bool accepted;
  };
  const Case cases[] = {{9, 0, false},  {0, 0, false},  {1, -1, false},
                        {1, 16, false}, {2, 11, false}, {3, 14, false},
                        {1, 6, true},   {2, 1, true},   {3, 4, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.cpCode) + "/" + std::to_string(c.cpRank));
    b.cp_code = c.cpCode;
    b.cp_rank = c.cpRank;
    int kk = k;
    ClearCaptured();
    if (c.accepted) {
      EXPECT_EQ(tpf_fluidprops_init(&kk), 0);
      EXPECT_EQ(Err(), "");
    } else {
      TVK_EXPECT_EXIT_CODE(tpf_fluidprops_init(&kk), 1);
      EXPECT_NE(Err().find("tpf_load_init2_: user fluid 42 of the MBWR equation has no ideal-gas "
                           "heat capacity"),
                std::string::npos);
    }
  }
}

TEST_F(Binding, TheIdealGasPartOfAUserFluidComesFromItsModelSlot) {
  int k = UserInstance(1);
  int block = F(k).first_block;
  tpf_props_block &b = B(block);
  b.eos_code = 4;  // no equation: the routed cv is the ideal part alone
  double T = 400, v = 0.1, rho = 10;
  int kk = k;
  struct Case {
    int code, slot;
    double (*cv)(double *, int *, int *);
    double (*u)(double *, int *, int *);
    double (*s)(double *, double *, int *, int *);
  };
  const Case cases[] = {{1, 0, young_cv_, young_u_, young_s_},
                        {2, 0, janaf_cv_, janaf_u_, janaf_s_},
                        {3, 2, cppoly_cv_, cppoly_u_, cppoly_s_}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    b.cp_code = c.code;
    b.cp_rank = c.slot;
    int slot = c.slot;
    EXPECT_EQ(tpf_cv_(&v, &T, &kk), c.cv(&T, &slot, &block));
    EXPECT_EQ(tpf_cv_ideal_(&T, &block), c.cv(&T, &slot, &block));
    EXPECT_EQ(tpf_u_(&v, &T, &kk), c.u(&T, &slot, &block));
    EXPECT_EQ(tpf_s_2_(&rho, &T, &kk), c.s(&rho, &T, &slot, &block));
  }
}

}  // namespace
