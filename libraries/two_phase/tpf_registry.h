// The fluid registry of the two-phase library and its built-in catalogue:
// instance creation and binding, property blocks, component state records,
// user fluids. Entry points take their arguments by address unless said
// otherwise. Every index an entry takes is checked: a bad one ends the run
// with a message naming the entry and the value.
#pragma once
#include "libraries/two_phase/tpf_records.h"
#include "libraries/two_phase/tpf_services.h"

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
tpf_iconesp_struct &Registry();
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
