// Printing of a model library: every text goes through one replaceable print
// hook, after an optional rewriting of "<name> instance <n>" through the alias
// table (so that internal submodels are reported under the name the user
// knows).
#pragma once
#include <cstdarg>
#include <cstdio>

extern "C" {
typedef int (*TvkPrintHook)(FILE *stream, const char *format, va_list args);

int tvkfprintf(FILE *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
int tvkvfprintf(FILE *stream, const char *format, va_list args);
int tvkprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int tvkmessage(const char *format, ...) __attribute__((format(printf, 1, 2)));
int tvkwarning(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Replaces the print hook; null suppresses all output. Initially vfprintf.
void tvkInstallFprintf(TvkPrintHook hook);
TvkPrintHook tvkGetFprintf(void);

// One alias: (keyName, keyInstance) is shown as (shownName, shownInstance).
typedef struct BlacklistEntry {
  char *shownName;
  char *keyName;
  int shownInstance;
  int keyInstance;
} BlacklistEntry;

void blacklistsub_(const char *shownName, const int *shownInstance, const char *keyName,
                   const int *keyInstance);
void AddBL(const char *shownName, int shownInstance, const char *keyName, int keyInstance);
BlacklistEntry *FindBL(const char *name, int instance);
void FreeAllBL(void);
}
