// The committed built-in tables are what the generator makes of the
// published fluid data: regenerate into a temporary folder and compare.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/kernel/kernel_fixture.h"

namespace {
namespace fs = std::filesystem;

// The published data folder beside the repository:
// <source root>/../shared/data/fluids.
fs::path DataFolder() { return fs::path(TVK_SOURCE_DIR) / ".." / "shared" / "data" / "fluids"; }

// Runs args[0], looked up on PATH, with args as its argument vector and waits for it. No shell is
// involved, so spaces in a path need no quoting.
int RunProgram(const std::vector<std::string> &args) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails; _exit keeps the forked copy of the test process from running
    // exit handlers or flushing inherited stdio buffers.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, which no exit status (0 to 255) can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Binary mode, so the comparison is byte for byte, line endings included.
std::string Read(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(GeneratedData, CommittedTablesAreTheGeneratorsOutput) {
  const fs::path folder = DataFolder();
  ASSERT_TRUE(fs::is_directory(folder))
      << "the published fluid data folder " << folder.string()
      << " is missing: the generated tables cannot be checked against it";
  const std::string data = folder.string();
  // mkdtemp overwrites the X's in place, hence a writable array, read only afterwards.
  char pattern[] = "/tmp/tvk_tpf_gen_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path out = pattern;
  const std::string script = std::string(TVK_SOURCE_DIR) + "/tools/fluids/gen_two_phase_data.py";
  ASSERT_EQ(RunProgram({"python3", script, "--data", data, "--out", out.string(), "--fast"}), 0);
  const fs::path committed = fs::path(TVK_SOURCE_DIR) / "libraries" / "two_phase" / "generated";
  int compared = 0;
  for (const auto &entry : fs::directory_iterator(out)) {
    const fs::path mine = committed / entry.path().filename();
    ASSERT_TRUE(fs::exists(mine)) << mine;
    // Comparing inside EXPECT_TRUE keeps whole tables out of the failure message.
    EXPECT_TRUE(Read(entry.path()) == Read(mine)) << entry.path().filename() << " differs";
    ++compared;
  }
  // An empty output folder would otherwise pass without any comparison.
  EXPECT_GE(compared, 1);
  fs::remove_all(out);
}
}  // namespace
