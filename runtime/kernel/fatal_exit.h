// Fatal exit of a model library and the two standard fatal reports.
//
// TvkExit never returns: it hands the code to the current system's exit hook
// (installed by the model template) and, when there is no hook or the hook
// returns, throws tvk::FatalExit. Every exported function of a model library
// catches that exception and turns it into its result code; no exception may
// cross an export or a C callback.
#pragma once

namespace tvk {
// Thrown by TvkExit. Deliberately not derived from std::exception so that
// generic catch (std::exception&) handlers do not swallow a fatal exit.
struct FatalExit {
  int code;
};
}  // namespace tvk

extern "C" {
[[noreturn]] void TvkExit(int code);
// For generated code: TvkExit(*code).
[[noreturn]] void famexit_(const int *code);
// Fatal report of a text: hands it to the display-message hook when one is
// installed (none is in this system), otherwise prints "text\n" on standard
// error; then exits with code 1. Never returns.
[[noreturn]] int DisplayMessage(const char *text);
// "Could not allocate storage in <where>", then TvkExit(1).
[[noreturn]] void MemoryError(const char *where);
}
