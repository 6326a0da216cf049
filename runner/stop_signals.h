// Stopping a run on SIGINT, SIGTERM or SIGHUP. The handlers only note the
// signal (atomics and a byte on a pipe, all safe in a handler). A thread of
// their own then asks the model's run to interrupt itself, through the model
// library's interrupt export, and the worker ends the road as an interrupted
// run: the rows already computed are written, the results file is left
// consistent, and the process ends with 128 + the signal's number.
//
// A run that does not stop is ended at once: when it has not ended 5 s after
// the first stop signal (its worker blocked in a write to a pipe nobody
// reads, say), or when a second stop signal comes, the thread ends the
// process with 128 + that signal's number. It waits for a file write in
// progress (FileWork) to finish, says so in one line on standard error when
// that can be written without waiting, and ends the process without running
// anything else of it: the results file keeps the records its header
// counts, as after a kill (or, before the run's first record, the previous
// results as they were).
#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

namespace stopsignals {

// How long a run may take to stop before it is ended at once.
inline constexpr std::chrono::seconds kStopGrace{5};

// Installs the handlers of the three stop signals and starts the thread that
// acts on them (a stop signal that is ignored when the runner starts, as
// under nohup, keeps being ignored and gets no handler); ignores SIGPIPE and SIGXFSZ, so that a
// write to a closed pipe or past the file-size limit fails with an error where it happens (and is
// reported there) instead of ending the process. Called once, by main, before the worker starts.
// False when the handlers could not be installed (said in one line on standard error); the signals
// then keep their default actions.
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

// The model whose run the line of an immediate end names.
void setModelName(const QString &modelName);

// The line that ends an interrupted run: the time of the last results row
// written when there is one, in the fewest digits that read back as that
// time exactly.
QString stopLine(const QString &modelName, int signal, bool haveTime, double time);

// The line of an immediate end: by a second stop signal, or by the first
// one when the run did not stop in time. An empty model name: the run.
QByteArray endedAtOnceLine(const QByteArray &modelName, int signal, bool secondSignal);

// Holds an immediate end back while it lives (for at most a few seconds):
// taken around the writing of a file's records and their count, and the
// emptying or making of the results file and the writing of its header, so
// that the end never cuts them in the middle. Nests.
class FileWork {
 public:
  FileWork();
  ~FileWork();
  FileWork(const FileWork &) = delete;
  FileWork &operator=(const FileWork &) = delete;
};

}  // namespace stopsignals
