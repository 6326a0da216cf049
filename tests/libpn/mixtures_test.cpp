// Gas mixtures: air built from its predefined components against predefined
// air and published properties, the fitted transport laws against the
// mixing rule, the pseudo-critical constants, both builders, the checks and
// the refusals.
#include <functional>

#include "tests/libpn/pneumatics_fixture.h"

namespace {

using namespace pntest;

// Mole fractions of the NASA record of air (N2, O2, Ar, CO2, mole %
// 78.084, 20.9476, 0.9365, 0.0319) and the predefined gas types.
const double kAirMoles[4] = {0.78084, 0.209476, 0.009365, 0.000319};
const int kAirTypes[4] = {23, 28, 5, 7};

// Helpers for building gases by index and reading one property at a given temperature. The readers
// take their arguments by value and pass on the addresses of the copies, so a library call cannot
// change a variable of the test.
class Mixtures : public PneumaticsTest {
 protected:
  // Predefined gas `type` under `index` with a properties definition.
  int Predefined(int index, int type, int properties) {
    Pngd00 d;
    d.ip = {index, type, properties, 1};
    return Define(d);
  }
  // N2, O2, Ar, CO2 under 11..14; mass fractions of the air record.
  void AirSpecies(int properties, std::vector<int> &species, std::vector<double> &fractions) {
    // The results go out through references because gtest's ASSERT macros can only be used in a
    // function that returns void.
    species = {11, 12, 13, 14};
    fractions.clear();
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(Predefined(species[size_t(i)], kAirTypes[i], properties), -1) << Err();
      // Mole fraction times molar mass is proportional to the mass fraction. The sum is the
      // mixture's molar mass, about 0.029, not 1, so whoever uses these values has to normalise
      // them.
      fractions.push_back(kAirMoles[i] * Gas(species[size_t(i)]).molar_mass);
    }
  }
  static double Cp(int gas, double T, double p = 1e5) { return sagpc_(&p, &T, &gas); }
  static double H(int gas, double T, double p = 1e5) { return sagh_(&p, &T, &gas); }
  static double S(int gas, double T, double p = 1e5) { return sags_(&p, &T, &gas); }
  static double Mu(int gas, double T, double p = 1e5) { return sagum_(&p, &T, &gas); }
  static double Lambda(int gas, double T, double p = 1e5) { return sagmal_(&p, &T, &gas); }
};

TEST_F(Mixtures, AirFromItsComponentsIsPredefinedAir) {
  ASSERT_EQ(Predefined(2, 2, 2), -1);  // predefined air, semi perfect
  std::vector<int> species;
  std::vector<double> fractions;
  AirSpecies(2, species, fractions);
  int n = 4, mixture = 1, instance = 3;
  // Drops whatever the definitions printed, so that the empty Err() below proves that the build
  // itself gave no warning.
  ClearCaptured();
  pn2CreateMixtureProp3_(fractions.data(), species.data(), &n, &mixture, "MIXTURE", &instance);
  EXPECT_EQ(Err(), "");
  const GasProp &mix = Gas(1);
  EXPECT_STREQ(mix.name.data(), "Mixture of 4 species");
  // The sum of mole fraction times molar mass over the four species.
  EXPECT_NEAR(mix.molar_mass, 0.0289651, 1e-7);
  EXPECT_EQ(mix.eos_kind, 0);
  const double r = mix.r;
  // x ln x sums to about -0.5669, and times -r, with r near 287.05, this gives 162.74 J/(kg K),
  // the entropy of mixing that the comparison below needs.
  double sumXlnX = 0.0;
  for (double x : kAirMoles) sumXlnX += x * std::log(x);
  EXPECT_NEAR(-r * sumXlnX, 162.74, 0.01);
  // 61 temperatures; the step of 95 is exact in floating point, so the last one is 6000 K itself.
  for (double T = 300.0; T <= 6000.0; T += 95.0) {
    EXPECT_NEAR(Cp(1, T), Cp(2, T), 1e-6 * Cp(2, T)) << T;
    // The tolerance scales with cp * T rather than with h, since an enthalpy counts from an
    // arbitrary zero and can be small or negative.
    EXPECT_NEAR(H(1, T), H(2, T), 1e-6 * Cp(2, T) * T) << T;
    // No entropy of mixing: lower by -r sum x ln x.
    EXPECT_NEAR(S(2, T) - S(1, T), -r * sumXlnX, 1e-6 * S(2, T)) << T;
  }
  // Published air at 300 K and 1 bar (e.g. Lemmon & Jacobsen 2004 tables):
  // 18.5 uPa s, 26.3 mW/(m K).
  EXPECT_NEAR(Mu(1, 300.0), 18.5e-6, 0.01 * 18.5e-6);
  EXPECT_NEAR(Lambda(1, 300.0), 26.3e-3, 0.01 * 26.3e-3);
}

TEST_F(Mixtures, FittedTransportLawsMeetTheMixingRule) {
  std::vector<int> species;
  std::vector<double> fractions;
  AirSpecies(2, species, fractions);
  int n = 4, mixture = 1;
  // The record has to exist first: sag_register_mixture_ only fills in the component laws and
  // stops the run when the index is not set.
  pn2CreateGasProp_(1);
  sag_register_mixture_(fractions.data(), species.data(), &n, &mixture);
  const GasProp &mix = Gas(1);
  ASSERT_EQ(mix.mu_law, 1);
  std::vector<double> x(4);
  double sum = 0.0;
  // r is inversely proportional to the molar mass, so w * r is proportional to the number of
  // moles. Dividing by the sum gives mole fractions and also removes the missing normalisation of
  // the mass fractions.
  for (int i = 0; i < 4; ++i) sum += fractions[size_t(i)] * Gas(species[size_t(i)]).r;
  for (int i = 0; i < 4; ++i) x[size_t(i)] = fractions[size_t(i)] * Gas(species[size_t(i)]).r / sum;
  // The rule is asked at 101300 Pa but Mu and Lambda default to 1e5 Pa, so the close agreement
  // below also needs transport values that do not vary with pressure.
  auto ruleMu = [&](double T) {
    double p = 101300.0;
    return sag_mixing_rule_mu_(&p, &T, x.data(), species.data(), &n, &mixture);
  };
  auto ruleLambda = [&](double T) {
    double p = 101300.0;
    return sag_mixing_rule_lam_(&p, &T, x.data(), species.data(), &n, &mixture);
  };
  // Pairs the temperature ranges of one fitted law with the law and the rule it was fitted to. The
  // bounds are a reference into the gas record, which must not be rebuilt while the loop runs.
  struct Law {
    const std::vector<double> &bounds;
    std::function<double(double)> fitted, rule;
  };
  const Law laws[] = {{mix.mu_bounds, [](double T) { return Mu(1, T); }, ruleMu},
                      {mix.lambda_bounds, [](double T) { return Lambda(1, T); }, ruleLambda}};
  for (const Law &law : laws) {
    // Three bounds mean at least two ranges, so the joints between ranges are covered too.
    ASSERT_GE(law.bounds.size(), 3u);
    for (size_t k = 0; k + 1 < law.bounds.size(); ++k) {
      const double lo = law.bounds[k], hi = law.bounds[k + 1];
      for (int j = 0; j < 4; ++j) {
        // Four evenly spaced points from hi (j = 0) down to lo (j = 3), such as 600, 500, 400 and
        // 300 K for a range of 300 to 600 K. The fit passes through these points, so only rounding
        // error is allowed.
        const double T = (j * lo + (3 - j) * hi) / 3.0;
        EXPECT_NEAR(law.fitted(T), law.rule(T), 1e-9 * law.rule(T)) << T;
      }
      // Ranges that end above 5000 K are checked at the fit points only; the looser comparison
      // between the points is skipped for them.
      if (hi > 5000.0) continue;
      for (int j = 1; j < 20; ++j) {
        // 19 points strictly inside the range, where the fit only approximates the rule, hence
        // 1e-3 instead of 1e-9.
        const double T = lo + j * (hi - lo) / 20.0;
        EXPECT_NEAR(law.fitted(T), law.rule(T), 1e-3 * law.rule(T)) << T;
      }
    }
  }
}

TEST_F(Mixtures, AirAsAPengRobinsonMixture) {
  std::vector<int> species;
  std::vector<double> fractions;
  // Properties definition 6 gives species with eos_kind 4, and the mixture must take over the same
  // kind.
  AirSpecies(6, species, fractions);
  int n = 4, mixture = 1;
  pn2CreateMixtureProp2_(fractions.data(), species.data(), nullptr, &n, &mixture);
  const GasProp &mix = Gas(1);
  EXPECT_EQ(mix.eos_kind, 4);
  // Critical temperature of air (Lemmon et al. 2000 pseudo-pure air): 132.5 K.
  EXPECT_NEAR(mix.eos_coeff.Tc, 132.5, 0.01 * 132.5);
  // Air at 300 K and 5 MPa: about 58.3 kg/m3 (compressibility about 0.996,
  // as the reference equation of nitrogen gives 0.9966 there; see
  // nitrogen_reference.py).
  double p = 5e6, T = 300.0;
  // The ideal value p / (r T) is about 58.06 kg/m3, and dividing it by 0.996 gives the expected
  // 58.3.
  EXPECT_NEAR(sagohr_(&p, &T, &mixture), 58.3, 0.03 * 58.3);
}

TEST_F(Mixtures, PseudoCriticalConstantsInvertTheCoefficients) {
  // The equation kind also serves as the gas index, so each kind gets a record of its own.
  for (int kind = 1; kind <= 4; ++kind) {
    RegisterGas(kind, {double(kind), 0.0280134, 126.192, 3.3958e6, 0.0372, 100.0, 2000.0});
    GasProp &g = Gas(kind);
    // Registration derived a and b from the critical temperature and pressure, so getting 126.192
    // K and 3.3958e6 Pa back is a round trip through the formulas of each kind.
    double a = g.eos_coeff.a, b = g.eos_coeff.b, r = g.r;
    int k = kind;
    EXPECT_NEAR(sag_mixt_tc_(&a, &b, &r, &k), 126.192, 1e-6 * 126.192) << kind;
    EXPECT_NEAR(sag_mixt_pc_(&a, &b, &r, &k), 3.3958e6, 1e-6 * 3.3958e6) << kind;
    double w = 0.0372;
    int index = kind;
    // Unlike the two functions above, this one takes a gas index and finds the equation kind in
    // that gas's record.
    EXPECT_NEAR(sag_mixt_m_(&w, &index), g.eos_coeff.m, 1e-15) << kind;
  }
  // Kind 0 has no critical point: the temperature function answers 0 and lets the run go on, while
  // the "m" function below stops it.
  int zero = 0;
  double a = 1.0, b = 1.0, r = 1.0;
  EXPECT_EQ(sag_mixt_tc_(&a, &b, &r, &zero), 0.0);
  // Gas 9 has to be defined, so that the refusal comes from its equation kind 0 and not from an
  // unset index.
  DefinePerfectGas(9);
  double w = 0.1;
  int nine = 9;
  EXPECT_EQ(ExitCodeOf([&] { sag_mixt_m_(&w, &nine); }), 1);
  EXPECT_NE(Err().find("Calculation of the \"m\" term of a mixture is not implemented for the "
                       "selected eos (eos = 0, "
                       "mixture 9)."),
            std::string::npos);
}

TEST_F(Mixtures, EqualMolarMassesAndASingleSpecies) {
  // Species with constant properties and transport laws on [200, 2000] K.
  auto species = [&](int index, double M, double cpOverR, double mu, double lambda) {
    RegisterGas(index, {0, M, 0, 0, 0, 100.0, 3000.0}, cpOverR);
    // Layout: number of ranges, the bounds, then four coefficients per range. The first three are
    // zero, so the law is constant in T and only the logarithm of the scaled value is left:
    // ln(1.8e-5 * 1e7) = ln 180 for the viscosity, ln(0.026 * 1e4) = ln 260 for the conductivity.
    std::vector<double> muRecord = {1, 200.0, 2000.0, 0, 0, 0, std::log(mu * 1e7)};
    std::vector<double> lambdaRecord = {1, 200.0, 2000.0, 0, 0, 0, std::log(lambda * 1e4)};
    sag_register_mu_(muRecord.data(), &index);
    sag_register_lambda_(lambdaRecord.data(), &index);
  };
  species(1, 0.029, 3.5, 1.8e-5, 0.026);
  species(2, 0.029, 3.5, 1.8e-5, 0.026);
  std::vector<int> indexes = {1, 2};
  // Deliberately not normalised: 2 and 2 must act as 0.5 and 0.5.
  std::vector<double> fractions = {2.0, 2.0};
  int n = 2, mixture = 3;
  pn2CreateMixtureProp2_(fractions.data(), indexes.data(), nullptr, &n, &mixture);
  // For equal molar masses the weight is 1 / sqrt(8 * (1 + 1)) = 0.25. With equal viscosities the
  // interaction factor is then (1 + 1)^2 * 0.25 = 1, so the mixing rule must return the species'
  // own value.
  for (double w : Gas(3).mix_phi_weight) EXPECT_DOUBLE_EQ(w, 0.25);
  for (double q : Gas(3).mix_mass_ratio) EXPECT_DOUBLE_EQ(q, 1.0);
  std::vector<double> x = {0.5, 0.5};
  double p = 1e5, T = 500.0;
  EXPECT_NEAR(sag_mixing_rule_mu_(&p, &T, x.data(), indexes.data(), &n, &mixture), 1.8e-5, 1e-18);
  EXPECT_NEAR(sag_mixing_rule_lam_(&p, &T, x.data(), indexes.data(), &n, &mixture), 0.026, 1e-15);
  EXPECT_NEAR(Cp(3, 500.0), 3.5 * 8.3145 / 0.029, 1e-9);
  // One species with all the mass: at the fit points the mixture is that
  // species.
  species(4, 0.004, 2.5, 2.0e-5, 0.15);
  indexes = {4, 1};
  fractions = {1.0, 0.0};
  mixture = 5;
  pn2CreateMixtureProp2_(fractions.data(), indexes.data(), nullptr, &n, &mixture);
  // The ends and the thirds of the species' transport range [200, 2000] K, the points the fitted
  // laws pass through.
  for (double t : {200.0, 800.0, 1400.0, 2000.0}) {
    EXPECT_NEAR(Cp(5, t), 2.5 * 8.3145 / 0.004, 1e-9);
    EXPECT_NEAR(Mu(5, t), 2.0e-5, 1e-9 * 2.0e-5) << t;
    EXPECT_NEAR(Lambda(5, t), 0.15, 1e-9 * 0.15) << t;
  }
}

TEST_F(Mixtures, ZeroFractionsGiveEverythingToTheFirstSpecies) {
  DefinePerfectGas(1, 1005.0, 718.0);
  DefinePerfectGas(2, 5193.0, 3116.0, 2.0e-5, 0.15);  // helium-like
  std::vector<int> species = {1, 2};
  std::vector<double> fractions = {0.0, 0.0};
  int n = 2, mixture = 3, instance = 7;
  // The definitions above may have printed something; only the warning of the build is wanted.
  ClearCaptured();
  pn2CreateMixtureProp3_(fractions.data(), species.data(), &n, &mixture, "MIXTURE", &instance);
  // A zero sum cannot be normalised, yet the build only warns and goes on. The text must name both
  // the species that gets all the mass and the instance passed by the caller.
  EXPECT_NE(Err().find("\nsum of mass fractions of all 2 species is negative or null (0.000000 <= "
                       "0) which is not "
                       "allowed.\n\nmass fraction of first specie (index 1) has been arbitrarily "
                       "set to 1. All other "
                       "mass fractions have been arbitrarily set to 0.\n\nWarning in MIXTURE "
                       "instance 7 (gas index = "
                       "3).\n"),
            std::string::npos)
      << Err();
  // Exactly the cp of species 1; any share left to the helium-like gas would raise it.
  EXPECT_NEAR(Cp(3, 400.0), 1005.0, 1e-9);
}

TEST_F(Mixtures, DomainsIntersectAndTheirBoundariesMerge) {
  // cp/h/s domains [200, 1000] and [300, 6000], ranges of different shapes.
  RegisterGas(1, {0, 0.028, 0, 0, 0, 100.0, 7000.0});
  RegisterGas(2, {0, 0.032, 0, 0, 0, 100.0, 7000.0});
  // Builds a record from its bounds: number of ranges, the bounds, then nine coefficients per
  // range. The coefficients change with k, so a mixture that takes a species' neighbouring range
  // gets a visibly different cp.
  auto ranges = [](std::vector<double> bounds) {
    std::vector<double> record = {double(bounds.size() - 1)};
    record.insert(record.end(), bounds.begin(), bounds.end());
    for (size_t k = 0; k + 1 < bounds.size(); ++k)
      record.insert(record.end(), {0, 0, 3.5, 2e-4 * double(k + 1), -1e-8 * double(k), 0, 0, 0, 0});
    return record;
  };
  std::vector<double> first = ranges({200.0, 500.0, 1000.0}),
                      second = ranges({300.0, 700.0, 1000.0, 6000.0});
  int mode = 2, one = 1, two = 2;
  sag_register_cphs_(first.data(), &mode, &one);
  sag_register_cphs_(second.data(), &mode, &two);
  std::vector<int> species = {1, 2};
  std::vector<double> fractions = {0.5, 0.5};
  int n = 2, mixture = 3;
  ClearCaptured();
  pn2CreateMixtureProp2_(fractions.data(), species.data(), nullptr, &n, &mixture);
  EXPECT_NE(Out().find(
                "\nValidity domain for Cp, h and s for mixture with index 3: 300.000 - 1000.000 K"),
            std::string::npos)
      << Out();
  // 200 and 6000 K fall outside the intersection and disappear, the inner bounds of both species
  // are kept in rising order, and 1000 K, which both have, appears once.
  EXPECT_EQ(Gas(3).cphs_bounds, (std::vector<double>{300.0, 500.0, 700.0, 1000.0}));
  // Within each merged range the mixture's cp/r is the mole-fraction sum of
  // the species' cp/r, and h follows.
  const double r1 = Gas(1).r, r2 = Gas(2).r, rm = 0.5 * r1 + 0.5 * r2;
  // With molar masses 0.028 and 0.032 and equal mass fractions, the mole fractions are 0.5333 and
  // 0.4667.
  const double x1 = 0.5 * r1 / rm, x2 = 0.5 * r2 / rm;
  // 500 K is itself a bound of the first species and of the mixture, so both must assign it to the
  // same range.
  for (double T : {320.0, 499.0, 500.0, 650.0, 720.0, 990.0}) {
    EXPECT_NEAR(Cp(3, T) / rm, x1 * Cp(1, T) / r1 + x2 * Cp(2, T) / r2, 1e-12) << T;
    EXPECT_NEAR(H(3, T) / rm, x1 * H(1, T) / r1 + x2 * H(2, T) / r2, 1e-9) << T;
  }
}

TEST_F(Mixtures, AnEmptyIntersectionNamesTheSpeciesAndStops) {
  // The first species holds the lowest upper bound.
  RegisterGas(1, {0, 0.028, 0, 0, 0, 100.0, 400.0});
  // The ranges are [100, 400] and [500, 2000] K. The highest lower bound, 500 K, comes from
  // species 2 and the lowest upper bound, 400 K, from species 1, so the message must name two
  // different species.
  RegisterGas(2, {0, 0.032, 0, 0, 0, 500.0, 2000.0});
  std::vector<int> species = {1, 2};
  std::vector<double> fractions = {0.5, 0.5};
  int n = 2, mixture = 3, instance = 2;
  EXPECT_EQ(ExitCodeOf([&] {
              pn2CreateMixtureProp3_(fractions.data(), species.data(), &n, &mixture, "MIX",
                                     &instance);
            }),
            1);
  EXPECT_NE(Err().find("\nThere is no intersection of validity domain for equation of state: "
                       "higher minimal temperature "
                       "= 500.000 (in specie #2), lower maximal temperature = 400.000 (in specie "
                       "#1).\n\nError in MIX "
                       "instance 2 (gas index = 3).\n"),
            std::string::npos)
      << Err();
}

TEST_F(Mixtures, SpeciesOfDifferentEquationsOfStateStop) {
  // Both kinds are cubic equations with complete critical data; the difference in kind alone is
  // enough to stop the build.
  RegisterGas(1, {3, 0.028, 126.2, 3.4e6, 0.04, 100.0, 2000.0});
  RegisterGas(2, {4, 0.032, 154.6, 5.0e6, 0.02, 100.0, 2000.0});
  std::vector<int> species = {1, 2};
  std::vector<double> fractions = {0.5, 0.5};
  int n = 2, mixture = 3;
  EXPECT_EQ(ExitCodeOf([&] {
              pn2CreateMixtureProp2_(fractions.data(), species.data(), nullptr, &n, &mixture);
            }),
            1);
  EXPECT_NE(Err().find("\nAll species in the mixture should have the same equation of state, which "
                       "is not the case for "
                       "specie #2 with index 2.\n"),
            std::string::npos)
      << Err();
}

TEST_F(Mixtures, RefusalsComeBeforeAnyRecordIsRead) {
  DefinePerfectGas(1);
  DefinePerfectGas(2);
  // Gases 5 and 6 are bare records with one field set. That is enough because the build must
  // refuse them before it reads any of their property data.
  pn2CreateGasProp_(5);
  Gas(5).eos_kind = 101;
  pn2CreateGasProp_(6);
  Gas(6).user_defined = 1;
  struct Case {
    const char *what;
    std::vector<int> species;
    std::vector<double> fractions;
    int n;
    const char *message;
  };
  const double nan = std::nan("");
  // An undefined gas is refused even at zero fraction, so no slot can be filled with an arbitrary
  // index. The NaN row matters because a plain test for less than zero is false for NaN and would
  // let it through.
  const std::vector<Case> cases = {
      {"no species", {1}, {1.0}, 0, "needs at least one species (n = 0)"},
      {"an undefined species of zero fraction",
       {1, 9},
       {1.0, 0.0},
       2,
       "(gas index 9) is not a defined gas"},
      {"a negative fraction", {1, 2}, {1.0, -0.1}, 2, "is -0.1: it must be a number of at least 0"},
      {"a fraction that is no number", {1, 2}, {nan, 1.0}, 2, "it must be a number of at least 0"},
      {"a two-phase species first",
       {5, 1},
       {1.0, 1.0},
       2,
       "\nUnacceptable equation of state (TPF properties) for specie #1 with index 5.\n"},
      {"a user-defined species",
       {1, 6},
       {1.0, 1.0},
       2,
       "has user-defined properties, which cannot be mixed"},
  };
  for (const Case &c : cases) {
    ClearCaptured();
    int n = c.n, mixture = 8;
    std::vector<int> species = c.species;
    std::vector<double> fractions = c.fractions;
    EXPECT_EQ(ExitCodeOf([&] {
                pn2CreateMixtureProp2_(fractions.data(), species.data(), nullptr, &n, &mixture);
              }),
              1)
        << c.what;
    EXPECT_NE(Err().find(c.message), std::string::npos) << c.what << ": " << Err();
    // A refused build must leave the mixture index undefined, which also lets each row use index 8
    // again.
    int eight = 8;
    EXPECT_EQ(sagval_(&eight), 0) << c.what;
  }
  // The component-law builder needs the mixture's record.
  std::vector<int> species = {1, 2};
  std::vector<double> fractions = {1.0, 1.0};
  // The species are valid gases here, so the unset index 8 is the only reason left for the
  // refusal.
  int n = 2, missing = 8;
  ClearCaptured();
  EXPECT_EQ(
      ExitCodeOf([&] { sag_register_mixture_(fractions.data(), species.data(), &n, &missing); }),
      1);
  EXPECT_NE(Err().find("\nPneumatic gas type index 8 is not set."), std::string::npos);
}

TEST_F(Mixtures, TheObsoleteBuilderOnConstantPropertySpecies) {
  // Gases defined through this older call make the mixture take the legacy layout and trigger the
  // warning below; the build still completes.
  sagrpgp_(1005.0, 718.0, 1.8e-5, 0.026, "air", 1);
  sagrpgp_(5193.0, 3116.0, 2.0e-5, 0.15, "helium", 2);
  std::vector<int> species = {1, 2};
  std::vector<double> fractions = {0.9, 0.1};
  int n = 2, mixture = 3, instance = 4;
  ClearCaptured();
  pn2CreateMixtureProp3_(fractions.data(), species.data(), &n, &mixture, "MIXTURE", &instance);
  const std::string warning =
      "\nThe mixture is built with at least one obsolete gas definition.\nYou should update your "
      "submodel defining "
      "your gases in the sketch.\nWarning in MIXTURE instance 4 (gas index = 3).\n";
  EXPECT_EQ(Err(), warning);
  const GasProp &mix = Gas(3);
  EXPECT_EQ(mix.legacy_layout, 1);
  EXPECT_EQ(mix.def_kind, 2);
  // 0 here, against 1 for the mixture of predefined gases in the test of the fitted laws: this
  // layout stores its transport values in another form.
  EXPECT_EQ(mix.mu_law, 0);
  // cp: the mass-fraction mean; transport: the mixing rule itself (it is
  // constant in T, so the parabolas are exact).
  EXPECT_NEAR(Cp(3, 500.0), 0.9 * 1005.0 + 0.1 * 5193.0, 1e-9);
  // r = cp - cv gives 287 and 2077, so the mixture's r is 466.0 and the mole fractions are about
  // 0.554 and 0.446, far from the mass fractions 0.9 and 0.1.
  const double r1 = 287.0, r2 = 2077.0, rm = 0.9 * r1 + 0.1 * r2;
  std::vector<double> x = {0.9 * r1 / rm, 0.1 * r2 / rm};
  for (double T : {150.0, 550.0, 950.0}) {
    double p = 1e5, t = T;
    const double mu = sag_mixing_rule_mu_(&p, &t, x.data(), species.data(), &n, &mixture);
    const double lambda = sag_mixing_rule_lam_(&p, &t, x.data(), species.data(), &n, &mixture);
    EXPECT_NEAR(Mu(3, T), mu, 1e-12 * mu) << T;
    EXPECT_NEAR(Lambda(3, T), lambda, 1e-12 * lambda) << T;
  }
}

TEST_F(Mixtures, TheCriticalTemperatureWarningIsPrintedOncePerBuild) {
  // Soave-Redlich-Kwong species of the legacy layout with critical
  // temperatures 400 K and 80 K, mixed so that the pseudo-critical
  // temperature lies between 160 and 200 K.
  std::vector<double> janaf(19, 0.0);
  janaf[2] = 200.0;
  janaf[3] = 3000.0;
  janaf[4] = 1000.0;
  janaf[5] = janaf[12] = 3.5;
  std::vector<double> transport(18, 0.0);
  transport[2] = 300.0;
  transport[5] = 1.8e-5;
  transport[6] = 0.026;
  transport[7] = 200.0;
  transport[8] = 2000.0;
  transport[15] = 1.0;
  std::vector<double> heavy = {0.044, 400.0, 5e6, 0.2, 100.0, 3000.0};
  std::vector<double> light = {0.028, 80.0, 3e6, 0.02, 100.0, 3000.0};
  int kind = 3;
  // The second pass swaps the species and their fractions together, so the mixture is the same but
  // the heavy species comes second. Indexes 1 to 3 and then 4 to 6 keep the passes apart.
  for (int order = 0; order < 2; ++order) {
    int first = 1 + 3 * order, second = 2 + 3 * order, mixture = 3 + 3 * order;
    sagrrgp_("first", order == 0 ? heavy.data() : light.data(), janaf.data(), transport.data(),
             &kind, &first);
    sagrrgp_("second", order == 0 ? light.data() : heavy.data(), janaf.data(), transport.data(),
             &kind, &second);
    std::vector<int> species = {first, second};
    std::vector<double> fractions =
        order == 0 ? std::vector<double>{0.45, 0.55} : std::vector<double>{0.55, 0.45};
    int n = 2;
    ClearCaptured();
    pn2CreateMixtureProp2_(fractions.data(), species.data(), nullptr, &n, &mixture);
    const double Tc = Gas(mixture).eos_coeff.Tc;
    // Preconditions of the test: the mixture's value is more than twice the 80 K of one species
    // and at most half the 400 K of the other. Both species are thus far from it, and a warning
    // per species would print twice.
    ASSERT_LT(2.0 * 80.0, Tc) << order;
    ASSERT_LE(2.0 * Tc, 400.0) << order;
    const std::string text = "Mixture index " + std::to_string(mixture) +
                             " does mix gas species having really different critical temperature\n";
    const size_t at = Err().find(text);
    EXPECT_NE(at, std::string::npos) << Err();
    // Searching on from just after the first match finds any repetition.
    EXPECT_EQ(Err().find(text, at + 1), std::string::npos) << "once per build";
  }
}

TEST_F(Mixtures, TheObsoleteEntryTakesTenSpeciesAndAReferencePressure) {
  sagrpgp_(1005.0, 718.0, 1.8e-5, 0.026, "air", 1);
  sagrpgp_(1040.0, 743.0, 1.7e-5, 0.025, "nitrogen", 2);
  // Ten mass fractions followed by the reference pressure. The integers start with the mixture's
  // index, followed by ten species indexes; the eight slots without mass point to gas 1, which is
  // defined.
  std::vector<double> reals = {0.5, 0.5, 0, 0, 0, 0, 0, 0, 0, 0, 2e5};
  std::vector<int> ints = {4, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1};
  pn2CreateMixtureProp_(reals.data(), ints.data());
  EXPECT_STREQ(Gas(4).name.data(), "undefined name");
  // 10 * 10 pairs: the slots with zero fraction count as species too.
  EXPECT_EQ(Gas(4).mix_phi_weight.size(), 100u);
  EXPECT_NEAR(Cp(4, 400.0), 0.5 * 1005.0 + 0.5 * 1040.0, 1e-9);
}

}  // namespace
