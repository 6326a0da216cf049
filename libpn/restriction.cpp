// Fixed pneumatic restriction: the isentropic nozzle flow of any gas between
// two states, choked at the critical pressure ratio and smoothed near equal
// pressures so that it passes through zero with a continuous slope.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "libpn/gas_internal.h"

namespace {

// Pressure ratio above which the flow is smoothed towards zero, and its
// logarithm (module settings of the loaded library).
double glambdar_ref = 0.9999;
double gloglambdar_ref = -0.000100005000333347;

enum Regime : int {
  kChokedInto1 = 1,
  kSubsonicInto1 = 2,
  kNearZero = 3,
  kSubsonicInto2 = 4,
  kChokedInto2 = 5
};

}  // namespace

namespace tvk::pneumatics {
void ResetRestrictionSettings() {
  glambdar_ref = 0.9999;
  gloglambdar_ref = -0.000100005000333347;
}
}  // namespace tvk::pneumatics

extern "C" void sagslbda_(double *lambda) {
  glambdar_ref = *lambda;
  gloglambdar_ref = std::log(*lambda);
}

extern "C" double sagglbda_(void) { return glambdar_ref; }
extern "C" double saglogglbda_(void) { return gloglambdar_ref; }

namespace {

// The orifice values that depend only on K and ln lambda, from the gas
// record's memo or computed into it (bit for bit what the flow computes
// from them on each call).
const tvk::pneumatics::OrificeMemo &OrificeConstants(tvk::pneumatics::OrificeMemo &memo, double K,
                                                     double lnLambda) {
  const auto kBits = std::bit_cast<std::uint64_t>(K);
  const auto lambdaBits = std::bit_cast<std::uint64_t>(lnLambda);
  if (memo.filled && memo.K == kBits && memo.lnLambda == lambdaBits) return memo;
  const double critical = std::pow(std::fabs(2.0 * K / (K + 1.0)), 1.0 / (1.0 - K));
  const double lnCritical = std::log(critical);
  memo.critical = critical;
  memo.lnCritical = lnCritical;
  memo.criticalTerms = tvk::pneumatics::OrificeTerms(K, lnCritical);
  memo.criticalExpansion = std::exp(-K * lnCritical);
  memo.lambdaTerms = tvk::pneumatics::OrificeTerms(K, lnLambda);
  memo.K = kBits;
  memo.lnLambda = lambdaBits;
  memo.filled = true;
  return memo;
}

// Flows are positive from side 2 into side 1. The flow parameter at a ratio
// x is Cm(x) = sqrt(|(2/(1 - K)) (rho T/p) (exp(2 K ln x) - exp((K + 1) ln x))|)
// (sag_calc_cm_), here with its scale computed once for x = the ratio used
// and x = lambda.
void RestrictionFlow(double *enthalpyFlow, double *massFlow, double *T1, double *p1, double *T2,
                     double *p2, double *area, double *cq, int *gas, double *flowParameter,
                     double *velocity, int *regime) {
  const bool outOf1 = *p1 > *p2;
  double pu = outOf1 ? *p1 : *p2;
  double Tu = outOf1 ? *T1 : *T2;
  const double pd = outOf1 ? *p2 : *p1;
  double ratio = pd / pu;
  const double K = saggs_(&ratio, &pu, &Tu, gas);
  const double rho = sagohr_(&pu, &Tu, gas);
  const tvk::pneumatics::OrificeMemo &constants =
      OrificeConstants(tvk::pneumatics::GasOf(gas).orifice_memo, K, gloglambdar_ref);
  const bool subsonic = ratio >= constants.critical;
  double lnUsed, terms, expansion;
  if (subsonic) {
    lnUsed = std::log(ratio);
    terms = tvk::pneumatics::OrificeTerms(K, lnUsed);
    expansion = std::exp(-K * lnUsed);
    *regime = outOf1 ? kSubsonicInto2 : kSubsonicInto1;
  } else {
    lnUsed = constants.lnCritical;
    terms = constants.criticalTerms;
    expansion = constants.criticalExpansion;
    *regime = outOf1 ? kChokedInto2 : kChokedInto1;
  }
  const double scale = (2.0 / (1.0 - K)) * (rho * Tu / pu);
  const double Cm = std::sqrt(std::fabs(scale * terms));
  if (ratio > glambdar_ref) *regime = kNearZero;
  const double Cl = std::sqrt(std::fabs(scale * constants.lambdaTerms));
  *flowParameter = std::fabs(Cm * std::tanh(12.0 * std::fabs(Cm / Cl) * lnUsed / gloglambdar_ref));
  const double qm = *area * *cq * *flowParameter * pu / std::sqrt(std::fabs(Tu));
  double h = sagh_(&pu, &Tu, gas);
  double H = qm * h;
  double w = 0.0;
  if (*area >= 1e-10) {
    const double vt = (1.0 / rho) * expansion;
    const double sonic = std::sqrt(2.0 * pu * (1.0 / rho) / (K + 1.0));
    w = qm * vt / (*area * *cq);
    if (w > sonic) w = sonic;
  }
  if (outOf1) {
    *massFlow = -qm;
    *enthalpyFlow = -H;
    *velocity = -w;
  } else {
    *massFlow = qm;
    *enthalpyFlow = H;
    *velocity = w;
  }
}

// The memo's key of a call: the bits of every input that the flow reads
// besides the gas record (the gas index selects the record).
std::array<std::uint64_t, 8> RestrictionKey(const double *T1, const double *p1, const double *T2,
                                            const double *p2, const double *area,
                                            const double *cq) {
  return {
      std::bit_cast<std::uint64_t>(*T1),          std::bit_cast<std::uint64_t>(*p1),
      std::bit_cast<std::uint64_t>(*T2),          std::bit_cast<std::uint64_t>(*p2),
      std::bit_cast<std::uint64_t>(*area),        std::bit_cast<std::uint64_t>(*cq),
      std::bit_cast<std::uint64_t>(glambdar_ref), std::bit_cast<std::uint64_t>(gloglambdar_ref)};
}

std::size_t RestrictionSlot(const std::array<std::uint64_t, 8> &key) {
  std::uint64_t h = 0;
  for (std::size_t i = 0; i < 6; ++i) h = (h ^ key[i]) * 0x9e3779b97f4a7c15ULL;
  return std::size_t(h >> (64 - tvk::pneumatics::kRestrictionMemoBits));
}

}  // namespace

// The flow of a gas whose properties depend on (p, T) alone (a perfect or
// semi-perfect gas without a liquid or user-defined functions) is a function
// of the inputs and the smoothing ratio only, so a repeated call returns the
// memo's outputs, which are the ones the flow computed for those bits. The
// first evaluation pass, where gas indices are still checked and resolved,
// always computes.
extern "C" void sagfix_(double *enthalpyFlow, double *massFlow, double *T1, double *p1, double *T2,
                        double *p2, double *area, double *cq, int *gas, double *flowParameter,
                        double *velocity, int *regime) {
  GlobalSystem *system = TvkCurrentSystem();
  if (!system || system->firstCall) {
    RestrictionFlow(enthalpyFlow, massFlow, T1, p1, T2, p2, area, cq, gas, flowParameter, velocity,
                    regime);
    return;
  }
  tvk::pneumatics::GasProp &g = tvk::pneumatics::GasOf(gas);
  if (!tvk::pneumatics::PerfectLaws(g)) {
    RestrictionFlow(enthalpyFlow, massFlow, T1, p1, T2, p2, area, cq, gas, flowParameter, velocity,
                    regime);
    return;
  }
  const std::array<std::uint64_t, 8> key = RestrictionKey(T1, p1, T2, p2, area, cq);
  tvk::pneumatics::RestrictionMemoEntry &entry = g.restriction_memo[RestrictionSlot(key)];
  if (!entry.filled || entry.key != key) {
    entry.filled = false;  // until the outputs are complete
    RestrictionFlow(&entry.enthalpyFlow, &entry.massFlow, T1, p1, T2, p2, area, cq, gas,
                    &entry.flowParameter, &entry.velocity, &entry.regime);
    entry.key = key;
    entry.filled = true;
  }
  *enthalpyFlow = entry.enthalpyFlow;
  *massFlow = entry.massFlow;
  *flowParameter = entry.flowParameter;
  *velocity = entry.velocity;
  *regime = entry.regime;
}

extern "C" void pn2rcqfix_(double *enthalpyFlow, double *massFlow, double *T1, double *p1,
                           double *T2, double *p2, double *area, double *cq, int *gas,
                           double *flowParameter, double *velocity, int *regime) {
  sagfix_(enthalpyFlow, massFlow, T1, p1, T2, p2, area, cq, gas, flowParameter, velocity, regime);
}
