// The fluid registry of the two-phase library: family globals, instance
// creation and binding, component state records and the accessors.
#include "libraries/two_phase/tpf_registry.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/messages.h"
#include "runtime/kernel/property_slot.h"
#include "libraries/two_phase/tpf_catalogue_data.h"
#include "libraries/two_phase/tpf_saturation_setup.h"
#include "libraries/two_phase/tpf_start.h"

// Owns the fluid instances, their property blocks and the component states of a run in one store
// kept in a property slot, and hands them out by checked index. Creating an instance appends a
// fluid record and sixteen blocks, binding then fills its limits and characteristic points, and
// component records are appended for an existing instance. The vectors own the memory, while the
// raw pointers that submodels read only mirror them and must be refreshed by Sync after any
// growth. An index out of range ends the run with a message, and the end-of-run release empties
// the store so that numbering restarts.
static_assert(kTpfMaxComponents == 10 && kTpfSatSplines == 10, "the blocks' array sizes");
// The listed fields of a component record and nothing else: 42 doubles and
// 7 ints.
static_assert(sizeof(tpf_cnum_record) == 368 && offsetof(tpf_cnum_record, impose_init_rho) == 336);

namespace tpf {
namespace {
tvk::PropertySlot gIconesp{"TPF_iconesp", "InitGlobalTPFIconesp"};
tvk::PropertySlot gFluidprops{"TPF_fluidprops", "InitGlobalTPFFluidprops"};

// Does not return, so the accessors may use the index right after their check without an else
// branch.
[[noreturn]] void BadIndex(const char *entry, const char *what, int value) {
  tvkfprintf(stderr, "%s: %s %d does not exist.\n", entry, what, value);
  TvkExit(1);
}

// The first catalogue row a creation entry accepts beyond the built-in rows:
// the declared user rows.
int DeclaredUserRows() {
  // The record must be started before the lookup, whose result is dereferenced without a null
  // test.
  start_tpffluidprops_();
  return tvk::FindRecord<tpf_fluidprops_struct>(gFluidprops)->user_fluid_count;
}

// A component record of instance k as it is appended: keys that match no
// state (no pressure or density in use is -1000), no flag set.
tpf_cnum_record NewComponent(int k) {
  tpf_cnum_record c{};
  c.p = c.rho = c.mu_key_T = c.mu_key_rho = c.mu2_key_T = -1000.0;
  c.lam_key_T = c.lam_key_rho = c.lam2_key_T = c.T_start = -1000.0;
  c.fluid = k;
  return c;
}
}  // namespace

// The cast assigns only the plain C part of the store, so the members beyond it are emptied one by
// one below. fluid_count restarts at 1 although no fluid exists, because the first creation takes
// that number without incrementing it.
void RegistryStore::Reset() {
  static_cast<tpf_iconesp_struct &>(*this) =
      tpf_iconesp_struct{-1, 0, 0, 0, nullptr, nullptr, nullptr, 1, 0, -1};
  // Swapping with an empty vector gives the memory back, which clear() need not do.
  std::vector<tpf_fluid_record>().swap(fluid_store);
  std::vector<tpf_cnum_record>().swap(component_store);
  std::vector<tpf_props_block>().swap(props_store);
  std::vector<TransportKeys>().swap(transport_keys);
  for (tpf_props_block &b : user_blocks) b = tpf_props_block{};
  // With the flag at 0 the next call of Registry() goes through start_iconesp_ again instead of
  // taking its short path.
  end_of_run_registered = 0;
  std::vector<BindingMemory>().swap(binding);
}

// Drops what instance k and its components hold from an earlier fluid. The datums go to zero too,
// so a reference state has to be set after the binding, not before it.
void RegistryStore::ForgetBinding(int k) {
  Binding(k) = BindingMemory{};
  tpf_fluid_record &f = fluid_store[size_t(k)];
  f.u_datum = 0.0;
  f.s_datum = 0.0;
  for (size_t i = 0; i < component_store.size(); ++i) {
    tpf_cnum_record &c = component_store[i];
    if (c.fluid != k) continue;
    tpf_cnum_record fresh = NewComponent(k);
    // The two impose flags are inputs a submodel may write, not computed results, so they survive
    // the reset.
    fresh.impose_init_rho = c.impose_init_rho;
    fresh.impose_init_mass = c.impose_init_mass;
    c = fresh;
    // Keys and component records share one index, so both are reset together.
    transport_keys[i] = TransportKeys{};
  }
}

// Call after each change of a vector's size: growth may move the elements and leave the old
// pointers dangling. An empty vector's data() need not be null, hence the explicit test.
void RegistryStore::Sync() {
  fluids = fluid_store.empty() ? nullptr : fluid_store.data();
  components = component_store.empty() ? nullptr : component_store.data();
  props = props_store.empty() ? nullptr : props_store.data();
}

RegistryStore &Registry() {
  // Every evaluation asks: the record of this run, already registered, is
  // found once.
  RegistryStore *r = tvk::FindRecord<RegistryStore>(gIconesp);
  if (r && r->end_of_run_registered) return *r;
  start_iconesp_();
  return *tvk::FindRecord<RegistryStore>(gIconesp);
}

// Index 0 exists in the store but is refused; with two instances the size is 3 and 1 and 2 are
// accepted. Unlike Registry(), this does not start the record, so a call before any creation ends
// in BadIndex. The reference holds only until the next instance creation.
tpf_fluid_record &Instance(int instance, const char *entry) {
  RegistryStore *r = tvk::FindRecord<RegistryStore>(gIconesp);
  if (!r || instance < 1 || instance >= int(r->fluid_store.size()))
    BadIndex(entry, "fluid instance", instance);
  return r->fluid_store[size_t(instance)];
}

// Blocks count from 0 across all instances: with two instances 0 to 31 are valid, and 16 is the
// first block of instance 2.
tpf_props_block &Block(int block, const char *entry) {
  RegistryStore *r = tvk::FindRecord<RegistryStore>(gIconesp);
  if (!r || block < 0 || block >= int(r->props_store.size()))
    BadIndex(entry, "property block", block);
  return r->props_store[size_t(block)];
}

tpf_cnum_record &Component(int component, const char *entry) {
  RegistryStore *r = tvk::FindRecord<RegistryStore>(gIconesp);
  if (!r || component < 0 || component >= int(r->component_store.size()))
    BadIndex(entry, "component state", component);
  return r->component_store[size_t(component)];
}

TransportKeys &ComponentTransportKeys(int component, const char *entry) {
  // Called for its range check alone; the keys have one entry per component record, so the same
  // index is valid for both.
  Component(component, entry);
  return tvk::FindRecord<RegistryStore>(gIconesp)->transport_keys[size_t(component)];
}

// Accepts the whole range of user rows, declared or not, and starts the registry if needed, so a
// user block can be reached before an instance exists.
tpf_props_block &UserBlock(int userRow, const char *entry) {
  if (userRow < kFirstUserRow || userRow >= kFirstUserRow + kUserRows)
    BadIndex(entry, "user fluid row", userRow);
  return Registry().user_blocks[userRow - kFirstUserRow];
}

tpf_fluidprops_struct &FluidProps() {
  start_tpffluidprops_();
  return *tvk::FindRecord<tpf_fluidprops_struct>(gFluidprops);
}
}  // namespace tpf

using namespace tpf;

extern "C" {

tpf_iconesp_struct *InitGlobalTPFIconesp(void) {
  return tvk::InitRecord<RegistryStore, gIconesp>();
}

tpf_fluidprops_struct *InitGlobalTPFFluidprops(void) {
  return tvk::InitRecord<tpf_fluidprops_struct, gFluidprops>();
}

// Releases the arrays and returns to the initial values; the record stays
// in its slot, so the next run starts again at instance 1.
void FreeTPF_ICONESP(int, void *record) {
  if (record) static_cast<RegistryStore *>(record)->Reset();
}

void FreeTPF_FLUIDPROPS(int, void *record) {
  // With the count at 0 the creation entry accepts no user row.
  if (record) static_cast<tpf_fluidprops_struct *>(record)->user_fluid_count = 0;
}

int start_iconesp_(void) {
  tvk::StartRecord<RegistryStore, gIconesp, FreeTPF_ICONESP>();
  return 0;
}

int start_tpffluidprops_(void) {
  tvk::StartRecord<tpf_fluidprops_struct, gFluidprops, FreeTPF_FLUIDPROPS>();
  return 0;
}

// The registry is not in this list; Registry() starts it on demand.
int tpf_common_start_(void) {
  start_comp_lam_();
  start_comp_mu_();
  start_cppolynomial_();
  start_ecs_();
  start_h1_();
  start_h2_();
  start_mix_();
  start_janaf_();
  start_cpexp_();
  start_sigma_();
  start_h_();
  start_speclam_();
  start_tpffluidprops_();
  start_tpfsimplefluid_();
  start_young2_();
  start_younglam_();
  return 0;
}

tpf_iconesp_struct *tpf_get_iconesp_struct_(void) {
  return tvk::FindRecord<RegistryStore>(gIconesp);
}

// Points at the unused entry 0, so that a caller indexes it directly with the 1-based instance
// number. Before the first creation there is no element to read.
tpf_fluid_record *tpf_get_first_fluid_(void) { return Registry().fluid_store.data(); }

tpf_props_block *tpf_get_first_props_(int block) { return &Block(block, "tpf_get_first_props_"); }

tpf_cnum_record *tpf_get_first_cnum_(void) { return Registry().component_store.data(); }

// Having no current component is a normal state here (the index starts at -1), so the answer is
// null rather than an exit.
tpf_cnum_record *tpf_get_current_cnum_(void) {
  RegistryStore *r = tvk::FindRecord<RegistryStore>(gIconesp);
  if (!r || r->current_component < 0 || r->current_component >= int(r->component_store.size()))
    return nullptr;
  return &r->component_store[size_t(r->current_component)];
}

int tpf_get_current_com_(void) { return Registry().current_component; }

// Creates an instance and returns its 1-based number. All checks come before the store grows, so a
// refused fluid leaves no partial instance.
int tpftvk_props_init_2_(int *fluid, int *tag, int *variant, int *submodelInstance) {
  const char *entry = "tpftvk_props_init_2_";
  const int number = *fluid;
  const int row = number - 1;
  const bool builtin = row >= 0 && row < kBuiltinRows;
  // Catalogue numbers start at 1 and rows at 0, so number 1 is row 0. The user record is consulted
  // only when the row is high enough.
  const bool user = row >= kFirstUserRow && row < kFirstUserRow + DeclaredUserRows();
  if (!builtin && !user) {
    tvkfprintf(stderr,
               "%s: catalogue number %d is neither a built-in fluid (1 to %d) nor a declared user "
               "fluid.\n",
               entry, number, kBuiltinRows);
    TvkExit(1);
  }
  // The variant tables are indexed by built-in row, so user rows must skip this check.
  if (builtin) {
    if (*variant < 1 || *variant > kVariantCount[row]) {
      tvkfprintf(stderr, "%s: %s has no equation-of-state variant %d (1 to %d).\n", entry,
                 kFluidName[row][0] ? kFluidName[row] : "the blend", *variant, kVariantCount[row]);
      TvkExit(1);
    }
    RequireVariantAvailable(BuiltinCatalogue(), row, *variant, entry,
                            kFluidName[row][0] ? kFluidName[row] : "the blend");
  }
  RegistryStore &r = Registry();
  // The first creation keeps fluid_count at 1 and makes two entries, 0 staying unused; the second
  // raises the count to 2 and the size to 3.
  if (r.fluid_store.empty()) {
    r.fluid_store.resize(size_t(r.fluid_count) + 1);
  } else {
    ++r.fluid_count;
    r.fluid_store.resize(size_t(r.fluid_count) + 1);
  }
  // What it will keep from its fluid (the record grows here, not in the
  // evaluations).
  r.binding.resize(r.fluid_store.size());
  int k = r.fluid_count;
  tpf_fluid_record &record = r.fluid_store[size_t(k)];
  // Instance 1 starts at block 0, instance 2 at block 16, with 32 blocks in the store after the
  // resize below.
  record.first_block = kTpfBlocksPerInstance * (k - 1);
  record.fluid_tag = *tag;
  record.submodel_instance = submodelInstance ? *submodelInstance : 0;
  r.props_store.resize(size_t(kTpfBlocksPerInstance) * size_t(k));
  // The arrays may just have moved, so the mirrored pointers are renewed before the blocks are
  // filled.
  r.Sync();
  int first = record.first_block;
  init_prop_2_(fluid, variant, tag, &k, &first);
  return k;
}

// The offset keeps the tags of the two libraries apart: tag 5 stays 5 for library 0 and becomes
// 105 for library 1.
int tpf_manage_fi_from_lib_(int *fluidIndex, int *library) {
  if (*library == 0) return *fluidIndex;
  if (*library == 1) return *fluidIndex + 100;
  tvkfprintf(stderr,
             "Error in fluid initialization for TPF fluid index %d: non handlded lib_index (value "
             "= %d). It should be %d for TPF, %d for PN.\n",
             *fluidIndex, *library, 0, 1);
  return -100;
}

int tpf_load_init2_(int *row, int *instance, double *value3, double *value4, int *initialState,
                    int *bindFlag, int *library) {
  const char *entry = "tpf_load_init2_";
  tpf_fluid_record &record = Instance(*instance, entry);
  if (*row < 0 || *row >= kCatalogueRows) BadIndex(entry, "catalogue row", *row);
  const int k = *instance;
  RegistryStore &r = Registry();
  // Read from the block, not from record.fluid_tag, which an earlier binding has already mapped:
  // binding tag 5 twice with library 1 gives 105 both times, not 205.
  int tag = r.props_store[size_t(record.first_block)].tag;
  const int mapped = tpf_manage_fi_from_lib_(&tag, library);
  const bool libraryKnown = *library == 0 || *library == 1;
  // The caller's 1 is stored as 0 and 2 as 1; tpf_init_load_ returns the stored value.
  record.initial_state_given = *initialState - 1;
  record.binding_flag = *bindFlag;
  record.init_aux = *value3;
  record.init_T = *value4;
  record.fluid_tag = mapped;
  record.catalogue_row = *row;
  int k2 = k;
  // Must precede the point queries below, which read the instance's block.
  tpf_fluidprops_init(&k2);
  tpf_fluid_record &bound = record;  // the set-up creates no instance
  tpf_max_(&bound.p_max, &bound.v_min, &bound.T_max, &k2);
  bound.rho_max = 1.0 / bound.v_min;
  // The critical and triple points, which the flashes and the validity test
  // read; a reference state caches them again.
  tpf_crit_(&bound.p_crit, &bound.v_crit, &bound.T_crit, &k2);
  tpf_trip_(&bound.p_triple, &bound.v_triple, &bound.T_triple, &k2);
  tpf_validity_error_(&bound.validity_mode, &k2);
  bound.init_volume = 0.0;
  // Nothing computed from a former fluid, or before its limits were set,
  // outlives the binding.
  r.ForgetBinding(k);
  // The binding is complete by now; a tag shared with a lower-numbered instance only turns the
  // result into 2, as an unknown library does.
  for (int j = 1; j < k; ++j) {
    if (r.fluid_store[size_t(j)].fluid_tag == mapped) {
      tvkfprintf(stderr, "\nIndex of fluid %d already used by another fluid (TPF_FP01 instance %d)",
                 mapped, r.fluid_store[size_t(j)].submodel_instance);
      tvkfprintf(stderr, "\nproperty definition submodel !");
      return 2;
    }
  }
  return libraryKnown ? 0 : 2;
}

// The validity mode a binding gives its instance: 1 (an out-of-domain state
// is a warning).
void tpf_validity_error_(int *flag, int *) { *flag = 1; }

// Creation and binding in one call, with variant 1 and library 0. A result of -1 does not remove
// the instance that was created.
int tpf_load_init_(int *number, int *tag, double *value3, double *value4, int *initialState) {
  int variant = 1;
  int instance = tpftvk_props_init_2_(number, tag, &variant, nullptr);
  int bindFlag = 0;
  int library = 0;
  return tpf_load_init2_(number, &instance, value3, value4, initialState, &bindFlag, &library) == 0
             ? instance
             : -1;
}

// Appends a state record and its transport keys in step and returns the 0-based index, 0 for the
// first. The append may move the array, so component addresses taken earlier are no longer valid;
// current_component is left alone.
int tpf_cnum_(int *instance) {
  Instance(*instance, "tpf_cnum_");
  RegistryStore &r = Registry();
  r.component_store.push_back(NewComponent(*instance));
  r.transport_keys.push_back(TransportKeys{});
  r.component_count = int(r.component_store.size());
  r.Sync();
  return r.component_count - 1;
}

int tpf_init_load_(int *instance) {
  return Instance(*instance, "tpf_init_load_").initial_state_given;
}

void tpf_init_data_(int *instance, double *rho, double *p, double *T) {
  const tpf_fluid_record &f = Instance(*instance, "tpf_init_data_");
  *rho = f.init_rho;
  *p = f.init_p;
  *T = f.init_T;
}

void tpf_init_data2_(int *instance, double *rho, double *p, double *T, int *flag) {
  const tpf_fluid_record &f = Instance(*instance, "tpf_init_data2_");
  *rho = f.init_rho;
  *p = f.init_p;
  *T = f.init_T;
  *flag = f.initial_state_given;
}

int tpf_type_(int *instance) { return Instance(*instance, "tpf_type_").catalogue_row; }

}  // extern "C"
