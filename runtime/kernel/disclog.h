// Discontinuity message ring (part of the discontinuity record) and the
// per-submodel discontinuity log of the performance analyzer.
#pragma once
#include <cstddef>
#include <cstdio>

extern "C" {
#define TVK_RING_SIZE 20
#define TVK_RING_NAME_SIZE 63
// Buffer sizes that callers of GetDiscInfoFromList must provide.
#define TVK_DISC_INFO_TEXT_SIZE 160
#define TVK_DISC_INFO_NAME_SIZE TVK_RING_NAME_SIZE
#define TVK_DISCLOG_NAME_SIZE 80

// Message kinds.
enum {
  TVK_DISC_SUBMODEL = 0,      // discontinuity of a submodel
  TVK_DISC_PANIC_STEP = 1,    // panic step-reduction request
  TVK_DISC_INPUT_CHANGE = 2,  // change of the model inputs
  TVK_DISC_UNKNOWN = 3        // discontinuity in an unknown submodel
};

typedef struct MessageRing {
  int kinds[TVK_RING_SIZE];  // by slot
  char names[TVK_RING_SIZE][TVK_RING_NAME_SIZE];
  int instances[TVK_RING_SIZE];
  int count;
  double times[TVK_RING_SIZE];  // by position, 0 = oldest
  int order[TVK_RING_SIZE];     // slot of each position
  int disabled;
} MessageRing;

typedef struct DiscLogItem {
  int kind;
  char name[TVK_DISCLOG_NAME_SIZE];
  int instance;
  int count;
} DiscLogItem;

typedef struct DISCLOG {
  int capacity;
  int count;
  DiscLogItem **sorted;  // by name (strcmp), then instance
  DiscLogItem *items;    // insertion order
  int active;
} DISCLOG;

// Ring (current system). Names longer than 62 characters are cut.
void FlushMessage(int kind, const char *name, int instance);
void SetSimTime(double t);
double GetSimTime(void);
void CorrectMessageCount(void);
void DisableMessages(void);
void EnableMessages(void);
// text needs TVK_DISC_INFO_TEXT_SIZE bytes and name TVK_DISC_INFO_NAME_SIZE
// (either may be null). A position outside the ring gives an empty text and
// kind -1.
void GetDiscInfoFromList(int position, char *text, int *kind, char *name, int *instance);
void PrintMessages(int advice);
void PrintLastMessage(FILE *stream);

// Discontinuity log.
DISCLOG *DISCLOG_Create(void);
void DISCLOG_SetParam(int mode);
int DISCLOG_IsActive(void);
void DISCLOG_Init(DISCLOG *log, int n);
DISCLOG *DISCLOG_Clean(DISCLOG *log);
DISCLOG *DISCLOG_IncreaseSize(DISCLOG *log);
int DISCLOG_Insert_Adr(DiscLogItem **sorted, int from, int to);
void DISCLOG_Add(int kind, const char *name, int instance);
void DISCLOG_SaveLastDiscontinuities(void);
void DISCLOG_Finalize(void);
}

namespace tvk {
// Frees a discontinuity log and its arrays (null ignored).
void FreeDisclog(DISCLOG *log);
// Copies at most size - 1 characters of src (null: empty) and terminates.
void CopyBounded(char *dst, size_t size, const char *src);
}  // namespace tvk
