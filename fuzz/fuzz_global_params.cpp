// Global-parameter sets: the XML file (first byte 0 modulo 3) and the
// legacy files of the model's own set (1) and of the local set (2), read
// into a list and their names read; each parameter read is then added to the
// model's store as the store does it, which evaluates its value.
#include <string>

#include "fuzz/fuzz_support.h"
#include "runtime/parameters/global_params.h"
#include "runtime/parameters/gp_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  GlobalSystem *system = fuzzsupport::System();
  const std::string &dir = fuzzsupport::ScratchDirectory();
  static const char *const kFiles[3] = {"m_.tvkgp", "m_.gp", "m_.gp2"};
  for (const char *file : kFiles) std::remove((dir + "/" + file).c_str());
  fuzzsupport::WriteFile(kFiles[data[0] % 3], data + 1, size - 1);

  TVKGP_GPList *list = TVKGP_GPList_Create();
  TVKGP_IO_ReadGPs("m", dir.c_str(), "", list);
  char **names = nullptr;
  int count = 0;
  TVKGP_IO_ReadGPNames("m", dir.c_str(), "", &names, &count);
  TVKGP_StringList_Free(&names, count);

  ClearGPs();
  SetGlobalParamReadFile(1);
  unsigned n = 0;
  TVKGP_GPList_GetSize(list, &n);
  for (unsigned i = 0; i < n; ++i) {
    TVKGP_GP *gp = nullptr;
    TVKGP_GPList_GetAt(list, int(i), &gp);
    char *name = nullptr, *value = nullptr;
    int type = 0;
    TVKGP_GP_GetName(gp, &name);
    TVKGP_GP_GetValue(gp, &value);
    TVKGP_GP_GetType(gp, &type);
    if (name && value) {
      char message[TVK_GP_MESSAGE_SIZE];
      try {
        TvkAddGlobalParam(system, name, value, type, message);
      } catch (const tvk::FatalExit &) {
      }
    }
    TVKGP_String_Free(&name);
    TVKGP_String_Free(&value);
    TVKGP_GP_Destroy(&gp);  // the list does not own its objects
  }
  double value = 0.0;
  try {
    GetRealExpressionValue("1", &value);
  } catch (const tvk::FatalExit &) {
  }
  ClearGPs();
  TVKGP_GPList_Destroy(&list);
  fuzzsupport::EndOfRun();
  return 0;
}
