// Start-up of a run: the example models (tossvik, velmara) run to a final
// time of 0.01 s by the runner of two build trees, alternately, each on its
// own copy of the example's side files and its own build's model library.
// For each run, the wall time from the start of the process to
//   loaded   the model's first line ("Instantiating a system ..."): the
//            runner started, the model library loaded and bound;
//   started  the first "Time = " line: the run data read and the model
//            initialised, its integration begins;
//   ended    the end of the process;
// and the processor time of the process (its threads' run time) at loaded
// and at started (read when the line arrives) and in all (user and system
// time at the end). On a shared machine the processor times are the
// steadier measure. Prints the median of each over the runs, per build, and
// the ratio of the two.
//
// The same is timed, between the runs of each model, for the floor of any
// runner's process, built here: a Qt 6 Core program that only creates its
// application object and prints the two lines, and a plain C++ program that
// only prints them.
//
//   bench_startup [<base bin dir> [<new bin dir>] [runs] [runner]]
//
// The bin dirs hold the runner and the model libraries (<build>/bin; the new
// one defaults to this build's). Defaults: 15 runs, OXTALRunner. Without
// arguments, this build's alone.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Timing {
  double loaded = -1, started = -1, ended = -1;
  double cpuLoaded = -1, cpuStarted = -1, cpu = -1;
};

// The run time so far of every thread of the process, in seconds (0 when it
// cannot be read).
double threadTimes(pid_t pid) {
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

// A fresh copy of the example's side files with a final time of 0.01 s and
// the build's model library.
fs::path runDirectory(const std::string &model, const fs::path &bin, const char *tag) {
  const fs::path dir = fs::temp_directory_path() /
                       ("bench_startup_" + model + "_" + tag + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path source = fs::path(TVK_SOURCE_DIR) / "examples" / model;
  for (const char *suffix : {"_.param", "_.data", "_.vl", "_.ssf"})
    fs::copy_file(source / (model + suffix), dir / (model + suffix));
  // The run settings with the final time (the second number) replaced.
  std::ifstream in(source / (model + "_.sim"));
  std::string first, rest, word;
  std::getline(in, first);
  std::getline(in, rest, '\0');
  std::istringstream words(first);
  std::vector<std::string> fields;
  while (words >> word) fields.push_back(word);
  if (fields.size() < 2) {
    std::fprintf(stderr, "unexpected run settings in %s\n", (source / (model + "_.sim")).c_str());
    std::exit(1);
  }
  fields[1] = "0.01";
  std::ofstream out(dir / (model + "_.sim"));
  for (std::size_t i = 0; i < fields.size(); ++i) out << (i ? " " : "") << fields[i];
  out << '\n' << rest;
  fs::copy_file(bin / (model + "_.dll"), dir / (model + "_.dll"));
  return dir;
}

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One run with the output read through a pipe, each marker timed when its
// text first arrives.
Timing timedRun(const std::string &runner, const fs::path &dir, const std::string &model) {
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
  std::string program = runner;
  std::string path = (dir / model).string();
  char *argv[] = {program.data(), path.data(), nullptr};
  Timing timing;
  const auto start = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, runner.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (spawned != 0) {
    ::close(pipeEnds[0]);
    return timing;
  }
  std::string output;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    output.append(buffer, static_cast<std::size_t>(n));
    if (timing.loaded < 0 && output.find("Instantiating a system") != std::string::npos) {
      timing.loaded = since(start);
      timing.cpuLoaded = threadTimes(pid);
    }
    if (timing.started < 0 && output.find("Time = ") != std::string::npos) {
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

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

}  // namespace

int main(int argc, char **argv) {
  // builds: the base and the new one, or this one alone.
  const int builds = argc > 1 ? 2 : 1;
  const fs::path bins[2] = {fs::absolute(argc > 1 ? argv[1] : TVK_BIN_DIR),
                            fs::absolute(argc > 2 ? argv[2] : TVK_BIN_DIR)};
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 15;
  const std::string runnerName = argc > 4 ? argv[4] : "OXTALRunner";
  // The pneumatic gas data files are found through $TVK.
  ::setenv("TVK", TVK_SOURCE_DIR, 0);
  const char *tags[2] = {builds == 2 ? "base" : "this", "new"};
  std::printf("start-up of a 0.01 s run with %s, median of %d runs (seconds; %s %s",
              runnerName.c_str(), runs, tags[0], bins[0].c_str());
  if (builds == 2) std::printf(", new %s", bins[1].c_str());
  std::printf(")\n");
  const char *columns[] = {"loaded", "started", "ended", "cpu load", "cpu start", "cpu all"};
  constexpr int kColumns = 6;
  using Values = std::vector<double>[kColumns];
  auto record = [](const Timing &t, Values &values) {
    const double measured[kColumns] = {t.loaded,    t.started,    t.ended,
                                       t.cpuLoaded, t.cpuStarted, t.cpu};
    for (int c = 0; c < kColumns; ++c) values[c].push_back(measured[c]);
  };
  auto row = [](const char *first, const char *second, const Values &values, double *m) {
    std::printf("%-8s %-5s", first, second);
    for (int c = 0; c < kColumns; ++c) {
      m[c] = median(values[c]);
      std::printf(" %9.4f", m[c]);
    }
    std::printf("\n");
  };
  // The floors, this build's programs, run in a folder of their own.
  const char *floorKinds[2] = {"qt", "plain"};
  const fs::path floorDir =
      fs::temp_directory_path() / ("bench_startup_floor_" + std::to_string(::getpid()));
  fs::create_directories(floorDir);
  Values floorValues[2];
  std::printf("%-8s %-5s", "model", "build");
  for (const char *column : columns) std::printf(" %9s", column);
  std::printf("\n");
  for (const std::string model : {"tossvik", "velmara"}) {
    fs::path dirs[2];
    Values values[2];
    for (int b = 0; b < builds; ++b) dirs[b] = runDirectory(model, bins[b], tags[b]);
    for (int run = 0; run < runs; ++run) {
      // Alternate which build goes first.
      for (int k = 0; k < builds; ++k) {
        const int b = (run + k) % builds;
        const Timing t = timedRun((bins[b] / runnerName).string(), dirs[b], model);
        if (t.ended < 0) {
          std::fprintf(stderr, "%s failed on %s\n", (bins[b] / runnerName).c_str(),
                       dirs[b].c_str());
          return 1;
        }
        record(t, values[b]);
      }
      for (int f = 0; f < 2; ++f) {
        const fs::path program =
            fs::path(TVK_BIN_DIR) / ("startup_floor_" + std::string(floorKinds[f]));
        const Timing t = timedRun(program.string(), floorDir, "floor");
        if (t.ended < 0) {
          std::fprintf(stderr, "%s failed\n", program.c_str());
          return 1;
        }
        record(t, floorValues[f]);
      }
    }
    double m[2][kColumns];
    for (int b = 0; b < builds; ++b) {
      row(model.c_str(), tags[b], values[b], m[b]);
      fs::remove_all(dirs[b]);
    }
    if (builds == 2) {
      std::printf("%-8s %-5s", model.c_str(), "ratio");
      for (int c = 0; c < kColumns; ++c) std::printf(" %9.2f", m[1][c] / m[0][c]);
      std::printf("\n");
    }
  }
  double m[kColumns];
  for (int f = 0; f < 2; ++f) row("floor", floorKinds[f], floorValues[f], m);
  fs::remove_all(floorDir);
  return 0;
}
