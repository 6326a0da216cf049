// Registry of the records of one interpolation family: the handles the
// creation functions return are indexes into it, and all its records are
// released together at the end of the run.
#pragma once

#include <new>
#include <utility>
#include <vector>

#include "runtime/kernel/kernel.h"

namespace tvk::tables {

template <class Record>
struct SplineRegistry {
  static inline std::vector<Record> records;
  static inline bool releaseInstalled = false;

  static void ReleaseAll(int, int) {
    std::vector<Record>().swap(records);
    releaseInstalled = false;
  }

  // Appends a record and returns its handle; the first record of a run
  // installs the release at the end of the run. An allocation failure is
  // reported under the name of the creating function.
  static int Add(Record &&record, const char *creator) {
    try {
      if (!releaseInstalled) {
        TvkInstallAtEnd(ReleaseAll, 0);
        releaseInstalled = true;
      }
      records.push_back(std::move(record));
    } catch (const std::bad_alloc &) {
      MemoryError(creator);
    }
    return static_cast<int>(records.size()) - 1;
  }

  static bool Valid(int handle) { return handle >= 0 && handle < static_cast<int>(records.size()); }

  // A freed record at the end of the list gives its handle back.
  static void DropIfLast(int handle) {
    if (handle != static_cast<int>(records.size()) - 1) return;
    records.pop_back();
    if (records.empty()) std::vector<Record>().swap(records);
  }
};

}  // namespace tvk::tables
