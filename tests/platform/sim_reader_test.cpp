// The 64-bit run-settings path: dataset names to file paths (pranvik) and
// the run-settings reader with its records (tessane).
#include "platform/korvash/read_sim_parameters.h"
#include "tests/platform/scratch_directory.h"
#include "platform/pranvik/dataset_names.h"
#include "platform/tessane/sim_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string simText(int runType, const std::string &reals = "0 10 0.01 1e30 1e-5 0.001 2 0") {
  return reals + "\n1 1 0 0 " + std::to_string(runType) + " 0 3 0 0 0\n";
}

}  // namespace

TEST(DataSetNames, PathsOfTheReferenceAndOtherDatasets) {
  ScratchDirectory dir;
  dir.write("m_.sim.4", "x");
  EXPECT_EQ(DataSetNameUtils::getDefaultDataSetName(), "ref");
  struct Case {
    const char *dataSet;
    const char *directory;
    bool strict;
    const char *path;
  } cases[] = {
      {"ref", "", false, "m_.sim"},
      {"", "", true, "m_.sim"},
      {"ref", "/models/a", true, "/models/a/m_.sim"},
      {"4", "", false, "m_.sim.4"},  // the dataset's own file exists
      {"3", "", false, "m_.sim"},    // it does not: the plain file, as the side-file check accepts
      {"3", "", true, "m_.sim.3"},   // strict: the dataset's own file, whether it exists or not
      {"3", "/models/a/", true, "/models/a/m_.sim.3"},
      {"../x", "", true, ""},  // never out of the directory
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.dataSet) + " in '" + c.directory + "'" +
                 (c.strict ? " strict" : ""));
    EXPECT_EQ(DataSetNameUtils::getFilePathFromDataSetName("m", "sim", c.dataSet, c.directory, "_",
                                                           c.strict),
              c.path);
  }
  EXPECT_EQ(DataSetNameUtils::getFilePathFromDataSetName("a/m", "sim", "ref", "", "_", false), "");
}

// The run-type word reaches the model library with the bits of the file's
// run type, whatever word they travel in; word 20 is reserved.
TEST(SimReader, ReadsTheRecordsAndEncodesTheRunType) {
  ScratchDirectory dir;
  for (int runType : {8, 9, 10, 4 + 8, 8 + 16, 8 + 32, 8 + 32 + 64, 8 + 128, 8 + 256, 511}) {
    SCOPED_TRACE(runType);
    dir.write("m_.sim", simText(runType));
    tessane::SimReader reader("m_.sim");
    auto params = std::make_shared<tessane::SIM_PARAMS>();
    auto options = std::make_shared<tessane::SIM_OPTIONS>();
    reader.setDefaultOptions(options);
    reader.setDefaultParams(params);
    EXPECT_EQ(reader.getParams(), nullptr);
    std::string error;
    ASSERT_TRUE(reader.read(error)) << error;
    ASSERT_EQ(reader.getOptions(), options.get());
    ASSERT_EQ(reader.getParams(), params.get());
    EXPECT_EQ(options->getEncodedRunType(), runType);
    EXPECT_EQ(options->word[20], 0);
    // The same words as the 32-bit reader's record.
    SIM_PARAMS params32;
    SIM_OPTIONS options32;
    ASSERT_EQ(ReadSimParameters(params32, options32, "m", "", 0, &error), 1);
    EXPECT_EQ(std::memcmp(options->word, options32.word, sizeof options32.word), 0);
  }
  tessane::SimReader reader("m_.sim");
  std::string error;
  ASSERT_TRUE(reader.read(error));
  const tessane::SIM_PARAMS &p = *reader.getParams();
  EXPECT_EQ(p.getStartTime(), "0");
  EXPECT_EQ(p.getFinalTime(), "10");
  EXPECT_EQ(p.getTimeIncrement(), "0.01");
  EXPECT_EQ(p.getMaximumTimeStep(), "1e30");
  EXPECT_EQ(p.getTolerance(), "1e-5");
  EXPECT_EQ(p.getStep(), "0.001");
  EXPECT_EQ(p.getOrder(), 2);
}

TEST(SimReader, AFailedReadLeavesTheRecordsAsTheyWere) {
  ScratchDirectory dir;
  dir.write("bad_.sim", "0 1 0.1 x\n");
  for (const char *path : {"bad_.sim", "absent_.sim", ""}) {
    SCOPED_TRACE(path);
    tessane::SimReader reader(path);
    auto params = std::make_shared<tessane::SIM_PARAMS>();
    params->setFinalTime("7");
    auto options = std::make_shared<tessane::SIM_OPTIONS>();
    options->word[4] = 1;
    reader.setDefaultParams(params);
    reader.setDefaultOptions(options);
    std::string error;
    EXPECT_FALSE(reader.read(error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(reader.getParams(), nullptr);
    EXPECT_EQ(reader.getOptions(), nullptr);
    EXPECT_EQ(params->getFinalTime(), "7");
    EXPECT_EQ(options->word[4], 1);
  }
}
