// Model runs for the runner benchmarks: a fresh model directory of a test
// model; a run of a runner on it is timed by runnerbench::wallSeconds.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/common/runner_process.h"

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

}  // namespace benchruns
