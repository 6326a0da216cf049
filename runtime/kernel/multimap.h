// A multimap from int keys to lists of int values kept in insertion order.
// The value is owned by the caller: initialise it, use it, clear it.
#pragma once

extern "C" {
typedef struct MultimapIntInt {
  int keyCount;
  int entryCount;
  int *keys;       // keyCount
  int *first;      // keyCount: first entry of each key
  int *last;       // keyCount: last entry of each key
  int *nextEntry;  // entryCount: following entry of the same key, or -1
  int *values;     // entryCount
} MultimapIntInt;

void initMultimapIntInt(MultimapIntInt *map);
void clearMultimapIntInt(MultimapIntInt *map);
int insertMultimapIntInt(MultimapIntInt *map, int key, int value);
// Copies the key's values into values (when given); returns their number.
int findMultimapIntInt(MultimapIntInt *map, int key, int *count, int *values);
int countMultimapIntInt(MultimapIntInt *map, int key);
// Copies the keys in insertion order (when keys is given).
void keyMultimapIntInt(MultimapIntInt *map, int *count, int *keys);
int keySizeMultimapIntInt(MultimapIntInt *map);
int sizeMultimapIntInt(MultimapIntInt *map);
int getKeyIndex(MultimapIntInt *map, int key);
void growKey(MultimapIntInt *map);
void growEntry(MultimapIntInt *map);
}
