// Model parameters: the parameter table of the generated code, access by
// index with result codes, and the parameter data file (.data).
#pragma once

extern "C" {
// Entry types.
enum {
  // The numbering starts at 0, so a zero-filled ModelParamInfo reads as an int entry of kind 0
  // with no status set.
  TVK_PARAM_INT = 0,
  TVK_PARAM_REAL = 1,
  TVK_PARAM_TEXT = 2,
  TVK_PARAM_FIXED = 3,
  TVK_PARAM_STATE = 4,
  TVK_PARAM_EXTRA = 5
};
// Entry statuses.
enum { TVK_PARAM_FROM_FILE = 1, TVK_PARAM_USER_DEFINED = 2 };
// Result codes.
enum {
  // Success is 1 and the failures are negative, hence nonzero too: compare a result with
  // TVK_PARAM_OK rather than testing its truth.
  TVK_PARAM_OK = 1,
  TVK_PARAM_CANNOT_OPEN = -1,
  TVK_PARAM_READ_ERROR = -2,
  TVK_PARAM_BAD_INDEX = -3,
  TVK_PARAM_BAD_TYPE = -4,
  TVK_PARAM_BAD_VALUE = -5
};

typedef struct ModelParamInfo {
  int type;
  int status;
  int valueIndex;
  int variableIndex;
  // Numbered apart from type: 1 is a state here but TVK_PARAM_REAL there, so the two must not be
  // compared.
  int kind;  // 0 parameter, 1 state, 2 fixed variable
  int submodelIndex;
} ModelParamInfo;

typedef struct ModelData {
  // Each array is paired with the count declared after it; change both together, since the pointer
  // carries no length.
  ModelParamInfo *entries;
  int numEntries;
  int *intValues;
  int numIntValues;
  double *realValues;
  int numRealValues;
  char **textValues;
  int numTextValues;
  double *variables;
  int numVariables;
  double *states;
  int numStates;
  double *extras;
  int numExtras;
  char **submodelNames;
  int numSubmodelNames;
} ModelData;

// The Ptr forms take one more level of indirection than the GetParameter forms; a write through
// the pointer obtained bypasses the SetParameter functions.
int GetParameterPtr_int(ModelData *data, int index, int **value);
int GetParameterPtr_double(ModelData *data, int index, double **value);
int GetParameterPtr_string(ModelData *data, int index, char ***value);
int GetParameter_int(ModelData *data, int index, int *value);
int GetParameter_double(ModelData *data, int index, double *value);
int GetParameter_string(ModelData *data, int index, char **value);
int SetParameter_int(ModelData *data, int index, int value);
int SetParameter_double(ModelData *data, int index, double value);
int SetParameter_string(ModelData *data, int index, const char *text);
int SetParameterFromString(ModelData *data, int index, const char *text);
void SetParameterAsUserDefined(ModelData *data, int index);
int GetParameter_type(ModelData *data, int index, int *type);
int FindParamFromVariable(ModelData *data, int variableIndex, int *entryIndex, int *kind);
int GetParamErrorMsg(int code, char *text, int size);

// errorText, when given, must hold TVK_PARAM_ERROR_TEXT_SIZE bytes.
int LoadParameterFromFile(const char *path, ModelData *data, char *errorText);
int LoadParameterFromDataTable(char **values, ModelData *data, char *errorText);
}

// The loaders take no buffer size, unlike GetParamErrorMsg, so a caller declares its errorText
// array with this constant.
#define TVK_PARAM_ERROR_TEXT_SIZE 512
