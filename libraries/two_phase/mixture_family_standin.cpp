// Stand-in for the start entry of the mixture departure cache until the
// mixture model is built: it takes the family's slot and end-of-run place
// with an empty record.
#include "libraries/two_phase/tpf_family.h"
#include "libraries/two_phase/tpf_start.h"

namespace {
tpf::FamilySlot gMix{"TPF_mix", "InitGlobalTPFMix"};
}

extern "C" int start_mix_(void) { return tpf::StartPlaceholderFamily<gMix>(); }
