// Text, path, line-reading and value-reading helpers shared by the kernel
// and the libraries.
#pragma once
#include <cstdio>
#include <optional>
#include <string>

extern "C" {
// Editing in place.
void ShiftString(char *text, int n);
int FindFirstNonBlank(const char *text);
void RemoveLeadingBlanks(char *text);
void RemoveTrailingBlanks(char *text);
void RemoveBlanks(char *text);
int MergeSpaces(char *text);
void RemoveFirstField(char *text);
void StripReturn(char *text);
void LocalStripReturn(char *text);
char *StripAllWhite(char *text);
int SubstituteChars(char *text, char from, char to);
void LowerString(char *text);
int RemoveExtension(char *path);
void CorrectDirectory(char *path);
char *StripPathName(const char *path, char *dst);
char *GetDirPath(const char *path, char *dst);

// New texts (heap, owned by the caller).
int CopyString(char **dst, const char *src);
int LocalCopyString(char **dst, const char *src);
void ResetNewString(char **dst, const char *src);
char *DynamicStrCat(char **dst, const char *src);
int DynamicStrCmp(const char *a, const char *b);
char *InsertChar(const char *text, char c, int at);
char *InsertBrackets(const char *text, int open, int close);
void InsertString(char *text, int from, int to, const char *insert);
void SetString(char *dst, const char *src, int from, int to);
void InitializeLine(char *dst, const char *src);
char *InsertSubmodelNameInLower(char *dst, const char *name);
char **ExtractMultipleTokens(const char *text, const char *separators, int *count);
char **CopyCharArray(char ***dst, char **src, int count);
void FreeStringList(char **list, int count);
char *cleanSimulinkPath(const char *text);

// Searching and comparing.
int Match(const char *text, const char *pattern);
int RevMatch(const char *text, const char *pattern);
int MatchCase(const char *text, const char *pattern);
int IsTextContain(const char *text, const char *pattern, int *position);
int GetStringIndexInCharArray(const char *text, char **array, int count);
int ValuesAreTheSame(char **texts, int count);

// Word replacement.
int ReplaceWordInString(char **text, const char *oldWord, const char *newWord);
int ReplaceCaseWordInString(char **text, const char *oldWord, const char *newWord);
int LocalReplaceWordInString(char **text, const char *oldWord, const char *newWord, int position);

// Environment variables and circuit names in file names.
void CheckEnvVar(const char *path, char **expanded);
int CheckCircuitName(const char *text, char **expanded);
int ExpandEnvVar(char *path);

// Line readers.
char *tvkfgets(FILE *file, char **buffer, unsigned *capacity);
char *tvkfgetsclean(FILE *file, char **buffer, unsigned *capacity, int skipEmpty);
char *MyFgets4(char *buffer, int size, FILE *file, int skipEmpty);
char *MyFgets(char *buffer, int size, FILE *file);
char *MyFgets3(char *buffer, int size, int *count, FILE *file);
char *MyFgets2(char *buffer, int size, FILE *file);
void FlushLine(char *line, FILE *file, const char *restart);
void StrCatAndFlushIfNecessary(char *line, const char *add, FILE *file, const char *restart,
                               int maxLength);
void IgnoreComment(FILE *file);

// Value readers.
int GetValues(FILE *file, double *reals, int numReals, int *ints, int numInts, const char *message);
int GetIntValues(FILE *file, int count, int *values);
int GetAsciiInteger(FILE *file, int min, int max, const char *path);
double GetAsciiReal(FILE *file, double min, double max, const char *path);
int GetAndInterpretValues(FILE *file, double *reals, int numReals, int *ints, int numInts,
                          const char *message);
int GetTextValues(FILE *file, char **values, int count, const char *message);
int GetAndInterpretTextValues(FILE *file, char **values, int count, const char *message);
int tvkGetAndInterpretValuesFromCharArray(char **texts, int *next, double *reals, int numReals,
                                          int *ints, int numInts, const char *message);
int tvkGetAndInterpretTextValuesFromCharArray(char **texts, int *next, char **values, int count);

// A line record of the keyed readers: the line buffer and the key text.
typedef struct TvkLineRecord {
  char *line;
  unsigned capacity;
  const char *key;
} TvkLineRecord;

int TvkReadLine3_(FILE *file, char **buffer, unsigned *capacity);
int TvkReadData3_(const char *value, char *dst, int size);
int TvkReadLine4_(FILE *file, TvkLineRecord *record);
int TvkReadData4_(const char *value, char *dst, int size, TvkLineRecord *record);
const char *tvkhydgetval(const char *value);
const char *tvkhydgetval2(const char *value, const char *key, void *state);

// Values of N-dimensional tables.
int processdata_(int *numAxes, int *axisSizes, double *axisValues, double *tableValues,
                 char **axisExpressions, const char *tableExpression, char **variableNames);

// Interval search in a sorted table.
int getintbin_(const double *x, const double *table, const int *n);
int getint_(const double *x, const double *table, const int *n);
int checkint_(const double *x, const double *table, const int *n, int *position);
}

namespace tvk {
// True for a value that carries the ciphered-value prefix "@#$".
bool IsCipheredValue(const char *value);

// The environment variable a file name begins with: "$NAME" or "%NAME%" up
// to the first '/' or '\\' (the whole rest of the name when there is none).
struct LeadingEnvVar {
  std::string name;             // without the '$' or the '%' signs; may be empty
  const char *value = nullptr;  // its value; null when it is not set
  const char *rest = nullptr;   // the separator that ends the name and all after it
};
// Nothing when the name does not begin with '$' or '%'.
std::optional<LeadingEnvVar> FindLeadingEnvVar(const char *path);

// A file name with its leading environment variable ("$NAME/..." or
// "%NAME%/...", not "${...}") replaced by the variable's value; any other
// name, or one whose variable is not set, as it is (null as "").
std::string ExpandLeadingEnvVar(const char *path);

// Opens a side file or table of the model for reading (mode "r" or "rb").
// Only regular files are opened: a named pipe, device or directory in its
// place is refused with a message naming it (an open would wait for a
// writer for ever); *notRegular (when given) tells such a refusal. Null
// when the file is not opened; the caller closes it.
FILE *OpenSideFile(const char *path, const char *mode, bool *notRegular = nullptr);

// Opens a file the model writes in its folder (mode "w": created or
// emptied). Only a regular file is written: a named pipe, device or
// directory in its place is not opened (an open would wait for a reader for
// ever), nor is a symbolic link followed (nothing is written or created
// where it points), with a message naming it; *notRegular (when given) tells
// such a refusal. Null when the file is not opened; the caller closes it.
FILE *OpenOutputSideFile(const char *path, bool *notRegular = nullptr);
// The same for a file the model appends to (mode "a+": created when
// missing, kept and written at its end, readable).
FILE *OpenAppendedSideFile(const char *path, bool *notRegular = nullptr);

// True when the rest of an open file (from its current position) can hold
// `values` numbers of text: each takes at least two bytes (a digit and a
// separator). A reader checks a count that a file declares with it before
// it allocates anything for the values. A stream whose size is unknown (not
// a regular file) is given the benefit of the doubt.
bool RestOfFileHolds(FILE *file, unsigned long long values);
}  // namespace tvk
