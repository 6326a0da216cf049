// Pneumatic pressure sources PNCS001 and PNAS001: they impose a temperature
// and a gauge pressure on their port. Both are fixed variables of the model;
// the initialisation only checks that the temperature is positive.
#include "libpn/gas_internal.h"
#include "template/submodels/submodel_checks.h"

namespace {

void CheckSource(const char *name, int instance, double temperature) {
  tvk::submodels::InitChecks checks;
  if (temperature <= 0.0) checks.Fatal("\nTemperature must be > 0");
  checks.Finish(name, instance);
}

}  // namespace

extern "C" void pncs001in_(int *inst, double *temperature, double *) {
  CheckSource("PNCS001", *inst, *temperature);
}

extern "C" void pnas001in_(int *inst, double *temperature, double *) {
  CheckSource("PNAS001", *inst, *temperature);
}
