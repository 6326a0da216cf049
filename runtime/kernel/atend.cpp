/*
 * Keeps, for each system, the functions and value resets to carry out when a run ends, the
 * functions to call at intervals during it, and the callbacks for unloading the model. They live
 * in one registry in the system's data store, created by the first registration. TvkCallAtEnd
 * consumes the end functions and resets, so they must be registered again for the next run. The
 * unload callbacks stay until TvkSignalModelUnload, which calls them and frees the registry. Most
 * entry points work on the current system and do nothing when there is none.
 */
#include "runtime/kernel/atend.h"

#include <cstdlib>
#include <ctime>

#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/global_system.h"
#include "runtime/kernel/messages.h"

namespace {
// Lookup, creation and clearing must use this same key, or a registry would be lost or left behind
// after it is freed.
const char *const kStoreName = "TVK_Install_At_End";
// Items added each time a vector is full: the 1st push allocates 50 places, the 51st enlarges them
// to 100.
const int kGrowth = 50;

long SystemClock() { return long(std::time(nullptr)); }
tvk::HeartbeatClock g_clock = SystemClock;

// The four registry vectors share one shape: size, capacity, items.
template <typename Vector, typename Item>
Vector *VectorNew(const char *where) {
  // Zeroed memory is a valid empty vector: size and capacity are 0 and items is null, which
  // realloc accepts on the first push.
  auto *v = static_cast<Vector *>(std::calloc(1, sizeof(Vector)));
  if (!v) MemoryError(where);
  return v;
}

// Growing may move the array, so a pointer or reference into items does not survive a push. Items
// are moved as raw bytes and must therefore be plain data.
template <typename Vector, typename Item>
void VectorPushBack(Vector *v, const Item &item, const char *where) {
  if (v->size == v->capacity) {
    void *grown = std::realloc(v->items, sizeof(Item) * size_t(v->capacity + kGrowth));
    if (!grown) MemoryError(where);
    v->items = static_cast<Item *>(grown);
    v->capacity += kGrowth;
  }
  v->items[v->size++] = item;
}

template <typename Vector>
void VectorDelete(Vector *v) {
  // Null is accepted because a registry creates each vector only when something of its kind is
  // registered.
  if (!v) return;
  std::free(v->items);
  std::free(v);
}

AtEndRegistry *FindRegistry(GlobalSystem *system) {
  return static_cast<AtEndRegistry *>(TvkGetDataStore(system, kStoreName, 0));
}

AtEndRegistry *Registry(GlobalSystem *system) {
  AtEndRegistry *r = FindRegistry(system);
  if (!r) {
    // Zeroing leaves the vectors null and the heartbeat fields 0, which the code here reads as
    // "nothing registered" and "no beat yet".
    r = static_cast<AtEndRegistry *>(std::calloc(1, sizeof(AtEndRegistry)));
    if (!r) MemoryError("TvkInstallAtEnd");
    TvkNewDataStore(system, kStoreName, 0, r);
  }
  return r;
}

// Calls none of the registered functions. The caller must also clear the data store entry, which
// would otherwise still point at the freed registry.
void FreeRegistry(AtEndRegistry *r) {
  VectorDelete(r->heartbeatFunctions);
  VectorDelete(r->atEndFunctions);
  VectorDelete(r->intResets);
  VectorDelete(r->doubleResets);
  VectorDelete(r->unloadCallbacks);
  std::free(r);
}
}  // namespace

namespace tvk {
void FreeAtEndRegistry(GlobalSystem *system) {
  if (!system) return;
  if (AtEndRegistry *r = FindRegistry(system)) {
    FreeRegistry(r);
    TvkSetDataStore(system, kStoreName, 0, nullptr);
  }
}

// A null clock restores the system clock.
void SetHeartbeatClock(HeartbeatClock clock) { g_clock = clock ? clock : SystemClock; }
}  // namespace tvk

extern "C" int TvkInstallAtEndIntOrPtr(GlobalSystem *system, int kind, void (*function)(void),
                                       int intArgument, void *pointerArgument) {
  if (!system) return 0;
  AtEndRegistry *r = Registry(system);
  if (!r->atEndFunctions)
    r->atEndFunctions = VectorNew<VectorOfFuncInfo, FuncInfo>("TvkInstallAtEnd");
  // A null function is not stored, though the registry and its vector have been created by now.
  if (!function) return 0;
  FuncInfo info{kind, function, intArgument, pointerArgument};
  VectorPushBack(r->atEndFunctions, info, "TvkInstallAtEnd");
  return 0;
}

extern "C" int TvkInstallAtEnd(TvkAtEndIntFunction function, int argument) {
  return TvkInstallAtEndEx(GetGlobalSystem(), function, argument);
}

extern "C" int TvkInstallAtEndEx(GlobalSystem *system, TvkAtEndIntFunction function, int argument) {
  // The cast is only for storage. Kind 0 tells TvkCallAtEnd to cast back to the int signature
  // before the call; a kind that does not match the function would call it through the wrong type.
  return TvkInstallAtEndIntOrPtr(system, 0, reinterpret_cast<void (*)(void)>(function), argument,
                                 nullptr);
}

extern "C" int TvkInstallAtEndPtr(TvkAtEndPtrFunction function, void *argument) {
  return TvkInstallAtEndPtrEx(GetGlobalSystem(), function, argument);
}

extern "C" int TvkInstallAtEndPtrEx(GlobalSystem *system, TvkAtEndPtrFunction function,
                                    void *argument) {
  return TvkInstallAtEndIntOrPtr(system, 1, reinterpret_cast<void (*)(void)>(function), 0,
                                 argument);
}

// Stores the given value, not what the address holds now. The address must stay valid until
// TvkCallAtEnd writes to it. Resets are applied newest first, so the oldest registration for an
// address wins: registering 1 and then 2 leaves 1.
extern "C" int TvkResetIntAtEnd(int *address, int value) {
  GlobalSystem *system = GetGlobalSystem();
  if (!system) return 0;
  AtEndRegistry *r = Registry(system);
  if (!r->intResets) r->intResets = VectorNew<VectorOfIntInfo, IntInfo>("TvkResetIntAtEnd");
  VectorPushBack(r->intResets, IntInfo{address, value}, "TvkResetIntAtEnd");
  return 0;
}

extern "C" int TvkResetDblAtEnd(double *address, double value) {
  GlobalSystem *system = GetGlobalSystem();
  if (!system) return 0;
  AtEndRegistry *r = Registry(system);
  if (!r->doubleResets)
    r->doubleResets = VectorNew<VectorOfDoubleInfo, DoubleInfo>("TvkResetDblAtEnd");
  VectorPushBack(r->doubleResets, DoubleInfo{address, value}, "TvkResetDblAtEnd");
  return 0;
}

extern "C" int TvkInstallAtHeartbeat(TvkAtEndIntFunction function, int argument) {
  GlobalSystem *system = GetGlobalSystem();
  if (!system) return 0;
  AtEndRegistry *r = Registry(system);
  if (!r->heartbeatFunctions)
    r->heartbeatFunctions = VectorNew<VectorOfFuncInfo, FuncInfo>("TvkInstallAtHeartbeat");
  FuncInfo info{0, reinterpret_cast<void (*)(void)>(function), argument, nullptr};
  VectorPushBack(r->heartbeatFunctions, info, "TvkInstallAtHeartbeat");
  return 0;
}

// The returned vector still belongs to the registry and is freed with it, so the caller must not
// free it or use it after the unload.
extern "C" VectorOfCallbackFunc *TvkInstallOnModelUnload(TvkUnloadCallback function) {
  GlobalSystem *system = GetGlobalSystem();
  if (!system) return nullptr;
  AtEndRegistry *r = Registry(system);
  if (!r->unloadCallbacks)
    r->unloadCallbacks =
        VectorNew<VectorOfCallbackFunc, TvkUnloadCallback>("TvkInstallOnModelUnload");
  VectorPushBack(r->unloadCallbacks, function, "TvkInstallOnModelUnload");
  return r->unloadCallbacks;
}

extern "C" int TvkCallAtEnd(int code) {
  GlobalSystem *system = GetGlobalSystem();
  if (!system) return 0;
  AtEndRegistry *r = FindRegistry(system);
  if (!r) return 0;
  if (VectorOfFuncInfo *functions = r->atEndFunctions) {
    // Functions registered while this runs go into a new vector that is
    // discarded afterwards.
    r->atEndFunctions = nullptr;
    struct Release {  // also when an at-end function ends the run
      VectorOfFuncInfo *v;
      ~Release() { VectorDelete(v); }
    } release{functions};
    // Newest first, so a function runs before those registered ahead of it. The vector is detached
    // from the registry, so registrations made by these functions cannot move the items being
    // read.
    for (int i = functions->size - 1; i >= 0; --i) {
      const FuncInfo &f = functions->items[i];
      if (f.kind == 0)
        reinterpret_cast<TvkAtEndIntFunction>(f.function)(code, f.intArgument);
      else if (f.kind == 1)
        reinterpret_cast<TvkAtEndPtrFunction>(f.function)(code, f.pointerArgument);
      else
        tvkfprintf(stderr, "Internal error in TvkcallAtEnd, unknown signature, function ignored.");
    }
    VectorDelete(r->atEndFunctions);
    r->atEndFunctions = nullptr;
  }
  // The resets follow the functions, so they override what those wrote to the same variables, and
  // resets that the functions registered are applied too.
  if (VectorOfIntInfo *ints = r->intResets) {
    for (int i = ints->size - 1; i >= 0; --i) *ints->items[i].address = ints->items[i].value;
    VectorDelete(ints);
    r->intResets = nullptr;
  }
  if (VectorOfDoubleInfo *doubles = r->doubleResets) {
    for (int i = doubles->size - 1; i >= 0; --i)
      *doubles->items[i].address = doubles->items[i].value;
    VectorDelete(doubles);
    r->doubleResets = nullptr;
  }
  return 0;
}

// Has the at-end signature because TvkCallAtHeartbeat registers it as an at-end function; both
// arguments are unused. Heartbeat functions therefore last for one run.
extern "C" void resetLastHeartBeat(int, int) {
  GlobalSystem *system = GetGlobalSystem();
  AtEndRegistry *r = system ? FindRegistry(system) : nullptr;
  if (!r) return;
  VectorDelete(r->heartbeatFunctions);
  r->heartbeatFunctions = nullptr;
  r->heartbeatResetInstalled = 0;
  r->lastHeartbeat = 0;
}

extern "C" double TvkCallAtHeartbeat(void) {
  GlobalSystem *system = GetGlobalSystem();
  AtEndRegistry *r = system ? FindRegistry(system) : nullptr;
  if (!r) return 0.0;
  const long now = g_clock();
  // The flag keeps the reset from being registered at every call. The reset clears it, so the next
  // run registers it again.
  if (!r->heartbeatResetInstalled) {
    TvkInstallAtEnd(resetLastHeartBeat, 0);
    r->heartbeatResetInstalled = 1;
  }
  double elapsed = 0.0;
  if (r->lastHeartbeat != 0) elapsed = double(now - r->lastHeartbeat);
  // The first call beats at once, later ones only after more than 600 seconds. After a beat at
  // 1000, a call at 1600 returns 600 and calls nothing; one at 1601 beats and returns 0.
  if (elapsed > 600.0 || r->lastHeartbeat == 0) {
    if (VectorOfFuncInfo *beats = r->heartbeatFunctions) {
      for (int i = 0; i < beats->size; ++i)
        reinterpret_cast<TvkAtEndIntFunction>(beats->items[i].function)(
            0, beats->items[i].intArgument);
      // The clock is read again so that time spent in the functions does not count towards the
      // next interval. With no functions registered, the last beat stays 0 and this call keeps
      // returning 0.
      r->lastHeartbeat = int(g_clock());
    }
    elapsed = 0.0;
  }
  return elapsed;
}

extern "C" void TvkSignalModelUnload(void) {
  GlobalSystem *system = GetGlobalSystem();
  AtEndRegistry *r = system ? FindRegistry(system) : nullptr;
  if (!r) return;
  if (VectorOfCallbackFunc *callbacks = r->unloadCallbacks) {
    // Oldest first, unlike the at-end functions. The size is read at each step, so a callback
    // registered by another one is called as well.
    for (int i = 0; i < callbacks->size; ++i) callbacks->items[i]();
  }
  FreeRegistry(r);
  // Clears the entry so that a later lookup does not find the freed registry.
  TvkSetDataStore(system, kStoreName, 0, nullptr);
}
