// The global-parameter store of a system and the value evaluation the kernel
// needs. This version understands plain numbers only: a value text is read
// with strtod as a whole; expressions of global parameters are not
// evaluated yet.
#pragma once

extern "C" {
typedef struct TVKGlobalParams {
  int numNumeric;
  int numericCapacity;
  char **numericNames;
  double *numericValues;
  int numText;
  int textCapacity;
  char **textNames;
  char **textValues;
  int masterFlag;
  char *master_path;
  char *master_extension;
  int readFlag;
} TVKGlobalParams;

TVKGlobalParams *CreateTVKGlobalParams(void);
// 1 with *value when the text is a plain number; 0 (after a message on
// standard error) when it is not; 0 without a message for null arguments.
int GetRealExpressionValue(const char *text, double *value);
// A new heap copy of the text (null for null), owned by the caller.
char *GetTextGlobalParam(const char *text);
// Handle (>= 0) of a constant expression; negative when the text is not a
// plain number.
int CheckExpression(const char *text, int numVariables, char **variableNames);
double EvaluateExpression(int handle, const double *variableValues);
}

namespace tvk {
// Empties a store and frees the record (null ignored).
void DeleteTVKGlobalParams(TVKGlobalParams *store);
}  // namespace tvk
