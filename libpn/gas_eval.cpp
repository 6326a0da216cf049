// Gas properties at (absolute pressure p, temperature T, gas index): every
// operation looks the record up by index and dispatches on the kind of gas:
// user-defined properties, a gas of the two-phase library, or the
// temperature laws with the cubic residual part for a real gas; a gas that
// carries a liquid species mixes in the liquid's values. Also the public pn2
// forms and the validity-domain warnings.
#include <cmath>

#include "libpn/gas_internal.h"
#include "libraries/thermal_hydraulic/th_fluid_pti.h"
#include "libraries/two_phase/tpf_services.h"

namespace tvk::pneumatics {
namespace {

constexpr double kCelsiusOffset = 273.15;
constexpr int kMaxWarnings = 16;

// The liquid species of a gas evaluated with one (outside records). Filled
// only by LiquidOf, which sets every field: a gas without a liquid leaves it
// unread, so it costs nothing on the usual path.
struct Liquid {
  bool present;
  double wg;  // mass fraction of the gas phase
  double wl;  // mass fraction of the liquid
  int fluid;  // thermal-hydraulic fluid index
  int slot;
  const CompositionRecord *composition;
};

Liquid LiquidOf(const GasProp &gas, int index) {
  const GasRegistry *registry = RegistryIfAny();
  const auto *species = registry ? static_cast<const SpeciesRecord *>(registry->compcnum) : nullptr;
  const auto *compositions =
      registry ? static_cast<const CompositionRecord *>(registry->compmixt) : nullptr;
  if (!species || !compositions) {
    tvkfprintf(stderr,
               "\nPneumatic gas %d is evaluated with a liquid species but no species and "
               "composition records are linked to the gas registry.\n",
               index);
    TvkExit(1);
  }
  const SpeciesRecord &s = species[gas.species_record];
  const CompositionRecord &c = compositions[index - 1];
  Liquid liquid{};
  liquid.slot = c.slot;
  liquid.wg = s.gas_fraction;
  liquid.wl = s.liquid_fractions[c.slot];
  liquid.present = s.liquid_present[c.slot] == 1;
  liquid.fluid = c.fluid_index[c.slot];
  liquid.composition = &c;
  return liquid;
}

// The liquid of a gas when it carries one and it is present.
bool CarriedLiquid(const GasProp &gas, int index, Liquid *liquid) {
  if (gas.has_liquid != 1) return false;
  *liquid = LiquidOf(gas, index);
  return liquid->present;
}

// A property of the thermal-hydraulic liquid (pressure in Pa, T in degC).
double LiquidAt(double (*property)(double *, double *, int *), double p, double T, int fluid) {
  double celsius = T - kCelsiusOffset;
  return property(&p, &celsius, &fluid);
}

double TwoPhaseVolume(GasProp &gas, double *p, double *T) {
  int hint = -1;
  int status = 0;
  return tpf_pt_to_v_(p, T, &hint, &status, &gas.tpf_instance);
}

[[noreturn]] void RefuseMissingLaw(const GasProp &gas, int index, const char *law) {
  tvkfprintf(stderr, "\nPneumatic gas %d (%s) has no %s law: the property cannot be evaluated.\n",
             index, gas.name.data(), law);
  TvkExit(1);
}

const double *CphsAt(const GasProp &gas, int index, double T) {
  if (gas.ncphs < 1) RefuseMissingLaw(gas, index, "cp, h and s");
  return CphsSetAt(gas, T);
}

// 1/rho of the gas phase alone (the liquid left out for this call).
double GasOnlyVolume(GasProp &gas, double *p, double *T, int *index) {
  ClearedFlag cleared(gas.has_liquid);
  return 1.0 / sagohr_(p, T, index);
}

// The record of a gas index after the first pass when the registry holds a
// defined gas under it, else null: the property calls then take the checked
// lookup (CheckedGas), which resolves, checks or refuses the index. Only
// reads, so that a call it serves needs no stack frame.
inline GasProp *DefinedGas(const int *gas) {
  const GlobalSystem *system = TvkCurrentSystem();
  if (!system || system->firstCall) return nullptr;
  auto *registry = KnownRecord<GasRegistry>(gasRegistrySlot, system);
  const int index = *gas;
  // 1 <= index <= size in one comparison (an index below 1 wraps above).
  if (!registry || unsigned(index) - 1u >= unsigned(registry->size)) return nullptr;
  GasProp &g = GasAt(*registry, index);
  return g.defined ? &g : nullptr;
}

double ConductivityFloor(double lambda, int index) {
  if (lambda > 1e-10) return lambda;
  stepdn_();
  tvkfprintf(stderr, "\nError in pneumatic data of gas %d.\n", index);
  tvkfprintf(stderr, "\nThermal conductivity should be greater than zero.\n");
  return 1e-10;
}

}  // namespace
}  // namespace tvk::pneumatics

using namespace tvk::pneumatics;

extern "C" double sagr_(int *gas) {
  GasProp &g = CheckedGas(gas);
  return g.user_defined == 1 ? tpuserdr_(gas) : g.r;
}

namespace {

[[gnu::noinline]] double Density(double *p, double *T, int *gas) {
  GasProp &g = CheckedGas(gas);
  if (g.user_defined == 1) return tpuserdrho_(p, T, gas);
  if (g.eos_kind == kTwoPhaseFluid) return 1.0 / TwoPhaseVolume(g, p, T);
  double rho;
  if (g.eos_kind == kPerfectGas) {
    rho = *p / (g.r * *T);  // sagr_ of a gas that is not user-defined
  } else {
    double v = 0.0;
    rho = 1.0 / v_pti_(&v, p, T, gas);
  }
  Liquid liquid;
  if (CarriedLiquid(g, *gas, &liquid))
    rho = 1.0 / (liquid.wg / rho + liquid.wl * LiquidAt(tfvspti_, *p, *T, liquid.fluid));
  return rho;
}

}  // namespace

extern "C" double sagohr_(double *p, double *T, int *gas) {
  if (const GasProp *g = DefinedGas(gas); g && PerfectLaws(*g)) return *p / (g->r * *T);
  return Density(p, T, gas);
}

namespace {

// Viscosity and conductivity share the user-defined function, the two-phase
// library, and the re-entry guard of a gas evaluated with a liquid species
// (the gas value from a second call with the guard cleared, mixed with the
// liquid's by mass fraction). Conductivity mixes only while the liquid is
// enabled in the composition record and keeps its floor on the legacy law.
struct TransportProperty {
  double (*user)(double *, double *, int *);
  double (*twoPhase)(double *, double *, double *, double *, int *);
  double (*self)(double *, double *, int *);
  double (*liquid)(double *, double *, int *);
  bool conductivity;
};

// True when one of the shared cases served the call, with its value.
bool SharedTransport(const TransportProperty &t, GasProp &g, double *p, double *T, int *gas,
                     double *value) {
  if (g.user_defined == 1) {
    *value = t.user(p, T, gas);
    return true;
  }
  if (g.eos_kind == kTwoPhaseFluid) {
    double v = TwoPhaseVolume(g, p, T);
    double quality = 1.0;
    *value = t.twoPhase(p, &v, T, &quality, &g.tpf_instance);
    return true;
  }
  if (g.liquid_guard != 1) return false;
  double gasValue;
  {
    ClearedFlag cleared(g.liquid_guard);
    gasValue = t.self(p, T, gas);
  }
  *value = gasValue;
  Liquid liquid;
  if (CarriedLiquid(g, *gas, &liquid) &&
      (!t.conductivity || liquid.composition->liquid_enabled == 1))
    *value = liquid.wg * gasValue + liquid.wl * LiquidAt(t.liquid, *p, *T, liquid.fluid);
  if (t.conductivity && g.lambda_law != 1) *value = ConductivityFloor(*value, *gas);
  return true;
}

const TransportProperty kViscosity = {tpuserdmu_, tpf_mu_, sagum_, tfmupti_, false};
const TransportProperty kConductivity = {tpuserdlam_, tpf_lambda_, sagmal_, tflampti_, true};

}  // namespace

namespace {

// The general viscosity and conductivity of a gas record (g is the record of
// *gas).
[[gnu::noinline]] double Viscosity(double *p, double *T, int *gas) {
  GasProp &g = CheckedGas(gas);
  double value;
  if (SharedTransport(kViscosity, g, p, T, gas, &value)) return value;
  if (g.mu_law == 1) {
    if (g.nmu < 1) RefuseMissingLaw(g, *gas, "viscosity");
    return TransportOf(MuSetAt(g, *T), *T, g.mu_memo) * 1e-7;
  }
  const LegacyTransportLaw &law = g.mu_legacy;
  const double x = *T - law.T0;
  // A constant law (c2 = c3 = 0) at a finite x: the exponent is c1 plus
  // signed zeros, and 10 to it is the power of c1 (10^0 = 1 for any sign
  // of a zero c1), kept for the last c1.
  if (law.c2 == 0.0 && law.c3 == 0.0 && std::isfinite(x)) {
    if (law.c1 != g.mu_legacy_power.exponent) g.mu_legacy_power = {law.c1, std::pow(10.0, law.c1)};
    return law.base * g.mu_legacy_power.value;
  }
  return law.base * std::pow(10.0, law.c1 + law.c2 * x + law.c3 * x * x);
}

// The legacy conductivity clamps T to its bounds.
[[gnu::noinline]] double Conductivity(double *p, double *T, int *gas) {
  GasProp &g = CheckedGas(gas);
  double value;
  if (SharedTransport(kConductivity, g, p, T, gas, &value)) return value;
  if (g.lambda_law == 1) {
    if (g.nlambda < 1) RefuseMissingLaw(g, *gas, "thermal conductivity");
    return TransportOf(LambdaSetAt(g, *T), *T, g.lambda_memo) * 1e-4;
  }
  if (g.lambda_bounds.size() < 2) RefuseMissingLaw(g, *gas, "thermal conductivity");
  const LegacyTransportLaw &law = g.lambda_legacy;
  const double Tlo = g.lambda_bounds[0];
  const double Thi = g.lambda_bounds[1];
  const double Tl = *T > Thi ? Thi : (*T < Tlo ? Tlo : *T);
  const double x = Tl - law.T0;
  return ConductivityFloor(law.base * (law.c1 + law.c2 * x + law.c3 * x * x), *gas);
}

// A gas record that none of the shared transport cases (user-defined,
// two-phase, evaluated with a liquid) serves.
inline bool PlainTransport(const GasProp &g) {
  return g.user_defined != 1 && g.eos_kind != kTwoPhaseFluid && g.liquid_guard != 1;
}

// The constant laws of a perfect gas are answered without the general
// dispatch: the legacy viscosity law with c2 = c3 = 0 at a finite T - T0 is
// mu0 times the kept power of its c1; the legacy conductivity law with c2 =
// c3 = 0 and a nonzero c1 is lambda0 c1 wherever (T clamped - T0)^2 is
// finite (c1 plus signed zeros), taken when it is above the floor. Both are
// the general forms' values bit for bit.
// The constant NASA law (ConstantTransportLaw) is the memo's exp(D) times the
// unit factor wherever the memo serves it.
inline bool ConstantTransportOf(const ConstantTransportLaw &c, double T, double *value) {
  if (T >= c.lower && T < HUGE_VAL) [[likely]] {
    *value = c.value;
    return true;
  }
  return false;
}

}  // namespace

// The NASA laws (those of the gas data files and of PNGD00) are the
// straight path of the short paths.
extern "C" double sagum_(double *p, double *T, int *gas) {
  if (const GasProp *g = DefinedGas(gas); g && PlainTransport(*g)) {
    double value;
    if (g->mu_law == 1) [[likely]] {
      if (ConstantTransportOf(g->constant_mu, *T, &value)) return value;
    } else {
      const LegacyTransportLaw &law = g->mu_legacy;
      if (law.c2 == 0.0 && law.c3 == 0.0 && std::isfinite(*T - law.T0) &&
          law.c1 == g->mu_legacy_power.exponent)
        return law.base * g->mu_legacy_power.value;
    }
  }
  return Viscosity(p, T, gas);
}

extern "C" double sagmal_(double *p, double *T, int *gas) {
  if (const GasProp *g = DefinedGas(gas); g && PlainTransport(*g)) {
    double value;
    if (g->lambda_law == 1) [[likely]] {
      if (ConstantTransportOf(g->constant_lambda, *T, &value)) return value;
    } else if (g->lambda_bounds.size() >= 2) {
      const LegacyTransportLaw &law = g->lambda_legacy;
      const double Tlo = g->lambda_bounds[0];
      const double Thi = g->lambda_bounds[1];
      const double Tl = *T > Thi ? Thi : (*T < Tlo ? Tlo : *T);
      const double x = Tl - law.T0;
      value = law.base * law.c1;
      if (law.c2 == 0.0 && law.c3 == 0.0 && law.c1 != 0.0 && std::isfinite(x * x) && value > 1e-10)
        return value;
    }
  }
  return Conductivity(p, T, gas);
}

namespace {

// cp, h and s share one dispatch: the user-defined function, the two-phase
// library's function at the instance's volume, or the temperature law with
// the cubic residual and the liquid species mixed in by mass fraction. The
// law's value is r times its dimensionless form (less r ln p for s), taken
// without the range search when the law is one constant cp.
struct CaloricProperty {
  double (*user)(double *, double *, int *);
  double (*twoPhase)(double *, double *, int *);
  double (*form)(const double *set, double T);
  bool (*constantForm)(const ConstantCphs &, double T, double *value);
  bool pressureTerm;
  double (*residual)(double *, double *, double *, int *);
  double (*liquid)(double *, double *, int *);
  double *CompositionRecord::*datum;  // the liquid's datum offset, or none
};

constexpr CaloricProperty kCp = {tpuserdcp_, tpf_cp_, CpOf,     ConstantCpOf,
                                 false,      Cpres_,  tfcppti_, nullptr};
constexpr CaloricProperty kEnthalpy = {tpuserdh_, tpf_h_, HOf,     ConstantHOf,
                                       false,     hres_,  tfhpti_, &CompositionRecord::h_offset};
constexpr CaloricProperty kEntropy = {tpuserds_, tpf_s_, SOf,     ConstantSOf,
                                      true,      sres_,  tfspti_, &CompositionRecord::s_offset};

// g is the record of *gas, looked up by the caller.
template <const CaloricProperty &c>
double Caloric(GasProp &g, double *p, double *T, int *gas) {
  if (g.user_defined == 1) return c.user(p, T, gas);
  if (g.eos_kind == kTwoPhaseFluid) {
    double v = TwoPhaseVolume(g, p, T);
    return c.twoPhase(&v, T, &g.tpf_instance);
  }
  double reduced;
  if (!c.constantForm(g.constant_cphs, *T, &reduced)) reduced = c.form(CphsAt(g, *gas, *T), *T);
  double value = g.r * reduced;
  if constexpr (c.pressureTerm) value -= g.r * std::log(*p);
  if (g.eos_kind != kPerfectGas) {
    double v = GasOnlyVolume(g, p, T, gas);
    value += c.residual(&v, p, T, gas);
  }
  Liquid liquid;
  if (CarriedLiquid(g, *gas, &liquid)) {
    double datum = 0.0;
    if constexpr (c.datum != nullptr) datum = (liquid.composition->*c.datum)[liquid.slot];
    value = liquid.wg * value + liquid.wl * (LiquidAt(c.liquid, *p, *T, liquid.fluid) - datum);
  }
  return value;
}

// The law's value r times its dimensionless form for a record of a perfect
// or semi-perfect gas (PerfectLaws) that has a cp/h/s law: what Caloric
// computes for it, cp/r with what the set of T skips. The forms of a set
// that call the logarithm (h) are kept out of line, so that a call a
// constant law serves needs no stack frame.
template <const CaloricProperty &c>
double SetCaloric(const GasProp &g, double T) {
  const auto k = size_t(SmallSetPosition(g.cphs_bounds, g.ncphs, T));
  const double *set = g.cphs_sets[k].data();
  if constexpr (&c == &kCp)
    return g.r * (k < kCpHeads ? CpOf(set, g.cp_heads[k], T) : CpOf(set, T));
  else
    return g.r * c.form(set, T);
}

template <const CaloricProperty &c>
[[gnu::noinline]] double OutOfLineSetCaloric(const GasProp &g, double T) {
  return SetCaloric<c>(g, T);
}

// True with the law's value when the record is one of a perfect or
// semi-perfect gas. A constant law is only ever found for a record that has
// cp/h/s sets (ConstantLaw), so the count of sets is asked after it.
template <const CaloricProperty &c>
inline bool PerfectCaloric(const GasProp *g, double T, double *value) {
  if (!g || !PerfectLaws(*g)) return false;
  double reduced;
  if (c.constantForm(g->constant_cphs, T, &reduced)) {
    *value = g->r * reduced;
    return true;
  }
  if (g->ncphs < 1) return false;
  if constexpr (&c == &kCp)
    *value = SetCaloric<c>(*g, T);
  else
    *value = OutOfLineSetCaloric<c>(*g, T);
  return true;
}

[[gnu::noinline]] double HeatCapacity(double *p, double *T, int *gas) {
  GasProp &g = CheckedGas(gas);
  const double cp = Caloric<kCp>(g, p, T, gas);
  if (g.user_defined == 1 || g.eos_kind == kTwoPhaseFluid) return cp;
  return CpFloor(cp);
}

[[gnu::noinline]] double Enthalpy(double *p, double *T, int *gas) {
  return Caloric<kEnthalpy>(CheckedGas(gas), p, T, gas);
}

}  // namespace

// cp of the laws (with its residual and liquid) is floored at 1e-10; the
// user-defined and two-phase values are returned as they are.
extern "C" double sagpc_(double *p, double *T, int *gas) {
  if (double cp; PerfectCaloric<kCp>(DefinedGas(gas), *T, &cp)) return CpFloor(cp);
  return HeatCapacity(p, T, gas);
}

// A cubic gas without a liquid takes cv in closed form (the ideal cv plus
// the residual cv), not as cp - T (dv/dT)_p (dp/dT)_v: near the critical
// point both of those terms grow without bound.
extern "C" double sagvc_(double *p, double *T, int *gas) {
  GasProp &g = CheckedGas(gas);
  if (g.user_defined == 1) return tpuserdcv_(p, T, gas);
  if (g.eos_kind == kTwoPhaseFluid) {
    double v = TwoPhaseVolume(g, p, T);
    return tpf_cv_(&v, T, &g.tpf_instance);
  }
  Liquid liquid;
  if (g.eos_kind >= kVanDerWaals && g.eos_kind <= kPengRobinson &&
      !CarriedLiquid(g, *gas, &liquid)) {
    double reduced;
    if (!ConstantCpOf(g.constant_cphs, *T, &reduced)) reduced = CpOf(CphsAt(g, *gas, *T), *T);
    return g.r * reduced - g.r + ResidualCv(GasOnlyVolume(g, p, T, gas), *T, gas);
  }
  const double cp = sagpc_(p, T, gas);
  if (g.eos_kind == kPerfectGas && !CarriedLiquid(g, *gas, &liquid)) return cp - g.r;
  return cp - *T * sagdvdt_p_(p, T, gas) * sagdpdt_v_(p, T, gas);
}

extern "C" double sagg_(double *p, double *T, int *gas) {
  const GasProp &g = CheckedGas(gas);
  // cv of a perfect gas without a liquid is cp - r: one cp serves both.
  if (g.user_defined != 1 && g.eos_kind == kPerfectGas && g.has_liquid != 1) {
    const double cp = sagpc_(p, T, gas);
    return cp / (cp - g.r);
  }
  return sagpc_(p, T, gas) / sagvc_(p, T, gas);
}

extern "C" double sagh_(double *p, double *T, int *gas) {
  if (double h; PerfectCaloric<kEnthalpy>(DefinedGas(gas), *T, &h)) return h;
  return Enthalpy(p, T, gas);
}

extern "C" double sags_(double *p, double *T, int *gas) {
  return Caloric<kEntropy>(CheckedGas(gas), p, T, gas);
}

extern "C" double sagdvdt_p_(double *p, double *T, int *gas) {
  GasProp &g = CheckedGas(gas);
  double v = GasOnlyVolume(g, p, T, gas);
  double result =
      g.user_defined == 1 ? -v * v * tpuserddrhodt_p_(p, T, gas) : dvdt_p_(&v, p, T, gas);
  Liquid liquid;
  if (CarriedLiquid(g, *gas, &liquid))
    result = liquid.wg * result + liquid.wl * LiquidAt(tfvspti_, *p, *T, liquid.fluid) *
                                      LiquidAt(tfalphapti_, *p, *T, liquid.fluid);
  return result;
}

extern "C" double sagdvdp_t_(double *p, double *T, int *gas) {
  GasProp &g = CheckedGas(gas);
  double v = GasOnlyVolume(g, p, T, gas);
  double result =
      g.user_defined == 1 ? -v * v * tpuserddrhodp_t_(p, T, gas) : dvdp_t_(&v, p, T, gas);
  Liquid liquid;
  if (CarriedLiquid(g, *gas, &liquid))
    result = liquid.wg * result - liquid.wl * LiquidAt(tfvspti_, *p, *T, liquid.fluid) /
                                      LiquidAt(tfbmpti_, *p, *T, liquid.fluid);
  return result;
}

extern "C" double sagdhdp_t_(double *p, double *T, int *gas) {
  GasProp &g = CheckedGas(gas);
  if (g.user_defined == 1) return tpuserddhdp_t_(p, T, gas);
  double result;
  {
    const double v = GasOnlyVolume(g, p, T, gas);
    ClearedFlag cleared(g.has_liquid);
    result = v - *T * sagdvdt_p_(p, T, gas);
  }
  Liquid liquid;
  if (CarriedLiquid(g, *gas, &liquid)) {
    const double vl = LiquidAt(tfvspti_, *p, *T, liquid.fluid);
    const double alpha = LiquidAt(tfalphapti_, *p, *T, liquid.fluid);
    result = liquid.wg * result + liquid.wl * (1.0 - alpha * *T) * vl;
  }
  return result;
}

extern "C" double sagdpdt_v_(double *p, double *T, int *gas) {
  GasProp &g = GasOf(gas);
  if (g.has_liquid == 1) return -sagdvdt_p_(p, T, gas) / sagdvdp_t_(p, T, gas);
  double v = 1.0 / sagohr_(p, T, gas);
  return dpdt_v_(&v, p, T, gas);
}

extern "C" double sagsammag_(double *p, double *T, int *gas) {
  GasProp &g = CheckedGas(gas);
  const double gamma = sagg_(p, T, gas);
  if (g.eos_kind == kPerfectGas) return 1.0 / gamma;
  const double v = 1.0 / sagohr_(p, T, gas);
  return -*p * sagdvdp_t_(p, T, gas) / (gamma * v);
}

// Mean of the reciprocal isentropic exponent at (p, T) and at the end of an
// isentropic expansion to x p. The end temperature follows the local
// isentropic law T2 = T x^e, e = (gamma - 1) p / (gamma T (dp/dT)_v), which
// is (gamma - 1)/gamma for a perfect gas: an expansion (x < 1) cools.
extern "C" double saggs_(double *x, double *p, double *T, int *gas) {
  GasProp &g = CheckedGas(gas);
  if (g.eos_kind == kPerfectGas) return 1.0 / sagg_(p, T, gas);
  const double gamma = sagg_(p, T, gas);
  const double v = 1.0 / sagohr_(p, T, gas);
  const double g1 = -*p * sagdvdp_t_(p, T, gas) / (gamma * v);
  const double e = (gamma - 1.0) * *p / (gamma * *T * sagdpdt_v_(p, T, gas));
  double p2 = *x * *p;
  double T2 = *T * std::pow(*x, e);
  const double gamma2 = sagg_(&p2, &T2, gas);
  const double v2 = 1.0 / sagohr_(&p2, &T2, gas);
  const double g2 = -p2 * sagdvdp_t_(&p2, &T2, gas) / (gamma2 * v2);
  return (g1 + g2) / 2.0;
}

extern "C" double sagun_(double *p, double *T, int *gas) {
  return sagum_(p, T, gas) / sagohr_(p, T, gas);
}

extern "C" double sagcp_(double *p, double *T, int *gas) {
  const double gamma = sagg_(p, T, gas);
  return std::pow(2.0 / (gamma + 1.0), gamma / (gamma - 1.0));
}

extern "C" double sag_calc_cm_(double *p, double *T, double *rho, double *gs, double *lnx) {
  const double g = *gs;
  const double lx = *lnx;
  return std::sqrt(std::fabs((2.0 / (1.0 - g)) * (*rho * *T / *p) * OrificeTerms(g, lx)));
}

extern "C" double sagmc_(double *x, double *p, double *T, int *gas) {
  double gs = saggs_(x, p, T, gas);
  double rho = sagohr_(p, T, gas);
  double lnx = std::log(*x);
  return sag_calc_cm_(p, T, &rho, &gs, &lnx);
}

extern "C" double sagZ_(double *p, double *T, int *gas) {
  double v = 1.0 / sagohr_(p, T, gas);
  return rgZfactor_(&v, p, T, gas);
}

extern "C" double sagahpla_(double *p, double *T, int *gas) {
  return sagdvdt_p_(p, T, gas) * sagohr_(p, T, gas);
}

extern "C" double sagnosc_(double *p, double *T, int *gas) {
  CheckedGas(gas);
  double v = 1.0 / sagohr_(p, T, gas);
  return asound_(&v, p, T, gas);
}

extern "C" void sagptck_(double *, double *T, int *gas) {
  if (*T <= 0.0 && !firstc_()) {
    stepdn_();
    return;
  }
  GasProp &g = GasOf(gas);
  GasRegistry &registry = *RegistryIfAny();
  const double t = *T;
  auto warn = [&](int &counter, const char *format, double bound) {
    if (counter >= kMaxWarnings || !isprint_()) return false;
    tvkfprintf(stderr, format, t, bound, tvktim_());
    tvkfprintf(stderr, "\nusing pneumatic gas %d (%s).\n", *gas, g.name.data());
    ++counter;
    return true;
  };
  // The minimum side first; the maximum side only when no minimum warning
  // was printed.
  auto check = [&](double lower, double upper, const char *lowFormat, const char *highFormat) {
    if (t < lower && warn(registry.low_warnings, lowFormat, lower)) return;
    if (t > upper) warn(registry.high_warnings, highFormat, upper);
  };
  check(g.eos_tmin, g.eos_tmax,
        "\nWarning: minimum temperature of validity domain for equation of state has been "
        "reached (T = %.3fK < Tmin = %.3fK) at t = %f s",
        "\nWarning: maximum temperature of validity domain for equation of state has been "
        "reached (T = %.3fK > Tmax = %.3fK) at t = %f s");
  if (g.ncphs > 0) {
    double Tmin, Tmax, Tmid;
    get_cphs_validity_domain_(&Tmin, &Tmax, &Tmid, gas);
    check(Tmin, Tmax,
          "\nWarning: minimum temperature of validity domain for Cp, h and s has been reached "
          "(T = %.3fK < Tmin = %.3fK) at t = %f s",
          "\nWarning: maximum temperature of validity domain for Cp, h and s has been reached "
          "(T = %.3fK > Tmax = %.3fK) at t = %f s");
  }
  if (g.eos_kind != kPerfectGas)
    check(g.eos_tmin, g.eos_tmax,
          "\nWarning: minimum temperature of validity domain for Cp, h and s has been reached "
          "for residual part that depends on the equation of state (T = %.3fK < Tmin = %.3fK) "
          "at t = %f s",
          "\nWarning: maximum temperature of validity domain for Cp, h and s has been reached "
          "for residual part that depends on the equation of state (T = %.3fK > Tmax = %.3fK) "
          "at t = %f s");
  double upper = 0.0;
  if (TransportUpperBound(g.mu_bounds, g.nmu, &upper))
    check(g.mu_bounds[0], upper,
          "\nWarning: minimum temperature of validity domain for mu has been reached (T = "
          "%.3fK < Tmin = %.3fK) at t = %f s",
          "\nWarning: maximum temperature of validity domain for mu has been reached (T = "
          "%.3fK > Tmax = %.3fK) at t = %f s");
  if (TransportUpperBound(g.lambda_bounds, g.nlambda, &upper))
    check(g.lambda_bounds[0], upper,
          "\nWarning: minimum temperature of validity domain for lambda has been reached (T = "
          "%.3fK < Tmin = %.3fK) at t= %f s",
          "\nWarning: maximum temperature of validity domain for lambda has been reached (T = "
          "%.3fK > Tmax = %.3fK) at t = %f s");
}

// ---- Public forms ------------------------------------------------------------
extern "C" double pn2rhopti_(double *p, double *T, int *gas) { return sagohr_(p, T, gas); }
extern "C" double pn2mupti_(double *p, double *T, int *gas) { return sagum_(p, T, gas); }
extern "C" double pn2ri_(int *gas) { return sagr_(gas); }
extern "C" double pn2cppti_(double *p, double *T, int *gas) { return sagpc_(p, T, gas); }
extern "C" double pn2cvpti_(double *p, double *T, int *gas) { return sagvc_(p, T, gas); }
extern "C" double pn2gpti_(double *p, double *T, int *gas) { return sagg_(p, T, gas); }
extern "C" double pn2gspti_(double *p, double *T, int *gas) { return sagsammag_(p, T, gas); }
extern "C" double pn2lampti_(double *p, double *T, int *gas) { return sagmal_(p, T, gas); }
extern "C" double pn2hpti_(double *p, double *T, int *gas) { return sagh_(p, T, gas); }
extern "C" double pn2spti_(double *p, double *T, int *gas) { return sags_(p, T, gas); }
extern "C" double pn2nupti_(double *p, double *T, int *gas) { return sagun_(p, T, gas); }
extern "C" double pn2pcpti_(double *p, double *T, int *gas) { return sagcp_(p, T, gas); }
extern "C" double pn2cmpti_(double *x, double *p, double *T, int *gas) {
  return sagmc_(x, p, T, gas);
}
extern "C" double pn2cspti_(double *p, double *T, int *gas) { return sagnosc_(p, T, gas); }
extern "C" double pn2zpti_(double *p, double *T, int *gas) { return sagZ_(p, T, gas); }
extern "C" void pn2checkpt_(double *p, double *T, int *gas) { sagptck_(p, T, gas); }
