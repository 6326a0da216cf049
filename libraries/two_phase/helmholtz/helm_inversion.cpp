// State inversions of the Helmholtz fluids: pressure from (rho, T) with the
// two-phase test, density from (p, T) on the phase the saturation curve
// gives (with the caller's phase hint and the discontinuity request), and
// temperature from (p, rho).
#include <cmath>
#include <cstdio>

#include "runtime/kernel/discontinuity.h"
#include "runtime/kernel/global_system.h"
#include "runtime/kernel/messages.h"
#include "libraries/two_phase/helmholtz/helm_inversion.h"
#include "libraries/two_phase/helmholtz/helm_saturation.h"
#include "libraries/two_phase/helmholtz/saturation_core.h"

namespace tvk::helm {

// Solves the equation of state for pressure, specific volume or temperature from the other two
// quantities. The C entries resolve slot and block with EosOf and pass the result to one of three
// block-level functions. These consult the saturation routines first, except where the temperature
// solver is told to skip that test. A state recognised as two-phase gets its answer from the
// saturation data; others go to the equation directly, to the density solver or to a Newton loop.
// No state is kept between calls here, but volume tracking updates the caller's hint and may
// request a discontinuity.
double PressureAt(const EosAt &eos, double rho, double T, double *pSat) {
  const BlockView &b = eos.view;
  if (T >= b.T_c) {
    *pSat = CriticalPressure(b);
    return eos.Pressure(rho, T);
  }
  if (b.Glide()) {
    double rhoV, rhoL, p;
    SatAtT(Sat::T1Opt, eos, T, rho, &rhoV, &rhoL, &p);
    // The limits are strict. A density exactly on either one goes on to the refined curve test
    // below.
    if (rho > rhoV && rho < rhoL) {
      *pSat = p;
      return p;
    }
  }
  // A pure fluid: the saturated state at T on the equation (the densities
  // corrected on it, the vapour's pressure), as the saturation queries at T
  // and at p give it.
  if (!b.Glide()) {
    double rhoV, rhoL, ps;
    SatAtT(Sat::T3, eos, T, 0, &rhoV, &rhoL, &ps);
    *pSat = ps;
    // Here the limits are included: with rhoV = 5 and rhoL = 1200, densities 5, 100 and 1200 all
    // return ps.
    if (rho >= rhoV && rho <= rhoL) return ps;
    return eos.Pressure(rho, T);
  }
  // A blend's state outside its band: the saturation pressure at T, refined
  // on the liquid T(p) curve.
  double ps = Spline(b, kPLiquidOfT, T);
  // Newton's method in ln p, so r is a relative correction. If the curve gives 299 K for a wanted
  // 300 K and p dT/dp is 20 K, r = 0.05 and ps grows by 5 %. An unusable slope or step ends the
  // loop with the last ps.
  for (int pass = 0; pass < 52; ++pass) {
    const double denominator = ps * SplineSlope(b, kTLiquidOfP, ps);
    if (denominator == 0 || !std::isfinite(denominator)) break;
    const double r = (T - Spline(b, kTLiquidOfP, ps)) / denominator;
    if (!std::isfinite(r)) break;
    ps *= 1 + r;
    if (std::fabs(r) < 1e-14) break;
  }
  *pSat = ps;
  if (rho >= Spline(b, kRhoVapourOfP, ps) && rho <= Spline(b, kRhoLiquidOfP, ps)) return ps;
  return eos.Pressure(rho, T);
}

// A null hint switches off all tracking, including the glide band test, the warning and the
// discontinuity request.
double VolumeAt(const EosAt &eos, double p, double T, int *hint, int *warning, int *passes) {
  const BlockView &b = eos.view;
  const bool tracking = hint != nullptr;
  const int oldFlag = tracking ? getofg_() : 0;
  if (warning) *warning = 0;
  double rV, rL, Ts;
  // Further down, rL > 0 serves as the sign that a saturated state was found at p.
  SatAtP(Sat::P3Opt, b, p, 0, &rV, &rL, &Ts);
  if (tracking && b.Glide() && T <= b.T_c && p <= CriticalPressure(b)) {
    const double pV = Spline(b, kPVapourOfT, T), pL = Spline(b, kPLiquidOfT, T);
    const double a = Spline(b, kMeanAOfT, T);
    // Between the bubble and dew pressures the state is two-phase. The
    // liquid side of the bubble pressure lies below it when a < 0 (and
    // above it when a > 0; a = 0, equal pressures, counts as both).
    const bool band = (a < 0 && pL < p && p < pV) || (a > 0 && pV < p && p < pL);
    if (band) {
      if (passes) *passes = 0;
      // The mean line is p = a / v + b, solved for v. With a = -2000, b = 1000000 and p = 980000
      // the volume is 0.1.
      return a / (p - Spline(b, kMeanBOfT, T));
    }
    // With a = 0 the first test holds for any p, so the liquid curve supplies Ts.
    if ((a <= 0 && p <= pL) || (a >= 0 && p >= pL))
      Ts = TemperatureOfP(b, false, p);
    else if ((a <= 0 && p >= pV) || (a >= 0 && p <= pV))
      Ts = TemperatureOfP(b, true, p);
  }
  bool liquid = T <= Ts;
  if (tracking) {
    const int phase = Ts < T ? 1 : 0;
    liquid = phase == 0;
    // A hint of -1 is left as it is, and the phase then follows from Ts alone.
    if (*hint != -1) {
      if (firstc_()) {
        *hint = phase;
      } else {
        // With the flag at 0 a changed phase is adopted at once, with a warning only if a
        // saturated state exists. Otherwise the hint stays and a discontinuity is requested; the
        // volume returned still follows the new phase.
        if (oldFlag == 0 && *hint != phase) {
          *hint = phase;
          if (rL > 0) {
            tvkfprintf(stderr, "\nWarning: saturation curve crossed  ");
            if (warning) *warning = 1;
          }
        }
        if (*hint != phase) {
          const int request = 1;
          disloc_(&request);
        }
      }
    }
  }
  double rho;
  auto liquidStart = [&] {
    double sV, sL, sp;
    if (tracking && b.Glide())
      SatAtT(Sat::T3Opt, eos, T, 0, &sV, &sL, &sp);
    else
      SatAtT(Sat::T3, eos, T, 0, &sV, &sL, &sp);
    // The search starts 1 % outside the dome: saturated densities of 1200 and 5 give starts of
    // 1212 and 4.95.
    return 1.01 * sL;
  };
  if (rL > 0)
    rho = liquid ? liquidStart() : 0.99 * rV;
  else
    rho = T < b.T_c ? liquidStart() : 0.99 * rV;
  // This must repeat the choice made for the start density, so that the solver searches on the
  // side where it starts.
  const bool towardsLiquid = rL > 0 ? liquid : T < b.T_c;
  const sat::PtResult r = sat::DensityAtPT(eos, p, T, rho, towardsLiquid);
  if (passes) *passes = r.passes;
  return 1 / r.rho;
}

double TemperatureAt(const EosAt &eos, double p, double rho, double T, bool twoPhaseTest,
                     bool useStart, double tolerance, int *passes) {
  const BlockView &b = eos.view;
  *passes = 0;
  if (twoPhaseTest) {
    double rV, rL, Ts;
    SatAtP(b.Glide() ? Sat::P1Opt : Sat::P3Opt, b, p, rho, &rV, &rL, &Ts);
    // A two-phase state returns with *passes still 0. A density on a limit is solved by Newton
    // instead.
    if (rL > 0 && rV < rho && rho < rL) return Ts;
    if (!useStart) T = Ts;
  }
  for (int pass = 1; pass <= 21; ++pass) {
    const double slope = eos.DpDt(rho, T);
    if (slope == 0 || !std::isfinite(slope)) break;
    double dT = (p - eos.Pressure(rho, T)) / slope;
    if (!std::isfinite(dT)) break;
    // A step is limited to half of T, which keeps T positive: at 300 K a step of -400 becomes
    // -150.
    if (dT > 0.5 * T) dT = 0.5 * T;
    if (dT < -0.5 * T) dT = -0.5 * T;
    T += dT;
    *passes = pass;
    // Running out of passes is not reported separately; a count of 21 can mean that the last step
    // still exceeded the tolerance.
    if (std::fabs(dT / T) < tolerance) break;
  }
  return T;
}

}  // namespace tvk::helm

using namespace tvk::helm;

extern "C" double helmholtz_trho_to_p_(double *rho, double *T, double *pSat, int *slot,
                                       int *block) {
  return PressureAt(EosOf(*slot, *block, "helmholtz_trho_to_p_"), *rho, *T, pSat);
}

extern "C" double helmholtz_pt_to_v_(double *p, double *T, int *slot, int *passes, int *block) {
  return VolumeAt(EosOf(*slot, *block, "helmholtz_pt_to_v_"), *p, *T, nullptr, nullptr, passes);
}

extern "C" double helmholtz_pt_to_v2_(double *p, double *T, int *hint, int *warning, int *slot,
                                      int *block) {
  return VolumeAt(EosOf(*slot, *block, "helmholtz_pt_to_v2_"), *p, *T, hint, warning, nullptr);
}

// Tstart is used only when *startFlag is 1; otherwise the iteration starts from the saturation
// temperature.
extern "C" double helmholtz_prho_to_t_(double *p, double *rho, double *Tstart, int *startFlag,
                                       int *passes, int *slot, int *block) {
  return TemperatureAt(EosOf(*slot, *block, "helmholtz_prho_to_t_"), *p, *rho, *Tstart, true,
                       *startFlag == 1, 1e-10, passes);
}

// Without the two-phase test the equation is solved even inside the dome, so the caller must
// already know the state is single-phase. Tstart is always the starting point.
extern "C" double helmholtz_temp_(double *p, double *rho, double *Tstart, int *passes, int *slot,
                                  int *block) {
  return TemperatureAt(EosOf(*slot, *block, "helmholtz_temp_"), *p, *rho, *Tstart, false, true,
                       1e-13, passes);
}

// Mixture blocks: the glide paths with the mixture functions.
extern "C" double helmholtz_trho_to_p_mix_(double *rho, double *T, double *pSat, int *mixture,
                                           int *block) {
  return PressureAt(EosOf(*mixture, *block, "helmholtz_trho_to_p_mix_"), *rho, *T, pSat);
}

// The mixture number takes the place of the slot in EosOf; the solver itself is the same as for a
// pure fluid.
extern "C" double helmholtz_prho_to_t_mix_(double *p, double *rho, double *Tstart, int *startFlag,
                                           int *passes, int *mixture, int *block) {
  return TemperatureAt(EosOf(*mixture, *block, "helmholtz_prho_to_t_mix_"), *p, *rho, *Tstart, true,
                       *startFlag == 1, 1e-10, passes);
}

extern "C" double helmholtz_temp_mix_(double *p, double *rho, double *Tstart, int *passes,
                                      int *mixture, int *block) {
  return TemperatureAt(EosOf(*mixture, *block, "helmholtz_temp_mix_"), *p, *rho, *Tstart, false,
                       true, 1e-13, passes);
}

extern "C" void helmholtz_sat1_t_mix_(double *T, double *rho, double *rhoV, double *rhoL, double *p,
                                      int *mixture, int *block) {
  SatAtT(Sat::T1, EosOf(*mixture, *block, "helmholtz_sat1_t_mix_"), *T, *rho, rhoV, rhoL, p);
}

extern "C" void helmholtz_sat2_t_mix_(double *T, double *x, double *rhoV, double *rhoL, double *p,
                                      int *mixture, int *block) {
  SatAtT(Sat::T2, EosOf(*mixture, *block, "helmholtz_sat2_t_mix_"), *T, *x, rhoV, rhoL, p);
}

extern "C" void helmholtz_sat1_t_dudt_mix_(double *T, double *rho, double *out, int *mixture,
                                           int *block) {
  *out = TwoPhaseDerivative(Sat::DuDt, EosOf(*mixture, *block, "helmholtz_sat1_t_dudt_mix_"), *T,
                            *rho);
}
