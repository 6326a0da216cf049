// Runs a program under a fault of its surroundings, for the runner's fault
// tests:
//
//   fault_run --tmpfs <folder> <size KiB> <free bytes> <from> <to> -- <program> <arguments>...
//     mounts a tmpfs of that size on <folder> in a mount namespace of its
//     own, copies the entries of the folder <from> into it (regular files,
//     symbolic links, named pipes), fills it until <free> bytes are left
//     (-1: as it is), runs the program, then copies the regular files the
//     folder holds into the folder <to> and lists every entry with its type
//     in <to>/entries ("<name> file|fifo|link|dir|other").
//   fault_run --user <name> -- <program> <arguments>...
//     runs the program as that user (and its group).
//   fault_run --nofile <soft> <hard> -- <program> <arguments>...
//     runs the program with those limits of open file descriptors and only
//     its standard streams open.
//   fault_run --as <uid> <gid> -- <program> <arguments>...
//     runs the program as the user id <uid> with the group id <gid> (neither
//     needs an entry in the user or group database: two users of one group).
//   fault_run --tasks <uid> <limit> -- <program> <arguments>...
//     runs the program as the user id <uid> (and the group of that number;
//     it needs no entry in the user database), with at most <limit>
//     processes and threads of that user (RLIMIT_NPROC, which counts every
//     task of the user: a user id that no other process has makes it the
//     program's own threads).
//   fault_run --no-local-sockets -- <program> <arguments>...
//     runs the program under a filter of system calls that refuses to make
//     local (AF_UNIX) sockets with EPERM, as a sandbox may (x86-64 only).
//   fault_run --peak <file> -- <program> <arguments>...
//     runs the program and writes its peak of resident memory (KiB, the
//     kernel's account of it: a process of its own, so nothing of the
//     caller's memory counts) to <file>.
//
// The status is the program's; 128 + n when a signal n ended it. 77 when
// the fault cannot be set up here (no mount namespace, no such user), with
// the reason on standard error; 70 for any other failure of fault_run.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kCannot = 77;
constexpr int kFailed = 70;
constexpr char kFiller[] = ".fault_run_filler";

[[noreturn]] void quit(int status, const std::string &why) {
  std::fprintf(stderr, "fault_run: %s\n", why.c_str());
  std::exit(status);
}

std::string systemError() { return std::strerror(errno); }

bool copyFile(const std::string &from, const std::string &to, mode_t mode) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode & 07777);
  if (out < 0) {
    ::close(in);
    return false;
  }
  char buffer[65536];
  bool ok = true;
  for (ssize_t n; ok && (n = ::read(in, buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      ok = errno == EINTR;
      continue;
    }
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      done += w > 0 ? w : 0;
    }
  }
  ::close(in);
  ok = ::fchmod(out, mode & 07777) == 0 && ok;
  return ::close(out) == 0 && ok;
}

std::vector<std::string> entries(const std::string &folder) {
  std::vector<std::string> names;
  DIR *dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent *e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

void copyIn(const std::string &from, const std::string &to) {
  for (const std::string &name : entries(from)) {
    const std::string source = from + "/" + name;
    const std::string target = to + "/" + name;
    struct stat st;
    if (::lstat(source.c_str(), &st) != 0) quit(kFailed, "cannot look at " + source);
    bool ok = true;
    if (S_ISREG(st.st_mode)) {
      ok = copyFile(source, target, st.st_mode);
    } else if (S_ISLNK(st.st_mode)) {
      std::vector<char> link(static_cast<size_t>(st.st_size) + 1);
      const ssize_t n = ::readlink(source.c_str(), link.data(), link.size());
      ok = n >= 0 && static_cast<size_t>(n) < link.size() &&
           ::symlink(std::string(link.data(), static_cast<size_t>(n)).c_str(), target.c_str()) == 0;
    } else if (S_ISFIFO(st.st_mode)) {
      ok = ::mkfifo(target.c_str(), st.st_mode & 07777) == 0;
    }
    if (!ok) quit(kFailed, "cannot copy " + source + ": " + systemError());
  }
}

// Fills the file system of folder until `free` bytes are left.
void fill(const std::string &folder, long long free) {
  struct statvfs fs;
  if (::statvfs(folder.c_str(), &fs) != 0) quit(kFailed, "statvfs: " + systemError());
  const long long available = static_cast<long long>(fs.f_bavail * fs.f_frsize);
  if (available < free) quit(kFailed, "the tmpfs is too small for what it must leave free");
  long long rest = available - free;
  const std::string path = folder + "/" + kFiller;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) quit(kFailed, "cannot create the filler: " + systemError());
  static char zeros[65536];
  while (rest > 0) {
    const size_t chunk =
        rest < static_cast<long long>(sizeof zeros) ? static_cast<size_t>(rest) : sizeof zeros;
    const ssize_t n = ::write(fd, zeros, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) quit(kFailed, "cannot fill the tmpfs: " + systemError());
    rest -= n;
  }
  ::close(fd);
  if (::statvfs(folder.c_str(), &fs) != 0 ||
      static_cast<long long>(fs.f_bavail * fs.f_frsize) != free)
    quit(kFailed, "the tmpfs does not have the free space asked for");
}

void copyOut(const std::string &from, const std::string &to) {
  std::string listing;
  for (const std::string &name : entries(from)) {
    if (name == kFiller) continue;
    const std::string source = from + "/" + name;
    struct stat st;
    if (::lstat(source.c_str(), &st) != 0) continue;
    const char *type = S_ISREG(st.st_mode)    ? "file"
                       : S_ISFIFO(st.st_mode) ? "fifo"
                       : S_ISLNK(st.st_mode)  ? "link"
                       : S_ISDIR(st.st_mode)  ? "dir"
                                              : "other";
    listing += name + " " + type + "\n";
    if (S_ISREG(st.st_mode) && !copyFile(source, to + "/" + name, st.st_mode))
      quit(kFailed, "cannot copy out " + source);
  }
  FILE *out = std::fopen((to + "/entries").c_str(), "w");
  if (!out || std::fputs(listing.c_str(), out) < 0 || std::fclose(out) != 0)
    quit(kFailed, "cannot write the listing");
}

// The user a program runs as, and its limit of tasks (0: as it is).
struct RunAs {
  uid_t uid;
  gid_t gid;
  rlim_t tasks;
};

// Runs the program; its peak of resident memory in `peakKiB` when given.
// From here on, socket(AF_UNIX, ...) fails with EPERM; false when the
// filter cannot be set.
bool refuseLocalSockets() {
#if defined(__x86_64__)
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 3),
      // The domain's low 32 bits (little-endian).
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_UNIX, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
  return false;
#endif
}

int run(char **argv, const RunAs *user, const rlimit *files, bool noLocalSockets, long *peakKiB) {
  const pid_t pid = ::fork();
  if (pid < 0) quit(kFailed, "fork: " + systemError());
  if (pid == 0) {
    const rlimit tasks{user ? user->tasks : 0, user ? user->tasks : 0};
    if (user &&
        ((tasks.rlim_cur > 0 && ::setrlimit(RLIMIT_NPROC, &tasks) != 0) ||
         ::setgroups(0, nullptr) != 0 || ::setgid(user->gid) != 0 || ::setuid(user->uid) != 0))
      _exit(kCannot);
    if (files && (::close_range(3, ~0U, 0) != 0 || ::setrlimit(RLIMIT_NOFILE, files) != 0))
      _exit(kCannot);
    if (noLocalSockets && !refuseLocalSockets()) _exit(kCannot);
    ::execv(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0)
    if (errno != EINTR) quit(kFailed, "wait4: " + systemError());
  if (peakKiB) *peakKiB = usage.ru_maxrss;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace

int main(int argc, char **argv) {
  int i = 1;
  std::string folder, from, to, peakFile;
  long long sizeKiB = 0, free = -1;
  RunAs as{};
  bool runAs = false;
  rlimit files{};
  bool limitFiles = false;
  bool tmpfs = false;
  bool noLocalSockets = false;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--tmpfs") == 0 && i + 5 < argc) {
      tmpfs = true;
      folder = argv[i + 1];
      sizeKiB = std::atoll(argv[i + 2]);
      free = std::atoll(argv[i + 3]);
      from = argv[i + 4];
      to = argv[i + 5];
      i += 5;
    } else if (std::strcmp(argv[i], "--nofile") == 0 && i + 2 < argc) {
      limitFiles = true;
      files.rlim_cur = static_cast<rlim_t>(std::atoll(argv[i + 1]));
      files.rlim_max = static_cast<rlim_t>(std::atoll(argv[i + 2]));
      i += 2;
    } else if (std::strcmp(argv[i], "--no-local-sockets") == 0) {
      noLocalSockets = true;
    } else if (std::strcmp(argv[i], "--peak") == 0 && i + 1 < argc) {
      peakFile = argv[++i];
    } else if (std::strcmp(argv[i], "--user") == 0 && i + 1 < argc) {
      const passwd *user = ::getpwnam(argv[++i]);
      if (!user) quit(kCannot, std::string("no user ") + argv[i]);
      as = RunAs{user->pw_uid, user->pw_gid, 0};
      runAs = true;
    } else if (std::strcmp(argv[i], "--as") == 0 && i + 2 < argc) {
      as = RunAs{static_cast<uid_t>(std::strtoul(argv[i + 1], nullptr, 10)),
                 static_cast<gid_t>(std::strtoul(argv[i + 2], nullptr, 10)), 0};
      runAs = true;
      i += 2;
    } else if (std::strcmp(argv[i], "--tasks") == 0 && i + 2 < argc) {
      const auto id = static_cast<uid_t>(std::strtoul(argv[i + 1], nullptr, 10));
      as = RunAs{id, static_cast<gid_t>(id), static_cast<rlim_t>(std::atoll(argv[i + 2]))};
      runAs = true;
      i += 2;
    } else {
      quit(kFailed, std::string("unknown argument ") + argv[i]);
    }
  }
  if (i + 1 >= argc) quit(kFailed, "no program to run");
  char **program = argv + i + 1;

  if (tmpfs) {
    if (::unshare(CLONE_NEWNS) != 0)
      quit(kCannot, "cannot make a mount namespace: " + systemError());
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      quit(kCannot, "cannot make the mounts private: " + systemError());
    const std::string options = "size=" + std::to_string(sizeKiB) + "k,mode=0755";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
      quit(kCannot, "cannot mount a tmpfs: " + systemError());
    copyIn(from, folder);
    if (free >= 0) fill(folder, free);
  }
  long peakKiB = 0;
  const int status = run(program, runAs ? &as : nullptr, limitFiles ? &files : nullptr,
                         noLocalSockets, peakFile.empty() ? nullptr : &peakKiB);
  if (!peakFile.empty()) {
    FILE *out = std::fopen(peakFile.c_str(), "w");
    if (!out || std::fprintf(out, "%ld\n", peakKiB) < 0 || std::fclose(out) != 0)
      quit(kFailed, "cannot write the peak");
  }
  if (tmpfs) {
    ::unlink((folder + "/" + kFiller).c_str());
    copyOut(folder, to);
  }
  return status;
}
