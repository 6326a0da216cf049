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
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/runner_process.h"

namespace fs = std::filesystem;
using runnerbench::median;
using runnerbench::runDirectory;
using runnerbench::timedRun;
using runnerbench::Timing;

int main(int argc, char **argv) {
  // builds: the base and the new one, or this one alone.
  const int builds = argc > 1 ? 2 : 1;
  const fs::path bins[2] = {fs::absolute(argc > 1 ? argv[1] : TVK_BIN_DIR),
                            fs::absolute(argc > 2 ? argv[2] : TVK_BIN_DIR)};
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 15;
  const std::string runnerName = argc > 4 ? argv[4] : "OXTALRunner";
  for (int b = 0; b < builds; ++b) runnerbench::requireBuild(bins[b], runnerName);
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
    for (int b = 0; b < builds; ++b)
      dirs[b] = runDirectory("bench_startup", model, bins[b], tags[b], "0.01");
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
