// Read access to a binary results file: record count N, variable field V
// (the variable count, or -S with S saved indexes after it), N records of the
// time and the saved values, and with a saved subset one uncounted record of
// the time and all variables after the last counted one.
#pragma once

#include "platform/posix/file_descriptor.h"

#include <cstdint>
#include <string>
#include <vector>

class COMResultsFile {
 public:
  explicit COMResultsFile(std::string fileName);

  // Opens the file and checks its header: the counted records must lie
  // within the file. False with errorText() on failure.
  bool open();
  void close();

  // Number of model variables expected in the uncounted full record of a
  // subset file; without it the rest of the file after the counted records
  // is taken as that record.
  void setExpectedVariableCount(int count) { expectedVariables_ = count; }

  // Time of the first and of the last counted record; false without
  // records.
  bool getStartAndEndTime(double &startTime, double &endTime);

  // The values of the last point of the file, time first, in an array
  // allocated with malloc that the caller releases with free. With
  // savedOnly false: the time and all variables (the last counted record of
  // a file that saves every variable, else the uncounted full record); with
  // savedOnly true: the last counted record. *values is null and *count 0
  // when the file holds no records.
  bool getFinalValues(double **values, int *count, bool savedOnly);

  const std::string &fileName() const { return fileName_; }
  const std::string &errorText() const { return error_; }
  int recordCount() const { return recordCount_; }
  int variableField() const { return variableField_; }
  const std::vector<std::int32_t> &savedIndexes() const { return savedIndexes_; }
  // Doubles per counted record (the time and the saved values).
  int recordLength() const { return recordLength_; }
  std::int64_t headerSize() const { return headerSize_; }

 private:
  bool fail(std::string text);

  std::string fileName_;
  posixio::FileDescriptor file_;
  std::string error_;
  std::int64_t fileSize_ = 0;
  std::int64_t headerSize_ = 0;
  int recordCount_ = 0;
  int variableField_ = 0;
  int recordLength_ = 0;
  int expectedVariables_ = -1;
  std::vector<std::int32_t> savedIndexes_;
};
