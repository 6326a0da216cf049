// Stopping a run on SIGINT, SIGTERM or SIGHUP. The handlers only note the
// signal (an atomic and a byte on a pipe, both safe in a handler). A thread
// of their own then asks the model's run to interrupt itself, through the
// model library's interrupt export, and the worker ends the road as an
// interrupted run: the rows already computed are written, the results file
// is left consistent, nothing temporary stays behind, and the process ends
// with 128 + the signal's number.
#pragma once

#include <QString>

namespace stopsignals {

// Installs the handlers of the three stop signals and starts the thread that
// acts on them; ignores SIGPIPE and SIGXFSZ, so that a write to a closed
// pipe or past the file-size limit fails with an error where it happens
// (and is reported there) instead of ending the process. Called once, by
// main, before the worker starts. False when the handlers could not be
// installed; the signals then keep their default actions.
bool install();

// The first stop signal received, 0 when none.
int received();

// "SIGINT", "SIGTERM" or "SIGHUP".
const char *name(int signal);

// The interrupt request of the model library whose run a stop must end.
// While a stop is pending it is called at once and then every 50 ms (a
// model clears its interrupt flag when a run call begins). `owner` names
// the registration: clearing forgets the function only for its owner, and
// returns once a call in progress has returned, so that afterwards the
// library may be unloaded.
using InterruptFunction = void (*)();
void setInterruptTarget(const void *owner, InterruptFunction function);
void clearInterruptTarget(const void *owner);

// The line that ends an interrupted run: the time of the last results row
// written when there is one.
QString stopLine(const QString &modelName, int signal, bool haveTime, double time);

}  // namespace stopsignals
