// Registration from characteristic data and the shared settings.
#include <cmath>
#include <string>

#include "tests/libraries/thermal_hydraulic/th_test_support.h"

namespace {

using thtest::ExitCodeOf;
using thtest::FluidTest;
using thtest::SyntheticVector;

using thtest::Fluid;

// Pairs each of the 71 entries with its destination through a member pointer, so an entry stored
// in the wrong field or with the wrong factor is reported by its number.
TEST_F(FluidTest, EveryEntryOfTheVectorLandsInItsFieldScaled) {
  const std::array<double, 71> d = SyntheticVector(20.0);
  thtest::RegisterSynthetic(1);
  const th_fluid *f = Fluid(1);
  // Volume, heat capacity and conductivity coefficients are given relative to these three values,
  // and the record holds them multiplied out. Viscosity coefficients are stored as given.
  const double vs0 = d[4], cp0 = d[6], lam0 = d[7];
  // Entries 2 and 3 each fill three fields: the general definition point and the separate copies
  // for the volume law and the heat capacity. Entry 59 is a percentage, hence its factor of 0.01.
  struct Case {
    int entry;
    double th_fluid::*field;
    double scale;
  } cases[] = {
      {0, &th_fluid::ambt, 1},       {1, &th_fluid::degree, 1},      {2, &th_fluid::p0, 1},
      {2, &th_fluid::p0eos, 1},      {2, &th_fluid::p0cporcs, 1},    {3, &th_fluid::t0, 1},
      {3, &th_fluid::t0eos, 1},      {3, &th_fluid::t0cporcs, 1},    {4, &th_fluid::vs0, 1},
      {5, &th_fluid::mu0, 1},        {6, &th_fluid::cp0, 1},         {7, &th_fluid::lam0, 1},
      {8, &th_fluid::pmin, 1},       {9, &th_fluid::pmax, 1},        {10, &th_fluid::tmin, 1},
      {11, &th_fluid::tmax, 1},      {12, &th_fluid::vst, vs0},      {13, &th_fluid::vst2, vs0},
      {14, &th_fluid::vsp, vs0},     {15, &th_fluid::vspt, vs0},     {16, &th_fluid::vsp2, vs0},
      {17, &th_fluid::mut, 1},       {18, &th_fluid::mut2, 1},       {19, &th_fluid::mup, 1},
      {20, &th_fluid::cpt, cp0},     {21, &th_fluid::cpt2, cp0},     {22, &th_fluid::cppt, cp0},
      {23, &th_fluid::cpp, cp0},     {24, &th_fluid::lamt, lam0},    {25, &th_fluid::lamt2, lam0},
      {26, &th_fluid::vsp2t, vs0},   {27, &th_fluid::vsp2t2, vs0},   {28, &th_fluid::vspt2, vs0},
      {29, &th_fluid::vsp3, vs0},    {30, &th_fluid::vsp3t, vs0},    {31, &th_fluid::vsp3t2, vs0},
      {32, &th_fluid::mupt, 1},      {33, &th_fluid::mup2, 1},       {34, &th_fluid::mup2t, 1},
      {35, &th_fluid::mup2t2, 1},    {36, &th_fluid::mupt2, 1},      {37, &th_fluid::mup3, 1},
      {38, &th_fluid::mup3t, 1},     {39, &th_fluid::mup3t2, 1},     {40, &th_fluid::mut3, 1},
      {41, &th_fluid::mupt3, 1},     {42, &th_fluid::mup2t3, 1},     {43, &th_fluid::mup3t3, 1},
      {44, &th_fluid::lamp, lam0},   {45, &th_fluid::lampt, lam0},   {46, &th_fluid::lamp2, lam0},
      {47, &th_fluid::lamp2t, lam0}, {48, &th_fluid::lamp2t2, lam0}, {49, &th_fluid::lampt2, lam0},
      {50, &th_fluid::lamp3, lam0},  {51, &th_fluid::lamp3t, lam0},  {52, &th_fluid::lamp3t2, lam0},
      {53, &th_fluid::cpp2, cp0},    {54, &th_fluid::cpp2t, cp0},    {55, &th_fluid::cpp3, cp0},
      {56, &th_fluid::cpp3t, cp0},   {57, &th_fluid::cpp4, cp0},     {58, &th_fluid::cpp4t, cp0},
      {59, &th_fluid::xair, 0.01},   {60, &th_fluid::gamma, 1},      {61, &th_fluid::muair, 1},
      {62, &th_fluid::pvaph, 1},     {63, &th_fluid::pvapl, 1},      {64, &th_fluid::muvap, 1},
      {65, &th_fluid::mvap, 1},      {66, &th_fluid::rhoair, 1},     {67, &th_fluid::cpair, 1},
      {68, &th_fluid::cpvap, 1},     {69, &th_fluid::lambdaair, 1},  {70, &th_fluid::lambdavap, 1},
  };
  for (const Case &c : cases) {
    const double expected = c.scale == 1 ? d[c.entry] : d[c.entry] * c.scale;
    EXPECT_EQ(f->*c.field, expected) << "entry " << c.entry;
  }
  EXPECT_EQ(f->rgamma, 1.0 / d[60]);
  // Ideal gas density at 0 degC, p * M / (R * T); the 0.001 turns g/mol into kg/mol.
  EXPECT_DOUBLE_EQ(f->rhovap, d[62] * d[65] * 0.001 / (8.3145107 * 273.15));
  EXPECT_STREQ(f->name, "synthetic");
  // The reference density: the volume law at (101300 Pa, 0 degC), and the
  // gas mass fraction of the reference gas volume content.
  const double dp = 101300.0 - d[2], dT = 0.0 - d[3];
  double v = vs0;
  // Indexed by the power of dT, 0 to 2, the highest that occurs in the volume law.
  const double dTterm[] = {1.0, dT, dT * dT};
  // Each pair holds the power of dp, then that of dT, and runs in step with the entries array
  // below. For k = 7 the pair {1, 2} belongs to entry 28, vspt2, so the term is vspt2 * dp * dT^2.
  // A change in the order of one array needs the same change in the other.
  const int powers[11][2] = {{0, 1}, {0, 2}, {1, 0}, {1, 1}, {2, 0}, {2, 1},
                             {2, 2}, {1, 2}, {3, 0}, {3, 1}, {3, 2}};
  const int entries[11] = {12, 13, 14, 15, 16, 26, 27, 28, 29, 30, 31};
  for (int k = 0; k < 11; ++k)
    v += d[entries[k]] * vs0 * std::pow(dp, powers[k][0]) * dTterm[powers[k][1]];
  // The tolerance is relative, 1e-12 of the density, because the terms may be summed here in
  // another order than in the library.
  EXPECT_NEAR(f->rhoref, 1.0 / v, 1e-12 / v);
  const double xair = d[59] * 0.01;
  // Turns a volume fraction into a mass fraction: the gas mass over the mass of gas and liquid
  // together. For example, 1 % of gas at 1.2 kg/m3 in a liquid at 850 kg/m3 gives 0.012 / (841.5 +
  // 0.012), about 1.43e-5.
  EXPECT_NEAR(f->xmair, xair * d[66] / ((1 - xair) * f->rhoref + xair * d[66]), 1e-15);
  // Flags lowered again.
  EXPECT_EQ(get_thh_props()->no_test, 0);
  EXPECT_EQ(get_thh_props()->no_pvap_reset, 0);
  EXPECT_EQ(f->init_rhoref, 0);
}

TEST_F(FluidTest, EnthalpyCoefficientsFollowTheVolumeLaw) {
  // dh/dp = v - T dv/dT written as a polynomial: check each coefficient.
  thtest::RegisterSynthetic(1);
  thtest::RegisterSynthetic(2, 2.0);
  // Two fluids are checked because the degree changes which coefficients take part: 2 has its own
  // rule for vsp2t.
  for (int index : {1, 2}) {
    const th_fluid *f = Fluid(index);
    // The volume law uses dT, but T in the derivative is absolute, so T = dT + K with K the
    // definition temperature in kelvin.
    const double K = f->t0eos + 273.15;
    // A law of degree 2 leaves the vsp2t term out of the enthalpy, whatever value the field holds.
    const double vsp2t = f->degree == 2.0 ? 0.0 : f->vsp2t;
    // Take the volume term vspt2 * dp * dT^2. Then v - T dv/dT gives vspt2 * dp * (-dT^2 - 2 * K *
    // dT), and integrating over dp yields -K * vspt2 for hp2t and -vspt2 / 2 for hp2t2. The first
    // three rows come from integrating the heat capacity over dT instead.
    const double expected[][2] = {{f->ht, f->cp0},
                                  {f->ht2, f->cpt / 2},
                                  {f->ht3, f->cpt2 / 3},
                                  {f->hp, f->vs0 - f->vst * K},
                                  {f->hpt, -2 * K * f->vst2},
                                  {f->hpt2, -f->vst2},
                                  {f->hp2, (f->vsp - f->vspt * K) / 2},
                                  {f->hp2t, -K * f->vspt2},
                                  {f->hp2t2, -f->vspt2 / 2},
                                  {f->hp3, (f->vsp2 - vsp2t * K) / 3},
                                  {f->hp3t, -2 * K * f->vsp2t2 / 3},
                                  {f->hp3t2, -f->vsp2t2 / 3},
                                  {f->hp4, (f->vsp3 - f->vsp3t * K) / 4},
                                  {f->hp4t, -K * f->vsp3t2 / 2},
                                  {f->hp4t2, -f->vsp3t2 / 4}};
    int k = 0;
    for (const auto &e : expected) EXPECT_DOUBLE_EQ(e[0], e[1]) << index << " term " << k++;
  }
}

TEST_F(FluidTest, Degree200KeepsTheLawsAndOtherDegreesAreRefused) {
  std::array<double, 71> d = SyntheticVector(200.0);
  RegisterThFluidProp_(d.data(), "gas only", 1, 0);
  const th_fluid *f = Fluid(1);
  EXPECT_EQ(f->ambt, d[0]);
  // With degree 200 the liquid coefficients of the vector are not taken over. Everything derived
  // from them, down to the reference density and the gas mass fraction, stays at zero, while the
  // ambient temperature and the gas and vapour data are stored.
  EXPECT_EQ(f->vs0, 0.0);
  EXPECT_EQ(f->p0, 0.0);
  EXPECT_EQ(f->ht, 0.0);
  EXPECT_EQ(f->rhoref, 0.0);
  EXPECT_EQ(f->xmair, 0.0);
  EXPECT_EQ(f->xair, d[59] * 0.01);
  EXPECT_EQ(f->lambdavap, d[70]);

  d = SyntheticVector(20.5);
  EXPECT_EQ(ExitCodeOf([&] { RegisterThFluidProp_(d.data(), "x", 2, 0); }), 1);
  EXPECT_NE(Err().find("The file parameter in submodel TFFDx instance 2\nis not a fluid "
                       "characteristic file."),
            std::string::npos);
  ClearCaptured();
  // Back to an accepted degree, so that the next refusal can only come from the cavitation model
  // number 4.
  d = SyntheticVector(20.0);
  EXPECT_EQ(ExitCodeOf([&] { RegisterThFluidProp_(d.data(), "x", 3, 4); }), 1);
  EXPECT_NE(Err().find("cavitation and aeration model 4"), std::string::npos);
}

// Nodes hold a pointer to their fluid's record. Whenever the fluid array is reallocated, by a
// registration or by thCreateFluidProp alone, those pointers have to be set again.
TEST_F(FluidTest, RegistrationRefreshesTheNodesOfAMovedArray) {
  thtest::RegisterSynthetic(1);
  double p = 2e5, T = 30.0, xg = 0, xu = 0, id = -1;
  int fi = 1, kind = 2, expected = -1, xuinit = 1, status = 0;
  tfregisternode2f_(&p, &T, &xg, &xu, &fi, &kind, &id, &expected, &xuinit, &status);
  ASSERT_EQ(status, 0);
  // Growing the array to index 9 moves it; every node follows (ASan would
  // report a read of the freed array otherwise).
  EXPECT_EQ(thtest::RegisterSynthetic(9), 9);
  thh_node *node = tfgetnode_(&id);
  EXPECT_EQ(node->fluid, Fluid(1));
  thCreateFluidProp(20);
  EXPECT_EQ(tfgetnode_(&id)->fluid, Fluid(1));
  // Evaluating the density reads the fluid through the node's pointer, so this exercises the
  // refreshed address as well as comparing it.
  EXPECT_GT(tfrhoid_(&id), 0.0);
}

TEST_F(FluidTest, TemperatureSettings) {
  thCreateFluidProp(1);
  int one = 1;
  // The rows build on each other, as a refused value leaves what the previous row stored: modes 0
  // and 4 keep mode 3 and init 1. In the last row the mode is valid and is stored although init 3
  // is refused, so a result of 2 does not mean that nothing changed.
  struct Case {
    int mode, init, result, storedMode, storedInit;
  } cases[] = {{2, 2, 0, 2, 2}, {3, 1, 0, 3, 1}, {0, 1, 2, 3, 1}, {4, 1, 2, 3, 1}, {1, 3, 2, 1, 1}};
  for (const Case &c : cases) {
    double ambt = 17.0;
    int mode = c.mode, init = c.init;
    EXPECT_EQ(initializeTHH2Parameters_(&ambt, &mode, &init, &one), c.result) << c.mode;
    EXPECT_EQ(Fluid(1)->thh_mode, c.storedMode);
    EXPECT_EQ(Fluid(1)->inittemp, c.storedInit);
    EXPECT_EQ(Fluid(1)->ambt, 17.0);
  }
  EXPECT_NE(Err().find("Wrong value used to set thh_mode in th_fluid structure of "
                       "thermal-hydraulic fluid # 1.\n"),
            std::string::npos);
  EXPECT_NE(Err().find("expected value is 1 or 2."), std::string::npos);
  // A global initialisation in a continuation run warns (result 1).
  ValidateRuntype(8 + 1);
  ClearCaptured();
  int mode = 2, init = 1;
  EXPECT_EQ(tfsetmode_(&one, &mode), 0);
  EXPECT_EQ(tfsetinittemp_(&one, &init), 1);
  EXPECT_NE(Err().find("Prefer local temperature initialization instead."), std::string::npos);
  // The warning depends on the mode as well as the run type: the same call that returned 1 in mode
  // 2 returns 0 in mode 1.
  mode = 1;
  tfsetmode_(&one, &mode);
  EXPECT_EQ(tfsetinittemp_(&one, &init), 0);
}

TEST_F(FluidTest, AerationDynamicsSettings) {
  thtest::RegisterSynthetic(1);  // scavtype 0
  // The call returns the start of the array. Fluid 1 already exists, so element 1 is fluid 2.
  thCreateFluidProp(2)[1].scavtype = 1;
  int one = 1, two = 2;
  double tau = 0.01, bad = 0.0;
  int aeropt = 3;
  ClearCaptured();
  // Without a cavitation model (scavtype 0), option 3 is not refused: the call succeeds, falls
  // back to option 1 and says so. With scavtype 1 the same request is refused with 2.
  EXPECT_EQ(tfsetaerdyn_(&aeropt, &tau, &tau, &one), 0);
  EXPECT_EQ(Fluid(1)->aeropt, 1);
  EXPECT_NE(Err().find("currently set to \"gas transport and dynamics\" for thermal-hydraulic "
                       "fluid # 1."),
            std::string::npos);
  EXPECT_NE(Err().find("has been reset to \"constant gas content\""), std::string::npos);
  // Refused values leave aeropt unchanged.
  aeropt = 2;
  // Option 2 is set first so that the refusals below have a value, different from the default and
  // from those requested, that must survive.
  EXPECT_EQ(tfsetaerdyn_(&aeropt, &tau, &tau, &two), 0);
  aeropt = 3;
  EXPECT_EQ(tfsetaerdyn_(&aeropt, &tau, &tau, &two), 2);
  EXPECT_NE(Err().find("not possible to select gas transport and dynamics with diesel"),
            std::string::npos);
  EXPECT_EQ(Fluid(2)->aeropt, 2);
  aeropt = 1;
  // Only the first time constant is zero here; one bad constant is enough to refuse the whole
  // setting.
  EXPECT_EQ(tfsetaerdyn_(&aeropt, &bad, &tau, &two), 2);
  EXPECT_NE(Err().find("time constants must be positive"), std::string::npos);
  EXPECT_EQ(Fluid(2)->aeropt, 2);
  aeropt = 7;
  EXPECT_EQ(tfsetaerdyn_(&aeropt, &tau, &tau, &two), 2);
  EXPECT_EQ(Fluid(2)->aeropt, 2);
  // Only fluids 1 and 2 have been created, so index 5 has no record.
  int missing = 5;
  EXPECT_EQ(tfsetaerdyn_(&aeropt, &tau, &tau, &missing), 2);
  EXPECT_NE(Err().find("Impossible to retrieve thermal-hydraulic fluid # 5"), std::string::npos);
}

TEST_F(FluidTest, SolubilityAndDynamicsExpressions) {
  // The array begins at the lowest index created so far. With no fluid 1 yet, element 0 is fluid
  // 2; creating fluid 1 afterwards puts a record in front of it. The records pointer must not be
  // used after that, which is why fluids are fetched again by index.
  th_fluid *records = thCreateFluidProp(2);
  records[0].scavtype = 3;
  records[0].aeropt = 2;
  thCreateFluidProp(1);
  th_fluid *f = Fluid(1);
  f->scavtype = 2;
  f->aeropt = 3;
  int one = 1, two = 2, option = 2;
  double solubility = 0.02, none = 0.0;
  // A solubility law needs a positive solubility and reference density.
  EXPECT_EQ(tfsetsolubility_(&option, &solubility, &one), 2);
  EXPECT_NE(Err().find("A solubility law needs a positive solubility"), std::string::npos);
  // The solubility alone was not enough in the call above; with a density set, the next call fails
  // only because its solubility is zero.
  f->rhoref = 998.0;
  EXPECT_EQ(tfsetsolubility_(&option, &none, &one), 2);
  EXPECT_EQ(f->solubility_opt, 1);
  EXPECT_EQ(tfsetsolubility_(&option, &solubility, &one), 0);
  EXPECT_EQ(f->solubility_opt, 2);
  // With scavtype 3 the call succeeds and stores the solubility, but the option stays at 1, so the
  // law is not switched on. The reference density is not required in this case.
  EXPECT_EQ(tfsetsolubility_(&option, &solubility, &two), 0);
  EXPECT_EQ(Fluid(2)->solubility_opt, 1);  // scavtype 3
  EXPECT_EQ(Fluid(2)->solubility, 0.02);

  EXPECT_EQ(tfsetdynaeradiss_(&option, "(xueq - xu) * 100", "(xueq - xu) * p / psat", &one), 0);
  EXPECT_EQ(f->dyn_opt, 2);
  ASSERT_GE(f->dynaera_ind, 0);
  ASSERT_GE(f->dyndiss_ind, 0);
  // The first four arguments are p, psat, xu and xueq, in that order. The dissolution expression
  // then gives (0.3 - 0.1) * 2 / 4 = 0.1.
  double args[5] = {2.0, 4.0, 0.1, 0.3, 20.0}, value = 0.0;
  int handle = f->dyndiss_ind;
  ASSERT_EQ(expeval_(&handle, args, &value), 1);
  EXPECT_DOUBLE_EQ(value, 0.2 * 2.0 / 4.0);
  // The stored texts may be passed again.
  EXPECT_EQ(tfsetdynaeradiss_(&option, f->dynaera_str, f->dyndiss_str, &one), 0);
  EXPECT_STREQ(f->dynaera_str, "(xueq - xu) * 100");
  // The expression lacks its right operand and cannot be compiled; the message quotes it in full.
  EXPECT_EQ(tfsetdynaeradiss_(&option, "xu +", "1", &one), 2);
  EXPECT_NE(Err().find("Cannot interpret expression 'xu +' for thermal-hydraulic fluid # 1."),
            std::string::npos);
  // Option 1 returns the fluid to the built-in dynamics, whatever expressions are passed along.
  option = 1;
  EXPECT_EQ(tfsetdynaeradiss_(&option, "1", "1", &one), 0);
  EXPECT_EQ(f->dyn_opt, 1);
}

TEST_F(FluidTest, CavitationModelSettingsOfAUserFluid) {
  // Marks fluid 1 as user defined before the settings are made, since the reference density is
  // then taken from the user's density function.
  tfsetuserd_(1);
  int one = 1, scav = 0, aeropt = 1;
  double xair = 5.0, gamma = 1.4, muair = 1.8e-5, pvaph = 3000, pvapl = 2000, muvap = 1e-5,
         mvap = 18.0, rhoair = 1.2, cpair = 1000, cpvap = 1900, lair = 0.026, lvap = 0.018,
         tau = 0.01;
  EXPECT_EQ(initializeCavitationAerationModel_(&scav, &xair, &gamma, &muair, &pvaph, &pvapl, &muvap,
                                               &mvap, &rhoair, &cpair, &cpvap, &lair, &lvap, "", "",
                                               &aeropt, &tau, &tau, &one),
            0);
  const th_fluid *f = Fluid(1);
  EXPECT_EQ(f->xair, 0.0);  // no gas without a cavitation model
  EXPECT_EQ(f->rgamma, 1.0 / 1.4);
  // The molar mass of 18 g/mol enters as 0.018 kg/mol, with the higher of the two vapour
  // pressures.
  EXPECT_DOUBLE_EQ(f->rhovap, 3000 * 0.018 / (8.3145107 * 273.15));
  EXPECT_EQ(f->rhoref, 1.0);  // the library's user-defined density function
  // An unknown model is refused with 2, and the scavtype of 0 set by the first call stays in
  // place.
  scav = 7;
  EXPECT_EQ(initializeCavitationAerationModel_(&scav, &xair, &gamma, &muair, &pvaph, &pvapl, &muvap,
                                               &mvap, &rhoair, &cpair, &cpvap, &lair, &lvap, "", "",
                                               &aeropt, &tau, &tau, &one),
            2);
  EXPECT_EQ(f->scavtype, 0);
}

// The law is fitted through two temperature and viscosity pairs, so evaluating it at either
// temperature must return the viscosity that was put in.
TEST_F(FluidTest, DinViscosityGivesBackItsTwoPoints) {
  thtest::RegisterSynthetic(1);
  int one = 1;
  double T1 = 40.0, nu1 = 46e-6, T2 = 100.0, nu2 = 6.8e-6, c = 0.7;
  ASSERT_EQ(initializeDINViscosity_(&T1, &nu1, &T2, &nu2, &c, &one), 0);
  EXPECT_EQ(Fluid(1)->viscdata, 3);
  double p = 101300.0;
  for (auto [T, nu] : {std::pair{T1, nu1}, std::pair{T2, nu2}}) {
    double t = T;
    EXPECT_NEAR(tfnupti_(&p, &t, &one), nu, 1e-12 * nu) << T;
  }
  // Refused data leave the law as it was.
  struct Case {
    double T1, nu1, T2, nu2, c;
  } bad[] = {{40, 46e-6, 40, 6.8e-6, 0.7},
             {-280, 46e-6, 100, 6.8e-6, 0.7},
             {40, 46e-6, 100, 0.2e-6, 0.7},
             {40, 46e-6, 100, 6.8e-6, -46.5}};
  for (Case b : bad) {
    EXPECT_EQ(initializeDINViscosity_(&b.T1, &b.nu1, &b.T2, &b.nu2, &b.c, &one), 2);
    EXPECT_EQ(Fluid(1)->dinc, 0.7);
  }
  EXPECT_NE(Err().find("DIN viscosity data of thermal-hydraulic fluid # 1 are refused"),
            std::string::npos);
}

TEST_F(FluidTest, OffsetsMakeTheReferenceStateTheDatum) {
  thtest::RegisterSynthetic(1, 20.0, 0);
  int one = 1;
  double pref = 3e6, tref = 45.0, href = 12345.0, sref = 67.0;
  // The reference state has to be stored first, because both offset computations read it from the
  // fluid. Each offset is the amount that brings the polynomial to href or sref at that state.
  setReferenceState_(&pref, &tref, &href, &sref, &one);
  compute_enthalpy_offset_for_liquid_(&one);
  compute_entropy_offset_for_liquid_(&one);
  EXPECT_NEAR(tfhpti_(&pref, &tref, &one), href, 1e-9);
  EXPECT_NEAR(tfspti_(&pref, &tref, &one), sref, 1e-12);
  // At the definition point the polynomial enthalpy is the offset alone.
  double p0 = 2e5, t0 = 30.0;
  EXPECT_EQ(tfhpti_(&p0, &t0, &one), Fluid(1)->hoffset);
}

TEST_F(FluidTest, GasSaturationPressure) {
  thtest::RegisterSynthetic(1);
  th_fluid *f = Fluid(1);
  // A node outside the table, bound by tfnodeptix_ to the local variables. Later changes of xg
  // reach tfpsat_ through the pointer without binding again.
  thh_node node;
  double p = 2e5, T = 30.0, xg = 0.0, xu = 0.0;
  int one = 1;
  tfnodeptix_(&node, &p, &T, &one, &xg, &xu);
  EXPECT_EQ(tfpsat_(&node), 2.5e8);  // option 1: the fluid's psat
  f->solubility_opt = 2;
  f->solubility = 0.02;
  // Without gas only the vapour pressure remains. The result is capped at 1e10 Pa: at xg = 1 the
  // formula would divide by zero, at 1.5 it would turn negative, and at 0.9999999 the ratio xg /
  // (1 - xg) is about 1e7, which divided by the tiny k lies far above the cap.
  struct Case {
    double xg, psat;
  } cases[] = {{0.0, f->pvaph}, {1.0, 1e10}, {1.5, 1e10}, {0.9999999, 1e10}};
  for (const Case &c : cases) {
    xg = c.xg;
    EXPECT_EQ(tfpsat_(&node), c.psat) << c.xg;
  }
  xg = 1e-5;
  // Mass of gas that one kilogram of liquid dissolves per pascal, from a solubility given as a
  // volume ratio at 101300 Pa.
  const double k = 0.02 * f->rhoair / (f->rhoref * 101300.0);
  // The pressure at which all the gas is dissolved: gas mass per mass of liquid, xg / (1 - xg),
  // divided by k, plus the vapour pressure.
  EXPECT_DOUBLE_EQ(tfpsat_(&node), 1e-5 / ((1 - 1e-5) * k) + f->pvaph);
}

// Both polynomials fall from 1 at x = 0 to 0 at x = 1 and pass through 0.5 halfway, so they can
// blend two values without a step at either end.
TEST(SmoothingPolynomials, EndsMidpointAndSlopes) {
  using Poly = double (*)(double *);
  const std::pair<Poly, Poly> pairs[] = {{tfpolyorder9_, tfderivpolyorder9_},
                                         {tfpolyorder7_, tfderivpolyorder7_}};
  for (auto [poly, slope] : pairs) {
    double zero = 0.0, half = 0.5, one = 1.0;
    EXPECT_EQ(poly(&zero), 1.0);
    EXPECT_EQ(poly(&half), 0.5);
    EXPECT_EQ(poly(&one), 0.0);
    for (double x : {0.1, 0.3, 0.5, 0.77}) {
      auto f = [&](double y) { return poly(&y); };
      // The analytic slope is compared with a numerical derivative of the polynomial itself, so a
      // change to one function without its partner is noticed.
      EXPECT_NEAR(slope(&x), thtest::Derivative(f, x, 1e-5), 1e-8) << x;
    }
  }
}

}  // namespace
