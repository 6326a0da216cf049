// The data folder of an installed runner (<prefix>/share/tavrik beside
// <prefix>/bin) and TVK defaulting to it.
#include "runner/installed_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class InstalledData : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tvk_installed_data_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "installed/bin");
    fs::create_directories(root_ / "installed/share/tavrik");
    fs::create_directories(root_ / "tree/bin");
    const char *tvk = std::getenv("TVK");
    hadTvk_ = tvk != nullptr;
    if (tvk) savedTvk_ = tvk;
  }
  void TearDown() override {
    if (hadTvk_)
      setenv("TVK", savedTvk_.c_str(), 1);
    else
      unsetenv("TVK");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  QString Dir(const std::string &relative) const {
    return QString::fromStdString((root_ / relative).string());
  }
  std::string Canonical(const std::string &relative) const {
    return fs::canonical(root_ / relative).string();
  }

  fs::path root_;
  bool hadTvk_ = false;
  std::string savedTvk_;
};

TEST_F(InstalledData, TheDataFolderIsShareTavrikBesideTheProgramFolder) {
  struct Case {
    const char *programDirectory;  // relative to the temporary root, or empty
    const char *expected;          // relative to the root; empty: none
  };
  const Case cases[] = {
      {"installed/bin", "installed/share/tavrik"},
      {"installed/bin/", "installed/share/tavrik"},
      {"tree/bin", ""},     // a build tree has no share/tavrik
      {"missing/bin", ""},  // nor does a folder that does not exist
  };
  for (const Case &c : cases) {
    const QString found = installeddata::dataFolderOf(Dir(c.programDirectory));
    const std::string expected = *c.expected ? Canonical(c.expected) : std::string();
    EXPECT_EQ(found.toStdString(), expected) << c.programDirectory;
  }
  EXPECT_TRUE(installeddata::dataFolderOf(QString()).isEmpty());
}

TEST_F(InstalledData, TvkDefaultsToTheInstalledDataOnlyWhenItIsNotSet) {
  struct Case {
    bool set;
    const char *value;
    const char *programDirectory;
    const char *expected;  // "=" + a path relative to the root, a literal value, or null: unset
  };
  const Case cases[] = {
      {false, "", "installed/bin", "=installed/share/tavrik"},
      {false, "", "tree/bin", nullptr},
      {true, "/opt/data", "installed/bin", "/opt/data"},
      {true, "", "installed/bin", ""},  // set but empty is kept
  };
  for (const Case &c : cases) {
    if (c.set)
      setenv("TVK", c.value, 1);
    else
      unsetenv("TVK");
    int asked = 0;  // the program's folder is looked up only for an unset TVK
    installeddata::useAsDefaultTvk([&] {
      ++asked;
      return Dir(c.programDirectory);
    });
    EXPECT_EQ(asked, c.set ? 0 : 1) << c.programDirectory;
    const char *tvk = std::getenv("TVK");
    if (!c.expected) {
      EXPECT_EQ(tvk, nullptr) << c.programDirectory;
      continue;
    }
    ASSERT_NE(tvk, nullptr) << c.programDirectory;
    const std::string expected = c.expected[0] == '=' ? Canonical(c.expected + 1) : c.expected;
    EXPECT_EQ(std::string(tvk), expected) << c.programDirectory;
  }
}

}  // namespace
