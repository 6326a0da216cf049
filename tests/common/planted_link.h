// A symbolic link planted in place of a file that a writer makes, for the
// tests of the writers that must not follow it: a link to a file outside the
// folder (whose contents and modification time must stay as they were), or a
// dangling link (whose target must not come into being). The target lies in
// a temporary folder of its own; both are removed with the link.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

namespace tvktest {

class PlantedLink {
 public:
  enum Kind { kToAFile, kDangling };

  // A link to a file holds `contents` in that file.
  PlantedLink(std::string path, Kind kind, std::string contents = "the file the link points at\n")
      : path_(std::move(path)), kind_(kind), contents_(std::move(contents)) {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/planted_link.XXXXXX";
    if (!::mkdtemp(pattern.data())) return;
    folder_ = pattern;
    target_ = folder_ + "/target";
    if (kind_ == kToAFile) {
      FILE *f = std::fopen(target_.c_str(), "w");
      if (!f) return;
      const bool written =
          std::fwrite(contents_.data(), 1, contents_.size(), f) == contents_.size();
      if (std::fclose(f) != 0 || !written) return;
      // An old time: a rewrite within the same second shows all the same.
      const timespec times[2] = {{kOldTime, 0}, {kOldTime, 0}};
      if (::utimensat(AT_FDCWD, target_.c_str(), times, 0) != 0) return;
    }
    made_ = ::symlink(target_.c_str(), path_.c_str()) == 0;
  }
  ~PlantedLink() {
    if (made_) ::unlink(path_.c_str());
    if (!target_.empty()) ::unlink(target_.c_str());
    if (!folder_.empty()) ::rmdir(folder_.c_str());
  }
  PlantedLink(const PlantedLink &) = delete;
  PlantedLink &operator=(const PlantedLink &) = delete;

  bool made() const { return made_; }
  const std::string &path() const { return path_; }
  // Where the link points, and the folder of its own that holds it.
  const std::string &target() const { return target_; }
  const std::string &folder() const { return folder_; }
  const char *label() const { return kind_ == kToAFile ? "a link to a file" : "a dangling link"; }

  // The link is still a link, and its target as it was (TargetUntouched).
  testing::AssertionResult Untouched() const {
    struct stat st;
    if (::lstat(path_.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
      return testing::AssertionFailure() << path_ << " is no longer a symbolic link";
    return TargetUntouched();
  }

  // The link's target as it was: the same contents and modification time,
  // or, for a dangling link, still not there (whatever became of the link).
  testing::AssertionResult TargetUntouched() const {
    struct stat st;
    if (kind_ == kDangling) {
      if (::lstat(target_.c_str(), &st) == 0)
        return testing::AssertionFailure() << "a file was made at the link's target " << target_;
      return testing::AssertionSuccess();
    }
    if (::stat(target_.c_str(), &st) != 0)
      return testing::AssertionFailure() << "the link's target " << target_ << " is gone";
    if (st.st_mtim.tv_sec != kOldTime || st.st_mtim.tv_nsec != 0)
      return testing::AssertionFailure() << "the link's target " << target_ << " was written";
    std::string contents;
    if (FILE *f = std::fopen(target_.c_str(), "r")) {
      char buffer[256];
      for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) contents.append(buffer, n);
      std::fclose(f);
    }
    if (contents != contents_)
      return testing::AssertionFailure()
             << "the link's target holds other contents (" << contents.size() << " bytes)";
    return testing::AssertionSuccess();
  }

 private:
  static constexpr time_t kOldTime = 1000000000;

  std::string path_;
  Kind kind_;
  std::string contents_;
  std::string folder_;
  std::string target_;
  bool made_ = false;
};

}  // namespace tvktest
