// The results writers' checks of the file they write (posixio::checkAsLeft)
// and the giving of a name where the file system cannot swap two names
// (posixio::giveTheNameWhereFree): whatever is found under the name, a file
// moved there keeps it and is never removed.
#include "platform/posix/file_io.h"
#include "platform/posix/regular_file.h"
#include "tests/platform/scratch_directory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string contents(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> entries() {
  std::set<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator("."))
    names.insert(e.path().filename().string());
  return names;
}

struct stat statOf(const std::string &name) {
  struct stat st = {};
  EXPECT_EQ(::lstat(name.c_str(), &st), 0) << name;
  return st;
}

}  // namespace

// A file as its writer left it, cut, made longer, unlinked, and written in
// place at its size (its modification time moved on).
TEST(CheckAsLeft, TellsWhatBecameOfTheFile) {
  ScratchDirectory dir;
  dir.write("f", std::string(100, 'x'));
  const int fd = ::open("f", O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct stat st = statOf("f");
  const struct timespec written = st.st_mtim;
  EXPECT_EQ(posixio::checkAsLeft(fd, 100, &written), 0);
  EXPECT_EQ(posixio::checkAsLeft(fd, 101, nullptr), posixio::kFileResized);
  ASSERT_EQ(::ftruncate(fd, 70), 0);
  EXPECT_EQ(posixio::checkAsLeft(fd, 100, nullptr, &st), posixio::kFileResized);
  EXPECT_EQ(st.st_size, 70);
  ASSERT_EQ(::ftruncate(fd, 100), 0);
  EXPECT_EQ(posixio::checkAsLeft(fd, 100, nullptr), 0);
  const struct timespec later[2] = {{0, UTIME_OMIT}, {written.tv_sec + 1, written.tv_nsec}};
  ASSERT_EQ(::futimens(fd, later), 0);
  EXPECT_EQ(posixio::checkAsLeft(fd, 100, &written), posixio::kFileRewritten);
  EXPECT_EQ(posixio::checkAsLeft(fd, 100, nullptr), 0);
  ASSERT_EQ(::unlink("f"), 0);
  EXPECT_EQ(posixio::checkAsLeft(fd, 100, nullptr), posixio::kFileRemoved);
  ::close(fd);
  EXPECT_EQ(posixio::checkAsLeft(fd, 100, nullptr), EBADF);
}

// The stored file r.results has a second name (kept); its copy is
// r.results.copy. Without a swap of names the copy takes the name only from
// the file it copied; a file, a symbolic link, a named pipe or a folder
// found there instead keeps it (the same one, not a copy), and so does a
// name found free; nothing is left beside. The copy stays under its own
// name then, for the caller to remove.
TEST(GiveTheNameWhereFree, TakesTheNameOnlyFromTheFileCopied) {
  const struct {
    const char *what;
    std::function<void()> put;  // what is moved onto the name
    int result;                 // of giveTheNameWhereFree
  } cases[] = {
      {"the file copied", [] {}, 0},
      {"a file of one's own",
       [] {
         std::ofstream("mine") << "mine";
         ASSERT_EQ(::rename("mine", "r.results"), 0);
       },
       posixio::kNameChangedDuringCopy},
      {"a symbolic link",
       [] {
         ASSERT_EQ(::symlink("elsewhere", "link"), 0);
         ASSERT_EQ(::rename("link", "r.results"), 0);
       },
       posixio::kNameChangedDuringCopy},
      {"a named pipe",
       [] {
         ASSERT_EQ(::mkfifo("pipe", 0600), 0);
         ASSERT_EQ(::rename("pipe", "r.results"), 0);
       },
       posixio::kNameChangedDuringCopy},
      {"nothing", [] { ASSERT_EQ(::unlink("r.results"), 0); }, posixio::kNameChangedDuringCopy},
      {"a folder",
       [] {
         ASSERT_EQ(::unlink("r.results"), 0);
         ASSERT_EQ(::mkdir("r.results", 0700), 0);
       },
       posixio::kNameChangedDuringCopy},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory dir;
    dir.write("r.results", "stored");
    ASSERT_EQ(::link("r.results", "kept"), 0);
    dir.write("r.results.copy", "the copy");
    const struct stat copied = statOf("r.results");
    c.put();
    if (testing::Test::HasFatalFailure()) return;
    struct stat there = {};
    const bool named = ::lstat("r.results", &there) == 0;
    std::string beside;
    const int result =
        posixio::giveTheNameWhereFree("r.results.copy", "r.results", copied, &beside);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(contents("kept"), "stored");
    if (result == 0) {
      EXPECT_EQ(contents("r.results"), "the copy");
      EXPECT_EQ(statOf("r.results").st_nlink, 1u);
      EXPECT_EQ(statOf("kept").st_nlink, 1u);
      EXPECT_EQ(entries(), (std::set<std::string>{"kept", "r.results"}));
      continue;
    }
    struct stat after = {};
    EXPECT_EQ(::lstat("r.results", &after) == 0, named);
    if (named) {
      EXPECT_TRUE(posixio::sameFile(after, there)) << "another file under the name";
    }
    EXPECT_EQ(contents("r.results.copy"), "the copy");
    std::set<std::string> expected = {"kept", "r.results.copy"};
    if (named) expected.insert("r.results");
    EXPECT_EQ(entries(), expected);
  }
}
