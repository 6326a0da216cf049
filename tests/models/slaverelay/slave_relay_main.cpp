// The slave program of the test model "slaverelay": connects to its master
// through the index file, takes k, s and a number of greeting lines, prints
// the greetings on standard output and one line on standard error, then
// answers each exchange with the rate -k x (0 once x is below s) and the
// branch, holding the branch through a step and asking the master to locate
// the crossing. Marker 1 starts an exchange, marker 2 asks for the last
// answer.
//
// Faults for the tests, from the environment: SLAVE_RELAY_REALS reports
// another number of real parameters; SLAVE_RELAY_STOP_AFTER=n answers the
// n-th exchange with status 0 (stopped) and ends; SLAVE_RELAY_DIE_AFTER=n
// ends without an answer at the n-th exchange.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "runtime/kernel/slave_pipes.h"
#include "tests/common/slave_program.h"

namespace {

long fromEnvironment(const char *name, long otherwise) {
  const char *text = std::getenv(name);
  return text && *text ? std::strtol(text, nullptr, 10) : otherwise;
}

int serve() {
  int fds[2];
  int nReals = int(fromEnvironment("SLAVE_RELAY_REALS", 2));
  int nInts = 1;
  int nInputs = 1;
  int nOutputs = 2;
  double reals[8] = {};
  int ints[1] = {};
  if (nReals < 0 || nReals > 8) return 2;
  connec_(fds, &nReals, reals, &nInts, ints, &nInputs, &nOutputs);
  const double k = reals[0];
  const double s = reals[1];
  for (int i = 1; i <= ints[0]; ++i) std::printf("slave relay: greeting %d of %d\n", i, ints[0]);
  std::fprintf(stderr, "slave relay: rate %g, threshold %g\n", k, s);
  std::fflush(stdout);
  std::fflush(stderr);

  const long stopAfter = fromEnvironment("SLAVE_RELAY_STOP_AFTER", -1);
  const long dieAfter = fromEnvironment("SLAVE_RELAY_DIE_AFTER", -1);
  const int one = 1;
  bool above = true;
  bool branchSet = false;
  double outputs[2] = {0.0, 0.0};
  for (long exchange = 1;; ++exchange) {
    int marker = 0;
    if (!tvktest::ReadMarker(fds[0], marker)) return 0;
    if (marker == 2) {
      tvktest::AnswerEnd(fds[1], nOutputs, outputs);
      return 0;
    }
    double x = 0.0;
    int flag = 0;
    getinp_(&fds[0], &nInputs, &x, &flag);
    if (exchange == dieAfter) ::_exit(3);
    if (exchange == stopAfter) {
      const int stopped = 0;
      sendinteger(&fds[1], &one, &stopped);
      return 0;
    }
    const bool current = x > s;
    if (flag == 0 || !branchSet) {
      above = current;
      branchSet = true;
    } else if (current != above) {
      chedis_(&one);
    }
    outputs[0] = above ? -k * x : 0.0;
    outputs[1] = above ? 1.0 : 0.0;
    tvktest::AnswerExchange(fds[1], nOutputs, outputs);
  }
}

}  // namespace

int main() { return tvktest::RunSlave(serve); }
