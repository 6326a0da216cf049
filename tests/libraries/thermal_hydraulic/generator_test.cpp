// The water data set is what its generator writes: the generator is rerun
// into a temporary folder and its files compared with the stored ones.
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Runs the Python generator as a child process with this process's environment, waits for it to
// end, then compares each file with its stored copy word by word: words that both parse as numbers
// agree to a relative 1e-9, others exactly.
extern char **environ;

namespace {

std::vector<std::string> Words(const std::string &path) {
  std::ifstream in(path);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The end-of-stream test refuses a word that only begins with a number: reading "0.5;" stops at
// the semicolon, while "0.5" is used up.
bool IsNumber(const std::string &word, double *value) {
  std::istringstream in(word);
  return (in >> *value) && in.eof();
}

TEST(WaterDataSet, TheGeneratorWritesTheStoredFiles) {
  // mkdtemp replaces the X characters in place, so this must be a writable array.
  char pattern[] = "/tmp/tvk_water_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string script =
      std::string(TVK_SOURCE_DIR) + "/tools/thermal_hydraulic/water_data.py";
  std::vector<std::string> args = {"/usr/bin/python3", script, dir};
  std::vector<char *> argv;
  // The pointers refer into the strings of args, which must stay unchanged until the spawn.
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (const char *name :
       {"water_characteristic.data", "water_bode.data", "water_reference.data",
        "water_pvaph.expr", "water_pvapl.data"}) {
    SCOPED_TRACE(name);
    const std::vector<std::string> made = Words(dir + "/" + name);
    const std::vector<std::string> stored =
        Words(std::string(TVK_SOURCE_DIR) + "/libraries/thermal_hydraulic/data/" + name);
    ASSERT_EQ(made.size(), stored.size());
    // Two files that cannot be opened both give no words and would otherwise compare equal.
    ASSERT_GT(made.size(), 50u);
    for (size_t i = 0; i < made.size(); ++i) {
      double a = 0.0, b = 0.0;
      if (IsNumber(made[i], &a) && IsNumber(stored[i], &b))
        EXPECT_NEAR(a, b, 1e-9 * std::fabs(b)) << "word " << i;
      else
        EXPECT_EQ(made[i], stored[i]) << "word " << i;
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
