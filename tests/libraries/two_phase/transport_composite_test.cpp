// Composite viscosity and conductivity: published check values of the
// built-in slots, zero-density limits, the forms' own identities, user slots
// and their files, bad slots.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "tests/libraries/two_phase/transport_fixture.h"

namespace transporttest {
namespace {

enum Model { kViscosity, kConductivity };

double Evaluate(Model model, int block, double T, double rho) {
  tpf_props_block &b = PropsOf(block);
  int q = block;
  if (model == kViscosity) {
    int rank = b.mu_rank;
    return compo1_mu_(&T, &rho, &rank, &q);
  }
  int rank = b.lam_rank;
  return compo1_lam_(&T, &rho, &rank, &q);
}

// A published correlation behind a built-in slot. A value must match to
// one unit of its last printed digit, or within `rel` of the value where the
// library evaluates the state with another equation of state than the
// source did: a (T, p) state gets its density from the equation the data
// names for it (`tpRel`), a (T, rho) state the critical enhancement's
// properties (`rhoRel`). `enhancementEos`: the enhancement of a (T, rho)
// state is computed with another equation than the source's, so the value
// may differ by 1 % of the enhancement; states within 0.1 K of the
// critical temperature are then left out (the enhancement there follows the
// equation's own critical point).
struct Source {
  int number;
  Model model;
  const char *name;
  double tpRel, rhoRel;
  bool enhancementEos;
  const char *why;
};

const Source kSources[] = {
    {3, kViscosity, "Lemmon2004", 0, 0, false, ""},
    {3, kConductivity, "Lemmon2004", 0, 0, false, ""},
    {4, kViscosity, "Lemmon2004", 0, 0, false, ""},
    {4, kConductivity, "Lemmon2004", 0, 0, true, "oxygen's only equation is the MBWR of Younglove"},
    {5, kViscosity, "Fenghour1998", 0, 0, false, ""},
    {5, kConductivity, "Vesovic1990", 0.006, 0, false,
     "densities from the MBWR of Ely et al.; near the critical point the enhancement is the "
     "simplified crossover model with the fluid's parameters"},
    {8, kViscosity, "Fenghour1995", 0, 2e-5, false,
     "computed rows: the source's molar mass differs in the sixth digit"},
    {8, kConductivity, "Tufeu1984", 0, 2e-5, false,
     "computed rows: the source's molar mass differs in the sixth digit"},
    {28, kViscosity, "Holland1983", 0.007, 0, false,
     "densities from the short equation of Span and Wagner"},
    {28, kConductivity, "Holland1983", 0.007, 0, false,
     "densities from the short equation of Span and Wagner"},
    {29, kViscosity, "Friend1989", 0.003, 0, false, "densities from the MBWR of Younglove and Ely"},
    {29, kConductivity, "Friend1989", 0.012, 0, false,
     "densities from the MBWR of Younglove and Ely"},
    {37, kViscosity, "Arp1998", 0, 0, false, ""},
    {37, kConductivity, "Hands1981", 0.02, 0, false,
     "densities from the helium MBWR of McCarty and Arp, 0.04 K from its critical point"},
    {12, kViscosity, "Huber2006", 0.0006, 0, false,
     "the two transcriptions of the 400 K row differ by 0.04 %"},
    {30, kViscosity, "Vogel1998", 0.002, 0, false, "densities from the MBWR of Younglove and Ely"},
    {35, kViscosity, "Huber2004", 0, 0, false, ""},
    {35, kConductivity, "Huber2004", 0, 0, false, ""},
    {11, kViscosity, "Tanaka1996", 0, 0, false, ""},
    {21, kConductivity, "Perkins2011", 0.0002, 0, false, ""},
    {22, kConductivity, "Perkins2011", 0.0025, 0, false,
     "the source used another version of the equation of state"},
    {33, kConductivity, "Assael2013", 0, 0.003, false,
     "the source's enhancement takes the viscosity of another correlation"},
};

class CompositeTest : public TransportTest {};

TEST_F(CompositeTest, PublishedValues) {
  for (const Source &src : kSources) {
    const auto rows = CheckValues(src.number, src.model == kViscosity ? "mu" : "k", src.name);
    ASSERT_FALSE(rows.empty()) << src.number << " " << src.name;
    for (const CheckValue &c : rows) {
      const int block = BlockWithSlot(src.number, c.slot);
      const tpf_props_block &b = PropsOf(block);
      if (src.enhancementEos && std::fabs(c.T - b.T_c) < 0.1) continue;
      const double rho = c.rho >= 0 ? c.rho * double(b.molar_mass) : Eos::Density(block, c.T, c.p);
      ASSERT_GT(rho >= 0 ? 1 : 0, 0) << c.Describe();
      const double value = Evaluate(src.model, block, c.T, rho);
      double tol = std::max(c.step, (c.rho >= 0 ? src.rhoRel : src.tpRel) * c.value);
      if (src.enhancementEos) {
        double T = c.T, r = rho;
        int q = block;
        tol = std::max(tol, 0.01 * std::fabs(lam_crit_(&T, &r, &q)));
      }
      EXPECT_NEAR(value, c.value, tol) << c.Describe() << " " << src.why;
    }
  }
}

TEST_F(CompositeTest, ZeroDensityLimits) {
  const int block = NewBlock(3, 2);  // N2, Lennard-Jones values for the dilute terms
  for (double T : {150.0, 300.0, 600.0}) {
    for (int slot = 1; slot <= 15; ++slot) {
      const double r = visc_res1_(T, 0.0, slot);
      if (slot == 8) continue;  // ethylene: the whole viscosity
      if (slot == 9) {
        EXPECT_LE(std::fabs(r), 4e-5 * 1e-6) << slot;  // R123's form leaves a rounding rest
      } else {
        EXPECT_EQ(r, 0.0) << "viscosity slot " << slot << " T " << T;
      }
    }
    double t = T, zero = 0;
    for (int slot = 0; slot <= 21; ++slot) {
      int s = slot, b = block;
      const double r = thc_res1_(&t, &zero, &s, &b);
      if (slot == 8) {
        // Ethylene's residual carries the whole conductivity; its dilute term is 0.
        EXPECT_GT(r, 0.0);
        EXPECT_EQ(zero_dens_cal_(&t, &s, &b), 0.0);
      } else {
        EXPECT_EQ(r, 0.0) << "conductivity slot " << slot << " T " << T;
      }
    }
    // Helium and ethylene: their whole viscosity at zero density, finite and
    // positive, with a dilute term of 0.
    for (int slot : {0, 8}) {
      int s = slot, b = block;
      EXPECT_EQ(chapman_enskog1_(&t, &s, &b), 0.0);
      const double mu = compo1_mu_(&t, &zero, &s, &b);
      EXPECT_TRUE(std::isfinite(mu) && mu > 0) << slot;
    }
  }
}

// The initial-density coefficient of both forms against its power series.
TEST_F(CompositeTest, InitialDensityForms) {
  const double b1[9] = {-19.572881, 219.73999,  -1015.3226, 2471.0125,  -3375.1717,
                        2491.6597,  -787.26086, 14.085455,  -0.34664158};
  const double b5[13] = {-1.7999496, 46.692621,  -534.60794, 3360.4074,  -13019.164,
                         33414.23,   -58711.743, 71426.686,  -59834.012, 33652.741,
                         -12027.35,  2434.8205,  -208.07957};
  for (double T : {200.0, 300.0, 450.0}) {
    const double x = 299.363 / T, d = std::pow(x, 0.25);
    double sum = b1[7] * std::pow(x, 2.5) + b1[8] * std::pow(x, 5.5);
    for (int i = 0; i <= 6; ++i) sum += b1[i] * std::pow(d, i);
    EXPECT_NEAR(init_visc2_(T, 1), 0.0620984 * sum, 1e-12 * std::fabs(0.0620984 * sum) + 1e-15);
    const double s = std::sqrt(386.0 / T);
    double sum5 = 0;
    for (int i = 0; i <= 12; ++i) sum5 += b5[i] * std::pow(s, i);
    EXPECT_NEAR(init_visc1_(T, 5), 0.015570557 * sum5, 1e-9 * std::fabs(0.015570557 * sum5));
  }
}

// Helium: the two dilute forms blend between 100 and 110 K, so the viscosity
// is continuous there; Z stays at its 300 K value above 300 K; the density
// exponent is capped.
TEST_F(CompositeTest, HeliumForms) {
  const double rhom = 5.0;
  auto mu = [](double T, double r) { return 1e6 * visc_res1_(T, r, 0); };
  for (double edge : {100.0, 110.0, 300.0})
    EXPECT_NEAR(mu(edge - 1e-9, rhom), mu(edge + 1e-9, rhom), 1e-6) << edge;
  // At 105 K the second form enters by half.
  const double lower = mu(100.0, 0.0), upper = mu(110.0, 0.0);
  EXPECT_GT(mu(105.0, 0.0), std::min(lower, upper));
  EXPECT_LT(mu(105.0, 0.0), std::max(lower, upper));
  EXPECT_TRUE(std::isfinite(mu(4.0, 1e4)));
}

// Methane's conductivity factor F applies only below T_c and delta 1 and
// tends to 1 at T_c (slowly: its leading term goes with (1 - Tr)^0.354);
// R123's and R1233zd(E)'s residuals are one form.
TEST_F(CompositeTest, ResidualForms) {
  const int block = NewBlock(29);
  int s4 = 4, b = block;
  auto at = [&](double T, double rhom) { return thc_res1_(&T, &rhom, &s4, &b); };
  // delta >= 1: no factor, continuous through T_c.
  EXPECT_NEAR(at(190.551 - 1e-9, 12.0), at(190.551 + 1e-9, 12.0), 1e-12);
  // delta < 1: the factor's effect shrinks as T_c is approached.
  double previous = 1;
  for (double gap : {1e-2, 1e-4, 1e-6, 1e-8}) {
    const double jump = std::fabs(at(190.551 * (1 - gap), 5.0) / at(190.551, 5.0) - 1);
    EXPECT_LT(jump, previous) << gap;
    previous = jump;
  }
  EXPECT_LT(previous, 1e-3);
  int s10 = 10, s21 = 21;
  for (double tau : {0.8, 1.0, 1.6}) {
    for (double delta : {0.1, 1.0, 2.5}) {
      double T10 = 456.831 / tau, r10 = 3.596417 * delta;
      double T21 = 438.75 / tau, r21 = 3.6903789 * delta;
      EXPECT_NEAR(thc_res1_(&T10, &r10, &s10, &b), thc_res1_(&T21, &r21, &s21, &b),
                  1e-13 * std::fabs(thc_res1_(&T10, &r10, &s10, &b)));
    }
  }
}

// Xenon's residual carries its own enhancement: 0 where (dp/drho)_T <= 0,
// and inside the saturation dome the viscosity is the quality-weighted one.
namespace xenon {
double gDpDrho = 1e3;
bool gTwoPhase = false;
double dpdrho2(double *, double *, int *) { return gDpDrho; }
double dpdt2(double *, double *, int *) { return 5e4; }
double mu1pInstance(double *, double *, int *) { return 2e-5; }
void mu2p(double *, double *, double *, double *mv, double *ml, int *) {
  *mv = 1e-5;
  *ml = 8e-5;
}
void sat1t(double *, double *rho, double *rv, double *rl, double *p, double *x, int *) {
  *rv = gTwoPhase ? 0.5 * *rho : -1;
  *rl = gTwoPhase ? 2.0 * *rho : -1;
  *p = 1e6;
  *x = 0.25;
}
}  // namespace xenon

TEST_F(CompositeTest, XenonEnhancement) {
  CoreFunctions table = tvk::transport::CoreEntries();
  table.dpdrho2 = xenon::dpdrho2;
  table.dpdt2 = xenon::dpdt2;
  table.mu1pInstance = xenon::mu1pInstance;
  table.mu2p = xenon::mu2p;
  table.sat1t = xenon::sat1t;
  CoreOverride core(table);
  int block = NewBlock(3, 2), slot = 19;
  const double M = double(PropsOf(block).molar_mass);
  // Near the block's critical point, where the enhancement counts.
  double T = 1.02 * PropsOf(block).T_c, rhom = PropsOf(block).rho_c;
  auto lambda = [&](double dpdrho, bool twoPhase) {
    xenon::gDpDrho = dpdrho;
    xenon::gTwoPhase = twoPhase;
    return thc_res1_(&T, &rhom, &slot, &block);
  };
  const double background = lambda(-1.0, false);
  const double single = lambda(1e3, false) - background;
  const double dome = lambda(1e3, true) - background;
  EXPECT_GT(single, 1e-4 * background);
  // W is inversely proportional to the viscosity.
  const double rho = rhom * M;
  const double weighted = rho * (0.25 * 1e-5 / (0.5 * rho) + 0.75 * 8e-5 / (2.0 * rho));
  EXPECT_NEAR(dome / single, 2e-5 / weighted, 1e-12);
  // At zero density the enhancement tends to 0.
  double zero = 0;
  EXPECT_EQ(thc_res1_(&T, &zero, &slot, &block), 0.0);
}

TEST_F(CompositeTest, UserSlotsAreCounted) {
  struct Family {
    int (*add)();
    int first;
    const char *message;
  };
  const Family families[] = {
      {comp_mu_add_user_fluid_, 16,
       "\nReaching the maximum number of TPF Composite viscosity user fluids (10).\n"},
      {comp_lam_add_user_fluid_, 22, "\nReaching the maximum number of TPF user fluids (10).\n"},
      {young_lam_add_user_fluid_, 1,
       "\nReaching the maximum number of TPF Younglove thermal conductivity user fluids (10).\n"},
  };
  for (const Family &f : families) {
    for (int i = 0; i < 10; ++i) EXPECT_EQ(f.add(), f.first + i);
    ClearCaptured();
    EXPECT_EQ(f.add(), -1);
    EXPECT_EQ(Err(), f.message);
    EXPECT_EQ(f.add(), -1);  // the count stays at 10
  }
  EndRun();  // the end of the run clears the counts
  for (const Family &f : families) EXPECT_EQ(f.add(), f.first);
}

// A user viscosity slot set up with nitrogen's collision integral and no
// initial-density term has nitrogen's dilute viscosity; its residual
// expression of "temp" and "rho" is in micropascal seconds.
TEST_F(CompositeTest, UserViscosity) {
  WriteFile("omega.txt", "0.431\n-0.4623\n0.08406\n0.005341\n-0.00331\n");
  WriteFile("init.txt",
            "-19.572881\n219.73999\n-1015.3226\n2471.0125\n-3375.1717\n2491.6597\n"
            "-787.26086\n14.085455\n-0.34664158\n");
  WriteFile("residual.txt", "temp + 2*rho\n");
  int block = NewBlock(3, 2), slot = 16, form1 = 1, form0 = 0, form2 = 2;
  double Tred = 299.363, scale = 0.0620984;
  const std::string omega = Path("omega.txt"), init = Path("init.txt"), res = Path("residual.txt");
  ASSERT_EQ(comp_mu_user_init_(&slot, nullptr, nullptr, nullptr, nullptr, nullptr, &form0, &Tred,
                               &scale, &form1, nullptr, nullptr, nullptr, omega.c_str(),
                               init.c_str(), res.c_str(), nullptr, nullptr),
            0)
      << Err();
  double T = 250, rho = 100;
  int nitrogen = 6;
  const double rhom = rho / double(PropsOf(block).molar_mass);
  EXPECT_NEAR(compo1_mu_(&T, &rho, &slot, &block),
              chapman_enskog1_(&T, &nitrogen, &block) + (T + 2 * rhom) * 1e-6, 1e-18);
  // The initial-density form 2 with R134a's coefficients gives R134a's B.
  int slot17 = 17;
  ASSERT_EQ(comp_mu_user_init_(&slot17, nullptr, nullptr, nullptr, nullptr, nullptr, &form2, &Tred,
                               &scale, &form0, nullptr, nullptr, nullptr, nullptr, init.c_str(),
                               res.c_str(), nullptr, nullptr),
            0)
      << Err();
  EXPECT_EQ(init_visc2_(T, 17), init_visc2_(T, 1));
}

namespace callback {
int gArgument = 0;
double gValues[2] = {};
double Residual(int *argument, double *values) {
  gArgument = *argument;
  gValues[0] = values[0];
  gValues[1] = values[1];
  return 7.0;
}
}  // namespace callback

TEST_F(CompositeTest, UserCallbackAndUnsetSlot) {
  int block = NewBlock(3, 2), slot = 18, form0 = 0, argument = 42;
  double zero = 0;
  ASSERT_EQ(comp_mu_user_init_(&slot, nullptr, nullptr, nullptr, nullptr, nullptr, &form0, &zero,
                               &zero, &form0, nullptr, nullptr, nullptr, nullptr, nullptr, "",
                               callback::Residual, &argument),
            0);
  EXPECT_EQ(visc_res1_(300.0, 3.5, 18), 7e-6);
  EXPECT_EQ(callback::gArgument, 42);
  EXPECT_EQ(callback::gValues[0], 300.0);
  EXPECT_EQ(callback::gValues[1], 3.5);
  // A new run starts without user terms: evaluating the slot is refused.
  EndRun();
  ClearCaptured();
  TVK_EXPECT_EXIT_CODE(visc_res1_(300.0, 3.5, 18), 1);
  EXPECT_NE(Err().find("visc_res1_: user slot 18 has neither an expression nor a callback"),
            std::string::npos)
      << Err();
  (void)block;
}

// Refused set-ups: a message, -1 and the slot as it was.
TEST_F(CompositeTest, UserViscositySetUpRefusals) {
  WriteFile("omega5.txt", "0.431\n-0.4623\n0.08406\n0.005341\n-0.00331\n");
  WriteFile("omega4.txt", "0.431\n-0.4623\n0.08406\n0.005341\n");
  WriteFile("init12.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n");
  WriteFile("good.txt", "temp\n");
  WriteFile("bad.txt", "temp +* rho\n");
  WriteFile("long.txt", "temp" + std::string(2051, ' ') + "\n");     // 2055 characters
  WriteFile("longest.txt", "temp" + std::string(2050, ' ') + "\n");  // 2054 characters
  WriteFile("empty.txt", "");
  int block = NewBlock(3, 2), slot = 20;
  double zero = 0;
  auto setUp = [&](int s, int omegaForm, const std::string &omega, int initForm,
                   const std::string &init, const std::string &expression) {
    const std::string o = Path(omega), i = Path(init), e = Path(expression);
    return comp_mu_user_init_(&s, nullptr, nullptr, nullptr, nullptr, nullptr, &initForm, &zero,
                              &zero, &omegaForm, nullptr, nullptr, nullptr, o.c_str(), i.c_str(),
                              e.c_str(), nullptr, nullptr);
  };
  ASSERT_EQ(setUp(slot, 1, "omega5.txt", 0, "", "good.txt"), 0) << Err();
  double T = 300, rho = 50;
  const double before = compo1_mu_(&T, &rho, &slot, &block);
  const std::string notEnough4 = "Not enough coefficients (4) read in " + Path("omega4.txt") +
                                 ".\n5 coefficients are needed.\n ";
  const std::string notEnough12 = "Not enough coefficients (12) read in " + Path("init12.txt") +
                                  ".\n13 coefficients are needed.\n ";
  const std::string residual = "\nUnable to initialize expression for fluid residual viscosity.\n";
  struct Case {
    int slot, omegaForm;
    std::string omega;
    int initForm;
    std::string init, expression, message;
  };
  const Case cases[] = {
      {15, 1, "omega5.txt", 0, "", "good.txt",
       "comp_mu_user_init_: slot 15 is not a user slot (16 to 25).\n"},
      {26, 1, "omega5.txt", 0, "", "good.txt",
       "comp_mu_user_init_: slot 26 is not a user slot (16 to 25).\n"},
      {-1, 1, "omega5.txt", 0, "", "good.txt",
       "comp_mu_user_init_: slot -1 is not a user slot (16 to 25).\n"},
      {slot, 1, "missing.txt", 0, "", "good.txt",
       "\nUnable to read user TPF composite MU coefficients.\n"},
      {slot, 1, "omega4.txt", 0, "", "good.txt", notEnough4},
      {slot, 1, "omega5.txt", 1, "missing.txt", "good.txt",
       "\nUnable to read user TPF composite MU dependency coefficients.\n"},
      {slot, 1, "omega5.txt", 1, "init12.txt", "good.txt", notEnough12},
      {slot, 3, "", 0, "", "bad.txt", residual + "\nExpression is 'temp +* rho'.\n"},
      {slot, 3, "", 0, "", "missing.txt",
       "\nUnable to open '" + Path("missing.txt") + "'.\n" + residual},
      {slot, 3, "", 0, "", "empty.txt",
       "\nUnable to read '" + Path("empty.txt") + "'.\n" + residual},
      {slot, 3, "", 0, "", "long.txt",
       "\nThe expression in '" + Path("long.txt") + "' is longer than 2054 characters.\n" +
           residual},
  };
  for (const Case &c : cases) {
    ClearCaptured();
    EXPECT_EQ(setUp(c.slot, c.omegaForm, c.omega, c.initForm, c.init, c.expression), -1)
        << c.message;
    EXPECT_NE(Err().find(c.message), std::string::npos)
        << "expected: " << c.message << "\ngot: " << Err();
    EXPECT_EQ(compo1_mu_(&T, &rho, &slot, &block), before) << c.message;
  }
  EXPECT_EQ(setUp(slot, 1, "omega5.txt", 0, "", "longest.txt"), 0) << Err();
}

// A user conductivity slot: dilute and residual expressions of "temp" and
// ("temp", "rho"); its range places the 51 temperatures of compo1_lam_init_.
namespace dilute {
int gCalls = 0;
double gMin = 0, gMax = 0;
double Count(int *, double *T) {
  gMin = gCalls ? std::min(gMin, *T) : *T;
  gMax = gCalls ? std::max(gMax, *T) : *T;
  ++gCalls;
  return 0.02;
}
}  // namespace dilute

TEST_F(CompositeTest, UserConductivity) {
  WriteFile("dilute.txt", "0.01 + temp/1e5\n");
  WriteFile("residual.txt", "rho*0.001 + temp*0\n");
  WriteFile("bad.txt", "temp +\n");
  int block = NewBlock(3, 2), slot = 22, check = 1, argument = 3;
  double Tmin = 100, Tmax = 600, pmax = 2e7, rhomax = 30;
  const std::string d = Path("dilute.txt"), r = Path("residual.txt"), bad = Path("bad.txt");
  ASSERT_EQ(comp_lam_user_init_(&slot, &Tmin, &Tmax, &pmax, &rhomax, &check, d.c_str(), r.c_str(),
                                nullptr, nullptr, &argument),
            0)
      << Err();
  double T = 400, rhom = 6;
  EXPECT_NEAR(zero_dens_cal_(&T, &slot, &block), 0.01 + 400 / 1e5, 1e-15);
  EXPECT_NEAR(thc_res1_(&T, &rhom, &slot, &block), 0.006, 1e-15);

  // The dilute term through a callback, counted over compo1_lam_init_.
  int slot23 = 23;
  ASSERT_EQ(comp_lam_user_init_(&slot23, &Tmin, &Tmax, &pmax, &rhomax, &check, nullptr, r.c_str(),
                                dilute::Count, nullptr, &argument),
            0);
  EXPECT_EQ(compo1_lam_init_(&slot23, &block), 0);
  EXPECT_EQ(dilute::gCalls, 51);
  EXPECT_DOUBLE_EQ(dilute::gMin, 100.0);
  EXPECT_DOUBLE_EQ(dilute::gMax, 600.0);

  // Refusals leave the slot (and its range) as it was.
  const std::string conductivity =
      "\nUnable to initialize expression for fluid thermal conductivity.\n";
  struct Case {
    int slot, check;
    const char *dilute, *residual;
    std::string message;
  };
  const std::string missing = Path("missing.txt");
  const Case cases[] = {
      {23, 0, nullptr, r.c_str(), ""},
      {21, 1, nullptr, r.c_str(), "comp_lam_user_init_: slot 21 is not a user slot (22 to 31).\n"},
      {32, 1, nullptr, r.c_str(), "comp_lam_user_init_: slot 32 is not a user slot (22 to 31).\n"},
      {23, 1, bad.c_str(), r.c_str(), conductivity + "\nExpression is 'temp +'.\n"},
      {23, 1, missing.c_str(), r.c_str(), "\nUnable to open '" + missing + "'.\n"},
      {23, 1, nullptr, missing.c_str(), "\nUnable to open '" + missing + "'.\n" + conductivity},
      {23, 1, nullptr, bad.c_str(),
       "\nUnable to initialize expression for fluid thermal conductivity residual term.\n"
       "\nExpression is 'temp +'.\n"},
  };
  double otherMin = 200, otherMax = 300;
  for (const Case &c : cases) {
    ClearCaptured();
    int s = c.slot, k = c.check;
    EXPECT_EQ(comp_lam_user_init_(&s, &otherMin, &otherMax, &pmax, &rhomax, &k, c.dilute,
                                  c.residual, dilute::Count, nullptr, &argument),
              -1);
    EXPECT_NE(Err().find(c.message), std::string::npos) << Err();
    if (c.message.empty()) {
      EXPECT_EQ(Err(), "");
    }
  }
  dilute::gCalls = 0;
  EXPECT_EQ(compo1_lam_init_(&slot23, &block), 0);
  EXPECT_EQ(dilute::gCalls, 51);
  EXPECT_DOUBLE_EQ(dilute::gMin, 100.0);
  EXPECT_DOUBLE_EQ(dilute::gMax, 600.0);
}

TEST_F(CompositeTest, BadSlotsEndTheRun) {
  int block = NewBlock(3, 2);
  double T = 300, rho = 10;
  struct Case {
    const char *entry;
    std::function<void()> call;
  };
  int m1 = -1, s26 = 26, s32 = 32, s11 = 11, s2 = 2;
  const Case cases[] = {
      {"compo1_mu_", [&] { compo1_mu_(&T, &rho, &s26, &block); }},
      {"compo1_mu_", [&] { compo1_mu_(&T, &rho, &m1, &block); }},
      {"chapman_enskog1_", [&] { chapman_enskog1_(&T, &s26, &block); }},
      {"visc_res1_", [&] { visc_res1_(T, rho, 26); }},
      {"omega1_", [&] { omega1_(T, 26, block); }},
      {"init_visc2_", [&] { init_visc2_(T, -1); }},
      {"compo1_lam_", [&] { compo1_lam_(&T, &rho, &s32, &block); }},
      {"zero_dens_cal_", [&] { zero_dens_cal_(&T, &m1, &block); }},
      {"thc_res1_", [&] { thc_res1_(&T, &rho, &s32, &block); }},
      {"young_lam_", [&] { young_lam_(&T, &rho, &s11, &block); }},
      {"young_lam_", [&] { young_lam_(&T, &rho, &m1, &block); }},
      {"spec_mu_", [&] { spec_mu_(&T, &rho, &s2); }},
      {"dil_thc_", [&] { dil_thc_(&T, &m1); }},
      {"rtherm_", [&] { rtherm_(&T, &rho, &s2); }},
      {"spec_lam_", [&] { spec_lam_(&T, &rho, &s2); }},
  };
  for (const Case &c : cases) {
    ClearCaptured();
    TVK_EXPECT_EXIT_CODE(c.call(), 1);
    EXPECT_EQ(Err().rfind(std::string(c.entry) + ": ", 0), 0u) << Err();
  }
  // A bad block index is refused too.
  int noBlock = 100000, s6 = 6;
  TVK_EXPECT_EXIT_CODE(compo1_mu_(&T, &rho, &s6, &noBlock), 1);
}

}  // namespace
}  // namespace transporttest
