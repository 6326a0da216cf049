// Model runs for the runner benchmarks: a fresh model directory of a test
// model, and a timed run of a runner on it (no shell, output to /dev/null).
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace benchruns {

namespace fs = std::filesystem;

// A fresh copy of the model's side files and library under the system's
// temporary directory, with a run to `finalTime` at 0.01 s per row.
inline fs::path modelDirectory(const std::string &model, double finalTime) {
  char pattern[] = "/tmp/bench_runner64_XXXXXX";
  if (!::mkdtemp(pattern)) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  const fs::path dir(pattern);
  const fs::path source = fs::path(TVK_SOURCE_DIR) / "tests/models" / model;
  for (const char *suffix : {"_.param", "_.data", "_.vl", "_.ssf"})
    fs::copy_file(source / (model + suffix), dir / (model + suffix));
  fs::copy_file(fs::path(TVK_BIN_DIR) / (model + "_.dll"), dir / (model + "_.dll"));
  std::ofstream(dir / (model + "_.sim"))
      << "0 " << finalTime << " 0.01 1 1e-08 0.001 4 0\n0 2 0 0 8 0 0 0 0 0\n";
  return dir;
}

// Runs the runner on the model with the environment given (this process's
// when null); returns the wall time in seconds, or a negative value when it
// failed.
inline double timedRun(const std::string &runner, const fs::path &dir, const std::string &model,
                       char **environment = nullptr) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string program = runner;
  std::string path = (dir / model).string();
  char *argv[] = {program.data(), path.data(), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, runner.c_str(), &actions, nullptr, argv,
                  environment ? environment : environ) == 0)
    ::waitpid(pid, &status, 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

}  // namespace benchruns
