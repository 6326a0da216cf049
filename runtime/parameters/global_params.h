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

// Store record (zeroed, not read).
TVKGlobalParams *CreateTVKGlobalParams(void);

// Direct changes; none of these reads a file.
// Copies masterPath; stores "." + masterExtension when that is not empty;
// sets the master flag. Returns the store of the current system.
TVKGlobalParams *DeclareMasterGPsToBeRead(const char *masterPath, const char *masterExtension);
// n == 0: 1, nothing changes. n equal to the numeric count and values given:
// copies them over the numeric values, 1. Otherwise 0.
int SetValuesOfTokensInGlobalParameters(const double *values, int n);
// 1 prevents the next query from reading the files; 0 makes it read again.
void SetGlobalParamReadFile(int flag);
// 1 when the parameter was found and set, or appended (add != 0); 0 when it
// is absent and add is 0. Names are compared exactly. Text values set here
// are stored as given (no expansion of references).
int ChangeOrAddRealGlobalParamValue(const char *name, double value, int add);
int ChangeOrAddIntGlobalParamValue(const char *name, int value, int add);
int ChangeOrAddTextGlobalParamValue(const char *name, const char *value, int add);
// Empties the store of the current system: no parameters, not read, no
// master declaration.
void ClearGPs(void);
// ClearGPs in the signature of an at-end function.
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
// Reads the global-parameter sets when the store of the current system has
// not been read (as any query does) and tells whether none of their files
// was refused: false when a file held two names of one kind (numbers with
// numbers, texts with texts) that differ only in case. Its line was printed
// when it was read. A run ends at its initialisation on false.
bool NoGlobalParamSetRefused();
}  // namespace tvk
#endif

#endif
