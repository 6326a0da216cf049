// Slave executables over pipes, master and slave side, in this process:
// the test slave program (tests/models/slaverelay) driven through the
// master's functions, the slave's discontinuity answer, starting and ending
// programs.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <utility>

#include "tests/common/planted_link.h"
#include "tests/runtime/kernel/kernel_fixture.h"

namespace {

using tvktest::KernelTest;

const std::string kSlave = TVK_BIN_DIR "/slave_relay";

// The host's pipe readers, as the model would reach them: each call is
// recorded (read end, channel).
std::vector<std::pair<int, int>> &Readers() {
  static std::vector<std::pair<int, int>> readers;
  return readers;
}

int RecordReader(std::intptr_t handle, int channel) {
  Readers().emplace_back(int(handle), channel);
  return 1;
}

// Everything the descriptor gives until its end.
std::string ReadToEnd(int fd) {
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  return text;
}

class SlavePipes : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    Readers().clear();
  }
  void TearDown() override {
    ReleaseSystem();
    std::filesystem::current_path(previous_);
    for (const auto &reader : Readers()) ::close(reader.first);
    KernelTest::TearDown();
  }
  std::filesystem::path previous_;
};

// One exchange with markers: the slave answers -k x and its branch; in a
// detection evaluation (flag 2) it asks to locate the crossing of s, which
// reaches the kernel's discontinuity flags.
void Exchange(PipeFds *fds, int flag, double x, double (&outputs)[2]) {
  const int instance = 1;
  ProcessPipeStart("SLV", &instance, fds, 1, &x, &flag);
  ProcessPipeCollect("SLV", &instance, fds, 2, outputs);
}

}  // namespace

TEST_F(SlavePipes, MasterAndSlaveExchangeValuesAndDiscontinuities) {
  GlobalSystem *system = MakeSystem(1, 3, 1);
  TvkNewDataStore(system, "Activate_Pipe_Reading_Thread", 0,
                  reinterpret_cast<void *>(&RecordReader));
  PipeFds fds = {-1, -1, -1, -1};
  const int instance = 1;
  const double reals[2] = {2.0, 0.2};
  const int ints[1] = {1};
  OpenPipe("SLV", &instance, kSlave.c_str(), &fds, 2, reals, 1, ints, 1, 2);

  // Standard error, then standard output, went to the host's readers; the
  // child's ends are closed here; the index file named them.
  ASSERT_EQ(Readers().size(), 2u);
  EXPECT_EQ(Readers()[0].second, 2);
  EXPECT_EQ(Readers()[1].second, 1);
  EXPECT_EQ(fds[0], -1);
  EXPECT_EQ(fds[3], -1);
  EXPECT_GE(fds[1], 0);
  EXPECT_GE(fds[2], 0);
  EXPECT_NE(Err().find("Child is "), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists("TVKfileind"));

  int *oldFlag = nullptr;
  int *newFlag = nullptr;
  GetFlagAddresses(&oldFlag, &newFlag);
  double outputs[2];
  *oldFlag = *newFlag = 0;
  Exchange(&fds, 0, 1.0, outputs);  // branches free: above the threshold
  EXPECT_EQ(outputs[0], -2.0);
  EXPECT_EQ(outputs[1], 1.0);
  *oldFlag = *newFlag = 1;
  Exchange(&fds, 1, 0.1, outputs);  // held: still the branch above
  EXPECT_EQ(outputs[0], -0.2);
  EXPECT_EQ(*newFlag, 1);
  *oldFlag = *newFlag = 2;
  Exchange(&fds, 2, 0.5, outputs);  // detection, no crossing
  EXPECT_EQ(*newFlag, 2);
  Exchange(&fds, 2, 0.1, outputs);  // detection across the threshold
  EXPECT_EQ(*newFlag, 3);
  *oldFlag = *newFlag = 0;
  Exchange(&fds, 0, 0.1, outputs);
  EXPECT_EQ(outputs[0], 0.0);
  EXPECT_EQ(outputs[1], 0.0);

  // The end: the slave's last answer, then its end at the end of the run.
  const int end = 2;
  ASSERT_EQ(::write(fds[1], &end, sizeof end), static_cast<ssize_t>(sizeof end));
  ClearCaptured();
  ProcessSlaveAtEnd("SLV", &instance, &fds, 2, outputs);
  EXPECT_EQ(Out() + Err(), "");
  ReleaseSystem();
  EXPECT_FALSE(std::filesystem::exists("TVKfileind"));
  EXPECT_EQ(ReadToEnd(Readers()[1].first), "slave relay: greeting 1 of 1\n");
  EXPECT_EQ(ReadToEnd(Readers()[0].first), "slave relay: rate 2, threshold 0.2\n");
}

// Without the host's readers the slave writes to the streams it inherits.
TEST_F(SlavePipes, WithoutReadersTheSlaveInheritsItsStreams) {
  MakeSystem(1, 3, 1);
  int out[2], err[2];
  ASSERT_EQ(::pipe(out), 0);
  ASSERT_EQ(::pipe(err), 0);
  const int savedOut = ::dup(1);
  const int savedErr = ::dup(2);
  ASSERT_EQ(::dup2(out[1], 1), 1);
  ASSERT_EQ(::dup2(err[1], 2), 2);
  PipeFds fds = {-1, -1, -1, -1};
  const int instance = 1;
  const double reals[2] = {2.0, 0.2};
  const int ints[1] = {2};
  OpenPipe("SLV", &instance, kSlave.c_str(), &fds, 2, reals, 1, ints, 1, 2);
  ::dup2(savedOut, 1);
  ::dup2(savedErr, 2);
  for (int fd : {savedOut, savedErr, out[1], err[1]}) ::close(fd);
  ReleaseSystem();  // the slave sees the end of its pipes and ends
  EXPECT_TRUE(Readers().empty());
  EXPECT_EQ(ReadToEnd(out[0]), "slave relay: greeting 1 of 2\nslave relay: greeting 2 of 2\n");
  EXPECT_EQ(ReadToEnd(err[0]), "slave relay: rate 2, threshold 0.2\n");
  ::close(out[0]);
  ::close(err[0]);
}

TEST_F(SlavePipes, ProgramsThatCannotStart) {
  MakeSystem(1, 3, 1);
  WriteFile("not_a_program", "just text\n");
  ::chmod(Path("not_a_program").c_str(), 0644);
  WriteFile("no_format", "\x01\x02\x03\x04");
  ::chmod(Path("no_format").c_str(), 0755);
  PipeFds fds = {-1, -1, -1, -1};
  const int instance = 4;
  const struct {
    std::string executable;
    std::string message;
  } cases[] = {
      {"missing_slave",
       "\n\nSLV instance 4\nExecutable file missing_slave does not exist.\nFatal.\n\n"},
      {"not_a_program",
       "\n\nSLV instance 4\nSpecified file is not executable or has invalid executable-file "
       "format\nCan't "
       "start not_a_program\n\n"},
      {"no_format",
       "\n\nSLV instance 4\nSpecified file is not executable or has invalid executable-file "
       "format\nCan't "
       "start no_format\n\n"},
  };
  for (const auto &c : cases) {
    ClearCaptured();
    TVK_EXPECT_EXIT_CODE(
        OpenPipe("SLV", &instance, c.executable.c_str(), &fds, 0, nullptr, 0, nullptr, 0, 0), 1);
    EXPECT_EQ(Err(), c.message) << c.executable;
    for (int fd : fds) EXPECT_EQ(fd, -1) << c.executable;
  }
}

// The index file the slave reads is written in the folder: a symbolic link
// in its place (to a file elsewhere, or dangling) is not followed; the slave
// is not started, and nothing is written where the link points.
TEST_F(SlavePipes, ALinkInPlaceOfTheIndexFileIsNotFollowed) {
  MakeSystem(1, 3, 1);
  const int instance = 1;
  const double reals[2] = {2.0, 0.2};
  const int ints[1] = {1};
  for (const auto kind : {tvktest::PlantedLink::kToAFile, tvktest::PlantedLink::kDangling}) {
    tvktest::PlantedLink link(Path("TVKfileind"), kind);
    SCOPED_TRACE(link.label());
    ASSERT_TRUE(link.made());
    PipeFds fds = {-1, -1, -1, -1};
    ClearCaptured();
    TVK_EXPECT_EXIT_CODE(OpenPipe("SLV", &instance, kSlave.c_str(), &fds, 2, reals, 1, ints, 1, 2),
                         1);
    EXPECT_EQ(Err(),
              "\nFile 'TVKfileind' is not a regular file: it is not written.\n"
              "\n\nSLV instance 1\nCannot open file TVKFileint.\nFatal.\n\n");
    for (int fd : fds) EXPECT_EQ(fd, -1);
    EXPECT_TRUE(link.Untouched());
  }
}

// Programs started and waited for: their exit status; a program that is
// not there; killchild leaves alone what this library did not start or has
// reaped already.
TEST_F(SlavePipes, StartingProgramsAndEndingChildren) {
  MakeSystem(1, 3, 1);
  const int instance = 2;
  char sh[] = "/bin/sh";
  char dashC[] = "-c";
  char exitThree[] = "exit 3";
  char *argv[] = {sh, dashC, exitThree, nullptr};
  EXPECT_EQ(startexec("RUN", &instance, "/bin/sh", argv), 3);
  EXPECT_NE(Err().find("Child is "), std::string::npos);
  EXPECT_EQ(startexecp("RUN", &instance, "true", nullptr), 0);

  ClearCaptured();
  TVK_EXPECT_EXIT_CODE(startexec("RUN", &instance, "missing_program", nullptr), 1);
  EXPECT_EQ(Err(),
            "\n\nRUN instance 2\nFile 'missing_program' does not exist or is not an "
            "executable.\nFatal.\n\n");
  ClearCaptured();
  TVK_EXPECT_EXIT_CODE(startexecp("RUN", &instance, "missing_program_on_the_path", nullptr), 1);
  EXPECT_EQ(
      Err(),
      "\n\nRUN instance 2\nFile or path is not found\nCan't start missing_program_on_the_path\n\n");

  // A process this library never started: not signalled.
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    ::pause();
    ::_exit(0);
  }
  killchild(0, int(other));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  int status = 0;
  EXPECT_EQ(::waitpid(other, &status, WNOHANG), 0);
  ::kill(other, SIGKILL);
  ::waitpid(other, &status, 0);
}

// The slave side: the flag of the exchange decides whether the slave's
// locate request is sent back.
TEST_F(SlavePipes, SlaveSideDiscontinuityAnswer) {
  const struct {
    int flag;
    int locate;
    int checked;
    int sent;
  } cases[] = {{2, 1, 1, 1}, {2, 0, 0, 0}, {1, 1, 1, 0}, {0, 1, 0, 0}, {5, 1, 5, 0}};
  for (const auto &c : cases) {
    int toSlave[2], fromSlave[2];
    ASSERT_EQ(::pipe(toSlave), 0);
    ASSERT_EQ(::pipe(fromSlave), 0);
    const double input = 1.5;
    ASSERT_EQ(::write(toSlave[1], &input, sizeof input), 8);
    ASSERT_EQ(::write(toSlave[1], &c.flag, sizeof c.flag), 4);
    double received = 0.0;
    int flag = -1;
    int one = 1;
    getinp_(&toSlave[0], &one, &received, &flag);
    EXPECT_EQ(received, 1.5);
    EXPECT_EQ(flag, c.flag);
    EXPECT_EQ(chedis_(&c.locate), c.checked) << c.flag << " " << c.locate;
    const double output = -4.0;
    senout_(&fromSlave[1], &one, &output);
    double sentOutput = 0.0;
    int sent = -1;
    ASSERT_EQ(::read(fromSlave[0], &sentOutput, 8), 8);
    ASSERT_EQ(::read(fromSlave[0], &sent, 4), 4);
    EXPECT_EQ(sentOutput, -4.0);
    EXPECT_EQ(sent, c.sent) << c.flag << " " << c.locate;
    for (int fd : {toSlave[0], toSlave[1], fromSlave[0], fromSlave[1]}) ::close(fd);
  }
  // A short read on the slave side is fatal with its message.
  int empty[2];
  ASSERT_EQ(::pipe(empty), 0);
  ::close(empty[1]);
  double value = 0.0;
  int one = 1;
  TVK_EXPECT_EXIT_CODE(getdouble(&empty[0], &one, &value), 1);
  EXPECT_EQ(Err(), "\n\nCannot read real numbers from pipe.\nFatal.\n");
  ::close(empty[0]);

  ClearCaptured();
  int fds[2] = {-1, -1};
  TVK_EXPECT_EXIT_CODE(getfino(fds), 1);
  EXPECT_EQ(Err(), "\n\nCannot open file TVKfilind\nFatal\n\n");
  WriteFile("TVKfileind", "7\nseven\n");
  ClearCaptured();
  TVK_EXPECT_EXIT_CODE(getfino(fds), 1);
  EXPECT_EQ(Err(), "\n\nCannot read file numbers from TVKfilind\nFatal\n\n");
  WriteFile("TVKfileind", "7\n9\n");
  getfino(fds);
  EXPECT_EQ(fds[0], 7);
  EXPECT_EQ(fds[1], 9);
}
