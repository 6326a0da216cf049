// The fluid registry of the two-phase library and its built-in catalogue:
// instance creation and binding, property blocks, component state records,
// user fluids. Entry points take their arguments by address unless said
// otherwise. Every index an entry takes is checked: a bad one ends the run
// with a message naming the entry and the value.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "libraries/two_phase/tpf_records.h"
#include "libraries/two_phase/tpf_services.h"

// The critical point of an instance's own equation of state (a pure fluid
// with an equation may have its own a little off the listed one), found
// when first asked for: state 0 not yet, 1 found, -1 none (no loop of its
// isotherms next to the listed critical temperature).
struct tpf_equation_critical {
  int32_t state;
  double T, p, rho;  // K, Pa, kg/m3
};

// The equilibrium of an instance's own equation at one temperature that the
// (T, rho) flash took last (tpf_flashes.cpp), computed once for all the
// densities asked for at that temperature. Its key: the temperature and the
// model's saturated densities it started from (0 for none), compared for
// exact equality (T -1000 before the first; a NaN never matches). `found`
// 0: no equilibrium found from there; else the equilibrium's densities (the
// model's where they are that equilibrium) and, where they are not the
// model's, its pressure.
struct tpf_equilibrium_at_t {
  double T, modelV, modelL;
  int32_t found;
  double rhoV, rhoL, p;  // kg/m3, kg/m3, Pa
};
constexpr tpf_equilibrium_at_t kNoEquilibriumAtT{-1000.0, 0.0, 0.0, 0, 0.0, 0.0, 0.0};

// TPF_fluidprops: the number of user fluids declared in this run.
struct tpf_fluidprops_struct {
  int32_t user_fluid_count = 0;
  // Whether this run's end-of-run reset is registered (tpf_start.h).
  int64_t end_of_run_registered = 0;
};

namespace tpf {
// The densities a component's two-state transport caches were computed at,
// keys with their temperature (-1000 at creation).
struct TransportKeys {
  double mu2_rho_a = -1000.0, mu2_rho_b = -1000.0;
  double lam2_rho_a = -1000.0, lam2_rho_b = -1000.0;
};

// What an instance keeps between calls that was computed from its fluid
// (its blocks and the limits its binding sets): all of it is forgotten at
// once when the instance's blocks are filled again or it is bound, so that
// a rebound instance answers as a new instance of its new fluid.
struct BindingMemory {
  tpf_equation_critical equation_critical{0, 0.0, 0.0, 0.0};
  tpf_equilibrium_at_t equilibrium_at_t = kNoEquilibriumAtT;
  // Whether a flash gave a state below the triple point and said so.
  uint8_t flash_warning_given = 0;
};

// The registry as the library holds it: the record submodels see, whose
// arrays are views of the vectors here (kept in step by Sync after every
// growth), then the library's own data.
struct RegistryStore : tpf_iconesp_struct {
  RegistryStore() : tpf_iconesp_struct{-1, 0, 0, 0, nullptr, nullptr, nullptr, 1, 0, -1} {}
  RegistryStore(const RegistryStore &) = delete;
  RegistryStore &operator=(const RegistryStore &) = delete;
  // Back to the initial values, the arrays released.
  void Reset();
  // The three views onto their vectors.
  void Sync();

  std::vector<tpf_fluid_record> fluid_store;
  std::vector<tpf_cnum_record> component_store;
  std::vector<tpf_props_block> props_store;
  // By component, grown with component_store.
  std::vector<TransportKeys> transport_keys;
  // Blocks of the user fluids (rows 41..50), outside the instance blocks;
  // an instance of such a row copies its user block into its first block.
  tpf_props_block user_blocks[10] = {};
  // Whether this run's end-of-run reset is registered (tpf_start.h).
  int64_t end_of_run_registered = 0;
  // By instance, grown with fluid_store.
  std::vector<BindingMemory> binding;
  // Instance k's (the vector grown to it where needed).
  BindingMemory &Binding(int k) {
    if (binding.size() <= std::size_t(k)) binding.resize(std::size_t(k) + 1);
    return binding[std::size_t(k)];
  }
  // Forgets what instance k keeps from its former fluid: its BindingMemory,
  // its energy and entropy datums, and the cached states of its components
  // (as tpf_cnum_ appends them; what the caller wrote there stays).
  void ForgetBinding(int k);
};
}  // namespace tpf

extern "C" {
// Family globals of the registry and of the user-fluid count.
int start_iconesp_(void);
int start_tpffluidprops_(void);
tpf_iconesp_struct *InitGlobalTPFIconesp(void);
tpf_fluidprops_struct *InitGlobalTPFFluidprops(void);
void FreeTPF_ICONESP(int code, void *record);
void FreeTPF_FLUIDPROPS(int code, void *record);

// The accessors, the binding, the component records and the user-fluid
// entries of submodels are declared in tpf_services.h.
}

namespace tpf {
// The registry of the current system, created when absent.
RegistryStore &Registry();
// The two-state transport keys of a checked component.
TransportKeys &ComponentTransportKeys(int component, const char *entry);
// Checked access: a bad index prints "<entry>: ..." and ends the run.
tpf_fluid_record &Instance(int instance, const char *entry);
tpf_props_block &Block(int block, const char *entry);
tpf_cnum_record &Component(int component, const char *entry);
// The user-fluid count of the current system, created when absent.
tpf_fluidprops_struct &FluidProps();
// The block of a user row (41..50), outside the instance blocks.
tpf_props_block &UserBlock(int userRow, const char *entry);

// A catalogue in the positional layout (the built-in one by default; tests
// hand in crafted rows).
struct CatalogueView {
  const double (*info)[137];
  const char (*names)[100];
  const int *variantCount;
  const unsigned char (*available)[5];
};
const CatalogueView &BuiltinCatalogue();
// Ends the run when variant `variant` (1-based, in range) of catalogue row
// `row` has no equation of state or ideal-gas part in the catalogue's data;
// `name` is how the caller's message names the fluid.
void RequireVariantAvailable(const CatalogueView &catalogue, int row, int variant,
                             const char *entry, const char *name);
// Fills block `block` of an instance whose blocks start at `first` from
// catalogue row `row` with variant `variant` (1-based), recursively.
void FillBlock(const CatalogueView &catalogue, int row, int variant, int tag, int owner, int block,
               int first);
// The variant a component (reference = false) or transport reference fluid
// of row `child` gets while row `parent` is filled.
int ChildVariant(const CatalogueView &catalogue, int child, int parent, bool reference);
}  // namespace tpf
