// The coefficient store TPF_helm, its loader init_eos_, the per-system
// record helper shared by the Helmholtz records, and the slot checks.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/kernel/atend.h"
#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/global_system.h"
#include "runtime/kernel/messages.h"
#include "libraries/two_phase/generated/helmholtz_eos_info.h"
#include "libraries/two_phase/helmholtz/helmholtz_internal.h"

namespace tvk::helm {
namespace {

// Keeps a record of equation-of-state coefficients for each system and fills it from the packed
// rows of eos_info. init_eos_ starts the record, then passes the rows one by one to LoadSlot,
// which checks the term counts before unpacking them into the per-slot arrays. Readers go through
// Store, which ends the run if the record is absent, so starting has to come first. FreeTPF_H
// zeroes the contents without releasing the record.
tvk::PropertySlot gHelm{"TPF_helm", "InitGlobalTPFHelm"};

static_assert(kEosSlots == kSlots, "eos_info has one row per slot");

void ResetStore(TPF_helm &store) { std::memset(&store, 0, sizeof store); }

}  // namespace

// The dereference relies on RecordMissing ending the run, so callers need no null check.
TPF_helm &Store(const char *function) {
  auto *r = tvk::FindRecord<TPF_helm>(gHelm);
  if (!r) [[unlikely]]
    RecordMissing(function, "TPF_helm");
  return *r;
}

void RecordMissing(const char *function, const char *record) {
  tvkfprintf(stderr, "%s: the record %s does not exist (the two-phase library was not started).\n",
             function, record);
  TvkExit(1);
}

void SlotOutOfRange(int slot, const char *function) {
  tvkfprintf(stderr, "%s: Helmholtz equation slot %d is outside 0-%d.\n", function, slot,
             kSlots - 1);
  TvkExit(1);
}

void SlotWithoutEquation(int slot, const char *function) {
  tvkfprintf(stderr,
             "%s: Helmholtz equation slot %d holds no equation of state (base-change type not "
             "1-4: an empty slot, or the store was not loaded).\n",
             function, slot);
  TvkExit(1);
}

// A negative block selects the message that names no block.
void ReferenceWithoutReducingState(int slot, int block, const char *function) {
  if (block >= 0)
    tvkfprintf(stderr,
               "%s: Helmholtz equation slot %d maps onto a reference fluid, but property block %d "
               "has no positive reducing temperature and density.\n",
               function, slot, block + 1);
  else
    tvkfprintf(stderr,
               "%s: Helmholtz equation slot %d maps onto a reference fluid without a positive "
               "reducing temperature and density.\n",
               function, slot);
  TvkExit(1);
}

// With K = P + Q, a row holds the form, P, Q, four runs of K values, five runs of Q values,
// has_powers and the base-change type. For P = 2 and Q = 1, K is 3 and tail is 17: the long runs
// start at 3, 6, 9 and 12, the Gaussian ones at 15 to 19, and the last two values sit at 20 and
// 21.
void LoadSlot(TPF_helm &store, int slot, const double *row) {
  const int P = static_cast<int>(row[1]);
  const int Q = static_cast<int>(row[2]);
  const int K = P + Q;
  const int tail = 4 * P + 9 * Q;
  // Both counts are checked before tail serves as an index; the 5 covers three leading and two
  // trailing values.
  if (P < 0 || P > kMaxTerms || Q < 0 || Q > kMaxGauss || 5 + tail > kEosRowLength) {
    tvkfprintf(stderr,
               "init_eos_: Helmholtz equation slot %d has %d + %d terms (at most %d + %d).\n", slot,
               P, Q, kMaxTerms, kMaxGauss);
    TvkExit(1);
  }
  store.eos_form[slot] = static_cast<int32_t>(row[0]);
  store.has_powers[slot] = static_cast<int32_t>(row[3 + tail]);
  store.n_terms[slot] = P;
  store.n_gauss[slot] = Q;
  store.base_change[slot] = static_cast<int32_t>(row[4 + tail]);
  // Types above 2 carry 20 further values, hence 25 + tail. Other slots keep the shape data
  // already in the store.
  if (store.base_change[slot] > 2) {
    if (25 + tail > kEosRowLength) {
      tvkfprintf(stderr, "init_eos_: Helmholtz equation slot %d: shape data past the row.\n", slot);
      TvkExit(1);
    }
    const double *s = row + 5 + tail;
    store.n_shape[slot] = static_cast<int32_t>(s[0]);
    for (int i = 0; i < 9; ++i) store.shape_coef[slot][i] = s[1 + i];
    store.acentric[slot][0] = s[10];
    store.acentric[slot][1] = s[11];
    for (int i = 0; i < 3; ++i) store.theta_coef[slot][i] = s[12 + i];
    for (int i = 0; i < 3; ++i) store.phi_coef[slot][i] = s[15 + i];
    store.zc[slot][0] = s[18];
    store.zc[slot][1] = s[19];
  }
  // Entries past P are not cleared, so readers must stop at n_terms.
  for (int j = 0; j < P; ++j) {
    store.coef[slot][j] = row[3 + j];
    store.t_exp[slot][j] = row[3 + K + j];
    store.d_exp[slot][j] = row[3 + 2 * K + j];
    store.l_exp[slot][j] = row[3 + 3 * K + j];
  }
  // Within each run of K the Gaussian values follow the P ordinary ones.
  for (int j = 0; j < Q; ++j) {
    store.g_coef[slot][j] = row[3 + P + j];
    store.g_t_exp[slot][j] = row[3 + P + j + K];
    store.g_d_exp[slot][j] = row[3 + P + j + 2 * K];
    store.g_delta_pow[slot][j] = row[3 + P + j + 3 * K];
    store.g_tau_pow[slot][j] = row[3 + 4 * K + j];
    store.g_eta[slot][j] = row[3 + 4 * K + Q + j];
    store.g_beta[slot][j] = row[3 + 4 * K + 2 * Q + j];
    store.g_gamma[slot][j] = row[3 + 4 * K + 3 * Q + j];
    store.g_epsilon[slot][j] = row[3 + 4 * K + 4 * Q + j];
  }
}

}  // namespace tvk::helm

using namespace tvk::helm;

extern "C" TPF_helm *InitGlobalTPFHelm(void) { return tvk::InitRecord<TPF_helm, gHelm>(); }

extern "C" int start_h_(void) {
  tvk::StartRecord<TPF_helm, gHelm, FreeTPF_H>();
  return 0;
}

// Returns null when there is no record, where Store would exit.
extern "C" TPF_helm *tpf_get_helm_(void) { return tvk::FindRecord<TPF_helm>(gHelm); }

extern "C" void FreeTPF_H(int, void *record) {
  if (record) ResetStore(*static_cast<TPF_helm *>(record));
}

extern "C" void init_eos_(void) {
  start_h_();
  TPF_helm &store = Store("init_eos_");
  for (int slot = 0; slot < kSlots; ++slot) LoadSlot(store, slot, eos_info[slot]);
}
