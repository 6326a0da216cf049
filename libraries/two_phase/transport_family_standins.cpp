// Stand-ins for the start entries of the transport families until their
// models are built: each takes its family's slot and end-of-run place with
// an empty record. Delete a line when its family's real start entry exists.
#include "libraries/two_phase/tpf_family.h"
#include "libraries/two_phase/tpf_model_entries.h"
#include "libraries/two_phase/tpf_start.h"

namespace {
tpf::FamilySlot gCompLam{"TPF_complam", "InitGlobalTPFCompLam"};
tpf::FamilySlot gCompMu{"TPF_compmu", "InitGlobalTPFCompMu"};
tpf::FamilySlot gSpecLam{"TPF_speclam", "InitGlobalTPFSpecLam"};
tpf::FamilySlot gYoungLam{"TPF_younglam", "InitGlobalTPFYoungLam"};
}  // namespace

extern "C" {
int start_comp_lam_(void) { return tpf::StartPlaceholderFamily<gCompLam>(); }
int start_comp_mu_(void) { return tpf::StartPlaceholderFamily<gCompMu>(); }
int start_speclam_(void) { return tpf::StartPlaceholderFamily<gSpecLam>(); }
int start_younglam_(void) { return tpf::StartPlaceholderFamily<gYoungLam>(); }
}

// User slots of the transport families.
extern "C" {
int comp_mu_add_user_fluid_(void) { TvkNotAvailable("comp_mu_add_user_fluid_"); }
int comp_lam_add_user_fluid_(void) { TvkNotAvailable("comp_lam_add_user_fluid_"); }
int young_lam_add_user_fluid_(void) { TvkNotAvailable("young_lam_add_user_fluid_"); }
}
