// Record of the cubic equation-of-state solver of a system: its copy of the
// gas array, the species link and the one-entry cache, with the options
// block of the loaded library.
#include <new>

#include "libpn/gas_internal.h"

namespace tvk::pneumatics {
namespace {

PropertySlot realGasSlot{"PN_Real_Gas_Props", "InitGlobalPropsIfNecessary"};
RealGasOptions options;

// Threshold of the solver's series branch: 4 delta^3 / 27 with delta = 0.04.
double SeriesThreshold() {
  const double delta = 0.04;
  return 4.0 * delta * delta * delta / 27.0;
}

void InitOptions() {
  options.cache_disabled = 0;
  options.eps = SeriesThreshold();
  options.is_init = 1;
}

void ReleaseRealGasRecord(int, void *slot) {
  auto **record = static_cast<RealGasRecord **>(slot);
  if (!record || !*record) return;
  delete *record;
  *record = nullptr;
}

RealGasRecord &CreateIfNecessary() {
  return *FindOrCreateRunRecord<RealGasRecord>(
      PropertySlotToFill(realGasSlot),
      [] {
        auto *record = NewRecord<RealGasRecord>(realGasSlot.allocWhere);
        InitOptions();
        return record;
      },
      ReleaseRealGasRecord);
}

}  // namespace

RealGasRecord *RealGasRecordIfAny() { return FindRecord<RealGasRecord>(realGasSlot); }

void ResetRealGasOptions() { options = RealGasOptions{}; }

RealGasOptions &RealGasOpts() {
  if (!options.is_init) InitOptions();
  return options;
}

}  // namespace tvk::pneumatics

using namespace tvk::pneumatics;

extern "C" GasProp *rg2comp_struct_(GasProp *gases) {
  CreateIfNecessary().gases = gases;
  return gases;
}

extern "C" void rg2compcnum_struct_(void *records) { CreateIfNecessary().compcnum = records; }

extern "C" void rg2_disableCache_(void) { RealGasOpts().cache_disabled = 1; }
