// Step-control counts, state titles and the performance-analyzer log.
#pragma once
#include <cstdio>

extern "C" {
struct GlobalSystem;

// Counts one step controlled by unknown i (1-based); returns the new count
// (0 for an index outside the unknowns).
int upcount(struct GlobalSystem *system, int i);
// The step-control table with the titles of the .state file, on standard
// output.
void SummarizeErrors(struct GlobalSystem *system);
// The title of unknown i (1-based) from the .state file.
void PrintStateTitle(FILE *stream, int i);
// One line of the .err file; close != 0 closes it for good.
void WriteErrorCount(struct GlobalSystem *system, int close);

// Performance-analyzer log (.tvkperf).
void PerfAnalyzer_Init(struct GlobalSystem *system, double startTime, double finalTime);
void PerfAnalyzer_SaveStateCount(struct GlobalSystem *system);
void PerfAnalyzer_SaveDiscontinuities(struct GlobalSystem *system);
void PerfAnalyzer_Close(struct GlobalSystem *system);
void PerfAnalyzer_CloseAtEnd(void);
}

namespace tvk {
// Flushes the lines written to the performance log. A write that did not
// reach the file in full is said once (the file's name and the system's
// reason) and ends the log (the system keeps no log file afterwards); the
// run goes on.
void FlushPerfLog(struct GlobalSystem *system);
}  // namespace tvk
