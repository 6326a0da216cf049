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

// Accessors (addresses valid until the next creation or tpf_cnum_).
tpf_fluid_record *tpf_get_first_fluid_(void);
tpf_cnum_record *tpf_get_first_cnum_(void);
tpf_cnum_record *tpf_get_current_cnum_(void);
int tpf_get_current_com_(void);

// Binding.
int tpf_load_init_(int *number, int *tag, double *value3, double *value4, int *initialState);
int tpf_manage_fi_from_lib_(int *fluidIndex, int *library);
int tpf_cnum_(int *instance);
int tpf_init_load_(int *instance);
void tpf_init_data_(int *instance, double *rho, double *p, double *T);
void tpf_init_data2_(int *instance, double *rho, double *p, double *T, int *flag);
int tpf_type_(int *instance);

// Catalogue and user fluids.
void init_prop_2_(int *number, int *variant, int *tag, int *owner, int *block);
void init_props_user_(int *block, int *eosCode, double *M, double *c, double *pTriple,
                      double *TTriple, double *rhoTriple, double *pCrit, double *TCrit,
                      double *rhoCrit, double *pMax, double *TMax, double *rhoMax, double *muPMax,
                      double *muTMin, double *muTMax, double *muRhoMax, double *lamPMax,
                      double *lamTMin, double *lamTMax, double *lamRhoMax, double *muParam1,
                      double *muParam2, double *muParam3, double *nu, double *gamma, double *RD,
                      double *xi0, double *Gamma, double *qD, double *TRef, double *extra1,
                      double *extra2, double *extra3, double *extra4, double *extra5,
                      double *extra6, double *extra7, double *extra8, double *extra9,
                      double *extra10);
int tpf_set_user_fluid_(void *unused, int *eosCode, int *cpCode, int *muCode, int *lamCode,
                        int *sigCode);
int tpf_set_simple_fluid_(int *instance, int *eosCode, int *cpCode, int *muCode, int *lamCode,
                          int *sigCode, int *rank);
int tpf_p_rank_(int *instance);
int tpf_cp_rank_(int *instance);
int tpf_mu_rank_(int *instance);
int tpf_lam_rank_(int *instance);
int tpf_sig_rank_(int *instance);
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
