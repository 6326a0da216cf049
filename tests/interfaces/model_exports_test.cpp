// A model library exports exactly the functions of the model interface:
// their names are found by the dynamic loader and nothing else of the
// library is.
#include <dlfcn.h>
#include <link.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The one list both export tests compare against. It is built on the first call and shared by
// reference afterwards; as a set, the order of the names below has no effect on the comparisons.
const std::set<std::string> &InterfaceNames() {
  static const std::set<std::string> names = {"TVKGetTemplateVersion",
                                              "_setChannelsRedirector",
                                              "_setProviderHookC",
                                              "TVKInitSizes",
                                              "TVKGetSizes",
                                              "_constructFileNames",
                                              "_changeResultFileName",
                                              "TVKWorkingDir",
                                              "TVKSetFinalTime",
                                              "TVKInstallfprintf",
                                              "TVKGetParam_type",
                                              "TVKGetParam_int",
                                              "TVKGetParam_double",
                                              "TVKGetParam_string",
                                              "TVKSetParam_int",
                                              "TVKSetParam_double",
                                              "TVKSetParam_string",
                                              "TVKFindParamFromVariable",
                                              "TVKLoadParameters",
                                              "TVKGetErrorMsg",
                                              "TVKChangeOrAddRealGlobalParamValue",
                                              "TVKChangeOrAddIntGlobalParamValue",
                                              "TVKChangeOrAddTextGlobalParamValue",
                                              "TVKDisableOptimizedSolver",
                                              "TVKSetStabilizingOptions",
                                              "TVKSetMinDisHanOption",
                                              "TVKRequestSimulationInterupt",
                                              "OXTALInitModel",
                                              "OXTALdoAStep2",
                                              "OXTALTerminate",
                                              "TVKInitializeConditions",
                                              "TVKInputs",
                                              "TVKOutputs",
                                              "TVKdoAStep2",
                                              "TVKdoAStep",
                                              "TVKTerminate",
                                              "TVKDerivatives",
                                              "TVKSetUpFixedStepSolver2",
                                              "TVKSetUpFixedStepSolver",
                                              "TVKGetDisplayVariableValues",
                                              "TVKModelGetInputVariables",
                                              "TVKModelGetOutputVariables",
                                              "TVKModelFreeVariableLablesAndUnits",
                                              "TVKSignalModelUnload"};
  return names;
}

// What the dynamic section and symbol table of a 64-bit ELF file (a program
// or a shared library) say, read from the file itself: the libraries it
// needs, and the global symbols it defines and those it takes from others.
struct DynamicLinkage {
  // Library names as the file records them, which LoadedPath later turns into paths.
  std::vector<std::string> needed;
  std::set<std::string> defined;
  std::set<std::string> undefined;
};

// Walks the section headers and gathers names from the dynamic section and the dynamic symbol
// table. A file that cannot be opened, or is shorter than an ELF header, gives an empty result
// instead of an error, so a caller has to check for emptiness itself.
DynamicLinkage ReadLinkage(const std::string &path) {
  // Opening at the end makes tellg return the file size, which sizes the buffer before the seek
  // back to the start.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<char> bytes(in ? size_t(in.tellg()) : 0);
  in.seekg(0);
  in.read(bytes.data(), std::streamsize(bytes.size()));
  DynamicLinkage linkage;
  if (bytes.size() < sizeof(Elf64_Ehdr)) return linkage;
  Elf64_Ehdr header;
  // Headers and entries are copied out with memcpy, since a byte buffer at an arbitrary file
  // offset gives no alignment guarantee for these structs.
  std::memcpy(&header, bytes.data(), sizeof header);
  // The stride is the entry size stated in the header: with e_shoff 1000 and e_shentsize 64,
  // section 3 is read at byte 1192.
  auto sectionAt = [&](size_t index) {
    Elf64_Shdr section;
    std::memcpy(&section, bytes.data() + header.e_shoff + index * header.e_shentsize,
                sizeof section);
    return section;
  };
  for (int i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr section = sectionAt(size_t(i));
    if (section.sh_type != SHT_DYNSYM && section.sh_type != SHT_DYNAMIC) continue;
    // For both section types sh_link is the index of the string table that their name offsets
    // refer to.
    const char *strings = bytes.data() + sectionAt(section.sh_link).sh_offset;
    if (section.sh_type == SHT_DYNAMIC) {
      // The bound admits whole entries only: with 16-byte entries and sh_size 40, those at 0 and
      // 16 are read and the 8 bytes left over are not.
      for (size_t at = 0; at + sizeof(Elf64_Dyn) <= section.sh_size; at += sizeof(Elf64_Dyn)) {
        Elf64_Dyn entry;
        std::memcpy(&entry, bytes.data() + section.sh_offset + at, sizeof entry);
        if (entry.d_tag == DT_NEEDED) linkage.needed.push_back(strings + entry.d_un.d_val);
      }
      continue;
    }
    for (size_t at = 0; at + sizeof(Elf64_Sym) <= section.sh_size; at += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, bytes.data() + section.sh_offset + at, sizeof symbol);
      const int binding = ELF64_ST_BIND(symbol.st_info);
      // Local symbols take no part in linking between libraries. Weak ones do, so they are kept,
      // and a weak undefined symbol counts as taken from others.
      if (binding != STB_GLOBAL && binding != STB_WEAK) continue;
      (symbol.st_shndx == SHN_UNDEF ? linkage.undefined : linkage.defined)
          .insert(strings + symbol.st_name);
    }
  }
  return linkage;
}

// The defined global symbols of the dynamic symbol table of a shared library.
std::set<std::string> DynamicExports(const std::string &path) { return ReadLinkage(path).defined; }

// The file the dynamic loader takes for a needed library name (empty when
// it finds none). The library stays loaded: whatever it allocated when it
// was loaded stays reachable.
std::string LoadedPath(const std::string &soname) {
  // RTLD_LOCAL keeps the library's symbols from serving libraries loaded later, and RTLD_LAZY
  // leaves its function references unresolved until they are called.
  void *library = dlopen(soname.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!library) return {};
  link_map *map = nullptr;
  std::string path;
  // The link map belongs to the loader, so its path is copied into the string; if dlinfo fails,
  // the path stays empty like that of a library not found.
  if (dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map) path = map->l_name;
  return path;
}

class ModelExports : public ::testing::TestWithParam<const char *> {
 protected:
  // For "slopeode" this is slopeode_.dll in TVK_BIN_DIR, an ELF shared library despite its
  // extension.
  std::string Library() const { return std::string(TVK_BIN_DIR) + "/" + GetParam() + "_.dll"; }
};

TEST_P(ModelExports, ExactlyTheInterfaceIsExported) {
  // Set equality fails both ways, on a missing interface name and on an extra export. Undefined
  // symbols are left out by DynamicExports.
  EXPECT_EQ(DynamicExports(Library()), InterfaceNames());
}

TEST_P(ModelExports, TheLoaderFindsTheInterfaceAndNothingInside) {
  // RTLD_NOW resolves every function reference during the load, so an unresolved one fails here
  // with the loader's message instead of at a later call.
  void *library = dlopen(Library().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  for (const std::string &name : InterfaceNames())
    EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name;
  // dlsym on a handle also searches the libraries that this one depends on, so these names must be
  // absent from those as well.
  for (const char *inside : {"TvkExit", "InitGlobalSystem", "grav0in_", "mas001_", "res",
                             "localFunctionEval", "tvkModelDescriptor", "ModelTvkExit"})
    EXPECT_EQ(dlsym(library, inside), nullptr) << inside;
  auto version = reinterpret_cast<int (*)()>(dlsym(library, "TVKGetTemplateVersion"));
  // Stops before the call below, which would otherwise go through a null pointer.
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), 100);
  dlclose(library);
}

INSTANTIATE_TEST_SUITE_P(TestModels, ModelExports, ::testing::Values("slopeode", "slopedae"));

// Every library a runner or a model library needs is one it calls: each
// start of a run maps and relocates them all, so none is there for nothing
// (ZeroMQ, which only the 64-bit runner's results stream uses, is not
// mapped by OXTALRunner).
TEST(Linkage, EveryNeededLibraryIsCalled) {
  struct Case {
    std::string file;
    bool needsZeroMq;
  };
  const std::string bin = TVK_BIN_DIR;
  const Case cases[] = {{bin + "/OXTALRunner", false},   {bin + "/OXTALRunner64", true},
                        {bin + "/slopeode_.dll", false}, {bin + "/slopedae_.dll", false},
                        {bin + "/tossvik_.dll", false},  {bin + "/velmara_.dll", false}};
  // Keyed by resolved path, so a library needed by several of the cases is read from disk only
  // once.
  std::map<std::string, std::set<std::string>> exports;  // of each needed library read
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    const DynamicLinkage linkage = ReadLinkage(c.file);
    // Without this check an unreadable file would yield no needed libraries, the loop below would
    // do nothing, and a case expecting no ZeroMQ would pass.
    ASSERT_FALSE(linkage.needed.empty());
    ASSERT_FALSE(linkage.undefined.empty());
    bool zeroMq = false;
    for (const std::string &needed : linkage.needed) {
      // rfind with position 0 is a prefix test: "libzmq.so.5" matches, "mylibzmq.so" does not.
      zeroMq = zeroMq || needed.rfind("libzmq.", 0) == 0;
      const std::string path = LoadedPath(needed);
      ASSERT_FALSE(path.empty()) << needed;
      if (!exports.count(path)) exports[path] = DynamicExports(path);
      const std::set<std::string> &offered = exports[path];
      // One shared name is enough. Symbols are matched by name alone, data objects as well as
      // functions, whichever library the loader would actually bind them to.
      const bool called =
          std::any_of(linkage.undefined.begin(), linkage.undefined.end(),
                      [&offered](const std::string &name) { return offered.count(name) > 0; });
      EXPECT_TRUE(called) << needed << " (" << path << ") is needed but nothing of it is called";
    }
    // Checked in both directions: OXTALRunner64 has to need ZeroMQ, and the other files must not.
    EXPECT_EQ(zeroMq, c.needsZeroMq);
  }
}

}  // namespace
