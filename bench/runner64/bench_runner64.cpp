// Runs one test model with OXTALRunner and with OXTALRunner64, alternately,
// and prints the wall time of each run and the ratio of the best times (the
// 64-bit build aims at 1.0: it runs the same code on the same model).
//
//   bench_runner64 [model] [final time] [rounds]
//
// Defaults: slopedae (the implicit test model), a final time of 4000 s
// (400001 rows of 26 doubles at the model's print interval of 0.01 s, a
// results file of 83 MB), 5 rounds. The best and the median round of each
// build are compared.
// Each run gets a fresh model directory under the system's temporary
// directory; the runners' output goes to /dev/null.
#include "bench/runner64/model_runs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fs = benchruns::fs;
using benchruns::modelDirectory;
using runnerbench::wallSeconds;

int main(int argc, char **argv) {
  const std::string model = argc > 1 ? argv[1] : "slopedae";
  const double finalTime = argc > 2 ? std::atof(argv[2]) : 4000.0;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  const std::string runners[2] = {std::string(TVK_BIN_DIR) + "/OXTALRunner",
                                  std::string(TVK_BIN_DIR) + "/OXTALRunner64"};
  std::vector<double> times[2];
  std::uintmax_t sizes[2] = {};
  std::printf("model %s, final time %g s, %d rounds\n", model.c_str(), finalTime, rounds);
  for (int round = 0; round < rounds; ++round) {
    for (int which = 0; which < 2; ++which) {
      const fs::path dir = modelDirectory(model, finalTime);
      const double seconds = wallSeconds(runners[which], dir, model);
      if (seconds < 0) {
        std::fprintf(stderr, "%s failed on %s\n", runners[which].c_str(), dir.c_str());
        return 1;
      }
      times[which].push_back(seconds);
      sizes[which] = fs::file_size(dir / (model + "_.results"));
      fs::remove_all(dir);
    }
    std::printf("round %d: OXTALRunner %.3f s, OXTALRunner64 %.3f s\n", round + 1, times[0].back(),
                times[1].back());
  }
  if (sizes[0] != sizes[1]) {
    std::fprintf(stderr, "the results files differ in size: %ju and %ju bytes\n", sizes[0],
                 sizes[1]);
    return 1;
  }
  for (std::vector<double> &t : times) std::sort(t.begin(), t.end());
  const std::size_t middle = times[0].size() / 2;
  std::printf("best: OXTALRunner %.3f s, OXTALRunner64 %.3f s, ratio 64/32 %.3f\n", times[0][0],
              times[1][0], times[1][0] / times[0][0]);
  std::printf(
      "median: OXTALRunner %.3f s, OXTALRunner64 %.3f s, ratio 64/32 %.3f (results file %ju "
      "bytes)\n",
      times[0][middle], times[1][middle], times[1][middle] / times[0][middle], sizes[0]);
  return 0;
}
