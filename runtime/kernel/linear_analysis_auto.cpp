#include "kernel/linear_analysis_auto.h"

#include <cstdlib>

#include "kernel/fatal_exit.h"

extern "C" ALA_STUDY *new_ALA_STUDY(void) {
  auto *s = static_cast<ALA_STUDY *>(std::calloc(1, sizeof(ALA_STUDY)));
  if (!s) MemoryError("new_ALA_STUDY");
  return s;
}

namespace tvk {
void FreeAlaStudy(ALA_STUDY *study) { std::free(study); }
}  // namespace tvk
