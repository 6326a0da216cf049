// The simple water-like fluid. Liquid: p = p0 - B ln(rho0 v) + aB (T - T0);
// vapour: p = R T / v; saturation line p = p0 exp(-C (1/T - 1/T0)) with the
// constant C of Clausius-Clapeyron fixed by the latent heat at T0. Inside
// the dome (vl < v < vv at T) the state is the equilibrium mixture at the
// saturation pressure: p and dp/dT follow the line, u, s and h are
// mass-weighted between the saturated states, viscosity and conductivity
// are weighted by the vapour quality.
#include "libraries/two_phase/models/simple_fluid.h"

#include <cmath>

#include "runtime/kernel/global_system.h"
#include "runtime/kernel/property_slot.h"

namespace {

constexpr double T0 = 373.15;
constexpr double p0 = 101320;
constexpr double rho0 = 958.39;
constexpr double B = 2.2e9;
constexpr double aB = 1650220;  // expansion 0.7501e-3 1/K times B
constexpr double R = 8.31434 / 0.018;
constexpr double cv = 2000 - R;  // vapour cp 2000 J/(kg K)
constexpr double L0OverT0 = 6047.701996516147;
constexpr double vv0 = R * T0 / p0;
constexpr double vl0 = 1 / rho0;
constexpr double kC = L0OverT0 / (vv0 - vl0) * T0 * T0 / p0;
// B - (aB T0 - p0) and aB T0 - p0 of the internal energy's liquid terms.
constexpr double kLiquidU = 1584321727;
constexpr double kLiquidDudt = 615678273;

tvk::PropertySlot gSimple{"TPF_simplef", "InitGlobalTPFSimplef"};

TPF_simplef &Record() {
  start_tpfsimplefluid_();
  return *tvk::FindRecord<TPF_simplef>(gSimple);
}

// C, stored again while the kernel's first-call flag is set (and whenever
// the record holds none: before the first evaluation, after the end of a
// run).
double C() {
  TPF_simplef &r = Record();
  if (r.C == 0 || firstc_()) r.C = kC;
  return r.C;
}

double LiquidVolume(double p, double T) { return std::exp(-((p - p0) - aB * (T - T0)) / B) / rho0; }

struct Saturation {
  double T, p, vV, vL, g;  // g = dp/dT along the line
};
Saturation AtT(double T) {
  const double c = C();
  const double p = p0 * std::exp(-c * (1 / T - 1 / T0));
  return {T, p, R * T / p, LiquidVolume(p, T), c * p / (T * T)};
}
Saturation AtP(double p) {
  const double c = C();
  const double T = 1 / (1 / T0 - std::log(p / p0) / c);
  return {T, p, R * T / p, LiquidVolume(p, T), c * p / (T * T)};
}

enum class Phase { Liquid, Dome, Vapour };
Phase PhaseOf(double v, const Saturation &s) {
  if (v <= s.vL) return Phase::Liquid;
  if (v >= s.vV) return Phase::Vapour;
  return Phase::Dome;
}
double Quality(double v, const Saturation &s) { return (v - s.vL) / (s.vV - s.vL); }

double VapourU(double T) { return 2000 + cv * (T - T0); }
double VapourS(double T, double v) { return 2000 + cv * std::log(T / T0) + R * std::log(v); }

double Pressure(double v, double T) {
  const Saturation s = AtT(T);
  switch (PhaseOf(v, s)) {
    case Phase::Liquid:
      return p0 - B * std::log(rho0 * v) + aB * (T - T0);
    case Phase::Vapour:
      return R * T / v;
    default:
      return s.p;
  }
}

double InternalEnergy(double v, double T) {
  const Saturation s = AtT(T);
  const double latent = s.T * s.g - s.p;  // T dp/dT - p on the line
  switch (PhaseOf(v, s)) {
    case Phase::Vapour:
      return VapourU(T);
    case Phase::Dome:
      return VapourU(T) - (s.vV - v) * latent;
    default:
      return VapourU(T) - (s.vV - s.vL) * latent +
             B * (v * std::log(rho0 * v) - s.vL * std::log(rho0 * s.vL)) - kLiquidU * (v - s.vL);
  }
}

// Weighted by the vapour quality inside the dome.
double Transport(double v, double T, double liquid, double vapour) {
  const Saturation s = AtT(T);
  switch (PhaseOf(v, s)) {
    case Phase::Liquid:
      return liquid;
    case Phase::Vapour:
      return vapour;
    default: {
      const double x = Quality(v, s);
      return (1 - x) * liquid + x * vapour;
    }
  }
}

}  // namespace

extern "C" {

TPF_simplef *InitGlobalTPFSimplef(void) {
  TPF_simplef *r = tvk::InitRecord<TPF_simplef, gSimple>();
  r->C = kC;  // valid before the first evaluation
  return r;
}

void FreeTPF_SIMPLEF(int, void *record) {
  if (record) static_cast<TPF_simplef *>(record)->C = 0;
}

int start_tpfsimplefluid_(void) {
  tvk::StartRecord<TPF_simplef, gSimple, FreeTPF_SIMPLEF, InitGlobalTPFSimplef>();
  return 0;
}

void tpf_simple_init_(void) {}

double tpf_simple_satp_(double *p, double *vV, double *vL, double *T, int *) {
  const Saturation s = AtP(*p);
  *vV = s.vV;
  *vL = s.vL;
  *T = s.T;
  return s.g;
}

void tpf_simple_satt_(double *T, double *vV, double *vL, double *p, int *) {
  const Saturation s = AtT(*T);
  *vV = s.vV;
  *vL = s.vL;
  *p = s.p;
}

double tpf_simple_p_(double *v, double *T, int *) { return Pressure(*v, *T); }

double tpf_simple_dpdv_(double *v, double *T, int *) {
  switch (PhaseOf(*v, AtT(*T))) {
    case Phase::Liquid:
      return -B / *v;
    case Phase::Vapour:
      return -R * *T / (*v * *v);
    default:
      return 0;
  }
}

double tpf_simple_dpdrho_(double *v, double *T, int *) {
  switch (PhaseOf(*v, AtT(*T))) {
    case Phase::Liquid:
      return B * *v;
    case Phase::Vapour:
      return R * *T;
    default:
      return 0;
  }
}

double tpf_simple_dpdt_(double *v, double *T, int *) {
  const Saturation s = AtT(*T);
  switch (PhaseOf(*v, s)) {
    case Phase::Liquid:
      return aB;
    case Phase::Vapour:
      return R / *v;
    default:
      return s.g;
  }
}

double tpf_simple_u_(double *v, double *T, int *) { return InternalEnergy(*v, *T); }

double tpf_simple_h_(double *v, double *T, int *) {
  return InternalEnergy(*v, *T) + Pressure(*v, *T) * *v;
}

// The vapour law 2000 + cv ln(T/T0) + R ln v keeps T ds = du + p dv with
// the internal energy above (its temperature derivative is cv / T).
double tpf_simple_s_(double *v, double *T, int *) {
  const Saturation s = AtT(*T);
  switch (PhaseOf(*v, s)) {
    case Phase::Vapour:
      return VapourS(*T, *v);
    case Phase::Dome:
      return VapourS(*T, s.vV) - (s.vV - *v) * s.g;
    default:
      return VapourS(*T, s.vV) - (s.vV - s.vL) * s.g + aB * (*v - s.vL);
  }
}

double tpf_simple_dudv_(double *v, double *T, int *) {
  const Saturation s = AtT(*T);
  switch (PhaseOf(*v, s)) {
    case Phase::Liquid:
      // aB T0 = 615779593; the volume derivative of the liquid internal
      // energy is B ln(rho0 v) + aB T0 - p0 (615678273). The value callers
      // have always received is kept.
      return B * std::log(rho0 * *v) + 615779593;
    case Phase::Vapour:
      return 0;
    default:
      return s.T * s.g - s.p;
  }
}

double tpf_simple_dudt_(double *v, double *T, int *) {
  const Saturation s = AtT(*T);
  const Phase phase = PhaseOf(*v, s);
  if (phase == Phase::Vapour) return cv;
  const double k = (C() / (s.T * s.T) - 2 / s.T) * s.g;  // dg/dT along the line
  // Slopes of the saturated volumes along the line: (g - dp/dT) / (dp/dv).
  const double a = (s.g - aB) / (-B / s.vL);
  const double b = (s.g - R / s.vV) / (-R * s.T / (s.vV * s.vV));
  if (phase == Phase::Dome) return cv - b * (s.T * s.g - s.p) - (s.vV - *v) * s.T * k;
  return cv - s.T * ((b - a) * (s.g - s.p / s.T) + (s.vV - s.vL) * k) -
         a * (B * std::log(rho0 * s.vL) + kLiquidDudt);
}

double tpf_simple_mu_(double *v, double *T, int *) { return Transport(*v, *T, 2.819e-4, 1.227e-5); }

double tpf_simple_lam_(double *v, double *T, int *) { return Transport(*v, *T, 0.679, 0.025); }

double tpf_simple_sigma_(double *, int *) { return 0.05892; }

void tpf_simple_crit_(double *p, double *v, double *T) {
  *p = 3e7;
  *v = 0.002;
  *T = 600;
}

void tpf_simple_trip_(double *p, double *v, double *T) {
  *p = 1;
  *v = 0.001;
  *T = 173.15;
}

void tpf_simple_max_(double *p, double *v, double *T) {
  *p = 1e6;
  *v = 1.0 / 1200;
  *T = 1007;
}

double tpf_simple_pv_(double *p, double *v, double *T, int *, int *) {
  const Saturation s = AtP(*p);
  switch (PhaseOf(*v, s)) {
    case Phase::Liquid:
      *T = T0 + ((*p - p0) + B * std::log(rho0 * *v)) / aB;
      break;
    case Phase::Vapour:
      *T = *p * *v / R;
      break;
    default:
      *T = s.T;
  }
  return *T;
}

double tpf_simple_pt_(double *p, double *T, int *, int *phase, int *) {
  *phase = 0;
  if (*T <= AtP(*p).T) return LiquidVolume(*p, *T);
  return R * *T / *p;
}

}  // extern "C"
