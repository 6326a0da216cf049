// Helpers shared by the files of the gas library.
#pragma once

#include "kernel/kernel.h"
#include "libpn/gas_props.h"
#include "libpn/gas_records.h"

namespace tvk::pneumatics {

void SetGasName(GasProp &gas, const char *name);
// "Error in pneumatic data of gas %d." and the line naming the value; exit 1.
[[noreturn]] void BadGasData(int index, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The current system's property slot of a library name (the slot number
// looked up once into *cached), or null when no system is current.
inline void **PropertySlot(int *cached, const char *name) {
  GlobalSystem *system = GetGlobalSystem();
  if (!system) return nullptr;
  if (*cached <= 0) *cached = TvkGetPropertyIndex(name);
  return &system->propertySlots[*cached];
}

// The same for a record the caller creates: no current system is fatal.
inline void **PropertySlotToFill(int *cached, const char *name) {
  void **slot = PropertySlot(cached, name);
  if (!slot) {
    tvkfprintf(stderr, "\nPneumatic gases need a system record: none is current.\n");
    TvkExit(1);
  }
  return slot;
}

// The record of a gas index without the first-pass check. An index that does
// not designate a defined gas goes through sagck_, which resolves -1 and ends
// the run on anything else, so no record outside the registry is ever read.
inline GasProp &GasOf(int *gas) {
  GasRegistry *registry = RegistryIfAny();
  if (!registry || *gas < 1 || *gas > registry->size || !GasAt(*registry, *gas).defined) {
    sagck_(gas);
    registry = RegistryIfAny();
  }
  return GasAt(*registry, *gas);
}

// The record of a gas index for a property operation: on the first
// evaluation pass of a run the index is checked (and -1 resolved) by sagck_.
inline GasProp &CheckedGas(int *gas) {
  if (firstc_()) sagck_(gas);
  return GasOf(gas);
}

// Ends the run for a record that the property evaluation cannot serve: a
// kind outside the known ones, or a user-defined equation of state on a gas
// whose properties are not user-defined (its derivatives would call each
// other without end).
[[noreturn]] void RefuseEosKind(const GasProp &gas, int index);

// sign(x) |x|^(1/3), with +1 as the sign of 0 (the cubic solver's root).
double CubeRoot(double x);

// The cp/h/s, viscosity and conductivity sets of a gas at T, and the values
// of one set (dimensionless cp/r, h/r in K, s/r; transport in micropoise and
// microwatt/(cm K)).
const double *CphsSetAt(const GasProp &gas, double T);
const double *MuSetAt(const GasProp &gas, double T);
const double *LambdaSetAt(const GasProp &gas, double T);
double CphsCp(const double *set, double T);
double CphsH(const double *set, double T);
double CphsS(const double *set, double T);
double TransportValue(const double *set, double T);

// The upper end of a transport law's validity domain (bounds[count - 2]), or
// false when the law has no bounds.
inline bool TransportUpperBound(const std::vector<double> &bounds, int count, double *upper) {
  if (count < 2 || bounds.size() < size_t(count - 1)) return false;
  *upper = bounds[size_t(count - 2)];
  return true;
}

// Load-time values of the restriction's smoothing ratio and of the cubic
// solver's options (parts of ResetModuleData).
void ResetRestrictionSettings();
void ResetRealGasOptions();

// Temporarily clears a flag of a gas record and restores it on leaving.
class ClearedFlag {
 public:
  explicit ClearedFlag(int &flag) : flag_(flag), saved_(flag) { flag_ = 0; }
  ~ClearedFlag() { flag_ = saved_; }
  ClearedFlag(const ClearedFlag &) = delete;
  ClearedFlag &operator=(const ClearedFlag &) = delete;

 private:
  int &flag_;
  int saved_;
};

}  // namespace tvk::pneumatics
