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
#include <algorithm>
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
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A fresh copy of the model's side files and library.
fs::path modelDirectory(const std::string &model, double finalTime) {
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
    std::ofstream(dir / (model + "_.sim")) << "0 " << finalTime << " 0.01 1 1e-08 0.001 4 0\n0 2 0 0 8 0 0 0 0 0\n";
    return dir;
}

// Runs the runner on the model (no shell; output to /dev/null); returns the
// wall time in seconds, or a negative value when it failed.
double timedRun(const std::string &runner, const fs::path &dir, const std::string &model) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = runner;
    std::string path = (dir / model).string();
    char *argv[] = {program.data(), path.data(), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, runner.c_str(), &actions, nullptr, argv, environ) == 0)
        ::waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

} // namespace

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
            const double seconds = timedRun(runners[which], dir, model);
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
        std::fprintf(stderr, "the results files differ in size: %ju and %ju bytes\n", sizes[0], sizes[1]);
        return 1;
    }
    for (std::vector<double> &t : times)
        std::sort(t.begin(), t.end());
    const std::size_t middle = times[0].size() / 2;
    std::printf("best: OXTALRunner %.3f s, OXTALRunner64 %.3f s, ratio 64/32 %.3f\n", times[0][0], times[1][0],
                times[1][0] / times[0][0]);
    std::printf("median: OXTALRunner %.3f s, OXTALRunner64 %.3f s, ratio 64/32 %.3f (results file %ju bytes)\n",
                times[0][middle], times[1][middle], times[1][middle] / times[0][middle], sizes[0]);
    return 0;
}
