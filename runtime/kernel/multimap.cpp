/*
 * Stores the lists as chains of indexes through parallel arrays: a key's position selects its
 * first and last entry, and nextEntry leads from one entry to the next until -1. An insertion
 * grows the arrays, then links the new entry at the tail; lookups scan the keys and walk the
 * chain. Single entries are never removed.
 */
#include "runtime/kernel/multimap.h"

#include <cstdlib>
#include <cstring>

#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/messages.h"

namespace {
// Grows one array by one element; the old array stays valid on failure.
bool GrowByOne(int **array, int count) {
  // Growth may move the array, so a pointer into it must not be kept across an insertion.
  void *grown = std::realloc(*array, sizeof(int) * size_t(count + 1));
  if (!grown) return false;
  *array = static_cast<int *>(grown);
  return true;
}
}  // namespace

extern "C" void initMultimapIntInt(MultimapIntInt *m) { std::memset(m, 0, sizeof *m); }

extern "C" void clearMultimapIntInt(MultimapIntInt *m) {
  std::free(m->keys);
  std::free(m->first);
  std::free(m->last);
  std::free(m->nextEntry);
  std::free(m->values);
  // Nulls the freed pointers, so a second clear does nothing and the map can be filled again.
  initMultimapIntInt(m);
}

extern "C" void growKey(MultimapIntInt *m) {
  if (!GrowByOne(&m->keys, m->keyCount) || !GrowByOne(&m->first, m->keyCount) ||
      !GrowByOne(&m->last, m->keyCount))
    MemoryError("memory error in multimapIntInt (k)");
  // Counted only after all three arrays have grown; the new elements are still unset, and the
  // caller fills them.
  m->keyCount += 1;
}

extern "C" void growEntry(MultimapIntInt *m) {
  if (!GrowByOne(&m->nextEntry, m->entryCount) || !GrowByOne(&m->values, m->entryCount))
    MemoryError("memory error in multimapIntInt (e)");
  m->entryCount += 1;
}

extern "C" int getKeyIndex(MultimapIntInt *m, int key) {
  for (int i = 0; i < m->keyCount; ++i)
    if (m->keys[i] == key) return i;
  return -1;
}

// Inserting (5,10), (7,20), (5,30) gives keys 5,7, first 0,1, last 2,1 and nextEntry 2,-1,-1.
extern "C" int insertMultimapIntInt(MultimapIntInt *m, int key, int value) {
  int k = getKeyIndex(m, key);
  if (k < 0) {
    growKey(m);
    growEntry(m);
    k = m->keyCount - 1;
    m->keys[k] = key;
    m->first[k] = m->last[k] = m->entryCount - 1;
  } else {
    growEntry(m);
    const int tail = m->last[k];
    if (m->nextEntry[tail] != -1) {
      tvkfprintf(stderr, "in multimapIntInt,\n");
      tvkfprintf(stderr, "end of list not properly terminated.\n");
      tvkfprintf(stderr, "Terminating program\n");
      m->entryCount -= 1;  // the new entry was never linked
      TvkExit(1);
    }
    m->nextEntry[tail] = m->entryCount - 1;
    m->last[k] = m->entryCount - 1;
  }
  const int e = m->entryCount - 1;
  m->nextEntry[e] = -1;
  m->values[e] = value;
  return value;
}

// No capacity is checked: call with null values for the number, then with a buffer that large. An
// absent key gives 0.
extern "C" int findMultimapIntInt(MultimapIntInt *m, int key, int *count, int *values) {
  const int k = getKeyIndex(m, key);
  int n = 0;
  if (k >= 0)
    for (int e = m->first[k]; e >= 0; e = m->nextEntry[e]) {
      if (values) values[n] = m->values[e];
      ++n;
    }
  if (count) *count = n;
  return n;
}

extern "C" int countMultimapIntInt(MultimapIntInt *m, int key) {
  return findMultimapIntInt(m, key, nullptr, nullptr);
}

extern "C" void keyMultimapIntInt(MultimapIntInt *m, int *count, int *keys) {
  if (keys && m->keyCount > 0) std::memcpy(keys, m->keys, sizeof(int) * size_t(m->keyCount));
  if (count) *count = m->keyCount;
}

extern "C" int keySizeMultimapIntInt(MultimapIntInt *m) { return m->keyCount; }

extern "C" int sizeMultimapIntInt(MultimapIntInt *m) { return m->entryCount; }
