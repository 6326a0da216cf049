// Binary results file: header (record count, variable count or minus the
// number of saved variables, saved indexes), counted records of the time and
// the saved values, and, when only some variables are saved, one uncounted
// full record after the last counted one. Also the save-flag file (.ssf), the
// reader of old final values and the results-row hook.
#pragma once

extern "C" {
struct GlobalSystem;

typedef struct ResultsStream {
  double *recordBuffer;  // 2 * numVariables + 2
  double *slaveBuffer;
  int slaveCapacity;
  int slaveSavedLength;
  int slaveLength;
  int recordCountAtFlush;
  int lastFlushTime;
  double lastRecordTime;
  int position;     // doubles of counted records after the header
  int recordCount;  // counted records
  int fd;
  int resultsOff;
  int headerSize;
  int numSaved;
  int *saveFlags;  // numVariables
  // Write-behind buffer of the kernel writer (records not yet on disk).
  int numVariables;
  double *pendingBuffer;
  int pendingCapacity;  // doubles
  int pendingLength;    // doubles of counted records not yet written
  int pendingFull;      // 1 when recordBuffer holds a trailing full record not yet written
  int writtenPosition;  // doubles of counted records already on disk
  int writtenCount;     // record count already on disk
  long lastFileFlush;   // calendar seconds of the last write to disk
  // Temporary name of a new results file (heap text, owned by the stream)
  // until it replaces the previous file of that name; null otherwise.
  char *pendingName;
  // A continued file's size in bytes as it was read, until the first write
  // finds it still of that size and count; 0 otherwise.
  long long storedSize;
  // The file's size in bytes as this writer last read or wrote it: every
  // write first finds it so (no other process cut it or wrote past its
  // end); 0 when there is no file.
  long long writtenSize;
  // What a continuation read of the stored file and goes on from, with
  // storedSize, until the first write finds the file still holding it: its
  // header (storedHeadBytes bytes) and then, read from storedTailAt, its
  // last counted row and, with a subset, the record of all variables after
  // it (storedTailBytes bytes). Heap bytes owned by the stream; null
  // otherwise.
  unsigned char *storedRead;
  int storedHeadBytes;
  int storedTailBytes;
  long long storedTailAt;
  // 1 from a continuation's start until its first row: that row is stored
  // only when it is later than the stored file's last one (lastRecordTime).
  int joinRowPending;
  // 1 once the file is stopped: a write of rows failed, or the file was
  // found changed, cut, grown, removed, replaced or moved away by another
  // process (or a continuation's stored file refused). The file keeps the
  // rows it counts, or stays as the other process left it, and takes no
  // later row of the run: every later write and the closing fail, saying
  // stopLine again (heap text owned by the stream), or the record-write
  // message after a failed write (stopLine null).
  int writeFailed;
  char *stopLine;
} ResultsStream;

ResultsStream *InitTVKResOutput(int numVariables);
int InitSaveFlags(struct GlobalSystem *system);
void TvkReadFile(struct GlobalSystem *system, double *startTime, double *states);
void GetOldValues(struct GlobalSystem *system, double *startTime, double *states, int *ok);
void TVKResOutput(struct GlobalSystem *system, double time, double *states, double *derivatives,
                  int *flag);
int TVKResOutputResults(struct GlobalSystem *system, double time);
void TVKResOutputResultsSlave(struct GlobalSystem *system, double time);
void TVKResFlushResultsSlave(struct GlobalSystem *system);
void ResetPositionCount(struct GlobalSystem *system);
int CloseResultsFile(struct GlobalSystem *system);
}

namespace tvk {
// Frees a results stream and its buffers (the descriptor must be closed).
void FreeResultsStream(ResultsStream *stream);
// Writes the buffered records and the record count to the results file.
void FlushResultsFile(GlobalSystem *system);
// A new results file is written under a temporary name beside the previous
// one, so that a run refused before it starts leaves the previous results
// untouched. CommitResultsFile gives it the results file's name (the
// template calls it once the initialisation has succeeded; closing the file
// commits too); DiscardResultsFile removes it (a failed initialisation).
// Both do nothing when no new file is pending.
void CommitResultsFile(GlobalSystem *system);
void DiscardResultsFile(GlobalSystem *system);
// A results row holds numbers, in its saved values and in the record of all
// variables that a file of a saved subset keeps after its last row (the
// state a continuation goes on from). FirstNonFiniteRowValue gives the
// index of the first variable, saved or not, that is not finite, or -1;
// StopAtNonFiniteValue ends the run with it (TvkExit(1)): a line naming the
// variable and the time, then `cause`, a line that says why the run is
// stopped (null: a submodel produced it).
int FirstNonFiniteRowValue(const GlobalSystem *system);
[[noreturn]] void StopAtNonFiniteValue(GlobalSystem *system, double time, int index,
                                       const char *cause);
}  // namespace tvk
