// Saturation states, state inversions and characteristic points shared by
// the cubic (Peng-Robinson) and MBWR equations of state. Both equations are
// explicit in (density, temperature); what differs is only how one equation
// is evaluated, so every function here is a template over a model `M`:
//
//   const tpf_props_block &block            the property block (constants,
//                                           saturation curves)
//   double Pressure(double rho, double T)   single-phase pressure (Pa)
//   X AtT(double T)                         the equation at one temperature:
//                                           an object with Pressure, DpDv,
//                                           D2pDv2, IntPdv (rho, T) for the
//                                           shared solvers of saturation_core.h
//   Y AtDensity(double rho)                 the equation at one density: an
//                                           object with Pressure(T), DpDt(T)
//
// Units: Pa, K, m3/kg, kg/m3. The block keeps its critical, triple and limit
// points in kPa and mol/l; they are converted here. Volumes that cross the
// interface are 1/rho. Outside the two-phase region the saturation functions
// answer with the critical point and -1 for the missing liquid phase.
#pragma once
#include <cmath>

#include "runtime/kernel/discontinuity.h"
#include "runtime/kernel/global_system.h"
#include "runtime/kernel/messages.h"
#include "libraries/two_phase/helmholtz/saturation_core.h"
#include "libraries/two_phase/tpf_records.h"
#include "runtime/tables/cubic_spline.h"

namespace tvk::eos2 {

// A saturation curve of the block at x.
inline double Curve(const tpf_props_block &b, TpfSatSpline c, double x) {
  return sat::ReadSaturationCurve(b.sat_spline, c, x);
}
inline double CurveSlope(const tpf_props_block &b, TpfSatSpline c, double x) {
  return sat::ReadSaturationSlope(b.sat_spline, c, x);
}
// The saturation temperature at p: the liquid T(p) curve's value refined on
// the liquid p(T) curve, so that both read one curve.
inline double TemperatureOfP(const tpf_props_block &b, double p) {
  return sat::TemperatureOnCurve(
      p, Curve(b, kSatTLiquidOfP, p), [&](double T) { return Curve(b, kSatPLiquidOfT, T); },
      [&](double T) { return CurveSlope(b, kSatPLiquidOfT, T); });
}

// Characteristic points of the block: pressure (Pa), specific volume, T.
inline double CriticalPressure(const tpf_props_block &b) { return 1000.0 * b.p_c; }
inline double VolumeOf(double rhoMolar, tpf_ext M) {
  return static_cast<double>(1.0L / (rhoMolar * M));
}
inline double CriticalVolume(const tpf_props_block &b) { return VolumeOf(b.rho_c, b.molar_mass); }
inline void CriticalPoint(const tpf_props_block &b, double *p, double *V, double *T) {
  *p = CriticalPressure(b);
  *V = CriticalVolume(b);
  *T = b.T_c;
}
inline void TriplePoint(const tpf_props_block &b, double *p, double *V, double *T) {
  *p = 1000.0 * b.p_t;
  *V = VolumeOf(b.rho_t, b.molar_mass);
  *T = b.T_t;
}
inline void MaximumPoint(const tpf_props_block &b, double *p, double *V, double *T) {
  *p = 1000.0 * b.p_max_eos;
  *V = VolumeOf(b.rho_max_eos, b.molar_mass);
  *T = b.T_max_eos;
}

// Saturated volumes at T: the guesses from the curves (of p when `ofT` is
// false, of T otherwise), corrected once on the equation. Returns false at
// or above the critical temperature, where the critical outputs are written
// (p = p_c, v_vap = critical volume, v_liq = -1). *ps is the pressure of the
// liquid p(T) curve.
template <class M>
bool CorrectedAtT(const M &m, double T, bool ofT, double *vV, double *vL, double *p, double *ps,
                  bool onePass = false, bool *corrected = nullptr) {
  const tpf_props_block &b = m.block;
  if (!(T < b.T_c)) {
    *p = CriticalPressure(b);
    *vV = CriticalVolume(b);
    *vL = -1;
    return false;
  }
  *ps = Curve(b, kSatPLiquidOfT, T);
  double rhoV, rhoL;
  // Below the curves' lowest state the curves of p are not read (their
  // straight tails reach zero density); those of T are.
  if (ofT || T < CubicSplineFirstKnot(b.sat_spline[kSatPLiquidOfT])) {
    rhoV = Curve(b, kSatRhoVapourOfT, T);
    rhoL = Curve(b, kSatRhoLiquidOfT, T);
  } else {
    rhoV = Curve(b, kSatRhoVapourOfP, *ps);
    rhoL = Curve(b, kSatRhoLiquidOfP, *ps);
  }
  if (onePass) {
    const bool done = sat::CorrectOnceAboutMean(m.AtT(T), T, rhoV, rhoL);
    if (corrected) *corrected = done;
  } else {
    sat::CorrectFromCurves(m.AtT(T), T, rhoV, rhoL);
  }
  *vV = 1 / rhoV;
  *vL = 1 / rhoL;
  return true;
}

// The pressure pL + x (pV - pL) at the corrected volumes; a negative result
// while either pressure is negative falls back to the curve's pressure ps.
template <class M>
double MixedPressure(const M &m, double T, double vV, double vL, double x, double ps) {
  const auto eos = m.AtT(T);
  const double pV = eos.Pressure(1 / vV, T), pL = eos.Pressure(1 / vL, T);
  const double p = x == 1.0 ? pV : pL + x * (pV - pL);
  if (p < 0 && (pL < 0 || pV < 0)) return ps;
  return p;
}

// Saturation at T for a state of specific volume V: volumes, pressure and
// the quality x of the state (x is not written at or above T_c).
template <class M>
void SatAtTOfVolume(const M &m, double T, double V, double *vV, double *vL, double *p, double *x) {
  double ps;
  bool corrected = true;
  if (!CorrectedAtT(m, T, false, vV, vL, p, &ps, T >= sat::kOnePassFrom * m.block.T_c, &corrected))
    return;
  *p = ps;
  const double gap = std::fabs(*vV - *vL);
  *x = gap > 0 ? (V - *vL) / gap : (V <= *vL ? 0.0 : 1.0);
  if (corrected) *p = MixedPressure(m, T, *vV, *vL, *x, ps);
}

// Saturation at T for a state of quality x.
template <class M>
void SatAtTOfQuality(const M &m, double T, double x, double *vV, double *vL, double *p) {
  double ps;
  bool corrected = true;
  if (!CorrectedAtT(m, T, true, vV, vL, p, &ps, T >= sat::kOnePassFrom * m.block.T_c, &corrected))
    return;
  *p = corrected ? MixedPressure(m, T, *vV, *vL, x, ps) : ps;
}

// Saturation at T: volumes and the vapour's pressure, capped at p_c (at low
// reduced pressure the liquid's pressure, a small difference of large terms,
// carries a rounding error far above the saturation pressure itself); next
// to the critical point the one pass about the mean and the mean of the
// pressures (the curve's pressure where the pass lands on no density).
template <class M>
void SatAtT(const M &m, double T, double *vV, double *vL, double *p) {
  double ps;
  const bool onePass = T >= sat::kOnePassFrom * m.block.T_c;
  bool corrected = true;
  if (!CorrectedAtT(m, T, false, vV, vL, p, &ps, onePass, &corrected)) return;
  *p = corrected ? MixedPressure(m, T, *vV, *vL, onePass ? 0.5 : 1.0, ps) : ps;
  if (*p > CriticalPressure(m.block)) *p = CriticalPressure(m.block);
}

// Saturation at p from the curves alone: T, saturated densities and the
// slope dp/dT of the curve (0 at or above p_c, where T = T_c, the vapour
// takes the critical density and the liquid -1). With dv != nullptr also
// the slopes dv/dp of both saturated volumes (left untouched above p_c).
struct SatOfP {
  double T, rhoV, rhoL, slope;
};
inline SatOfP SatAtP(const tpf_props_block &b, double p, double *dvV = nullptr,
                     double *dvL = nullptr) {
  if (!(p < CriticalPressure(b)))
    return {b.T_c, static_cast<double>(b.rho_c * b.molar_mass), -1, 0};
  SatOfP s;
  s.T = TemperatureOfP(b, p);
  s.slope = CurveSlope(b, kSatPLiquidOfT, s.T);
  const bool below = p < CubicSplineFirstKnot(b.sat_spline[kSatRhoVapourOfP]);
  s.rhoV = below ? Curve(b, kSatRhoVapourOfT, s.T) : Curve(b, kSatRhoVapourOfP, p);
  s.rhoL = below ? Curve(b, kSatRhoLiquidOfT, s.T) : Curve(b, kSatRhoLiquidOfP, p);
  if (dvV) *dvV = -CurveSlope(b, kSatRhoVapourOfP, p) / (s.rhoV * s.rhoV);
  if (dvL) *dvL = -CurveSlope(b, kSatRhoLiquidOfP, p) / (s.rhoL * s.rhoL);
  return s;
}
// The same as volumes (the liquid's -1 kept as the marker).
inline void SatVolumesAtP(const tpf_props_block &b, double p, double *vV, double *vL, double *T,
                          double *slope = nullptr, double *dvV = nullptr, double *dvL = nullptr) {
  const SatOfP s = SatAtP(b, p, dvV, dvL);
  *T = s.T;
  *vV = s.rhoL < 0 ? CriticalVolume(b) : 1 / s.rhoV;
  *vL = s.rhoL < 0 ? -1 : 1 / s.rhoL;
  if (slope) *slope = s.slope;
}

// Pressure of the state (V, T): inside the two-phase region below T_c the
// saturation pressure, else the equation's. The saturated state at T is the
// equation's (the volumes corrected on it, the vapour's pressure), as the
// saturation queries at T and at p give it. *pSat receives the saturation
// pressure (p_c at or above T_c).
template <class M>
double PressureOfState(const M &m, double V, double T, double *pSat) {
  const tpf_props_block &b = m.block;
  if (!(T < b.T_c)) {
    *pSat = CriticalPressure(b);
    return m.Pressure(1 / V, T);
  }
  double vV, vL, p;
  SatAtT(m, T, &vV, &vL, &p);
  *pSat = p;
  const double x = vV != vL ? (V - vL) / (vV - vL) : (V == vL ? 0.0 : -1.0);
  if (x > 1 || x < 0 || !std::isfinite(x)) return m.Pressure(1 / V, T);
  return p;
}

// How a (p, T) inversion tracks the caller's phase flag: 0 liquid side, 1
// vapour side, -1 not tracked (never read or written, no warning, no
// discontinuity request).
struct PhaseTracking {
  int *flag;
  int *crossed;  // set to 1 when a crossing is reported at initialisation
  const char *warning;
};

// Specific volume at (p, T). Without tracking `passes` receives the Newton
// passes; with tracking the flag rules of the phase hint apply.
template <class M>
double VolumeOfState(const M &m, double p, double T, const PhaseTracking *track, int *passes) {
  const tpf_props_block &b = m.block;
  if (track) *track->crossed = 0;
  const int oldFlag = track ? getofg_() : 0;
  const SatOfP s = SatAtP(b, p);
  const bool below = s.rhoL > 0;
  const int now = T > s.T ? 1 : 0;
  if (track && *track->flag != -1) {
    int &flag = *track->flag;
    if (firstc_()) {
      flag = now;
    } else if (oldFlag == 0 && flag != now) {
      flag = now;
      if (below) {
        tvkfprintf(stderr, "%s", track->warning);
        *track->crossed = 1;
      }
    }
    if (flag != now) {
      const int request = 1;
      disloc_(&request);
    }
  }
  const bool liquid = below ? T <= s.T : T < b.T_c;
  double rho;
  if (liquid) {
    double vV, vL, ps;
    SatAtT(m, T, &vV, &vL, &ps);
    rho = 1.01 / vL;
  } else {
    rho = 0.99 * s.rhoV;
  }
  const sat::PtResult r = sat::DensityAtPT(m.AtT(T), p, T, rho, liquid);
  if (passes) *passes = r.passes;
  return 1 / r.rho;
}

// Temperature at (p, rho) by Newton passes on the equation at that density,
// each step clipped to half the current temperature either way, from T;
// stops when |dT/T| < tolerance or after 21 passes. With `twoPhaseTest` a
// density strictly between the saturated densities at p gives the
// saturation temperature (0 passes), and T is replaced by the saturation
// temperature unless `fromGuess`.
template <class M>
double TemperatureOfState(const M &m, double p, double rho, double T, bool twoPhaseTest,
                          bool fromGuess, double tolerance, int *passes) {
  *passes = 0;
  if (twoPhaseTest) {
    double vV, vL, Ts;
    SatVolumesAtP(m.block, p, &vV, &vL, &Ts);
    if (!fromGuess) T = Ts;
    const double V = 1 / rho;
    if (vL > 0 && vL < V && V < vV) return Ts;
  }
  const auto isochore = m.AtDensity(rho);
  for (int count = 1;; ++count) {
    const double slope = isochore.DpDt(T);
    double dT = slope != 0 ? (p - isochore.Pressure(T)) / slope : 0.0;
    if (!std::isfinite(dT)) break;
    if (dT <= -0.5 * T)
      dT = -0.5 * T;
    else if (dT >= 0.5 * T)
      dT = 0.5 * T;
    T += dT;
    *passes = count;
    if (std::fabs(dT / T) < tolerance || count > 20) break;
  }
  return T;
}

}  // namespace tvk::eos2
