// A gas backed by the two-phase fluid library: every property of such a gas
// comes from a fluid instance of the two-phase library (eos_kind 101).
#include <cstdio>

#include "libpn/gas_internal.h"
#include "libraries/two_phase/tpf_records.h"
#include "libraries/two_phase/tpf_services.h"

using namespace tvk::pneumatics;

// The instance is created without a defining submodel instance (none is
// stored); the creation counts the catalogue number down in place, so it
// works on a copy and the caller's number stays 1-based. The reference
// temperature comes in degrees Celsius.
extern "C" void sagrpgtpf_(const char *name, int *index, int *fluid, int *referenceMode,
                           double *reference, int variant) {
  sagcgp_(*index, "PNRGD05", nullptr);
  SetGasName(GasOf(index), name);
  tpf_common_start_();
  int row = *fluid;
  int tag = *index;
  int eosVariant = variant;
  int instance = tpftvk_props_init_2_(&row, &tag, &eosVariant, nullptr);
  double auxiliary = 0.0, initialTemperature = 273.15;
  int initialState = 1, binding = 1, library = 1;
  if (tpf_load_init2_(&row, &instance, &auxiliary, &initialTemperature, &initialState, &binding,
                      &library) == 2) {
    tvkfprintf(stderr, "\nFatal error while trying creating the %s gas (TPF fluid properties).\n",
               GasOf(index).name.data());
    tvkfprintf(stderr, "Terminating the program.\n");
    TvkExit(1);
  }
  GasProp &gas = GasOf(index);
  gas.tpf_instance = instance;
  double T = reference[0] + 273.15, p = reference[1], h = reference[2], s = reference[3];
  tpf_thermoref_(&T, &p, &h, &s, referenceMode, &gas.tpf_instance);
  gas.eos_kind = kTwoPhaseFluid;
  gas.user_defined = 0;
  const tpf_props_block *block = tpf_get_first_props_(kTpfBlocksPerInstance * (instance - 1));
  gas.r = double(block->R_spec);
  gas.eos_tmin = block->T_min_eos;
  gas.eos_tmax = block->T_max_eos;
  tvkprintf("\nEoS validity domain for real gas %d: [Tmin = %6.0f K ; Tmax = %6.0f K]\n", *index,
            gas.eos_tmin, gas.eos_tmax);
  gas.omega = 0.0;
  gas.liquid_guard = 0;
  gas.species_record = 0;
}

// The reference mode is used when it holds 1; otherwise the int before it in
// the caller's array is (the caller's precondition, see pneumatics.h).
extern "C" void pn2RegisterTPFGasProp_(const char *name, int *index, int *fluid, int *referenceMode,
                                       double *reference) {
  int *mode = *referenceMode == 1 ? referenceMode : referenceMode - 1;
  sagrpgtpf_(name, index, fluid, mode, reference, 1);
}
