// The start entries of the sixteen family globals of the two-phase library,
// in the order tpf_common_start_ runs them. Each creates its family's record
// in the current system when absent and registers its end-of-run function.
#pragma once
#include "runtime/kernel/atend.h"
#include "runtime/kernel/property_slot.h"

struct TPF_h1;
struct TPF_mix;

extern "C" {
int start_comp_lam_(void);
int start_comp_mu_(void);
int start_cppolynomial_(void);
int start_ecs_(void);
TPF_h1 *start_h1_(void);
int start_h2_(void);
TPF_mix *start_mix_(void);
int start_janaf_(void);
int start_cpexp_(void);
int start_sigma_(void);
int start_h_(void);
int start_speclam_(void);
int start_tpffluidprops_(void);
int start_tpfsimplefluid_(void);
int start_young2_(void);
int start_younglam_(void);
}

namespace tpf {

// A family's record belongs to the loaded model: created on first use, it
// stays in its slot from run to run, and its end-of-run function `reset`
// brings it back to its initial values at the end of every run. The at-end
// registry forgets its functions once it has called them, so the function
// is registered once in every run: the record carries whether it is
// registered in this run (its member `end_of_run_registered`), which the
// function registered clears after the reset; the next run's first start
// registers it again.
template <class Record, TvkAtEndPtrFunction reset>
void ResetAtEndOfRun(int code, void *record) {
  reset(code, record);
  if (record) static_cast<Record *>(record)->end_of_run_registered = 0;
}

// Registers the end-of-run reset of a family's record unless this run has.
template <class Record, TvkAtEndPtrFunction reset>
Record *RegisterEndOfRun(Record *record) {
  if (record && !record->end_of_run_registered) {
    TvkInstallAtEndPtr(ResetAtEndOfRun<Record, reset>, record);
    record->end_of_run_registered = 1;
  }
  return record;
}

// The start entry of a family: the current system's record, created by
// `create` (which stores it in the slot) when there is none, with its
// end-of-run reset registered for this run.
template <class Record, tvk::PropertySlot &slot, TvkAtEndPtrFunction reset, Record *(*create)()>
Record *StartFamily() {
  Record *record = tvk::FindRecord<Record>(slot);
  if (!record) record = create();
  return RegisterEndOfRun<Record, reset>(record);
}

}  // namespace tpf
