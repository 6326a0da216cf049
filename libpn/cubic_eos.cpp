// Cubic equations of state (van der Waals, Redlich-Kwong, Soave-Redlich-
// Kwong, Peng-Robinson): the specific volume at (p, T) in closed form with a
// one-entry cache, the partial derivatives of every kind of gas, the
// residual internal energy, enthalpy, cp and entropy, and the derivatives
// with respect to the coefficients a, b and r.
//
// Coefficients are in mass units: p = r T / (v - b) - A(T) / f(v) with the
// specific gas constant r.
#include <algorithm>
#include <cmath>

#include "libpn/gas_internal.h"
#include "libraries/two_phase/tpf_services.h"

namespace tvk::pneumatics {
namespace {

constexpr double kThird = 0.3333333333333333;
constexpr double kPi = 3.141592653589793;
constexpr double kSqrt2 = 1.4142135623730951;

// Near the critical point the volume, and (dp/dv)_T there, come from
// differences of terms far larger than the result; they are formed again
// in 113-bit arithmetic.
using Extended = __float128;

Extended ExtendedSqrt(Extended x) {
  if (!(x > 0)) return 0;
  Extended s = std::sqrt(double(x));
  for (int i = 0; i < 2; ++i) s = (s + x / s) / 2;  // 53 -> 106 -> 212 bits
  return s;
}

Extended Magnitude(Extended x) { return x < 0 ? -x : x; }

bool IsCubic(int kind) { return kind >= kVanDerWaals && kind <= kPengRobinson; }

// The coefficients of a gas: its own, or those of its species record while
// it is evaluated with a liquid.
const EosCoefficients &CoefficientsOf(const GasProp &gas, int index) {
  if (gas.liquid_guard != 1) return gas.eos_coeff;
  const RealGasRecord *record = RealGasRecordIfAny();
  const auto *species = record ? static_cast<const SpeciesRecord *>(record->compcnum) : nullptr;
  if (!species || !species[gas.species_record].eos_coeff) {
    tvkfprintf(stderr,
               "\nPneumatic gas %d is evaluated with a liquid species but no species record "
               "with equation-of-state coefficients is linked.\n",
               index);
    TvkExit(1);
  }
  return *species[gas.species_record].eos_coeff;
}

// alpha(T) of the Soave and Peng-Robinson forms and its two derivatives.
struct Alpha {
  double value;
  double d1;
  double d2;
};

Alpha AlphaOf(const EosCoefficients &c, double T) {
  const double s = std::sqrt(T / c.Tc);
  const double f = 1.0 + c.m * (1.0 - s);
  return {f * f, -(c.m / c.Tc) * f / s, c.m * (1.0 + c.m) / (2.0 * c.Tc * c.Tc * s * s * s)};
}

// Everything the closed forms of one gas at (v, T) need.
struct State {
  int kind;
  double a, b, r, T, v;
  double m, Tc;  // slope and critical temperature of the alpha function
  double A;      // attraction term A(T)
  double dA;     // dA/dT
  double d2A;    // d2A/dT2
  double alpha, dalpha, d2alpha;
};

State StateOf(const GasProp &gas, int index, double v, double T, double r) {
  const EosCoefficients &c = CoefficientsOf(gas, index);
  State s{gas.eos_kind, c.a, c.b, r, T, v, c.m, c.Tc, c.a, 0.0, 0.0, 1.0, 0.0, 0.0};
  if (gas.eos_kind == kRedlichKwong) {
    const double sq = std::sqrt(T);
    s.A = c.a / sq;
    s.dA = -c.a / (2.0 * T * sq);
    s.d2A = 3.0 * c.a / (4.0 * T * T * sq);
  } else if (gas.eos_kind == kSoaveRedlichKwong || gas.eos_kind == kPengRobinson) {
    const Alpha al = AlphaOf(c, T);
    s.alpha = al.value;
    s.dalpha = al.d1;
    s.d2alpha = al.d2;
    s.A = c.a * al.value;
    s.dA = c.a * al.d1;
    s.d2A = c.a * al.d2;
  }
  return s;
}

// Peng-Robinson: v^2 + 2bv - b^2 and the logarithm of the residual forms.
double PrDenominator(double v, double b) { return v * v + 2.0 * b * v - b * b; }
double PrLog(double v, double b) {
  return std::log((v + (1.0 - kSqrt2) * b) / (v + (1.0 + kSqrt2) * b));
}

// A(T) of a kind in extended precision.
Extended ExtendedAttraction(int kind, double a, double m, double Tc, double T) {
  if (kind == kVanDerWaals) return a;
  if (kind == kRedlichKwong) return Extended(a) / ExtendedSqrt(T);
  const Extended k = 1 + Extended(m) * (1 - ExtendedSqrt(Extended(T) / Tc));
  return Extended(a) * k * k;
}

// (dp/dv)_T from its two terms in extended precision. A value within the
// rounding of those terms of 0 is the critical point (or a spinodal) of
// the gas-like branch, where (dp/dv)_T reaches 0 from below: -0.
double ExtendedDpdv(const State &s) {
  const Extended v = s.v, b = s.b, vb = v - b;
  const Extended repulsion = Extended(s.r) * s.T / (vb * vb);
  const Extended A = ExtendedAttraction(s.kind, s.a, s.m, s.Tc, s.T);
  Extended attraction;
  switch (s.kind) {
    case kVanDerWaals:
      attraction = 2 * A / (v * v * v);
      break;
    case kRedlichKwong:
    case kSoaveRedlichKwong:
      attraction = A * (2 * v + b) / (v * v * (v + b) * (v + b));
      break;
    default: {
      const Extended d = v * v + 2 * b * v - b * b;
      attraction = 2 * (v + b) * A / (d * d);
      break;
    }
  }
  const Extended dpdv = attraction - repulsion;
  if (Magnitude(dpdv) <= Extended(1e-30) * repulsion) return -0.0;
  return double(dpdv);
}

// The two terms of (dp/dv)_T cancel to within this share near the critical
// point; below it the derivative is formed again in extended precision.
constexpr double kCancellation = 1e-6;

// (dp/dv)_T; *extended tells whether it was formed in extended precision.
double CubicDpdv(const State &s, bool *extended = nullptr) {
  const double vb = s.v - s.b;
  const double repulsion = s.r * s.T / (vb * vb);
  double attraction;
  switch (s.kind) {
    case kVanDerWaals:
      attraction = 2.0 * s.a / (s.v * s.v * s.v);
      break;
    case kRedlichKwong:
    case kSoaveRedlichKwong:
      attraction = s.A * (2.0 * s.v + s.b) / (s.v * s.v * (s.v + s.b) * (s.v + s.b));
      break;
    default: {
      const double d = PrDenominator(s.v, s.b);
      attraction = 2.0 * (s.v + s.b) * s.A / (d * d);
      break;
    }
  }
  const double dpdv = attraction - repulsion;
  const bool cancelled = !(std::fabs(dpdv) > kCancellation * repulsion);
  if (extended) *extended = cancelled;
  return cancelled ? ExtendedDpdv(s) : dpdv;
}

double CubicDpdt(const State &s) {
  const double vb = s.v - s.b;
  switch (s.kind) {
    case kVanDerWaals:
      return s.r / vb;
    case kRedlichKwong:
    case kSoaveRedlichKwong:
      return s.r / vb - s.dA / (s.v * (s.v + s.b));
    default:
      return s.r / vb - s.dA / PrDenominator(s.v, s.b);
  }
}

double CubicUres(const State &s) {
  switch (s.kind) {
    case kVanDerWaals:
      return -s.a / s.v;
    case kRedlichKwong:
      return -3.0 * s.a * std::log(1.0 + s.b / s.v) / (2.0 * s.b * std::sqrt(s.T));
    case kSoaveRedlichKwong:
      return s.a * (s.T * s.dalpha - s.alpha) * std::log(1.0 + s.b / s.v) / s.b;
    default:
      return s.a * (s.alpha - s.T * s.dalpha) * PrLog(s.v, s.b) / (2.0 * kSqrt2 * s.b);
  }
}

double CubicHres(const State &s) {
  const double vb = s.v - s.b;
  switch (s.kind) {
    case kVanDerWaals:
      return s.b * s.r * s.T / vb - 2.0 * s.a / s.v;
    case kRedlichKwong:
      return CubicUres(s) + s.T * s.r * s.b / vb - s.a / (std::sqrt(s.T) * (s.v + s.b));
    case kSoaveRedlichKwong:
      return CubicUres(s) + s.T * s.r * s.b / vb - s.a * s.alpha / (s.v + s.b);
    default:
      return CubicUres(s) - s.a * s.v * s.alpha / PrDenominator(s.v, s.b) + s.b * s.r * s.T / vb;
  }
}

// Residual cv: (dcv/dv)_T = T (d2p/dT2)_v = -T A''(T) / f(v), so cv_res is
// T A''(T) times the integral of 1/f from v to infinity (0 for van der
// Waals, whose A is constant).
double CubicCvres(const State &s) {
  switch (s.kind) {
    case kVanDerWaals:
      return 0.0;
    case kRedlichKwong:
      return 3.0 * s.a * std::log(1.0 + s.b / s.v) / (4.0 * s.b * s.T * std::sqrt(s.T));
    case kSoaveRedlichKwong:
      return s.a * s.T * s.d2alpha * std::log(1.0 + s.b / s.v) / s.b;
    default:
      return -s.a * s.T * s.d2alpha * PrLog(s.v, s.b) / (2.0 * kSqrt2 * s.b);
  }
}

// cp_res = cv_res - r - T (dp/dT)_v^2 / (dp/dv)_T. Near the critical point
// (dp/dv)_T tends to 0 from below and cp_res to +infinity; it is +infinity
// where (dp/dv)_T is 0 within its rounding.
double CubicCpres(const State &s) {
  bool extended = false;
  const double dpdv = CubicDpdv(s, &extended);
  if (s.kind == kVanDerWaals && !extended) {
    // 1 - x below is v^3 (dp/dv)_T / (2a), the same cancellation.
    const double q = 1.0 - s.b / s.v;
    return -s.r / (1.0 - s.r * s.T * s.v / (2.0 * s.a * q * q));
  }
  const double dpdt = CubicDpdt(s);
  const double tail = -s.r - s.T * dpdt * dpdt / dpdv;
  return CubicCvres(s) + tail;
}

double CubicSres(const State &s) {
  const double vb = s.v - s.b;
  const double rT = s.r * s.T;
  switch (s.kind) {
    case kVanDerWaals:
      return s.r * std::log(1.0 - s.a * vb / (rT * s.v * s.v));
    case kRedlichKwong:
      return s.r * std::log(1.0 - s.A * vb / (rT * s.v * (s.v + s.b))) -
             s.a * std::log(1.0 + s.b / s.v) / (2.0 * s.b * s.T * std::sqrt(s.T));
    case kSoaveRedlichKwong:
      return s.r * std::log(1.0 - s.A * vb / (rT * s.v * (s.v + s.b))) +
             s.a * s.dalpha * std::log(1.0 + s.b / s.v) / s.b;
    default:
      return s.r * std::log(1.0 - s.A * vb / (rT * PrDenominator(s.v, s.b))) -
             s.a * s.dalpha * PrLog(s.v, s.b) / (2.0 * kSqrt2 * s.b);
  }
}

// The largest real root of y^3 + P y + Q = 0.
double LargestRoot(double P, double Q, double eps) {
  const double D = Q * Q + 4.0 * P * P * P / 27.0;
  if (D >= 0.0) {
    const double u = (4.0 * P * P * P / 27.0) / (Q * Q);
    if (std::fabs(u) < eps) {
      // Series of the Cardano root for P small against Q (no cancellation).
      const double c = CubeRoot(u / 4.0);
      return -CubeRoot(Q) * (1.0 - c + u * ((1.0 + c) / 12.0 - u / 36.0));
    }
    const double S = std::sqrt(D);
    const double t1 = std::copysign(std::pow(std::fabs(S - Q) / 2.0, kThird), S - Q);
    const double t2 = std::copysign(std::pow(std::fabs(-Q - S) / 2.0, kThird), -Q - S);
    return t1 + t2;
  }
  const double mm = std::sqrt(-P / 3.0);
  const double x = 3.0 * Q / (2.0 * P * mm);
  const double theta = x >= 1.0 ? 0.0 : (x <= -1.0 ? kPi : std::acos(x));
  double largest = -HUGE_VAL;
  for (int k = 1; k <= 3; ++k)
    largest = std::max(largest, 2.0 * mm * std::cos((theta + 2.0 * kPi * k) / 3.0));
  return largest;
}

// The reduced cubic y^3 + P y + Q = 0 (v = y + shift) of a state, formed in
// extended precision from the same coefficients as the solver's.
struct ReducedCubic {
  Extended P, Q, shift;
};

ReducedCubic ExtendedReduced(int kind, const EosCoefficients &c, double r, double p, double T) {
  const Extended a = c.a, b = c.b, pe = p;
  const Extended C = Extended(r) * T / pe;
  const Extended A = ExtendedAttraction(kind, c.a, c.m, c.Tc, T) / pe;
  Extended c2, c1, c0;
  switch (kind) {
    case kVanDerWaals:
      c2 = -(b + C);
      c1 = a / pe;
      c0 = -a * b / pe;
      break;
    case kRedlichKwong:
    case kSoaveRedlichKwong:
      c2 = -C;
      c1 = A - b * (b + C);
      c0 = -A * b;
      break;
    default:
      c2 = b - C;
      c1 = A - 3 * b * b - 2 * b * C;
      c0 = b * b * b + C * b * b - A * b;
      break;
  }
  const Extended third = Extended(1) / 3;
  return {c1 - c2 * c2 * third, 2 * c2 * c2 * c2 / 27 - c2 * c1 * third + c0, -c2 * third};
}

// Near a triple root (the critical point) the largest root y of the reduced
// cubic is small against the shift -c2/3, and P and Q, formed in double, are
// differences that keep too few digits of it.
bool NearTripleRoot(double P, double Q, double c2) {
  const double scale = 1e-2 * std::fabs(c2);
  return std::fabs(P) < scale * scale && std::fabs(Q) < scale * scale * scale;
}

}  // namespace

// sign(x) |x|^(1/3), with +1 as the sign of 0.
double CubeRoot(double x) { return (x >= 0.0 ? 1.0 : -1.0) * std::pow(std::fabs(x), kThird); }

[[noreturn]] void RefuseEosKind(const GasProp &gas, int index) {
  if (gas.eos_kind == kUserDefinedEos)
    tvkfprintf(stderr,
               "\nPneumatic gas %d (%s) has a user-defined equation of state but its properties "
               "are not user-defined: it cannot be evaluated.\n",
               index, gas.name.data());
  else
    tvkfprintf(stderr,
               "\nPneumatic gas %d (%s) has an equation of state of unknown kind %d: it cannot "
               "be evaluated.\n",
               index, gas.name.data(), gas.eos_kind);
  TvkExit(1);
}

}  // namespace tvk::pneumatics

using namespace tvk::pneumatics;

extern "C" double v_pti_(double *v, double *p, double *T, int *gas) {
  GasProp &g = GasOf(gas);
  if (!IsCubic(g.eos_kind)) RefuseEosKind(g, *gas);
  const EosCoefficients &c = CoefficientsOf(g, *gas);
  const double r = sagr_(gas);
  RealGasRecord *cache = RealGasRecordIfAny();
  const RealGasOptions &options = RealGasOpts();
  const bool useCache = cache && g.liquid_guard == 0 && options.cache_disabled == 0;
  if (useCache) {
    if (*p == cache->p_cached && *T == cache->T_cached && *gas == cache->gas_cached)
      return *v = cache->v_cached;
    cache->p_cached = *p;
    cache->T_cached = *T;
    cache->gas_cached = *gas;
  }
  const double C = r * *T / *p;
  const double a = c.a;
  const double b = c.b;
  double c2 = 0.0, c1 = 0.0, c0 = 0.0;
  switch (g.eos_kind) {
    case kVanDerWaals:
      c2 = -(b + C);
      c1 = a / *p;
      c0 = -a * b / *p;
      break;
    case kRedlichKwong:
    case kSoaveRedlichKwong: {
      const double Aa =
          (g.eos_kind == kRedlichKwong ? a / std::sqrt(*T) : a * AlphaOf(c, *T).value) / *p;
      c2 = -C;
      c1 = Aa - b * (b + C);
      c0 = -Aa * b;
      break;
    }
    default: {
      const double aAlpha = a * AlphaOf(c, *T).value;
      c2 = b - C;
      c1 = aAlpha / *p - 3.0 * b * b - 2.0 * b * C;
      c0 = b * b * b + C * b * b - aAlpha * b / *p;
      break;
    }
  }
  const double P = c1 - c2 * c2 * kThird;
  const double Q = 2.0 * c2 * c2 * c2 / 27.0 - c2 * c1 * kThird + c0;
  if (NearTripleRoot(P, Q, c2)) {
    const ReducedCubic e = ExtendedReduced(g.eos_kind, c, r, *p, *T);
    *v = double(Extended(LargestRoot(double(e.P), double(e.Q), options.eps)) + e.shift);
  } else {
    *v = LargestRoot(P, Q, options.eps) - c2 * kThird;
  }
  if (useCache) cache->v_cached = *v;
  return *v;
}

extern "C" double dvdp_t_(double *v, double *p, double *T, int *gas) {
  GasProp &g = GasOf(gas);
  if (IsCubic(g.eos_kind)) return 1.0 / CubicDpdv(StateOf(g, *gas, *v, *T, sagr_(gas)));
  if (g.eos_kind == kTwoPhaseFluid) return 1.0 / tpf_dpdv_(v, T, &g.tpf_instance);
  return -*v / *p;
}

extern "C" double dpdt_v_(double *v, double *p, double *T, int *gas) {
  GasProp &g = GasOf(gas);
  if (g.eos_kind == kPerfectGas) return *p / *T;
  if (IsCubic(g.eos_kind)) return CubicDpdt(StateOf(g, *gas, *v, *T, sagr_(gas)));
  if (g.eos_kind == kTwoPhaseFluid) return tpf_dpdt_(v, T, &g.tpf_instance);
  if (g.user_defined != 1) RefuseEosKind(g, *gas);
  return -sagdvdt_p_(p, T, gas) / sagdvdp_t_(p, T, gas);
}

extern "C" double dvdt_p_(double *v, double *p, double *T, int *gas) {
  GasProp &g = GasOf(gas);
  if (g.eos_kind == kPerfectGas) return *v / *T;
  if (g.eos_kind == kVanDerWaals) {
    // The bracket is (v - b) times -(dp/dv)_T: near the critical point its
    // terms cancel, and (dv/dT)_p = -(dp/dT)_v / (dp/dv)_T is taken with the
    // derivative formed in extended precision.
    const State s = StateOf(g, *gas, *v, *T, sagr_(gas));
    bool extended = false;
    const double dpdv = CubicDpdv(s, &extended);
    if (extended) return -CubicDpdt(s) / dpdv;
    const double vv = *v;
    return 1.0 / ((*p + s.a / (vv * vv) - 2.0 * s.a * (vv - s.b) / (vv * vv * vv)) / s.r);
  }
  return -dvdp_t_(v, p, T, gas) * dpdt_v_(v, p, T, gas);
}

namespace {

// A residual property of a cubic gas at (v, T); 0 for every other gas.
double CubicResidual(double (*residual)(const State &), const double *v, const double *T,
                     int *gas) {
  GasProp &g = GasOf(gas);
  if (!IsCubic(g.eos_kind)) return 0.0;
  return residual(StateOf(g, *gas, *v, *T, sagr_(gas)));
}

}  // namespace

extern "C" double ures_(double *v, double *, double *T, int *gas) {
  return CubicResidual(CubicUres, v, T, gas);
}

extern "C" double hres_(double *v, double *, double *T, int *gas) {
  return CubicResidual(CubicHres, v, T, gas);
}

extern "C" double Cpres_(double *v, double *, double *T, int *gas) {
  return CubicResidual(CubicCpres, v, T, gas);
}

double tvk::pneumatics::ResidualCv(double v, double T, int *gas) {
  return CubicResidual(CubicCvres, &v, &T, gas);
}

extern "C" double sres_(double *v, double *, double *T, int *gas) {
  GasProp &g = GasOf(gas);
  if (!IsCubic(g.eos_kind)) return 0.0;
  return CubicSres(StateOf(g, *gas, *v, *T, g.r));
}

extern "C" double rgZfactor_(double *v, double *p, double *T, int *gas) {
  return *p * *v / (sagr_(gas) * *T);
}

// For a cubic gas c^2 = -gamma v^2 (dp/dv)_T is written
// v^2 (T (dp/dT)_v^2 / cv - (dp/dv)_T), whose terms stay finite at the
// critical point, where gamma is infinite and (dp/dv)_T is 0.
extern "C" double asound_(double *v, double *p, double *T, int *gas) {
  GasProp &g = GasOf(gas);
  if (IsCubic(g.eos_kind) && g.user_defined != 1 && g.has_liquid != 1) {
    const double cv = sagvc_(p, T, gas);
    const State s = StateOf(g, *gas, *v, *T, sagr_(gas));
    const double dpdt = CubicDpdt(s);
    return std::sqrt(*v * *v * (*T * dpdt * dpdt / cv - CubicDpdv(s)));
  }
  const double gamma = sagg_(p, T, gas);
  if (g.eos_kind == kPerfectGas) return std::sqrt(gamma * sagr_(gas) * *T);
  if (g.eos_kind == kTwoPhaseFluid) return tpf_sound_(v, T, &g.tpf_instance);
  return std::sqrt(-gamma * *v * *v / sagdvdp_t_(p, T, gas));
}

extern "C" double dvda_(double *v, double *p, double *T, int *gas) {
  GasProp &g = GasOf(gas);
  if (!IsCubic(g.eos_kind)) return 0.0;
  const State s = StateOf(g, *gas, *v, *T, sagr_(gas));
  const double vb = s.v - s.b;
  const double rT = s.r * s.T;
  const double W = rT * vb - *p * vb * vb;
  switch (s.kind) {
    case kVanDerWaals:
      return vb * vb / (2.0 * s.v * W - rT * s.v * s.v);
    case kRedlichKwong:
      return vb * vb / std::sqrt(s.T) / (W * (2.0 * s.v + s.b) - rT * s.v * (s.v + s.b));
    case kSoaveRedlichKwong:
      return s.alpha * vb * vb / (W * (2.0 * s.v + s.b) - rT * s.v * (s.v + s.b));
    default:
      return s.alpha * vb * vb /
             (2.0 * W * (s.v + s.b) -
              rT * (s.v + (1.0 - kSqrt2) * s.b) * (s.v + (1.0 + kSqrt2) * s.b));
  }
}

extern "C" double dvdb_(double *v, double *p, double *T, int *gas) {
  GasProp &g = GasOf(gas);
  if (!IsCubic(g.eos_kind)) return 0.0;
  const State s = StateOf(g, *gas, *v, *T, sagr_(gas));
  const double vb = s.v - s.b;
  const double rT = s.r * s.T;
  switch (s.kind) {
    case kVanDerWaals: {
      const double q = *p + s.a / (s.v * s.v);
      const double v3q2 = s.v * s.v * s.v * q * q;
      return v3q2 / (v3q2 - 2.0 * s.a * rT);
    }
    case kRedlichKwong:
      return -dvda_(v, p, T, gas) * s.v * std::sqrt(s.T) * (2.0 * rT * s.v / (vb * vb) - *p);
    case kSoaveRedlichKwong:
      return -dvda_(v, p, T, gas) * (s.v / s.alpha) * (2.0 * rT * s.v / (vb * vb) - *p);
    default:
      return -dvda_(v, p, T, gas) *
             (rT * PrDenominator(s.v, s.b) / (vb * vb) + 2.0 * vb * (rT / vb - *p)) / s.alpha;
  }
}

extern "C" double dvdr_(double *v, double *p, double *T, int *gas) {
  GasProp &g = GasOf(gas);
  if (!IsCubic(g.eos_kind)) return *T / *p;
  const State s = StateOf(g, *gas, *v, *T, sagr_(gas));
  const double vv = s.v, b = s.b;
  switch (s.kind) {
    case kVanDerWaals:
      // Implicit derivative of p = r T/(v - b) - a/v^2 at constant p and T.
      return s.T * vv * vv * vv / (*p * vv * vv * vv - s.a * vv + 2.0 * s.a * b);
    case kRedlichKwong:
    case kSoaveRedlichKwong: {
      const double f = vv * (vv + b);
      return s.T * f * f / (*p * f * f - s.A * (vv * vv - 2.0 * b * vv - b * b));
    }
    default: {
      const double G = PrDenominator(vv, b) * PrDenominator(vv, b);
      return s.T * G / (*p * G - s.A * (vv * vv - 2.0 * b * vv - b * b));
    }
  }
}

extern "C" double dhresda_(double *v, double *, double *T, int *gas) {
  GasProp &g = GasOf(gas);
  if (!IsCubic(g.eos_kind)) return 0.0;
  const State s = StateOf(g, *gas, *v, *T, sagr_(gas));
  const double lnb = std::log(1.0 + s.b / s.v);
  switch (s.kind) {
    case kVanDerWaals:
      return -2.0 / s.v;
    case kRedlichKwong:
      return -(1.0 / std::sqrt(s.T)) * (1.0 / (s.v + s.b) + 3.0 * lnb / (2.0 * s.b));
    case kSoaveRedlichKwong:
      return -s.alpha / (s.v + s.b) + (s.T * s.dalpha - s.alpha) * lnb / s.b;
    default:
      // The residual enthalpy is linear in a.
      return (s.alpha - s.T * s.dalpha) * PrLog(s.v, s.b) / (2.0 * kSqrt2 * s.b) -
             s.v * s.alpha / PrDenominator(s.v, s.b);
  }
}

extern "C" double dhresdb_(double *v, double *, double *T, int *gas) {
  GasProp &g = GasOf(gas);
  if (!IsCubic(g.eos_kind)) return 0.0;
  const State s = StateOf(g, *gas, *v, *T, sagr_(gas));
  const double vv = s.v, b = s.b;
  const double vb = vv - b;
  const double enthalpyOfB = s.r * s.T * vv / (vb * vb);  // d(b r T/(v - b))/db
  // d/db [ln(1 + b/v) / b]
  const double dLogOverB = 1.0 / (b * (vv + b)) - std::log(1.0 + b / vv) / (b * b);
  switch (s.kind) {
    case kVanDerWaals:
      return enthalpyOfB;
    case kRedlichKwong:
      return -1.5 * s.a / std::sqrt(s.T) * dLogOverB + enthalpyOfB +
             s.a / (std::sqrt(s.T) * (vv + b) * (vv + b));
    case kSoaveRedlichKwong:
      return s.a * (s.T * s.dalpha - s.alpha) * dLogOverB + enthalpyOfB +
             s.a * s.alpha / ((vv + b) * (vv + b));
    default: {
      const double L = PrLog(vv, b);
      const double dL =
          (1.0 - kSqrt2) / (vv + (1.0 - kSqrt2) * b) - (1.0 + kSqrt2) / (vv + (1.0 + kSqrt2) * b);
      const double d = PrDenominator(vv, b);
      return s.a * (s.alpha - s.T * s.dalpha) / (2.0 * kSqrt2) * (dL / b - L / (b * b)) +
             2.0 * s.a * vv * s.alpha * vb / (d * d) + enthalpyOfB;
    }
  }
}

extern "C" double dhresdr_(double *v, double *p, double *T, int *gas) {
  GasProp &g = GasOf(gas);
  if (!IsCubic(g.eos_kind)) return 0.0;
  const State s = StateOf(g, *gas, *v, *T, sagr_(gas));
  if (s.kind == kSoaveRedlichKwong)
    return s.T * (rgZfactor_(v, p, T, gas) - 1.0) + s.a * s.alpha / (s.r * (s.v + s.b));
  return s.b * s.T / (s.v - s.b);
}
