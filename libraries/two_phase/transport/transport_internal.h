// Inside the transport models: the two-phase core functions they call (one
// table, so that a test can hand in the properties of a state computed
// another way), the family records, slot checks and the user terms.
#pragma once
#include <cmath>

#include "runtime/kernel/property_slot.h"
#include "libraries/two_phase/tpf_registry.h"
#include "libraries/two_phase/transport/transport.h"

namespace tvk::transport {

// The core functions the transport models call, with the signatures of the
// core's entry points (tpf_services.h). Core() is the table in use: the
// core's own entries unless a test has put others in its place.
struct CoreFunctions {
  // Block level: reduced residual Helmholtz energy and compressibility factor.
  double (*fres)(double *rho, double *T, int *block);
  double (*z)(double *rho, double *T, int *block);
  // Instance level, by specific volume.
  double (*dpdrho)(double *v, double *T, int *instance);
  double (*dpdt)(double *v, double *T, int *instance);
  double (*cv)(double *v, double *T, int *instance);
  double (*cp)(double *v, double *T, int *instance);
  double (*mu)(double *p, double *v, double *T, double *quality, int *instance);
  // Instance level, by density, and the component state's viscosity.
  double (*dpdv2)(double *rho, double *T, int *instance);
  double (*dpdrho2)(double *rho, double *T, int *instance);
  double (*dpdt2)(double *rho, double *T, int *instance);
  double (*mu1p)(double *rho, double *T, int *componentState);
  double (*mu1pInstance)(double *rho, double *T, int *instance);
  void (*mu2p)(double *rhoVapour, double *rhoLiquid, double *T, double *muVapour, double *muLiquid,
               int *instance);
  void (*sat1t)(double *T, double *rho, double *rhoVapour, double *rhoLiquid, double *p,
                double *quality, int *instance);
};
CoreFunctions &Core();
const CoreFunctions &CoreEntries();  // the core's own entries

// Family records of the running system, started when absent.
TPF_compmu &CompMu();
TPF_complam &CompLam();
TPF_younglam &YoungLam();
TPF_speclam &SpecLam();

// A slot outside [0, size) ends the run: "<entry>: slot N does not exist
// (0 to size-1)."
void CheckSlot(int slot, int size, const char *entry);
// A user set-up for a slot outside [first, last] prints
// "<entry>: slot N is not a user slot (first to last)." and gives false.
bool CheckUserSlot(int slot, int first, int last, const char *entry);

// The next user slot of a family: first + count while that is at most last,
// else the family's message (with the count) and -1.
int AddUserSlot(int32_t &count, int first, int last, const char *message);

// Reads the first `needed` values of a coefficient list file (rtable0d_)
// into `out` (surplus values are not used). 0, or -1 after `unreadable`
// (a missing or unreadable file) or `tooFew` (printed with the count read,
// the file and `needed`).
inline constexpr const char *kNotEnoughCoefficients =
    "Not enough coefficients (%d) read in %s.\n%d coefficients are needed.\n ";
int ReadCoefficients(const char *file, int needed, double *out, const char *unreadable,
                     const char *tooFew = kNotEnoughCoefficients);

// Longest expression line a user file may hold.
inline constexpr int kMaxExpressionLine = 2054;

// Reads the first line of an expression file and parses it with the given
// argument names. The handle (>= 0), or -1 after the messages: the reader's
// own, `readFailure` (when not null) for an unreadable file or a line over
// kMaxExpressionLine characters, `parseFailure` and "\nExpression is '%s'.\n"
// for a line that does not parse.
int ReadUserExpression(const char *file, int count, const char *const *names,
                       const char *readFailure, const char *parseFailure);
// True when a file argument names a file (not null, not empty).
inline bool Given(const char *file) { return file && file[0]; }

// Value of a user term at `values` (argument count of its expression);
// a term with neither expression nor callback ends the run naming the
// entry and the slot.
double EvaluateUserTerm(const TpfUserTerm &term, double *values, const char *entry, int slot);

// Block of a property-block index (checked; a bad index ends the run).
inline const tpf_props_block &BlockAt(int block, const char *entry) {
  return tpf::Block(block, entry);
}

// Chapman-Enskog dilute viscosity of a Lennard-Jones gas (Pa s) with the
// reduced collision integral omega3_: 0.026692 sqrt(M T) / (sigma^2 Omega)
// micropascal seconds, M in g/mol, sigma in nm.
double LennardJonesViscosity(double T, long double M, double sigma, double epsilon);

// The enhancement added to a background conductivity by the ECS model:
// capped at the background, and a non-finite one (at the critical point)
// takes the cap.
inline double CappedEnhancement(double enhancement, double background) {
  return std::isfinite(enhancement) && enhancement <= background ? enhancement : background;
}
// The enhancement added by the composite model, which has no cap: a
// non-finite one (at the critical point) is replaced by the background.
inline double FiniteEnhancement(double enhancement, double background) {
  return std::isfinite(enhancement) ? enhancement : background;
}

}  // namespace tvk::transport
