#include "kernel/disclog.h"

#include <cstdlib>

#include "kernel/fatal_exit.h"

extern "C" DISCLOG *DISCLOG_Create(void) {
  auto *log = static_cast<DISCLOG *>(std::calloc(1, sizeof(DISCLOG)));
  if (!log) MemoryError("DISCLOG_Create");
  return log;
}

namespace tvk {
void FreeDisclog(DISCLOG *log) {
  if (!log) return;
  std::free(log->sorted);
  std::free(log->items);
  std::free(log);
}
}  // namespace tvk
