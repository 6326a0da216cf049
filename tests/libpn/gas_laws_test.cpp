// Gas property laws: the NASA polynomial forms against their own calculus
// (h' = cp, s' = cp/T), continuity across ranges, the three extrapolation
// modes, transport ranges, the set lookup and the validity domain.
#include "tests/libpn/pneumatics_fixture.h"

namespace {

using namespace pntest;

// A cp/h/s set with every coefficient in use.
const std::vector<double> kSet = {1.2e4,   -150.0,  4.1,    -2.1e-3, 4.2e-6,
                                  -1.9e-9, 3.1e-13, -900.0, 2.5};

// One of the NASA forms of a set at T.
template <void (*Form)(double *, double *, double *)>
double Nasa(double T, const double *set) {
  // Turns a form that works through pointers into a plain function of T and a set. The const_cast
  // only fits the signature: kSet is shared between tests, so a form must not write to its set.
  double r;
  Form(&T, const_cast<double *>(set), &r);
  return r;
}
constexpr auto Cp = Nasa<compute_cp_NASA_>;
constexpr auto Dcp = Nasa<compute_dcpdt_NASA_>;
constexpr auto H = Nasa<compute_h_NASA_>;
constexpr auto S = Nasa<compute_s_NASA_>;

// Central difference of f at T.
template <typename F>
double Derivative(F f, double T, double step) {
  // The error falls with the square of the step, but a step that is too small loses digits in the
  // subtraction. Callers choose it with both effects in mind.
  return (f(T + step) - f(T - step)) / (2.0 * step);
}

TEST(NasaForms, EnthalpyAndEntropyAreTheIntegralsOfCp) {
  const double *c = kSet.data();
  for (double T : {250.0, 600.0, 1500.0, 4000.0}) {
    // Scaled with T, from 0.0025 K at 250 K to 0.04 K at 4000 K, so the relative step is the same
    // at each temperature.
    const double step = T * 1e-5;
    EXPECT_NEAR(Derivative([&](double t) { return H(t, c); }, T, step), Cp(T, c), 1e-7 * Cp(T, c))
        << T;
    EXPECT_NEAR(Derivative([&](double t) { return S(t, c); }, T, step), Cp(T, c) / T,
                1e-7 * Cp(T, c) / T)
        << T;
    // The slope is small beside cp itself, so the difference keeps fewer digits and the tolerance
    // is ten times wider than for h and s. The absolute value keeps the tolerance positive for a
    // falling cp.
    EXPECT_NEAR(Derivative([&](double t) { return Cp(t, c); }, T, step), Dcp(T, c),
                1e-6 * std::fabs(Dcp(T, c)))
        << T;
  }
  // Constant cp: h = cp T + b1, s = cp ln T + b2.
  std::vector<double> constant = {0, 0, 3.5, 0, 0, 0, 0, 10.0, -2.0};
  // With these numbers h = 3.5*400 + 10 = 1410. This fixes the integration constants, which the
  // derivatives above cannot see.
  EXPECT_DOUBLE_EQ(H(400.0, constant.data()), 3.5 * 400.0 + 10.0);
  EXPECT_DOUBLE_EQ(S(400.0, constant.data()), 3.5 * std::log(400.0) - 2.0);
}

TEST(NasaForms, TransportLawsAreInMicropoiseAndMicrowattPerCentimetreKelvin) {
  // ln(mu/uP) = A ln T + B/T + C/T^2 + D.
  std::vector<double> set = {0.6, -50.0, 2000.0, 1.5};
  double T = 500.0, mu = 0.0, lambda = 0.0;
  compute_mu_NASA_(&T, set.data(), &mu);
  compute_lambda_NASA_(&T, set.data(), &lambda);
  // The exponent is about 5.14, so raw is about 170. As micropoise that is 1.70e-5 Pa s, hence the
  // factor 1e-7; as microwatt per centimetre kelvin the factor to W/(m K) is 1e-4. Both laws share
  // this one expression.
  const double raw = std::exp(0.6 * std::log(500.0) - 50.0 / 500.0 + 2000.0 / 250000.0 + 1.5);
  EXPECT_DOUBLE_EQ(mu, raw * 1e-7);
  EXPECT_DOUBLE_EQ(lambda, raw * 1e-4);
}

TEST(NasaForms, SevenCoefficientsMoveIntoTheNineCoefficientLayout) {
  double seven[7] = {3.5, 1e-4, -2e-7, 3e-10, -4e-14, -1000.0, 3.2};
  double nine[9];
  cast_janaf_coeff_(seven, nine);
  // Everything moves up by two places. The first two entries belong to the 1/T^2 and 1/T terms,
  // which the shorter form lacks, and must be written as 0 because the array starts uninitialized.
  const double expected[9] = {0, 0, 3.5, 1e-4, -2e-7, 3e-10, -4e-14, -1000.0, 3.2};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(nine[i], expected[i]) << i;
}

// The tests register ranges on gas 1, let the library choose the set for a temperature and
// evaluate that set with the forms above. A check therefore covers the stored coefficients and the
// lookup together.
class GasLaws : public PneumaticsTest {
 protected:
  // Registers cp/h/s ranges on a fresh gas 1 (boundaries, then one set per
  // range) with an extrapolation mode.
  void RegisterCphs(const std::vector<double> &bounds, const std::vector<std::vector<double>> &sets,
                    int mode) {
    // Creating an index that is already defined stops the run, so the gas is created only when
    // there is no registry or an empty one.
    if (!tvk::pneumatics::RegistryIfAny() || tvk::pneumatics::RegistryIfAny()->size == 0)
      pn2CreateGasProp_(1);
    // Set before the registration. With r = 1 a factor r cannot change the coefficients, and
    // stored sets can be compared directly with the given ones.
    Gas(1).r = 1.0;
    // The record has the layout the file reader returns: number of ranges, boundaries, then nine
    // coefficients per range. There must be one boundary more than there are sets, because the
    // sets are located from that number.
    std::vector<double> record = {double(sets.size())};
    record.insert(record.end(), bounds.begin(), bounds.end());
    for (const auto &s : sets) record.insert(record.end(), s.begin(), s.end());
    int index = 1;
    sag_register_cphs_(record.data(), &mode, &index);
  }
  static const double *SetAt(double T) {
    double *set = nullptr;
    int index = 1;
    get_cphs_coeff_(&T, &set, &index);
    return set;
  }
  // The return value of the lookup is the position of the set: 0 below the first boundary, then
  // the ranges in order, then the set above the last boundary.
  static int PositionAt(double T) {
    double *set = nullptr;
    int index = 1;
    return get_cphs_coeff_(&T, &set, &index);
  }
  static double CpAt(double T) { return Cp(T, SetAt(T)); }
  static double HAt(double T) { return H(T, SetAt(T)); }
  static double SAt(double T) { return S(T, SetAt(T)); }
};

TEST_F(GasLaws, OneRangeWithExtremeValuesIsContinuousAtItsEnds) {
  RegisterCphs({300.0, 1000.0}, {kSet}, 0);
  // One range is stored as three sets, with one extrapolation set on each side.
  EXPECT_EQ(Gas(1).ncphs, 3);
  EXPECT_EQ(PositionAt(299.0), 0);
  EXPECT_EQ(PositionAt(300.0), 1);
  EXPECT_EQ(PositionAt(1000.0), 2);
  for (double Tb : {300.0, 1000.0}) {
    // The nearest double below the boundary. The two temperatures are practically equal but select
    // different sets, so a difference in value is a jump between sets.
    const double below = std::nextafter(Tb, 0.0);
    EXPECT_NEAR(CpAt(below), CpAt(Tb), 1e-12 * CpAt(Tb)) << Tb;
    EXPECT_NEAR(HAt(below), HAt(Tb), 1e-9 * std::fabs(HAt(Tb))) << Tb;
    EXPECT_NEAR(SAt(below), SAt(Tb), 1e-11 * std::fabs(SAt(Tb))) << Tb;
  }
  // Beyond the ends cp keeps the end value; h and s grow with it.
  EXPECT_DOUBLE_EQ(CpAt(100.0), Cp(300.0, kSet.data()));
  EXPECT_DOUBLE_EQ(CpAt(5000.0), Cp(1000.0, kSet.data()));
  // With cp held at its end value, h grows by cp times the distance, here 1000 K.
  EXPECT_NEAR(HAt(2000.0) - HAt(1000.0), Cp(1000.0, kSet.data()) * 1000.0, 1e-8 * HAt(2000.0));
}

TEST_F(GasLaws, ContinuityMovesTheUpperRangeOntoTheLowerOne) {
  std::vector<double> upper = kSet;
  upper[2] += 0.25;  // cp differs by 0.25 at every temperature
  // The constants of h and s are moved as well, so both have a step of their own besides the one
  // caused by cp.
  upper[7] += 300.0;
  upper[8] -= 1.0;
  RegisterCphs({300.0, 1000.0, 3000.0}, {kSet, upper}, 1);
  const std::vector<double> &bounds = Gas(1).cphs_bounds;
  ASSERT_EQ(bounds.size(), 3u);
  // Position 0 is the extrapolation below and 1 the lower range, so 2 is the upper range. Its
  // third coefficient goes from 4.35 back to 4.1: the lower range is the reference.
  EXPECT_DOUBLE_EQ(Gas(1).cphs_sets[2][2], kSet[2]) << "a3 moved by the difference of cp";
  const double Tb = 1000.0;
  EXPECT_EQ(PositionAt(Tb), 2) << "a boundary belongs to the upper range";
  const double below = std::nextafter(Tb, 0.0);
  EXPECT_NEAR(CpAt(below), CpAt(Tb), 1e-12 * CpAt(Tb));
  EXPECT_NEAR(HAt(below), HAt(Tb), 1e-10 * std::fabs(HAt(Tb)));
  EXPECT_NEAR(SAt(below), SAt(Tb), 1e-12 * std::fabs(SAt(Tb)));
}

TEST_F(GasLaws, LinearExtrapolationContinuesValueAndSlope) {
  RegisterCphs({300.0, 1000.0}, {kSet}, 1);
  for (double Tb : {300.0, 1000.0}) {
    const double cp = Cp(Tb, kSet.data());
    const double slope = Dcp(Tb, kSet.data());
    // Both sides are tested outside the range: 200 K is 100 K below its start and 1500 K is 500 K
    // above its end. T - Tb is negative on the lower side.
    const double T = Tb == 300.0 ? 200.0 : 1500.0;
    EXPECT_NEAR(CpAt(T), cp + slope * (T - Tb), 1e-12 * cp) << Tb;
    EXPECT_NEAR(HAt(std::nextafter(Tb, 0.0)), HAt(Tb), 1e-9 * std::fabs(HAt(Tb)));
    EXPECT_NEAR(SAt(std::nextafter(Tb, 0.0)), SAt(Tb), 1e-11 * std::fabs(SAt(Tb)));
  }
}

TEST_F(GasLaws, QuadraticExtrapolationOfAFallingCpBottomsOutAtHalfItsEndValue) {
  // cp/r = 5 - 0.002 T on [300, 1000]: at 1000 K cp = 3, slope -0.002.
  const std::vector<double> falling = {0, 0, 5.0, -0.002, 0, 0, 0, 0, 0};
  RegisterCphs({300.0, 1000.0}, {falling}, 2);
  const double cp = 3.0, slope = -0.002;
  // A parabola with value 3 and slope -0.002 at 1000 K that has its lowest point 1500 K further on
  // falls to 3 - 3 + 1.5 = 1.5 there, half the end value. It then rises again, so cp stays
  // positive where a straight line would reach zero.
  const double bottom = 1000.0 + cp / std::fabs(slope);  // 2500 K
  EXPECT_NEAR(CpAt(bottom), cp / 2.0, 1e-12);
  EXPECT_LT(CpAt(2000.0), cp);
  EXPECT_GT(CpAt(3000.0), CpAt(bottom));
  // The point is 0.001 K above the boundary and the step is 0.0001 K, so both samples use the
  // extrapolation set and the slope is not mixed with that of the range.
  EXPECT_NEAR(Derivative([&](double t) { return CpAt(t); }, 1000.0 + 1e-3, 1e-4), slope, 1e-8);
  // h and s stay the integrals of cp across the boundary.
  EXPECT_NEAR(HAt(std::nextafter(1000.0, 0.0)), HAt(1000.0), 1e-9);
  EXPECT_NEAR(Derivative([&](double t) { return HAt(t); }, 1800.0, 0.01), CpAt(1800.0), 1e-7);
  EXPECT_NEAR(Derivative([&](double t) { return SAt(t); }, 1800.0, 0.01), CpAt(1800.0) / 1800.0,
              1e-10);
}

TEST_F(GasLaws, AnotherModeContinuesTheEndRangesOwnPolynomial) {
  RegisterCphs({300.0, 1000.0}, {kSet}, 7);
  // 100 K and 3000 K are outside the range, yet the values are those of the given polynomial,
  // neither held nor bent at the ends.
  EXPECT_DOUBLE_EQ(CpAt(100.0), Cp(100.0, kSet.data()));
  EXPECT_DOUBLE_EQ(CpAt(3000.0), Cp(3000.0, kSet.data()));
}

TEST_F(GasLaws, TransportRangesAreJoinedAndContinuedAtTheEnds) {
  pn2CreateGasProp_(1);
  // Two ranges whose values differ at 1000 K; the first boundary is 0.
  std::vector<double> record = {2,      0.0, 1000.0, 5000.0, 0.6,    -50.0,
                                2000.0, 1.5, 0.7,    -80.0,  1000.0, 0.9};
  int index = 1;
  sag_register_mu_(record.data(), &index);
  const GasProp &g = Gas(1);
  EXPECT_EQ(g.mu_law, 1);
  EXPECT_EQ(g.nmu, 4);
  // The law contains ln T and divides by T, so a boundary of 0 is replaced by a tiny positive
  // temperature.
  EXPECT_EQ(g.mu_bounds[0], 1e-15);
  auto mu = [&](double T) {
    double *set = nullptr;
    get_mu_coeff_(&T, &set, &index);
    double value;
    compute_mu_NASA_(&T, set, &value);
    return value;
  };
  EXPECT_NEAR(mu(std::nextafter(1000.0, 0.0)), mu(1000.0), 1e-12 * mu(1000.0));
  // Beyond the last boundary the last range goes on; below, the first.
  const std::vector<double> last = {0.7, -80.0, 1000.0, g.mu_sets[2][3]};
  double T = 8000.0, expected = 0.0;
  compute_mu_NASA_(&T, const_cast<double *>(last.data()), &expected);
  EXPECT_DOUBLE_EQ(mu(8000.0), expected);
  sag_register_lambda_(record.data(), &index);
  EXPECT_EQ(g.lambda_law, 1);
  EXPECT_EQ(g.nlambda, 4);
}

TEST_F(GasLaws, TheValidityDomainDependsOnTheLayout) {
  RegisterCphs({200.0, 1000.0, 6000.0}, {kSet, kSet}, 2);
  double Tmin, Tmax, Tmid;
  int index = 1;
  // Read by the query, not by the registration, so one registered gas serves both halves. It is
  // set explicitly because a new gas starts with 1.
  Gas(1).legacy_layout = 0;
  get_cphs_validity_domain_(&Tmin, &Tmax, &Tmid, &index);
  EXPECT_EQ(Tmin, 200.0);
  EXPECT_EQ(Tmax, 6000.0);
  // The middle of the whole domain, (200+6000)/2. In the other layout the middle temperature is
  // the boundary between the two ranges, 1000 K.
  EXPECT_EQ(Tmid, 3100.0);
  Gas(1).legacy_layout = 1;
  get_cphs_validity_domain_(&Tmin, &Tmax, &Tmid, &index);
  EXPECT_EQ(Tmin, 200.0);
  EXPECT_EQ(Tmax, 6000.0);
  EXPECT_EQ(Tmid, 1000.0);
}

TEST_F(GasLaws, EquationOfStateCoefficientsFollowTheCriticalPoint) {
  pn2CreateGasProp_(1);
  const double M = 0.028, Tc = 126.2, pc = 3.4e6, w = 0.04;
  // The specific gas constant, about 297 J/(kg K). With it in place of the molar constant, a and b
  // refer to a kilogram.
  const double r = 8.3145 / M;
  struct Case {
    int kind;
    double a, b, m;
  };
  // Kinds 1 to 4 are the van der Waals, Redlich-Kwong, Soave and Peng-Robinson coefficients. The
  // factor m depends on the acentric factor and is not zero in the last two alone; for w = 0.04 it
  // is about 0.543 and 0.436. Kind 0 comes last, after the others have filled the same gas, so
  // coefficients left over from kind 4 would be noticed.
  const Case cases[] = {
      {1, 27.0 * r * r * Tc * Tc / (64.0 * pc), r * Tc / (8.0 * pc), 0.0},
      {2, 0.42748024 * r * r * Tc * Tc * std::sqrt(Tc) / pc, 0.08664035 * r * Tc / pc, 0.0},
      {3, 0.42748024 * r * r * Tc * Tc / pc, 0.08664035 * r * Tc / pc,
       0.48 + 1.574 * w - 0.176 * w * w},
      {4, 0.457235583 * r * r * Tc * Tc / pc, 0.07779607 * r * Tc / pc,
       0.37464 + 1.54226 * w - 0.26992 * w * w},
      {0, 0.0, 0.0, 0.0},
  };
  int index = 1;
  for (const Case &c : cases) {
    // The added 0.7 shows that the kind is cut off, not rounded: 4.7 must give 4 and 0.7 must give
    // 0.
    double record[7] = {double(c.kind) + 0.7, M, Tc, pc, w, 150.0, 900.0};
    sag_register_eos_(record, &index);
    const GasProp &g = Gas(1);
    EXPECT_EQ(g.eos_kind, c.kind);
    EXPECT_DOUBLE_EQ(g.r, r);
    EXPECT_DOUBLE_EQ(g.eos_coeff.a, c.a) << c.kind;
    EXPECT_DOUBLE_EQ(g.eos_coeff.b, c.b) << c.kind;
    EXPECT_DOUBLE_EQ(g.eos_coeff.m, c.m) << c.kind;
    EXPECT_EQ(g.eos_coeff.Tc, Tc);
    EXPECT_EQ(g.eos_tmin, 150.0);
    EXPECT_EQ(g.eos_tmax, 900.0);
    EXPECT_EQ(g.omega, w);
  }
}

}  // namespace
