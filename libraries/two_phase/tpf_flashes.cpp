// Flashes: the state of a fluid instance from (p, h), (p, s), (p, x) or
// (T, rho), and the isentropic enthalpy change between two component
// states. Inside the saturation dome the lever rule answers; elsewhere a
// 2 x 2 Newton iteration on (T, v) starts from the last solution the caller
// keeps (flash memory, or the component's isentropic end state).
#include <algorithm>
#include <cmath>
#include <utility>

#include "runtime/kernel/discontinuity.h"
#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/global_system.h"
#include "runtime/kernel/messages.h"
#include "libraries/two_phase/helmholtz/helm_inversion.h"
#include "libraries/two_phase/tpf_model_entries.h"
#include "libraries/two_phase/tpf_routing.h"
#include "libraries/two_phase/tpf_flash.h"
#include "libraries/two_phase/tpf_services.h"

namespace {
using namespace tpf;

constexpr double kTolerance = 1e-14;

bool Positive(double x) { return std::isfinite(x) && x > 0.0; }

// A result may be written back to memory unless this is a normal
// evaluation (discontinuity old flag 1).
bool MayMemorise() { return getofg_() != 1; }

[[noreturn]] void NoModel(const char *entry, int instance, const tpf_props_block &b) {
  tvkfprintf(stderr,
             "%s: fluid instance %d has no equation of state (code %d) to find its state in.\n",
             entry, instance, b.eos_code);
  TvkExit(1);
}

// A pressure at or below 0 (or not a number) gives no state to flash to: a
// stretched liquid's pressure is negative, but the saturated states and the
// Newton iteration of a flash need a positive one (they ran to negative
// temperatures and volumes of 1e101). The flash refuses it.
void RefuseNonPositive(double p, const char *entry, int instance) {
  if (p > 0.0) return;
  tvkfprintf(stderr, "%s: fluid instance %d: a flash needs a pressure above 0 (%g Pa given).\n",
             entry, instance, p);
  TvkExit(1);
}

// The instance routed, refused when its code selects no equation.
Routed WithModel(int instance, const char *entry) {
  const Routed r = Route(instance, entry);
  if (!HasModel(r.block)) NoModel(entry, instance, r.block);
  return r;
}

// a x = b for 2 x 2 a (column-major) by elimination with partial pivoting,
// as matsol_ does without its pivot allocation; false when singular.
bool Solve2(const double a[4], const double b[2], double x[2]) {
  double a00 = a[0], a10 = a[1], a01 = a[2], a11 = a[3], b0 = b[0], b1 = b[1];
  if (std::fabs(a10) > std::fabs(a00)) {
    std::swap(a00, a10);
    std::swap(a01, a11);
    std::swap(b0, b1);
  }
  if (a00 == 0.0) return false;
  const double l = a10 / a00;
  const double u11 = a11 - l * a01;
  if (u11 == 0.0) return false;
  x[1] = (b1 - l * b0) / u11;
  x[0] = (b0 - a01 * x[1]) / a00;
  return true;
}

// One flash on (p, y), y the enthalpy (p-h) or entropy (p-s).
enum class Flash { PH, PS };

// The saturated state at p for the flash: liquid and vapour volumes, T_sat
// and the value of y on both sides; `dome` false at or above the critical
// pressure (the liquid volume is the marker -1 there).
struct Dome {
  bool dome;
  double vV, vL, T, yV, yL;
};

Dome DomeAt(Flash which, double p, double y, const Routed &r, int k) {
  Dome d{false, 0.0, 0.0, 0.0, 0.0, 0.0};
  double pp = p, yy = y;
  if (which == Flash::PH) {
    double rhoV = 0.0, rhoL = 0.0;
    tpf_sat4_p_(&pp, &yy, &rhoV, &rhoL, &d.T, &k);
    d.vV = 1.0 / rhoV;
    d.vL = 1.0 / rhoL;
    if (!(p <= r.fluid.p_crit && rhoL > 0.0)) return d;
    d.yV = tpf_u_2_(&rhoV, &d.T, &k) + p * d.vV;
    d.yL = tpf_u_2_(&rhoL, &d.T, &k) + p * d.vL;
  } else {
    tpf_dpdtsat_(&pp, &d.vV, &d.vL, &d.T, &k);
    if (!(p <= r.fluid.p_crit && d.vL > 0.0)) return d;
    d.yV = tpf_s_(&d.vV, &d.T, &k);
    d.yL = tpf_s_(&d.vL, &d.T, &k);
  }
  d.dome = true;
  return d;
}

// The damped step of the p-s flash and the isentropic change: when a
// relative step is below -0.5, both steps are scaled by -0.5 / r, r the
// most negative of them, so that no unknown loses more than half.
bool Damp(double &dv, double &dT, double rv, double rT) {
  if (!(rv < -0.5 || rT < -0.5)) return false;
  const double f = -0.5 / std::min(rv, rT);
  dv *= f;
  dT *= f;
  return true;
}

// The Newton iteration of the p-h or p-s flash from (v, T).
struct NewtonEnd {
  double v, T;
  int passes;
  bool converged, usable;
};
NewtonEnd NewtonPY(Flash which, double p, double y, double v, double T, const tpf_fluid_record &f,
                   int k) {
  const int cap = which == Flash::PH ? kPHPassCap : kPSPassCap;
  NewtonEnd e{v, T, 0, false, true};
  while (e.passes < cap && !e.converged) {
    ++e.passes;
    const double dpdv = tpf_dpdv_(&v, &T, &k), dpdT = tpf_dpdt_(&v, &T, &k);
    const double cv = tpf_dudt_(&v, &T, &k), pi = tpf_p_(&v, &T, &k);
    double a[4], b[2], x[2];
    if (which == Flash::PH) {
      const double hi = tpf_h_(&v, &T, &k);
      a[0] = cv + v * dpdT;
      a[2] = T * dpdT + v * dpdv;
      b[0] = y - hi;
    } else {
      const double si = tpf_s_(&v, &T, &k);
      a[0] = cv / T;
      a[2] = dpdT;
      b[0] = y - si;
    }
    a[1] = dpdT;
    a[3] = dpdv;
    b[1] = p - pi;
    if (!Solve2(a, b, x) || !std::isfinite(x[0]) || !std::isfinite(x[1])) {
      e.usable = false;
      break;
    }
    double dT = x[0], dv = x[1];
    if (which == Flash::PH) {
      dv = std::min(dv, v);
      dv = std::max(dv, -0.5 * v);
      dT = std::min(dT, T);
      dT = std::max(dT, -0.5 * T);
      v += dv;
      if (v <= f.v_min) v = f.v_min;
      T += dT;
      if (T >= f.T_max) T = f.T_max;
      if (T < 0.0) T = 0.0;
      e.converged = std::fabs(dv / v) <= kTolerance && std::fabs(dT / T) <= kTolerance;
    } else {
      const bool damped = Damp(dv, dT, dv / v, dT / T);
      e.converged = !damped && std::fabs(dv / v) <= kTolerance && std::fabs(dT / T) <= kTolerance;
      v += dv;
      T += dT;
      if (v <= f.v_min) v = f.v_min;
      if (T >= f.T_max) T = f.T_max;
    }
    e.v = v;
    e.T = T;
  }
  return e;
}

int FlashPY(Flash which, double p, double y, double *vOut, double *TOut, double *memory,
            int instance, const char *entry) {
  const Routed r = WithModel(instance, entry);
  RefuseNonPositive(p, entry, instance);
  int k = instance;
  const tpf_fluid_record &f = r.fluid;
  // Shortcut: the same input as the last memorised Newton solve.
  if (!firstc_() && memory[3] == y && memory[2] == p) {
    *vOut = memory[0];
    *TOut = memory[1];
    return 0;
  }
  const Dome d = DomeAt(which, p, y, r, k);
  const bool twoPhase = d.dome && y >= d.yL && y <= d.yV;
  auto mixture = [&](bool memorise) {
    *TOut = d.T;
    *vOut = d.vL + (d.vV - d.vL) * (y - d.yL) / (d.yV - d.yL);
    if (memorise) {
      memory[0] = *vOut;
      memory[1] = *TOut;
    }
  };
  // The start of a first call: beside the dome, or near the critical point.
  double seedV, seedT;
  if (d.dome) {
    seedV = y < d.yL ? d.vL : d.vV;
    seedT = d.T;
  } else {
    seedV = f.v_crit / 2;
    seedT = std::min(f.T_crit + 10.0, f.T_max);
  }
  // Seeding: a first call, or a memory without a usable state.
  if (firstc_() || !Positive(memory[0]) || !Positive(memory[1])) {
    if (twoPhase) {
      mixture(true);
      return 0;
    }
    memory[0] = seedV;
    memory[1] = seedT;
  }
  if (twoPhase) {
    mixture(MayMemorise());
    return 0;
  }
  double v = memory[0], T = memory[1];
  if (d.dome && y < d.yL && v > d.vL) {
    v = d.vL;
    T = d.T;
  } else if (d.dome && y > d.yV && v < d.vV) {
    v = d.vV;
    T = d.T;
  }
  NewtonEnd e = NewtonPY(which, p, y, v, T, f, k);
  // From the memory of a state far away (another region) the iteration can
  // end unconverged; it then starts again where a first call would.
  if (!e.converged && (v != seedV || T != seedT)) {
    const int before = e.passes;
    const NewtonEnd again = NewtonPY(which, p, y, seedV, seedT, f, k);
    if (again.converged || !e.usable) e = again;
    e.passes += before;
  }
  *vOut = e.v;
  *TOut = e.T;
  if (e.usable && MayMemorise() && !std::isnan(e.v)) {
    memory[0] = e.v;
    memory[1] = e.T;
    memory[2] = p;
    memory[3] = y;
  }
  return e.passes;
}

// Saturated volumes and T_sat at p for the p-x flashes, from the model's
// curves.
void SaturatedVolumesAtP(const Routed &r, double p, double x, double &vV, double &vL, double &T,
                         const char *entry, int instance) {
  int rank = r.block.eos_rank, block = r.index;
  switch (r.block.eos_code) {
    case kEosMbwr:
      mbwrx_sat3_opt_(&p, &vV, &vL, &T, &rank, &block);
      return;
    case kEosSimple:
      tpf_simple_satp_(&p, &vV, &vL, &T, &rank);
      return;
    case kEosPengRobinson:
      peng_robinson_sat3_opt_(&p, &vV, &vL, &T, &rank, &block);
      return;
    case kEosHelmholtz:
    case kEosMixture: {
      double rhoV = 0.0, rhoL = 0.0;
      helmholtz_sat2_p_opt_(&p, &x, &rhoV, &rhoL, &T, &rank, &block);
      vV = 1.0 / rhoV;
      vL = 1.0 / rhoL;
      return;
    }
    default:
      NoModel(entry, instance, r.block);
  }
}

// The state of quality x at p: (v, T) and whether it lies in the dome.
struct MixtureAtP {
  double v, T, vV, vL;
  bool dome;
};
MixtureAtP StateAtPX(double p, double x, int instance, const char *entry) {
  const Routed r = Route(instance, entry);
  RefuseNonPositive(p, entry, instance);
  MixtureAtP m{0.0, 0.0, 0.0, 0.0, false};
  SaturatedVolumesAtP(r, p, x, m.vV, m.vL, m.T, entry, instance);
  if (!(m.vL > 0.0)) {
    m.v = m.vV;  // at or above the critical pressure: the critical point
    return m;
  }
  // A pure fluid's saturated phases on its equation.
  SaturatedVolumesOnEquation(r, instance, p, m.T, m.vV, m.vL);
  m.dome = true;
  m.v = x < 0.0 ? m.vL : x > 1.0 ? m.vV : x * (m.vV - m.vL) + m.vL;
  return m;
}
}  // namespace

namespace tpf {
int FlashPH(double p, double h, double *v, double *T, double *memory, int instance) {
  return FlashPY(Flash::PH, p, h, v, T, memory, instance, "tpf_ph_to_tv_");
}
int FlashPS(double p, double s, double *v, double *T, double *memory, int instance) {
  return FlashPY(Flash::PS, p, s, v, T, memory, instance, "tpf_ps_to_tv_");
}
}  // namespace tpf

extern "C" {

void tpf_ph_to_tv_(double *p, double *h, double *v, double *T, double *memory, int *instance) {
  FlashPY(Flash::PH, *p, *h, v, T, memory, *instance, "tpf_ph_to_tv_");
}

void tpf_ps_to_tv_(double *p, double *s, double *v, double *T, double *memory, int *instance) {
  FlashPY(Flash::PS, *p, *s, v, T, memory, *instance, "tpf_ps_to_tv_");
}

void tpf_px_to_vt_(double *p, double *x, double *v, double *T, int *instance) {
  const MixtureAtP m = StateAtPX(*p, *x, *instance, "tpf_px_to_vt_");
  *v = m.v;
  *T = m.T;
}

double tpf_px_h_(double *p, double *x, double *rho, double *T, void *, int *instance) {
  MixtureAtP m = StateAtPX(*p, *x, *instance, "tpf_px_h_");
  *rho = 1.0 / m.v;
  *T = m.T;
  double u;
  if (m.dome && *x >= 0.0 && *x <= 1.0) {
    const double uV = tpf_u_(&m.vV, &m.T, instance), uL = tpf_u_(&m.vL, &m.T, instance);
    u = *x * (uV - uL) + uL;
  } else {
    u = tpf_u_(&m.v, &m.T, instance);
  }
  return u + *p * m.v;
}

void tpf_trho_to_ph_(double *T, double *rho, double *p, double *h, int *instance) {
  const Routed r = Route(*instance, "tpf_trho_to_ph_");
  int rank = r.block.eos_rank, block = r.index;
  double v = 1.0 / *rho, vV = 0.0, vL = 0.0, pSat = 0.0, x = 0.0;
  switch (r.block.eos_code) {
    case kEosMbwr:
      mbwrx_sat_t_(T, &v, &vV, &vL, &pSat, &x, &rank, &block);
      break;
    case kEosSimple:
      tpf_simple_satt_(T, &vV, &vL, &pSat, &rank);
      x = (v - vL) / (vV - vL);
      break;
    case kEosPengRobinson:
      peng_robinson_sat_t_(T, &v, &vV, &vL, &pSat, &x, &rank, &block);
      break;
    case kEosHelmholtz:
    case kEosMixture: {
      double rhoV = 0.0, rhoL = 0.0;
      (r.block.eos_code == kEosMixture ? helmholtz_sat1_t_mix_ : helmholtz_sat1_t_)(
          T, rho, &rhoV, &rhoL, &pSat, &rank, &block);
      x = (rhoL - *rho) * rhoV / ((rhoL - rhoV) * *rho);
      vV = 1.0 / rhoV;
      vL = 1.0 / rhoL;
      break;
    }
    default:
      vL = 0.0;
  }
  const double pState = tpf_p_(&v, T, instance);
  auto single = [&](double pp) { return tpf_u_(&v, T, instance) + pp * v; };
  auto mixed = [&](double pp) {
    const double uV = tpf_u_(&vV, T, instance), uL = tpf_u_(&vL, T, instance);
    return (uV - uL) * x + uL + pp * v;
  };
  if (!(vL > 0.0)) {
    *p = pState;
    *h = single(*p);
  } else if (x < 0.01) {
    *p = pState < pSat ? pSat : pState;
    *h = x > 0.0 ? mixed(*p) : single(*p);
  } else if (x > 0.99) {
    *p = pState > pSat ? pSat : pState;
    *h = x < 1.0 ? mixed(*p) : single(*p);
  } else {
    *p = pSat;
    *h = mixed(*p);
  }
}

double tpf_dhis_comp_(double *p1In, double *p2In, double *rho1In, double *rho2In, int *component1,
                      int *component2) {
  const char *entry = "tpf_dhis_comp_";
  double p1 = *p1In, p2 = *p2In, rho1 = *rho1In, rho2 = *rho2In;
  double T1, h1, x1, rhoV1, rhoL1, TSat1, T2, h2, x2, rhoV2, rhoL2, TSat2;
  int mode = 0;
  const int fluid1 = Component(*component1, entry).fluid;
  RefuseNonPositive(p1, entry, fluid1);
  RefuseNonPositive(p2, entry, fluid1);
  tpf_thermo_2_(component1, &p1, &rho1, &T1, &h1, &x1, &rhoV1, &rhoL1, &TSat1, &mode);
  tpf_thermo_2_(component2, &p2, &rho2, &T2, &h2, &x2, &rhoV2, &rhoL2, &TSat2, &mode);
  tpf_cnum_record &c1 = Component(*component1, entry);
  int k = c1.fluid;
  const Routed r = WithModel(k, entry);
  const tpf_fluid_record &f = r.fluid;
  // Entropy of state 1.
  double s1;
  if (c1.phase == 1) {
    const double sV = tpf_s_2_(&rhoV1, &TSat1, &k), sL = tpf_s_2_(&rhoL1, &TSat1, &k);
    s1 = sL + x1 * (sV - sL);
  } else {
    s1 = tpf_s_2_(&rho1, &T1, &k);
  }
  // Saturated end states at p2; no dome at or above the critical pressure.
  const bool dome = p2 <= f.p_crit && rhoL2 > 0.0;
  double sV2 = 0.0, sL2 = 0.0;
  if (dome) {
    sV2 = tpf_s_2_(&rhoV2, &TSat2, &k);
    sL2 = tpf_s_2_(&rhoL2, &TSat2, &k);
  }
  const bool endInDome = dome && sL2 <= s1 && s1 <= sV2;
  double rhoEnd = 0.0, result = 0.0;
  if (endInDome) {
    const double x = (s1 - sL2) / (sV2 - sL2);
    rhoEnd = rhoV2 * rhoL2 / (rhoV2 + x * (rhoL2 - rhoV2));
    const double hV2 = tpf_u_2_(&rhoV2, &TSat2, &k) + p2 / rhoV2;
    const double hL2 = tpf_u_2_(&rhoL2, &TSat2, &k) + p2 / rhoL2;
    result = x * (hV2 - hL2) + hL2 - h1;
  }
  auto memorise = [&](double rho, double T) {
    if (!std::isnan(rho) && !std::isnan(T)) {
      Component(*component1, entry).isen_rho = rho;
      Component(*component1, entry).isen_T = T;
    }
  };
  // Seeding: a first call, or an end state without a usable value.
  if (firstc_() || !Positive(c1.isen_rho) || !Positive(c1.isen_T)) {
    double rho, T;
    if (dome) {
      if (s1 < sL2) {
        rho = rho1;
        T = T1;
      } else if (s1 <= sV2) {
        c1.isen_rho = rhoEnd;
        c1.isen_T = TSat2;
        return result;
      } else {
        rho = rhoV2;
        T = TSat2;
      }
    } else if (p1 > f.p_crit || c1.phase == 0) {
      rho = rho1;
      T = T1;
    } else {
      double Ta = 1.01 * f.T_crit, Tb = T1;
      int one = 1, status = 0;
      Ta = tpf_pv_to_t_(&p2, &rhoV2, &Ta, &one, &status, &k);
      const double sa = tpf_s_2_(&rhoV2, &Ta, &k);
      if (s1 < sa) {
        Tb = tpf_pv_to_t_(&p2, &rho1, &Tb, &one, &status, &k);
        const double sb = tpf_s_2_(&rho1, &Tb, &k);
        T = Tb - (sb - s1) * (Ta - Tb) / (sa - sb);
        rho = rho1 - (sb - s1) * (rhoV2 - rho1) / (sa - sb);
      } else {
        rho = rhoV2;
        T = Ta;
      }
    }
    c1.isen_rho = rho;
    c1.isen_T = T;
  }
  double rho = c1.isen_rho, T = c1.isen_T;
  if (dome && p1 < f.p_crit) {
    if (s1 < sL2) {
      if (rho < rhoL2) {
        rho = rhoL2;
        T = TSat2;
      }
    } else if (s1 <= sV2) {
      if (MayMemorise()) memorise(rhoEnd, TSat2);
      return result;
    } else if (rho > rhoV2) {
      rho = rhoV2;
      T = TSat2;
    }
  }
  bool usable = true;
  for (int pass = 0; pass < 100; ++pass) {
    const double dpdv = tpf_dpdv_2_(&rho, &T, &k), dpdT = tpf_dpdt_2_(&rho, &T, &k);
    const double cv = tpf_dudt_2_(&rho, &T, &k), pi = tpf_p_2_(&rho, &T, &k);
    const double si = tpf_s_2_(&rho, &T, &k);
    const double a[4] = {cv / T, dpdT, dpdT, dpdv}, b[2] = {s1 - si, p2 - pi};
    double x[2];
    if (!Solve2(a, b, x) || !std::isfinite(x[0]) || !std::isfinite(x[1])) {
      usable = false;
      break;
    }
    double dT = x[0], dv = x[1];
    const bool damped = Damp(dv, dT, dv * rho, dT / T);
    const bool converged =
        !damped && std::fabs(dv * rho) <= kTolerance && std::fabs(dT / T) <= kTolerance;
    rho = rho / (1.0 + rho * dv);
    T += dT;
    if (converged) break;
  }
  const double u2 = tpf_u_2_(&rho, &T, &k);
  if (usable && MayMemorise()) memorise(rho, T);
  return u2 + p2 / rho - h1;
}

}  // extern "C"
