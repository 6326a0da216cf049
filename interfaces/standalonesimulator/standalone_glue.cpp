// Runner glue of the model template: the print hook that hands every text to
// the runner by channel, the forwarder of the results rows, and the request
// by which the kernel's slave launchers ask the runner to read a pipe. The
// runner's code that these call can leave the upper vector state in use, so
// it is cleared again when they return (see runtime/kernel/vector_state.h).
#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "interfaces/standalonesimulator/callback_records.h"
#include "runtime/kernel/kernel.h"
#include "runtime/kernel/vector_state.h"
#include "template/model_exports.h"
#include "template/template_internal.h"

namespace {

ChannelsRedirector *g_channels = nullptr;
ProviderHook *g_provider = nullptr;
// Grows only; one formatting pass per message once it is large enough.
std::vector<char> g_text;
// One results row: the time and every variable.
std::vector<double> g_row;

constexpr char kPipeStore[] = "Activate_Pipe_Reading_Thread";

}  // namespace

extern "C" int tvkredirectfprintf(FILE *stream, const char *format, va_list args) {
  ChannelsRedirector *record = g_channels;
  if (!record) return 0;
  if (stream != stdout && stream != stderr) return std::vfprintf(stream, format, args);
  size_t capacity = g_text.size();
  int length = 0;
  for (;;) {
    va_list pass;
    va_copy(pass, args);
    length = std::vsnprintf(capacity ? g_text.data() : nullptr, capacity, format, pass);
    va_end(pass);
    // A negative length is an encoding error of the formatter here; growing
    // would not help.
    if (length < 0) return length;
    if (size_t(length) < capacity) break;
    const size_t wanted = std::max(2 * capacity + 1, size_t(length) + 1);
    try {
      g_text.resize(wanted);
    } catch (const std::bad_alloc &) {
      // The buffer cannot grow: hand on what fits (it is terminated).
      if (capacity == 0) return 0;
      break;
    }
    capacity = wanted;
  }
  if (record->print) {
    record->print(record, stream == stdout ? 1 : 2, g_text.data());
    tvk::ClearUpperVectorState();
  }
  return length;
}

extern "C" int activatePipeReadingThread(intptr_t handle, int channel) {
  ChannelsRedirector *record = g_channels;
  if (!record || !record->activatePipe) return 0;
  const int result = record->activatePipe(record, handle, channel);
  tvk::ClearUpperVectorState();
  return result;
}

extern "C" int OutputResultsStandaloneSimulator(GlobalSystem *system, double time) {
  const size_t count = 1 + size_t(system->numVariables);
  if (g_row.size() < count) g_row.resize(count);
  g_row[0] = time;
  std::copy(system->variables, system->variables + system->numVariables, g_row.begin() + 1);
  const bool quietPhase = staborcs_() != 0;
  if (!quietPhase && g_provider && g_provider->results) {
    g_provider->results(g_provider, g_row.data(), int(count));
    tvk::ClearUpperVectorState();
  }
  if (system->runParams->monitorMode != 2 && tvk::tmpl::PrintsTimeLine())
    tvkfprintf(stdout, "Time = %g\n", time);
  return 1;
}

namespace tvk::tmpl {
void AttachRunnerGlue(GlobalSystem *system) {
  g_row.resize(1 + size_t(system->numVariables));
  if (g_provider) system->outputResultsHook = OutputResultsStandaloneSimulator;
}
}  // namespace tvk::tmpl

TVK_EXPORT void _setChannelsRedirector(ChannelsRedirector *record) {
  g_channels = record;
  tvkInstallFprintf(tvkredirectfprintf);
  try {
    GlobalSystem *system = tvk::tmpl::EnsureSystem();
    TvkNewDataStore(system, kPipeStore, 0, reinterpret_cast<void *>(&activatePipeReadingThread));
  } catch (...) {
    // A failed creation has printed its message; the next set-up call tries
    // again.
  }
}

TVK_EXPORT void _setProviderHookC(ProviderHook *record) {
  g_provider = record;
  if (!record) return;
  try {
    GlobalSystem *system = tvk::tmpl::EnsureSystem();
    system->outputResultsHook = OutputResultsStandaloneSimulator;
  } catch (...) {
  }
}
