// Set-up of a bound fluid instance: the model tables its transport models
// need and the saturation curves of its first block, ten cubic splines over
// the saturated states of the fluid's equation of state (pressure,
// temperature and the two saturated densities as functions of each other,
// and the mean line p = a(T) rho + b(T) through both saturated states).
// A pure fluid's tabulated states are first refined on its own equation;
// a blend's pressures are recomputed from its equation at the tabulated
// densities.
#include "libraries/two_phase/tpf_saturation_setup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/messages.h"
#include "libraries/two_phase/cpexp.h"
#include "libraries/two_phase/helmholtz/helmholtz.h"
#include "libraries/two_phase/tpf_catalogue_data.h"
#include "libraries/two_phase/tpf_model_entries.h"
#include "libraries/two_phase/tpf_routing.h"

namespace {
// Both densities of a saturated pair usable: finite, positive, the vapour
// the lighter phase.
bool UsablePair(double rhoV, double rhoL) {
  return std::isfinite(rhoV) && std::isfinite(rhoL) && rhoV > 0.0 && rhoL > 0.0 && rhoV < rhoL;
}

// Holds a new density within 5 % of its value at the start of the pass;
// true when it had to be held.
bool HoldWithin5Percent(double &rho, double start) {
  if (rho > 1.05 * start) {
    rho = 1.05 * start;
    return true;
  }
  if (rho < 0.95 * start) {
    rho = 0.95 * start;
    return true;
  }
  return false;
}

// The first block of an instance, made the simple water-like fluid.
void MakeSimpleFluid(tpf_props_block &b) {
  b.eos_code = tpf::kEosSimple;
  b.cp_code = 0;
  b.mu_code = 3;
  b.lam_code = 4;
  b.sig_code = 3;
  b.eos_rank = b.cp_rank = b.mu_rank = b.lam_rank = b.sig_rank = 0;
}

// The rows of each ideal-gas heat-capacity model (built-in and user).
int IdealModelRows(int cpCode) {
  switch (cpCode) {
    case tpf::kCpYounglove:
      return 16;
    case tpf::kCpJanaf:
      return 11;
    case tpf::kCpPolynomial:
      return 14;
    default:
      return 0;
  }
}
}  // namespace

namespace tpf {

RefineOutcome RefineSaturatedState(double T, double &rhoV, double &rhoL, double &p, int instance,
                                   int passCap) {
  const Routed r = Route(instance, "tpf_fluidprops_refine_sat_init_");
  const tpf_props_block &b = r.block;
  const int bi = r.index;
  auto at = [&](Model which, double rho) { return ModelAt(which, b, bi, rho, false, T); };
  const double startV = rhoV, startL = rhoL;
  RefineOutcome out{RefineStatus::Converged, 0};
  if (!UsablePair(rhoV, rhoL)) {
    p = at(Model::P, rhoL);
    out.status = RefineStatus::Unusable;
    return out;
  }
  double bestV = 0.0, bestL = 0.0, bestR = 1.0, lastR = 1.0;
  bool remembered = false, converged = false, atRounding = false;
  while (out.passes < passCap && !converged) {
    ++out.passes;
    const double pV = at(Model::P, rhoV), dV = at(Model::DpDv, rhoV), iV = at(Model::IntPdv, rhoV);
    const double pL = at(Model::P, rhoL), dL = at(Model::DpDv, rhoL), iL = at(Model::IntPdv, rhoL);
    const double vV = 1.0 / rhoV, vL = 1.0 / rhoL;
    // Newton step on equal pressures and equal areas.
    const double dvL = (-(iL - iV) - (vV - vL) * pL) / ((vV - vL) * dL - (pV - pL));
    const double dvV = ((pL - pV) + dL * dvL) / dV;
    double newV = 1.0 / (vV + dvV), newL = 1.0 / (vL + dvL);
    const bool limitedV = HoldWithin5Percent(newV, rhoV);
    const bool limitedL = HoldWithin5Percent(newL, rhoL);
    if (!UsablePair(newV, newL)) {
      // Near the critical point the iteration can run onto one density, which
      // meets both conditions trivially, or out of the equation's domain.
      rhoV = startV;
      rhoL = startL;
      out.status = RefineStatus::Stopped;
      break;
    }
    rhoV = newV;
    rhoL = newL;
    if (limitedV || limitedL) continue;
    const double rV = std::fabs(dvV / (vV + dvV)), rL = std::fabs(dvL / (vL + dvL));
    if (rV < bestR) {
      bestR = rV;
      bestV = rhoV;
      bestL = rhoL;
      remembered = true;
    }
    converged = rV < 1e-14 && rL < 1e-14;
    // Steps that stop shrinking once below 1e-6 come from the rounding of
    // the two pressures (at low reduced pressure the liquid's carries a
    // relative error far above 1e-14 into the vapour density): the
    // iteration is as close as it gets.
    const double step = std::max(rV, rL);
    atRounding = !converged && lastR < kRefineRoundingLevel && step >= lastR && remembered;
    if (atRounding) break;
    lastR = step;
  }
  if (atRounding && remembered) {
    rhoV = bestV;
    rhoL = bestL;
  } else if (out.status == RefineStatus::Converged && !converged) {
    out.status = RefineStatus::Capped;
    if (remembered) {
      rhoV = bestV;
      rhoL = bestL;
    }
  }
  // A pair satisfying both conditions with a mechanically unstable phase
  // (a start beyond a spinodal can reach one) is no saturated state.
  const bool unstable = !(at(Model::DpDv, rhoV) < 0.0) || !(at(Model::DpDv, rhoL) < 0.0);
  p = at(Model::P, rhoL);
  if (out.status != RefineStatus::Stopped && (unstable || !std::isfinite(p))) {
    rhoV = startV;
    rhoL = startL;
    p = at(Model::P, rhoL);
    out.status = RefineStatus::Stopped;
  }
  return out;
}

namespace {
// The saturated states of a pure fluid below its table's first row, down to
// the block's triple-point temperature, solved on the equation of state
// with the refinement above: a walk down from the table's two lowest states
// at the table's first step, each state started from the one above (the
// pressure extrapolated with ln p linear in 1/T, the vapour density as an
// ideal gas at that pressure, the liquid density linearly in T). The walk
// stops early where the equation gives no saturated state (no convergence,
// an unstable phase, a pressure that does not fall with T or strays far from
// its extrapolation). The states are returned from the lowest up.
struct SatState {
  double T, p, rhoV, rhoL;
};
std::vector<SatState> StatesBelowTable(int instance, double Ttriple, SatState s1, SatState s2,
                                       int passCap) {
  std::vector<SatState> below;
  const double step = std::fmin(s2.T - s1.T, 0.5);
  if (!(step > 0) || !(Ttriple < s1.T - 1e-9)) return below;
  while (s1.T > Ttriple + 1e-9) {
    const double T = std::fmax(s1.T - step, Ttriple);
    const double B = std::log(s2.p / s1.p) / (1 / s1.T - 1 / s2.T);
    const double pGuess = s1.p * std::exp(-B * (1 / T - 1 / s1.T));
    SatState s{T, 0.0, s1.rhoV * (pGuess / s1.p) * (s1.T / T),
               s1.rhoL + (s2.rhoL - s1.rhoL) / (s2.T - s1.T) * (T - s1.T)};
    const RefineOutcome o = RefineSaturatedState(T, s.rhoV, s.rhoL, s.p, instance, passCap);
    const bool solved = o.status == RefineStatus::Converged && UsablePair(s.rhoV, s.rhoL) &&
                        std::isfinite(s.p) && s.p > 0 && s.p < s1.p && s.rhoV < s1.rhoV &&
                        std::fabs(std::log(s.p / pGuess)) < 0.5;
    if (!solved) break;
    below.push_back(s);
    s2 = s1;
    s1 = s;
  }
  return {below.rbegin(), below.rend()};
}
}  // namespace

void BuildSaturationCurves(int instance, const SaturationTable &t, int passCap) {
  const Routed r = Route(instance, "tpf_fluidprops_eos_init_");
  int block = r.index;
  const tpf_props_block &b = r.block;
  const int rows = t.data && t.rows > 0 ? t.rows : 0;
  std::vector<double> T, pL, pV, rhoL, rhoV;
  for (auto *a : {&T, &pL, &pV, &rhoL, &rhoV}) a->reserve(size_t(rows) + 1);
  int notRefined = 0, capped = 0;
  const bool blend = b.n_comp > 1;
  for (int i = 0; i < rows; ++i) {
    const double *row = t.data + 5 * i;
    double Ti = row[0], rl = 1.0 / row[3], rv = 1.0 / row[4], pl, pv;
    if (blend) {
      pl = ModelAt(Model::P, b, block, rl, false, Ti);
      pv = ModelAt(Model::P, b, block, rv, false, Ti);
      // The curves of p need rising pressures: past a blend's highest
      // bubble or dew pressure (a retrograde end) the rows are left out.
      const bool rising = pL.empty() || (pl > pL.back() && pv > pV.back());
      if (!std::isfinite(pl) || !std::isfinite(pv) || !UsablePair(rv, rl) || !rising) {
        ++notRefined;
        continue;
      }
    } else {
      const RefineOutcome o = RefineSaturatedState(Ti, rv, rl, pl, instance, passCap);
      if (o.status == RefineStatus::Capped) ++capped;
      if (o.status == RefineStatus::Stopped || o.status == RefineStatus::Unusable) {
        ++notRefined;
        // The tabulated state as it stands, its pressure included.
        pl = row[1];
        if (o.status == RefineStatus::Unusable || !std::isfinite(pl) || !(pl > 0.0)) continue;
      }
      pv = pl;
    }
    T.push_back(Ti);
    pL.push_back(pl);
    pV.push_back(pv);
    rhoL.push_back(rl);
    rhoV.push_back(rv);
  }
  // A pure fluid's curves reach down to its triple point.
  if (!blend && T.size() >= 2 && b.T_t < T.front()) {
    const std::vector<SatState> below = StatesBelowTable(
        instance, b.T_t, {T[0], pL[0], rhoV[0], rhoL[0]}, {T[1], pL[1], rhoV[1], rhoL[1]}, passCap);
    for (auto *a : {&T, &pL, &pV, &rhoL, &rhoV}) a->insert(a->begin(), below.size(), 0.0);
    for (size_t i = 0; i < below.size(); ++i) {
      T[i] = below[i].T;
      pL[i] = pV[i] = below[i].p;
      rhoL[i] = below[i].rhoL;
      rhoV[i] = below[i].rhoV;
    }
  }
  if (notRefined > 0 || capped > 0) {
    char name[120];
    if (r.fluid.name[0])
      std::snprintf(name, sizeof name, "%s", r.fluid.name);
    else
      std::snprintf(name, sizeof name, "catalogue fluid %d", b.row + 1);
    tvkfprintf(stderr,
               "\nWarning: saturation curves of %s: %d tabulated states kept unrefined or left "
               "out, %d not converged in %d passes.\n",
               name, notRefined, capped, passCap);
  }
  // The critical point closes the curves.
  const double rhoCrit = static_cast<double>(static_cast<tpf_ext>(t.rho_c) * b.molar_mass);
  T.push_back(t.T_c);
  pL.push_back(1000.0 * t.p_c);
  pV.push_back(1000.0 * t.p_c);
  rhoL.push_back(rhoCrit);
  rhoV.push_back(rhoCrit);
  int N = rows > 0 ? int(T.size()) : 0;
  if (tpf_fluidprops_common_init_(&block, &N, T.data(), pL.data(), pV.data(), rhoL.data(),
                                  rhoV.data()) == -1) {
    tvkfprintf(stderr, "\nFatal error in tpf_fluidprops_eos_init");
    tvkfprintf(stderr, "\nTerminating program.\n");
    TvkExit(1);
  }
}

}  // namespace tpf

using namespace tpf;

extern "C" {

int tpf_fluidprops_refine_sat_init_(double *T, double *rhoV, double *rhoL, double *p,
                                    int *instance) {
  return static_cast<int>(RefineSaturatedState(*T, *rhoV, *rhoL, *p, *instance).status);
}

int tpf_fluidprops_sat_data_(int *block, int *n, const double **table, double *Tc, double *pc,
                             double *rhoc) {
  const tpf_props_block &b = Block(*block, "tpf_fluidprops_sat_data_");
  int rank = b.eos_rank;
  switch (b.eos_code) {
    case kEosMbwr:
      return mbwr_sat_data_(&rank, n, table, Tc, pc, rhoc);
    case kEosHelmholtz:
      return helmholtz_sat_data_(&rank, n, table, Tc, pc, rhoc);
    case kEosPengRobinson:
      return peng_robinson_sat_data_(&rank, n, table, Tc, pc, rhoc);
    case kEosMixture:
      return helmholtz_sat_data_mix_(&rank, n, table, Tc, pc, rhoc);
    default:
      *n = 0;
      return 2;
  }
}

int tpf_fluidprops_eos_init_(int *instance) {
  const Routed r = Route(*instance, "tpf_fluidprops_eos_init_");
  int block = r.index;
  if (r.block.row >= kFirstUserRow) return 0;  // user fluids bring their own curves
  if (r.block.eos_code == kEosHelmholtz || r.block.eos_code == kEosMixture) init_eos_();
  SaturationTable t;
  tpf_fluidprops_sat_data_(&block, &t.rows, &t.data, &t.T_c, &t.p_c, &t.rho_c);
  BuildSaturationCurves(*instance, t, kRefinePassCap);
  return 0;
}

int tpf_fluidprops_init(int *instance) {
  const Routed r = Route(*instance, "tpf_fluidprops_init");
  // The models' records, for a caller that binds before starting them.
  tpf_common_start_();
  tpf_props_block &b = r.block;
  const int declared = kFirstUserRow + FluidProps().user_fluid_count;
  // A block of no known catalogue row gets the simple water-like fluid.
  if (b.row < 0 || b.row >= declared) MakeSimpleFluid(b);
  // A user fluid of the MBWR equation needs an ideal-gas heat capacity.
  if (b.row >= kFirstUserRow && b.row < declared && b.eos_code == kEosMbwr &&
      (b.cp_rank < 0 || b.cp_rank >= IdealModelRows(b.cp_code))) {
    tvkfprintf(stderr,
               "tpf_load_init2_: user fluid %d of the MBWR equation has no ideal-gas heat capacity "
               "(cp code %d, slot %d): declare it with cp code 1 (Younglove), 2 (JANAF) or 3 "
               "(polynomial) and load the slot it is given.\n",
               b.row + 1, b.cp_code, b.cp_rank);
    TvkExit(1);
  }
  tpf_fluidprops_eos_init_(instance);
  init_cp_info_();
  int muRank = b.mu_rank, lamRank = b.lam_rank, block = r.index;
  if (b.mu_code == 1) compo1_mu_init_(&muRank);
  if (b.mu_code == 5) init_eos_();
  if (b.lam_code == 1) compo1_lam_init_(&lamRank, &block);
  if (b.lam_code == 2) spec_lam_init_(&lamRank);
  if (b.lam_code == 6) init_eos_();
  return 0;
}

}  // extern "C"
