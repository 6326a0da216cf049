// Gas property laws: registration of the equation of state, of the cp/h/s
// ranges (continuity between ranges, extrapolation sets at both ends) and of
// the viscosity and conductivity ranges; the NASA polynomial forms; the set
// lookup by temperature and the cp/h/s validity domain.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "libpn/gas_internal.h"

namespace tvk::pneumatics {
namespace {

// Moves b1 and b2 of a set so that its h and s equal the source's at Tb.
void MatchEnthalpyAndEntropy(const double *source, double Tb, double *destination) {
  destination[7] = 0.0;
  destination[8] = 0.0;
  destination[7] = HOf(source, Tb) - HOf(destination, Tb);
  destination[8] = SOf(source, Tb) - SOf(destination, Tb);
}

void Extrapolate(const double *source, double Tb, int mode, double *destination) {
  switch (mode) {
    case 0:
      compute_cphs_coeff_extreme_value_(const_cast<double *>(source), &Tb, destination);
      break;
    case 1:
      compute_cphs_coeff_linear_extrap_(const_cast<double *>(source), &Tb, destination);
      break;
    case 2:
      compute_cphs_coeff_quadratic_extrap_(const_cast<double *>(source), &Tb, destination);
      break;
    default:
      for (int i = 0; i < 9; ++i) destination[i] = source[i];
      break;
  }
}

int RangeCount(const double *record) { return int(record[0]); }

// Registers transport ranges: law 1, n + 2 sets, the ends continued.
void RegisterTransport(const double *record, int &law, int &count, std::vector<double> &bounds,
                       std::vector<TransportSet> &sets) {
  law = 1;
  const int n = RangeCount(record);
  if (n < 1) {
    count = 0;
    bounds.clear();
    sets.clear();
    return;
  }
  count = n + 2;
  try {
    bounds.assign(size_t(n + 1), 0.0);
    sets.assign(size_t(n + 2), TransportSet{});
  } catch (const std::bad_alloc &) {
    MemoryError("sag_register_transport");
  }
  for (int k = 0; k <= n; ++k) {
    const double b = record[1 + k];
    bounds[size_t(k)] = b <= 1e-15 ? 1e-15 : b;
  }
  const double *blocks = record + 2 + n;
  for (int k = 1; k <= n; ++k)
    for (int i = 0; i < 4; ++i) sets[size_t(k)][size_t(i)] = blocks[4 * (k - 1) + i];
  for (int k = 2; k <= n; ++k) {
    const double Tb = bounds[size_t(k - 1)];
    sets[size_t(k)][3] += std::log(TransportOf(sets[size_t(k - 1)].data(), Tb) /
                                   TransportOf(sets[size_t(k)].data(), Tb));
  }
  sets[0] = sets[1];
  sets[size_t(n + 1)] = sets[size_t(n)];
}

}  // namespace

namespace {

// The least positive double x at which holds(x) becomes true, for a test
// that stays true above where it first holds (monotonic over the positive
// doubles, whose bit patterns are in the order of their values): a
// bisection over the bit patterns. +inf when it holds at no finite value.
template <class Test>
double LeastPositiveWhere(Test holds) {
  std::uint64_t below = 0;  // +0: the test is not asked there
  std::uint64_t at = std::bit_cast<std::uint64_t>(std::numeric_limits<double>::max());
  if (!holds(std::bit_cast<double>(at))) return HUGE_VAL;
  while (at - below > 1) {
    const std::uint64_t middle = below + (at - below) / 2;
    if (holds(std::bit_cast<double>(middle)))
      at = middle;
    else
      below = middle;
  }
  return std::bit_cast<double>(at);
}

}  // namespace

double LeastPositiveSquare() {
  static const double least = LeastPositiveWhere([](double T) { return T * T > 0.0; });
  return least;
}

ConstantCphs WithLowerEnds(ConstantCphs c) {
  const double square = LeastPositiveSquare();
  const double a3 = c.a3;
  c.cp_lower = std::max(c.cp_from, square);
  c.s_lower = std::max(c.caloric_from, square);
  c.h_lower = std::max(c.caloric_from,
                       LeastPositiveWhere([a3](double T) { return T * T > 0.0 && T * a3 != 0.0; }));
  return c;
}

// A set k other than the last is found only below its own boundary, so from
// the highest boundary of a set that differs up only agreeing sets are
// found; a last set that differs leaves nothing. Equal zeros of either sign
// give the same values in the forms, and equal nonzero numbers have the
// same bits.
ConstantCphs ConstantLaw(const GasProp &gas) {
  const std::vector<CphsSet> &sets = gas.cphs_sets;
  const int count = gas.ncphs;
  if (count < 1 || sets.size() != size_t(count) || gas.cphs_bounds.size() < size_t(count - 1))
    return {};
  const CphsSet &last = sets.back();
  const bool cpAlone = last[0] == 0.0 && last[1] == 0.0 && last[2] != 0.0 && NoTail(last.data());
  if (!cpAlone) return {};
  ConstantCphs constant{-HUGE_VAL, -HUGE_VAL, last[2], last[7], last[8]};
  for (int k = 0; k + 1 < count; ++k) {
    const CphsSet &set = sets[size_t(k)];
    bool sameCp = true;
    for (size_t i = 0; i < 7; ++i) sameCp = sameCp && set[i] == last[i];
    const bool sameCaloric = sameCp && set[7] == last[7] && set[8] == last[8];
    const double bound = gas.cphs_bounds[size_t(k)];
    if (!sameCp)
      constant.cp_from = std::isnan(bound) ? HUGE_VAL : std::max(constant.cp_from, bound);
    if (!sameCaloric)
      constant.caloric_from = std::isnan(bound) ? HUGE_VAL : std::max(constant.caloric_from, bound);
  }
  return WithLowerEnds(constant);
}

namespace {

// As ConstantLaw: from the highest boundary of a set that is not the last
// set's constant up, only sets of that constant are found. The value is
// TransportOf's exp(D) (its exponent is D plus signed zeros where the memo
// serves it) times the unit factor, as the property calls compute it.
ConstantTransportLaw ConstantTransportFor(int count, const std::vector<double> &bounds,
                                          const std::vector<TransportSet> &sets, double unit) {
  if (count < 1 || sets.size() != size_t(count) || bounds.size() < size_t(count - 1)) return {};
  const TransportSet &last = sets.back();
  if (!(last[0] == 0.0 && last[1] == 0.0 && last[2] == 0.0)) return {};
  ConstantTransportLaw constant{-HUGE_VAL, std::exp(last[3]) * unit};
  for (int k = 0; k + 1 < count; ++k) {
    const TransportSet &set = sets[size_t(k)];
    const bool same = set[0] == 0.0 && set[1] == 0.0 && set[2] == 0.0 && set[3] == last[3];
    const double bound = bounds[size_t(k)];
    if (!same) constant.from = std::isnan(bound) ? HUGE_VAL : std::max(constant.from, bound);
  }
  constant.lower = std::max(constant.from, LeastPositiveSquare());
  return constant;
}

}  // namespace
}  // namespace tvk::pneumatics

using namespace tvk::pneumatics;

extern "C" void sag_register_eos_(double *record, int *index) {
  // A molar mass of a real gas and a temperature domain that is a range.
  if (!(record[1] >= kMinMolarMass && record[1] <= kMaxMolarMass))
    BadGasData(*index, "\nThe molar mass (%g kg/mol) should lie between %g and %g kg/mol.\n",
               record[1], kMinMolarMass, kMaxMolarMass);
  if (!(std::isfinite(record[5]) && std::isfinite(record[6]) && record[5] >= 0.0 &&
        record[5] < record[6]))
    BadGasData(*index,
               "\nThe temperature domain of the equation of state [Tmin = %g K ; Tmax = %g K] "
               "should satisfy "
               "0 <= Tmin < Tmax.\n",
               record[5], record[6]);
  for (int i = 2; i <= 4; ++i)
    if (!std::isfinite(record[i]))
      BadGasData(*index,
                 "\nThe equation of state has a coefficient that is not a finite number (%g).\n",
                 record[i]);
  GasProp &gas = GasOf(index);
  gas.eos_kind = int(record[0]);
  gas.molar_mass = record[1];
  gas.r = kUniversalGasConstant / gas.molar_mass;
  gas.restriction_memo = RestrictionMemo{};
  gas.eos_tmin = record[5];
  gas.eos_tmax = record[6];
  gas.omega = record[4];
  const double r = gas.r;
  const double Tc = record[2];
  const double pc = record[3];
  const double w = gas.omega;
  EosCoefficients c;
  switch (gas.eos_kind) {
    case kVanDerWaals:
      c.a = 27.0 * r * r * Tc * Tc / (64.0 * pc);
      c.b = r * Tc / (8.0 * pc);
      break;
    case kRedlichKwong:
      c.a = 0.42748024 * r * r * Tc * Tc * std::sqrt(Tc) / pc;
      c.b = 0.08664035 * r * Tc / pc;
      break;
    case kSoaveRedlichKwong:
      c.a = 0.42748024 * r * r * Tc * Tc / pc;
      c.b = 0.08664035 * r * Tc / pc;
      c.m = 0.48 + 1.574 * w - 0.176 * w * w;
      break;
    case kPengRobinson:
      c.a = 0.457235583 * r * r * Tc * Tc / pc;
      c.b = 0.07779607 * r * Tc / pc;
      c.m = 0.37464 + 1.54226 * w - 0.26992 * w * w;
      break;
    default:
      break;
  }
  c.Tc = Tc;
  gas.eos_coeff = c;
}

extern "C" void sag_register_cphs_(double *record, int *mode, int *index) {
  GasProp &gas = GasOf(index);
  gas.constant_cphs = ConstantCphs{};
  gas.cp_heads = {};
  gas.restriction_memo = RestrictionMemo{};
  const int n = RangeCount(record);
  if (n < 1) {
    // No range: nothing to evaluate from (the readers never produce this).
    gas.ncphs = 0;
    gas.cphs_bounds.clear();
    gas.cphs_sets.clear();
    return;
  }
  // Boundaries and coefficients that are numbers. (Their order is the
  // caller's: the readers of gas data files refuse boundaries that do not
  // increase, and the perfect gas registers two equal ranges around an
  // unordered middle boundary.)
  for (int k = 0; k <= n; ++k)
    if (!std::isfinite(record[1 + k]))
      BadGasData(
          *index,
          "\nBoundary temperature %d of the cp, h and s ranges is not a finite number (%g K).\n",
          k + 1, record[1 + k]);
  for (int i = 0; i < 9 * n; ++i)
    if (!std::isfinite(record[2 + n + i]))
      BadGasData(*index,
                 "\nCoefficient %d of the cp, h and s range %d is not a finite number (%g).\n",
                 i % 9 + 1, i / 9 + 1, record[2 + n + i]);
  gas.ncphs = n + 2;
  try {
    gas.cphs_bounds.assign(record + 1, record + 2 + n);
    gas.cphs_sets.assign(size_t(n + 2), CphsSet{});
  } catch (const std::bad_alloc &) {
    MemoryError("sag_register_cphs_");
  }
  const double *blocks = record + 2 + n;
  for (int k = 1; k <= n; ++k)
    for (int i = 0; i < 9; ++i) gas.cphs_sets[size_t(k)][size_t(i)] = blocks[9 * (k - 1) + i];
  for (int k = 2; k <= n; ++k) {
    const double Tb = gas.cphs_bounds[size_t(k - 1)];
    const double *below = gas.cphs_sets[size_t(k - 1)].data();
    double *set = gas.cphs_sets[size_t(k)].data();
    set[2] += CpOf(below, Tb) - CpOf(set, Tb);
    set[7] += HOf(below, Tb) - HOf(set, Tb);
    set[8] += SOf(below, Tb) - SOf(set, Tb);
  }
  Extrapolate(gas.cphs_sets[1].data(), gas.cphs_bounds[0], *mode, gas.cphs_sets[0].data());
  Extrapolate(gas.cphs_sets[size_t(n)].data(), gas.cphs_bounds[size_t(n)], *mode,
              gas.cphs_sets[size_t(n + 1)].data());
  gas.constant_cphs = ConstantLaw(gas);
  for (size_t k = 0; k < std::min(gas.cphs_sets.size(), kCpHeads); ++k)
    gas.cp_heads[k] = CpHeadOf(gas.cphs_sets[k].data());
}

extern "C" void sag_register_mu_(double *record, int *index) {
  GasProp &gas = GasOf(index);
  RegisterTransport(record, gas.mu_law, gas.nmu, gas.mu_bounds, gas.mu_sets);
  gas.constant_mu = ConstantTransportFor(gas.nmu, gas.mu_bounds, gas.mu_sets, 1e-7);
}

extern "C" void sag_register_lambda_(double *record, int *index) {
  GasProp &gas = GasOf(index);
  RegisterTransport(record, gas.lambda_law, gas.nlambda, gas.lambda_bounds, gas.lambda_sets);
  gas.constant_lambda = ConstantTransportFor(gas.nlambda, gas.lambda_bounds, gas.lambda_sets, 1e-4);
}

extern "C" void compute_cp_NASA_(double *T, double *set, double *result) {
  *result = CpOf(set, *T);
}
extern "C" void compute_dcpdt_NASA_(double *T, double *set, double *result) {
  *result = DcpOf(set, *T);
}
extern "C" void compute_h_NASA_(double *T, double *set, double *result) { *result = HOf(set, *T); }
extern "C" void compute_s_NASA_(double *T, double *set, double *result) { *result = SOf(set, *T); }
extern "C" void compute_mu_NASA_(double *T, double *set, double *result) {
  *result = TransportOf(set, *T) * 1e-7;
}
extern "C" void compute_lambda_NASA_(double *T, double *set, double *result) {
  *result = TransportOf(set, *T) * 1e-4;
}

namespace {

// The extrapolation sets take the source's cp, slope, h and s at the
// boundary. Where one of them is not a number (a boundary at 0 K, where the
// forms divide by T and take its logarithm: 0/0 for a constant cp) the set
// continues the source's own polynomial instead, which for a constant cp is
// the same law.
bool ContinuedAt(const double *source, double Tb, double *destination) {
  if (std::isfinite(CpOf(source, Tb)) && std::isfinite(DcpOf(source, Tb)) &&
      std::isfinite(HOf(source, Tb)) && std::isfinite(SOf(source, Tb)))
    return false;
  for (int i = 0; i < 9; ++i) destination[i] = source[i];
  return true;
}

}  // namespace

extern "C" void compute_cphs_coeff_extreme_value_(double *source, double *Tb, double *destination) {
  if (ContinuedAt(source, *Tb, destination)) return;
  const double cp = CpOf(source, *Tb);
  const double h = HOf(source, *Tb);
  const double s = SOf(source, *Tb);
  for (int i = 0; i < 9; ++i) destination[i] = 0.0;
  destination[2] = cp;
  destination[7] = h - cp * *Tb;
  destination[8] = s - cp * std::log(*Tb);
}

extern "C" void compute_cphs_coeff_linear_extrap_(double *source, double *Tb, double *destination) {
  if (ContinuedAt(source, *Tb, destination)) return;
  const double T = *Tb;
  const double cp = CpOf(source, T);
  const double dcp = DcpOf(source, T);
  const double h = HOf(source, T);
  const double s = SOf(source, T);
  for (int i = 0; i < 9; ++i) destination[i] = 0.0;
  destination[2] = cp - T * dcp;
  destination[3] = dcp;
  destination[7] = h - T * (destination[2] + destination[3] * T / 2.0);
  destination[8] = s - (destination[2] * std::log(T) + destination[3] * T);
}

extern "C" void compute_cphs_coeff_quadratic_extrap_(double *source, double *Tb,
                                                     double *destination) {
  if (ContinuedAt(source, *Tb, destination)) return;
  const double T = *Tb;
  const double cp = CpOf(source, T);
  const double dcp = DcpOf(source, T);
  double set[9] = {};
  set[4] = cp != 0.0 ? dcp * dcp / (2.0 * std::fabs(cp)) : 0.0;
  set[3] = dcp - 2.0 * set[4] * T;
  set[2] = cp - T * set[3] - T * T * set[4];
  MatchEnthalpyAndEntropy(source, T, set);
  for (int i = 0; i < 9; ++i) destination[i] = set[i];
}

extern "C" int get_cphs_coeff_(double *T, double **set, int *index) {
  GasProp &gas = GasOf(index);
  const int k = SetPosition(gas.cphs_bounds, gas.ncphs, *T);
  *set = gas.cphs_sets[size_t(k)].data();
  return k;
}

extern "C" int get_mu_coeff_(double *T, double **set, int *index) {
  GasProp &gas = GasOf(index);
  const int k = SetPosition(gas.mu_bounds, gas.nmu, *T);
  *set = gas.mu_sets[size_t(k)].data();
  return k;
}

extern "C" int get_lambda_coeff_(double *T, double **set, int *index) {
  GasProp &gas = GasOf(index);
  const int k = SetPosition(gas.lambda_bounds, gas.nlambda, *T);
  *set = gas.lambda_sets[size_t(k)].data();
  return k;
}

extern "C" void get_cphs_validity_domain_(double *Tmin, double *Tmax, double *Tmid, int *index) {
  const GasProp &gas = GasOf(index);
  const std::vector<double> &b = gas.cphs_bounds;
  if (b.empty()) {
    *Tmin = *Tmax = *Tmid = 0.0;
    return;
  }
  if (gas.legacy_layout == 1 && b.size() >= 3) {
    *Tmin = b[0];
    *Tmax = b[2];
    *Tmid = b[1];
  } else {
    *Tmin = b.front();
    *Tmax = b.back();
    *Tmid = (*Tmin + *Tmax) / 2.0;
  }
}

extern "C" void cast_janaf_coeff_(double *seven, double *nine) {
  nine[0] = 0.0;
  nine[1] = 0.0;
  for (int i = 0; i < 7; ++i) nine[2 + i] = seven[i];
}
