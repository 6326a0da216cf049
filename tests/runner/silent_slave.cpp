// A slave program for the test model "slaverelay" that stays alive but stops
// answering its master, for the tests of a run that waits on its slave. It
// is built as "slave_relay" in a folder of its own, which the tests name in
// SLAVE_RELAY_BIN. SILENT_SLAVE_MODE says when it falls silent:
//   handshake  it never sends its counts;
//   exchange   it answers (the rate -k x and the branch 1) until the
//              exchange SILENT_SLAVE_AFTER, which it leaves unanswered;
//   half       at that exchange it sends the status but not the outputs.
// Once silent it says "silent slave: silent now" on standard error and waits
// until it is killed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "runtime/kernel/slave_pipes.h"
#include "tests/common/slave_program.h"

namespace {

[[noreturn]] void keepSilent() {
  std::fputs("silent slave: silent now\n", stderr);
  std::fflush(stderr);
  for (;;) ::pause();
}

int serve() {
  const char *mode = std::getenv("SILENT_SLAVE_MODE");
  const char *after = std::getenv("SILENT_SLAVE_AFTER");
  const long silentAt = after && *after ? std::strtol(after, nullptr, 10) : 1;
  if (!mode || std::strcmp(mode, "handshake") == 0) keepSilent();
  const bool half = std::strcmp(mode, "half") == 0;

  int fds[2];
  int nReals = 2, nInts = 1, nInputs = 1, nOutputs = 2;
  double reals[2] = {};
  int ints[1] = {};
  connec_(fds, &nReals, reals, &nInts, ints, &nInputs, &nOutputs);
  const int one = 1;
  const int running = 1;
  for (long exchange = 1;; ++exchange) {
    int marker = 0;
    if (!tvktest::ReadMarker(fds[0], marker)) return 0;
    double x = 0.0;
    int flag = 0;
    if (marker == 1) getinp_(&fds[0], &nInputs, &x, &flag);
    if (exchange == silentAt) {
      if (half) sendinteger(&fds[1], &one, &running);
      keepSilent();
    }
    const double outputs[2] = {-reals[0] * x, 1.0};
    if (marker == 2) {
      tvktest::AnswerEnd(fds[1], nOutputs, outputs);
      return 0;
    }
    tvktest::AnswerExchange(fds[1], nOutputs, outputs);
  }
}

}  // namespace

int main() { return tvktest::RunSlave(serve); }
