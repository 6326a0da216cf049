/*
 * Funnels fatal reports and exit requests from generated code into TvkExit, which gives the hook
 * its chance before throwing.
 */
#include "runtime/kernel/fatal_exit.h"

#include "runtime/kernel/global_system.h"
#include "runtime/kernel/messages.h"

extern "C" void TvkExit(int code) {
  GlobalSystem *system = GetGlobalSystem();
  if (system && system->exitHook) system->exitHook(system, code);
  // No hook, or a hook that returned: the exit still never returns.
  throw tvk::FatalExit{code};
}

// A null pointer exits with code 1.
extern "C" void famexit_(const int *code) { TvkExit(code ? *code : 1); }

// A hook receives even a null text, while the stderr path prints nothing for one.
extern "C" int DisplayMessage(const char *text) {
  GlobalSystem *system = GetGlobalSystem();
  if (system && system->displayMessageHook)
    system->displayMessageHook(system, text);
  else if (text)
    tvkfprintf(stderr, "%s\n", text);
  TvkExit(1);
}

extern "C" void MemoryError(const char *where) {
  tvkfprintf(stderr, "\n\nCould not allocate storage in %s\n", where ? where : "(unknown)");
  tvkfprintf(stderr, "Terminating program\n");
  TvkExit(1);
}
