// Set-up of a bound fluid instance: transport tables and the saturation
// curves of its first block (ten natural cubic splines, continued by
// straight lines, in the order of TpfSatSpline).
#pragma once

extern "C" {
// Model set-up of an instance (the argument is not changed): a block of no
// known catalogue row becomes the simple fluid, the saturation curves are
// built, the heat-capacity expressions and transport tables loaded. 0.
int tpf_fluidprops_init(int *instance);
// Saturation curves of the instance's first block (none for a user fluid);
// a curve that cannot be built ends the run. 0.
int tpf_fluidprops_eos_init_(int *instance);
// The saturation table of the block's equation: rows of (T K, bubble p Pa,
// dew p Pa, liquid v m3/kg, vapour v m3/kg) and the critical point (K, kPa,
// mol/l). 0; 2 with a row count of 0 for a code or rank without a table.
int tpf_fluidprops_sat_data_(int *block, int *n, const double **table, double *Tc, double *pc,
                             double *rhoc);
// Refines one saturated state of a pure fluid at T by Newton's method on
// equal pressures and equal areas, from the densities given (kg/m3,
// written back); p receives the liquid pressure at the final densities.
// Each pass is held within 5 % of the densities it starts from; the
// iteration has converged when the relative steps of a pass held by
// neither limit are below 1e-14, or, once they are below 1e-6, when they
// stop shrinking (they then come from the rounding of the pressures; the
// best densities found are kept).
// Result: 0 converged; 1 not converged in 9999 passes (the best densities
// found are kept); 2 stopped because a pass gave an unusable pair (not
// finite, not positive, or the vapour not lighter), the densities given are
// kept, as they are when the final pair has a mechanically unstable phase;
// 3 the densities given are not a usable pair themselves.
int tpf_fluidprops_refine_sat_init_(double *T, double *rhoV, double *rhoL, double *p,
                                    int *instance);
}

namespace tpf {
constexpr int kRefinePassCap = 9999;
constexpr double kRefineRoundingLevel = 1e-6;
enum class RefineStatus { Converged = 0, Capped = 1, Stopped = 2, Unusable = 3 };
struct RefineOutcome {
  RefineStatus status;
  int passes;
};
// Refinement with a pass cap (the entry's is kRefinePassCap).
RefineOutcome RefineSaturatedState(double T, double &rhoV, double &rhoL, double &p, int instance,
                                   int passCap = kRefinePassCap);

// A saturation table of a model (rows of five values) and its critical point.
struct SaturationTable {
  int rows = 0;
  const double *data = nullptr;
  double T_c = 0.0, p_c = 0.0, rho_c = 0.0;  // K, kPa, mol/l
};
// The saturation curves of an instance's first block from a table: a pure
// fluid's rows refined (pass cap `passCap`), a blend's pressures from its
// equation; one warning names the rows not refined or left out and those
// not converged; a curve that cannot be built ends the run.
void BuildSaturationCurves(int instance, const SaturationTable &table, int passCap);
}  // namespace tpf
