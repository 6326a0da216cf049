// Gas registry: the gas records of a system by gas index, their creation,
// the index checks and the release at the end of the run.
#include <cstdio>
#include <cstring>
#include <new>

#include "libpn/gas_internal.h"

namespace tvk::pneumatics {

// Registry() finds or creates the gas registry through this slot and hands the slot's allocWhere
// text to NewRecord.
PropertySlot gasRegistrySlot{"PN_Gas_Props", "InitGlobalPropsIfNecessary"};

namespace {

// Null gives an empty text. A longer text is cut to kGasTextSize - 1 characters, and the result is
// terminated either way.
void CopyText(std::array<char, kGasTextSize> &into, const char *text) {
  std::snprintf(into.data(), into.size(), "%s", text ? text : "");
}

}  // namespace

// Unlike Registry(), this creates nothing, so callers must test the result for null before using
// it.
GasRegistry *RegistryIfAny() { return RegistryOf(TvkCurrentSystem()); }

// Creates the registry of the current system when absent.
GasRegistry &Registry() {
  // sagreinitgp_ goes along as the release routine. It frees the record with delete, so the
  // allocation here has to stay compatible with that.
  return *FindOrCreateRunRecord<GasRegistry>(
      PropertySlotToFill(gasRegistrySlot),
      [] { return NewRecord<GasRegistry>(gasRegistrySlot.allocWhere); }, sagreinitgp_);
}

void SetGasName(GasProp &gas, const char *name) { CopyText(gas.name, name); }

}  // namespace tvk::pneumatics

using namespace tvk::pneumatics;

// The pointer refers to the array's current storage. Creating a gas with a higher index can move
// the array, so fetch the pointer again afterwards.
extern "C" GasProp *get_gas_struct_(void) { return Registry().gases.data(); }

extern "C" void sag2compcnum_struct_(void *records) { Registry().compcnum = records; }

extern "C" void sag2compmixt_struct_(void *records) { Registry().compmixt = records; }

// Creates the record for an index and grows the array up to it when needed. With size 2, index 5
// makes the size 5, and records 3 and 4 exist but stay undefined until their own calls.
extern "C" GasProp *sagcgp_(int index, const char *submodel, int *instance) {
  if (index < 1) {
    tvkfprintf(stderr, "\nPneumatic gas index %d cannot be defined: a gas index is at least 1.\n",
               index);
    TvkExit(1);
  }
  GasRegistry &registry = Registry();
  if (registry.size < index) {
    try {
      registry.gases.resize(size_t(index));
    } catch (const std::bad_alloc &) {
      MemoryError("sagcgp");
    }
    registry.size = index;
  }
  GasProp &gas = GasAt(registry, index);
  // Although the first message says warning, a second definition of an index ends the run.
  if (gas.defined) {
    tvkfprintf(stderr, "Warning: gas with index %d is already defined\n", index);
    tvkfprintf(stderr, "Fatal Error\n");
    TvkExit(1);
  }
  // The reset has to come before the assignments below, since it would wipe defined and the texts.
  gas = GasProp{};
  gas.defined = 1;
  // Keeps the smallest defined index, not the one created first, with 0 meaning none yet. Defining
  // 4, then 2, then 3 leaves 2. sagck_ substitutes this value for index -1.
  if (registry.first_defined == 0 || registry.first_defined > index) registry.first_defined = index;
  std::snprintf(gas.name.data(), gas.name.size(), "undefined name");
  std::snprintf(gas.submodel.data(), gas.submodel.size(), "%s",
                submodel ? submodel : "undefined (obsolete submodel)");
  // An instance of -1 records that the caller gave none.
  gas.instance = instance ? *instance : -1;
  return rg2comp_struct_(registry.gases.data());
}

extern "C" GasProp *pn2CreateGasProp_(int index) { return sagcgp_(index, nullptr, nullptr); }

// The record is created first because creation resets it and names it "undefined name". The name
// and the four laws are then filled in by index.
extern "C" void sag_register_gas_prop_(double *eos, double *cphs, double *mu, double *lambda,
                                       const char *name, int *index, const char *submodel,
                                       int *instance) {
  sagcgp_(*index, submodel, instance);
  GasProp &gas = GasAt(Registry(), *index);
  gas.legacy_layout = 0;
  SetGasName(gas, name);
  int quadratic = 2;
  sag_register_eos_(eos, index);
  sag_register_cphs_(cphs, &quadratic, index);
  sag_register_mu_(mu, index);
  sag_register_lambda_(lambda, index);
}

extern "C" void pn2RegisterGenericGasProp_(double *eos, double *cphs, double *mu, double *lambda,
                                           const char *name, int *index, const char *submodel,
                                           int *instance) {
  sag_register_gas_prop_(eos, cphs, mu, lambda, name, index, submodel, instance);
}

// Returns only when the index is usable, otherwise it ends the run. It may also change the
// caller's index.
extern "C" void sagck_(int *gas) {
  GasRegistry *registry = RegistryIfAny();
  if (!registry || registry->size == 0) {
    tvkfprintf(stderr, "\nPneumatic data of gas is not set.");
    tvkfprintf(stderr,
               "\nA Submodel PNGD00x for gas properties definition should be included in your "
               "circuit.\n");
    TvkExit(1);
  }
  // The replacement is written into the caller's variable. With gases 3 and 7 defined, -1 becomes
  // 3.
  if (*gas == -1) *gas = registry->first_defined;
  // The range tests must stay ahead of GasAt, so that the array is not read outside its bounds.
  if (*gas < 1 || *gas > registry->size || !GasAt(*registry, *gas).defined) {
    tvkfprintf(stderr, "\nPneumatic gas type index %d is not set.", *gas);
    tvkfprintf(stderr, "\nYou should define this gas in a PNGD00x submodel of gas properties.\n");
    TvkExit(1);
  }
}

extern "C" void pn2checkgas_(int *gas) { sagck_(gas); }

// Tests without a message or an exit. It does not translate -1, which therefore counts as invalid
// here.
extern "C" int sagval_(int *gas) {
  GasRegistry *registry = RegistryIfAny();
  return registry && !registry->gases.empty() && *gas >= 1 && *gas <= registry->size &&
                 GasAt(*registry, *gas).defined
             ? 1
             : 0;
}

// *error is written only on failure, so a caller must initialise it.
extern "C" int pn2_valid_gas_(int *gas, int *error) {
  if (sagval_(gas)) return 1;
  tvkfprintf(stderr, "\nPneumatic gas with index %d is not set.", *gas);
  tvkfprintf(stderr,
             "\nA pneumatic gas definition submodel with index %d should be available in your "
             "circuit.\n",
             *gas);
  *error = 2;
  return 0;
}

// Gives 2 for a user-defined gas whatever its equation of state, else 0 for a perfect gas and 1
// for other kinds.
extern "C" int sagtyp_(int *gas) {
  const GasProp &record = CheckedGas(gas);
  if (record.user_defined == 1) return 2;
  return record.eos_kind == kPerfectGas ? 0 : 1;
}

// Takes the address of the registry pointer so that it can clear it. A repeated call then finds
// null and does nothing.
extern "C" void sagreinitgp_(int, void *slot) {
  auto **root = static_cast<GasRegistry **>(slot);
  if (!root || !*root) return;
  delete *root;
  *root = nullptr;
}
