// Support of the end-to-end tests of the model libraries: a model directory
// in a temporary folder, a run of the real OXTALRunner, and a reader of the
// binary results file written independently of the kernel and the runner.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace e2e {

inline std::string ReadText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A copy of a model (side files and library) in a temporary folder. The
// side files come from tests/models/<model>, or from `sourceFolder` (relative
// to the source root) when given.
class ModelDirectory {
 public:
  explicit ModelDirectory(const std::string &model, const std::string &sourceFolder = "")
      : model_(model) {
    char pattern[] = "/tmp/tvk_e2e_XXXXXX";
    if (mkdtemp(pattern)) dir_ = pattern;
    const std::filesystem::path source =
        std::filesystem::path(TVK_SOURCE_DIR) /
        (sourceFolder.empty() ? "tests/models/" + model : sourceFolder);
    for (const char *suffix : {"_.data", "_.sim", "_.ssf", "_.param", "_.vl"})
      std::filesystem::copy_file(source / (model + suffix), File(suffix));
    std::filesystem::copy_file(std::filesystem::path(TVK_BIN_DIR) / (model + "_.dll"),
                               File("_.dll"));
  }
  ~ModelDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  ModelDirectory(const ModelDirectory &) = delete;
  ModelDirectory &operator=(const ModelDirectory &) = delete;

  std::string Path() const { return dir_; }
  std::string ModelPath() const { return dir_ + "/" + model_; }
  std::string File(const std::string &suffix) const { return dir_ + "/" + model_ + suffix; }

  void Write(const std::string &suffix, const std::string &content) const {
    std::ofstream(File(suffix), std::ios::binary | std::ios::trunc) << content;
  }
  void SetDataLine(int index, const std::string &value) const {
    std::istringstream in(ReadText(File("_.data")));
    std::string out;
    int i = 0;
    for (std::string line; std::getline(in, line); ++i) out += (i == index ? value : line) + "\n";
    Write("_.data", out);
  }

 private:
  std::string model_;
  std::string dir_;
};

struct RunOutcome {
  int exitStatus = -1;
  std::string out;
  std::string err;
};

// Runs a program (its path) with the arguments (no shell involved); its
// standard output and error go to <name>.out and <name>.err in the folder.
// The variables named in `unset` are left out of its environment. A program
// named without a folder is looked up in PATH.
inline RunOutcome RunProgram(const std::string &program, const std::vector<std::string> &arguments,
                             const std::string &folder, const std::string &name = "runner",
                             const std::vector<std::string> &unset = {}) {
  const std::string outPath = folder + "/" + name + ".out";
  const std::string errPath = folder + "/" + name + ".err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<std::string> args = {program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char *> env;
  for (char **e = environ; *e; ++e) {
    const std::string entry = *e;
    bool keep = true;
    for (const std::string &name : unset)
      if (entry.compare(0, name.size() + 1, name + "=") == 0) keep = false;
    if (keep) env.push_back(*e);
  }
  env.push_back(nullptr);
  RunOutcome outcome;
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data()) == 0) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
      outcome.exitStatus = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  outcome.out = ReadText(outPath);
  outcome.err = ReadText(errPath);
  return outcome;
}

// Runs the runner program (OXTALRunner unless named) of the build with the
// arguments; its standard output and error go to files in the folder.
inline RunOutcome RunRunner(const std::vector<std::string> &arguments, const std::string &folder,
                            const std::string &program = "OXTALRunner") {
  return RunProgram(std::string(TVK_BIN_DIR) + "/" + program, arguments, folder);
}

// A binary results file: record count, variable count (or minus the saved
// count and the saved indexes), the counted records, and what follows them.
struct ResultsFile {
  bool ok = false;
  int32_t recordCount = 0;
  int32_t variableField = 0;
  std::vector<int32_t> savedIndexes;
  std::vector<std::vector<double>> records;
  size_t trailingDoubles = 0;
};

inline ResultsFile ReadResults(const std::string &path) {
  ResultsFile file;
  const std::string bytes = ReadText(path);
  size_t at = 0;
  auto take = [&](void *into, size_t size) {
    if (at + size > bytes.size()) return false;
    std::memcpy(into, bytes.data() + at, size);
    at += size;
    return true;
  };
  if (!take(&file.recordCount, 4) || !take(&file.variableField, 4)) return file;
  size_t width = size_t(file.variableField);
  if (file.variableField < 0) {
    file.savedIndexes.resize(size_t(-file.variableField));
    for (int32_t &index : file.savedIndexes)
      if (!take(&index, 4)) return file;
    width = file.savedIndexes.size();
  }
  for (int32_t r = 0; r < file.recordCount; ++r) {
    std::vector<double> record(1 + width);
    for (double &value : record)
      if (!take(&value, 8)) return file;
    file.records.push_back(std::move(record));
  }
  file.trailingDoubles = (bytes.size() - at) / 8;
  file.ok = (bytes.size() - at) % 8 == 0;
  return file;
}

}  // namespace e2e
