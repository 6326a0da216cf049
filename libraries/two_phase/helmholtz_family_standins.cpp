// Stand-ins for the start entries of the Helmholtz store, the term caches
// and the corresponding-states record until the Helmholtz library is built:
// each takes its family's slot and end-of-run place with an empty record.
// Delete a line when its family's real start entry exists.
#include "libraries/two_phase/tpf_family.h"
#include "libraries/two_phase/tpf_start.h"

namespace {
tpf::FamilySlot gEcs{"TPF_ecs", "InitGlobalTPFEcs"};
tpf::FamilySlot gH1{"TPF_h1", "InitGlobalTPFHelm1"};
tpf::FamilySlot gH2{"TPF_h2", "InitGlobalTPFHelm2"};
tpf::FamilySlot gHelm{"TPF_helm", "InitGlobalTPFHelm"};
}  // namespace

extern "C" {
int start_ecs_(void) { return tpf::StartPlaceholderFamily<gEcs>(); }
TPF_h1 *start_h1_(void) {
  tpf::StartPlaceholderFamily<gH1>();
  return nullptr;
}
int start_h2_(void) { return tpf::StartPlaceholderFamily<gH2>(); }
int start_h_(void) { return tpf::StartPlaceholderFamily<gHelm>(); }
}
