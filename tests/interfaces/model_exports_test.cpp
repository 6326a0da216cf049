// A model library exports exactly the functions of the model interface:
// their names are found by the dynamic loader and nothing else of the
// library is.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

const std::set<std::string> &InterfaceNames() {
  static const std::set<std::string> names = {
      "TVKGetTemplateVersion", "_setChannelsRedirector", "_setProviderHookC", "TVKInitSizes",
      "TVKGetSizes", "_constructFileNames", "_changeResultFileName", "TVKWorkingDir",
      "TVKSetFinalTime", "TVKInstallfprintf", "TVKGetParam_type", "TVKGetParam_int",
      "TVKGetParam_double", "TVKGetParam_string", "TVKSetParam_int", "TVKSetParam_double",
      "TVKSetParam_string", "TVKFindParamFromVariable", "TVKLoadParameters", "TVKGetErrorMsg",
      "TVKChangeOrAddRealGlobalParamValue", "TVKChangeOrAddIntGlobalParamValue",
      "TVKChangeOrAddTextGlobalParamValue", "TVKDisableOptimizedSolver",
      "TVKSetStabilizingOptions", "TVKSetMinDisHanOption", "TVKRequestSimulationInterupt",
      "OXTALInitModel", "OXTALdoAStep2", "OXTALTerminate", "TVKInitializeConditions",
      "TVKInputs", "TVKOutputs", "TVKdoAStep2", "TVKdoAStep", "TVKTerminate", "TVKDerivatives",
      "TVKSetUpFixedStepSolver2", "TVKSetUpFixedStepSolver", "TVKGetDisplayVariableValues",
      "TVKModelGetInputVariables", "TVKModelGetOutputVariables",
      "TVKModelFreeVariableLablesAndUnits", "TVKSignalModelUnload"};
  return names;
}

// The defined global symbols of the dynamic symbol table of a 64-bit ELF
// shared library, read from the file itself.
std::set<std::string> DynamicExports(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  std::set<std::string> names;
  if (bytes.size() < sizeof(Elf64_Ehdr)) return names;
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof header);
  for (int i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section;
    std::memcpy(&section, bytes.data() + header.e_shoff + size_t(i) * header.e_shentsize,
                sizeof section);
    if (section.sh_type != SHT_DYNSYM) continue;
    Elf64_Shdr strings;
    std::memcpy(&strings, bytes.data() + header.e_shoff + size_t(section.sh_link) * header.e_shentsize,
                sizeof strings);
    for (size_t at = 0; at + sizeof(Elf64_Sym) <= section.sh_size; at += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, bytes.data() + section.sh_offset + at, sizeof symbol);
      const int binding = ELF64_ST_BIND(symbol.st_info);
      if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
      names.insert(bytes.data() + strings.sh_offset + symbol.st_name);
    }
  }
  return names;
}

class ModelExports : public ::testing::TestWithParam<const char *> {
 protected:
  std::string Library() const { return std::string(TVK_BIN_DIR) + "/" + GetParam() + "_.dll"; }
};

TEST_P(ModelExports, ExactlyTheInterfaceIsExported) {
  EXPECT_EQ(DynamicExports(Library()), InterfaceNames());
}

TEST_P(ModelExports, TheLoaderFindsTheInterfaceAndNothingInside) {
  void *library = dlopen(Library().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  for (const std::string &name : InterfaceNames())
    EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name;
  for (const char *inside : {"TvkExit", "InitGlobalSystem", "grav0in_", "mas001_", "res",
                             "localFunctionEval", "tvkModelDescriptor", "ModelTvkExit"})
    EXPECT_EQ(dlsym(library, inside), nullptr) << inside;
  auto version = reinterpret_cast<int (*)()>(dlsym(library, "TVKGetTemplateVersion"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), 100);
  dlclose(library);
}

INSTANTIATE_TEST_SUITE_P(TestModels, ModelExports, ::testing::Values("slopeode", "slopedae"));

}  // namespace
