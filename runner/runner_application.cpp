#include "runner/runner_application.h"

#include "runner/daemon_tavrik_open.h"
#include "runner/runner_build.h"
#include "runner/simulation_log.h"
#include "runner/stop_signals.h"

#include "platform/posix/file_descriptor.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>

#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

void printStream(FILE *stream, const QString &text) {
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
  std::fflush(stream);
}

void printOut(const QString &text) { printStream(stdout, text); }

// The length of the suffix that marks a name as a model's: "_.exe" (any
// case) or "_"; 0 when it has neither.
qsizetype modelSuffixLength(const QString &name) {
  if (name.endsWith(QLatin1String("_.exe"), Qt::CaseInsensitive)) return 5;
  if (name.endsWith(QLatin1Char('_'))) return 1;
  return 0;
}

}  // namespace

bool normaliseModelName(QString &name, bool strict) {
  if (const qsizetype suffix = modelSuffixLength(name)) {
    name.chop(suffix);
    return true;
  }
  if (strict) {
    std::printf("modelname must end with %s\n", "_.exe");
    std::fflush(stdout);
    return false;
  }
  return true;
}

QByteArray currentDirectory() {
  std::unique_ptr<char, void (*)(void *)> path(::getcwd(nullptr, 0), &std::free);
  const int error = errno;
  QByteArray directory = path ? QByteArray(path.get()) : QByteArray();
  errno = error;
  return directory;
}

QString folderPart(const QString &path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return QStringLiteral(".");
  if (slash == 0) return QStringLiteral("/");
  return path.left(slash);
}

QString executableDirectory(const QString &argument0) {
  if (argument0.contains(QLatin1Char('/'))) return folderPart(argument0);
  const QString found = QStandardPaths::findExecutable(argument0);
  if (!found.isEmpty()) return folderPart(found);
  return QCoreApplication::applicationDirPath();
}

OXTALRunnerApplication::OXTALRunnerApplication() : QThread(nullptr) {}

OXTALRunnerApplication::~OXTALRunnerApplication() = default;

namespace {

bool isUtf8(const QByteArray &bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString decoded = decoder.decode(bytes);
  return !decoder.hasError();
}

// A batch number is a decimal integer of at least 0: digits only.
bool isBatchNumber(const QString &text) {
  return !text.isEmpty() &&
         std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

void printUsage() { printOut(QString::fromLatin1(runnerbuild::kUsage)); }

// What makes a command line (entry 0 the program) name no run, as one line;
// empty when its words make a usable form. -batch takes the word after it
// as its number; every other word names a model, and without one the
// program itself must carry the model's name.
QString formFault(const QStringList &arguments) {
  const QString batch = QStringLiteral("-batch");
  QStringList models;
  int batches = 0;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments.at(i) != batch) {
      models.append(arguments.at(i));
      continue;
    }
    if (i + 1 == arguments.size())
      return QStringLiteral("-batch is not followed by its batch number\n");
    ++batches;
    ++i;
  }
  if (batches > 1) return QStringLiteral("-batch is given more than once\n");
  if (models.size() > 1)
    return QStringLiteral("More than one model is given: %1\n")
        .arg(models.join(QStringLiteral(", ")));
  if (models.isEmpty() && modelSuffixLength(QFileInfo(arguments.at(0)).fileName()) == 0)
    return QStringLiteral(
        "No model is given: name it as <folder>/<model>, or start the runner as "
        "<folder>/<model>_.exe\n");
  return QString();
}

}  // namespace

bool OXTALRunnerApplication::parseArguments(const QList<QByteArray> &arguments) {
  finishedNormally_ = false;
  helpRequested_ = false;
  undecodableName_.clear();
  modelEntry_ = 0;
  batchEntry_ = -1;
  const QByteArray batch = "-batch";
  // Options: -batch (whose value follows it), and -h or --help, which ask
  // for the usage line alone; any other word of a leading '-' is unknown.
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments.at(i - 1) == batch) continue;
    if (arguments.at(i) == "-h" || arguments.at(i) == "--help") {
      helpRequested_ = true;
      printUsage();
      return false;
    }
  }
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QByteArray &argument = arguments.at(i);
    if (arguments.at(i - 1) == batch || argument == batch || !argument.startsWith('-')) continue;
    printOut(QStringLiteral("Unknown option: %1\n").arg(QString::fromLocal8Bit(argument)));
    printUsage();
    return false;
  }

  QStringList decoded;
  for (const QByteArray &argument : arguments) decoded.append(QFile::decodeName(argument));
  // The fault comes first; a form that takes the model from the program's
  // own name then says what that name must end with.
  const QString fault = decoded.isEmpty() ? QString() : formFault(decoded);
  if (!fault.isEmpty()) printOut(fault);
  if (arguments.isEmpty() || !parseForm(decoded) || !fault.isEmpty()) {
    printUsage();
    return false;
  }
  if (batchEntry_ >= 0 && !isBatchNumber(batchNumber_)) {
    printOut(QStringLiteral("The batch number must be a decimal integer of at least 0: %1\n")
                 .arg(batchNumber_));
    printUsage();
    return false;
  }
  if (!isUtf8(arguments.at(modelEntry_))) {
    // Refused when the run starts, as a folder that cannot be entered.
    undecodableName_ = arguments.at(modelEntry_);
    return true;
  }
  if (modelEntry_ > 0 && refusedAsFolder(decoded.at(modelEntry_))) return false;
  return true;
}

// A model path that ends in '/', or names a folder that holds no library of
// that name, names no model: the line says how to name one, and which models
// the folder holds.
bool OXTALRunnerApplication::refusedAsFolder(const QString &path) const {
  const QFileInfo info(path);
  struct stat library;
  const bool folder =
      path.endsWith(QLatin1Char('/')) ||
      (info.isDir() && ::stat(QFile::encodeName(modelDirectory_ + QLatin1Char('/') + modelName_ +
                                                QStringLiteral("_.dll"))
                                  .constData(),
                              &library) != 0);
  if (!folder) return false;
  QStringList models;
  if (info.isDir()) {
    for (QString name : QDir(path).entryList({QStringLiteral("*_.dll")}, QDir::Files, QDir::Name)) {
      name.chop(5);
      if (!name.isEmpty()) models.append(name);
    }
  }
  QString line = QStringLiteral("%1 is a folder: give the model as <folder>/<model>").arg(path);
  if (!models.isEmpty())
    line += QStringLiteral(" (models there: %1)").arg(models.join(QStringLiteral(", ")));
  printOut(line + QLatin1Char('\n'));
  return true;
}

bool OXTALRunnerApplication::parseForm(const QStringList &arguments) {
  const QString batch = QStringLiteral("-batch");
  // The executable-named form: the program carries the model's name.
  auto fromProgram = [this, &arguments]() {
    modelName_ = QFileInfo(arguments.at(0)).fileName();
    if (!normaliseModelName(modelName_, true)) return false;
    modelDirectory_ = executableDirectory(arguments.at(0));
    return true;
  };
  auto fromPath = [this](const QString &path) {
    modelName_ = QFileInfo(path).fileName();
    normaliseModelName(modelName_, false);
    modelDirectory_ = folderPart(path);
  };
  auto batchFrom = [this, &arguments](int entry) {
    batchEntry_ = entry;
    batchNumber_ = arguments.at(entry);
  };
  switch (arguments.size()) {
    case 1:
      return fromProgram();
    case 2:
      modelEntry_ = 1;
      fromPath(arguments.at(1));
      return true;
    case 3:
      if (!fromProgram() || arguments.at(1) != batch) return false;
      batchFrom(2);
      return true;
    case 4:
      if (arguments.at(2) == batch) {
        modelEntry_ = 1;
        fromPath(arguments.at(1));
        batchFrom(3);
        return true;
      }
      if (arguments.at(1) == batch) {
        modelEntry_ = 3;
        fromPath(arguments.at(3));
        batchFrom(2);
        return true;
      }
      return false;
    default:
      return false;
  }
}

QString OXTALRunnerApplication::batchSuffix() const {
  return batchNumber_.isEmpty() ? QString() : QLatin1Char('.') + batchNumber_;
}

QString OXTALRunnerApplication::resultsFileName() const {
  return modelName_ + QStringLiteral("_.results") + batchSuffix();
}

// The longest name the run makes in the model's folder is its results
// file's (the run's lock and the model's performance log take as many
// bytes; every side file fewer). A model whose results file's name is too
// long for the folder's file system is refused here, before any file is
// looked for, with the system's reason naming it: its side files, if they
// could be there at all, would be run for nothing.
bool OXTALRunnerApplication::namesFitTheFolder(SimulationLog &log) const {
  const QString name = resultsFileName();
  long longest = ::pathconf(".", _PC_NAME_MAX);
  if (longest <= 0) longest = NAME_MAX;
  if (QFile::encodeName(name).size() <= longest) return true;
  const QString line = QStringLiteral("Cannot open results file '%1': %2\n")
                           .arg(name, QString::fromLocal8Bit(std::strerror(ENAMETOOLONG)));
  log.writeDaemonLine(line);
  printOut(line);
  return false;
}

bool OXTALRunnerApplication::checkModelFiles(const QString &directory) const {
  const QString ext = batchSuffix();
  const QDir in(directory.isEmpty() ? QStringLiteral(".") : directory);
  bool ok = true;
  auto check = [&ok, &in](const QString &name, const char *message,
                          const QString &alternative = QString()) {
    if (QFileInfo::exists(in.filePath(name)) ||
        (!alternative.isEmpty() && QFileInfo::exists(in.filePath(alternative))))
      return;
    printOut(QString::fromLatin1(message).arg(name));
    ok = false;
  };
  check(modelName_ + QStringLiteral("_.dll"), "Model file is not found: %1\n");
  check(modelName_ + QStringLiteral("_.sim") + ext, "Simulation file is not found: %1\n",
        ext.isEmpty() ? QString() : modelName_ + QStringLiteral("_.sim"));
  check(modelName_ + QStringLiteral("_.param") + ext, "Parameter file is not found: %1\n");
  check(modelName_ + QStringLiteral("_.data") + ext, "Parameter data file is not found: %1\n");
  // The 64-bit build reads the variable list through a reader that finds
  // it by dataset name; its absence shows when the list is read.
  if constexpr (!runnerbuild::kRunner64)
    check(modelName_ + QStringLiteral("_.vl") + ext, "Variable info file is not found: %1\n");
  check(modelName_ + QStringLiteral("_.ssf"), "ssf file is not found: %1\n");
  return ok;
}

// The model runs in its own folder only, the one the system reaches through
// the path given (its links and ".." are the system's to resolve, not the
// text's). Entered, the folder is named by the path the system gives it
// (modelDirectory_). Otherwise the line that refuses the run is returned
// (modelDirectory_ then names the folder as given, from where the run
// started): a folder that cannot be entered, with the system's reason
// (*missing when it does not exist), a folder whose path cannot be told or
// is too long to open anything by (deeper than PATH_MAX), or one whose path
// is not valid UTF-8. The run never looks for its library anywhere else.
QByteArray OXTALRunnerApplication::enterModelFolder(bool &missing) {
  missing = false;
  const QString given = modelDirectory_;
  if (!given.startsWith(QLatin1Char('/'))) {
    const QByteArray start = currentDirectory();
    if (!start.isEmpty()) {
      modelDirectory_ = QFile::decodeName(start);
      if (given != QStringLiteral(".")) {
        if (!modelDirectory_.endsWith(QLatin1Char('/'))) modelDirectory_ += QLatin1Char('/');
        modelDirectory_ += given;
      }
    }
  }
  auto reason = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
  if (::chdir(QFile::encodeName(given).constData()) != 0) {
    const int error = errno;
    missing = error == ENOENT;
    return QStringLiteral("Cannot enter the model folder %1: %2\n")
        .arg(modelDirectory_, reason(error))
        .toLocal8Bit();
  }
  const QByteArray folder = currentDirectory();
  if (folder.isEmpty())
    return QStringLiteral("Cannot run the model in the folder %1: its path cannot be told (%2)\n")
        .arg(modelDirectory_, reason(errno))
        .toLocal8Bit();
  // The library and the files are opened by paths within the folder.
  if (folder.size() >= PATH_MAX)
    return QStringLiteral(
               "Cannot run the model in the folder %1: its path is longer than the system can "
               "use (%2 bytes)\n")
        .arg(modelDirectory_)
        .arg(folder.size())
        .toLocal8Bit();
  if (!isUtf8(folder))
    return "Cannot run the model in the folder " + folder + ": its path is not valid UTF-8\n";
  modelDirectory_ = QFile::decodeName(folder);
  return QByteArray();
}

namespace {

// The address of the lock of a model and batch in the folder `folder` (as
// stat gives it) in the abstract namespace of local sockets: a NUL byte,
// then "tavrik-runlock-" and the hexadecimal SHA-256 of the folder's device
// and inode, the model's name (its bytes, after their length) and the batch
// number. The name fits the address whatever the model's name.
socklen_t runLockAddress(const struct stat &folder, const QByteArray &model, const QString &batch,
                         sockaddr_un &address) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(QByteArray::number(static_cast<qulonglong>(folder.st_dev)) + ':' +
               QByteArray::number(static_cast<qulonglong>(folder.st_ino)) + ':' +
               QByteArray::number(model.size()) + ':');
  hash.addData(model);
  hash.addData(QByteArray(":") + batch.toLatin1());
  const QByteArray name = "tavrik-runlock-" + hash.result().toHex();
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  // sun_path[0] stays 0: the name is abstract.
  std::copy(name.cbegin(), name.cend(), address.sun_path + 1);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

// The process that holds the lock at `address`, as the kernel gives it to a
// connection; 0 when it cannot be told (the holder in another process
// namespace, or one that takes no calls: stopped with a full queue of them,
// or of an older runner, see RunLock). `gone` is set when nothing listens at
// the address: the name is free again, or its holder has not listened yet.
pid_t runLockHolder(const sockaddr_un &address, socklen_t length, bool &gone) {
  gone = false;
  posixio::FileDescriptor probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!probe.isOpen()) return 0;
  // A holder whose queue of calls is full is waited for a moment (its
  // thread takes them as they come), not longer.
  const timeval wait{1, 0};
  (void)::setsockopt(probe.get(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  int connected = -1;
  for (int turn = 0; turn < 3 && connected != 0; ++turn) {
    connected = ::connect(probe.get(), reinterpret_cast<const sockaddr *>(&address), length);
    if (connected != 0 && errno != EINTR) break;
  }
  if (connected != 0) {
    gone = errno == ECONNREFUSED;
    return 0;
  }
  ucred holder{};
  socklen_t size = sizeof holder;
  if (::getsockopt(probe.get(), SOL_SOCKET, SO_PEERCRED, &holder, &size) != 0) return 0;
  return holder.pid;
}

}  // namespace

// The lock of a model and batch held by a run: its socket, bound to the
// lock's name and listening, and a thread that takes each call a refused run
// makes to learn this process's number, and closes it at once. The refused
// run learns the number when it connects; taken away, its call never stays
// in the queue, so that the queue never fills however many runs are refused.
// Where the thread cannot be started the lock holds all the same, and the
// runs refused once the queue is full are not told the process.
class RunLock {
 public:
  RunLock() = default;
  ~RunLock() { release(); }
  RunLock(const RunLock &) = delete;
  RunLock &operator=(const RunLock &) = delete;

  void hold(posixio::FileDescriptor socket) {
    socket_ = std::move(socket);
    try {
      answerer_ = std::thread(&RunLock::answerCalls, this);
    } catch (const std::system_error &) {
      // Held without answers.
    }
  }

  // Ends the thread (shutting the socket down wakes it at once; it also
  // looks at the stop flag every second), then gives the name up.
  void release() {
    stopping_ = true;
    if (socket_.isOpen()) (void)::shutdown(socket_.get(), SHUT_RDWR);
    if (answerer_.joinable()) answerer_.join();
    socket_.close();
  }

 private:
  void answerCalls() {
    while (!stopping_) {
      pollfd listener{socket_.get(), POLLIN, 0};
      const int ready = ::poll(&listener, 1, 1000);
      if (ready < 0 && errno != EINTR) return;
      if (ready <= 0 || stopping_) continue;
      if (listener.revents & (POLLHUP | POLLERR | POLLNVAL)) return;
      const int call = ::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (call >= 0) {
        ::close(call);
      } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // No descriptor to take the call with now: looked at again soon,
        // rather than at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR &&
                 errno != ECONNABORTED) {
        return;
      }
    }
  }

  posixio::FileDescriptor socket_;
  std::atomic<bool> stopping_{false};
  std::thread answerer_;
};

// One run per model and batch in a folder: from here to its end the run
// holds a name in the system's abstract namespace of local sockets, made
// from the identity of the model's folder (its device and inode, as the run
// entered it), the model's name and the batch number, and a run that finds
// the name taken is refused before it writes anything, with a line naming
// the process that holds it. Nothing is made in the folder: nothing there
// can stand in for the lock, be removed from under a run or stay behind,
// and a folder the user may not write is guarded like any other. A copy of
// the folder made of hard links (cp -al) is another folder, with a lock of
// its own; so is every batch number. Nothing of the run's files is locked.
// The kernel releases the name with the process, however it ends; children
// of the run (slave programs) do not inherit the socket. The namespace is
// the machine's (one per network namespace), not the user's: the runs of
// every user who runs the model here take the same lock. Runs on other
// machines that share the folder, or in another network namespace, are not
// seen. When no such socket can be made (a filter of system calls, a system
// without local sockets), the run goes on and says once that it is not
// guarded.
bool OXTALRunnerApplication::lockModelAndBatch(RunLock &lock, SimulationLog &log) const {
  const QString which = batchNumber_.isEmpty() ? QStringLiteral(" (without a batch number)")
                                               : QStringLiteral(", batch %1,").arg(batchNumber_);
  auto say = [&log](const QString &line) {
    log.writeDaemonLine(line);
    printOut(line);
  };
  auto unguarded = [&](int error) {
    say(QStringLiteral("This run of model %1%2 is not guarded against another run of it in this "
                       "folder: its lock cannot be taken (%3).\n")
            .arg(modelName_, which, QString::fromLocal8Bit(std::strerror(error))));
    return true;
  };
  struct stat folder {};
  if (::stat(".", &folder) != 0) return unguarded(errno);
  sockaddr_un address{};
  const socklen_t length =
      runLockAddress(folder, QFile::encodeName(modelName_), batchNumber_, address);
  posixio::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.isOpen()) return unguarded(errno);
  pid_t holder = 0;
  // The name found taken by a run that has not listened yet, or that has
  // just ended, is looked at again a few times.
  for (int turn = 0; turn < 5; ++turn) {
    if (::bind(socket.get(), reinterpret_cast<const sockaddr *>(&address), length) == 0) {
      // Listening lets a refused run name this process.
      (void)::listen(socket.get(), SOMAXCONN);
      lock.hold(std::move(socket));
      return true;
    }
    if (errno != EADDRINUSE) return unguarded(errno);
    bool gone = false;
    holder = runLockHolder(address, length, gone);
    if (!gone) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const QString process = holder > 0 ? QStringLiteral(" (process %1)").arg(holder) : QString();
  say(QStringLiteral("Another run of model %1%2 is under way in this folder%3: this run is "
                     "refused.\n")
          .arg(modelName_, which, process));
  return false;
}

// Memory that runs out in the runner's own work ends the run, as any other
// failure, instead of leaving the worker thread with an exception.
void OXTALRunnerApplication::run() {
  try {
    runModel();
  } catch (const std::bad_alloc &) {
    // Printed as it stands: nothing here may need memory.
    std::fputs("Out of memory: the runner cannot go on with the run.\n", stdout);
    std::fflush(stdout);
    finishedNormally_ = false;
    if (exitStatus_ == 0) exitStatus_ = 1;
  } catch (const std::exception &e) {
    std::fprintf(stdout, "The run stopped: %s\n", e.what());
    std::fflush(stdout);
    finishedNormally_ = false;
    if (exitStatus_ == 0) exitStatus_ = 1;
  }
}

void OXTALRunnerApplication::runModel() {
  finishedNormally_ = false;
  SimulationLog log(QStringLiteral("OXTAL_"));
  log.open();
  log.writeDaemonLine("Starting simulation from OXTALRunner\n");
  if (!undecodableName_.isEmpty()) {
    // Such a name would reach the model's files changed: the run is refused.
    const QByteArray line =
        "Cannot run the model " + undecodableName_ + ": its path is not valid UTF-8\n";
    log.writeDaemonLine(line.constData());
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
    return;
  }
  stopsignals::setModelName(modelName_);
  bool missingFolder = false;
  const QByteArray refusal = enterModelFolder(missingFolder);
  const QString modelLine = QStringLiteral("Model:     %1\n").arg(modelName_);
  const QString directoryLine = QStringLiteral("Directory: %1\n").arg(modelDirectory_);
  log.writeDaemonLine(modelLine);
  log.writeDaemonLine(directoryLine);
  printOut(modelLine);
  printOut(directoryLine);
  if (!batchNumber_.isEmpty()) {
    const QString batchLine = QStringLiteral("Batch number: %1\n").arg(batchNumber_);
    log.writeDaemonLine(batchLine);
    printOut(batchLine);
  }
  // A stop signal (INT, TERM, HUP) ends the road at its next step; the run
  // then ends as an interrupted run: one line says when and by which signal
  // it was stopped, and the status is 128 + the signal's number.
  int stopSignal = -1;  // not looked at yet
  bool haveStopTime = false;
  double stopTime = 0.0;
  auto stopped = [] { return stopsignals::received() != 0; };
  auto reportStop = [&] {
    if (stopSignal < 0) stopSignal = stopsignals::received();
    if (stopSignal == 0) return;
    const QString line = stopsignals::stopLine(modelName_, stopSignal, haveStopTime, stopTime);
    log.writeDaemonLine(line);
    printStream(stderr, line);
    exitStatus_ = 128 + stopSignal;
    finishedNormally_ = false;
  };
  if (!refusal.isEmpty()) {
    log.writeDaemonLine(refusal.constData());
    std::fwrite(refusal.constData(), 1, static_cast<size_t>(refusal.size()), stdout);
    std::fflush(stdout);
    if (missingFolder) checkModelFiles(modelDirectory_);
    reportStop();
    return;
  }
  if (stopped() || !namesFitTheFolder(log) || !checkModelFiles()) {
    reportStop();
    log.close();
    return;
  }
  // Held until the run has ended (released after the daemon).
  RunLock runLock;
  if (!lockModelAndBatch(runLock, log)) {
    log.close();
    return;
  }

  QMutexLocker lock(&runnerMutex_);
  auto daemon = std::make_unique<OXTALDaemonTavrikOpen>(&log);
  daemon_ = daemon.get();
  daemon->setMessageCapture(false);
  auto fail = [this, &daemon, &stopped](const char *text) {
    daemon.reset();
    daemon_ = nullptr;
    if (!stopped()) printOut(QString::fromLatin1(text));
  };

  const bool loaded = runnerbuild::kRunner64 ? daemon->loadModel(modelDirectory_, modelName_)
                                             : daemon->loadModel(modelName_);
  if (!loaded || stopped()) {
    fail("Failed to load model\n");
  } else if (!daemon->readSimulationData(batchNumber_) || stopped()) {
    fail("Failed to read simulation data\n");
  } else {
    daemon->setResultsFileName(resultsFileName());
    daemon->setResultsFileEnabled(true);
    if (!daemon->prepareContinuationRun(0) || stopped()) {
      fail("Failed to initialize model for continuation run\n");
    } else if (!daemon->initializeModel(&exitStatus_) || stopped()) {
      // The folder hint is not the last word: the error that stopped the
      // initialisation, said further up, follows it.
      const QString failure = daemon->initializationFailure();
      fail("Initialization of model failed\nCheck if current directory is correctly specified\n");
      if (!failure.isEmpty() && !stopped())
        printOut(QStringLiteral("Last error reported: %1\n").arg(failure));
    } else {
      lock.unlock();
      const bool ok = daemon->runToFinalTime(&exitStatus_);
      lock.relock();
      haveStopTime = daemon->results().lastWrittenTime(stopTime);
      daemon.reset();
      daemon_ = nullptr;
      stopSignal = stopsignals::received();
      if (stopSignal != 0) {
        // Reported as an interrupted run below.
      } else if (ok) {
        printOut(QString::fromLatin1(runnerbuild::kTerminatedNormally).arg(modelName_));
        finishedNormally_ = true;
      } else {
        printStream(stderr, QString::fromLatin1(runnerbuild::kAbnormalExit).arg(modelName_));
        // A run that did not end normally never reports success.
        if (exitStatus_ == 0) exitStatus_ = 1;
      }
    }
  }
  lock.unlock();
  reportStop();
  log.close();
}
