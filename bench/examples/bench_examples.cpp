// The example runs as a user starts them: the runner on a copy of each
// example's folder with its own run settings (tossvik 0-4 s, velmara 0-2 s)
// and the build's model library, as a process of its own, every run on one
// processor (this program pins itself and its children to it). The runners
// and model libraries of two build trees run alternately, each in its own
// folder, so that each run finds the previous run's files there as a user
// rerunning a model does. Prints, per model and build, the median and the
// best wall time from the spawn to the end of the process (standard output
// and error to /dev/null) and the simulated seconds per wall second of
// each; with two builds, the speed-up of the median and whether the two
// builds' results files are byte for byte the same.
//
//   bench_examples [<base bin dir> [<new bin dir>] [runs] [processor]]
//
// The bin dirs hold the runner and the model libraries (<build>/bin; the new
// one defaults to this build's). Defaults: 15 runs, the first processor
// this program may run on. Without arguments, this build's alone.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/common/one_processor.h"
#include "bench/common/runner_process.h"

namespace {

namespace fs = std::filesystem;
using runnerbench::median;

std::string fileBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char **argv) {
  const int builds = argc > 1 ? 2 : 1;
  const fs::path bins[2] = {fs::absolute(argc > 1 ? argv[1] : TVK_BIN_DIR),
                            fs::absolute(argc > 2 ? argv[2] : TVK_BIN_DIR)};
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 15;
  for (int b = 0; b < builds; ++b) runnerbench::requireBuild(bins[b], "OXTALRunner");
  const int processor = benchpin::pinToOneProcessor(argc > 4 ? std::atoi(argv[4]) : -1);
  if (processor < 0) {
    std::fprintf(stderr, "cannot run on processor %s alone\n", argc > 4 ? argv[4] : "(first)");
    return 1;
  }
  // The pneumatic gas data files are found through $TVK.
  ::setenv("TVK", TVK_SOURCE_DIR, 0);
  const char *tags[2] = {builds == 2 ? "base" : "this", "new"};
  std::printf("example runs as a process on processor %d, median of %d runs (%s %s", processor,
              runs, tags[0], bins[0].c_str());
  if (builds == 2) std::printf(", new %s", bins[1].c_str());
  std::printf(")\n%-8s %-8s %9s %9s %12s %12s\n", "model", "build", "median s", "best s",
              "sim s/wall s", "(best run)");
  for (const std::string model : {"tossvik", "velmara"}) {
    const std::vector<std::string> settings = runnerbench::runSettingsFields(
        runnerbench::exampleSource(model) / (model + "_.sim"), nullptr);
    const double simulated = std::stod(settings[1]) - std::stod(settings[0]);
    fs::path dirs[2];
    std::vector<double> times[2];
    for (int b = 0; b < builds; ++b)
      dirs[b] = runnerbench::runDirectory("bench_examples", model, bins[b], tags[b]);
    for (int run = 0; run < runs; ++run) {
      // Alternate which build goes first.
      for (int k = 0; k < builds; ++k) {
        const int b = (run + k) % builds;
        const fs::path runner = bins[b] / "OXTALRunner";
        const double seconds = runnerbench::wallSeconds(runner.string(), dirs[b], model);
        if (seconds < 0) {
          std::fprintf(stderr, "%s failed on %s\n", runner.c_str(), dirs[b].c_str());
          return 1;
        }
        times[b].push_back(seconds);
      }
    }
    double medians[2];
    for (int b = 0; b < builds; ++b) {
      medians[b] = median(times[b]);
      const double best = *std::min_element(times[b].begin(), times[b].end());
      std::printf("%-8s %-8s %9.4f %9.4f %12.1f %12.1f\n", model.c_str(), tags[b], medians[b], best,
                  simulated / medians[b], simulated / best);
    }
    if (builds == 2) {
      std::printf("%-8s %-8s %9.2f\n", model.c_str(), "speed-up", medians[0] / medians[1]);
      const std::string results[2] = {fileBytes(dirs[0] / (model + "_.results")),
                                      fileBytes(dirs[1] / (model + "_.results"))};
      std::printf("%-8s %-8s %s (%zu and %zu bytes)\n", model.c_str(), "results",
                  !results[0].empty() && results[0] == results[1] ? "identical" : "DIFFER",
                  results[0].size(), results[1].size());
    }
    for (int b = 0; b < builds; ++b) fs::remove_all(dirs[b]);
  }
  return 0;
}
