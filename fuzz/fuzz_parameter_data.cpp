// The model kernel's loader of the parameter data file (.data): one value
// line per table entry, integers and reals as expressions of the global
// parameters, texts through the text parameters.
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "runtime/parameters/global_params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  GlobalSystem *system = fuzzsupport::System(2, 6, 2);
  const std::string path = fuzzsupport::WriteFile("m_.data", data, size);
  // One entry of every type, owned by two submodels.
  ModelParamInfo entries[8] = {
      {0, 1, 0, -1, 0, 0}, {1, 1, 0, -1, 0, 0}, {2, 1, 0, -1, 0, 1}, {3, 1, 2, 2, 2, 1},
      {4, 1, 1, 5, 1, 1},  {5, 1, 0, -1, 0, 1}, {1, 2, 1, -1, 0, 1}, {0, 1, 1, -1, 0, 1},
  };
  int ints[2] = {0, 0};
  double reals[2] = {0, 0};
  double extras[1] = {0};
  char *texts[1] = {strdup("initial")};
  char name0[] = "MAS001 instance 1";
  char name1[] = "PLMDBOD0 instance 1";
  char *names[2] = {name0, name1};
  ModelData model{entries,           8, ints,           2, reals,  2, texts, 1,
                  system->variables, 6, system->states, 2, extras, 1, names, 2};
  // Two global parameters the values may name; no set file is read.
  ClearGPs();
  SetGlobalParamReadFile(1);
  ChangeOrAddRealGlobalParamValue("g", 9.81, 1);
  ChangeOrAddTextGlobalParamValue("TAB", "table.1d", 1);
  char error[TVK_PARAM_ERROR_TEXT_SIZE];
  try {
    LoadParameterFromFile(path.c_str(), &model, error);
  } catch (const tvk::FatalExit &) {
  }
  std::free(texts[0]);  // the text entry's string belongs to the table
  ClearGPs();
  fuzzsupport::EndOfRun();
  return 0;
}
