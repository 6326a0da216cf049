/*
 * Checks the header of a binary results file once and then serves reads at offsets computed from
 * it. open() fills in the layout (header size, record length, record count) that the two reading
 * methods rely on, and they return false while the file is closed or has no records. Failures in
 * open() go through fail(), which closes the file, whereas a failed read leaves it open.
 */
#include "platform/ettelby/com_results_file.h"

#include "platform/posix/regular_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <system_error>

COMResultsFile::COMResultsFile(std::string fileName) : fileName_(std::move(fileName)) {}

bool COMResultsFile::fail(std::string text) {
  error_ = fileName_ + ": " + std::move(text);
  file_.close();
  return false;
}

bool COMResultsFile::open() {
  error_.clear();
  recordCount_ = variableField_ = recordLength_ = 0;
  headerSize_ = 0;
  savedIndexes_.clear();
  bool notRegular = false;
  const int fd = posixio::openRegularReadOnly(fileName_.c_str(), &notRegular);
  if (fd < 0)
    return fail(notRegular ? std::string("not a regular file")
                           : "cannot open: " + std::generic_category().message(errno));
  file_ = posixio::FileDescriptor(fd);
  fileSize_ = file_.size();
  std::int32_t head[2];
  // size() yields -1 when it fails, so the size test covers that case too.
  if (fileSize_ < 8 || !file_.readAt(0, head, sizeof head)) return fail("the header is incomplete");
  const std::int32_t count = head[0];
  const std::int32_t field = head[1];
  if (count < 0) return fail("negative record count " + std::to_string(count));
  // Sizes in 64 bits; a record length must fit an int (the variable field
  // of INT_MAX or INT_MIN would not).
  const std::int64_t saved = field > 0 ? field : -static_cast<std::int64_t>(field);
  if (saved + 1 > std::numeric_limits<int>::max())
    return fail("the variable field " + std::to_string(field) + " is out of range");
  // With field -3, saved is 3, the header takes 8 + 4 * 3 = 20 bytes and a record 8 * 4 = 32; with
  // field 3 the record is the same but the header stays 8.
  const std::int64_t header = field > 0 ? 8 : 8 + 4 * saved;
  const std::int64_t recordBytes = 8 * (saved + 1);
  if (header > fileSize_) return fail("the list of saved variables is incomplete");
  // Dividing avoids the product count * recordBytes, which could overflow 64 bits when both are
  // near their limits.
  if (count > (fileSize_ - header) / recordBytes)
    return fail("the file is shorter than its " + std::to_string(count) + " records");
  if (field <= 0) {
    // A negative field announces the saved indexes; 0 is a subset of none.
    savedIndexes_.resize(static_cast<std::size_t>(saved));
    if (saved > 0 && !file_.readAt(8, savedIndexes_.data(), savedIndexes_.size() * 4))
      return fail("the list of saved variables cannot be read");
  }
  recordCount_ = count;
  variableField_ = field;
  headerSize_ = header;
  recordLength_ = static_cast<int>(saved + 1);
  return true;
}

void COMResultsFile::close() { file_.close(); }

bool COMResultsFile::getStartAndEndTime(double &startTime, double &endTime) {
  if (!file_.isOpen() || recordCount_ < 1) return false;
  const std::int64_t last =
      headerSize_ + static_cast<std::int64_t>(recordCount_ - 1) * recordLength_ * 8;
  return file_.readAt(headerSize_, &startTime, 8) && file_.readAt(last, &endTime, 8);
}

bool COMResultsFile::getFinalValues(double **values, int *count, bool savedOnly) {
  *values = nullptr;
  *count = 0;
  if (!file_.isOpen() || recordCount_ < 1) return false;
  // With 10 records of 32 bytes after a 20-byte header, counted is 340: the last counted record
  // starts at 308 and the full record at 340.
  const std::int64_t counted =
      headerSize_ + static_cast<std::int64_t>(recordCount_) * recordLength_ * 8;
  std::int64_t offset = 0;
  std::int64_t length = 0;
  if (savedOnly || variableField_ > 0) {
    offset = counted - static_cast<std::int64_t>(recordLength_) * 8;
    length = recordLength_;
  } else {
    offset = counted;
    // The division drops a trailing partial double. With 5 variables expected, 9 available doubles
    // are cut to 6, while 4 are returned as 4.
    std::int64_t available = (fileSize_ - counted) / 8;
    length = available;
    if (expectedVariables_ >= 0 && available >= expectedVariables_ + 1)
      length = expectedVariables_ + 1;
    if (length < 1) {
      error_ = fileName_ + ": the record of all variables after the last record is missing";
      return false;
    }
  }
  // Keeps the size in bytes within a 32-bit int, so the later cast of length for *count loses
  // nothing either.
  if (length > 0x7fffffff / 8) {
    error_ = fileName_ + ": the last record is too long";
    return false;
  }
  auto *buffer =
      static_cast<double *>(std::malloc(static_cast<std::size_t>(length) * sizeof(double)));
  if (!buffer) {
    error_ = fileName_ + ": out of memory";
    return false;
  }
  if (!file_.readAt(offset, buffer, static_cast<std::size_t>(length) * sizeof(double))) {
    std::free(buffer);
    error_ = fileName_ + ": the last record cannot be read";
    return false;
  }
  *values = buffer;
  *count = static_cast<int>(length);
  return true;
}
