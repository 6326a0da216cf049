// Gas mixtures: a new gas index built from n registered gases (the species)
// and their mass fractions. The mixture is an ordinary gas record: an
// equation of state of the species' common kind with pseudo-critical
// constants from mixing rules, cp/h/s sets that are mole-fraction sums of
// the species' sets (no entropy of mixing is added: the mixture's s is the
// mole-fraction mean of the species' s/r at the same T and p, scaled by
// r_mix), and viscosity and conductivity laws fitted to Wilke-type mixing
// rules. Two builders: the component-law builder keeps the species'
// temperature ranges; the obsolete builder (species of the legacy layout, or
// the obsolete entry) makes two cp ranges and the legacy transport laws.
//
// The matrices and the mixing rules serve the build only; afterwards the
// mixture is evaluated through its own laws.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "libpn/gas_internal.h"
#include "runtime/solvers/dense_lu.h"
#include "runtime/tables/linear_interp.h"

namespace tvk::pneumatics {
namespace {

// The limit is applied on two scales: the domain and equation-of-state checks compare it with the
// raw mass fractions as passed in, while the boundary lists and the obsolete cp sums compare it
// with mole fractions. The first species is exempt only in those checks, where it seeds the
// interval whatever its fraction.
constexpr double kIncluded = 1e-10;  // raw fraction above which a later species counts

// Both vectors have one entry per species and sum to 1. With y = 0.5 and 0.5 and gas constants 300
// and 200, r is 250 and x becomes 0.6 and 0.4.
struct Fractions {
  std::vector<double> y;  // normalised mass fractions
  std::vector<double> x;  // mole fractions
  double r = 0.0;         // r_mix
};

// Closes a refusal whose specific message the caller has already printed. It reads the mixture's
// own record for the submodel name, so the index must already refer to a usable gas;
// ValidateSpecies, which may run before that, exits directly instead.
[[noreturn]] void MixtureError(int index) {
  const GasProp &mixture = GasOf(&index);
  tvkfprintf(stderr, "\nError in %s instance %d (gas index = %d).\n", mixture.submodel.data(),
             mixture.instance, index);
  TvkExit(1);
}

void MixtureWarning(int index) {
  const GasProp &mixture = GasOf(&index);
  tvkfprintf(stderr, "\nWarning in %s instance %d (gas index = %d).\n", mixture.submodel.data(),
             mixture.instance, index);
}

// Refusals before anything is built: the species (zero fractions included)
// must be defined gases with laws that can be mixed, the fractions finite
// and not negative.
void ValidateSpecies(const double *fractions, const int *species, int n) {
  if (n < 1) {
    tvkfprintf(stderr, "\nA gas mixture needs at least one species (n = %d).\n", n);
    TvkExit(1);
  }
  // Species with a zero fraction are checked too, because the builders read gas constants and
  // molar masses for all n entries, whatever their share.
  for (int i = 0; i < n; ++i) {
    int index = species[i];
    if (!sagval_(&index)) {
      tvkfprintf(stderr, "\nSpecies #%d of the gas mixture (gas index %d) is not a defined gas.\n",
                 i + 1, index);
      TvkExit(1);
    }
    // NaN needs the isfinite test because it compares false with 0. An infinite fraction would
    // make the sum infinite and its own normalised share NaN.
    if (!std::isfinite(fractions[i]) || fractions[i] < 0.0) {
      tvkfprintf(stderr,
                 "\nThe mass fraction of species #%d of the gas mixture (gas index %d) is %g: it "
                 "must be a "
                 "number of at least 0.\n",
                 i + 1, index, fractions[i]);
      TvkExit(1);
    }
    const GasProp &gas = GasOf(&index);
    if (gas.eos_kind == kTwoPhaseFluid) {
      tvkfprintf(
          stderr,
          "\nUnacceptable equation of state (TPF properties) for specie #%d with index %d.\n",
          i + 1, index);
      TvkExit(1);
    }
    if (gas.user_defined == 1) {
      tvkfprintf(stderr,
                 "\nSpecies #%d of the gas mixture (gas index %d) has user-defined properties, "
                 "which cannot be "
                 "mixed.\n",
                 i + 1, index);
      TvkExit(1);
    }
    // Only the return value of TransportUpperBound matters here; the bound itself is looked up
    // again by CheckMu and CheckLambda.
    double upper = 0.0;
    if (gas.ncphs < 1 || !TransportUpperBound(gas.mu_bounds, gas.nmu, &upper) ||
        !TransportUpperBound(gas.lambda_bounds, gas.nlambda, &upper)) {
      tvkfprintf(stderr,
                 "\nSpecies #%d of the gas mixture (gas index %d) has no cp, h and s or no "
                 "transport laws to "
                 "mix.\n",
                 i + 1, index);
      TvkExit(1);
    }
  }
}

void ValidateMixture(const double *fractions, const int *species, int n, int *mixture) {
  ValidateSpecies(fractions, species, n);
  sagck_(mixture);
}

// Returns the registered record itself, not a copy, so a write through this reference would change
// the species for its other users.
GasProp &Species(const int *species, int i) {
  int index = species[i];
  return GasOf(&index);
}

// y, x and r_mix; a sum of fractions that is not positive gives the whole
// mass to the first species, with a warning.
Fractions CheckFractions(const double *fractions, const int *species, int n, int mixture) {
  Fractions f;
  f.y.assign(size_t(n), 0.0);
  f.x.assign(size_t(n), 0.0);
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += fractions[i];
  // Negative fractions were refused earlier, so this branch means that all of them are zero. The
  // other entries of y keep the zeros set above, and the last loop then gives x = 1 for the first
  // species.
  if (sum <= 0.0) {
    tvkfprintf(stderr,
               "\nsum of mass fractions of all %d species is negative or null (%f <= 0) which is "
               "not allowed.\n",
               n, sum);
    tvkfprintf(stderr,
               "\nmass fraction of first specie (index %d) has been arbitrarily set to 1. All "
               "other mass fractions "
               "have been arbitrarily set to 0.\n",
               species[0]);
    f.y[0] = 1.0;
    f.r = Species(species, 0).r;
    MixtureWarning(mixture);
  } else {
    for (int i = 0; i < n; ++i) {
      f.y[size_t(i)] = fractions[i] / sum;
      // Gas constants per unit mass add up by mass fraction, so r_mix is the y-weighted mean.
      f.r += f.y[size_t(i)] * Species(species, i).r;
    }
  }
  // This needs the finished r_mix, hence a separate loop after the sum.
  for (int i = 0; i < n; ++i) f.x[size_t(i)] = f.y[size_t(i)] * Species(species, i).r / f.r;
  return f;
}

// The intersection of the species' domains (the first species always, later
// ones above the inclusion fraction); an empty one ends the run.
struct Domain {
  double lo, hi;
};

// Narrows [lo, hi] species by species, starting from the first one. The bounds callable receives a
// gas index and fills in the two limits, which lets one routine serve cp/h/s, viscosity and
// conductivity. The species that set each limit are remembered only for the error message.
template <typename Bounds>
Domain CheckDomain(const double *fractions, const int *species, int n, int mixture,
                   const char *what, Bounds bounds) {
  double lo = 0.0, hi = 0.0;
  bounds(species[0], &lo, &hi);
  int loSpecies = species[0], hiSpecies = species[0];
  for (int i = 1; i < n; ++i) {
    if (!(fractions[i] > kIncluded)) continue;
    double l = 0.0, h = 0.0;
    bounds(species[i], &l, &h);
    if (l > lo) {
      lo = l;
      loSpecies = species[i];
    }
    if (h < hi) {
      hi = h;
      hiSpecies = species[i];
    }
  }
  // Equal limits are refused as well, so a returned domain has a positive width and
  // MergedBoundaries yields at least one range.
  if (lo >= hi) {
    tvkfprintf(stderr,
               "\nThere is no intersection of validity domain for %s: higher minimal temperature = "
               "%.3f (in specie "
               "#%d), lower maximal temperature = %.3f (in specie #%d).\n",
               what, lo, loSpecies, hi, hiSpecies);
    MixtureError(mixture);
  }
  tvkprintf("\nValidity domain for %s for mixture with index %d: %.3f - %.3f K", what, mixture, lo,
            hi);
  return {lo, hi};
}

Domain CheckCphs(const double *fractions, const int *species, int n, int mixture) {
  return CheckDomain(fractions, species, n, mixture, "Cp, h and s",
                     [](int index, double *lo, double *hi) {
                       double mid = 0.0;
                       get_cphs_validity_domain_(lo, hi, &mid, &index);
                     });
}

Domain CheckMu(const double *fractions, const int *species, int n, int mixture) {
  return CheckDomain(fractions, species, n, mixture, "mu", [](int index, double *lo, double *hi) {
    const GasProp &g = GasOf(&index);
    *lo = g.mu_bounds[0];
    // The upper limit can't be read as mu_bounds[nmu]: records made by the obsolete builder hold
    // nmu = 3 with just two bounds. The helper resolves this from the bounds and the count.
    TransportUpperBound(g.mu_bounds, g.nmu, hi);
  });
}

Domain CheckLambda(const double *fractions, const int *species, int n, int mixture) {
  return CheckDomain(fractions, species, n, mixture, "lambda",
                     [](int index, double *lo, double *hi) {
                       const GasProp &g = GasOf(&index);
                       *lo = g.lambda_bounds[0];
                       TransportUpperBound(g.lambda_bounds, g.nlambda, hi);
                     });
}

// {Tmin, Tmax} and every boundary of the included species that lies inside,
// each once, ascending.
std::vector<double> MergedBoundaries(const std::vector<const std::vector<double> *> &lists,
                                     double lo, double hi) {
  // The list starts as {lo, hi} and stays sorted with each insertion. For the domain 300 to 5000,
  // the lists {200, 1000, 6000} and {300, 1000, 5000} merge into {300, 1000, 5000}, which is two
  // ranges.
  std::vector<double> merged = {lo, hi};
  for (const std::vector<double> *list : lists) {
    for (double b : *list) {
      // Duplicates are found by exact comparison, so two boundaries that differ by rounding alone
      // both stay and enclose a very narrow range.
      if (b < lo || b > hi || std::find(merged.begin(), merged.end(), b) != merged.end()) continue;
      // The search can skip the first element because lo is never displaced. It finds a place each
      // time, since a value that gets here is strictly below hi.
      auto at = std::find_if(merged.begin() + 1, merged.end(), [b](double m) { return m > b; });
      merged.insert(at, b);
    }
  }
  return merged;
}

// The n x n mixing-rule factors from the species' molar masses.
void FillMatrices(GasProp &mixture, const int *species, int n) {
  try {
    mixture.mix_phi_weight.assign(size_t(n) * size_t(n), 0.0);
    mixture.mix_mass_ratio.assign(size_t(n) * size_t(n), 0.0);
  } catch (const std::bad_alloc &) {
    MemoryError("sag_register_mixture_");
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      // Row i, column j holds factors of M_i / M_j, so the matrices are not symmetric and Wilke
      // must index them in the same order. For molar masses 28 and 44 the ratio is 0.636, the
      // weight 0.276 and the fourth root 0.893.
      const double ratio = Species(species, i).molar_mass / Species(species, j).molar_mass;
      mixture.mix_phi_weight[size_t(n * i + j)] = 1.0 / std::sqrt(8.0 * (1.0 + ratio));
      mixture.mix_mass_ratio[size_t(n * i + j)] = std::pow(ratio, 0.25);
    }
}

// The mixture's equation-of-state record {kind, M, Tc, pc, omega, Tmin,
// Tmax}: a and b mixed by mass fraction, omega by mole fraction.
void MixtureEos(const Fractions &f, int *species, int n, int kind, double Tmin, double Tmax,
                double eos[7]) {
  eos[0] = kind;
  eos[1] = kUniversalGasConstant / f.r;
  eos[2] = eos[3] = eos[4] = 0.0;
  eos[5] = Tmin;
  eos[6] = Tmax;
  // A perfect gas needs no critical constants, so Tc, pc and omega stay 0 and the species' a and b
  // are not read.
  if (kind == kPerfectGas) return;
  // The coefficients a and b go with the gas constant per unit mass in the Tc and pc formulas,
  // which is why they are mixed with y. Passing x here would give other pseudo-critical constants.
  double a = sag_mixing_rule_a_(const_cast<double *>(f.y.data()), species, &n);
  double b = sag_mixing_rule_b_(const_cast<double *>(f.y.data()), species, &n);
  double r = f.r;
  // Tc and pc are solved back from the mixed a and b, so that the mixture can be registered
  // through critical constants like a single gas.
  eos[2] = sag_mixt_tc_(&a, &b, &r, &kind);
  eos[3] = sag_mixt_pc_(&a, &b, &r, &kind);
  eos[4] = sag_mixing_rule_w_(const_cast<double *>(f.x.data()), species, &n);
}

using MixingRule = double (*)(double *, double *, double *, int *, int *, int *);

// A transport law fitted range by range to a mixing rule (NASA form).
void FitTransport(const Fractions &f, int *species, int n, int mixture, const Domain &domain,
                  std::vector<double> GasProp::*bounds, MixingRule rule, double scale,
                  void (*registration)(double *, int *)) {
  // Every included species' boundary inside the domain becomes a range limit, so no fit has to
  // span a point where one of these species changes its law. The rule reads the mixture's
  // matrices, which must be filled before this call.
  std::vector<const std::vector<double> *> lists;
  for (int i = 0; i < n; ++i)
    if (f.x[size_t(i)] > kIncluded) lists.push_back(&(Species(species, i).*bounds));
  const std::vector<double> merged = MergedBoundaries(lists, domain.lo, domain.hi);
  const int ranges = int(merged.size()) - 1;
  // Layout: the number of ranges, the boundaries, then four coefficients per range. Two ranges
  // make 1 + 3 + 8 = 12 numbers.
  std::vector<double> record = {double(ranges)};
  record.insert(record.end(), merged.begin(), merged.end());
  for (int k = 0; k < ranges; ++k) {
    const double lo = merged[size_t(k)], hi = merged[size_t(k + 1)];
    double T[4], values[4], coefficients[4];
    for (int j = 0; j < 4; ++j) {
      // Four evenly spaced points from hi (j = 0) down to lo (j = 3). For 300 to 1200 they are
      // 1200, 900, 600 and 300. As both ends are sampled, neighbouring ranges meet at their shared
      // boundary to within rounding.
      T[j] = (j * lo + (3 - j) * hi) / 3.0;
      // The species' laws are sampled at one standard atmosphere only, so the fitted law carries
      // no dependence on pressure.
      double p = kStandardAtmosphere;
      // The factor is applied before the logarithm is taken, so it only shifts the constant
      // coefficient: 1e7 adds ln(1e7), about 16.12.
      values[j] = rule(&p, &T[j], const_cast<double *>(f.x.data()), species, &n, &mixture) * scale;
    }
    compute_mixture_muLam_coeff_on_range_(T, values, coefficients);
    record.insert(record.end(), coefficients, coefficients + 4);
  }
  registration(record.data(), &mixture);
}

void ComponentLawBuilder(double *fractions, int *species, int n, int mixture);
void ObsoleteBuilder(double *fractions, int *species, double pressure, int n, int mixture);

}  // namespace
}  // namespace tvk::pneumatics

using namespace tvk::pneumatics;

// Squaring the sum of w_i sqrt(a_i) equals a double sum with cross terms sqrt(a_i a_j), without
// any interaction coefficient. Equal weights with a = 100 and 400 give (5 + 10)^2 = 225, not the
// mean 250. The a values must not be negative.
extern "C" double sag_mixing_rule_a_(double *w, int *species, int *n) {
  double sum = 0.0;
  for (int i = 0; i < *n; ++i) sum += w[i] * std::sqrt(Species(species, i).eos_coeff.a);
  return sum * sum;
}

extern "C" double sag_mixing_rule_b_(double *w, int *species, int *n) {
  double sum = 0.0;
  for (int i = 0; i < *n; ++i) sum += w[i] * Species(species, i).eos_coeff.b;
  return sum;
}

// A plain weighted sum: the caller chooses the basis, and MixtureEos passes mole fractions here
// but mass fractions to the rules for a and b.
extern "C" double sag_mixing_rule_w_(double *w, int *species, int *n) {
  double sum = 0.0;
  for (int i = 0; i < *n; ++i) sum += w[i] * Species(species, i).omega;
  return sum;
}

namespace {

// Wilke-type rule: value_mix = sum x_i v_i / sum_j x_j phi_ij over the
// species present, phi_ij = w_ij (1 + sqrt(v_i/v_j) q_ij)^2 with the mass
// ratio dividing (viscosity) or multiplying (conductivity).
double Wilke(double *p, double *T, const double *x, int *species, int n, int mixture,
             double (*property)(double *, double *, int *), bool divideByMassRatio) {
  const GasProp &mix = GasOf(&mixture);
  std::vector<double> v(size_t(n), 0.0);
  for (int i = 0; i < n; ++i) {
    // Absent species keep the value 0 and their laws are not evaluated. Both loops below skip
    // them, so this 0 never becomes the divisor in v_i / v_j.
    v[i] = 0.0;
    if (x[i] > 0.0) {
      int index = species[i];
      v[i] = property(p, T, &index);
    }
  }
  double result = 0.0;
  for (int i = 0; i < n; ++i) {
    // The test is against 0 and not kIncluded, so a trace species still contributes its value even
    // when its boundaries were left out of the ranges.
    if (!(x[i] > 0.0)) continue;
    double D = 0.0;
    for (int j = 0; j < n; ++j) {
      if (!(x[j] > 0.0)) continue;
      // The diagonal factor is exactly 1, which is also what the formula gives: equal masses and
      // values have weight 1 / sqrt(16) = 0.25 and term 2, so 0.25 * 4 = 1. For identical gases D
      // is therefore the sum of x, and the result is the common value.
      double phi = 1.0;
      if (j != i) {
        const double q = mix.mix_mass_ratio[size_t(n * i + j)];
        const double term = 1.0 + std::sqrt(v[i] / v[j]) * (divideByMassRatio ? 1.0 / q : q);
        phi = mix.mix_phi_weight[size_t(n * i + j)] * term * term;
      }
      D += x[j] * phi;
    }
    result += x[i] * v[i] / D;
  }
  return result;
}

}  // namespace

extern "C" double sag_mixing_rule_mu_(double *p, double *T, double *x, int *species, int *n,
                                      int *mixture) {
  return Wilke(p, T, x, species, *n, *mixture, sagum_, true);
}

// The mass ratio multiplies here because, for simple gases, conductivity varies as viscosity over
// molar mass. Replacing the viscosity ratio by the conductivity ratio in Wilke's formula turns the
// factor (M_j/M_i)^(1/4) into (M_i/M_j)^(1/4).
extern "C" double sag_mixing_rule_lam_(double *p, double *T, double *x, int *species, int *n,
                                       int *mixture) {
  return Wilke(p, T, x, species, *n, *mixture, sagmal_, false);
}

// Solves the critical-point relations of each equation for Tc, where a / (r b) depends on Tc
// alone. The kind is an argument because the builders call this before the mixture's equation of
// state is registered. Any other kind gives 0.
extern "C" double sag_mixt_tc_(double *a, double *b, double *r, int *kind) {
  switch (*kind) {
    case kVanDerWaals:
      return *a * 0.2962962962962963 / (*r * *b);
    // In this equation a grows as Tc^2.5 / pc and b as Tc / pc, so a / (r b) goes as Tc^1.5, hence
    // the power 2/3. In the other three cases the ratio is linear in Tc.
    case kRedlichKwong:
      return std::pow(*a * 0.20267685355468126 / (*r * *b), 2.0 / 3.0);
    case kSoaveRedlichKwong:
      return *a * 0.20267685355468126 / (*r * *b);
    case kPengRobinson:
      return *a * 0.17014439140883747 / (*r * *b);
    default:
      return 0.0;
  }
}

// Companion of sag_mixt_tc_: eliminating Tc from the same two relations leaves pc. The gas
// constant cancels out except for Redlich-Kwong, whose a carries the extra half power of Tc.
extern "C" double sag_mixt_pc_(double *a, double *b, double *r, int *kind) {
  switch (*kind) {
    case kVanDerWaals:
      return *a * 0.037037037037037035 / (*b * *b);
    case kRedlichKwong:
      return std::pow(*a * std::sqrt(*r) / 0.42748024, 2.0 / 3.0) *
             std::pow(0.08664035 / *b, 5.0 / 3.0);
    case kSoaveRedlichKwong:
      return *a * 0.01755999352887633 / (*b * *b);
    case kPengRobinson:
      return *a * 0.013236564984149319 / (*b * *b);
    default:
      return 0.0;
  }
}

// Unlike the Tc and pc functions, this reads the kind from the mixture's record, so the record's
// equation of state must be set first. With omega = 0.04, the Soave case gives 0.48 + 0.06296 -
// 0.00028 = 0.5427. Kinds outside the four cases end the run.
extern "C" double sag_mixt_m_(double *omega, int *mixture) {
  const int kind = GasOf(mixture).eos_kind;
  const double w = *omega;
  switch (kind) {
    case kVanDerWaals:
    case kRedlichKwong:
      return 0.0;
    case kSoaveRedlichKwong:
      return 0.48 + 1.574 * w - 0.176 * w * w;
    case kPengRobinson:
      return 0.37464 + 1.54226 * w - 0.26992 * w * w;
    default:
      tvkfprintf(stderr,
                 "Calculation of the \"m\" term of a mixture is not implemented for the selected "
                 "eos (eos = %d, "
                 "mixture %d).",
                 kind, *mixture);
      tvkfprintf(stderr, "Fatal error.");
      TvkExit(1);
  }
}

extern "C" void compute_mixture_muLam_coeff_on_range_(double *T, double *values,
                                                      double *coefficients) {
  // Columns ln T, 1/T, 1/T^2, 1 (stored column by column).
  double a[16];
  // Four points for four unknowns make this an interpolation: ln(value) = c0 ln T + c1 / T + c2 /
  // T^2 + c3 holds at each sample. The temperatures must be positive and distinct, and the values
  // positive.
  double rhs[4];
  for (int k = 0; k < 4; ++k) {
    a[0 + k] = std::log(T[k]);
    a[4 + k] = 1.0 / T[k];
    a[8 + k] = 1.0 / (T[k] * T[k]);
    a[12 + k] = 1.0;
    rhs[k] = std::log(values[k]);
  }
  const int n = 4;
  int pivots[4];
  int info = 0;
  dgefa(a, &n, pivots, &info);
  // A nonzero info reports a zero pivot, as two equal temperatures would cause, and dgesl would
  // divide by it. The coefficients are then all 0 and no message is printed.
  if (info != 0) {
    for (int k = 0; k < 4; ++k) coefficients[k] = 0.0;
    return;
  }
  // dgesl overwrites rhs with the solution, in the order of the columns.
  dgesl(a, &n, pivots, rhs);
  for (int k = 0; k < 4; ++k) coefficients[k] = rhs[k];
}

extern "C" void check_mixture_eos_(double *fractions, int *species, int *n, int *kind, double *Tmin,
                                   double *Tmax, int *mixture) {
  *kind = Species(species, 0).eos_kind;
  // Errors are collected rather than ending the run at once, so that one run reports all
  // unsuitable species and an empty temperature interval together.
  bool error = false;
  for (int i = 1; i < *n; ++i) {
    if (!(fractions[i] > kIncluded)) continue;
    const GasProp &g = Species(species, i);
    if (g.eos_kind != *kind) {
      tvkfprintf(stderr,
                 "\nAll species in the mixture should have the same equation of state, which is "
                 "not the case for "
                 "specie #%d with index %d.\n",
                 i + 1, species[i]);
      error = true;
    }
    if (g.eos_kind == kTwoPhaseFluid) {
      tvkfprintf(
          stderr,
          "\nUnacceptable equation of state (TPF properties) for specie #%d with index %d.\n",
          i + 1, species[i]);
      error = true;
    }
  }
  double lo = Species(species, 0).eos_tmin, hi = Species(species, 0).eos_tmax;
  int loSpecies = species[0], hiSpecies = species[0];
  for (int i = 1; i < *n; ++i) {
    if (!(fractions[i] > kIncluded)) continue;
    const GasProp &g = Species(species, i);
    if (g.eos_tmin > lo) {
      lo = g.eos_tmin;
      loSpecies = species[i];
    }
    if (g.eos_tmax < hi) {
      hi = g.eos_tmax;
      hiSpecies = species[i];
    }
  }
  if (lo >= hi) {
    tvkfprintf(stderr,
               "\nThere is no intersection of validity domain for equation of state: higher "
               "minimal temperature = "
               "%.3f (in specie #%d), lower maximal temperature = %.3f (in specie #%d).\n",
               lo, loSpecies, hi, hiSpecies);
    error = true;
  }
  // The limits are written only after this point, so the caller gets them only for an accepted
  // mixture.
  if (error) MixtureError(*mixture);
  *Tmin = lo;
  *Tmax = hi;
  const int own = GasOf(mixture).eos_kind;
  if (own >= kVanDerWaals && own <= kPengRobinson)
    tvkprintf("\nValidity domain for equation of state for mixture with index %d: %.3f - %.3f K",
              *mixture, lo, hi);
}

namespace tvk::pneumatics {
namespace {

void ComponentLawBuilder(double *fractions, int *species, int n, int mixture) {
  {
    GasProp &mix = GasOf(&mixture);
    char name[kGasTextSize];
    std::snprintf(name, sizeof name, "Mixture of %d species", n);
    SetGasName(mix, name);
    // Filled before the choice of builder, because both sample the Wilke rules, which read these
    // matrices from the mixture's record.
    FillMatrices(mix, species, n);
    // The obsolete path is taken only if all species have the legacy layout, zero fractions
    // included. A single newer species keeps the whole mixture on the range-wise laws.
    bool allLegacy = true;
    for (int i = 0; i < n; ++i) allLegacy = allLegacy && Species(species, i).legacy_layout == 1;
    if (allLegacy) {
      mix.legacy_layout = 1;
      ObsoleteBuilder(fractions, species, kStandardAtmosphere, n, mixture);
      return;
    }
    mix.legacy_layout = 0;
    mix.mu_law = 1;
    mix.lambda_law = 1;
  }
  int kind = 0;
  double Tmin = 0.0, Tmax = 0.0;
  check_mixture_eos_(fractions, species, &n, &kind, &Tmin, &Tmax, &mixture);
  const Fractions f = CheckFractions(fractions, species, n, mixture);
  const Domain cphs = CheckCphs(fractions, species, n, mixture);
  const Domain mu = CheckMu(fractions, species, n, mixture);
  const Domain lambda = CheckLambda(fractions, species, n, mixture);

  double eos[7];
  MixtureEos(f, species, n, kind, Tmin, Tmax, eos);
  sag_register_eos_(eos, &mixture);

  // cp/h/s: per merged range, the mole-fraction sum of the species' sets at
  // the range's middle.
  std::vector<const std::vector<double> *> lists;
  for (int i = 0; i < n; ++i)
    if (f.x[size_t(i)] > kIncluded) lists.push_back(&Species(species, i).cphs_bounds);
  const std::vector<double> merged = MergedBoundaries(lists, cphs.lo, cphs.hi);
  const int ranges = int(merged.size()) - 1;
  std::vector<double> record = {double(ranges)};
  record.insert(record.end(), merged.begin(), merged.end());
  for (int k = 0; k < ranges; ++k) {
    // Between two merged boundaries an included species keeps to one coefficient set, so the
    // middle is enough to pick it and stays clear of the ambiguity at the boundaries themselves.
    double middle = 0.5 * (merged[size_t(k)] + merged[size_t(k + 1)]);
    double set[9] = {};
    for (int i = 0; i < n; ++i) {
      double *speciesSet = nullptr;
      int index = species[i];
      get_cphs_coeff_(&middle, &speciesSet, &index);
      // Coefficients can be added because cp, h and s are linear in them. Mole fractions are the
      // right weights for quantities divided by r: y_i cp_i / r_mix equals x_i (cp_i / r_i).
      for (int c = 0; c < 9; ++c) set[c] += f.x[size_t(i)] * speciesSet[c];
    }
    record.insert(record.end(), set, set + 9);
  }
  int quadratic = 2;
  sag_register_cphs_(record.data(), &quadratic, &mixture);

  FitTransport(f, species, n, mixture, mu, &GasProp::mu_bounds, sag_mixing_rule_mu_, 1e7,
               sag_register_mu_);
  FitTransport(f, species, n, mixture, lambda, &GasProp::lambda_bounds, sag_mixing_rule_lam_, 1e4,
               sag_register_lambda_);
}

// The array returned by Polyfit is released with free, so a default unique_ptr, which uses delete,
// would not fit.
struct FreeDeleter {
  void operator()(double *p) const { std::free(p); }
};

// c0 + c1 X + c2 X^2 fitted to the values; a failed fit ends the run.
std::unique_ptr<double, FreeDeleter> Parabola(std::vector<double> &X, std::vector<double> &values,
                                              int mixture, const char *what) {
  int err = 0;
  // Degree 2 gives three coefficients, lowest power first. The returned pointer owns them, and the
  // caller must keep it until they are copied.
  std::unique_ptr<double, FreeDeleter> fit(
      Polyfit(X.data(), values.data(), int(X.size()), 2, &err));
  if (!fit) {
    tvkfprintf(stderr, "\nThe %s law of the gas mixture could not be fitted (error %d).\n", what,
               err);
    MixtureError(mixture);
  }
  return fit;
}

void ObsoleteBuilder(double *fractions, int *species, double pressure, int n, int mixture) {
  tvkfprintf(stderr, "\nThe mixture is built with at least one obsolete gas definition.");
  tvkfprintf(stderr, "\nYou should update your submodel defining your gases in the sketch.");
  MixtureWarning(mixture);
  int kind = 0;
  double Tmin = 0.0, Tmax = 0.0;
  check_mixture_eos_(fractions, species, &n, &kind, &Tmin, &Tmax, &mixture);
  const Fractions f = CheckFractions(fractions, species, n, mixture);
  // Called for its refusal and its printed domain only; the cp ranges below use the union of the
  // species' domains, not this intersection. The conductivity check is used in the same way, as
  // both transport laws take the viscosity domain.
  CheckCphs(fractions, species, n, mixture);
  const Domain mu = CheckMu(fractions, species, n, mixture);
  CheckLambda(fractions, species, n, mixture);

  double eos[7];
  MixtureEos(f, species, n, kind, Tmin, Tmax, eos);
  if (kind != kPerfectGas) {
    const double Tc = eos[2];
    for (int i = 1; i < n; ++i) {
      const double speciesTc = Species(species, i).eos_coeff.Tc;
      // The window is half to twice the mixture's Tc: with 200 K, a species at 400 K or more, or
      // below 100 K, triggers the warning, while exactly 100 K does not. The build goes on either
      // way.
      if (speciesTc >= 2.0 * Tc || speciesTc < 0.5 * Tc) {
        tvkfprintf(
            stderr,
            "Mixture index %d does mix gas species having really different critical temperature\n",
            mixture);
        tvkfprintf(stderr,
                   "This could lead to trouble in computed mixture properties and/or slow down "
                   "drastically "
                   "computations time.\n");
        tvkfprintf(stderr, "This warning will not be again displayed.\n");
        MixtureWarning(mixture);
        break;  // once per build
      }
    }
  }
  sag_register_eos_(eos, &mixture);

  // Legacy transport laws: parabolas over 30 points of the viscosity domain.
  const int points = 30;
  std::vector<double> T(points), mus(points), lambdas(points);
  for (int k = 0; k < points; ++k) {
    // The step is a thirtieth of the domain, so 300 to 3300 K is sampled at 300, 400 and so on up
    // to 3200. Sample 15 falls on the middle, 1800 K.
    T[size_t(k)] = mu.lo + k * (mu.hi - mu.lo) / 30.0;
    double p = pressure;
    mus[size_t(k)] = sag_mixing_rule_mu_(&p, &T[size_t(k)], const_cast<double *>(f.x.data()),
                                         species, &n, &mixture);
    lambdas[size_t(k)] = sag_mixing_rule_lam_(&p, &T[size_t(k)], const_cast<double *>(f.x.data()),
                                              species, &n, &mixture);
  }
  double Tmid = 0.5 * (mu.lo + mu.hi);
  int count = points, position = 0, extrapolate = 1;
  const double muMid = linter_(&Tmid, T.data(), mus.data(), &count, &position, &extrapolate);
  position = 0;
  const double lambdaMid =
      linter_(&Tmid, T.data(), lambdas.data(), &count, &position, &extrapolate);
  std::vector<double> X(points), logMu(points), lambdaRatio(points);
  for (int k = 0; k < points; ++k) {
    // Temperatures are taken relative to the middle, which keeps the powers of X balanced around 0
    // for the fit. In the same example X runs from -1500 to 1400.
    X[size_t(k)] = T[size_t(k)] - Tmid;
    // The two laws differ in form: viscosity is muMid * 10^(c0 + c1 X + c2 X^2), conductivity
    // lambdaMid * (d0 + d1 X + d2 X^2). At the middle the fitted values are near 0 and 1, but the
    // fit does not force them.
    logMu[size_t(k)] = std::log10(mus[size_t(k)] / muMid);
    lambdaRatio[size_t(k)] = lambdas[size_t(k)] / lambdaMid;
  }
  const auto c = Parabola(X, logMu, mixture, "viscosity");
  const auto d = Parabola(X, lambdaRatio, mixture, "conductivity");
  GasProp &mix = GasOf(&mixture);
  mix.mu_law = 0;
  mix.nmu = 3;
  mix.mu_bounds = {mu.lo, mu.hi};
  // Reference value, three coefficients, then the reference temperature. The order matters, since
  // the coefficients mean nothing without muMid and Tmid.
  mix.mu_legacy = {muMid, c.get()[0], c.get()[1], c.get()[2], Tmid};
  mix.lambda_law = 0;
  mix.nlambda = 3;
  mix.lambda_bounds = {mu.lo, mu.hi};
  mix.lambda_legacy = {lambdaMid, d.get()[0], d.get()[1], d.get()[2], Tmid};

  // cp/h/s: two ranges over the union of the species' domains.
  double lo = 0.0, hi = 0.0, mid = 0.0;
  // The first species seeds the three limits before the loop, even if its mole fraction is too
  // small to be included in the sums.
  int first = species[0];
  get_cphs_validity_domain_(&lo, &hi, &mid, &first);
  double low[9] = {}, high[9] = {};
  for (int i = 0; i < n; ++i) {
    if (!(f.x[size_t(i)] > kIncluded)) continue;
    const GasProp &g = Species(species, i);
    if (i > 0) {
      double l, h, m;
      int index = species[i];
      get_cphs_validity_domain_(&l, &h, &m, &index);
      lo = std::min(lo, l);
      hi = std::max(hi, h);
      // One switching point has to serve all species, and the highest is taken. With {200, 1000,
      // 6000} and {300, 800, 5000} as low, middle and high, the mixture gets {200, 1000, 6000},
      // and the second species' lower set is used up to 1000.
      mid = std::max(mid, m);
    }
    // Set 1 is the lower one in either layout. The upper is set 2 in the legacy layout and index
    // ncphs - 2 otherwise; with ncphs = 5 that is set 3, and set 2 does not enter the mixture.
    const CphsSet &upper = g.legacy_layout == 1 ? g.cphs_sets[2] : g.cphs_sets[size_t(g.ncphs - 2)];
    for (int k = 0; k < 9; ++k) {
      low[k] += f.x[size_t(i)] * g.cphs_sets[1][size_t(k)];
      high[k] += f.x[size_t(i)] * upper[size_t(k)];
    }
  }
  // The same layout as in the component-law builder for two ranges: 1 count, 3 boundaries and 2 *
  // 9 coefficients make 22. The lower range starts at index 4, the upper at 13.
  double record[22] = {2, lo, mid, hi};
  for (int k = 0; k < 9; ++k) {
    record[4 + k] = low[k];
    record[13 + k] = high[k];
  }
  int linear = 1;
  sag_register_cphs_(record, &linear, &mixture);
  GasOf(&mixture).def_kind = 2;
}

}  // namespace
}  // namespace tvk::pneumatics

// Builds into an index that sagck_ checks, whereas the pn2 entries pass theirs to sagcgp_ before
// building. The fractions are by mass and need not sum to 1.
extern "C" void sag_register_mixture_(double *fractions, int *species, int *n, int *mixture) {
  ValidateMixture(fractions, species, *n, mixture);
  ComponentLawBuilder(fractions, species, *n, *mixture);
}

extern "C" void sagcmxp2_(double *fractions, int *species, double *pressure, int *n, int *mixture) {
  ValidateMixture(fractions, species, *n, mixture);
  ObsoleteBuilder(fractions, species, *pressure, *n, *mixture);
}

extern "C" void pn2CreateMixtureProp2_(double *fractions, int *species, void *, int *n,
                                       int *mixture) {
  // Validation comes before sagcgp_, so refused species end the run before the mixture's index is
  // touched.
  ValidateSpecies(fractions, species, *n);
  sagcgp_(*mixture, nullptr, nullptr);
  ComponentLawBuilder(fractions, species, *n, *mixture);
}

extern "C" void pn2CreateMixtureProp3_(double *fractions, int *species, int *n, int *mixture,
                                       const char *submodel, int *instance) {
  ValidateSpecies(fractions, species, *n);
  sagcgp_(*mixture, submodel, instance);
  ComponentLawBuilder(fractions, species, *n, *mixture);
}

// Packed arguments: ints holds the mixture index and then ten species indices, reals ten mass
// fractions and then the pressure. The count is fixed, so unused slots must still name defined
// gases that can be mixed, with fraction 0.
extern "C" void sagcmxp_(double *reals, int *ints) {
  int n = 10;
  ValidateSpecies(reals, ints + 1, n);
  sagcgp_(ints[0], nullptr, nullptr);
  // ObsoleteBuilder reads the matrices but does not fill them, so this must come before it, and
  // after sagcgp_ because it writes into the mixture's record.
  FillMatrices(GasOf(&ints[0]), ints + 1, n);
  ObsoleteBuilder(reals, ints + 1, reals[10], n, ints[0]);
}

extern "C" void pn2CreateMixtureProp_(double *reals, int *ints) { sagcmxp_(reals, ints); }
