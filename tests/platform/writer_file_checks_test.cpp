// The results writers' checks of the file they write (posixio::checkAsLeft,
// posixio::holdsBytes, posixio::bearsName) and the giving of a name where the file system cannot
// swap two names (posixio::giveTheNameWhereFree): whatever is found under the name, a file moved
// there keeps it and is never removed.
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

// A file as its writer left it, cut, made longer, and unlinked.
TEST(CheckAsLeft, TellsWhatBecameOfTheFile) {
  ScratchDirectory dir;
  dir.write("f", std::string(100, 'x'));
  const int fd = ::open("f", O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct stat st = {};
  EXPECT_EQ(posixio::checkAsLeft(fd, 100), 0);
  EXPECT_EQ(posixio::checkAsLeft(fd, 101), posixio::kFileResized);
  ASSERT_EQ(::ftruncate(fd, 70), 0);
  EXPECT_EQ(posixio::checkAsLeft(fd, 100, &st), posixio::kFileResized);
  EXPECT_EQ(st.st_size, 70);
  ASSERT_EQ(::ftruncate(fd, 100), 0);
  EXPECT_EQ(posixio::checkAsLeft(fd, 100), 0);
  ASSERT_EQ(::unlink("f"), 0);
  EXPECT_EQ(posixio::checkAsLeft(fd, 100), posixio::kFileRemoved);
  ::close(fd);
  EXPECT_EQ(posixio::checkAsLeft(fd, 100), EBADF);
}

// The bytes a reader read are found there again whatever became of the
// file's times (put back to whole seconds, as an archiver that restores
// the access time does, or not changed by a write, as on a file system of
// whole-second times), and only then: bytes written over in place at the
// file's size are told, and so is a file that ends before them.
TEST(HoldsBytes, TellsBytesWrittenOverWhateverTheTimes) {
  ScratchDirectory dir;
  std::string text(10000, 'x');
  for (std::size_t k = 0; k < text.size(); ++k) text[k] = static_cast<char>('a' + k % 26);
  dir.write("f", text);
  const int fd = ::open("f", O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string head = text.substr(0, 8), tail = text.substr(5000);
  struct stat st = statOf("f");
  const struct timespec wholeSeconds[2] = {{st.st_atim.tv_sec, 0}, {st.st_mtim.tv_sec - 7, 0}};
  ASSERT_EQ(::futimens(fd, wholeSeconds), 0);
  EXPECT_EQ(posixio::holdsBytes(fd, 0, head.data(), head.size()), 0);
  EXPECT_EQ(posixio::holdsBytes(fd, 5000, tail.data(), tail.size()), 0);
  // The last byte, and a byte in the first of the chunks read, written
  // over; the times put back as they were.
  for (const off_t at : {off_t(9999), off_t(5001)}) {
    ASSERT_EQ(::pwrite(fd, "#", 1, at), 1);
    ASSERT_EQ(::futimens(fd, wholeSeconds), 0);
    EXPECT_EQ(posixio::holdsBytes(fd, 5000, tail.data(), tail.size()), posixio::kFileRewritten)
        << at;
    EXPECT_EQ(posixio::holdsBytes(fd, 0, head.data(), head.size()), 0);
    ASSERT_EQ(::pwrite(fd, text.data() + at, 1, at), 1);
  }
  EXPECT_EQ(posixio::holdsBytes(fd, 5000, tail.data(), tail.size()), 0);
  ASSERT_EQ(::ftruncate(fd, 9000), 0);
  EXPECT_EQ(posixio::holdsBytes(fd, 5000, tail.data(), tail.size()), posixio::kFileResized);
  ::close(fd);
  EXPECT_EQ(posixio::holdsBytes(fd, 0, head.data(), head.size()), EBADF);
}

// A name leads to an open file while the file bears it: not once it is
// moved away (the file is then found at its new path), nor once another
// file is moved onto the name, nor once its name is removed after a second
// link was made elsewhere (the system cannot tell that path from the open
// file). With oneName, a file of two names does not count.
TEST(BearsName, TellsWhetherTheNameStillLeadsToTheFile) {
  ScratchDirectory dir;
  dir.write("r.results", "rows");
  const int fd = ::open("r.results", O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(posixio::bearsName(fd, "r.results"));
  EXPECT_TRUE(posixio::bearsName(fd, "r.results", true));
  EXPECT_EQ(posixio::pathOf(fd), (std::filesystem::canonical(dir.path()) / "r.results").string());
  ASSERT_EQ(::link("r.results", "kept"), 0);
  EXPECT_TRUE(posixio::bearsName(fd, "r.results"));
  EXPECT_FALSE(posixio::bearsName(fd, "r.results", true));
  ASSERT_EQ(::unlink("kept"), 0);
  ASSERT_EQ(::mkdir("away", 0700), 0);
  ASSERT_EQ(::rename("r.results", "away/moved.results"), 0);
  EXPECT_FALSE(posixio::bearsName(fd, "r.results"));
  EXPECT_TRUE(posixio::bearsName(fd, "away/moved.results"));
  EXPECT_EQ(posixio::pathOf(fd),
            (std::filesystem::canonical(dir.path()) / "away/moved.results").string());
  dir.write("r.results", "another file");
  EXPECT_FALSE(posixio::bearsName(fd, "r.results"));
  ASSERT_EQ(::symlink("away/moved.results", "link"), 0);
  EXPECT_FALSE(posixio::bearsName(fd, "link"));
  ASSERT_EQ(::link("away/moved.results", "linked.results"), 0);
  ASSERT_EQ(::unlink("away/moved.results"), 0);
  EXPECT_TRUE(posixio::bearsName(fd, "linked.results"));
  EXPECT_EQ(posixio::pathOf(fd), "");
  ::close(fd);
  EXPECT_FALSE(posixio::bearsName(fd, "linked.results"));
  EXPECT_EQ(posixio::pathOf(fd), "");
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
