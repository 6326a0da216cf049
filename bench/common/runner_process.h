// Runs of a runner as a process, the way a user starts one (no shell): a
// copy of an example's side files with a build's model library in a folder
// of its own, the runner spawned on it, the wall time to its markers and to
// the end of the process, and the processor time of the process. Shared by
// the benchmarks that time whole runner processes (bench_startup,
// bench_examples, the runner64 benchmarks).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

extern char **environ;

namespace runnerbench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Seconds since the start of a run: to the model's first line ("loaded"),
// to the first "Time = " line ("started") and to the end of the process,
// with the processor time of the process at the first two and in all.
// Negative where not reached; ended < 0 for a run that failed.
struct Timing {
  double loaded = -1, started = -1, ended = -1;
  double cpuLoaded = -1, cpuStarted = -1, cpu = -1;
};

// The run time so far of every thread of the process, in seconds (0 when it
// cannot be read).
inline double threadTimes(pid_t pid) {
  double total = 0;
  std::error_code error;
  for (const fs::directory_entry &task :
       fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream stat(task.path() / "schedstat");
    unsigned long long nanoseconds = 0;
    if (stat >> nanoseconds) total += 1e-9 * double(nanoseconds);
  }
  return total;
}

// The numbers of the first line of a run settings file (start time, final
// time, ...); exits naming the file when it has fewer than two.
inline std::vector<std::string> runSettingsFields(const fs::path &sim, std::string *rest) {
  std::ifstream in(sim);
  std::string first, word;
  std::getline(in, first);
  if (rest) std::getline(in, *rest, '\0');
  std::istringstream words(first);
  std::vector<std::string> fields;
  while (words >> word) fields.push_back(word);
  if (fields.size() < 2) {
    std::fprintf(stderr, "unexpected run settings in %s\n", sim.c_str());
    std::exit(1);
  }
  return fields;
}

// The example's folder in the source tree.
inline fs::path exampleSource(const std::string &model) {
  return fs::path(TVK_SOURCE_DIR) / "examples" / model;
}

// A fresh folder "<prefix>_<model>_<tag>_<pid>" with the example's side
// files and the build's model library; the final time of the run settings
// replaced by finalTime when it is not empty.
inline fs::path runDirectory(const std::string &prefix, const std::string &model,
                             const fs::path &bin, const char *tag,
                             const std::string &finalTime = {}) {
  const fs::path dir = fs::temp_directory_path() /
                       (prefix + "_" + model + "_" + tag + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path source = exampleSource(model);
  for (const char *suffix : {"_.param", "_.data", "_.vl", "_.ssf"})
    fs::copy_file(source / (model + suffix), dir / (model + suffix));
  const fs::path sim = source / (model + "_.sim");
  if (finalTime.empty()) {
    fs::copy_file(sim, dir / (model + "_.sim"));
  } else {
    std::string rest;
    std::vector<std::string> fields = runSettingsFields(sim, &rest);
    fields[1] = finalTime;
    std::ofstream out(dir / (model + "_.sim"));
    for (std::size_t i = 0; i < fields.size(); ++i) out << (i ? " " : "") << fields[i];
    out << '\n' << rest;
  }
  fs::copy_file(bin / (model + "_.dll"), dir / (model + "_.dll"));
  return dir;
}

// Exits with a message unless bin holds the runner and the examples' model
// libraries.
inline void requireBuild(const fs::path &bin, const std::string &runner) {
  for (const std::string &name :
       {runner, std::string("tossvik_.dll"), std::string("velmara_.dll")}) {
    if (!fs::is_regular_file(bin / name)) {
      std::fprintf(stderr, "there is no %s: give the bin folder of a build tree\n",
                   (bin / name).c_str());
      std::exit(1);
    }
  }
}

inline double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Starts the program on <dir>/<model> with the file actions and environment
// given; its process id, or -1 when it could not be started.
inline pid_t spawnOn(const std::string &program, const fs::path &dir, const std::string &model,
                     const posix_spawn_file_actions_t &actions, char **environment) {
  std::string name = program;
  std::string path = (dir / model).string();
  char *argv[] = {name.data(), path.data(), nullptr};
  pid_t pid = 0;
  return posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environment) == 0 ? pid : -1;
}

// One run of the program on <dir>/<model> with its standard output read
// through a pipe, each marker timed when its text first arrives; standard
// error goes to /dev/null.
inline Timing timedRun(const std::string &program, const fs::path &dir, const std::string &model) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  Timing timing;
  const auto start = Clock::now();
  const pid_t pid = spawnOn(program, dir, model, actions, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (pid < 0) {
    ::close(pipeEnds[0]);
    return timing;
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (timing.loaded < 0 && text.find("Instantiating a system") != std::string::npos) {
      timing.loaded = since(start);
      timing.cpuLoaded = threadTimes(pid);
    }
    if (timing.started < 0 && text.find("Time = ") != std::string::npos) {
      timing.started = since(start);
      timing.cpuStarted = threadTimes(pid);
    }
  }
  ::close(pipeEnds[0]);
  int status = -1;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  timing.ended = since(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || timing.started < 0) return Timing{};
  timing.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  return timing;
}

// One run of the runner on <dir>/<model> with the environment given (this
// process's when null), its output to /dev/null; the wall time in seconds,
// or a negative value when it failed.
inline double wallSeconds(const std::string &runner, const fs::path &dir, const std::string &model,
                          char **environment = nullptr) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  const pid_t pid = spawnOn(runner, dir, model, actions, environment ? environment : environ);
  int status = -1;
  if (pid >= 0) ::waitpid(pid, &status, 0);
  const double seconds = since(start);
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

}  // namespace runnerbench
