// Helpers shared by the files of the thermal-hydraulic fluid library.
#pragma once

#include <cmath>
#include <cstdio>

#include "libraries/thermal_hydraulic/th_fluid.h"
#include "libraries/thermal_hydraulic/th_node.h"

namespace tvk::th {

// Module constants of the registration and gas laws.
constexpr double kGasConstant = 8.3145107;  // J/(mol K)
constexpr double kPatm = 101300.0;          // Pa, reference pressure
constexpr double kT0K = 273.15;             // K, reference temperature (0 degC)
constexpr double kDefaultPsat = 2.5e8;      // Pa, gas saturation pressure at creation
constexpr double kPsatCap = 1e10;           // Pa, cap of the computed saturation pressure
// The gas and vapour terms take the pressure as at least this: at p <= 0 (a
// pressure the region rules clamp to 0) gas and vapour densities, moduli
// and entropies stay finite.
constexpr double kGasPressureFloor = 1e-3;  // Pa

inline double GasPressure(double p) { return p > kGasPressureFloor ? p : kGasPressureFloor; }

// A node pressure at or below 0 is set to 0, and the integrator asked for a
// smaller step.
void GuardPressure(thh_node *node);

// The first (order 1) or second temperature derivative of a vapour-pressure
// law at T [degC], in Pa/K or Pa/K^2; the run ends when the law gives none.
double VapourLawSlope(int handle, double T, int order, int index);

// Errors of the checked liquid properties.
inline constexpr char kBulkModulusError[] = "\nBulk modulus should be greater than zero.\n";
inline constexpr char kSpecificHeatError[] = "\nspecific heat should be greater than zero.\n";
inline constexpr char kGammaError[] =
    "\nThe specific heat ratio gamma is negative; it should be greater than one according to the "
    "second principle of thermodynamics.\n";

// A viscosity given as a text is dynamic in cP (1) or kinematic in cSt
// (2); false after a message for another kind.
bool AcceptedViscosityKind(int visctype, int index);

// The registry root, or null while none exists (never creates it).
th_fluid_props *Registry();

// The record of a created fluid index, or null (no registry, index outside
// the array, or a record that was never created).
th_fluid *DefinedFluid(int index);

// Validates a fluid index like thcheckfluid_ (-1 is the lowest created
// index) without writing back into the caller's variable; returns the
// record. Ends the run with thcheckfluid_'s messages otherwise.
th_fluid *CheckedFluid(int index, int *resolved = nullptr);

// Prints "Error in <function>.\n", "Impossible to retrieve thermal-hydraulic
// fluid # <index>\n" and "Please check your input value.\n".
void RetrievalError(const char *function, int index, bool withPoint = false);

// Ends the run with the density error of a node (printed and fatal even
// while the fluid tests are switched off).
[[noreturn]] void DensityError(const thh_node *node);

// The lower limit 0 of a liquid specific volume (branch flag rholiq_branch);
// the density error when it is reached.
double LimitedVolume(thh_node *node, double v);

// The lower limit 0 of a checked property with its branch flag: returns the
// limited value and raises `error` through display_error_and_exit when the
// limit is reached.
double LowerLimited(thh_node *node, double value, int32_t *branch, const char *error);

// Clears or sets both registry flags raised while the reference density of
// a registration is computed; the record's init_rhoref with them. The guard
// lowers them again when the scope ends, also through a fatal exit.
class ReferenceEvaluation {
 public:
  explicit ReferenceEvaluation(int index);
  ~ReferenceEvaluation();
  ReferenceEvaluation(const ReferenceEvaluation &) = delete;
  ReferenceEvaluation &operator=(const ReferenceEvaluation &) = delete;
  // Keeps the record's init_rhoref as the evaluation left it.
  void KeepInitRhoref() { clearInitRhoref_ = false; }

 private:
  int index_;
  bool clearInitRhoref_ = true;
};

// Sets the registry's no_test flag for a scope and restores the earlier
// value at its end (also through a fatal exit).
class NoTestScope {
 public:
  NoTestScope();
  ~NoTestScope();
  NoTestScope(const NoTestScope &) = delete;
  NoTestScope &operator=(const NoTestScope &) = delete;

 private:
  int saved_;
};

// The gas and vapour data of a fluid with a cavitation model (scavtype > 0):
// gamma >= 1 (pref > 0 for gamma 1), rhoair > 0, mvap > 0,
// 0 <= pvapl < pvaph <= psat, 0 <= xair < 1, and for solubility option 2
// solubility > 0 and rhoref > 0. False after a message naming the fluid.
bool CheckGasData(const th_fluid *f, int index);

// The next line of a text file with its line end (and a carriage return)
// removed: a heap text the caller frees; null at the end of the file or for a
// line longer than 2047 characters (after a message).
char *ReadPlainLine(FILE *file);

// A law of a node on a temporary node at (p, T, fluid index) with the given
// gas fractions (a null one: the fluid's default).
template <double (*Law)(thh_node *)>
double AtPoint(double *p, double *T, int *fi, double *xg, double *xu) {
  thh_node node;
  tfnodeptix_(&node, p, T, fi, xg, xu);
  return Law(&node);
}

// A law of a node evaluated on a temporary node at (p, T, fluid index)
// with the fluid's default gas content.
template <class... Args>
double OnTemporaryNode(double (*law)(thh_node *, Args...), double *p, double *T, int *fi,
                       Args... args) {
  thh_node node;
  tfnodepti_(&node, p, T, fi);
  return law(&node, args...);
}

// The point entries of a cavitation model: <prefix><name>cav_ at (p, T,
// fluid index) runs the node law <prefix><name>cavnode_ on a temporary node
// with the liquid-only value (TH_CAVITATION_POINT), or with the liquid-only
// density and value (TH_CAVITATION_POINT_RHO).
#define TH_CAVITATION_POINT(prefix, name)                                     \
  double prefix##name##cav_(double *p, double *T, int *fi, double value) {    \
    return tvk::th::OnTemporaryNode(prefix##name##cavnode_, p, T, fi, value); \
  }
#define TH_CAVITATION_POINT_RHO(prefix, name)                                          \
  double prefix##name##cav_(double *p, double *T, int *fi, double rho, double value) { \
    return tvk::th::OnTemporaryNode(prefix##name##cavnode_, p, T, fi, rho, value);     \
  }

// Copies a text into a record's owned text field (MemoryError naming `where`
// when memory is short).
void CopyText(char **field, const char *text, const char *where);

// A fluid defined by point hooks (a density hook and degree 2).
bool IsPointHookFluid(const th_fluid *f);

// The reference density of a registration at (101300 Pa, 0 degC): the
// liquid-only density and the gas mass fraction for the first cavitation
// model and none, the full density (which stores them) for the second.
void ComputeReferenceDensity(int index);

}  // namespace tvk::th
