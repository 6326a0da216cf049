// What the slave programs of the tests and benches share on their side of
// the pipes to the master, once connected: the markers that start an
// exchange (1) or ask for the last answer (2), the answers to them, and a
// main that ends with a fatal exit's code.
#pragma once

#include <unistd.h>

#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/slave_pipes.h"

namespace tvktest {

// The master's next marker; false when the master has closed its end.
inline bool ReadMarker(int fd, int &marker) {
  return ::read(fd, &marker, sizeof marker) == static_cast<ssize_t>(sizeof marker);
}

// The answer to an exchange: the status 1 (running), then the outputs and
// the discontinuity integer.
inline void AnswerExchange(int fd, int nOutputs, const double *outputs) {
  const int one = 1;
  sendinteger(&fd, &one, &one);
  senout_(&fd, &nOutputs, outputs);
}

// The last answer: the status 1, the outputs, no discontinuity and a slave
// that ended well.
inline void AnswerEnd(int fd, int nOutputs, const double *outputs) {
  const int one = 1, two = 2;
  const int endOfRun[2] = {0, 1};
  sendinteger(&fd, &one, &one);
  sendouble(&fd, &nOutputs, outputs);
  sendinteger(&fd, &two, endOfRun);
}

// The exit status of a slave program: what serve() returns, or the code of
// a fatal exit.
template <class Serve>
int RunSlave(Serve serve) {
  try {
    return serve();
  } catch (const tvk::FatalExit &exit) {
    return exit.code;
  }
}

}  // namespace tvktest
