// Routing of the thermodynamic properties of a fluid instance to the model
// its first property block names, for the other parts of the two-phase core
// (saturation set-up and queries, inversions, flashes, component states).
//
// Equation-of-state codes: 1 MBWR, 2 simple fluid, 3 Helmholtz pure fluid,
// 5 Peng-Robinson, 6 Helmholtz mixture; any other code selects no model.
// Codes 1, 3, 5 and 6 take density, code 2 specific volume.
//
// Ideal-gas part: none for the simple fluid (its u, s and cv are complete);
// the ideal mixture of the components for code 6; otherwise by the block's
// heat-capacity code: 1 the Younglove, 2 the JANAF, 3 the polynomial model
// with the block's cp rank as that model's slot (user fluids of code 1
// declare one of these), any other code (9 in every catalogue block) the cp
// expression of the cp rank.
#pragma once
#include <cmath>

#include "libraries/two_phase/tpf_registry.h"

namespace tpf {

constexpr int kEosMbwr = 1, kEosSimple = 2, kEosHelmholtz = 3, kEosPengRobinson = 5,
              kEosMixture = 6;
constexpr int kCpYounglove = 1, kCpJanaf = 2, kCpPolynomial = 3, kCpExpression = 9;

// A fluid instance (its index checked) with its first property block.
struct Routed {
  tpf_fluid_record &fluid;
  tpf_props_block &block;
  int index;  // of the first block
  int instance;
};
Routed Route(int instance, const char *entry);

// A saturated state at p: T_sat and the densities of the saturated vapour
// and liquid (the liquid's -1 marks the critical point).
struct SaturatedAtP {
  double T, rhoV, rhoL;
};
// The saturated state at p as the model's curves give it, not put on the
// equation (cheap); the critical marker at or above the critical pressure
// (tpf_saturation_queries.cpp).
SaturatedAtP CurvesSaturationAtP(const Routed &r, double p);
// A pure fluid's saturated state at p, as its model's curves give it, put
// on its equation of state (tpf_saturation_queries.cpp): T_sat at which the
// equation's saturation pressure is p, and the equation's saturated
// densities at T_sat; blends, codes without an equation and the critical
// region keep the state given.
SaturatedAtP SaturationOnEquation(const Routed &r, int instance, double p, SaturatedAtP curves);
// What a saturated state at p (T_sat and the two densities the saturation
// queries at p give) is: a dome; none at or above the critical pressure
// (the liquid's -1) or, for a blend, at or above its critical temperature
// (where its curves extrapolate its band); none below the triple-point
// pressure, where the saturation temperature at p lies below the triple
// point (a pure fluid's equation's, or below its range the curves'
// extrapolated one): no liquid coexists with the vapour there. An equation
// whose range reaches below the triple point (R236ea's second, down to 170
// K) has its dome down to the lowest temperature of its range. The
// component evaluations, tpf_pv_to_t_, the flashes, tpf_dhis_comp_ and the
// p-x entries take it so.
enum class Saturation { Dome, None, BelowTriple };
Saturation SaturationKind(const tpf_props_block &b, double TSat, double rhoV, double rhoL);
// The saturated volumes and T_sat at p of a mixture of quality x, from the
// model's curves (a blend's at the temperature where its mean line between
// the bubble and dew states has the pressure p; a pure fluid's whatever x);
// false for a code without a model, whose caller ends the run.
bool SaturatedVolumesAtP(const Routed &r, double p, double x, double &vV, double &vL, double &T);
// The same in volumes: T_sat and the saturated volumes vV and vL given by
// the curves, put on the equation in place; a state it keeps (a blend's,
// the critical marker) keeps its volumes as they are.
void SaturatedVolumesOnEquation(const Routed &r, int instance, double p, double &T, double &vV,
                                double &vL);
// The saturated state at p of a mixture of quality x for the p-x entries
// (tpf_px_to_vt_, tpf_px_h_, tpf_rhopti_; tpf_flashes.cpp): the curves'
// (SaturatedVolumesAtP) put on the equation; the critical marker (vL -1) at
// or above the critical pressure. Below the triple-point pressure a pure
// fluid has no dome, as for every caller: the run ends, no state of the
// range having that quality. A mixture at or below the triple point (a
// blend's band there) is given and reported as the flashes report theirs.
// False for a code without a model, whose caller ends the run.
bool QualityStateAtP(const Routed &r, double p, double x, const char *entry, double &T, double &vV,
                     double &vL);

// The liquid-vapour equilibrium of a pure fluid's own equation
// (tpf_equilibrium.cpp): at T the densities of the saturated vapour and
// liquid (rhoV and rhoL in: the start, 0 for none) and the pressure, whose
// Gibbs energies and pressures are equal, each on its stable branch; at p
// the temperature of such a pair (T, rhoV and rhoL in: the start). False
// where there is none: T above the equation's critical temperature, p
// above its critical pressure.
bool EquilibriumAtT(const Routed &r, double T, double &rhoV, double &rhoL, double &p);
bool EquilibriumAtP(const Routed &r, double p, double &T, double &rhoV, double &rhoL);
// The critical point of a pure fluid's own equation (tpf_equilibrium.cpp):
// the highest temperature next to the listed one whose isotherm has a
// loop, and the pressure there; found once per instance and run.
tpf_equation_critical EquationCriticalPoint(const Routed &r, int instance);
// Whether (rhoV, rhoL) is that equilibrium at T: the phases apart and
// mechanically stable, with equal pressures and Gibbs energies (to 1e-9);
// at p also with pressures p to 1e-9.
bool IsEquilibriumAtT(const Routed &r, double T, double rhoV, double rhoL);
bool HasPhasesAtP(const Routed &r, double p, double T, double rhoV, double rhoL);
// The saturated densities and pressure at T of the instance's equation
// (tpf_saturation_queries.cpp), for bounding its phases: those tpf_sat3_t_
// gives, and next to the critical point of a pure fluid (from 0.95 T_c,
// also above T_c where the equation's critical point lies higher) and
// below its curves inside its range the equation's equilibrium; false
// where there is none.
bool SaturationAtTOnEquation(const Routed &r, double T, double &rhoV, double &rhoL, double &p);
// A pure fluid's saturated state at T as its model gives it (rhoV, rhoL and
// p in; none where the densities are no dome) put on its equation: kept as
// it is where it is the equation's equilibrium, else that equilibrium, from
// it; false where there is none.
bool EquilibriumFromModelAtT(const Routed &r, double T, double &rhoV, double &rhoL, double &p);
// Whether T lies in the fluid's range below its curves' lowest state (an
// equation whose range reaches below the triple point, where its curves
// start: R236ea's second, down to 170 K, its curves from 243 K): there the
// curves are extrapolated, and a pure fluid's saturated state at T
// corrected from them lies off its equation's equilibrium (by 0.14 % of p
// at 181 K; the steps at p found none below 177 K), which the saturation
// queries at p and at T on the equation take there.
bool BelowCurvesInRange(const tpf_props_block &b, double T);
// From this fraction of the critical temperature up, the saturated states
// the curves and their correction on the equation give are checked against
// the equation's equilibrium.
constexpr double kNearCritical = 0.95;

// The lowest temperature of the fluid's declared range: its equation's
// minimum, or its triple point where that is lower.
inline double LowestTemperature(const tpf_props_block &b) { return std::fmin(b.T_min_eos, b.T_t); }

// The density of one phase at (p, T) on the instance's equation
// (tpf_inversions.cpp): below the critical temperature the root on the
// stable branch of that phase (the liquid's from its saturated density at
// T up, the vapour's from its saturated density down; next to the critical
// point also from `guess`), at or above it the root of the one branch,
// searched from `guess` (when positive), the critical density, the ideal
// gas's or the fluid's maximum density, up to 1.5 times that maximum.
// False when the branch has no density of that pressure there (a liquid
// below its saturation pressure at T, a vapour above).
enum class Phase { Liquid, Vapour };
bool PhaseDensity(int instance, double p, double T, Phase phase, double guess, double &rho);
// The temperature of a single-phase state at (p, rho) (tpf_inversions.cpp):
// T, the model's search's result, where it is a root of the equation in
// the fluid's range, outside the dome at its temperature and (for a pure
// fluid whose saturated state at p, of `kind`, T_sat and liquid density
// rhoL, is a dome) on the side of T_sat its density gives; else the root
// bracketed in the range nearest `start`; T where there is none. The
// simple fluid's T as it is.
double SinglePhaseTemperature(int instance, double p, double rho, double T, double start,
                              Saturation kind, double TSat, double rhoL);
// Ends the run: no state of the fluid's range has the pressure p and the
// value `value` of the quantity `name` (in `unit`, "" for none) given to
// `entry`; or the two quantities given.
[[noreturn]] void NoStateOfRange(const char *entry, int instance, const Routed &r, double p,
                                 const char *name, double value, const char *unit);
struct Quantity {
  const char *name;
  double value;
  const char *unit;
};
[[noreturn]] void NoStateOfRange(const char *entry, int instance, const Routed &r,
                                 const Quantity &a, const Quantity &b);
// The validity test's out-of-domain lines for the bounds violated, in the
// order maximum temperature, maximum pressure, maximum density, minimum
// temperature (tpf_components.cpp).
void WarnOutOfDomain(const tpf_fluid_record &f, double T, double p, double rho, bool tMax,
                     bool pMax, bool rhoMax, bool tMin);
// Whether a density at T lies on the side of the dome of its phase: below
// 0.98 T_c a liquid (also above the critical pressure) denser than the
// curves' saturated liquid, a vapour lighter than their saturated vapour,
// to 1e-3 (5 % for a blend, whose curves are not its equation's). An
// equation's loop inside the dome reaches the pressure again at densities
// between them, where an iteration may converge.
bool OnPhase(const tpf_props_block &b, double rho, double T, Phase phase);
// Whether a density at T lies strictly inside the dome of the block's
// curves: below the critical temperature, between their saturated
// densities (a blend's band at T); false for the simple fluid and a code
// without an equation.
bool InsideCurvesDome(const tpf_props_block &b, double rho, double T);

// Whether the saturated state at p of a pure fluid (T_sat and the two
// phases' volumes) is its equation's: the vapour the lighter phase and T_sat
// below T_c; next to the critical point (above 0.98 T_c), where the
// saturated densities cannot be corrected on the equation (the conditions
// are nearly singular) and its critical point is not the curves', also each
// phase's pressure p to 1e-6 and the phase mechanically stable.
bool SaturationOnEquation(int instance, const tpf_props_block &b, double p, double TSat, double vV,
                          double vL);

// The model's own quantities (residual parts of u, h, s, f and du/dT, except
// for the simple fluid): pressure, (dp/dv)_T, (dp/dT)_v, (du/dv)_T, (du/dT)_v,
// u, u + p v, s, Helmholtz energy, integral of p dv up to a function of T.
enum class Model { P, DpDv, DpDt, DuDv, DuDt, U, H, S, F, IntPdv };
// The model's value at a state given by its specific volume (`volume`) or
// its density; 0 for a code without a model or a quantity the model lacks.
double ModelAt(Model which, const tpf_props_block &b, int block, double state, bool volume,
               double T);

// The ideal-gas part of a block's heat-capacity model: cv, u (J/kg) and s
// at (rho, T); IdealAt gives 0 for the simple fluid, which has none.
enum class Ideal { Cv, U, S };
double IdealOf(Ideal which, const tpf_props_block &b, int block, double rho, double T);
double IdealAt(Ideal which, const tpf_props_block &b, int block, double rho, double T);

// Whether the block is a pure fluid with an equation whose saturated states
// are put on it (MBWR, Helmholtz, Peng-Robinson).
inline bool PureEquation(const tpf_props_block &b) {
  return b.n_comp <= 1 &&
         (b.eos_code == kEosMbwr || b.eos_code == kEosHelmholtz || b.eos_code == kEosPengRobinson);
}

// Whether the block's eos code selects an equation of state.
inline bool HasModel(const tpf_props_block &b) {
  const int c = b.eos_code;
  return c == kEosMbwr || c == kEosSimple || c == kEosHelmholtz || c == kEosPengRobinson ||
         c == kEosMixture;
}

// Whether the block's equation gets an ideal-gas part from a heat-capacity
// model (every code but the simple fluid's).
inline bool HasIdealPart(const tpf_props_block &b) { return b.eos_code != kEosSimple; }

}  // namespace tpf
