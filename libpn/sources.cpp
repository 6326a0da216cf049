// Pneumatic pressure sources PNCS001 and PNAS001: they impose a temperature
// and a gauge pressure on their port. Both are fixed variables of the model;
// the initialisation checks that the temperature is positive and the
// pressure a finite number of a physical size.
#include <cmath>

#include "libpn/gas_internal.h"
#include "template/submodels/submodel_checks.h"

namespace {

// The largest gauge pressure a source takes (Pa): 100,000 bar.
constexpr double kMaxGaugePressure = 1e10;

void CheckSource(const char *name, int instance, double temperature, double pressure) {
  tvk::submodels::InitChecks checks;
  if (!(temperature > 0.0))
    checks.Fatal("\nTemperature must be > 0", "temperature_at_port_1", temperature);
  if (!(std::fabs(pressure) <= kMaxGaugePressure))
    checks.Fatal("\nPressure must be a finite number within +/-1e10 Pa (gauge)",
                 "gauge_pressure_at_port_1", pressure);
  checks.Finish(name, instance);
}

}  // namespace

extern "C" void pncs001in_(int *inst, double *temperature, double *pressure) {
  CheckSource("PNCS001", *inst, *temperature, *pressure);
}

extern "C" void pnas001in_(int *inst, double *temperature, double *pressure) {
  CheckSource("PNAS001", *inst, *temperature, *pressure);
}
