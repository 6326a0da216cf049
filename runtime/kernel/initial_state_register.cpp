/*
 * Collects labelled states, set requests and callback requests, then writes the requested values
 * into a state vector and ends the run if the outcome breaks a rule. The three kinds may arrive in
 * any order, since each is simply appended to the register that getIsreg creates on first use.
 * OverloadStatesWithRegister matches the labels, notes in an Outcome which request reached which
 * state and variable, and passes that to ApplyCallbacks and then ReviewChanges. Later additions do
 * not affect a finished call. The register is freed at the end of the run, so the next run has to
 * fill it again.
 */
#include "runtime/kernel/initial_state_register_types.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/kernel/atend.h"
#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/global_system.h"
#include "runtime/kernel/messages.h"
#include "runtime/kernel/multimap.h"
#include "runtime/kernel/property_slot.h"

namespace {
tvk::PropertySlot registerSlot{"INITIAL_STATE_REGISTER", "initregister"};

constexpr const char *kRule = "==================================\n";

// A multimap released when it goes out of scope.
struct Multimap {
  MultimapIntInt m;
  Multimap() { initMultimapIntInt(&m); }
  ~Multimap() { clearMultimapIntInt(&m); }
  Multimap(const Multimap &) = delete;
  Multimap &operator=(const Multimap &) = delete;

  // The count comes first because findMultimapIntInt fills a buffer supplied here; a key without
  // entries gives an empty vector.
  std::vector<int> Find(int key) {
    std::vector<int> values(size_t(countMultimapIntInt(&m, key)));
    int n = 0;
    findMultimapIntInt(&m, key, &n, values.data());
    return values;
  }
  int Count(int key) { return countMultimapIntInt(&m, key); }
  void Insert(int key, int value) { insertMultimapIntInt(&m, key, value); }
  // Keeps a pair unique. If two variables with the same label sit on state 3, request 0 reaches
  // that state twice, but the state must list it once, or the review would take it for two
  // competing requests.
  void InsertOnce(int key, int value) {
    for (int v : Find(key))
      if (v == value) return;
    Insert(key, value);
  }
  std::vector<int> Keys() {
    std::vector<int> keys(size_t(keySizeMultimapIntInt(&m)));
    int n = 0;
    keyMultimapIntInt(&m, &n, keys.data());
    return keys;
  }
};

// The result is still null when no current system is set, so callers that need a system check for
// it.
GlobalSystem *Resolve(GlobalSystem *system) { return system ? system : GetGlobalSystem(); }

// Looks the register up for OverloadStatesWithRegister, which has nothing to do when the result is
// null.
InitialStateRegister *Existing(GlobalSystem *system) {
  return tvk::FindRecord<InitialStateRegister>(registerSlot, system);
}

// Runs an addition; an allocation failure is reported as such.
template <class F>
void Guarded(const char *where, F &&f) {
  // The failure is only noted inside the handler, so MemoryError runs after the exception object
  // is gone. Exceptions other than bad_alloc pass through.
  bool failed = false;
  try {
    f();
  } catch (const std::bad_alloc &) {
    failed = true;
  }
  if (failed) MemoryError(where);
}

// The search spans numUnknowns entries, so implicit variables can be declared as well as
// differential states.
int StateIndexOf(GlobalSystem *system, const double *address) {
  return GetIndex(system->states, system->numUnknowns, address);
}

void FreeRegisterAtEnd(int, int) { freeRegister(); }

void FreePointerAtEnd(int, void *p) { std::free(p); }

void freePointerAtEnd(void *p) { TvkInstallAtEndPtr(FreePointerAtEnd, p); }

void PrintEntry(const std::string &label, double value, const std::string &text) {
  tvkfprintf(stdout, "[%s] = %lf   %s\n", label.c_str(), value, text.c_str());
}

// What the application of the requests did, for the review.
struct Outcome {
  // Values from before the first request is applied, with 0.0 for a variable that has no state.
  std::vector<double> oldValues;  // per declared variable
  Multimap stateToRequest;
  Multimap requestToVariable;
};

// Returns the number of problems and prints only when mode bit 0 is set, so the same outcome can
// be reviewed silently first and printed afterwards. The counting must therefore not depend on
// print.
int ReviewChanges(const InitialStateRegister &reg, const double *states, Outcome &outcome,
                  int mode) {
  const bool print = (mode & 1) != 0;
  const SVRegister &sv = reg.svreg;
  const OWRegister &ow = reg.owreg;
  int problems = 0;

  // 1. States that received requests.
  bool header = false;
  for (int s : outcome.stateToRequest.Keys()) {
    if (print && !header) {
      tvkfprintf(stdout, "%s", kRule);
      tvkfprintf(stdout, "succesfully applied set requests\n");
      tvkfprintf(stdout, "original initial values visible in Tavrik\n");
      tvkfprintf(stdout, "->\n");
      tvkfprintf(stdout, "have been replaced with new initial values\n");
      tvkfprintf(stdout, "[LABEL] = value   freeText\n");
    }
    header = true;
    const std::vector<int> requests = outcome.stateToRequest.Find(s);
    const bool multiple = requests.size() > 1;
    if (multiple) {
      bool atMostOnce = false;
      // The rule belongs to the declared variables, and several of them may share the state, so
      // one variable with the flag is enough.
      for (int v = 0; v < sv.count; ++v)
        if (sv.stateIndex[v] == s && registerReadAtMostOnce(sv.flags[v])) atMostOnce = true;
      if (atMostOnce) {
        ++problems;
        if (print) tvkfprintf(stdout, "xxxxxx erroneous multiple affectations xxxxxx\n");
      }
    } else if (print) {
      tvkfprintf(stdout, "----------------------------------\n");
    }
    if (print) {
      for (int v = 0; v < sv.count; ++v)
        if (sv.stateIndex[v] == s) PrintEntry(sv.label[v], outcome.oldValues[v], sv.text[v]);
      tvkfprintf(stdout, "->\n");
      for (int r : requests) PrintEntry(ow.label[r], ow.value[r], ow.text[r]);
    }
    // More than one request on a state is a problem even without the flag. Two requests on one
    // state count 1, or 2 if a variable there is marked read-at-most-once.
    if (multiple) {
      if (print) tvkfprintf(stdout, "final value %lf\n", states[s]);
      ++problems;
    }
  }
  if (print && header) tvkfprintf(stdout, "%s", kRule);

  // 2. Requests against their multiplicity rules.
  for (int r = 0; r < ow.count; ++r) {
    // Targets are declared variables, not states: a label declared twice gives a request two
    // targets even if both variables name the same state.
    const std::vector<int> targets = outcome.requestToVariable.Find(r);
    if (targets.size() >= 2 && registerReadAtMostOnce(ow.flags[r])) {
      ++problems;
      if (print) {
        tvkfprintf(stdout, "multiple targets matched (error)\n");
        PrintEntry(ow.label[r], ow.value[r], ow.text[r]);
        for (int v : targets) tvkfprintf(stdout, "%s\n", sv.text[v].c_str());
      }
    } else if (targets.empty() && registerReadAtLeastOnce(ow.flags[r])) {
      ++problems;
      if (print) {
        tvkfprintf(stdout, "no target found (error)\n");
        PrintEntry(ow.label[r], ow.value[r], ow.text[r]);
      }
    }
  }

  // 3. Declared variables nobody asked for (normal).
  if (print) {
    bool listed = false;
    for (int v = 0; v < sv.count; ++v) {
      const int s = sv.stateIndex[v];
      // The test is by state, so a variable is left out here if its state was set through another
      // label. Variables without a state are listed, with the old value 0.0.
      if (s >= 0 && outcome.stateToRequest.Count(s) > 0) continue;
      if (!listed) {
        tvkfprintf(stdout, "%s", kRule);
        tvkfprintf(stdout, "registered variables that were not the target\n");
        tvkfprintf(stdout, "of a set request (this is probably normal)\n");
        listed = true;
      }
      PrintEntry(sv.label[v], outcome.oldValues[v], sv.text[v]);
    }
    if (listed) tvkfprintf(stdout, "%s", kRule);
  }

  if (print && problems > 0) {
    tvkfprintf(stderr, "problems were found while overwriting some initial states,\n");
    tvkfprintf(stderr, "see log window for details.\n");
  }
  return problems;
}

// Calls a callback at most once, however many of its labels were changed. A label counts as
// changed when a request with that label reached at least one variable; a request without a target
// triggers nothing.
void ApplyCallbacks(const InitialStateRegister &reg, const double *states, Outcome &outcome) {
  const CBRegister &cb = reg.cbreg;
  const OWRegister &ow = reg.owreg;
  for (int c = 0; c < cb.count; ++c) {
    bool wanted = false;
    for (const std::string &label : cb.labels[c]) {
      for (int r = 0; r < ow.count && !wanted; ++r)
        wanted = ow.label[r] == label && outcome.requestToVariable.Count(r) > 0;
      if (wanted) break;
    }
    if (!wanted || !cb.callback[c]) continue;
    std::vector<double> values;
    Guarded("callback application", [&] {
      // A state address that was not found still yields a 0.0, so the values keep the positions of
      // the list given at registration. The vector is a fresh copy, and writing to it leaves the
      // states alone.
      for (int index : cb.stateIndexes[c]) values.push_back(index >= 0 ? states[index] : 0.0);
    });
    const std::vector<int> &a = cb.arguments[c];
    cb.callback[c](a[0], a[1], a[2], a[3], a[4], a[5], values.data());
  }
}
}  // namespace

extern "C" int registerSetReadAtMostOnce(int w) { return w | 1; }
extern "C" int registerClearReadAtMostOnce(int w) { return w & ~1; }
extern "C" int registerReadAtMostOnce(int w) { return w & 1; }
extern "C" int registerSetReadAtLeastOnce(int w) { return w | 2; }
extern "C" int registerClearReadAtLeastOnce(int w) { return w & ~2; }
// Shifted down so that the result is 0 or 1: flags 3 gives 1, flags 1 gives 0.
extern "C" int registerReadAtLeastOnce(int w) { return (w >> 1) & 1; }

// Null text is copied as an empty string. With freeAtEnd equal to 1 the end of the run frees the
// copy, so the caller must not free it too.
extern "C" char *getCopyOfString(const char *text, int freeAtEnd) {
  if (!text) text = "";
  const size_t n = std::strlen(text) + 1;
  char *copy = static_cast<char *>(std::malloc(n));
  if (!copy) MemoryError("getCopyOfString");
  std::memcpy(copy, text, n);
  if (freeAtEnd == 1) freePointerAtEnd(copy);
  return copy;
}

// Does not store the new register; getIsreg puts it in the slot. The end-of-run clear is installed
// with each creation, so a register created in a later run is cleared as well.
extern "C" InitialStateRegister *InitRegister(void) {
  InitialStateRegister *reg = new (std::nothrow) InitialStateRegister;
  if (!reg) MemoryError(registerSlot.allocWhere);
  TvkInstallAtEnd(FreeRegisterAtEnd, 0);
  return reg;
}

// Pointers obtained from getIsreg, getSvreg, getOwreg or getCbreg are invalid after this.
extern "C" void freeRegister(void) { delete tvk::TakeRecord<InitialStateRegister>(registerSlot); }

extern "C" InitialStateRegister *getIsreg(GlobalSystem *system) {
  system = Resolve(system);
  if (!system) return nullptr;
  void **cell = tvk::SlotCell(registerSlot, system);
  if (!cell) return nullptr;
  if (!*cell) *cell = InitRegister();
  return static_cast<InitialStateRegister *>(*cell);
}

extern "C" SVRegister *getSvreg(GlobalSystem *system) {
  InitialStateRegister *reg = getIsreg(system);
  return reg ? &reg->svreg : nullptr;
}

extern "C" OWRegister *getOwreg(GlobalSystem *system) {
  InitialStateRegister *reg = getIsreg(system);
  return reg ? &reg->owreg : nullptr;
}

extern "C" CBRegister *getCbreg(GlobalSystem *system) {
  InitialStateRegister *reg = getIsreg(system);
  return reg ? &reg->cbreg : nullptr;
}

// Appends one element to each parallel array and raises count last, so an index below count is
// valid in all of them. An array added to the struct must grow here too.
extern "C" void growSVRegister(SVRegister *p) {
  Guarded("Register", [&] {
    p->label.emplace_back();
    p->stateIndex.push_back(-1);
    p->flags.push_back(0);
    p->text.emplace_back();
  });
  p->count += 1;
}

extern "C" void growOWRegister(OWRegister *p) {
  Guarded("Register", [&] {
    p->label.emplace_back();
    p->value.push_back(0.0);
    p->flags.push_back(0);
    p->text.emplace_back();
  });
  p->count += 1;
}

extern "C" void growCBRegister(CBRegister *p) {
  Guarded("callback registration", [&] {
    p->labels.emplace_back();
    p->callback.push_back(nullptr);
    // ApplyCallbacks reads six arguments by position, so the vector has its full length from the
    // start.
    p->arguments.emplace_back(6, 0);
    p->stateIndexes.emplace_back();
    p->text.emplace_back();
  });
  p->count += 1;
}

// Stores the index of the state, not its address, so system->states must already exist and state
// must point into it. Any other address is kept as -1, and such a variable never receives a value.
extern "C" void declareRegisterVariable(GlobalSystem *system, const char *label, double *state,
                                        int flags, const char *text) {
  system = Resolve(system);
  SVRegister *sv = getSvreg(system);
  if (!sv) return;
  growSVRegister(sv);
  const size_t i = size_t(sv->count - 1);
  Guarded("register", [&] {
    sv->label[i] = label ? label : "";
    sv->text[i] = text ? text : "";
  });
  sv->stateIndex[i] = StateIndexOf(system, state);
  sv->flags[i] = flags;
}

// Only records the request. Whether the label exists is found out when the requests are applied,
// so a request may precede the declaration it targets.
extern "C" void setRegisterValue(GlobalSystem *system, const char *label, double value, int flags,
                                 const char *text) {
  OWRegister *ow = getOwreg(system);
  if (!ow) return;
  growOWRegister(ow);
  const size_t i = size_t(ow->count - 1);
  Guarded("register", [&] {
    ow->label[i] = label ? label : "";
    ow->text[i] = text ? text : "";
  });
  ow->value[i] = value;
  ow->flags[i] = flags;
}

extern "C" void requestCallbackAfterChanges(GlobalSystem *system, const char **labels,
                                            RegisterCallback callback, int a1, int a2, int a3,
                                            int a4, int a5, int a6, double **states,
                                            const char *text) {
  system = Resolve(system);
  CBRegister *cb = getCbreg(system);
  if (!cb) return;
  growCBRegister(cb);
  const size_t i = size_t(cb->count - 1);
  Guarded("callback registration", [&] {
    for (const char **l = labels; l && *l; ++l) cb->labels[i].emplace_back(*l);
    // Unknown addresses are stored as -1 instead of being dropped, which keeps the later values in
    // step with this list.
    for (double **s = states; s && *s; ++s) cb->stateIndexes[i].push_back(StateIndexOf(system, *s));
    cb->text[i] = text ? text : "";
  });
  cb->callback[i] = callback;
  cb->arguments[i] = {a1, a2, a3, a4, a5, a6};
}

extern "C" void OverloadStatesWithRegister(GlobalSystem *system, double *states, int mode) {
  system = Resolve(system);
  const InitialStateRegister *reg = Existing(system);
  if (!reg) return;
  const SVRegister &sv = reg->svreg;
  const OWRegister &ow = reg->owreg;

  Outcome outcome;
  int problems = 0;
  {
    Guarded("register", [&] {
      // Taken before the loop below overwrites anything; the report shows these values as the
      // originals.
      outcome.oldValues.resize(size_t(sv.count));
      for (int v = 0; v < sv.count; ++v)
        outcome.oldValues[size_t(v)] = sv.stateIndex[v] >= 0 ? states[sv.stateIndex[v]] : 0.0;
    });
    // Requests run in order of registration, so the last one wins. With requests 0 (label x, 1.0)
    // and 1 (label x, 2.0) and x on state 3, states[3] ends as 2.0, state 3 lists requests 0 and
    // 1, and the review counts a problem.
    for (int r = 0; r < ow.count; ++r)
      for (int v = 0; v < sv.count; ++v) {
        const int s = sv.stateIndex[v];
        if (s < 0 || sv.label[v] != ow.label[r]) continue;
        states[s] = ow.value[r];
        outcome.stateToRequest.InsertOnce(s, r);
        outcome.requestToVariable.Insert(r, v);
      }
    ApplyCallbacks(*reg, states, outcome);
    problems = ReviewChanges(*reg, states, outcome, mode);
    // The first review was silent, so the report is printed now, before the run ends, and appears
    // once.
    if (problems > 0 && (mode & 1) == 0) ReviewChanges(*reg, states, outcome, mode | 1);
  }
  if (problems > 0) {
    tvkfprintf(stderr, "Error encountered while processing set value requests.\n");
    tvkfprintf(stderr, "Terminating.\n");
    TvkExit(1);
  }
}
