#include "runtime/kernel/results_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/filenames.h"
#include "runtime/kernel/global_system.h"
#include "runtime/kernel/messages.h"
#include "runtime/kernel/run_flags.h"
#include "runtime/kernel/run_params.h"
#include "runtime/kernel/runstats.h"
#include "runtime/kernel/slave_pipes.h"
#include "runtime/kernel/text_utils.h"
#include "platform/posix/file_io.h"
#include "platform/posix/regular_file.h"

namespace {
const int64_t kFileLimit = int64_t(1) << 31;  // limit of a signed 32-bit file offset
const size_t kPendingBytes = 64 * 1024;       // write-behind buffer of the kernel writer

template <typename T>
T *Calloc(size_t count, const char *where) {
  void *p = std::calloc(count ? count : 1, sizeof(T));
  if (!p) MemoryError(where);
  return static_cast<T *>(p);
}

const char *ResultsName() {
  const char *name = GetResultsFileName();
  return name ? name : "(no results file name)";
}

// "the variable <name> (number <n> of the variable list) is <value>" of the
// variable at index, whose value is not a finite number (defined below).
std::string NonFiniteVariable(const GlobalSystem *system, int index);

[[noreturn]] void FailWrite() {
  const std::string text = std::string("Cannot write to file `") + ResultsName() + "'";
  DisplayMessage(text.c_str());
}

// Writes exactly bytes at offset; false on a short write or an error.
// *written (when given): the bytes of data that reached the file.
bool WriteAt(int fd, const void *data, size_t bytes, int64_t offset, size_t *written = nullptr) {
  return posixio::writeAllAt(fd, offset, data, bytes, written);
}

bool ReadAt(int fd, void *data, size_t bytes, int64_t offset) {
  return posixio::readAllAt(fd, offset, data, bytes);
}

bool IsSubset(const ResultsStream *r) { return r->numSaved < r->numVariables; }

void CloseDescriptor(ResultsStream *r) {
  if (r->fd >= 0) close(r->fd);
  r->fd = -1;
}

int64_t RegularFileSize(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return int64_t(st.st_size);
}

// The bytes of the file at offset, at most `bytes` of them (fewer where the
// file ends sooner): what a write of that size there replaces. False when
// they cannot be read.
bool ReadReplaced(int fd, int64_t offset, size_t bytes, std::vector<char> *replaced) {
  const int64_t size = RegularFileSize(fd);
  if (size < 0) return false;
  const int64_t there = std::clamp<int64_t>(size - offset, 0, int64_t(bytes));
  replaced->resize(size_t(there));
  return there == 0 || ReadAt(fd, replaced->data(), size_t(there), offset);
}

// The rows go to the host's own results writer (the runner keeps the results
// file and writes its header and every record); the kernel then keeps no
// results file of its own, so that a second writer never touches the file.
bool RecordsGoToHost(const GlobalSystem *system) {
  return system->outputResultsHook && system->outputResultsHook != TVKResOutputResults &&
         !IsSlaveSystem();
}

// The temporary name of a new results file is the results file's name and
// this suffix, whose X are replaced by mkostemp.
constexpr char kPendingSuffix[] = ".XXXXXX";
constexpr size_t kPendingSuffixLength = sizeof kPendingSuffix - 1;

// Creates "<path>.XXXXXX" beside path: exclusive create, mode 0600. Returns
// the descriptor and the name, or -1.
int CreateBeside(const char *path, std::string *name) {
  std::string pattern = std::string(path) + kPendingSuffix;
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) *name = pattern;
  return fd;
}

void DropPendingName(ResultsStream *r, bool removeFile) {
  if (!r->pendingName) return;
  if (removeFile) unlink(r->pendingName);
  std::free(r->pendingName);
  r->pendingName = nullptr;
}

// Gives a pending new file the results file's name; false (the file kept
// under its temporary name) when the rename fails.
bool RenamePending(ResultsStream *r) {
  if (!r->pendingName) return true;
  // The name it was created beside (the system's file names may be gone
  // when the record is being deleted).
  const std::string pending = r->pendingName;
  const std::string path = pending.substr(0, pending.size() - kPendingSuffixLength);
  if (std::rename(pending.c_str(), path.c_str()) != 0) return false;
  DropPendingName(r, false);
  return true;
}

// Size of the write-behind buffer: whole counted records, at least one.
void EnsurePendingBuffer(ResultsStream *r) {
  if (r->pendingBuffer) return;
  const size_t record = size_t(1 + r->numSaved);
  size_t records = kPendingBytes / (sizeof(double) * record);
  if (records < 1) records = 1;
  r->pendingCapacity = int(records * record);
  r->pendingBuffer = Calloc<double>(size_t(r->pendingCapacity), "TVKResOutputResults");
}

[[noreturn]] void OldValuesFailure(ResultsStream *r, const char *first, const char *continuation,
                                   const char *finalValues, bool isContinuation) {
  tvkfprintf(stderr, "%s", first);
  tvkfprintf(stderr, "%s", isContinuation ? continuation : finalValues);
  CloseDescriptor(r);
  TvkExit(1);
}

// A stored file that has no last state to start from, or that may not be
// written on: the reason, which names the file, then what cannot be done.
[[noreturn]] void StoredFileFailure(ResultsStream *r, const std::string &reason,
                                    bool isContinuation) {
  OldValuesFailure(r, ("\nThe results file '" + std::string(ResultsName()) + "' " + reason).c_str(),
                   "\ncannot perform continuation run.\n", "\ncannot use old final values.\n",
                   isContinuation);
}

// The name the open results file bears: the temporary one of a new file
// not yet committed, otherwise the results file's.
const char *NameOfOpenFile(const ResultsStream *r) {
  return r->pendingName ? r->pendingName : GetResultsFileName();
}

void DropStoredRead(ResultsStream *r) {
  std::free(r->storedRead);
  r->storedRead = nullptr;
  r->storedHeadBytes = r->storedTailBytes = 0;
  r->storedTailAt = 0;
}

// The stream once a write is over: its counted rows and position are those
// of the file (rows a failed write could not write are not counted: they
// are dropped, and the next rows follow the counted ones), and no row is
// waiting to be written.
void CountOnlyRowsWritten(ResultsStream *r) {
  r->recordCount = r->recordCountAtFlush = r->writtenCount;
  r->position = r->writtenPosition;
  r->pendingLength = 0;
  r->pendingFull = 0;
  r->slaveSavedLength = r->slaveLength = 0;
}

// A file stopped for the rest of the run (writeFailed): every later write
// of rows and the closing end the run saying again why, with the line that
// stopped it, or after a write that failed the record-write message.
[[noreturn]] void FailStopped(const ResultsStream *r) {
  if (!r->stopLine) FailWrite();
  tvkfprintf(stderr, "%s", r->stopLine);
  TvkExit(1);
}

// Stops the file for the rest of the run, as a write that failed does, and
// ends the run with `line`, which names the file and says what became of
// it: another process changed, cut, grew, removed, replaced or moved it
// (or it is a continuation's stored file that cannot be continued). Such
// a file is not written again, nor closed with a count: it stays as that
// process left it, with the rows the writer counted before.
[[noreturn]] void StopFile(ResultsStream *r, const std::string &line) {
  CloseDescriptor(r);
  CountOnlyRowsWritten(r);
  DropStoredRead(r);
  r->storedSize = 0;
  std::free(r->stopLine);
  r->stopLine = static_cast<char *>(std::malloc(line.size() + 1));
  if (r->stopLine) std::memcpy(r->stopLine, line.c_str(), line.size() + 1);
  r->writeFailed = 1;
  tvkfprintf(stderr, "%s", line.c_str());
  TvkExit(1);
}

// Before the first write of a continuation: the stored file still bears
// the results file's name, is of the count and the size GetOldValues read,
// and holds the bytes the run goes on from as it read them (its header,
// its last counted row and, with a subset, the record of all variables
// after it). The model took its state from the row read there; a file that
// another process has written since may have been given later rows, which
// would be written over, or been cut, and the run's rows would follow a
// gap of zeros where its last rows were; one rewritten in place would be
// continued from a state it no longer holds; one moved away (to keep it,
// say) is not the file under the name any more. Its times do not count: a
// program that only read it may have put them back. Such a file is not
// written: it is stopped (StopFile), naming it.
void RequireStoredFileUnchanged(ResultsStream *r) {
  if (r->storedSize <= 0) return;
  const std::string name = ResultsName();
  auto refuse = [r, &name](const std::string &reason) {
    StopFile(
        r, "\nThe results file '" + name + "' " + reason + "\ncannot perform continuation run.\n");
  };
  int32_t count = 0;
  errno = 0;
  const bool countRead = ReadAt(r->fd, &count, sizeof count, 0);
  const int error = errno;  // 0 at the end of the file
  struct stat now;
  int changed = posixio::checkAsLeft(r->fd, r->storedSize, &now);
  if ((!countRead && error != 0) || changed > 0)
    refuse(std::string("cannot be read: ") + std::strerror(changed > 0 ? changed : error) + ",");
  if (changed == posixio::kFileRemoved)
    refuse("was removed or replaced while the continuation started,");
  if (!posixio::bearsName(r->fd, NameOfOpenFile(r)))
    StopFile(r, "\nThe results file '" + name +
                    "' was moved away before the run wrote to it: it is not continued, and the "
                    "run's records are not written.\n");
  if (countRead && count == r->writtenCount && changed == 0) {
    changed = posixio::holdsBytes(r->fd, 0, r->storedRead, size_t(r->storedHeadBytes));
    if (changed == 0)
      changed = posixio::holdsBytes(r->fd, r->storedTailAt, r->storedRead + r->storedHeadBytes,
                                    size_t(r->storedTailBytes));
    if (changed > 0) refuse(std::string("cannot be read: ") + std::strerror(changed) + ",");
    if (changed == posixio::kFileResized && fstat(r->fd, &now) != 0) now.st_size = 0;
  }
  const long long size = now.st_size;
  char how[160] = "";
  if (countRead && count != r->writtenCount)
    std::snprintf(how, sizeof how, "its record count went from %d to %d", r->writtenCount,
                  int(count));
  else if (changed == posixio::kFileResized && countRead)
    std::snprintf(how, sizeof how,
                  "its size went from %lld to %lld bytes, its record count staying %d",
                  r->storedSize, size, int(count));
  else if (changed == posixio::kFileResized)
    std::snprintf(how, sizeof how, "its size went from %lld to %lld bytes", r->storedSize, size);
  else if (changed == posixio::kFileRewritten)
    std::snprintf(how, sizeof how, "it was written in place, its record count and size unchanged");
  if (how[0])
    refuse(std::string("was written by another process while the continuation started (") + how +
           "),");
  r->storedSize = 0;
  DropStoredRead(r);
}

// Stops a file that another process cut or wrote past its end: it was
// writtenSize bytes long as this writer left it, and is `size` bytes long.
[[noreturn]] void StopResized(ResultsStream *r, long long size) {
  StopFile(r, "\nThe results file '" + std::string(ResultsName()) +
                  "' was written or cut by another process during the run (its size went from " +
                  std::to_string(r->writtenSize) + " to " + std::to_string(size) +
                  " bytes): the run is stopped, and nothing more of it is written to the file.\n");
}

// Before every write: the file is as this writer last left it (or, before a
// continuation's first write, as it read it). Rows are written at offsets
// computed from what it wrote: a file that another process cut would get
// them after a gap of zeros, counted, and one written past its end would
// have that written over; a file that lost its name keeps them from
// everyone, and one moved away holds them under another name. Such a file
// is stopped (StopFile), naming it.
void RequireFileAsWritten(ResultsStream *r) {
  RequireStoredFileUnchanged(r);
  if (r->writtenSize <= 0) return;
  struct stat now;
  const int changed = posixio::checkAsLeft(r->fd, r->writtenSize, &now);
  if (changed > 0) FailWrite();
  const std::string name = ResultsName();
  if (changed == posixio::kFileRemoved)
    StopFile(r, "\nThe results file '" + name +
                    "' was removed or replaced during the run: its records are lost.\n");
  if (changed == posixio::kFileResized) StopResized(r, now.st_size);
  if (!posixio::bearsName(r->fd, NameOfOpenFile(r))) {
    const std::string where = posixio::pathOf(r->fd);
    StopFile(r,
             "\nThe results file '" + name +
                 "' was moved away during the run: the run is stopped, and its records are " +
                 (where.empty() ? std::string("in a file of another name") : "in '" + where + "'") +
                 ".\n");
  }
}

// The file's size once `bytes` were written at `at`, as the next write
// must find it.
void NoteWritten(ResultsStream *r, int64_t at, size_t bytes) {
  r->writtenSize = std::max(r->writtenSize, static_cast<long long>(at + int64_t(bytes)));
}

// Writes records after the counted ones, at `at`: `records` and, with a
// subset, the record of all variables of the last of them (`full`, right
// after them); then their count. A write that fails (a full disk, a file
// size limit) gives back what it replaced, so that the file holds what it
// held before: the records its header counts and, with a subset, the record
// of all variables of the last of them, from which it can still be
// continued. Only when those bytes cannot be read or written back is the
// file cut back to its counted records. The rows not written are not
// counted (CountOnlyRowsWritten); then the run ends with the record-write
// message, and the file takes no later row of the run (writeFailed): the
// run stopped part of the way through a step, and its rows after that would
// not be those of one run.
void WriteRecordsAndCount(ResultsStream *r, int64_t at, const void *records, size_t recordBytes,
                          const void *full, size_t fullBytes, int32_t count) {
  std::vector<char> replaced;
  const bool replacedRead = ReadReplaced(r->fd, at, recordBytes + fullBytes, &replaced);
  // The bytes before the records, read again once they are written: a cut
  // by another process in the instant before the write leaves zeros there.
  posixio::BytesBefore before;
  const int64_t rowBytes = int64_t(sizeof(double)) * (1 + r->numSaved);
  if (const int found = before.read(r->fd, std::max<int64_t>(4, at - 2 * rowBytes), at)) {
    struct stat now;
    if (found > 0 || fstat(r->fd, &now) != 0) FailWrite();
    StopResized(r, now.st_size);
  }
  size_t written = 0;
  auto fail = [&] {
    if (written > 0 && (!replacedRead || !posixio::putBackReplaced(
                                             r->fd, at, written, replaced.data(), replaced.size())))
      (void)!ftruncate(r->fd, off_t(at));
    CountOnlyRowsWritten(r);
    r->writeFailed = 1;
    FailWrite();
  };
  auto counted = [&] {
    NoteWritten(r, at, recordBytes + fullBytes);
    r->writtenPosition += int(recordBytes / sizeof(double));
    r->writtenCount = count;
    CountOnlyRowsWritten(r);
  };
  if (recordBytes > 0 && !WriteAt(r->fd, records, recordBytes, at, &written)) fail();
  if (fullBytes > 0) {
    size_t fullWritten = 0;
    const bool whole = WriteAt(r->fd, full, fullBytes, at + int64_t(recordBytes), &fullWritten);
    written += fullWritten;
    if (!whole) fail();
  }
  // Cut in the instant before the write: the records are not counted, and
  // the zeros the write left where the file was cut go with them; cut or
  // written past their end since: not counted either, the file left so.
  if (const int64_t zeros = before.zerosLeft(r->fd); zeros >= 0) {
    (void)!ftruncate(r->fd, off_t(zeros));
    StopResized(r, zeros);
  }
  struct stat now;
  if (fstat(r->fd, &now) == 0 &&
      now.st_size != std::max<int64_t>(r->writtenSize, at + int64_t(recordBytes + fullBytes)))
    StopResized(r, now.st_size);
  // A count that fails part of the way gets back the one it replaced, and
  // the records go again; should even that count not go back, the new one
  // may have reached the file, and the records it counts are left as they
  // were written.
  size_t countWritten = 0;
  if (!WriteAt(r->fd, &count, sizeof count, 0, &countWritten)) {
    const int32_t before = r->writtenCount;
    if (posixio::putBackReplaced(r->fd, 0, countWritten, &before, sizeof before)) fail();
    counted();
    r->writeFailed = 1;
    FailWrite();
  }
  counted();
}

// Writes the buffered counted records, the trailing full record and the
// record count.
void FlushPending(ResultsStream *r) {
  if (r->fd < 0 || (r->pendingLength == 0 && !r->pendingFull)) return;
  RequireFileAsWritten(r);
  const int64_t base = r->headerSize + int64_t(sizeof(double)) * r->writtenPosition;
  const int length = r->pendingLength;
  const size_t fullBytes =
      IsSubset(r) && r->pendingFull ? sizeof(double) * size_t(1 + r->numVariables) : 0;
  WriteRecordsAndCount(r, base, r->pendingBuffer, sizeof(double) * size_t(length), r->recordBuffer,
                       fullBytes, r->recordCount);
  r->lastFileFlush = long(std::time(nullptr));
}

void ResetStream(ResultsStream *r, int resultsOff) {
  CloseDescriptor(r);
  DropPendingName(r, true);
  r->lastRecordTime = -1e30;
  r->position = 0;
  r->recordCount = 0;
  r->headerSize = 0;
  r->numSaved = 0;
  r->resultsOff = resultsOff;
  r->pendingLength = 0;
  r->pendingFull = 0;
  r->writtenPosition = 0;
  r->writtenCount = 0;
  r->storedSize = 0;
  r->writtenSize = 0;
  DropStoredRead(r);
  r->joinRowPending = 0;
  r->writeFailed = 0;
  std::free(r->stopLine);
  r->stopLine = nullptr;
  std::free(r->pendingBuffer);
  r->pendingBuffer = nullptr;
  r->pendingCapacity = 0;
  r->slaveSavedLength = r->slaveLength = 0;
  r->recordCountAtFlush = 0;
}

// Keeps what a continuation read of its stored file (the header, in two
// parts, and the tail read at `tailAt`) for its first write to find there
// (RequireStoredFileUnchanged).
void KeepStoredRead(ResultsStream *r, const void *head, size_t headBytes, const void *indexes,
                    size_t indexBytes, int64_t tailAt, const void *tail, size_t tailBytes) {
  DropStoredRead(r);
  auto *kept = static_cast<unsigned char *>(std::malloc(headBytes + indexBytes + tailBytes));
  if (!kept) MemoryError("GetOldValues");
  std::memcpy(kept, head, headBytes);
  if (indexBytes > 0) std::memcpy(kept + headBytes, indexes, indexBytes);
  std::memcpy(kept + headBytes + indexBytes, tail, tailBytes);
  r->storedRead = kept;
  r->storedHeadBytes = int(headBytes + indexBytes);
  r->storedTailBytes = int(tailBytes);
  r->storedTailAt = tailAt;
}

// A continuation that writes the stored file itself never writes through a
// second name of it (a folder copied with hard links, cp -al, shares its
// files with the original): a file of several names is first copied beside
// it, and the copy takes its name while that still holds the file copied,
// so that the other names keep their bytes. A file moved there meanwhile is
// left as it is, and so is a file shortened during the copy; the copy goes,
// and the run ends, naming the file.
void TakeFileOfItsOwn(ResultsStream *r, const char *path) {
  struct stat st;
  if (r->fd < 0 || fstat(r->fd, &st) != 0 || st.st_nlink <= 1) return;
  std::string temporary, beside;
  const int fd = CreateBeside(path, &temporary);
  int error = fd >= 0 ? posixio::copyWholeFile(r->fd, fd, st) : errno;
  if (fd >= 0 && error == 0) error = posixio::giveTheName(temporary.c_str(), path, st, &beside);
  if (fd >= 0 && error == 0) {
    CloseDescriptor(r);
    r->fd = fd;
    return;
  }
  const bool nameHoldsCopy = error == posixio::kMovedFileLeftBeside && beside == temporary;
  if (fd >= 0) {
    close(fd);
    if (!nameHoldsCopy) unlink(temporary.c_str());
  }
  if (nameHoldsCopy)
    StoredFileFailure(r,
                      ("was replaced while a copy of its own was made, and the file moved there "
                       "could not be given its name back: it is now '" +
                       temporary + "', and the name holds the copy,"),
                      true);
  if (error == posixio::kMovedFileLeftBeside)
    StoredFileFailure(r,
                      ("was replaced while a copy of its own was made, and the file that bore "
                       "its name could not be given it back: it is now '" +
                       beside + "',"),
                      true);
  if (error == posixio::kCopiedFileShrank)
    StoredFileFailure(r, "was shortened by another process while a copy of its own was made,",
                      true);
  if (error == posixio::kNameChangedDuringCopy)
    StoredFileFailure(r,
                      "was replaced or removed while a copy of its own was made (what bears its "
                      "name now is left as it is),",
                      true);
  CloseDescriptor(r);
  FailWrite();
}
}  // namespace

namespace tvk {
void FreeResultsStream(ResultsStream *stream) {
  if (!stream) return;
  std::free(stream->recordBuffer);
  std::free(stream->slaveBuffer);
  std::free(stream->saveFlags);
  std::free(stream->pendingBuffer);
  std::free(stream->stopLine);
  DropStoredRead(stream);
  DropPendingName(stream, true);  // never committed: not a results file
  std::free(stream);
}

void FlushResultsFile(GlobalSystem *system) {
  if (system && system->resultsStream) FlushPending(system->resultsStream);
}

void CommitResultsFile(GlobalSystem *system) {
  ResultsStream *r = system ? system->resultsStream : nullptr;
  if (!r || RenamePending(r)) return;
  CloseDescriptor(r);
  DropPendingName(r, true);
  const std::string text = std::string("Cannot open results file '") + ResultsName() + "'";
  DisplayMessage(text.c_str());
}

void DiscardResultsFile(GlobalSystem *system) {
  ResultsStream *r = system ? system->resultsStream : nullptr;
  if (!r || !r->pendingName) return;
  CloseDescriptor(r);
  DropPendingName(r, true);
}
}  // namespace tvk

extern "C" ResultsStream *InitTVKResOutput(int numVariables) {
  if (numVariables < 0) numVariables = 0;
  auto *r = Calloc<ResultsStream>(1, "InitTVKResOutput");
  const size_t nv = size_t(numVariables);
  r->recordBuffer = Calloc<double>(2 * nv + 2, "InitTVKResOutput");
  r->slaveCapacity = int(10 * nv + 10);
  r->slaveBuffer = Calloc<double>(size_t(r->slaveCapacity), "InitTVKResOutput");
  r->saveFlags = Calloc<int>(nv, "InitTVKResOutput");
  r->fd = -1;
  r->lastRecordTime = -1e30;
  r->numVariables = numVariables;
  return r;
}

extern "C" int InitSaveFlags(GlobalSystem *system) {
  ResultsStream *r = system ? system->resultsStream : nullptr;
  if (!r) return 0;
  const int nv = r->numVariables;
  const char *path = GetSaveFlagsFileName();
  FILE *file = path ? tvk::OpenSideFile(path, "r") : nullptr;
  int saved = 0;
  if (file) {
    std::memset(r->saveFlags, 0, sizeof(int) * size_t(nv));
    char *line = nullptr;
    unsigned capacity = 0;
    for (int j = 0; j < nv && tvkfgets(file, &line, &capacity); ++j) {
      char *end = nullptr;
      long flag = std::strtol(line, &end, 10);
      if (end != line) r->saveFlags[j] = flag > INT32_MAX || flag < INT32_MIN ? 1 : int(flag);
    }
    std::free(line);
    std::fclose(file);
    for (int j = 0; j < nv; ++j) saved += r->saveFlags[j] != 0;
  } else {
    for (int j = 0; j < nv; ++j) r->saveFlags[j] = 1;
    saved = nv;
  }
  r->numSaved = saved;
  r->headerSize = saved < nv ? 8 + 4 * saved : 8;
  return saved;
}

extern "C" void GetOldValues(GlobalSystem *system, double *startTime, double *, int *ok) {
  if (ok) *ok = 0;
  ResultsStream *r = system ? system->resultsStream : nullptr;
  const char *path = GetResultsFileName();
  if (!r || !path) return;
  const bool continuation = isconrun_() != 0;
  CloseDescriptor(r);
  // Without a stored file a continuation is an ordinary run (the host says
  // so); a run from the old final values has none to start from, and is
  // refused rather than started from the model's own initial state.
  auto cannotRead = [r, continuation](int error) {
    StoredFileFailure(r, std::string("cannot be read: ") + std::strerror(error) + ",",
                      continuation);
  };
  if (access(path, R_OK) != 0) {
    if (continuation && errno == ENOENT) return;
    cannotRead(errno);
  }
  // Only a regular file is a results file (a named pipe in its place must
  // not wait for a writer). A continuation writes on at the end of the
  // file: not through a symbolic link, which could point anywhere. The old
  // final values are only read.
  bool notRegular = false;
  r->fd = posixio::openRegular(path, continuation ? O_RDWR | O_NOFOLLOW : O_RDONLY, &notRegular);
  if (r->fd < 0) {
    const int error = errno;
    r->fd = -1;
    if (notRegular) {
      tvkfprintf(stderr, "\nFile '%s' is not a regular file: it is not read.\n", path);
      if (continuation) return;
      StoredFileFailure(r, "is not a regular file,", continuation);
    }
    if (continuation && error == ENOENT) return;
    cannotRead(error);
  }
  // A continuation that writes the file itself makes it a file of its own
  // before it reads it: a file of several names may still be written by a
  // run through another name (a folder copied with cp -al while a run in
  // the original was under way), and the count, the start time and the
  // state must come from one reading of one file that does not change.
  const bool writesItself = continuation && !r->resultsOff && !RecordsGoToHost(system);
  if (writesItself) TakeFileOfItsOwn(r, path);
  // Its size and the time it was last written, taken before it is read: the
  // first write finds it written since, should it be.
  struct stat stored;
  if (fstat(r->fd, &stored) != 0) cannotRead(errno);
  const int64_t fileSize = int64_t(stored.st_size);
  const int nv = r->numVariables;
  const int S = r->numSaved;
  if (fileSize == 0) StoredFileFailure(r, "is empty,", continuation);
  int32_t head[2] = {0, 0};
  const bool headerRead = ReadAt(r->fd, head, sizeof head, 0);
  const int32_t N = head[0], V = head[1];
  if (headerRead && N == 0) StoredFileFailure(r, "holds no records,", continuation);
  // A file that saved all variables must have saved exactly the variables of
  // this model; a subset must have the same size (a subset of none, V = 0,
  // included).
  const bool sameSet = V > 0 ? (V == S && S == nv) : (-int64_t(V) == S && S < nv);
  if (!headerRead || N < 1 || !sameSet)
    OldValuesFailure(r, "\nNumber of variables to be saved has changed,",
                     "\ncannot perform continuation run.\n", "\ncannot use old final values.\n",
                     continuation);
  const bool subset = V <= 0;
  std::vector<int32_t> indexes(static_cast<size_t>(S));
  if (subset) {
    if (S > 0 && !ReadAt(r->fd, indexes.data(), 4 * size_t(S), 8))
      StoredFileFailure(r, "ends within its list of saved variables,", continuation);
    for (int32_t index : indexes)
      if (index < 0 || index >= nv || !r->saveFlags[index])
        OldValuesFailure(r, "\nVariables to be saved are not the same as in the",
                         "\nprevious run: cannot perform continuation run.\n",
                         "\nprevious run: cannot use old final values.\n", continuation);
  }
  // The state to start from is that of the last counted record, and only
  // that: the record itself when all variables are saved, otherwise the
  // full record written after it. A file that does not hold it (cut, or
  // left by a run stopped between writing its records and counting them)
  // is refused; nothing after the counted records is taken for it.
  // Computed by division, so that no count overflows.
  const int64_t header = subset ? 8 + 4 * int64_t(S) : 8;
  const int64_t recordBytes = 8 * (1 + int64_t(S));
  const int64_t fullBytes = subset ? 8 * (1 + int64_t(nv)) : 0;
  if (fileSize < header || N > (fileSize - header) / recordBytes) {
    char text[96];
    std::snprintf(text, sizeof text, "counts %d records, more than it holds,", int(N));
    StoredFileFailure(r, text, continuation);
  }
  const int64_t counted = header + recordBytes * N;
  if (fileSize - counted < fullBytes)
    StoredFileFailure(r, "ends before the record of all variables of its last counted row,",
                      continuation);
  if (int64_t(N) * (1 + S) > INT_MAX)
    StoredFileFailure(r, "counts more records than a results file can hold,", continuation);
  // The sizes were checked: a read that still comes short found the file
  // cut meanwhile.
  auto read = [r, &cannotRead](void *data, size_t bytes, int64_t at) {
    errno = 0;
    if (!ReadAt(r->fd, data, bytes, at)) cannotRead(errno ? errno : EIO);
  };
  // The last counted row and, with a subset, the record of all variables
  // after it: one read of the bytes the count designates.
  std::vector<double> tail(static_cast<size_t>(1 + S) + (subset ? size_t(1 + nv) : 0));
  read(tail.data(), sizeof(double) * tail.size(), counted - recordBytes);
  const double *state = subset ? tail.data() + 1 + S : tail.data();
  const double time = state[0];
  if (nv > 0) std::memcpy(system->variables, state + 1, sizeof(double) * size_t(nv));
  if (subset) {
    const double *last = tail.data();
    bool same = std::memcmp(&last[0], &time, sizeof time) == 0;
    for (size_t j = 0; same && j < indexes.size(); ++j)
      same = std::memcmp(&last[1 + j], &system->variables[indexes[j]], sizeof(double)) == 0;
    if (!same)
      StoredFileFailure(r,
                        "holds after its last counted row no record of all variables of that "
                        "row (a run writing it was stopped between its rows and their count),",
                        continuation);
  }
  // The state to go on from holds numbers: a record of all variables of a
  // run whose values were no longer numbers (a fixed-step run that went on
  // past them, a file edited) starts nothing.
  if (const int j = tvk::FirstNonFiniteRowValue(system); j >= 0)
    StoredFileFailure(r,
                      "holds a value that is not a finite number in the record of all variables "
                      "of its last counted row: " +
                          NonFiniteVariable(system, j) + ",",
                      continuation);
  if (continuation) {
    // The run goes on from this time.
    if (!std::isfinite(time)) {
      char text[64];
      std::snprintf(text, sizeof text, "%g", time);
      StoredFileFailure(
          r, std::string("ends in a record whose time is ") + text + ", not a finite number,",
          continuation);
    }
    if (startTime) *startTime = time;
    if (time >= getfinaltime_())
      tvkfprintf(stderr,
                 "\nWarning: continuation run with empty time interval\nstart time = %g s\nfinal "
                 "time = %g s\n",
                 time, getfinaltime_());
  }
  if (continuation) {
    r->recordCount = r->writtenCount = N;
    r->position = r->writtenPosition = N * (1 + S);
    // The run's first row repeats this one (the state it starts from).
    r->lastRecordTime = time;
    r->joinRowPending = 1;
    // The first write looks at the file again (RequireStoredFileUnchanged):
    // it must still hold what was read here, the header and the tail.
    if (r->resultsOff) {
      CloseDescriptor(r);
    } else {
      r->storedSize = r->writtenSize = fileSize;
      KeepStoredRead(r, head, sizeof head, indexes.data(), subset ? 4 * size_t(S) : 0,
                     counted - recordBytes, tail.data(), sizeof(double) * tail.size());
    }
  } else {
    CloseDescriptor(r);
  }
  if (ok) *ok = 1;
}

extern "C" void TvkReadFile(GlobalSystem *system, double *startTime, double *states) {
  if (!system) return;
  const int resultsOff = system->runParams ? system->runParams->resultsOff : 0;
  if (system->resultsStream) {
    ResetStream(system->resultsStream, resultsOff);
  } else {
    TvkInitResultsHook create =
        system->initResultsHook ? system->initResultsHook : InitTVKResOutput;
    system->resultsStream = create(system->numVariables);
    system->resultsStream->resultsOff = resultsOff;
  }
  ResultsStream *r = system->resultsStream;
  InitSaveFlags(system);
  int ok = 0;
  if (isconrun_()) {
    GetOldValues(system, startTime, states, &ok);
    if (ok) return;
    ClearConRun();
  }
  if (isusefinval_()) {
    GetOldValues(system, startTime, states, &ok);
    if (!ok) ClearUseFinalVal();
  }
  if (r->resultsOff || RecordsGoToHost(system)) return;
  // The new file is written beside the previous one and replaces it only
  // when it is committed (after a successful initialisation, or at close).
  // A previous file that this user may not write is not replaced that way.
  const char *path = GetResultsFileName();
  if (posixio::writeOpenRefused(path, nullptr)) {
    const std::string text = std::string("Cannot open results file '") + ResultsName() + "'";
    DisplayMessage(text.c_str());
    return;
  }
  std::string temporary;
  r->fd = path ? CreateBeside(path, &temporary) : -1;
  if (r->fd < 0) {
    r->fd = -1;
    const std::string text = std::string("Cannot open results file '") + ResultsName() + "'";
    DisplayMessage(text.c_str());
    return;
  }
  r->pendingName = static_cast<char *>(std::malloc(temporary.size() + 1));
  if (!r->pendingName) {
    CloseDescriptor(r);
    unlink(temporary.c_str());
    MemoryError("TvkReadFile");
  }
  std::memcpy(r->pendingName, temporary.c_str(), temporary.size() + 1);
  const int nv = r->numVariables;
  std::vector<int32_t> header;
  header.reserve(2 + size_t(r->numSaved));
  header.push_back(0);
  header.push_back(r->numSaved < nv ? -r->numSaved : nv);
  if (r->numSaved < nv)
    for (int j = 0; j < nv; ++j)
      if (r->saveFlags[j]) header.push_back(j);
  if (!WriteAt(r->fd, header.data(), sizeof(int32_t) * header.size(), 0)) {
    const std::string text = std::string("Cannot write to file '") + ResultsName() + "'";
    DisplayMessage(text.c_str());
  }
  r->writtenSize = static_cast<long long>(sizeof(int32_t) * header.size());
  r->lastFileFlush = long(std::time(nullptr));
}

namespace {

// The name of variable index in the model's variable list (the Data_Path of
// its index-th VAR element), read only to name a variable in a message;
// empty when the list cannot be read.
std::string VariableName(int index) {
  const char *param = GetParamFileName();
  if (!param) return {};
  const std::string paramName = param;
  const size_t at = paramName.rfind(".param");
  if (at == std::string::npos) return {};
  std::vector<std::string> candidates = {paramName.substr(0, at) + ".vl" +
                                         paramName.substr(at + 6)};
  if (at + 6 < paramName.size()) candidates.push_back(paramName.substr(0, at) + ".vl");
  for (const std::string &path : candidates) {
    FILE *file = tvk::OpenSideFile(path.c_str(), "r");
    if (!file) continue;
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
    size_t position = 0;
    for (int k = 0; (position = text.find("<VAR", position)) != std::string::npos;
         ++k, position += 4) {
      if (k < index) continue;
      const size_t end = text.find('>', position);
      const size_t key = text.find("Data_Path=\"", position);
      if (key == std::string::npos || key > end) return {};
      const size_t first = key + 11, last = text.find('"', first);
      return last == std::string::npos ? std::string() : text.substr(first, last - first);
    }
    return {};
  }
  return {};
}

// Whether a row handed to the kernel's writer goes into the file, as into
// the runners' files: not a row of an implicit model's search for its
// consistent start (its progress rows, at the start time, come before the
// start row, which follows the search), nor a continuation's first row
// when it repeats the time of the stored file's last row, which stays.
bool RowGoesToFile(ResultsStream *r, double time) {
  if (isconstartrun_()) return false;
  if (!r->joinRowPending) return true;
  r->joinRowPending = 0;
  return time > r->lastRecordTime;
}

std::string NonFiniteVariable(const GlobalSystem *system, int index) {
  const std::string name = VariableName(index);
  const double value = system->variables[index];  // (a NaN is named without its sign)
  char text[96];
  std::snprintf(text, sizeof text, " (number %d of the variable list) is %g", index + 1,
                std::isnan(value) ? std::fabs(value) : value);
  return "the variable " + (name.empty() ? std::string("(unnamed)") : name) + text;
}

}  // namespace

int tvk::FirstNonFiniteRowValue(const GlobalSystem *system) {
  if (!system->variables) return -1;
  const ResultsStream *r = system->resultsStream;
  const int count = r ? r->numVariables : system->numVariables;
  for (int j = 0; j < count; ++j)
    if (!std::isfinite(system->variables[j])) return j;
  return -1;
}

void tvk::StopAtNonFiniteValue(GlobalSystem *system, double time, int index, const char *cause) {
  tvkfprintf(stderr, "\nAt t=%.17g %s, not a finite number.\n", time,
             NonFiniteVariable(system, index).c_str());
  tvkfprintf(stderr, "%s",
             cause ? cause
                   : "The run is stopped: a submodel produced a value that is not a number; check "
                     "its parameters.\n");
  TvkExit(1);
}

extern "C" void TVKResOutput(GlobalSystem *system, double time, double *states, double *derivatives,
                             int *flag) {
  if (!system || !system->resultsStream || system->resultsStream->resultsOff) return;
  int localFlag = 1;
  if (!flag) flag = &localFlag;
  const int before = *flag;
  ProcessTime(1);
  SetIsPrinting(system);
  if (tvk::IsExplicit(system)) {
    if (system->derivativeFunction)
      system->derivativeFunction(system, derivatives, states, time, flag);
  } else {
    if (system->residualFunction)
      system->residualFunction(system, time, states, derivatives, system->previousVariables, flag);
  }
  ClearIsPrinting(system);
  if (*flag != before) return;
  if (const int j = tvk::FirstNonFiniteRowValue(system); j >= 0)
    tvk::StopAtNonFiniteValue(system, time, j, nullptr);
  system->lastPrintTime = time;
  if (IsSlaveSystem()) {
    if (system->slaveOutputHook) system->slaveOutputHook(system, time);
  } else if (system->outputResultsHook) {
    system->outputResultsHook(system, time);
  }
}

extern "C" int TVKResOutputResults(GlobalSystem *system, double time) {
  ResultsStream *r = system ? system->resultsStream : nullptr;
  if (!r || r->resultsOff) return 0;
  const bool stored = RowGoesToFile(r, time);
  r->lastRecordTime = time;
  const int monitorMode = system->runParams ? system->runParams->monitorMode : 0;
  const bool quietPhase = tvk::IsExplicit(system) ? isstabrun_() != 0 : staborcs_() != 0;
  if (monitorMode != 2 && !quietPhase) {
    tvkfprintf(stdout, "Time = %g\n", time);
    const long now = long(std::time(nullptr));
    if (now - r->lastFlushTime >= 1) {
      std::fflush(stderr);
      std::fflush(stdout);
      r->lastFlushTime = int(now);
    }
  }
  if (!stored) return 0;
  // After a write that failed the run's rows have a gap: no later row
  // follows the ones the file counts; nor is a file written again that
  // another process changed.
  if (r->writeFailed) FailStopped(r);
  if (r->fd < 0) return 0;
  const int nv = r->numVariables;
  const int R = 1 + r->numSaved;
  const int F = IsSubset(r) ? 1 + nv : 0;
  const int64_t next = int64_t(r->position) + R;
  if (8 * (next + R + F + nv) + r->headerSize >= kFileLimit) {
    FlushPending(r);
    tvkfprintf(stderr, "The result file has reached the 2 Gigabytes limit\n");
    tvkfprintf(stderr, "and simulation results are no longer being stored.\n");
    tvkfprintf(stderr, "To avoid this problem, reduce the number of saved variables\n");
    tvkfprintf(stderr, "or increase the print interval.\n\n");
    CloseResultsFile(system);
    return 0;
  }
  EnsurePendingBuffer(r);
  if (r->pendingLength + R > r->pendingCapacity) FlushPending(r);
  double *record = r->pendingBuffer + r->pendingLength;
  const double *values = system->variables;
  record[0] = time;
  if (F == 0) {
    std::memcpy(record + 1, values, sizeof(double) * size_t(nv));
  } else {
    int k = 1;
    const int *flags = r->saveFlags;
    for (int j = 0; j < nv; ++j)
      if (flags[j]) record[k++] = values[j];
    r->recordBuffer[0] = time;
    std::memcpy(r->recordBuffer + 1, values, sizeof(double) * size_t(nv));
    r->pendingFull = 1;
  }
  r->pendingLength += R;
  r->position += R;
  r->recordCount += 1;
  if (r->pendingLength + R > r->pendingCapacity || long(std::time(nullptr)) - r->lastFileFlush >= 1)
    FlushPending(r);
  return 0;
}

extern "C" void TVKResOutputResultsSlave(GlobalSystem *system, double time) {
  ResultsStream *r = system ? system->resultsStream : nullptr;
  if (!r || r->resultsOff || !RowGoesToFile(r, time)) return;
  const int nv = r->numVariables;
  // Room for one counted record and the trailing full record.
  while (r->slaveCapacity < r->slaveLength + 2 * (nv + 1)) {
    const int grown = r->slaveCapacity + 10 * nv + 10;
    void *p = std::realloc(r->slaveBuffer, sizeof(double) * size_t(grown));
    if (!p) MemoryError("TVKResOutputResultsSlave");
    r->slaveBuffer = static_cast<double *>(p);
    r->slaveCapacity = grown;
  }
  r->lastRecordTime = time;
  double *out = r->slaveBuffer + r->slaveSavedLength;
  int k = 0;
  out[k++] = time;
  for (int j = 0; j < nv; ++j)
    if (r->saveFlags[j]) out[k++] = system->variables[j];
  r->slaveSavedLength += k;
  r->slaveLength = r->slaveSavedLength;
  if (IsSubset(r)) {
    double *full = r->slaveBuffer + r->slaveSavedLength;
    full[0] = time;
    std::memcpy(full + 1, system->variables, sizeof(double) * size_t(nv));
    r->slaveLength += 1 + nv;
  }
  r->recordCount += 1;
}

extern "C" void TVKResFlushResultsSlave(GlobalSystem *system) {
  ResultsStream *r = system ? system->resultsStream : nullptr;
  if (!r || r->resultsOff) return;
  if (r->writeFailed && r->slaveLength > 0) FailStopped(r);
  if (r->fd >= 0) {
    RequireFileAsWritten(r);
    const int64_t at = r->headerSize + int64_t(sizeof(double)) * r->position;
    const int64_t after = int64_t(r->position) + r->slaveSavedLength;
    if (8 * (after + r->slaveSavedLength + r->numVariables) + r->headerSize >= kFileLimit) {
      tvkfprintf(stderr, "The simulation has been stopped before\n");
      tvkfprintf(stderr, "the results file exceeds the 2 GigaBytes limit.\n");
      tvkfprintf(stderr, "To avoid this problem, reduce the number of saved variables\n");
      tvkfprintf(stderr, "or increase the communication interval.\n\n");
      TvkExit(1);
    }
    // The buffer holds the counted records and, with a subset, the record
    // of all variables of the last of them.
    const size_t savedBytes = sizeof(double) * size_t(r->slaveSavedLength);
    WriteRecordsAndCount(r, at, r->slaveBuffer, savedBytes, r->slaveBuffer + r->slaveSavedLength,
                         sizeof(double) * size_t(r->slaveLength) - savedBytes, r->recordCount);
  }
  r->slaveSavedLength = r->slaveLength = 0;
  r->recordCountAtFlush = r->recordCount;
}

extern "C" void ResetPositionCount(GlobalSystem *system) {
  ResultsStream *r = system ? system->resultsStream : nullptr;
  if (!r) return;
  r->slaveSavedLength = r->slaveLength = 0;
  r->recordCount = r->recordCountAtFlush;
}

extern "C" int CloseResultsFile(GlobalSystem *system) {
  ResultsStream *r = system ? system->resultsStream : nullptr;
  if (!r) return -1;
  // A file stopped by another process's change was closed then, and the
  // run ends saying so, as its step did.
  if (r->fd < 0 && r->writeFailed) FailStopped(r);
  if (r->fd < 0) return -1;
  // Closes the descriptor also when the last write fails; a new file that
  // is still pending becomes the results file with what it holds.
  struct Closer {
    ResultsStream *r;
    ~Closer() {
      if (!RenamePending(r))
        tvkfprintf(stderr, "\nThe results were written to '%s': it cannot be given its name.\n",
                   r->pendingName);
      DropPendingName(r, false);
      DropStoredRead(r);
      CloseDescriptor(r);
    }
  } closer{r};
  FlushPending(r);
  // A run whose rows could not all be written ends saying so, as its step
  // did.
  if (r->writeFailed) FailStopped(r);
  return 0;
}
