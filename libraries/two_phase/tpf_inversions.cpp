// State inversions of a fluid instance by the model code of its first
// block ((p, T) to v, (p, rho) to T, (v, T) to p) and the states of a
// liquid-vapour mixture on the saturation curve. The iterations are the
// models'; here the calling conventions, the volume/density conversions,
// the mixing rules and the answers of a code without a model.
#include <cmath>

#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/messages.h"
#include "libraries/two_phase/helmholtz/helm_inversion.h"
#include "libraries/two_phase/tpf_model_entries.h"
#include "libraries/two_phase/tpf_routing.h"
#include "libraries/two_phase/tpf_services.h"

namespace {
using namespace tpf;

// The pass caps of the models' temperature iterations.
constexpr int kTemperaturePassCap = 21;

[[noreturn]] void NoModel(const char *entry, int instance, const tpf_props_block &b) {
  tvkfprintf(stderr,
             "%s: fluid instance %d has no equation of state (code %d), so it has no saturated "
             "states.\n",
             entry, instance, b.eos_code);
  TvkExit(1);
}

// Saturated volumes and pressure at T for a mixture of quality x, from the
// model (densities inverted); false for a code without a model.
struct TwoPhaseAtT {
  double vV, vL, p;
};
bool SaturatedVolumesAtT(const Routed &r, double T, double x, TwoPhaseAtT &s) {
  int rank = r.block.eos_rank, block = r.index;
  double rhoV = 0.0, rhoL = 0.0;
  switch (r.block.eos_code) {
    case kEosMbwr:
      mbwrx_sat2_t_(&T, &x, &s.vV, &s.vL, &s.p, &rank, &block);
      return true;
    case kEosSimple:
      tpf_simple_satt_(&T, &s.vV, &s.vL, &s.p, &rank);
      return true;
    case kEosPengRobinson:
      peng_robinson_sat2_t_(&T, &x, &s.vV, &s.vL, &s.p, &rank, &block);
      return true;
    case kEosHelmholtz:
    case kEosMixture:
      (r.block.eos_code == kEosMixture ? helmholtz_sat2_t_mix_ : helmholtz_sat2_t_)(
          &T, &x, &rhoV, &rhoL, &s.p, &rank, &block);
      s.vV = 1.0 / rhoV;
      s.vL = 1.0 / rhoL;
      return true;
    default:
      s = {0.0, 0.0, 0.0};
      return false;
  }
}
}  // namespace

extern "C" {

double tpf_pt_to_v_(double *p, double *T, int *hint, int *crossed, int *instance) {
  const Routed r = Route(*instance, "tpf_pt_to_v_");
  int rank = r.block.eos_rank, block = r.index;
  switch (r.block.eos_code) {
    case kEosMbwr:
      return mbwr_pt_to_v_(p, T, hint, crossed, &rank, &block);
    case kEosSimple:
      return tpf_simple_pt_(p, T, hint, crossed, &rank);
    case kEosHelmholtz:
    case kEosMixture:
      return helmholtz_pt_to_v2_(p, T, hint, crossed, &rank, &block);
    case kEosPengRobinson:
      return peng_robinson_pt_to_v2_(p, T, hint, crossed, &rank, &block);
    default:
      *crossed = 0;
      return 0.0;  // the hint is the caller's state
  }
}

double tpf_ptov_(double *p, double *T, int *passes, int *instance) {
  const Routed r = Route(*instance, "tpf_ptov_");
  int rank = r.block.eos_rank, block = r.index;
  switch (r.block.eos_code) {
    case kEosMbwr:
      return mbwrx_pt_to_v_(p, T, &rank, passes, &block);
    case kEosSimple: {
      int hint = -1, flag = 0;
      const double v = tpf_simple_pt_(p, T, &hint, &flag, &rank);
      *passes = 0;
      return v;
    }
    case kEosHelmholtz:
    case kEosMixture:
      return helmholtz_pt_to_v_(p, T, &rank, passes, &block);
    case kEosPengRobinson:
      return peng_robinson_pt_to_v_(p, T, &rank, passes, &block);
    default:
      *passes = 0;
      return 0.0;
  }
}

double tpf_pv_to_t_(double *p, double *rho, double *T, int *startSwitch, int *status,
                    int *instance) {
  const Routed r = Route(*instance, "tpf_pv_to_t_");
  int rank = r.block.eos_rank, block = r.index, passes = 0;
  *status = 0;
  double result = 0.0;
  switch (r.block.eos_code) {
    case kEosMbwr:
      result = mbwrx_pv_to_t_(p, rho, T, startSwitch, &passes, &rank, &block);
      break;
    case kEosSimple: {
      double v = 1.0 / *rho;
      return tpf_simple_pv_(p, &v, T, startSwitch, &rank);
    }
    case kEosHelmholtz:
      result = helmholtz_prho_to_t_(p, rho, T, startSwitch, &passes, &rank, &block);
      break;
    case kEosPengRobinson:
      result = peng_robinson_pv_to_t_(p, rho, T, startSwitch, &passes, &rank, &block);
      break;
    case kEosMixture:
      result = helmholtz_prho_to_t_mix_(p, rho, T, startSwitch, &passes, &rank, &block);
      break;
    default:
      return 0.0;
  }
  // An iteration that ran to its pass cap did not converge.
  if (passes >= kTemperaturePassCap) *status = 1;
  return result;
}

double tpf_temp_(double *p, double *rho, double *T, int *instance) {
  const Routed r = Route(*instance, "tpf_temp_");
  int rank = r.block.eos_rank, block = r.index, passes = 0;
  switch (r.block.eos_code) {
    case kEosMbwr:
      return mbwrx_temp_(p, rho, T, &passes, &rank, &block);
    case kEosSimple: {
      double v = 1.0 / *rho;
      int one = 1;
      return tpf_simple_pv_(p, &v, T, &one, &rank);
    }
    case kEosHelmholtz:
      return helmholtz_temp_(p, rho, T, &passes, &rank, &block);
    case kEosPengRobinson:
      return peng_robinson_temp_(p, rho, T, &passes, &block);
    case kEosMixture:
      return helmholtz_temp_mix_(p, rho, T, &passes, &rank, &block);
    default:
      return 0.0;
  }
}

double tpf_vt_to_p_(double *pSat, double *v, double *T, int *instance) {
  const Routed r = Route(*instance, "tpf_vt_to_p_");
  int rank = r.block.eos_rank, block = r.index;
  double rho = 1.0 / *v;
  switch (r.block.eos_code) {
    case kEosMbwr:
      return mbwrx_vt_to_p_(pSat, v, T, &rank, &block);
    case kEosSimple: {
      const double p = tpf_simple_p_(v, T, &rank);
      double vV = 0.0, vL = 0.0;
      tpf_simple_satt_(T, &vV, &vL, pSat, &rank);
      return p;
    }
    case kEosHelmholtz:
      return helmholtz_trho_to_p_(&rho, T, pSat, &rank, &block);
    case kEosPengRobinson:
      return peng_robinson_vt_to_p_(pSat, v, T, &rank, &block);
    case kEosMixture:
      return helmholtz_trho_to_p_mix_(&rho, T, pSat, &rank, &block);
    default:
      *pSat = 0.0;
      return 0.0;
  }
}

void tpf_rhopti_(double *p, double *x, double *rho, double *TSat, int *status, int *instance) {
  const char *entry = "tpf_rhopti_";
  const Routed r = Route(*instance, entry);
  int rank = r.block.eos_rank, block = r.index;
  *status = 0;
  double vV = 0.0, vL = 0.0;
  switch (r.block.eos_code) {
    case kEosMbwr:
      mbwrx_sat3_opt_(p, &vV, &vL, TSat, &rank, &block);
      break;
    case kEosSimple:
      tpf_simple_satp_(p, &vV, &vL, TSat, &rank);
      break;
    case kEosPengRobinson:
      peng_robinson_sat3_opt_(p, &vV, &vL, TSat, &rank, &block);
      break;
    case kEosHelmholtz:
    case kEosMixture: {
      double rhoV = 0.0, rhoL = 0.0;
      helmholtz_sat3_p_opt_(p, &rhoV, &rhoL, TSat, &rank, &block);
      vV = 1.0 / rhoV;
      vL = 1.0 / rhoL;
      break;
    }
    default:
      NoModel(entry, *instance, r.block);
  }
  if (!(vL > 0.0)) {
    // At or above the critical pressure no mixture exists: the critical point.
    *status = 1;
    *rho = 1.0 / vV;
    return;
  }
  *TSat = SaturationTemperatureOnEquation(r, *instance, *p, *TSat);
  *rho = 1.0 / (vL + *x * (vV - vL));
}

double tpf_hpti_(double *T, double *x, double *, int *instance) {
  const Routed r = Route(*instance, "tpf_hpti_");
  TwoPhaseAtT s{0.0, 0.0, 0.0};
  const bool model = SaturatedVolumesAtT(r, *T, *x, s);
  // Above the critical temperature no mixture exists: the state at the
  // critical volume.
  if (model && !(s.vL > 0.0)) return tpf_h_(&s.vV, T, instance);
  double uV = 0.0, uL = 0.0;
  if (model) {
    uV = ModelAt(Model::U, r.block, r.index, s.vV, true, *T);
    uL = ModelAt(Model::U, r.block, r.index, s.vL, true, *T);
  }
  const double h = (uL + *x * (uV - uL)) + s.p * (s.vL + *x * (s.vV - s.vL));
  return r.fluid.u_datum + (h + IdealAt(Ideal::U, r.block, r.index, 0.0, *T));
}

void tpf_u_2p_(double *T, double *rhoA, double *rhoB, double *uA, double *uB, int *instance) {
  const Routed r = Route(*instance, "tpf_u_2p_");
  const tpf_props_block &b = r.block;
  if (!HasModel(b)) {
    *uA = *uB = r.fluid.u_datum;  // no model: no ideal part either
    return;
  }
  const double u0 = IdealAt(Ideal::U, b, r.index, 0.0, *T);
  *uA = u0 + ModelAt(Model::U, b, r.index, *rhoA, false, *T);
  *uB = u0 + ModelAt(Model::U, b, r.index, *rhoB, false, *T);
  *uA += r.fluid.u_datum;
  *uB += r.fluid.u_datum;
}

void tpf_h_2p_(double *T, double *x, double *hV, double *hL, int *instance) {
  const Routed r = Route(*instance, "tpf_h_2p_");
  if (!HasModel(r.block)) NoModel("tpf_h_2p_", *instance, r.block);
  double rhoV = 0.0, rhoL = 0.0, p = 0.0, uV = 0.0, uL = 0.0;
  tpf_sat2_t_(T, x, &rhoV, &rhoL, &p, instance);
  // Above the critical temperature no mixture exists: both are the state at
  // the critical density.
  if (!(rhoL > 0.0)) {
    *hV = *hL = tpf_h_2_(&rhoV, T, instance);
    return;
  }
  tpf_u_2p_(T, &rhoV, &rhoL, &uV, &uL, instance);
  *hV = p / rhoV + uV;
  *hL = p / rhoL + uL;
}

void tpf_cp2p_(double *, double *T, double *vA, double *vB, double *cpA, double *cpB,
               int *instance) {
  for (int state = 0; state < 2; ++state) {
    double *v = state == 0 ? vB : vA;
    const double dpdT = tpf_dpdt_(v, T, instance);
    const double dpdv = tpf_dpdv_(v, T, instance);
    const double cv = tpf_dudt_(v, T, instance);
    (state == 0 ? *cpB : *cpA) = cv - dpdT * (dpdT * *T) / dpdv;
  }
}

}  // extern "C"
