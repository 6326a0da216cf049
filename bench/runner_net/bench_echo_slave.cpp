// The slave of bench_runner_net's exchange timing: connects through the
// index file with 8 inputs and 8 outputs, then answers every exchange with
// its inputs. With BENCH_SLAVE_RAW set it answers raw round trips instead:
// it reads the bytes of one exchange (marker, 8 doubles, an integer) and
// writes the same number of bytes back.
#include <cstdlib>
#include <unistd.h>

#include "runtime/kernel/slave_pipes.h"
#include "tests/common/slave_program.h"

namespace {

constexpr int kValues = 8;

bool readAll(int fd, void *data, size_t bytes) {
  char *p = static_cast<char *>(data);
  while (bytes > 0) {
    const ssize_t n = ::read(fd, p, bytes);
    if (n <= 0) return false;
    p += n;
    bytes -= size_t(n);
  }
  return true;
}

bool writeAll(int fd, const void *data, size_t bytes) {
  const char *p = static_cast<const char *>(data);
  while (bytes > 0) {
    const ssize_t n = ::write(fd, p, bytes);
    if (n <= 0) return false;
    p += n;
    bytes -= size_t(n);
  }
  return true;
}

int serve() {
  int fds[2];
  int nReals = 0, nInts = 0, nInputs = kValues, nOutputs = kValues;
  connec_(fds, &nReals, nullptr, &nInts, nullptr, &nInputs, &nOutputs);
  if (std::getenv("BENCH_SLAVE_RAW")) {
    char message[2 * sizeof(int) + kValues * sizeof(double)];
    while (readAll(fds[0], message, sizeof message))
      if (!writeAll(fds[1], message, sizeof message)) return 1;
    return 0;
  }
  double values[kValues];
  for (int marker = 0; tvktest::ReadMarker(fds[0], marker);) {
    int flag = 0;
    getinp_(&fds[0], &nInputs, values, &flag);
    tvktest::AnswerExchange(fds[1], nOutputs, values);
  }
  return 0;
}

}  // namespace

int main() { return tvktest::RunSlave(serve); }
