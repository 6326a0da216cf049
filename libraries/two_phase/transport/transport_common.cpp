// What the transport models share: the table of core functions, the family
// records of the running system, slot checks, user slots and user terms.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/messages.h"
#include "libraries/two_phase/tpf_services.h"
#include "libraries/two_phase/transport/transport_internal.h"
#include "runtime/parameters/expression.h"
#include "runtime/tables/grid_readers.h"
#include "runtime/tables/other_readers.h"

namespace tvk::transport {

namespace {
// The second string is spelled exactly like the extern "C" initialiser at the end of the file, so
// a rename has to touch both. The same slot object is the template argument for lookup,
// initialisation and start, which is how the three meet on one record.
tvk::PropertySlot gCompMu{"TPF_compmu", "InitGlobalTPFCompmu"};
tvk::PropertySlot gCompLam{"TPF_complam", "InitGlobalTPFComplam"};
tvk::PropertySlot gYoungLam{"TPF_younglam", "InitGlobalTPFYounglam"};
tvk::PropertySlot gSpecLam{"TPF_speclam", "InitGlobalTPFSpeclam"};

// The entries are matched to the fields of CoreFunctions by position. Several neighbours share a
// signature (dpdrho, dpdt, cv, cp), so two of them swapped would still compile and give wrong
// properties.
const CoreFunctions kCoreEntries{
    tpf_fres_,   tpf_z_,        tpf_dpdrho_, tpf_dpdt_,  tpf_cv_,  tpf_cp_,  tpf_mu_,
    tpf_dpdv_2_, tpf_dpdrho_2_, tpf_dpdt_2_, tpf_mu_1p_, tpfmu1p_, tpfmu2p_, tpf_sat1_t_,
};
// A writable copy: replacing an entry through Core() affects every later caller in the process,
// while kCoreEntries keeps the values to restore from.
CoreFunctions gCore = kCoreEntries;

template <class Record, tvk::PropertySlot &family, int (*start)()>
Record &Global() {
  // The record is looked up on each call and not cached here, so the reference belongs to the
  // system running at that moment.
  if (Record *r = tvk::FindRecord<Record>(family)) [[likely]]
    return *r;
  // The result of start is ignored; it has to leave a record that the second lookup finds, because
  // that pointer is dereferenced directly.
  start();
  return *tvk::FindRecord<Record>(family);
}
}  // namespace

CoreFunctions &Core() { return gCore; }
const CoreFunctions &CoreEntries() { return kCoreEntries; }

TPF_compmu &CompMu() { return Global<TPF_compmu, gCompMu, start_comp_mu_>(); }
TPF_complam &CompLam() { return Global<TPF_complam, gCompLam, start_comp_lam_>(); }
TPF_younglam &YoungLam() { return Global<TPF_younglam, gYoungLam, start_younglam_>(); }
TPF_speclam &SpecLam() { return Global<TPF_speclam, gSpecLam, start_speclam_>(); }

void CheckSlot(int slot, int size, const char *entry) {
  // size is a count, not the last index: with 11 slots, 0 to 10 pass while -1 and 11 end the run.
  if (slot >= 0 && slot < size) [[likely]]
    return;
  tvkfprintf(stderr, "%s: slot %d does not exist (0 to %d).\n", entry, slot, size - 1);
  TvkExit(1);
}

// Both bounds are inclusive, and the caller decides what a refusal means. Younglove passes 1 to
// 10, which keeps its built-in slot 0 from being overwritten.
bool CheckUserSlot(int slot, int first, int last, const char *entry) {
  if (slot >= first && slot <= last) return true;
  tvkfprintf(stderr, "%s: slot %d is not a user slot (%d to %d).\n", entry, slot, first, last);
  return false;
}

int AddUserSlot(int32_t &count, int first, int last, const char *message) {
  // With first 1 and last 10, a count of 0 gives slot 1 and a count of 9 gives slot 10. The next
  // candidate, 11, is refused and the count stays at 10.
  const int candidate = count + first;
  if (candidate > last) {
    tvkfprintf(stderr, message, int(count));
    return -1;
  }
  ++count;
  return candidate;
}

int ReadCoefficients(const char *file, int needed, double *out, const char *unreadable,
                     const char *tooFew) {
  // These starting values make an absent file name take the same failure branch as a failed read.
  int count = -1;
  double *values = nullptr;
  if (Given(file)) rtable0d_(file, &count, &values);
  if (count < 0 || !values) {
    // Freeing a null pointer does nothing, so this covers a read that left no array as well as one
    // that did.
    std::free(values);
    tvkfprintf(stderr, "%s", unreadable);
    return -1;
  }
  if (count < needed) {
    std::free(values);
    tvkfprintf(stderr, tooFew, count, file, needed);
    return -1;
  }
  // out is written only after both checks, so a failed read leaves the caller's array untouched.
  std::copy(values, values + needed, out);
  std::free(values);
  return 0;
}

int ReadUserExpression(const char *file, int count, const char *const *names,
                       const char *readFailure, const char *parseFailure) {
  // Room for one character more than a line may hold, its newline and the
  // terminating NUL: a longer line shows as more than the limit.
  std::vector<char> line(kMaxExpressionLine + 3, '\0');
  int size = int(line.size());
  if (tpf_readsingleline(file, line.data(), &size) != 0) {
    if (readFailure) tvkfprintf(stderr, "%s", readFailure);
    return -1;
  }
  // Trailing newline and carriage return characters are stripped before the length test, so a line
  // of exactly 2054 characters passes with either line ending.
  size_t n = std::strlen(line.data());
  while (n && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
  if (n > size_t(kMaxExpressionLine)) {
    tvkfprintf(stderr, "\nThe expression in '%s' is longer than %d characters.\n", file,
               kMaxExpressionLine);
    if (readFailure) tvkfprintf(stderr, "%s", readFailure);
    return -1;
  }
  // The parser never changes the names it is given.
  const int handle = CheckExpression(line.data(), count, const_cast<char **>(names));
  if (handle < 0) {
    // Unlike readFailure, this message is printed without a null test and must be supplied.
    tvkfprintf(stderr, "%s", parseFailure);
    tvkfprintf(stderr, "\nExpression is '%s'.\n", line.data());
    return -1;
  }
  return handle;
}

double EvaluateUserTerm(const TpfUserTerm &term, double *values, const char *entry, int slot) {
  // A callback wins over an expression when a term has both. It gets the address of a copy of the
  // argument, so a change it makes there does not reach the term.
  if (term.callback) {
    int argument = term.argument;
    return term.callback(&argument, values);
  }
  if (term.handle >= 0) return EvaluateExpression(term.handle, values);
  tvkfprintf(stderr,
             "%s: user slot %d has neither an expression nor a callback (its user fluid was "
             "not set up in this run).\n",
             entry, slot);
  TvkExit(1);
}

double LennardJonesViscosity(double T, long double M, double sigma, double epsilon) {
  // epsilon is the well depth over Boltzmann's constant in K, so Tstar is dimensionless: 836 K
  // with 418 K gives 2. Both epsilon and sigma are divisors and must be positive.
  double Tstar = T / epsilon;
  return 0.026692 * std::sqrt(double(M) * T) / (sigma * sigma) / omega3_(&Tstar) * 1e-6;
}

}  // namespace tvk::transport

using namespace tvk::transport;

extern "C" {
TPF_compmu *InitGlobalTPFCompmu(void) { return tvk::InitRecord<TPF_compmu, gCompMu>(); }
TPF_complam *InitGlobalTPFComplam(void) { return tvk::InitRecord<TPF_complam, gCompLam>(); }
TPF_younglam *InitGlobalTPFYounglam(void) { return tvk::InitRecord<TPF_younglam, gYoungLam>(); }
TPF_speclam *InitGlobalTPFSpeclam(void) { return tvk::InitRecord<TPF_speclam, gSpecLam>(); }

void FreeTPF_COMPMU(int code, void *record) { tvk::ResetRecord<TPF_compmu>(code, record); }
void FreeTPF_COMPLAM(int code, void *record) { tvk::ResetRecord<TPF_complam>(code, record); }
void FreeTPF_YOUNGLAM(int code, void *record) { tvk::ResetRecord<TPF_younglam>(code, record); }
void FreeTPF_SPECLAM(int code, void *record) { tvk::ResetRecord<TPF_speclam>(code, record); }

// Passes the family's Free function to StartRecord together with the slot. Global calls this when
// the lookup finds no record.
int start_comp_mu_(void) {
  tvk::StartRecord<TPF_compmu, gCompMu, FreeTPF_COMPMU>();
  return 0;
}
int start_comp_lam_(void) {
  tvk::StartRecord<TPF_complam, gCompLam, FreeTPF_COMPLAM>();
  return 0;
}
int start_younglam_(void) {
  tvk::StartRecord<TPF_younglam, gYoungLam, FreeTPF_YOUNGLAM>();
  return 0;
}
int start_speclam_(void) {
  tvk::StartRecord<TPF_speclam, gSpecLam, FreeTPF_SPECLAM>();
  return 0;
}
}
