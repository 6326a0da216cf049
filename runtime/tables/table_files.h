// Table files: type codes, the header of comment lines, path resolution and
// the cache switch shared by every table reader.
#pragma once

#include <cstdio>

// Type codes of table files (the word after "# Table format: ").
enum TableFormat {
  TABLE_FORMAT_UNKNOWN = -1,
  TABLE_FORMAT_CANNOT_OPEN = -2,
  TABLE_FORMAT_1D = 0,  // grids of 1..8 axes: code = axes - 1
  TABLE_FORMAT_2D = 1,
  TABLE_FORMAT_3D = 2,
  TABLE_FORMAT_8D = 7,
  TABLE_FORMAT_T1D = 8,
  TABLE_FORMAT_XY = 9,
  TABLE_FORMAT_0D = 10,
  TABLE_FORMAT_T3D = 11,
  TABLE_FORMAT_RSM = 12,
  TABLE_FORMAT_MULTILINES = 13
};

// Header of a table file, filled by the header reader. The type code is the
// first field: TableFormatToDim_ may be handed the header itself.
struct TableHeader {
  int type;      // TableFormat code, -1 until a format line is read
  int rows;      // from a "rows" line, -1 when none
  int columns;   // from a "columns" line, -1 when none
  char **units;  // entry 0 the values, entry N axis N (XY: entry N-1 column N); entries may be null
  int nunits;    // number of entries of units
  char *line;    // line buffer
  unsigned linecap;  // its capacity
  int dim;           // dimension of the format line, -1 while undefined
};

// Requested units handed to the readers: entry 0 the values, entry N axis N.
typedef char **TableUnits;

extern "C" {
FILE *CommonFopen(const char *name, const char *mode);
int GetTableFormat(const char *name);
int DimToTableFormat_(int *dim);
int TableFormatToDim_(int *code);
int rtableStoreToCache_(int *flag);
}
