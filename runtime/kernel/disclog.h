// Discontinuity message ring (part of the discontinuity record) and the
// per-submodel discontinuity log of the performance analyzer.
#pragma once

extern "C" {
#define TVK_RING_SIZE 20
#define TVK_RING_NAME_SIZE 63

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
  char name[80];
  int instance;
  int count;
} DiscLogItem;

typedef struct DISCLOG {
  int capacity;
  int count;
  DiscLogItem **sorted;
  DiscLogItem *items;
  int active;
} DISCLOG;

DISCLOG *DISCLOG_Create(void);
}

namespace tvk {
// Frees a discontinuity log and its arrays (null ignored).
void FreeDisclog(DISCLOG *log);
}  // namespace tvk
