// Discontinuity log: per submodel instance, the discontinuities processed
// between two DISC lines of the performance-analyzer log.
#include "runtime/kernel/disclog.h"
#include "runtime/kernel/discontinuity.h"

#include <cstdlib>
#include <cstring>

#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/global_system.h"
#include "runtime/kernel/messages.h"

namespace {
inline DISCLOG *Current() {
  GlobalSystem *s = GetGlobalSystem();
  return s ? s->discLog : nullptr;
}

// Allocates both arrays of a log with room for capacity entries.
void Allocate(DISCLOG *log, int capacity, const char *where) {
  // The old array pointers are overwritten without being freed, so a caller that reuses a log must
  // release them first, as DISCLOG_Init and DISCLOG_Add do.
  log->capacity = capacity;
  log->items = static_cast<DiscLogItem *>(std::calloc(size_t(capacity), sizeof(DiscLogItem)));
  log->sorted = static_cast<DiscLogItem **>(std::calloc(size_t(capacity), sizeof(DiscLogItem *)));
  if (!log->items || !log->sorted) MemoryError(where);
}
}  // namespace

extern "C" DISCLOG *DISCLOG_Create(void) {
  auto *log = static_cast<DISCLOG *>(std::calloc(1, sizeof(DISCLOG)));
  if (!log) MemoryError("DISCLOG_Create");
  return log;
}

// The mode lands in the log of the current system. Without such a log a valid mode is dropped
// silently, while a value other than 0 or 1 ends the program either way.
extern "C" void DISCLOG_SetParam(int mode) {
  if (mode != 0 && mode != 1) {
    tvkfprintf(stderr, "Invalid value for discontinuity logging mode in DISCLOG_SetParam\n");
    TvkExit(1);
  }
  if (DISCLOG *log = Current()) log->active = mode;
}

extern "C" int DISCLOG_IsActive(void) {
  const DISCLOG *log = Current();
  return log ? log->active : 0;
}

extern "C" void DISCLOG_Init(DISCLOG *log, int n) {
  if (!log || !DISCLOG_IsActive()) return;
  std::free(log->items);
  std::free(log->sorted);
  log->items = nullptr;
  log->sorted = nullptr;
  log->count = 0;
  Allocate(log, n > 0 ? n : 20, "DISCLOG_Init");
}

extern "C" DISCLOG *DISCLOG_Clean(DISCLOG *log) {
  if (!log || !log->active) return log;
  // Both clears depend on count and therefore come before it is reset. Storage and capacity stay,
  // so the log can be filled again without a new allocation.
  if (log->items) std::memset(log->items, 0, size_t(log->count) * sizeof(DiscLogItem));
  if (log->sorted) std::memset(log->sorted, 0, size_t(log->count) * sizeof(DiscLogItem *));
  log->count = 0;
  return log;
}

// The old log is freed here, so the caller must replace its pointer with the returned one. Entries
// are copied in sorted order and the pointers are rebuilt, because the old ones refer to the array
// that is about to go.
extern "C" DISCLOG *DISCLOG_IncreaseSize(DISCLOG *log) {
  if (!log) return nullptr;
  auto *grown = static_cast<DISCLOG *>(std::calloc(1, sizeof(DISCLOG)));
  if (!grown) MemoryError("DISCLOG_IncreaseSize");
  Allocate(grown, log->count + 20, "DISCLOG_IncreaseSize");
  for (int i = 0; i < log->count; ++i) {
    grown->items[i] = *log->sorted[i];
    grown->sorted[i] = &grown->items[i];
  }
  grown->count = log->count;
  grown->active = log->active;
  tvk::FreeDisclog(log);
  return grown;
}

extern "C" int DISCLOG_Insert_Adr(DiscLogItem **sorted, int from, int to) {
  // Runs from the top down so that no pointer is overwritten before it has moved. With from 3 and
  // to 1, slot 2 moves to 3 and slot 1 to 2, which leaves slot 1 open. Slot from must lie within
  // the capacity.
  for (int i = from; i > to; --i) sorted[i] = sorted[i - 1];
  return to;
}

extern "C" void DISCLOG_Add(int kind, const char *name, int instance) {
  GlobalSystem *s = GetGlobalSystem();
  if (!s || !s->discLog) return;
  if (kind != TVK_DISC_SUBMODEL && kind != TVK_DISC_INPUT_CHANGE) return;
  char key[TVK_DISCLOG_NAME_SIZE];
  tvk::CopyBounded(key, sizeof key, name);
  DISCLOG *log = s->discLog;

  // Looks for the first entry that sorts after the new one; if there is none, the new one goes at
  // the end. With (a,1) and (b,1) stored, (a,2) gets position 1.
  int at = log->count;
  for (int i = 0; i < log->count; ++i) {
    DiscLogItem *e = log->sorted[i];
    const int c = std::strcmp(e->name, key);
    if (c == 0 && e->instance == instance) {
      // A repeated name and instance only raises the counter; the kind of the first occurrence
      // stays.
      e->count += 1;
      return;
    }
    if (c < 0 || (c == 0 && e->instance < instance)) continue;
    at = i;
    break;
  }

  // Room for the new entry (a log switched on without storage gets some).
  if (log->capacity == 0 || !log->items || !log->sorted) {
    std::free(log->items);
    std::free(log->sorted);
    Allocate(log, 20, "DISCLOG_Add");
  } else if (log->count + 1 >= log->capacity) {
    log = DISCLOG_IncreaseSize(log);
    s->discLog = log;
  }
  DiscLogItem *item = &log->items[log->count];
  item->kind = kind;
  std::memcpy(item->name, key, sizeof(key));
  item->instance = instance;
  item->count = 1;
  DISCLOG_Insert_Adr(log->sorted, log->count, at);
  log->sorted[at] = item;
  log->count += 1;
}

extern "C" void DISCLOG_SaveLastDiscontinuities(void) {
  GlobalSystem *s = GetGlobalSystem();
  if (!s || !s->discLog || !s->discLog->active || !s->discontinuityHandling) return;
  const int count = s->discontinuityHandling->messages.count;
  if (count < 1) return;
  char name[TVK_DISC_INFO_NAME_SIZE] = "";
  int kind = -1;
  int instance = 0;
  // The last position is the newest message. Should kind stay -1, DISCLOG_Add ignores the call.
  GetDiscInfoFromList(count - 1, nullptr, &kind, name, &instance);
  DISCLOG_Add(kind, name, instance);
}

extern "C" void DISCLOG_Finalize(void) {
  GlobalSystem *s = GetGlobalSystem();
  if (!s || !s->discLog) return;
  tvk::FreeDisclog(s->discLog);
  s->discLog = nullptr;
}

namespace tvk {
void CopyBounded(char *dst, size_t size, const char *src) {
  if (!src) src = "";
  size_t n = std::strlen(src);
  // size must be at least 1, since size - 1 is unsigned. A size of 80 keeps up to 79 characters.
  if (n >= size) n = size - 1;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

void FreeDisclog(DISCLOG *log) {
  if (!log) return;
  std::free(log->sorted);
  std::free(log->items);
  std::free(log);
}
}  // namespace tvk
