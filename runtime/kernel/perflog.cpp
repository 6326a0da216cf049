// Step-control counts, state titles, the .err file and the
// performance-analyzer log (.tvkperf).
#include "runtime/kernel/perflog.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/kernel/atend.h"
#include "runtime/kernel/disclog.h"
#include "runtime/kernel/discontinuity.h"
#include "runtime/kernel/filenames.h"
#include "runtime/kernel/global_system.h"
#include "runtime/kernel/linear_analysis_auto.h"
#include "runtime/kernel/messages.h"
#include "runtime/kernel/text_utils.h"

namespace {
// Longest title kept from one line of the .state file.
constexpr size_t kMaxTitle = 2047;

const char *StateFileName(const GlobalSystem *system) {
  return (system && system->fileNames) ? system->fileNames->stateFileName : nullptr;
}

const char *PerfFileName(const GlobalSystem *system) {
  const char *name = system->fileNames ? system->fileNames->perfFileName : nullptr;
  return name ? name : "";
}

// The performance log is optional: a write that did not reach the file in
// full (a full disk, an I/O error) is said once, naming the file and the
// system's reason, and the log ends there; the run goes on.
void SayPerfLogFailure(const GlobalSystem *system, int error) {
  tvkfprintf(stdout, "\nCannot write the performance analyzer file %s: %s\n", PerfFileName(system),
             std::strerror(error ? error : EIO));
}

void DropPerfLog(GlobalSystem *system, int error) {
  std::fclose(system->perfFile);
  system->perfFile = nullptr;
  SayPerfLogFailure(system, error);
}

// The last line, then the file closed; a failure is said.
void EndPerfLog(GlobalSystem *system) {
  std::fputs("</tvkperf>\n", system->perfFile);
  tvk::FlushPerfLog(system);
  if (!system->perfFile) return;
  const int closed = std::fclose(system->perfFile);
  const int error = errno;
  system->perfFile = nullptr;
  if (closed != 0) SayPerfLogFailure(system, error);
}

// Reads lines of a text file; each line keeps at most kMaxTitle characters
// and its line end.
class LineReader {
 public:
  explicit LineReader(FILE *file) : file_(file) {}
  ~LineReader() { std::free(buffer_); }
  LineReader(const LineReader &) = delete;
  LineReader &operator=(const LineReader &) = delete;

  // False at the end of the file.
  bool Next(std::string *line) {
    char *got = tvkfgets(file_, &buffer_, &capacity_);
    if (!got) return false;
    size_t n = std::strlen(got);
    const bool hasEnd = n > 0 && got[n - 1] == '\n';
    if (hasEnd) --n;
    line->assign(got, n < kMaxTitle ? n : kMaxTitle);
    line->push_back('\n');
    return true;
  }

 private:
  FILE *file_;
  char *buffer_ = nullptr;
  unsigned capacity_ = 0;
};

// Appends " i,count" style pairs for the unknowns whose count changed since
// the last line, and remembers the counts written.
void WriteChangedCounts(GlobalSystem *system, FILE *file, const char *format) {
  for (int i = 0; i < system->numUnknowns; ++i) {
    const int count = system->stepControlCounts[i];
    if (count != system->stepControlCountsWritten[i]) {
      std::fprintf(file, format, i + 1, count);
      system->stepControlCountsWritten[i] = count;
    }
  }
}

void WriteHeader(FILE *f) {
  std::fputs("<tvkperf>\n", f);
  std::fputs("   <header run_analysis=\"true\" doc_version=\"1\">\n", f);
  std::fputs("      <events_desc separator=\";\">\n", f);
  const char *timeProperty = "            <property index=\"1\" key=\"time\" type=\"double\"/>\n";
  std::fputs("         <event_desc id=\"SC\">\n", f);
  std::fputs(timeProperty, f);
  std::fputs("            <property index=\"2\" key=\"var_id_counts\" type=\"string\"/>\n", f);
  std::fputs("         </event_desc>\n", f);
  if (ALA_IsActive()) {
    std::fputs("         <event_desc id=\"LA\">\n", f);
    std::fputs(timeProperty, f);
    std::fputs("            <property index=\"2\" key=\"instantaneous_freq\" type=\"double\"/>\n",
               f);
    std::fputs("            <property index=\"3\" key=\"maximum_freq\" type=\"double\"/>\n", f);
    std::fputs(
        "            <property index=\"4\" key=\"instantaneous_damping\" type=\"double\"/>\n", f);
    std::fputs("         </event_desc>\n", f);
  }
  if (DISCLOG_IsActive()) {
    std::fputs("         <event_desc id=\"DISC\">\n", f);
    std::fputs(timeProperty, f);
    std::fputs("            <property index=\"2\" key=\"submodelname_counts\" type=\"string\"/>\n",
               f);
    std::fputs("         </event_desc>\n", f);
  }
  std::fputs("      </events_desc>\n", f);
  std::fputs("   </header>\n", f);
}

void CloseAtEndEntry(int, int) { PerfAnalyzer_CloseAtEnd(); }
}  // namespace

namespace tvk {
void FlushPerfLog(GlobalSystem *system) {
  FILE *f = system ? system->perfFile : nullptr;
  if (!f) return;
  // A write of the lines may have failed before (when they filled the
  // stream's buffer): the stream then keeps its error mark.
  errno = 0;
  if (std::fflush(f) != 0 || std::ferror(f)) DropPerfLog(system, errno);
}
}  // namespace tvk

extern "C" int upcount(GlobalSystem *system, int i) {
  if (!system || !system->stepControlCounts || i < 1 || i > system->numUnknowns) return 0;
  return ++system->stepControlCounts[i - 1];
}

extern "C" void SummarizeErrors(GlobalSystem *system) {
  if (!system) return;
  const char *path = StateFileName(system);
  FILE *file = path ? tvk::OpenSideFile(path, "r") : nullptr;
  tvkfprintf(stdout, "\n");
  {
    LineReader reader(file);
    std::string line;
    for (int i = 1; i <= system->numUnknowns; ++i) {
      tvkfprintf(stdout, "State %2d controlled step %5d times\n", i,
                 system->stepControlCounts ? system->stepControlCounts[i - 1] : 0);
      if (file && reader.Next(&line)) {
        tvkfprintf(stdout, "    %s", line.c_str());
      } else {
        if (file) {
          std::fclose(file);
          file = nullptr;
        }
        tvkfprintf(stdout, "\n");
      }
    }
  }
  if (file) std::fclose(file);
}

extern "C" void PrintStateTitle(FILE *stream, int i) {
  GlobalSystem *system = GetGlobalSystem();
  const int n = system ? system->numUnknowns : 0;
  if (i <= 0 || i > n) {
    tvkfprintf(stderr, "Call to PrintStateTitle ignored.\n");
    tvkfprintf(stderr, "State number %d should be in the range 1 to %d\n", i, n);
    return;
  }
  const char *path = StateFileName(system);
  FILE *file = path ? tvk::OpenSideFile(path, "r") : nullptr;
  if (!file) {
    tvkfprintf(stderr, "Can't open file %s\n", path ? path : "");
    return;
  }
  {
    LineReader reader(file);
    std::string line;
    for (int k = 1; k <= i && reader.Next(&line); ++k)
      if (k == i) tvkfprintf(stream, " %s\n", line.c_str());
  }
  std::fclose(file);
}

extern "C" void WriteErrorCount(GlobalSystem *system, int close) {
  if (!system || system->errorFileClosed) return;
  if (!system->errorFile) {
    const char *path = system->fileNames ? system->fileNames->errorFileName : nullptr;
    if (path) system->errorFile = tvk::OpenOutputSideFile(path);
    if (!system->errorFile) return;
    std::fputs("#2.0 11.0.0\n", system->errorFile);
  }
  FILE *f = system->errorFile;
  std::fprintf(f, "%25.14f", tvktim_());
  WriteChangedCounts(system, f, " %d,%d");
  std::fputs("\n", f);
  std::fflush(f);
  if (close) {
    std::fclose(f);
    system->errorFile = nullptr;
    system->errorFileClosed = 1;
  }
}

extern "C" void PerfAnalyzer_Init(GlobalSystem *system, double startTime, double finalTime) {
  if (!system) return;
  TvkInstallAtEnd(CloseAtEndEntry, 0);
  ALA_Init(startTime, finalTime);
  DISCLOG_Init(system->discLog, 0);
  if (system->perfFile) EndPerfLog(system);  // a second start: the earlier log is completed first
  const char *path = system->fileNames ? system->fileNames->perfFileName : nullptr;
  // The log is optional: a file that is not a regular one in its place (or
  // a symbolic link) is said once, so is a file that cannot be made, with
  // the system's reason, and the run goes on without the log.
  bool notRegular = false;
  errno = 0;
  FILE *f = path ? tvk::OpenOutputSideFile(path, &notRegular) : nullptr;
  if (!f) {
    const int error = errno;
    if (!notRegular)
      tvkfprintf(stdout, "\nUnable to open the performance analyzer file %s: %s\n",
                 path ? path : "", std::strerror(error ? error : EINVAL));
    return;
  }
  system->perfFile = f;
  WriteHeader(f);
  tvk::FlushPerfLog(system);
}

extern "C" void PerfAnalyzer_SaveStateCount(GlobalSystem *system) {
  if (!system || !system->perfFile) return;
  FILE *f = system->perfFile;
  std::fprintf(f, "SC;%025.14e;", tvktim_());
  WriteChangedCounts(system, f, "%d,%d ");
  std::fputs("\n", f);
  tvk::FlushPerfLog(system);
}

extern "C" void PerfAnalyzer_SaveDiscontinuities(GlobalSystem *system) {
  if (!system || !system->perfFile || !DISCLOG_IsActive()) return;
  DISCLOG *log = system->discLog;
  if (!log || log->count < 1 || !log->sorted) return;
  FILE *f = system->perfFile;
  std::fprintf(f, "DISC;%025.14e;", tvktim_());
  for (int i = 0; i < log->count; ++i) {
    const DiscLogItem *e = log->sorted[i];
    if (e->kind == TVK_DISC_INPUT_CHANGE)
      std::fprintf(f, "%s,%d ", "DYNAMIC_INPUT_CHANGE", e->count);
    else
      std::fprintf(f, "%s-%d,%d ", e->name, e->instance, e->count);
  }
  std::fputs("\n", f);
  tvk::FlushPerfLog(system);
  DISCLOG_Clean(log);
}

extern "C" void PerfAnalyzer_Close(GlobalSystem *system) {
  if (!system || !system->perfFile) return;
  // The discontinuity log ends with the performance log.
  tvk::FreeDisclog(system->discLog);
  system->discLog = nullptr;
  // The automatic linear analysis writes what it has left before the end.
  ALA_Finalize();
  EndPerfLog(system);
}

extern "C" void PerfAnalyzer_CloseAtEnd(void) { PerfAnalyzer_Close(GetGlobalSystem()); }
