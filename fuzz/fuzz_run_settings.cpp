// Run-settings and other side files of the model: the runner's reader of
// the run settings (.sim) and the model kernel's readers of the run
// settings, the locked states (.lock), the save flags (.ssf) and the
// linear-analysis requests (.la). The first byte chooses the file; the rest
// is its content.
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "runtime/kernel/linear_analysis.h"
#include "platform/korvash/read_sim_parameters.h"

namespace {

int HostRows(GlobalSystem *, double) { return 1; }

void RunSettings(const std::string &text) {
  korvash::SimFileValues values;
  std::string error;
  std::size_t end = 0;
  if (korvash::parseSimText(text, values, &error, &end)) {
    SIM_PARAMS params;
    SIM_OPTIONS options;
    korvash::mapSimValues(values, params, options);
  }
  fuzzsupport::WriteFile("m_.sim", text);
  SIM_PARAMS params;
  SIM_OPTIONS options;
  ReadSimParameters(params, options, "m", "", 0, &error);
  RunParams run{};
  char message[1024];
  readsimfile(&run, "m_.sim", message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  GlobalSystem *system = fuzzsupport::System(2, 3, 2);
  const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  try {
    switch (data[0] % 4) {
      case 0:
        RunSettings(text);
        break;
      case 1:
        fuzzsupport::WriteFile("m_.lock", text);
        SetUpLockedStates((fuzzsupport::ScratchDirectory() + "/m_").c_str());
        break;
      case 2:
        // The save flags, read for the results file and for titles.
        fuzzsupport::WriteFile("m_.ssf", text);
        system->outputResultsHook = HostRows;
        ValidateRuntype(TVK_RUN_DYNAMIC);
        {
          double start = 0.0;
          system->readFileHook(system, &start, system->states);
        }
        GetVarIndexFromTitle("F000", 1, "force");
        break;
      case 3:
        fuzzsupport::WriteFile("m_.la", text);
        SetLADetails((fuzzsupport::ScratchDirectory() + "/m_.la").c_str(), 2, 3, 0.0, 1e-6, 1e-8,
                     10.0);
        break;
    }
  } catch (const tvk::FatalExit &) {
  }
  fuzzsupport::EndOfRun();
  tvk::ResetRunParamStatics();
  return 0;
}
