#include "kernel/model_params.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/fatal_exit.h"
#include "kernel/filenames.h"
#include "kernel/text_utils.h"
#include "parameters/global_params_minimal.h"

namespace {
bool ValidIndex(const ModelData *data, int index) {
  return data && index >= 0 && index < data->numEntries;
}

bool InRange(int valueIndex, int count) { return valueIndex >= 0 && valueIndex < count; }

void WriteCheckMessage(const ModelData *data, int index, char *errorText) {
  if (!errorText) return;
  const ModelParamInfo &e = data->entries[index];
  const char *name = (data->submodelNames && InRange(e.submodelIndex, data->numSubmodelNames) &&
                      data->submodelNames[e.submodelIndex])
                         ? data->submodelNames[e.submodelIndex]
                         : "(unknown submodel)";
  std::snprintf(errorText, TVK_PARAM_ERROR_TEXT_SIZE, "Check parameters of %s.\n", name);
}

// Stores the value text of entry i when its status asks for it.
int LoadEntry(ModelData *data, int i, const char *value, char *errorText) {
  if (data->entries[i].status != TVK_PARAM_FROM_FILE) return TVK_PARAM_OK;
  const int code = SetParameterFromString(data, i, value);
  if (code != TVK_PARAM_OK) WriteCheckMessage(data, i, errorText);
  return code;
}
}  // namespace

extern "C" int GetParameterPtr_int(ModelData *data, int index, int **value) {
  if (!ValidIndex(data, index)) return TVK_PARAM_BAD_INDEX;
  const ModelParamInfo &e = data->entries[index];
  if (e.type != TVK_PARAM_INT) return TVK_PARAM_BAD_TYPE;
  if (!InRange(e.valueIndex, data->numIntValues)) return TVK_PARAM_BAD_INDEX;
  if (value) *value = &data->intValues[e.valueIndex];
  return TVK_PARAM_OK;
}

extern "C" int GetParameterPtr_double(ModelData *data, int index, double **value) {
  if (!ValidIndex(data, index)) return TVK_PARAM_BAD_INDEX;
  const ModelParamInfo &e = data->entries[index];
  double *array = nullptr;
  int count = 0;
  switch (e.type) {
    case TVK_PARAM_REAL:
      array = data->realValues, count = data->numRealValues;
      break;
    case TVK_PARAM_FIXED:
      array = data->variables, count = data->numVariables;
      break;
    case TVK_PARAM_STATE:
      array = data->states, count = data->numStates;
      break;
    case TVK_PARAM_EXTRA:
      array = data->extras, count = data->numExtras;
      break;
    default:
      return TVK_PARAM_BAD_TYPE;
  }
  if (!array || !InRange(e.valueIndex, count)) return TVK_PARAM_BAD_INDEX;
  if (value) *value = &array[e.valueIndex];
  return TVK_PARAM_OK;
}

extern "C" int GetParameterPtr_string(ModelData *data, int index, char ***value) {
  if (!ValidIndex(data, index)) return TVK_PARAM_BAD_INDEX;
  const ModelParamInfo &e = data->entries[index];
  if (e.type != TVK_PARAM_TEXT) return TVK_PARAM_BAD_TYPE;
  if (!data->textValues || !InRange(e.valueIndex, data->numTextValues)) return TVK_PARAM_BAD_INDEX;
  if (value) *value = &data->textValues[e.valueIndex];
  return TVK_PARAM_OK;
}

extern "C" int GetParameter_int(ModelData *data, int index, int *value) {
  int *p = nullptr;
  const int code = GetParameterPtr_int(data, index, &p);
  if (code == TVK_PARAM_OK && value) *value = *p;
  return code;
}

extern "C" int GetParameter_double(ModelData *data, int index, double *value) {
  double *p = nullptr;
  const int code = GetParameterPtr_double(data, index, &p);
  if (code == TVK_PARAM_OK && value) *value = *p;
  return code;
}

extern "C" int GetParameter_string(ModelData *data, int index, char **value) {
  char **p = nullptr;
  const int code = GetParameterPtr_string(data, index, &p);
  if (code == TVK_PARAM_OK && value) *value = *p;
  return code;
}

extern "C" int SetParameter_int(ModelData *data, int index, int value) {
  int *p = nullptr;
  const int code = GetParameterPtr_int(data, index, &p);
  if (code == TVK_PARAM_OK) *p = value;
  return code;
}

extern "C" int SetParameter_double(ModelData *data, int index, double value) {
  double *p = nullptr;
  const int code = GetParameterPtr_double(data, index, &p);
  if (code == TVK_PARAM_OK) *p = value;
  return code;
}

extern "C" int SetParameter_string(ModelData *data, int index, const char *text) {
  char **p = nullptr;
  const int code = GetParameterPtr_string(data, index, &p);
  if (code == TVK_PARAM_OK) ResetNewString(p, text);
  return code;
}

extern "C" int SetParameterFromString(ModelData *data, int index, const char *text) {
  if (!ValidIndex(data, index)) return TVK_PARAM_BAD_INDEX;
  const int type = data->entries[index].type;
  if (type < TVK_PARAM_INT || type > TVK_PARAM_EXTRA) return TVK_PARAM_BAD_TYPE;
  if (type == TVK_PARAM_TEXT) {
    char **p = nullptr;
    const int code = GetParameterPtr_string(data, index, &p);
    if (code != TVK_PARAM_OK) return code;
    if (char *value = GetTextGlobalParam(text)) {
      std::free(*p);
      *p = value;
    } else {
      ResetNewString(p, text);
    }
    return TVK_PARAM_OK;
  }
  double value = 0.0;
  if (!GetRealExpressionValue(text, &value)) return TVK_PARAM_BAD_VALUE;
  if (type == TVK_PARAM_INT) {
    const double truncated = std::trunc(value);
    if (!(truncated >= INT32_MIN && truncated <= INT32_MAX)) return TVK_PARAM_BAD_VALUE;
    return SetParameter_int(data, index, int(truncated));
  }
  return SetParameter_double(data, index, value);
}

extern "C" void SetParameterAsUserDefined(ModelData *data, int index) {
  if (ValidIndex(data, index)) data->entries[index].status = TVK_PARAM_USER_DEFINED;
}

extern "C" int GetParameter_type(ModelData *data, int index, int *type) {
  if (!ValidIndex(data, index)) return TVK_PARAM_BAD_INDEX;
  switch (data->entries[index].type) {
    case TVK_PARAM_INT:
      if (type) *type = 0;
      return TVK_PARAM_OK;
    case TVK_PARAM_TEXT:
      if (type) *type = 2;
      return TVK_PARAM_OK;
    case TVK_PARAM_REAL:
    case TVK_PARAM_FIXED:
    case TVK_PARAM_STATE:
    case TVK_PARAM_EXTRA:
      if (type) *type = 1;
      return TVK_PARAM_OK;
    default:
      return TVK_PARAM_BAD_TYPE;
  }
}

extern "C" int FindParamFromVariable(ModelData *data, int variableIndex, int *entryIndex,
                                     int *kind) {
  if (data)
    for (int i = 0; i < data->numEntries; ++i)
      if (data->entries[i].variableIndex == variableIndex) {
        if (entryIndex) *entryIndex = i;
        if (kind) *kind = data->entries[i].kind;
        return TVK_PARAM_OK;
      }
  if (entryIndex) *entryIndex = -1;
  return TVK_PARAM_BAD_INDEX;
}

extern "C" int GetParamErrorMsg(int code, char *text, int size) {
  if (!text || size <= 0) return 1;
  const char *file = GetDataFileName();
  if (!file) file = "(no data file)";
  switch (code) {
    case TVK_PARAM_OK:
      std::snprintf(text, size_t(size), "No error.");
      break;
    case TVK_PARAM_CANNOT_OPEN:
      std::snprintf(text, size_t(size), "Unable to open %s.", file);
      break;
    case TVK_PARAM_READ_ERROR:
      std::snprintf(text, size_t(size), "Error occured while reading %s.", file);
      break;
    case TVK_PARAM_BAD_INDEX:
      std::snprintf(text, size_t(size), "Invalid parameter index.");
      break;
    case TVK_PARAM_BAD_TYPE:
      std::snprintf(text, size_t(size), "Unexpected parameter type.");
      break;
    case TVK_PARAM_BAD_VALUE:
      std::snprintf(text, size_t(size), "Failed to get parameter value from %s.", file);
      break;
    default:
      std::snprintf(text, size_t(size), "Unknown error");
      break;
  }
  return 1;
}

extern "C" int LoadParameterFromFile(const char *path, ModelData *data, char *errorText) {
  if (!path || !data) return TVK_PARAM_CANNOT_OPEN;
  FILE *file = tvk::OpenSideFile(path, "r");
  if (!file) return TVK_PARAM_CANNOT_OPEN;
  char *line = nullptr;
  unsigned capacity = 0;
  int result = TVK_PARAM_OK;
  for (int i = 0; i < data->numEntries; ++i) {
    if (!TvkReadLine3_(file, &line, &capacity)) {
      result = TVK_PARAM_READ_ERROR;
      break;
    }
    result = LoadEntry(data, i, line, errorText);
    if (result != TVK_PARAM_OK) break;
  }
  std::free(line);
  std::fclose(file);
  return result;
}

extern "C" int LoadParameterFromDataTable(char **values, ModelData *data, char *errorText) {
  if (!values || !data) return TVK_PARAM_READ_ERROR;
  for (int i = 0; i < data->numEntries; ++i) {
    if (!values[i]) return TVK_PARAM_READ_ERROR;
    const char *value = values[i];
    if (tvk::IsCipheredValue(value)) {
      value = tvkhydgetval(value);
      if (!value) return TVK_PARAM_READ_ERROR;
    }
    const int result = LoadEntry(data, i, value, errorText);
    if (result != TVK_PARAM_OK) return result;
  }
  return TVK_PARAM_OK;
}
