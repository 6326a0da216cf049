// The global-parameter store of a system: real, integer and text parameters
// read lazily from the model's global-parameter files, the evaluation of
// parameter values as expressions of them, and the direct changes.
#ifndef TVK_PARAMETERS_GLOBAL_PARAMS_H
#define TVK_PARAMETERS_GLOBAL_PARAMS_H

#ifdef __cplusplus
extern "C" {
#endif

struct GlobalSystem;

// One per system record (its globalParams field). Real and integer
// parameters share the numeric list; arrays grow by 10 entries.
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

// Size of the message buffer that TvkAddGlobalParam writes into (longer
// messages are cut).
#define TVK_GP_MESSAGE_SIZE 1024

// Store record and direct changes.
TVKGlobalParams *CreateTVKGlobalParams(void);
TVKGlobalParams *DeclareMasterGPsToBeRead(const char *masterPath, const char *masterExtension);
int SetValuesOfTokensInGlobalParameters(const double *values, int n);
void SetGlobalParamReadFile(int flag);
int ChangeOrAddRealGlobalParamValue(const char *name, double value, int add);
int ChangeOrAddIntGlobalParamValue(const char *name, int value, int add);
int ChangeOrAddTextGlobalParamValue(const char *name, const char *value, int add);
void ClearGPs(void);
void ResetPointers(int code, int argument);

// Queries (each reads the files first when the store has not been read).
double *GetGlobalParamValues(int *count);
char **GetGlobalParamTokens(int *count);
int GetNumberOfIntAndRealTokensInGlobalParameters(void);
char **GetTextGlobalParamValues(int *count);
char **GetTextGlobalParamTokens(int *count);
// 1 with *value = the text evaluated as an expression of the numeric
// parameters; 0 on failure.
int GetRealExpressionValue(const char *text, double *value);
// A new heap text (free()) with the references to text parameters replaced.
char *GetTextGlobalParam(const char *text);
// Adds one file entry (type 1 real, 2 integer, 3 text); message, when not
// null, must hold TVK_GP_MESSAGE_SIZE characters.
int TvkAddGlobalParam(struct GlobalSystem *system, const char *name, const char *valueText,
                      int type, char *message);

#ifdef __cplusplus
}

namespace tvk {
// Empties a store and frees the record (null ignored); called when the
// system record is deleted.
void DeleteTVKGlobalParams(TVKGlobalParams *store);
}  // namespace tvk
#endif

#endif
