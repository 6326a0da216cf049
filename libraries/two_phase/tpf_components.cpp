// Component state caches: the state of a submodel component that carries a
// two-phase fluid, computed from (pressure, density) once per distinct pair
// and read back by the evaluation entries; its single- and two-phase
// derivatives; transport values cached on their own keys; a limiter with a
// remembered side and the check that connected components share a fluid.
#include <cmath>
#include <cstdio>

#include "runtime/kernel/discontinuity.h"
#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/global_system.h"
#include "runtime/kernel/messages.h"
#include "runtime/kernel/run_flags.h"
#include "libraries/two_phase/helmholtz/helm_inversion.h"
#include "libraries/two_phase/helmholtz/saturation_core.h"
#include "libraries/two_phase/tpf_routing.h"
#include "libraries/two_phase/tpf_services.h"
#include "runtime/tables/cubic_spline.h"

namespace {
using namespace tpf;

RegistryStore &Reg() { return Registry(); }

bool Positive(double x) { return std::isfinite(x) && x > 0.0; }

// The imposed initial state of the component's instance, when the caller
// asked for it (registry flag, instance flag, not a continuation run).
void ImposeInitialState(const tpf_cnum_record &c, double &p, double &rho, const char *entry) {
  const tpf_iconesp_struct &r = Reg();
  if (!r.initial_state_flag) return;
  const tpf_fluid_record &f = Instance(c.fluid, entry);
  if (!f.initial_state_given || isconrun_()) return;
  if (c.impose_init_rho) {
    p = f.init_p;
    rho = f.init_rho;
  } else if (c.impose_init_mass) {
    if (!(f.init_volume != 0.0)) {
      tvkfprintf(stderr,
                 "%s: fluid instance %d: the initial density is asked for as mass over volume, "
                 "but the initial volume is 0.\n",
                 entry, c.fluid);
      TvkExit(1);
    }
    p = f.init_p;
    rho = f.init_mass / f.init_volume;
  }
}

// The evaluation shared by the thermo entries: the imposed state, the
// step-down request for an unusable pair, the recomputation of a new pair.
// Returns the component record (refreshed).
tpf_cnum_record &Evaluate(int component, double *p, double *rho, bool current, const char *entry) {
  tpf_cnum_record &c = Component(component, entry);
  if (current) Reg().current_component = component;
  ImposeInitialState(c, *p, *rho, entry);
  if (!Positive(*p) || !Positive(*rho)) {
    stepdn_();
    return c;
  }
  if (*p != c.p || *rho != c.rho) {
    c.p = *p;
    c.rho = *rho;
    c.v = 1.0 / *rho;
    tpf_pseudo_2_(component);
  }
  return Component(component, entry);
}

[[noreturn]] void FatalValidity(const char *first) {
  tvkfprintf(stderr, "%s", first);
  tvkfprintf(stderr, "\nTerminating the program.\n");
  std::fflush(stderr);
  TvkExit(1);
}

// cp from the derivatives of one state.
double CpOf(double cv, double dpdT, double dpdv, double T) { return cv - T * dpdT * dpdT / dpdv; }
}  // namespace

namespace tpf {
void WarnOutOfDomain(const tpf_fluid_record &f, double T, double p, double rho, bool tMax,
                     bool pMax, bool rhoMax, bool tMin) {
  if (tMax) {
    tvkfprintf(stderr, "\nThe temperature (%6.2f K) exceeds the validity domain", T);
    tvkfprintf(stderr, "\nMax = %6.2f K\n", f.T_max);
  }
  if (pMax) {
    tvkfprintf(stderr, "\nThe pressure (%9.2f barA) exceeds the validity domain", p * 1e-5);
    tvkfprintf(stderr, "\nMax = %6.2f barA\n", f.p_max * 1e-5);
  }
  if (rhoMax) {
    tvkfprintf(stderr, "\nThe density (%6.2f kg/m**3) exceeds the validity domain", rho);
    tvkfprintf(stderr, "\nMax = %6.2f kg/m**3\n", f.rho_max);
  }
  if (tMin) {
    tvkfprintf(stderr, "\nThe temperature (%6.2f K) exceeds the validity domain", T);
    tvkfprintf(stderr, "\nMin = %6.2f K\n", f.T_triple);
  }
  std::fflush(stderr);
}
}  // namespace tpf

extern "C" {

int tpf_pseudo_2_(int component) {
  const char *entry = "tpf_pseudo_2_";
  tpf_cnum_record &c = Component(component, entry);
  int k = c.fluid;
  const Routed r = Route(k, entry);
  const tpf_props_block &b = r.block;
  double p = c.p, rho = c.rho, rhoV = 0.0, rhoL = 0.0, TSat = 0.0;
  // Saturation at the pressure.
  if (b.n_comp <= 1) {
    c.dpdT_sat = tpf_dpdtsat_2_(&p, &rhoV, &rhoL, &TSat, &k);
  } else {
    double x = 0.0;
    tpf_sat1_p_(&p, &rho, &rhoV, &rhoL, &TSat, &x, &k);
    c.dpdT_sat = -1.0;
  }
  c.rho_vap = rhoV;
  c.rho_liq = rhoL;
  c.v_vap = 1.0 / rhoV;
  c.v_liq = 1.0 / rhoL;
  c.T_sat = TSat;
  // A mixture only inside a dome: none below the triple-point pressure,
  // nor (a blend) at or above the critical temperature. A blend's state
  // inside its band at p is the mixture at its own band temperature also
  // where that lies below the triple point (the validity test below
  // reports it): no state of the range has its density at p, and the
  // temperature search gave a root inside the dome or none (R407C at 11.8
  // kPa and 675 kg/m3 came back as a liquid at 307.82 K, where the
  // equation gives 1.37e7 Pa), as the older recomputation gives it.
  const Saturation kind = SaturationKind(b, TSat, rhoV, rhoL);
  const bool twoPhase =
      kind == Saturation::Dome || (kind == Saturation::BelowTriple && b.n_comp > 1);
  double u;
  if (twoPhase && rhoV < rho && rho < rhoL) {
    c.x = rhoV * (rhoL - rho) / (rho * (rhoL - rhoV));
    c.phase = 1;
    c.T = TSat;
    tpf_u_2p_(&TSat, &rhoV, &rhoL, &c.u_vap, &c.u_liq, &k);
    tpf_calc_dp_2p_(component);
    tpf_calc_du_2p_(component);
    u = c.u_liq + c.x * (c.u_vap - c.u_liq);
  } else {
    c.x = rho <= rhoV ? 1.0 : 0.0;
    const tpf_fluid_record &f = r.fluid;
    double start = c.T_start > b.T_min_eos && c.T_start < f.T_max ? c.T_start : TSat;
    c.T = tpf_temp_(&p, &rho, &start, &k);
    // A temperature search from the last temperature of a component can
    // end on a root of the equation of state inside the dome (the unstable
    // and metastable part of an isotherm), when the state moved far from
    // the last one: that root is no single-phase state.
    if (start != TSat && InsideCurvesDome(b, rho, c.T)) {
      // Again from the saturation temperature at p, which lies outside the
      // dome at this density (and at the critical point above p_c).
      start = TSat;
      c.T = tpf_temp_(&p, &rho, &start, &k);
    }
    // A root outside the range, inside the dome or on the other side of
    // T_sat (the search from a far start found one: R236fa's liquid at 536
    // K, CO2's at 2600 K) is replaced by the root bracketed in the range.
    c.T = SinglePhaseTemperature(k, p, rho, c.T, start, kind, TSat, rhoL);
    tpf_calc_dp_1p_(component);
    tpf_calc_du_1p_(component);
    double T = c.T;
    u = tpf_u_2_(&rho, &T, &k);
    c.cp = CpOf(c.dudT, c.dpdT, c.dpdv, c.T);
    c.phase = p >= 1000.0 * b.p_c && c.T >= b.T_c ? 3 : 2 * int(c.x);
  }
  c.h = u + p / rho;
  c.T_start = c.T;
  // Validity test.
  const tpf_fluid_record &f = Instance(k, entry);
  if (!(c.T > 0.0)) {
    stepdn_();
    return 0;
  }
  const bool tMax = c.T >= f.T_max, pMax = p >= f.p_max, rhoMax = rho >= f.rho_max;
  const bool tMin = c.T <= f.T_triple && rho >= rhoV;
  if (!(tMax || pMax || rhoMax || tMin)) return Reg().locate_flag ? c.validity_mode : 0;
  if (Reg().locate_flag == 0) {
    if (!c.warning_given) {
      c.validity_mode = f.validity_mode;
      c.warning_given = 1;
      WarnOutOfDomain(f, c.T, p, rho, tMax, pMax, rhoMax, tMin);
    }
    return 0;
  }
  if (c.validity_mode == 2) FatalValidity("\nFatal error !\n");
  return c.validity_mode;
}

int tpf_pseudo_(int component) {
  const char *entry = "tpf_pseudo_";
  tpf_cnum_record &c = Component(component, entry);
  int k = c.fluid;
  double p = c.p, v = c.v, vV = 0.0, vL = 0.0, TSat = 0.0;
  c.dpdT_sat = tpf_dpdtsat_(&p, &vV, &vL, &TSat, &k);
  c.v_vap = vV;
  c.v_liq = vL;
  c.rho_vap = 1.0 / vV;
  c.rho_liq = 1.0 / vL;
  c.T_sat = TSat;
  const tpf_props_block &b = Route(k, entry).block;
  const tpf_iconesp_struct &reg = Reg();
  double rho = 1.0 / v, x, u;
  // The temperature search from the last temperature when asked for,
  // again from the saturation temperature when that gives no number or a
  // root inside the dome; `start` is the start of the search that gave it.
  double start = TSat;
  auto search = [&](bool fromLast) {
    start = fromLast ? c.T_start : TSat;
    double T = tpf_temp_(&p, &rho, &start, &k);
    if (fromLast && (std::isnan(T) || InsideCurvesDome(b, rho, T))) {
      start = TSat;
      T = tpf_temp_(&p, &rho, &start, &k);
    }
    return T;
  };
  const bool fromLast = reg.previous_T_flag == 1 || c.start_from_T == 1;
  // No dome below the triple-point pressure, although the saturation
  // queries give volumes there: a blend's curves, extrapolated far below
  // its triple point, put its vapours between them (R407C's vapour at 1916
  // Pa and 236 K came back as a mixture at 171 K). The state is then
  // single-phase, as where there is no saturation at p, unless it lies in
  // a blend's band (below).
  const bool belowTriple =
      vL > 0.0 && SaturationKind(b, TSat, c.rho_vap, c.rho_liq) == Saturation::BelowTriple;
  // A blend's saturation temperature at p is the mean of its bubble and
  // dew temperatures there, its saturated volumes the curves' at that mean.
  // Whether a state lies inside its band at p, between the bubble and dew
  // curves, is asked as the component evaluation asks it (tpf_sat1_p_ at
  // its density). Outside the band the state is single-phase. Inside it,
  // the mixture at the mean temperature where that temperature lies in the
  // fluid's range and the volume between the mean's saturated volumes;
  // otherwise (the mean below the triple point; a state denser than the
  // mean's saturated liquid) the mixture the component evaluation gives:
  // at the state's own band temperature, the quality by its phases there.
  // Where that temperature lies below the triple point too, the mixture
  // is still taken there, and the validity test below reports the state
  // (no state of the range has that density at p). At or above the
  // critical temperature the curves only extrapolate the band: the state
  // is single-phase, as the component evaluation takes it.
  struct Band {
    double rhoV = 0.0, rhoL = 0.0, T = 0.0;
    bool inside = false;
    Saturation kind = Saturation::None;
  } band;
  if (b.n_comp > 1 && vL > 0.0) {
    double xBand = 0.0;
    tpf_sat1_p_(&p, &rho, &band.rhoV, &band.rhoL, &band.T, &xBand, &k);
    band.inside = band.rhoV < rho && rho < band.rhoL;
    band.kind = SaturationKind(b, band.T, band.rhoV, band.rhoL);
  }
  const bool blend = b.n_comp > 1;
  x = vL > 0.0 && !belowTriple ? (v - vL) / std::fabs(vV - vL) : 0.0;
  const bool betweenMean = vL > 0.0 && !belowTriple && x >= 0.0 && x <= 1.0;
  // A single-phase state of a blend's saturation at p: the temperature at
  // which the equation gives p, as the component evaluation finds it,
  // marked a vapour or a liquid.
  auto singlePhase = [&]() {
    c.T = search(fromLast);
    c.T = SinglePhaseTemperature(k, p, rho, c.T, start, band.kind, band.T, band.rhoL);
    x = rho <= band.rhoV ? 1.000000000001 : -1e-12;
    return tpf_u_(&v, &c.T, &k);
  };
  if (betweenMean && (!blend || band.inside)) {
    c.T = TSat;
    c.u_vap = tpf_u_(&vV, &TSat, &k);
    c.u_liq = tpf_u_(&vL, &TSat, &k);
    u = c.u_liq + x * (c.u_vap - c.u_liq);
  } else if (betweenMean) {
    u = singlePhase();
  } else if (blend && band.inside && band.kind != Saturation::None) {
    double T = band.T, rhoV = band.rhoV, rhoL = band.rhoL;
    c.T = T;
    x = rhoV * (rhoL - rho) / (rho * (rhoL - rhoV));
    tpf_u_2p_(&T, &rhoV, &rhoL, &c.u_vap, &c.u_liq, &k);
    u = c.u_liq + x * (c.u_vap - c.u_liq);
  } else if (blend && band.inside) {
    u = singlePhase();
  } else if (vL > 0.0 && !belowTriple) {
    // x stays as computed.
    c.T = search(fromLast);
    u = tpf_u_(&v, &c.T, &k);
  } else {
    c.T = search(fromLast);
    u = tpf_u_(&v, &c.T, &k);
    // Below the triple-point pressure the saturated vapour volume is the
    // curves' extrapolation: a state is marked vapour there on the vapour
    // side of the critical volume, as the flashes take it.
    const double vVapourSide = belowTriple ? Instance(k, entry).v_crit : vV;
    x = v > vVapourSide ? 1.000000000001 : -1e-12;
  }
  c.x = x;
  c.h = u + p * v;
  c.T_start = c.T;
  // Validity test, skipped once the warning was given.
  const tpf_fluid_record &f = Instance(k, entry);
  if (reg.locate_flag == 0) {
    if (!(c.T > 0.0)) {
      stepdn_();
      return 0;
    }
  } else {
    if (c.validity_mode == 2) FatalValidity("\nFatal error \n");
    if (!(c.T > 0.0)) {
      stepdn_();
      return 0;
    }
  }
  if (c.warning_given) return 0;
  const bool tMax = c.T >= f.T_max, pMax = p >= f.p_max, rhoMax = v <= f.v_min;
  const bool tMin = c.T <= f.T_triple && v <= vV;
  if (!(tMax || pMax || rhoMax || tMin)) return 0;
  if (reg.locate_flag == 0) {
    c.validity_mode = f.validity_mode;
    c.warning_given = 1;
    WarnOutOfDomain(f, c.T, p, 1.0 / v, tMax, pMax, rhoMax, tMin);
  } else {
    const int locate = 1;
    disloc_(&locate);
  }
  return 0;
}

void tpf_calc_dp_1p_(int component) {
  tpf_cnum_record &c = Component(component, "tpf_calc_dp_1p_");
  double rho = c.rho, T = c.T;
  int k = c.fluid;
  c.dpdT = tpf_dpdt_2_(&rho, &T, &k);
  c.dpdv = tpf_dpdv_2_(&rho, &T, &k);
}

void tpf_calc_du_1p_(int component) {
  tpf_cnum_record &c = Component(component, "tpf_calc_du_1p_");
  double rho = c.rho, T = c.T;
  int k = c.fluid;
  c.dudT = tpf_dudt_2_(&rho, &T, &k);
  c.dudv = tpf_dudv_2_(&rho, &T, &k);
}

void tpf_calc_dp_2p_(int component) {
  const char *entry = "tpf_calc_dp_2p_";
  tpf_cnum_record &c = Component(component, entry);
  const Routed r = Route(c.fluid, entry);
  if (r.block.n_comp > 1) {
    double T = c.T, rho = c.rho;
    int rank = r.block.eos_rank, block = r.index;
    helmholtz_sat1_t_dpdt_(&T, &rho, &c.dpdT, &rank, &block);
    helmholtz_sat1_t_dpdv_(&T, &rho, &c.dpdv, &rank, &block);
  } else {
    c.dpdT = c.dpdT_sat;
    c.dpdv = 0.0;
  }
}

void tpf_calc_du_2p_(int component) {
  const char *entry = "tpf_calc_du_2p_";
  tpf_cnum_record &c = Component(component, entry);
  const Routed r = Route(c.fluid, entry);
  int k = c.fluid;
  double T = c.T, rhoV = c.rho_vap, rhoL = c.rho_liq;
  c.dpdT_vap = tpf_dpdt_2_(&rhoV, &T, &k);
  c.dpdv_vap = tpf_dpdv_2_(&rhoV, &T, &k);
  c.cv_vap = tpf_dudt_2_(&rhoV, &T, &k);
  c.dpdT_liq = tpf_dpdt_2_(&rhoL, &T, &k);
  c.dpdv_liq = tpf_dpdv_2_(&rhoL, &T, &k);
  c.cv_liq = tpf_dudt_2_(&rhoL, &T, &k);
  c.cp_vap = CpOf(c.cv_vap, c.dpdT_vap, c.dpdv_vap, T);
  c.cp_liq = CpOf(c.cv_liq, c.dpdT_liq, c.dpdv_liq, T);
  if (r.block.n_comp > 1) {
    double rho = c.rho, residual = 0.0;
    int rank = r.block.eos_rank, block = r.index;
    (r.block.eos_code == kEosMixture ? helmholtz_sat1_t_dudt_mix_ : helmholtz_sat1_t_dudt_)(
        &T, &rho, &residual, &rank, &block);
    c.dudT = IdealAt(Ideal::Cv, r.block, r.index, rho, T) + residual;
  } else {
    // Each phase's cv along the saturation curve.
    const double cvV = c.cv_vap - T * std::pow(c.dpdT_sat - c.dpdT_vap, 2) / c.dpdv_vap;
    const double cvL = c.cv_liq - T * std::pow(c.dpdT_sat - c.dpdT_liq, 2) / c.dpdv_liq;
    c.dudT = cvL + c.x * (cvV - cvL);
  }
  c.dudv = (c.u_vap - c.u_liq) / (1.0 / rhoV - 1.0 / rhoL);
  c.cp = c.x * c.cp_vap + (1.0 - c.x) * c.cp_liq;
}

void tpf_thermo_(int *component, double *p, double *rho, double *T, double *h, double *x,
                 double *vV, double *vL, double *TSat, int *validityMode) {
  const tpf_cnum_record &c = Evaluate(*component, p, rho, true, "tpf_thermo_");
  *T = c.T;
  *h = c.h;
  *x = c.x;
  *vV = c.v_vap;
  *vL = c.v_liq;
  *TSat = c.T_sat;
  *validityMode = c.validity_mode;
}

int tpf_thermo_3_(int *component, double *p, double *rho, double *T, double *h, double *x,
                  double *rhoV, double *rhoL, double *TSat, double *dudT, double *cp, int *phase) {
  const tpf_cnum_record &c = Evaluate(*component, p, rho, true, "tpf_thermo_3_");
  *T = c.T;
  *h = c.h;
  *x = c.x;
  *rhoV = c.rho_vap;
  *rhoL = c.rho_liq;
  *TSat = c.T_sat;
  *dudT = c.dudT;
  *cp = c.cp;
  *phase = c.phase;
  return c.validity_mode;
}

void tpf_thermo_2_(int *component, double *p, double *rho, double *T, double *h, double *x,
                   double *rhoV, double *rhoL, double *TSat, int *validityMode) {
  const tpf_cnum_record &c = Evaluate(*component, p, rho, true, "tpf_thermo_2_");
  *T = c.T;
  *h = c.h;
  *x = c.x;
  *rhoV = c.rho_vap;
  *rhoL = c.rho_liq;
  *TSat = c.T_sat;
  *validityMode = c.validity_mode;
}

void tpf_thermo2_(int *component, double *p, double *rho, double *T, double *h, double *x,
                  double *vV, double *vL, double *dpdTSat, int *instance, int *validityMode) {
  const tpf_cnum_record &c = Evaluate(*component, p, rho, true, "tpf_thermo2_");
  *T = c.T;
  *h = c.h;
  *x = c.x;
  *vV = c.v_vap;
  *vL = c.v_liq;
  *dpdTSat = c.dpdT_sat;
  *instance = c.fluid;
  *validityMode = c.validity_mode;
}

void tpf_psource_(int *component, double *p, double *rho, double *T, int *validityMode) {
  tpf_cnum_record &c = Component(*component, "tpf_psource_");
  c.start_from_T = 1;
  c.T_start = *T;
  *validityMode = Evaluate(*component, p, rho, false, "tpf_psource_").validity_mode;
}

double tpf_mu_1p_(double *rho, double *T, int *component) {
  tpf_cnum_record &c = Component(*component, "tpf_mu_1p_");
  if (*T != c.mu_key_T || *rho != c.mu_key_rho) {
    int k = c.fluid;
    c.mu = tpfmu1p_(rho, T, &k);
    c.mu_key_T = *T;
    c.mu_key_rho = *rho;
  }
  return c.mu;
}

double tpf_lam_1p_(double *rho, double *T, int *component) {
  tpf_cnum_record &c = Component(*component, "tpf_lam_1p_");
  if (*T != c.lam_key_T || *rho != c.lam_key_rho) {
    int k = c.fluid;
    c.lam = tpflam1p_(rho, T, &k, component);
    c.lam_key_T = *T;
    c.lam_key_rho = *rho;
  }
  return c.lam;
}

void tpf_mu_2p_(double *rhoA, double *rhoB, double *T, double *muA, double *muB, int *component) {
  tpf_cnum_record &c = Component(*component, "tpf_mu_2p_");
  // Keyed on both densities too: a blend's saturated densities move at one T.
  TransportKeys &keys = ComponentTransportKeys(*component, "tpf_mu_2p_");
  if (*T != c.mu2_key_T || *rhoA != keys.mu2_rho_a || *rhoB != keys.mu2_rho_b) {
    int k = c.fluid;
    tpfmu2p_(rhoA, rhoB, T, &c.mu2_a, &c.mu2_b, &k);
    c.mu2_key_T = *T;
    keys.mu2_rho_a = *rhoA;
    keys.mu2_rho_b = *rhoB;
  }
  *muA = c.mu2_a;
  *muB = c.mu2_b;
}

void tpf_lam_2p_(double *rhoA, double *rhoB, double *T, double *lamA, double *lamB,
                 int *component) {
  tpf_cnum_record &c = Component(*component, "tpf_lam_2p_");
  TransportKeys &keys = ComponentTransportKeys(*component, "tpf_lam_2p_");
  if (*T != c.lam2_key_T || *rhoA != keys.lam2_rho_a || *rhoB != keys.lam2_rho_b) {
    int k = c.fluid;
    tpflam2p_(rhoA, rhoB, T, &c.lam2_a, &c.lam2_b, &k, component);
    c.lam2_key_T = *T;
    keys.lam2_rho_a = *rhoA;
    keys.lam2_rho_b = *rhoB;
  }
  *lamA = c.lam2_a;
  *lamB = c.lam2_b;
}

double tpf_cp_1p_(double *, double *, double *dpdT, double *dpdv, double *dudT, int *component) {
  const tpf_cnum_record &c = Component(*component, "tpf_cp_1p_");
  *dpdT = c.dpdT;
  *dpdv = c.dpdv;
  *dudT = c.dudT;
  return c.cp;
}

void tpf_cp_2p_(double *, double *, double *, double *dpdTV, double *dpdTL, double *dpdvV,
                double *dpdvL, double *cvV, double *cvL, double *cpV, double *cpL, int *component) {
  const tpf_cnum_record &c = Component(*component, "tpf_cp_2p_");
  *dpdTV = c.dpdT_vap;
  *dpdTL = c.dpdT_liq;
  *dpdvV = c.dpdv_vap;
  *dpdvL = c.dpdv_liq;
  *cvV = c.cv_vap;
  *cvL = c.cv_liq;
  *cpV = c.cp_vap;
  *cpL = c.cp_liq;
}

double tpf_dlimit_(double *value, double *lower, double *upper, int *side) {
  const tpf_iconesp_struct &r = Reg();
  const double x = *value;
  if (firstc_() || r.limit_reset_level <= 2) *side = *lower > x ? 0 : x > *upper ? 2 : 1;
  if (r.locate_flag == 0) {
    if (*side == 0 && x > *lower)
      *side = 1;
    else if (*side == 2 && x < *upper)
      *side = 1;
    else if (*side == 1 && *lower > x)
      *side = 0;
    else if (*side == 1 && *upper < x)
      *side = 2;
  }
  const bool elsewhere = (*side == 0 && x > *lower) || (*side == 2 && x < *upper) ||
                         (*side == 1 && (x < *lower || x > *upper));
  if (elsewhere) {
    const int locate = 1;
    disloc_(&locate);
  }
  return *side == 0 ? *lower : *side == 2 ? *upper : x;
}

int tpf_continuity_(int *component, int *instance) {
  const tpf_cnum_record &c = Component(*component, "tpf_continuity_");
  if (c.fluid == *instance) return 0;
  tvkfprintf(stderr, "\nThere are at least two components connected together");
  tvkfprintf(stderr, "\nwhich have two different index of fluid ");
  tvkfprintf(stderr, "\nThis is not allowed. \n");
  return 1;
}

}  // extern "C"
