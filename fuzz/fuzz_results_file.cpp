// Results files: the runner's reader (header, first and last times, final
// values) and the model kernel's reader of the old final values of a
// continuation run or a run from old final values.
#include <cstdlib>

#include "platform/ettelby/com_results_file.h"
#include "fuzz/fuzz_support.h"

namespace {

// The kernel leaves the file to the host, as in a run under the runner: the
// input is only read.
int HostRows(GlobalSystem *, double) { return 1; }

void KernelReads(unsigned runType, bool subset) {
  GlobalSystem *system = fuzzsupport::System(1, 3, 2);
  if (subset)
    fuzzsupport::WriteFile("m_.ssf", "1 first\n0 second\n1 third\n");
  else
    std::remove((fuzzsupport::ScratchDirectory() + "/m_.ssf").c_str());
  system->outputResultsHook = HostRows;
  try {
    ValidateRuntype(runType);
    double start = 0.0;
    system->readFileHook(system, &start, system->states);
  } catch (const tvk::FatalExit &) {
  }
  try {
    system->closeResultsHook(system);
  } catch (const tvk::FatalExit &) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = fuzzsupport::WriteFile("m_.results", data, size);
  COMResultsFile file(path);
  file.setExpectedVariableCount(3);
  if (file.open()) {
    double start = 0.0, end = 0.0;
    file.getStartAndEndTime(start, end);
    for (bool savedOnly : {false, true}) {
      double *values = nullptr;  // malloc'ed by the reader, freed by its caller
      int count = 0;
      file.getFinalValues(&values, &count, savedOnly);
      std::free(values);
    }
  }
  file.close();
  const bool subset = size > 0 && (data[0] & 1);
  KernelReads(TVK_RUN_DYNAMIC | TVK_RUN_CONTINUATION, subset);
  KernelReads(TVK_RUN_DYNAMIC | TVK_RUN_USE_FINAL_VALUES, subset);
  return 0;
}
