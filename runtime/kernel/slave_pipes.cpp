#include "runtime/kernel/slave_pipes.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "runtime/kernel/atend.h"
#include "runtime/kernel/discontinuity.h"
#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/filenames.h"
#include "runtime/kernel/global_system.h"
#include "runtime/kernel/messages.h"
#include "runtime/kernel/run_flags.h"
#include "runtime/kernel/text_utils.h"

extern char **environ;

namespace {

constexpr char kIndexFile[] = "TVKfileind";
constexpr char kPipeReaderStore[] = "Activate_Pipe_Reading_Thread";

pid_t parent = -1;  // the master's process id, set at the first start
int sys_slave = 0;  // set once this program is connected as a slave
int oldflag = 0;    // the master's discontinuity flag of the exchange
int newflag = 0;    // 3 once the slave asked to locate a discontinuity
// Children started here and not reaped yet: the only ones killchild acts on.
std::vector<pid_t> children;

typedef int (*PipeReaderStarter)(std::intptr_t handle, int channel);

int InstanceOf(const int *instance) { return instance ? *instance : 0; }

void NoteParent() {
  if (parent == -1) parent = getpid();
}

// A dead slave must give its "cannot write" message, not end the host.
void IgnoreBrokenPipes() {
  static const bool ignored = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)ignored;
}

// How long a wait for the slave goes before it looks at the run's interrupt
// flag again.
constexpr int kInterruptCheckMilliseconds = 50;

// The outcome of a transfer over a pipe to or from the slave.
enum class Transfer { Done, Failed, Interrupted };

bool RunInterrupted() {
  GlobalSystem *system = GetGlobalSystem();
  return system && tvk::InterruptRequested(system);
}

// The master waits for its slave without a time limit: a slave may compute
// for as long as it needs. Only the host's interrupt of the run ends the
// wait, once the slave has kept silent for a check interval (an answer that
// is on its way is still taken). True when the descriptor is ready (or in
// error, which the transfer then reports); false when the run was
// interrupted.
bool WaitForSlave(int fd, short events) {
  if (fd < 0) return true;
  for (;;) {
    pollfd ready{fd, events, 0};
    const int n = ::poll(&ready, 1, kInterruptCheckMilliseconds);
    if (n > 0 || (n < 0 && errno != EINTR)) return true;
    if (RunInterrupted()) return false;
  }
}

// Reads exactly bytes; a master (interruptible) gives up its wait when the
// run is interrupted.
Transfer ReadAll(int fd, void *data, size_t bytes, bool interruptible) {
  char *p = static_cast<char *>(data);
  while (bytes > 0) {
    if (interruptible && !WaitForSlave(fd, POLLIN)) return Transfer::Interrupted;
    const ssize_t n = ::read(fd, p, bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Transfer::Failed;
    p += n;
    bytes -= size_t(n);
  }
  return Transfer::Done;
}

Transfer WriteAll(int fd, const void *data, size_t bytes, bool interruptible) {
  const char *p = static_cast<const char *>(data);
  while (bytes > 0) {
    if (interruptible && !WaitForSlave(fd, POLLOUT)) return Transfer::Interrupted;
    const ssize_t n = ::write(fd, p, bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Transfer::Failed;
    p += n;
    bytes -= size_t(n);
  }
  return Transfer::Done;
}

// The slave's side: plain blocking transfers (its master never interrupts
// it through a flag).
bool ReadAll(int fd, void *data, size_t bytes) {
  return ReadAll(fd, data, bytes, false) == Transfer::Done;
}

bool WriteAll(int fd, const void *data, size_t bytes) {
  return WriteAll(fd, data, bytes, false) == Transfer::Done;
}

size_t Bytes(int count, size_t size) { return count > 0 ? size_t(count) * size : 0; }

void CloseFd(int &fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void CloseAtEnd(int, int fd) {
  if (fd >= 0) ::close(fd);
}

void RemoveIndexFileAtEnd(int, int) { removeIndFile(); }

// "\n\n<name> instance <n>\n" and the message, then the fatal exit.
[[noreturn]] void FailInstance(const char *name, const int *instance, const std::string &message) {
  tvkfprintf(stderr, "\n\n%s instance %d\n", name ? name : "", InstanceOf(instance));
  tvkfprintf(stderr, "%s", message.c_str());
  TvkExit(1);
}

// A message naming the instance itself ("%s instance %d ..."), then the exit.
[[noreturn]] void FailExchange(const char *name, const int *instance, const char *what) {
  tvkfprintf(stderr, "%s instance %d %s", name ? name : "", InstanceOf(instance), what);
  TvkExit(1);
}

// The run was interrupted while the master waited for its slave: the run
// ends here; the at-end registry ends the slave and removes the index file.
[[noreturn]] void FailInterrupted(const char *name, const int *instance) {
  FailExchange(name, instance, "stopped waiting for its slave: the run was interrupted\n");
}

// The master's transfers: a failure ends the run with the message `what`,
// an interrupt with its own.
void WriteOrFail(const char *name, const int *instance, int fd, const void *data, size_t bytes,
                 const char *what) {
  if (bytes == 0) return;
  const Transfer result = WriteAll(fd, data, bytes, true);
  if (result == Transfer::Interrupted) FailInterrupted(name, instance);
  if (result == Transfer::Failed) FailExchange(name, instance, what);
}

void ReadOrFail(const char *name, const int *instance, int fd, void *data, size_t bytes,
                const char *what) {
  if (bytes == 0) return;
  const Transfer result = ReadAll(fd, data, bytes, true);
  if (result == Transfer::Interrupted) FailInterrupted(name, instance);
  if (result == Transfer::Failed) FailExchange(name, instance, what);
}

// The path of an executable: a leading environment variable expanded.
std::string ExpandedPath(const char *path) {
  char *expanded = nullptr;
  CheckEnvVar(path, &expanded);
  std::string result = expanded ? expanded : (path ? path : "");
  std::free(expanded);
  return result;
}

// One capture pipe for the child's standard error (channel 2) or output
// (channel 1) when the host reads child output: the host's reader takes the
// read end; the write end (returned, -1 without capture) becomes the
// child's stream.
int StartCapture(int channel) {
  GlobalSystem *system = GetGlobalSystem();
  void *store = system ? TvkGetDataStore(system, kPipeReaderStore, 0) : nullptr;
  if (!store) return -1;
  const char *failure = channel == 2
                            ? "Failed to create a pipe to collect stderr from a slave subsystem.\n"
                            : "Failed to create a pipe to collect stdout from a slave subsystem.\n";
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    tvkfprintf(stderr, "%s", failure);
    return -1;
  }
  const PipeReaderStarter starter = reinterpret_cast<PipeReaderStarter>(store);
  if (starter(ends[0], channel) != 1) {
    ::close(ends[1]);
    tvkfprintf(stderr, "%s", failure);
    return -1;
  }
  return ends[1];
}

struct Child {
  int read = -1;        // the child's end of the pipe to it
  int write = -1;       // the child's end of the pipe from it
  int captureOut = -1;  // becomes its standard output
  int captureErr = -1;  // becomes its standard error
};

// Starts the program by path (or by a search of the executable path), with
// the given descriptors at their places; 0 or the error number.
int Spawn(const std::string &path, char *const *argv, bool search, const Child &child, pid_t *pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return ENOMEM;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return ENOMEM;
  }
  int error = 0;
  // dup2 of a descriptor onto itself clears its close-on-exec flag.
  if (child.captureErr >= 0)
    error = error ? error : posix_spawn_file_actions_adddup2(&actions, child.captureErr, 2);
  if (child.captureOut >= 0)
    error = error ? error : posix_spawn_file_actions_adddup2(&actions, child.captureOut, 1);
  if (child.read >= 0)
    error = error ? error : posix_spawn_file_actions_adddup2(&actions, child.read, child.read);
  if (child.write >= 0)
    error = error ? error : posix_spawn_file_actions_adddup2(&actions, child.write, child.write);
  // The child starts with default signal handling and no blocked signal
  // (a host may ignore SIGPIPE and SIGXFSZ, which a child would inherit).
  sigset_t defaults, mask;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  sigemptyset(&mask);
  if (!error) error = posix_spawnattr_setsigdefault(&attributes, &defaults);
  if (!error) error = posix_spawnattr_setsigmask(&attributes, &mask);
  if (!error)
    error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  if (!error) {
    error = search ? posix_spawnp(pid, path.c_str(), &actions, &attributes, argv, environ)
                   : posix_spawn(pid, path.c_str(), &actions, &attributes, argv, environ);
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (!error) children.push_back(*pid);
  return error;
}

[[noreturn]] void FailStart(const char *name, const int *instance, const std::string &path,
                            int error) {
  std::string message;
  switch (error) {
    case E2BIG:
      message = "Argument list exceeds 1024 bytes\n";
      break;
    case EINVAL:
      message = "mode argument is invalid\n";
      break;
    case ENOENT:
      message = "File or path is not found\n";
      break;
    case ENOEXEC:
    case EACCES:
      message = "Specified file is not executable or has invalid executable-file format\n";
      break;
    case ENOMEM:
      message = "Not enough memory is available to execute new process\n";
      break;
    default:
      break;
  }
  message += "Can't start " + path + "\n\n";
  FailInstance(name, instance, message);
}

// The index file the slave reads its descriptor numbers from, written
// whole before the slave starts.
bool WriteIndexFile(int childRead, int childWrite) {
  FILE *file = tvk::OpenOutputSideFile(kIndexFile);
  if (!file) return false;
  const bool written = std::fprintf(file, "%d\n%d\n", childRead, childWrite) > 0;
  return std::fclose(file) == 0 && written;
}

// The command line of a distributed-processing slave: its master's name,
// then (after the two descriptor numbers) the batch arguments.
struct SlaveCommandLine {
  std::string master;
  std::vector<std::string> trailing;
};

// Starts the slave with its pipes and shakes hands. A distributed-
// processing slave gets its master's name and its descriptor numbers on its
// command line; any other reads them from the index file.
void StartSlave(const char *name, const int *instance, const char *given, const std::string &path,
                PipeFds *fdsIn, int nReals, const double *reals, int nInts, const int *ints,
                int nInputs, int nOutputs, const SlaveCommandLine *dpArguments) {
  if (!fdsIn) FailInstance(name, instance, "No pipe descriptors given.\nFatal.\n\n");
  int *fds = *fdsIn;
  NoteParent();
  IgnoreBrokenPipes();
  if (path.empty() || ::access(path.c_str(), R_OK) != 0)
    FailInstance(
        name, instance,
        std::string("Executable file ") + (given ? given : "") + " does not exist.\nFatal.\n\n");

  int toChild[2], fromChild[2];
  if (::pipe2(toChild, O_CLOEXEC) != 0)
    FailInstance(name, instance, "Can't establish pipe connection.\nFatal.\n\n");
  if (::pipe2(fromChild, O_CLOEXEC) != 0) {
    ::close(toChild[0]);
    ::close(toChild[1]);
    FailInstance(name, instance, "Can't establish pipe connection.\nFatal.\n\n");
  }
  fds[0] = toChild[0];
  fds[1] = toChild[1];
  fds[2] = fromChild[0];
  fds[3] = fromChild[1];
  auto closeAll = [fds] {
    for (int i = 0; i < 4; ++i) CloseFd(fds[i]);
  };

  if (!dpArguments && !WriteIndexFile(fds[0], fds[3])) {
    closeAll();
    FailInstance(name, instance, "Cannot open file TVKFileint.\nFatal.\n\n");
  }

  Child child;
  child.read = fds[0];
  child.write = fds[3];
  child.captureErr = StartCapture(2);
  child.captureOut = StartCapture(1);

  std::vector<std::string> arguments{path};
  if (dpArguments) {
    arguments.push_back(dpArguments->master);
    arguments.push_back(std::to_string(fds[0]));
    arguments.push_back(std::to_string(fds[3]));
    arguments.insert(arguments.end(), dpArguments->trailing.begin(), dpArguments->trailing.end());
  }
  std::vector<char *> argv;
  for (std::string &a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int error = Spawn(path, argv.data(), false, child, &pid);
  // The child's ends and streams belong to the child now (or to nobody).
  CloseFd(child.captureErr);
  CloseFd(child.captureOut);
  CloseFd(fds[0]);
  CloseFd(fds[3]);
  if (error) {
    closeAll();
    if (!dpArguments) removeIndFile();
    FailStart(name, instance, path, error);
  }

  tvkfprintf(stderr, dpArguments ? "Child is %d.\n" : "Child is %d\n", int(pid));
  TvkInstallAtEnd(killchild, int(pid));
  TvkInstallAtEnd(RemoveIndexFileAtEnd, 0);
  // Run last in reverse order: the slave sees the end of its pipes before
  // it is waited for.
  TvkInstallAtEnd(CloseAtEnd, fds[1]);
  TvkInstallAtEnd(CloseAtEnd, fds[2]);

  int counts[4];
  ReadOrFail(name, instance, fds[2], counts, sizeof counts, "cannot read from pipe\nFatal\n\n");
  const int expected[4] = {nReals, nInts, nInputs, nOutputs};
  const char *what[4] = {"real parameters", "integer parameters", "inputs", "outputs"};
  for (int i = 0; i < 4; ++i) {
    if (counts[i] == expected[i]) continue;
    const char *label = name ? name : "";
    tvkfprintf(stderr, "%s instance %d number of %s is wrong\nFatal\n", label, InstanceOf(instance),
               what[i]);
    tvkfprintf(stderr, "Executable %s expects %d.\n%s instance %d expects %d\n\n", path.c_str(),
               counts[i], label, InstanceOf(instance), expected[i]);
    TvkExit(1);
  }
  WriteOrFail(name, instance, fds[1], reals, Bytes(nReals, sizeof(double)),
              "cannot write to pipe\nFatal\n\n");
  WriteOrFail(name, instance, fds[1], ints, Bytes(nInts, sizeof(int)),
              "cannot write to pipe\nFatal\n\n");
  int confirmation = 0;
  const Transfer confirmed = ReadAll(fds[2], &confirmation, sizeof confirmation, true);
  if (confirmed == Transfer::Interrupted) FailInterrupted(name, instance);
  if (confirmed == Transfer::Failed || confirmation != 1) {
    tvkfprintf(stderr, "%s instance %d cannot get confirmation from executable", name ? name : "",
               InstanceOf(instance));
    tvkfprintf(stderr, "\nFatal\n\n");
    TvkExit(1);
  }
}

void OpenPipeDPCommon(const char *name, const int *instance, const char *slaveModel, PipeFds *fds,
                      int nReals, const double *reals, int nInts, const int *ints, int nInputs,
                      int nOutputs, const char *masterName) {
  const std::string model = slaveModel ? slaveModel : "";
  const size_t slash = model.find_last_of('/');
  const std::string leaf = slash == std::string::npos ? model : model.substr(slash + 1);
  const std::string master = masterName ? masterName : "";
  const std::string given = master + ".slaves_dir/" + leaf + "_.exe";
  SlaveCommandLine arguments{master, {}};
  if (isbatchrun_()) {
    const char *extension = GetFileNameExtension();
    if (!extension || !*extension) {
      tvkfprintf(stderr, "Batch run has invalid extension. \n");
      TvkExit(1);
    }
    arguments.trailing = {"-batch", extension};
  }
  StartSlave(name, instance, given.c_str(), ExpandedPath(given.c_str()), fds, nReals, reals, nInts,
             ints, nInputs, nOutputs, &arguments);
}

}  // namespace

// --- master side -----------------------------------------------------------

extern "C" void OpenPipe(const char *name, const int *instance, const char *executable,
                         PipeFds *fds, int nReals, const double *reals, int nInts, const int *ints,
                         int nInputs, int nOutputs) {
  StartSlave(name, instance, executable, ExpandedPath(executable), fds, nReals, reals, nInts, ints,
             nInputs, nOutputs, nullptr);
}

extern "C" void OpenPipeDP(const char *name, const int *instance, const char *slaveModel,
                           PipeFds *fds, int nReals, const double *reals, int nInts,
                           const int *ints, int nInputs, int nOutputs, const char *masterName) {
  OpenPipeDPCommon(name, instance, slaveModel, fds, nReals, reals, nInts, ints, nInputs, nOutputs,
                   masterName);
}

extern "C" void OpenPipeDPTHH(const char *name, const int *instance, const char *slaveModel,
                              PipeFds *fds, int nReals, const double *reals, int nInts,
                              const int *ints, int nInputs, int nOutputs, const char *masterName) {
  OpenPipeDPCommon(name, instance, slaveModel, fds, nReals, reals, nInts, ints, nInputs, nOutputs,
                   masterName);
}

// The marker, the inputs and the discontinuity integer go out in one write
// (the same bytes as three).
extern "C" void ProcessPipeStart(const char *name, const int *instance, PipeFds *fds, int nInputs,
                                 const double *inputs, const int *disc) {
  static std::vector<char> message;
  const size_t inputBytes = Bytes(nInputs, sizeof(double));
  message.resize(2 * sizeof(int) + inputBytes);
  const int start = 1;
  const int flag = disc ? *disc : 1;
  std::memcpy(message.data(), &start, sizeof start);
  if (inputBytes) std::memcpy(message.data() + sizeof start, inputs, inputBytes);
  std::memcpy(message.data() + sizeof start + inputBytes, &flag, sizeof flag);
  WriteOrFail(name, instance, (*fds)[1], message.data(), message.size(),
              "cannot write inputs to pipe\n");
}

extern "C" void ProcessPipeStart2(const char *name, const int *instance, PipeFds *fds, int nInputs,
                                  const double *inputs, const int *disc) {
  WriteOrFail(name, instance, (*fds)[1], inputs, Bytes(nInputs, sizeof(double)),
              "cannot write inputs to pipe\n");
  const int flag = disc ? *disc : 1;
  WriteOrFail(name, instance, (*fds)[1], &flag, sizeof flag,
              "cannot write discontinuity variable to pipe\n");
}

extern "C" void ProcessPipeCollect(const char *name, const int *instance, PipeFds *fds,
                                   int nOutputs, double *outputs) {
  int status = 0;
  ReadOrFail(name, instance, (*fds)[2], &status, sizeof status, "cannot read output from pipe\n");
  if (status == 0) {
    const char *label = name ? name : "";
    tvkfprintf(stderr, "Slave associated with %s instance %d has stopped running.\n", label,
               InstanceOf(instance));
    tvkfprintf(stdout, "Slave associated with %s instance %d has stopped running.\n", label,
               InstanceOf(instance));
    TvkExit(1);
  }
  ProcessPipeCollect2(name, instance, fds, nOutputs, outputs);
}

extern "C" void ProcessPipeCollect2(const char *name, const int *instance, PipeFds *fds,
                                    int nOutputs, double *outputs) {
  // The outputs and the discontinuity integer in one read.
  static std::vector<char> message;
  const size_t outputBytes = Bytes(nOutputs, sizeof(double));
  message.resize(outputBytes + sizeof(int));
  ReadOrFail(name, instance, (*fds)[2], message.data(), message.size(),
             "cannot read output from pipe\n");
  if (outputBytes) std::memcpy(outputs, message.data(), outputBytes);
  int locate = 0;
  std::memcpy(&locate, message.data() + outputBytes, sizeof locate);
  disloc_(&locate);
}

extern "C" void ProcessPipe(const char *name, const int *instance, PipeFds *fds, int nInputs,
                            const double *inputs, int nOutputs, double *outputs, const int *disc) {
  ProcessPipeStart2(name, instance, fds, nInputs, inputs, disc);
  ProcessPipeCollect2(name, instance, fds, nOutputs, outputs);
}

extern "C" void ProcessSlaveAtEnd(const char *name, const int *instance, PipeFds *fds, int nOutputs,
                                  double *outputs) {
  const int fd = fds ? (*fds)[2] : -1;
  int first = 0;
  if (ReadAll(fd, &first, sizeof first, true) != Transfer::Done) first = 0;
  if (first == 0) {
    tvkfprintf(stderr,
               "ProcessSlaveAtEnd: Slave associated with %s instance %d has stopped running.\nA "
               "continuation run "
               "might not be possible.\n",
               name ? name : "", InstanceOf(instance));
    return;
  }
  if (first != 1) return;
  int locate = 0;
  int final = 0;
  if (ReadAll(fd, outputs, Bytes(nOutputs, sizeof(double)), true) != Transfer::Done ||
      ReadAll(fd, &locate, sizeof locate, true) != Transfer::Done ||
      ReadAll(fd, &final, sizeof final, true) != Transfer::Done)
    final = 0;
  if (final == 0) tvkfprintf(stdout, "ProcessSlaveAtEnd: Slave did not terminate successfully.\n");
}

extern "C" void killchild(int, int process) {
  const pid_t pid = pid_t(process);
  const auto known = std::find(children.begin(), children.end(), pid);
  if (known == children.end()) return;
  children.erase(known);
  int status = 0;
  // A slave that has seen the end of its pipes usually ends at once.
  for (int i = 0; i < 100; ++i) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return;
    if (done < 0 && errno != EINTR) {
      tvkfprintf(stderr, "CloseHandle failed\n");
      return;
    }
    const timespec pause{0, 5 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
  if (::kill(pid, SIGKILL) != 0 && errno != ESRCH)
    tvkfprintf(stderr, "Could not kill the child %d\n", process);
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      tvkfprintf(stderr, "CloseHandle failed\n");
      return;
    }
  }
}

extern "C" void removeIndFile(void) { std::remove(kIndexFile); }

// --- starting programs -----------------------------------------------------

extern "C" int tvk_start_exec(const char *name, const int *instance, const char *executable,
                              char **argv, int search) {
  NoteParent();
  const std::string path = ExpandedPath(executable);
  if (!search && (path.empty() || ::access(path.c_str(), X_OK) != 0))
    FailInstance(name, instance,
                 "File '" + std::string(executable ? executable : "") +
                     "' does not exist or is not an executable.\nFatal.\n\n");
  std::string own = path;
  char *onlyArgument[] = {own.data(), nullptr};
  pid_t pid = -1;
  const int error = Spawn(path, argv ? argv : onlyArgument, search != 0, Child(), &pid);
  if (error) FailStart(name, instance, path, error);
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid, &status, 0);
  } while (done < 0 && errno == EINTR);
  children.erase(std::remove(children.begin(), children.end(), pid), children.end());
  tvkfprintf(stderr, "Child is %d\n", int(pid));
  TvkInstallAtEnd(killchild, int(pid));
  TvkInstallAtEnd(RemoveIndexFileAtEnd, 0);
  if (done == pid && WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

extern "C" int startexec(const char *name, const int *instance, const char *executable,
                         char **argv) {
  return tvk_start_exec(name, instance, executable, argv, 0);
}

extern "C" int startexecp(const char *name, const int *instance, const char *executable,
                          char **argv) {
  return tvk_start_exec(name, instance, executable, argv, 1);
}

// --- slave side ------------------------------------------------------------

extern "C" int getdouble(const int *fd, const int *n, double *values) {
  if (!ReadAll(*fd, values, Bytes(*n, sizeof(double)))) {
    tvkfprintf(stderr, "\n\nCannot read real numbers from pipe.\nFatal.\n");
    TvkExit(1);
  }
  return 1;
}

extern "C" int sendouble(const int *fd, const int *n, const double *values) {
  if (!WriteAll(*fd, values, Bytes(*n, sizeof(double)))) {
    tvkfprintf(stderr, "\n\nCannot write real numbers to pipe.\nFatal.\n");
    TvkExit(1);
  }
  return 1;
}

extern "C" int getinteger(const int *fd, const int *n, int *values) {
  if (!ReadAll(*fd, values, Bytes(*n, sizeof(int)))) {
    tvkfprintf(stderr, "\n\nCannot read integer numbers from pipe.\nFatal.\n");
    TvkExit(1);
  }
  return 1;
}

extern "C" int sendinteger(const int *fd, const int *n, const int *values) {
  if (!WriteAll(*fd, values, Bytes(*n, sizeof(int)))) {
    tvkfprintf(stderr, "\n\nCannot write integer numbers to pipe.\nFatal.\n");
    TvkExit(1);
  }
  return 1;
}

extern "C" void getfino(int fds[2]) {
  FILE *file = tvk::OpenSideFile(kIndexFile, "r");
  if (!file) {
    tvkfprintf(stderr, "\n\nCannot open file TVKfilind\n");
    tvkfprintf(stderr, "Fatal\n\n");
    TvkExit(1);
  }
  const int read = std::fscanf(file, "%d %d", &fds[0], &fds[1]);
  std::fclose(file);
  if (read != 2) {
    tvkfprintf(stderr, "\n\nCannot read file numbers from TVKfilind\n");
    tvkfprintf(stderr, "Fatal\n\n");
    TvkExit(1);
  }
}

extern "C" void confir_(const int *fd) {
  const int one = 1;
  const int n = 1;
  sendinteger(fd, &n, &one);
}

extern "C" void connecDP_(int fds[2], int *nReals, double *reals, int *nInts, int *ints,
                          int *nInputs, int *nOutputs) {
  const int one = 1;
  sendinteger(&fds[1], &one, nReals);
  sendinteger(&fds[1], &one, nInts);
  sendinteger(&fds[1], &one, nInputs);
  sendinteger(&fds[1], &one, nOutputs);
  if (*nReals > 0) getdouble(&fds[0], nReals, reals);
  if (*nInts > 0) getinteger(&fds[0], nInts, ints);
  confir_(&fds[1]);
  sys_slave = 1;
}

extern "C" void connec_(int fds[2], int *nReals, double *reals, int *nInts, int *ints, int *nInputs,
                        int *nOutputs) {
  getfino(fds);
  connecDP_(fds, nReals, reals, nInts, ints, nInputs, nOutputs);
}

// The inputs and the flag in one read, the outputs and the locate answer in
// one write: the same bytes as the separate values.
extern "C" void getinp_(const int *fd, int *n, double *inputs, int *disc) {
  static std::vector<char> message;
  const size_t inputBytes = Bytes(*n, sizeof(double));
  message.resize(inputBytes + sizeof(int));
  if (!ReadAll(*fd, message.data(), message.size())) {
    tvkfprintf(stderr, "\n\nCannot read real numbers from pipe.\nFatal.\n");
    TvkExit(1);
  }
  if (inputBytes) std::memcpy(inputs, message.data(), inputBytes);
  std::memcpy(disc, message.data() + inputBytes, sizeof(int));
  oldflag = newflag = *disc;
}

extern "C" void senout_(const int *fd, int *n, const double *outputs) {
  static std::vector<char> message;
  const int locate = (oldflag == 2 && newflag == 3) ? 1 : 0;
  const size_t outputBytes = Bytes(*n, sizeof(double));
  message.resize(outputBytes + sizeof(int));
  if (outputBytes) std::memcpy(message.data(), outputs, outputBytes);
  std::memcpy(message.data() + outputBytes, &locate, sizeof locate);
  if (!WriteAll(*fd, message.data(), message.size())) {
    tvkfprintf(stderr, "\n\nCannot write real numbers to pipe.\nFatal.\n");
    TvkExit(1);
  }
}

extern "C" int chedis_(const int *locate) {
  if (oldflag == 2 && *locate != 0) newflag = 3;
  return oldflag == 2 ? *locate : oldflag;
}

extern "C" int IsSlaveSystem(void) { return sys_slave; }
