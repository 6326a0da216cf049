#include "runner/results_file_writer.h"

#include "runner/model_tables.h"
#include "runner/runner_build.h"
#include "runner/stop_signals.h"

#include "platform/posix/file_io.h"
#include "platform/posix/regular_file.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <memory>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

// The larger limit is switched on by the presence of an environment variable
// (whatever its value): TVK_EXTEND_LIMIT_RESULT_FILE in the 64-bit build,
// LIMIT_EXTENDED in the other.
ResultsFileWriter::ResultsFileWriter() {
  setLimitExtended(qEnvironmentVariableIsSet(runnerbuild::kRunner64 ? "TVK_EXTEND_LIMIT_RESULT_FILE"
                                                                    : "LIMIT_EXTENDED"));
}

ResultsFileWriter::~ResultsFileWriter() = default;

bool ResultsFileWriter::setEnabled(bool enabled) {
  enabled_ = enabled;
  return true;
}

bool ResultsFileWriter::setFileName(const QString &name) {
  fileName_ = name;
  return true;
}

bool ResultsFileWriter::setContinuation(bool continuation) {
  continuation_ = continuation;
  return true;
}

void ResultsFileWriter::setLimitExtended(bool extended) {
  limitExtended_ = extended;
  limit_ = (extended ? 6 : 2) * GIGABYTE;
}

std::int64_t ResultsFileWriter::headerSize() const {
  return savesSubset() ? 8 + 4 * static_cast<std::int64_t>(savedIndexes_.size()) : 8;
}

std::int64_t ResultsFileWriter::recordBytes() const {
  return 8 * (static_cast<std::int64_t>(savesSubset() ? savedIndexes_.size() : variableCount_) + 1);
}

void ResultsFileWriter::fail(const QString &why) {
  if (failure_.isEmpty()) failure_ = why;
  recordsInBuffer_ = 0;
  doublesInBuffer_ = 0;
  file_.close();
  reserved_.close();
}

// Opens the stored results file of a continuation: only a regular file is
// a results file. The type is checked on the open descriptor; a named pipe
// in its place is neither waited on nor written, and a symbolic link is not
// followed (the records would go wherever it points).
bool ResultsFileWriter::openStoredFile() {
  const QByteArray name = fileName_.toLocal8Bit();
  if (name.isEmpty()) {
    fail(QStringLiteral("Cannot open results file '%1': no file name\n").arg(fileName_));
    return false;
  }
  bool notRegular = false;
  const int fd = posixio::openRegularForWriting(name.constData(), O_RDWR, &notRegular, 0600);
  if (fd < 0) {
    fail(notRegular
             ? QStringLiteral("Cannot open results file '%1': it is not a regular file\n")
                   .arg(fileName_)
             : QStringLiteral("Cannot open results file '%1': %2\n").arg(fileName_, systemError()));
    return false;
  }
  file_ = posixio::FileDescriptor(fd);
  return true;
}

namespace {

// The folder of a file name, as the system names it ("." when it has none).
QByteArray folderOf(const QByteArray &name) {
  const qsizetype slash = name.lastIndexOf('/');
  if (slash < 0) return QByteArrayLiteral(".");
  return slash == 0 ? QByteArrayLiteral("/") : name.left(slash);
}

// The folder to name in a message: its full path where it can be told.
QString folderToName(const QByteArray &folder) {
  if (folder.startsWith('/')) return QString::fromLocal8Bit(folder);
  std::unique_ptr<char, void (*)(void *)> current(::getcwd(nullptr, 0), &std::free);
  if (!current) return QString::fromLocal8Bit(folder);
  QByteArray path(current.get());
  if (folder != ".") path += (path.endsWith('/') ? "" : "/") + folder;
  return QString::fromLocal8Bit(path);
}

// Whether an open file has a name still (it was not unlinked, nor its
// folder removed).
bool hasAName(const posixio::FileDescriptor &file) {
  struct stat st;
  return file.isOpen() && ::fstat(file.get(), &st) == 0 && st.st_nlink > 0;
}

// The path by which an open file is found now; empty when the system cannot
// tell it (or the file has no name any more).
QString currentPath(const posixio::FileDescriptor &file) {
  return QString::fromLocal8Bit(posixio::pathOf(file.get()));
}

}  // namespace

// A run that makes the results file (a missing one, or one that replaces
// what is in its place) needs a folder it may write: a folder that refuses
// it is named as the folder, at the start of the run.
bool ResultsFileWriter::folderTakesNewFile() {
  const QByteArray folder = folderOf(fileName_.toLocal8Bit());
  if (::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) == 0) return true;
  const QString why = systemError();
  fail(QStringLiteral("Cannot open results file '%1': the folder %2 cannot be written: %3\n")
           .arg(fileName_, folderToName(folder), why));
  return false;
}

// A results file the run will make takes its first bytes of the disk now,
// before the run's other files: made without a name in its folder (mode
// 0600) and given its header, it takes the results file's name at commit(),
// and a run that ends before that (even by a kill) leaves nothing of it. A
// file system without unnamed files makes it at commit(), with its header
// before its name (makeNewFile).
bool ResultsFileWriter::reserveNewFile() {
  const QByteArray folder = folderOf(fileName_.toLocal8Bit());
  const int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return true;
  reserved_ = posixio::FileDescriptor(fd);
  if (writeHeaderTo(reserved_, 0)) return true;
  fail(QStringLiteral("Cannot write to results file '%1': %2\n").arg(fileName_, systemError()));
  reserved_.close();
  return false;
}

// Gives the file reserved at start() the results file's name; false when
// there is none, or it cannot be linked there (the name is taken meanwhile,
// or the system links no unnamed file).
bool ResultsFileWriter::nameReservedFile(const QByteArray &name) {
  if (!reserved_.isOpen()) return false;
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(reserved_.get());
  if (::linkat(reserved_.get(), "", AT_FDCWD, name.constData(), AT_EMPTY_PATH) == 0 ||
      ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
    file_ = std::move(reserved_);
    followTheName(name);
    return true;
  }
  return false;
}

// A file given its name by a link is written through a descriptor of the
// name: the one it was made by stays that of a file without a name (the
// system shows its path as deleted), so that, should the file be moved away
// during the run, it could not tell where the run's records are. Where the
// name cannot be opened (no descriptor left, or it was taken from the file
// meanwhile), the file is written through the descriptor it was made by.
void ResultsFileWriter::followTheName(const QByteArray &name) {
  const int fd = posixio::openRegular(name.constData(), O_RDWR | O_NOFOLLOW);
  if (fd < 0) return;
  posixio::FileDescriptor named(fd);
  struct stat made, found;
  if (::fstat(file_.get(), &made) == 0 && ::fstat(named.get(), &found) == 0 &&
      made.st_dev == found.st_dev && made.st_ino == found.st_ino)
    file_ = std::move(named);
}

// Makes a new results file (mode 0600) where the system makes no file
// without a name (or links none): under a temporary name in its folder,
// where it is given its header, then renamed to the results file's name, so
// that the name never bears a file without a header. False when the name
// was taken meanwhile (*error 0: to be looked at again), or with *error set
// when the file cannot be made or given its header (nothing is left then).
bool ResultsFileWriter::makeNewFile(const QByteArray &name, int &error) {
  error = 0;
  QByteArray temporary = folderOf(name) + "/.tavrik-results.XXXXXX";
  posixio::FileDescriptor made(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!made.isOpen()) {
    error = errno;
    return false;
  }
  auto giveUp = [&](int why) {
    error = why;
    ::unlink(temporary.constData());
    return false;
  };
  if (!writeHeaderTo(made, 0)) {
    const int why = errno;
    giveUp(why);
    fail(
        QStringLiteral("Cannot write to results file '%1': %2\n").arg(fileName_, systemError(why)));
    return false;
  }
  // Renamed only while the name is free; a system that cannot rename so
  // links it there, and one that links no file renames it (the name was
  // free a moment ago).
  if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, name.constData(), RENAME_NOREPLACE) ==
      0) {
    file_ = std::move(made);
    return true;
  }
  if (errno == EEXIST) return giveUp(0);
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return giveUp(errno);
  if (::link(temporary.constData(), name.constData()) == 0) {
    ::unlink(temporary.constData());
    file_ = std::move(made);
    followTheName(name);
    return true;
  }
  if (errno == EEXIST) return giveUp(0);
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return giveUp(errno);
  if (::rename(temporary.constData(), name.constData()) != 0) return giveUp(errno);
  file_ = std::move(made);
  return true;
}

// Whether the results file's name refers to the open file (the same file,
// not a link to it), and, with oneName, whether the file has no other name.
bool ResultsFileWriter::bearsTheName(const posixio::FileDescriptor &file, bool oneName) const {
  return file.isOpen() &&
         posixio::bearsName(file.get(), fileName_.toLocal8Bit().constData(), oneName);
}

// Makes the file that bears the results file's name now the run's (file_):
// the file opened at start() when the name still refers to it, otherwise
// the name as it is found now. The run's initialisation may have changed
// it: the model library may have made the file and written its header, or
// the user moved the previous results away. A regular file of one name is
// written in place (*made false); a missing one is made (the file reserved
// at start(), or a new one, mode 0600); a symbolic link, a file with a
// second name or a file of another type is replaced by a new file. False,
// with the writer failed, when none of that can be done.
bool ResultsFileWriter::takeName(bool &made) {
  made = false;
  if (bearsTheName(file_, true)) return true;
  // Given up: the name no longer refers to it (moved away, say, to be
  // kept), and it is never written.
  file_.close();
  const QByteArray name = fileName_.toLocal8Bit();
  // Each turn finds the name as it is now; one changed meanwhile is looked
  // at again, a few times.
  int error = 0;
  for (int turn = 0; turn < 4 && error == 0; ++turn) {
    struct stat st;
    if (::lstat(name.constData(), &st) != 0) {
      if (errno != ENOENT) {
        error = errno;
        continue;
      }
      if (nameReservedFile(name) || makeNewFile(name, error)) {
        made = true;
        return true;
      }
      if (failed()) return false;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      error = EISDIR;
      continue;
    }
    if (S_ISREG(st.st_mode) && st.st_nlink == 1) {
      bool notRegular = false;
      const int fd = posixio::openRegular(name.constData(), O_RDWR | O_NOFOLLOW, &notRegular);
      if (fd < 0 && !notRegular && errno != ENOENT) error = errno;
      if (fd >= 0) {
        file_ = posixio::FileDescriptor(fd);
        if (bearsTheName(file_, true)) return true;
        file_.close();
      }
      continue;
    }
    if (::unlink(name.constData()) != 0 && errno != ENOENT) {
      fail(QStringLiteral("Cannot replace results file '%1': %2\n").arg(fileName_, systemError()));
      return false;
    }
  }
  fail(
      error != 0
          ? QStringLiteral("Cannot open results file '%1': %2\n").arg(fileName_, systemError(error))
          : QStringLiteral("Cannot open results file '%1': it was changed again and again "
                           "while the run took it\n")
                .arg(fileName_));
  return false;
}

// Looks at what is in the results file's place before a run that is no
// continuation (see start()). A regular file of one name is opened here, to
// be written in place at commit() if it still bears the name then; one this
// user may not write refuses the run. Where the run will make a new file, a
// folder that refuses it refuses the run, and the file is reserved. Nothing
// is changed.
bool ResultsFileWriter::examinePreviousFile() {
  const QByteArray name = fileName_.toLocal8Bit();
  if (name.isEmpty()) {
    fail(QStringLiteral("Cannot open results file '%1': no file name\n").arg(fileName_));
    return false;
  }
  struct stat st;
  if (::lstat(name.constData(), &st) != 0) {
    // A name too long for the file system is named here.
    if (errno != ENOENT) {
      fail(QStringLiteral("Cannot open results file '%1': %2\n").arg(fileName_, systemError()));
      return false;
    }
    return folderTakesNewFile() && reserveNewFile();
  }
  if (S_ISDIR(st.st_mode)) {
    fail(QStringLiteral("Cannot open results file '%1': %2\n").arg(fileName_, systemError(EISDIR)));
    return false;
  }
  if (S_ISREG(st.st_mode)) {
    bool notRegular = false;
    const int fd = posixio::openRegular(name.constData(), O_RDWR | O_NOFOLLOW, &notRegular);
    if (fd < 0 && !notRegular && errno != ENOENT) {
      fail(QStringLiteral("Cannot open results file '%1': %2\n").arg(fileName_, systemError()));
      return false;
    }
    if (fd >= 0) {
      file_ = posixio::FileDescriptor(fd);
      struct stat opened;
      if (::fstat(fd, &opened) == 0 && opened.st_nlink == 1) return true;
      file_.close();
    }
    // Replaced (or removed) since it was looked at, or a file of several
    // names: made anew.
  }
  return folderTakesNewFile() && reserveNewFile();
}

// The records held go to the results file from here: the file that bears
// its name now becomes the run's (takeName), and the header and the records
// held are written. A file written in place is given up by its header
// first: it counts no records, then the file is cut to it. At every moment
// the file under the name is the previous results whole, or a header that
// counts the records after it; a write that fails over the previous results
// leaves them as they were.
void ResultsFileWriter::commit() {
  if (committed_ || continuation_ || failed() || !enabled_) return;
  {
    stopsignals::FileWork work;
    bool made = false;
    const bool taken = takeName(made);
    reserved_.close();
    if (!taken) return;
    // The previous results' first bytes, which the new header replaces: a
    // header that fails part of the way (a file size limit of a few bytes)
    // gives them back, and the previous results stay whole.
    std::vector<char> previous;
    bool previousRead = false;
    if (!made) {
      const std::int64_t size = file_.size();
      if (size >= 0) {
        previous.resize(static_cast<std::size_t>(std::min(size, headerSize())));
        previousRead = file_.readAt(0, previous.data(), previous.size());
      }
    }
    std::size_t written = 0;
    if (!writeHeaderWithCount(0, &written)) {
      // Not even a header: a file made here goes again.
      const int error = errno;
      if (made) {
        if (bearsTheName(file_, true)) ::unlink(fileName_.toLocal8Bit().constData());
      } else if (previousRead) {
        posixio::putBackReplaced(file_.get(), 0, written, previous.data(), previous.size());
      }
      fail(QStringLiteral("Cannot write to results file '%1': %2\n")
               .arg(fileName_, systemError(error)));
      return;
    }
    if (!made && ::ftruncate(file_.get(), headerSize()) != 0) {
      fail(QStringLiteral("Cannot write to results file '%1': %2\n").arg(fileName_, systemError()));
      return;
    }
    recordCount_ = 0;
    position_ = headerSize();
    writtenSize_ = headerSize();
    committed_ = true;
  }
  bool limitReached = false;
  if (recordsInBuffer_ >= kRecordsPerFlush) flush(limitReached);
}

// The header with the given record count, as 32-bit words.
std::vector<std::int32_t> ResultsFileWriter::headerWords(std::int32_t count) const {
  std::vector<std::int32_t> header;
  header.push_back(count);
  const auto k = static_cast<std::int32_t>(savedIndexes_.size());
  header.push_back(savesSubset() ? -k : k);
  if (savesSubset()) header.insert(header.end(), savedIndexes_.begin(), savedIndexes_.end());
  return header;
}

// The header with the given record count; false when it cannot be written
// (the writer is not failed yet). *written (when given): the bytes of it
// that reached the file.
bool ResultsFileWriter::writeHeaderWithCount(std::int32_t count, std::size_t *written) const {
  const std::vector<std::int32_t> header = headerWords(count);
  return file_.writeAt(0, header.data(), header.size() * sizeof(std::int32_t), written);
}

bool ResultsFileWriter::writeHeaderTo(const posixio::FileDescriptor &file,
                                      std::int32_t count) const {
  const std::vector<std::int32_t> header = headerWords(count);
  return file.writeAt(0, header.data(), header.size() * sizeof(std::int32_t));
}

bool ResultsFileWriter::writeHeader() {
  stopsignals::FileWork work;
  if (!writeHeaderWithCount(recordCount_)) {
    failWrite(errno, 0);
    return false;
  }
  position_ = headerSize();
  return true;
}

// A write of records that failed (a full disk, a file size limit, a quota,
// an I/O error) after `written` of its bytes reached the file, which it
// wrote after the counted records: what it replaced there is put back, so
// that the file holds what it held before the write, a readable results
// file of every record it counts; with a subset, that is the full record of
// the last counted row, and the file can still be continued. Only when that
// record cannot be written back is the file cut back to its counted
// records. Then the writer fails.
void ResultsFileWriter::failWrite(int error, std::size_t written) {
  const std::int64_t end = headerSize() + static_cast<std::int64_t>(recordCount_) * recordBytes();
  const std::size_t fullBytes =
      savesSubset() && haveLastFull_ ? lastFull_.size() * sizeof(double) : 0;
  if (file_.isOpen() &&
      !posixio::putBackReplaced(file_.get(), end, written, lastFull_.data(), fullBytes))
    (void)::ftruncate(file_.get(), end);
  fail(
      QStringLiteral("Cannot write to results file '%1': %2\n").arg(fileName_, systemError(error)));
}

// Continues a stored file: its layout must be the one of this run, and its
// counted records must lie within it; otherwise nothing of it is touched.
bool ResultsFileWriter::adoptStoredFile(std::int64_t size) {
  if (size == 0) {
    fail(
        QStringLiteral("The results file '%1' cannot be continued: it is empty.\n").arg(fileName_));
    return false;
  }
  std::int32_t head[2];
  if (size < 8 || !file_.readAt(0, head, sizeof head)) {
    fail(QStringLiteral("The results file '%1' cannot be continued: its header is incomplete.\n")
             .arg(fileName_));
    return false;
  }
  const std::int32_t stored = head[0];
  const std::int32_t field = head[1];
  const auto k = static_cast<std::int32_t>(savedIndexes_.size());
  bool layoutMatches;
  if (field > 0) {
    layoutMatches = !savesSubset() && field == k;
  } else {
    layoutMatches = -static_cast<std::int64_t>(field) == k && (savesSubset() || k == 0);
    if (layoutMatches && k > 0) {
      std::vector<std::int32_t> indexes(static_cast<std::size_t>(k));
      layoutMatches = 8 + 4 * static_cast<std::int64_t>(k) <= size &&
                      file_.readAt(8, indexes.data(), indexes.size() * 4) &&
                      indexes == savedIndexes_;
    }
  }
  if (!layoutMatches) {
    fail(QStringLiteral("The results file '%1' cannot be continued: it stores %2 variables (field "
                        "%3), this run "
                        "saves %4 of %5. The file is left as it is.\n")
             .arg(fileName_)
             .arg(field < 0 ? -static_cast<qint64>(field) : field)
             .arg(field)
             .arg(k)
             .arg(variableCount_));
    return false;
  }
  // By division: no record count overflows the arithmetic.
  if (stored < 0 || stored > (size - headerSize()) / recordBytes()) {
    fail(QStringLiteral("The results file '%1' cannot be continued: its record count %2 does not "
                        "fit its size.\n")
             .arg(fileName_)
             .arg(stored));
    return false;
  }
  // The run goes on from the last counted record: there must be one, and
  // its time must be a time.
  if (stored == 0) {
    fail(QStringLiteral("The results file '%1' cannot be continued: its header counts no records, "
                        "so there is no last state to go on from.\n")
             .arg(fileName_));
    return false;
  }
  const std::int64_t end = headerSize() + static_cast<std::int64_t>(stored) * recordBytes();
  double endTime = 0.0;
  if (!file_.readAt(end - recordBytes(), &endTime, sizeof endTime)) {
    fail(QStringLiteral("Cannot read results file '%1': %2\n").arg(fileName_, systemError()));
    return false;
  }
  if (!std::isfinite(endTime)) {
    fail(QStringLiteral("The results file '%1' cannot be continued: the time of its last record is "
                        "%2, not a finite number.\n")
             .arg(fileName_, QString::number(endTime)));
    return false;
  }
  // With a subset, the state to go on from is the full record of the last
  // counted row, right after it; what else lies there (the rows of a run
  // stopped between writing them and counting them) is no state of that
  // row. It is also kept should a write of this run fail over it.
  if (savesSubset()) {
    const auto fullBytes = static_cast<std::int64_t>(lastFull_.size() * sizeof(double));
    if (size - end < fullBytes) {
      fail(QStringLiteral("The results file '%1' cannot be continued: it ends before the record "
                          "of all variables of its last counted row, so there is no last state "
                          "to go on from.\n")
               .arg(fileName_));
      return false;
    }
    std::vector<double> last(savedIndexes_.size() + 1);
    if (!file_.readAt(end, lastFull_.data(), lastFull_.size() * sizeof(double)) ||
        !file_.readAt(end - recordBytes(), last.data(), last.size() * sizeof(double))) {
      fail(QStringLiteral("Cannot read results file '%1': %2\n").arg(fileName_, systemError()));
      return false;
    }
    bool same = std::memcmp(&last[0], &lastFull_[0], sizeof(double)) == 0;
    for (std::size_t j = 0; same && j < savedIndexes_.size(); ++j)
      same = std::memcmp(&last[j + 1], &lastFull_[1 + static_cast<std::size_t>(savedIndexes_[j])],
                         sizeof(double)) == 0;
    if (!same) {
      fail(QStringLiteral("The results file '%1' cannot be continued: what follows its last "
                          "counted row is not the record of all variables of that row (a run "
                          "writing it was stopped between its rows and their count), so there "
                          "is no last state to go on from.\n")
               .arg(fileName_));
      return false;
    }
    haveLastFull_ = true;
  }
  // What the run goes on from, as read here and by the model: the header
  // and the last counted row (with a subset, and the record of all
  // variables after it). The first write finds the file still holding
  // these bytes.
  storedHead_.resize(static_cast<std::size_t>(headerSize()));
  storedTailAt_ = end - recordBytes();
  storedTail_.resize(static_cast<std::size_t>(recordBytes()) +
                     (savesSubset() ? lastFull_.size() * sizeof(double) : 0));
  if (!file_.readAt(0, storedHead_.data(), storedHead_.size()) ||
      !file_.readAt(storedTailAt_, storedTail_.data(), storedTail_.size())) {
    fail(QStringLiteral("Cannot read results file '%1': %2\n").arg(fileName_, systemError()));
    return false;
  }
  storedEndTime_ = endTime;
  adoptedStoredFile_ = true;
  storedSize_ = writtenSize_ = size;
  position_ = end;
  recordCount_ = recordsAccepted_ = stored;
  return true;
}

bool ResultsFileWriter::start() {
  if (!enabled_) return true;
  failure_.clear();
  file_.close();
  reserved_.close();
  committed_ = false;
  storedFileConfirmed_ = false;
  initPhase_ = true;
  recordCount_ = recordsAccepted_ = 0;
  storedEndTime_ = -std::numeric_limits<double>::infinity();
  adoptedStoredFile_ = false;
  storedHead_.clear();
  storedTail_.clear();
  savedIndexes_.clear();
  variableCount_ = 0;
  if (table_) {
    table_->savedVariableIndexes(savedIndexes_);
    variableCount_ = table_->count();
  }
  const std::size_t capacity = static_cast<std::size_t>(variableCount_) +
                               kRecordsPerFlush * savedIndexes_.size() + kRecordsPerFlush + 1;
  buffer_ = std::make_unique_for_overwrite<double[]>(capacity);
  bufferCapacity_ = capacity;
  recordsInBuffer_ = 0;
  doublesInBuffer_ = 0;
  flushTimer_ = std::chrono::steady_clock::now();
  lastFull_.assign(static_cast<std::size_t>(variableCount_) + 1, 0.0);
  haveLastFull_ = false;
  wroteRunRecords_ = false;

  if (!continuation_) return examinePreviousFile();
  committed_ = true;
  if (!openStoredFile()) return false;
  // The stored file is read once, here, and the model reads the same bytes
  // when it takes its state from it: a file that another run still writes
  // (a folder copied with cp -al while a run in the original was under
  // way) is made a file of its own before it is read, so that it no longer
  // grows between this reading and the model's. Its size is taken before
  // it is read, and the bytes the run goes on from are kept as read: the
  // first write finds it written since, should it be, whoever read it
  // meanwhile.
  if (!takeStoredFileOfItsOwn()) return false;
  struct stat st;
  if (::fstat(file_.get(), &st) != 0) {
    fail(QStringLiteral("Cannot read the size of results file '%1': %2\n")
             .arg(fileName_, systemError()));
    return false;
  }
  return adoptStoredFile(st.st_size);
}

void ResultsFileWriter::addRecord(double time, const double *values, int count, bool &limitReached,
                                  bool &written) {
  written = false;
  if (!enabled_ || failed()) return;
  if (continuation_) {
    if (initPhase_) return;
    if (firstRecordPending_) {
      // The first point of the run usually repeats the last stored
      // one. A model whose integrator starts the run with the next
      // point (the stored point was its initialisation row) loses
      // nothing: a first point after the stored end is kept.
      firstRecordPending_ = false;
      if (!(time > storedEndTime_)) return;
    }
  }
  if (count != variableCount_ || (committed_ && !file_.isOpen())) return;
  // The run's first record of its own: the results file becomes the run's
  // (nothing to do once it has).
  if (!initPhase_ && !committed_) {
    commit();
    if (failed()) return;
  }
  // Records held for the commit may be more than a flush takes.
  const std::size_t recordDoubles =
      (savesSubset() ? savedIndexes_.size() : static_cast<std::size_t>(count)) + 1;
  const std::size_t needed = doublesInBuffer_ + recordDoubles + static_cast<std::size_t>(count) + 1;
  if (needed > bufferCapacity_) {
    const std::size_t capacity = needed + kRecordsPerFlush * recordDoubles;
    auto grown = std::make_unique_for_overwrite<double[]>(capacity);
    std::copy(buffer_.get(), buffer_.get() + doublesInBuffer_, grown.get());
    buffer_ = std::move(grown);
    bufferCapacity_ = capacity;
  }

  double *out = buffer_.get() + doublesInBuffer_;
  bufferedEndTime_ = time;
  *out++ = time;
  if (!savesSubset()) {
    std::copy(values, values + count, out);
    doublesInBuffer_ += static_cast<std::size_t>(count) + 1;
    if (count > 0) {
      ++recordsAccepted_;
      written = true;
    }
  } else {
    for (std::int32_t index : savedIndexes_) *out++ = values[index];
    doublesInBuffer_ += savedIndexes_.size() + 1;
    if (!savedIndexes_.empty()) {
      ++recordsAccepted_;
      written = true;
    }
    // The full record of this row follows; the next record overwrites it.
    *out++ = time;
    std::copy(values, values + count, out);
  }
  ++recordsInBuffer_;
  const auto now = std::chrono::steady_clock::now();
  if (recordsInBuffer_ >= kRecordsPerFlush ||
      now - flushTimer_ > std::chrono::milliseconds(kFlushMilliseconds)) {
    flush(limitReached);
    flushTimer_ = std::chrono::steady_clock::now();
  }
}

namespace {

// A name beside `name` that is not taken: the name and a random suffix.
QByteArray nameBeside(const QByteArray &name) {
  return QByteArray::fromStdString(posixio::nameBeside(name.constData()));
}

// A continuation appends to the stored file, and never through a second
// name of it: a folder copied with hard links (cp -al) shares its files with
// the original, whose results must not grow. A stored file of several names
// is first made a file of its own: copied whole (its mode kept) into a new
// file of its folder, which then takes the results file's name while that
// still holds the file copied (posixio::giveTheName). The other names keep
// the file as it was. Returns 0, or what kept it from being done (nothing
// is changed then): an errno value, posixio::kCopiedFileShrank (the file was
// shortened during the copy), posixio::kNameChangedDuringCopy or
// posixio::kMovedFileLeftBeside (a file that bore the name is left beside
// it, under the name given in `movedFileBeside`; `nameHoldsCopy` tells
// whether the name holds the copy then). The copy is made without a name
// where the file system allows it, so that a run ended meanwhile leaves
// nothing behind.
int makeFileOfItsOwn(posixio::FileDescriptor &file, const QByteArray &name,
                     QByteArray &movedFileBeside, bool &nameHoldsCopy, bool *copied) {
  struct stat st;
  if (::fstat(file.get(), &st) != 0) return errno;
  if (st.st_nlink <= 1) return 0;
  const QByteArray folder = folderOf(name);
  posixio::FileDescriptor copy(::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  QByteArray named;  // the copy's temporary name, once it has one
  if (!copy.isOpen()) {
    for (int turn = 0; turn < 8 && !copy.isOpen(); ++turn) {
      named = nameBeside(name);
      copy = posixio::FileDescriptor(::open(
          named.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
      if (!copy.isOpen() && errno != EEXIST) return errno;
    }
    if (!copy.isOpen()) return EEXIST;
  }
  int error = posixio::copyWholeFile(file.get(), copy.get(), st);
  if (error == 0 && named.isEmpty()) {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(copy.get());
    for (int turn = 0; turn < 8 && named.isEmpty(); ++turn) {
      const QByteArray beside = nameBeside(name);
      if (::linkat(copy.get(), "", AT_FDCWD, beside.constData(), AT_EMPTY_PATH) == 0 ||
          ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, beside.constData(), AT_SYMLINK_FOLLOW) ==
              0)
        named = beside;
      else if (errno != EEXIST)
        error = errno;
    }
    if (error == 0 && named.isEmpty()) error = EEXIST;
    if (error != 0) return error;
  }
  std::string beside;
  if (error == 0) error = posixio::giveTheName(named.constData(), name.constData(), st, &beside);
  if (error != 0) {
    nameHoldsCopy = error == posixio::kMovedFileLeftBeside && beside == named.constData();
    if (!nameHoldsCopy) ::unlink(named.constData());
    movedFileBeside = QByteArray::fromStdString(beside);
    return error;
  }
  file = std::move(copy);
  if (copied) *copied = true;
  return 0;
}

}  // namespace

// A stored file of several names made a file of its own (see
// makeFileOfItsOwn); false, the writer failed, when it cannot be. *copied
// (when given) is set when file_ is a copy made here.
bool ResultsFileWriter::takeStoredFileOfItsOwn(bool *copied) {
  QByteArray beside;
  bool nameHoldsCopy = false;
  const int error = makeFileOfItsOwn(file_, fileName_.toLocal8Bit(), beside, nameHoldsCopy, copied);
  if (error == 0) return true;
  if (error == posixio::kCopiedFileShrank)
    failWrittenMeanwhile(QStringLiteral("it was shortened while a copy of its own was made"));
  else if (error == posixio::kMovedFileLeftBeside && nameHoldsCopy)
    fail(QStringLiteral("The results file '%1' was replaced while the continuation made a copy "
                        "of its own of it, and the file moved there could not be given its name "
                        "back: it is now '%2', and the name holds the copy. The run's records "
                        "are not written.\n")
             .arg(fileName_, QString::fromLocal8Bit(beside)));
  else if (error == posixio::kMovedFileLeftBeside)
    fail(QStringLiteral("The results file '%1' was replaced while the continuation made a copy "
                        "of its own of it, and the file that bore its name could not be given it "
                        "back: it is now '%2'. The run's records are not written.\n")
             .arg(fileName_, QString::fromLocal8Bit(beside)));
  else if (error == posixio::kNameChangedDuringCopy)
    fail(QStringLiteral("The results file '%1' was replaced or removed while the continuation made "
                        "a copy of its own of it: it is not continued, what now bears its name is "
                        "left as it is, and the run's records are not written.\n")
             .arg(fileName_));
  else
    fail(QStringLiteral("Cannot continue results file '%1': it has more than one name, and a "
                        "copy of its own cannot be made: %2\n")
             .arg(fileName_, systemError(error)));
  return false;
}

// Fails the writer over a stored file that another process has written
// since start() read it; `how` says what changed.
void ResultsFileWriter::failWrittenMeanwhile(const QString &how) {
  fail(QStringLiteral("The results file '%1' was written by another process while the "
                      "continuation started (%2): it is not continued, and the run's records are "
                      "not written.\n")
           .arg(fileName_, how));
}

// Before the first write of a continuation: the stored file is still as
// start() read it, of its count and its size, and holding the bytes the
// run goes on from (its header and its last counted row, with a subset and
// the record of all variables after it) as start() read them. The model
// took its state from that row, or read it itself by the file's name
// since; a file that another process has written since (through a name of
// another folder that was then removed, say) may have given it a later
// one, whose rows would be written over, or been cut, and the run's rows
// would follow a gap of zeros where its last rows were; one rewritten in
// place would be continued from a state it no longer holds. Its times do
// not count: a program that only read it may have put them back. False,
// the writer failed, when it is not.
bool ResultsFileWriter::storedFileUnchanged() {
  std::int32_t count = 0;
  if (!file_.readAt(0, &count, sizeof count)) {
    fail(QStringLiteral("Cannot read results file '%1': %2\n").arg(fileName_, systemError()));
    return false;
  }
  if (count != recordCount_) {
    failWrittenMeanwhile(
        QStringLiteral("its record count went from %1 to %2").arg(recordCount_).arg(count));
    return false;
  }
  struct stat now;
  int changed = posixio::checkAsLeft(file_.get(), storedSize_, &now);
  if (changed == 0)
    changed = posixio::holdsBytes(file_.get(), 0, storedHead_.data(), storedHead_.size());
  if (changed == 0)
    changed =
        posixio::holdsBytes(file_.get(), storedTailAt_, storedTail_.data(), storedTail_.size());
  if (changed > 0) {
    fail(
        QStringLiteral("Cannot read results file '%1': %2\n").arg(fileName_, systemError(changed)));
    return false;
  }
  if (changed == posixio::kFileRemoved) {
    failNoLongerNamed(false);
    return false;
  }
  if (changed == posixio::kFileResized) {
    ::fstat(file_.get(), &now);
    failWrittenMeanwhile(QStringLiteral("its size went from %1 to %2 bytes, its record count "
                                        "staying %3")
                             .arg(storedSize_)
                             .arg(static_cast<qint64>(now.st_size))
                             .arg(count));
    return false;
  }
  if (changed == posixio::kFileRewritten) {
    failWrittenMeanwhile(
        QStringLiteral("it was written in place, its record count and size unchanged"));
    return false;
  }
  return true;
}

// Fails the writer over a results file that is not as the run last left it
// (posixio::checkAsLeft's `changed`, `size` the size found): another process
// cut it or wrote past its end, or it lost its name. Nothing more is written
// to it: the next rows would follow a gap of zeros, or go over another's.
void ResultsFileWriter::failChangedDuringRun(int changed, std::int64_t size) {
  if (changed > 0)
    fail(QStringLiteral("Cannot read the size of results file '%1': %2\n")
             .arg(fileName_, systemError(changed)));
  else if (changed == posixio::kFileRemoved)
    failNoLongerNamed(!continuation_ || wroteRunRecords_);
  else
    fail(QStringLiteral("The results file '%1' was written or cut by another process during the "
                        "run (its size went from %2 to %3 bytes): the run is stopped, and nothing "
                        "more of it is written to the file.\n")
             .arg(fileName_)
             .arg(writtenSize_)
             .arg(size));
}

void ResultsFileWriter::flush(bool &limitReached) {
  if (recordsInBuffer_ == 0 || !committed_ || !file_.isOpen()) return;
  // A continuation writes only to the stored file it read at start(), and
  // only while that bears the results file's name: one moved away or
  // replaced during the initialisation (to keep it, say) is not continued.
  if (continuation_ && !storedFileConfirmed_) {
    if (!bearsTheName(file_, false)) {
      failNoLongerNamed(false);
      return;
    }
    if (!storedFileUnchanged()) return;
    // A second name given to it since start() (a copy made meanwhile): the
    // copy holds what it held.
    bool copied = false;
    if (!takeStoredFileOfItsOwn(&copied) || (copied && !storedFileUnchanged())) return;
    storedFileConfirmed_ = true;
    storedHead_.clear();
    storedTail_.clear();
  }
  std::size_t doubles = doublesInBuffer_;
  if (savesSubset()) doubles += static_cast<std::size_t>(variableCount_) + 1;
  const auto bytes = static_cast<std::int64_t>(doubles * sizeof(double));
  // Every flush writes where the last one left the file: it must be as
  // long as that left it (and have a name still).
  struct stat now;
  const int changed = posixio::checkAsLeft(file_.get(), writtenSize_, &now);
  if (changed != 0) {
    failChangedDuringRun(changed, now.st_size);
    return;
  }
  const std::int64_t size = now.st_size;
  if (size + bytes >= limit_) {
    limitReached = true;
    recordsInBuffer_ = 0;
    doublesInBuffer_ = 0;
    return;
  }
  // The records and then their count: a run ended at once leaves the file
  // with the records its header counts.
  stopsignals::FileWork work;
  // The bytes before the records, read again once they are written: a cut
  // by another process in the instant before the write leaves zeros there.
  posixio::BytesBefore before;
  if (const int found = before.read(
          file_.get(), std::max<std::int64_t>(4, position_ - 2 * recordBytes()), position_)) {
    if (found > 0 || ::fstat(file_.get(), &now) != 0)
      fail(QStringLiteral("Cannot read results file '%1': %2\n")
               .arg(fileName_, systemError(found > 0 ? found : errno)));
    else
      failChangedDuringRun(posixio::kFileResized, now.st_size);
    return;
  }
  std::size_t written = 0;
  if (!file_.writeAt(position_, buffer_.get(), static_cast<std::size_t>(bytes), &written)) {
    failWrite(errno, written);
    return;
  }
  // Cut in the instant before the write: the records are not counted, and
  // the zeros the write left where the file was cut go with them; cut or
  // written past their end since: not counted either, the file left so.
  if (const std::int64_t zeros = before.zerosLeft(file_.get()); zeros >= 0) {
    (void)!::ftruncate(file_.get(), zeros);
    failChangedDuringRun(posixio::kFileResized, zeros);
    return;
  }
  if (::fstat(file_.get(), &now) == 0 && now.st_size != std::max(size, position_ + bytes)) {
    failChangedDuringRun(posixio::kFileResized, now.st_size);
    return;
  }
  writtenSize_ = std::max(size, position_ + bytes);
  // The whole header, not only the count: the model writes its own header
  // at initialisation from its save flags, which a host may have changed
  // since in the runner's variable list; the header must describe the
  // records written here.
  std::size_t headerWritten = 0;
  if (!writeHeaderWithCount(recordCount_ + recordsInBuffer_, &headerWritten)) {
    const int error = errno;
    // The header it had counts the records before these; should even that
    // not go back, the new count may have reached the file, and the
    // records it counts are left as they were written.
    const std::vector<std::int32_t> counted = headerWords(recordCount_);
    if (posixio::putBackReplaced(file_.get(), 0, headerWritten, counted.data(),
                                 counted.size() * sizeof(std::int32_t)))
      failWrite(error, static_cast<std::size_t>(bytes));
    else
      fail(QStringLiteral("Cannot write to results file '%1': %2\n")
               .arg(fileName_, systemError(error)));
    return;
  }
  recordCount_ += recordsInBuffer_;
  position_ = headerSize() + static_cast<std::int64_t>(recordCount_) * recordBytes();
  if (savesSubset()) {
    const double *full = buffer_.get() + doublesInBuffer_;
    std::copy(full, full + lastFull_.size(), lastFull_.begin());
    haveLastFull_ = true;
  }
  lastWrittenTime_ = bufferedEndTime_;
  wroteRunRecords_ = true;
  recordsInBuffer_ = 0;
  doublesInBuffer_ = 0;
}

// The records written are the run's results only when the results file
// still holds them under its name: a folder removed during the run, or a
// file unlinked or replaced meanwhile, leaves them in a file nobody can
// reach, and a file moved away holds them under another name.
void ResultsFileWriter::checkStillNamed() {
  if (file_.isOpen() && committed_ && !bearsTheName(file_, false))
    failNoLongerNamed(!continuation_ || wroteRunRecords_);
}

// Fails the writer over a results file (open in file_) that no longer bears
// its name, naming where its records are when it has a name still
// (written: the run's records are in it; else nothing of the run is).
void ResultsFileWriter::failNoLongerNamed(bool written) {
  if (!hasAName(file_)) {
    // A continuation's stored file that goes before the run wrote to it
    // loses nothing of the run: whatever now bears the name is left alone.
    fail(written ? QStringLiteral("The results file '%1' was removed or replaced during the run: "
                                  "its records are lost.\n")
                       .arg(fileName_)
                 : QStringLiteral("The results file '%1' was removed or replaced before the run "
                                  "wrote to it: it is not continued, and the run's records are "
                                  "not written.\n")
                       .arg(fileName_));
  } else if (!written) {
    fail(QStringLiteral("The results file '%1' was moved away before the run wrote to it: it is "
                        "not continued, and the run's records are not written.\n")
             .arg(fileName_));
  } else {
    const QString where = currentPath(file_);
    fail(QStringLiteral("The results file '%1' was moved away during the run: its records are "
                        "%2.\n")
             .arg(fileName_, where.isEmpty() ? QStringLiteral("in a file of another name")
                                             : QStringLiteral("in '%1'").arg(where)));
  }
}

void ResultsFileWriter::finish(bool &limitReached) {
  if (!enabled_) return;
  initPhase_ = false;
  limitReached = false;
  flush(limitReached);
  checkStillNamed();
  // A results file the run never committed to is left as it was.
  if (file_.isOpen() && !file_.close() && committed_)
    fail(QStringLiteral("Cannot close results file '%1': %2\n").arg(fileName_, systemError()));
  reserved_.close();
  recordsInBuffer_ = 0;
  doublesInBuffer_ = 0;
  storedHead_.clear();
  storedTail_.clear();
  committed_ = false;
  firstRecordPending_ = true;
}
