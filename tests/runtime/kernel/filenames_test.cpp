/*
 * Checks how ConstructFileNames turns a circuit path and an optional batch extension into the file
 * names that the getters then return. The names hang on the system record, so each test makes a
 * record first, then builds the names, then reads them. Building again replaces the earlier names,
 * and the reload switch changes the data file name and the extension text until it is cleared.
 * Most checks compare text alone; the reload test also puts real files into the fixture's
 * temporary directory.
 */
#include <cstdlib>
#include <filesystem>

#include "tests/runtime/kernel/kernel_fixture.h"

namespace {
using tvktest::KernelTest;

using tvktest::Owned;

TEST_F(KernelTest, NamesFromAPathWithExeAndBatchExtension) {
  MakeSystem(1, 1, 1);
  ConstructFileNames(system_, "C:\\models\\velmara_.exe", "3");
  EXPECT_STREQ(GetCircuitName(), "C:\\models\\velmara_");
  EXPECT_STREQ(GetCircuitNameNoPath(), "velmara_");
  // Only the working directory comes back with forward slashes; the names built from the circuit
  // keep the backslashes as given.
  EXPECT_STREQ(GetWorkingDirectory(), "C:/models");
  EXPECT_STREQ(GetResultsFileName(), "C:\\models\\velmara_.results.3");
  EXPECT_STREQ(GetDataFileName(), "C:\\models\\velmara_.data.3");
  EXPECT_STREQ(system_->fileNames->dataReloadFileName, "C:\\models\\velmara_.data.3.rld");
  // The .sim, .ssf, .state, .la and .jac names carry no batch extension, so runs that differ only
  // in it share these names.
  EXPECT_STREQ(GetSimFileName(), "C:\\models\\velmara_.sim");
  EXPECT_STREQ(GetSaveFlagsFileName(), "C:\\models\\velmara_.ssf");
  EXPECT_STREQ(GetStateFileName(), "C:\\models\\velmara_.state");
  EXPECT_STREQ(GetErrorFileName(), "C:\\models\\velmara_.err.3");
  EXPECT_STREQ(GetLAFileName(), "C:\\models\\velmara_.la");
  EXPECT_STREQ(GetJacFileName(), "C:\\models\\velmara_.jac");
  EXPECT_STREQ(GetParamFileName(), "C:\\models\\velmara_.param.3");
  EXPECT_STREQ(GetPerfAnalyzerFileName(), "C:\\models\\velmara_.tvkperf.3");
  EXPECT_STREQ(GetFileNameExtension(), "3");
  EXPECT_EQ(Owned(GetInputFilenameExtensionWithReloadIfNeeded()), ".3");
}

TEST_F(KernelTest, NamesWithoutPathOrExtension) {
  MakeSystem(1, 1, 1);
  ConstructFileNames(system_, "velmara_", "3");
  ConstructFileNames(system_, "velmara_", nullptr);  // a rebuild drops the extension
  EXPECT_STREQ(GetWorkingDirectory(), ".");
  EXPECT_STREQ(GetResultsFileName(), "velmara_.results");
  EXPECT_STREQ(GetDataFileName(), "velmara_.data");
  EXPECT_EQ(GetFileNameExtension(), nullptr);
  EXPECT_EQ(Owned(GetInputFilenameExtensionWithReloadIfNeeded()), "");
  ConstructFileNames(system_, nullptr, "9");  // null circuit changes nothing
  EXPECT_STREQ(GetResultsFileName(), "velmara_.results");
}

TEST_F(KernelTest, ExeSuffixIsCutOnlyWhenPresent) {
  MakeSystem(1, 1, 1);
  // The dot is part of the match, so "exe" stays whole. At most one suffix is cut, and ".exe"
  // alone leaves an empty circuit name.
  const struct {
    const char *given, *circuit;
  } cases[] = {
      {".exe", ""}, {"a.exe", "a"}, {"exe", "exe"}, {"a.ex", "a.ex"}, {"b.exe.exe", "b.exe"}};
  for (const auto &c : cases) {
    ConstructFileNames(system_, c.given, nullptr);
    EXPECT_STREQ(GetCircuitName(), c.circuit) << c.given;
  }
}

TEST_F(KernelTest, ReloadCopiesAreUsedAndRemoved) {
  MakeSystem(1, 1, 1);
  const std::string circuit = Path("m_");
  ConstructFileNames(system_, circuit.c_str(), "2");
  WriteFile("m_.data.2.rld", "1\n");
  WriteFile("m_.tvkgp.2.rld", "<x/>\n");
  SetReloadInputFiles();
  EXPECT_EQ(NeedReloadInputFiles(), 1);
  EXPECT_EQ(std::string(GetDataFileName()), circuit + ".data.2.rld");
  EXPECT_EQ(Owned(GetInputFilenameExtensionWithReloadIfNeeded()), ".2.rld");
  // Clearing has to do both: switch the names back and delete the .rld copies from the disk.
  ClearReloadedFiles();
  EXPECT_EQ(NeedReloadInputFiles(), 0);
  EXPECT_EQ(std::string(GetDataFileName()), circuit + ".data.2");
  EXPECT_EQ(Owned(GetInputFilenameExtensionWithReloadIfNeeded()), ".2");
  EXPECT_FALSE(std::filesystem::exists(Path("m_.data.2.rld")));
  EXPECT_FALSE(std::filesystem::exists(Path("m_.tvkgp.2.rld")));
  // Without an extension only the reload part remains.
  ConstructFileNames(system_, circuit.c_str(), nullptr);
  SetReloadInputFiles();
  EXPECT_EQ(Owned(GetInputFilenameExtensionWithReloadIfNeeded()), ".rld");
  char *text = nullptr;
  // The result 4 is one more than the three letters of "rld", which leaves room for the
  // terminating zero.
  EXPECT_EQ(GetReloadExtension(&text), 4);
  EXPECT_EQ(Owned(text), "rld");
}

TEST_F(KernelTest, ResultsFileNameCanBeReplaced) {
  MakeSystem(1, 1, 1);
  ConstructFileNames(system_, "dir/model_", "5");
  ChangeResultFileName(system_, nullptr);
  EXPECT_STREQ(GetResultsFileName(), "dir/model_.results.5");
  ChangeResultFileName(system_, "elsewhere.results");
  EXPECT_STREQ(GetResultsFileName(), "elsewhere.results");
  // After this call the data file name has lost the batch extension 5.
  DPCorrectFiles();
  EXPECT_STREQ(GetDataFileName(), "dir/model_.data");
}
}  // namespace
