/*
 * Reads, writes and loads the parameters of a model, whose entries each point by type and value
 * index into one of several value arrays. The GetParameterPtr functions do the checking and
 * locating, and the typed getters and setters are built on them. The two loaders walk entries in
 * order, from a file with one line per entry or from an array of texts, and pass each text through
 * LoadEntry to StoreFromString, which evaluates it and stores it by type. The first failure stops
 * a load, and entries stored before it keep their new values.
 */
#include "runtime/kernel/model_params.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/filenames.h"
#include "runtime/kernel/text_utils.h"
#include "runtime/parameters/global_params_minimal.h"

namespace {
// Index is 0-based, and a null data counts as invalid, so callers can test both with one call.
bool ValidIndex(const ModelData *data, int index) {
  return data && index >= 0 && index < data->numEntries;
}

bool InRange(int valueIndex, int count) { return valueIndex >= 0 && valueIndex < count; }

// Expects an index already checked, since it reads the entry directly. A missing table, name or
// index gives a placeholder, so the messages always have a text to print.
const char *SubmodelText(const ModelData *data, int index) {
  const ModelParamInfo &e = data->entries[index];
  return (data->submodelNames && InRange(e.submodelIndex, data->numSubmodelNames) &&
          data->submodelNames[e.submodelIndex])
             ? data->submodelNames[e.submodelIndex]
             : "(unknown submodel)";
}

// Why a value text was not stored.
enum class Refusal { None, NotEvaluated, NotFinite, NotAnInteger, NulByte };

// Evaluates the value text of entry index and stores it. A real value must
// be finite and an integer value must lie in the range of an int (it is
// truncated toward zero); *value receives what the text evaluated to.
Refusal StoreFromString(ModelData *data, int index, const char *text, int *code, double *value) {
  *code = TVK_PARAM_OK;
  const int type = data->entries[index].type;
  if (type == TVK_PARAM_TEXT) {
    // For a text, a global parameter of that name takes precedence over the literal text.
    char **p = nullptr;
    *code = GetParameterPtr_string(data, index, &p);
    if (*code != TVK_PARAM_OK) return Refusal::None;
    if (char *global = GetTextGlobalParam(text)) {
      // The string from GetTextGlobalParam goes into the slot without a copy, and a later call
      // here releases it with free. The old string must be freed first, or its only pointer is
      // lost.
      std::free(*p);
      *p = global;
    } else {
      ResetNewString(p, text);
    }
    return Refusal::None;
  }
  *value = 0.0;
  *code = TVK_PARAM_BAD_VALUE;
  // The code is already BAD_VALUE at this point, so each refusal below leaves it that way; only a
  // setter that is reached replaces it.
  if (!GetRealExpressionValue(text, value)) return Refusal::NotEvaluated;
  if (type == TVK_PARAM_INT) {
    // Truncation comes before the range test, so 2.9 gives 2, -2.9 gives -2 and 2147483647.5 is
    // accepted as 2147483647, while 2147483648 is refused.
    const double truncated = std::trunc(*value);
    // Written as a negated test so that NaN, for which both comparisons are false, is refused too.
    // Converting such a value to int would be undefined.
    if (!(truncated >= INT32_MIN && truncated <= INT32_MAX)) return Refusal::NotAnInteger;
    *code = SetParameter_int(data, index, int(truncated));
    return Refusal::None;
  }
  // Applies to real values only; an infinite integer value has already failed the range test.
  if (!std::isfinite(*value)) return Refusal::NotFinite;
  *code = SetParameter_double(data, index, *value);
  return Refusal::None;
}

// The name of entry index as the parameter file of the model gives it (the
// text after "Data_Path=" on the entry's line), or empty when that file or
// line cannot be read.
std::string ParameterName(int index) {
  const char *path = GetParamFileName();
  if (!path) return {};
  FILE *file = tvk::OpenSideFile(path, "r");
  if (!file) return {};
  char *line = nullptr;
  unsigned capacity = 0;
  std::string name;
  // Line index + 1 belongs to the entry, so the lines before it are read and dropped. The same
  // buffer serves every call and is freed once on each way out.
  for (int i = 0; i <= index; ++i) {
    if (!TvkReadLine3_(file, &line, &capacity)) {
      std::free(line);
      std::fclose(file);
      return {};
    }
  }
  // The key counts only after the first character of the line.
  const char *key = line[0] ? std::strstr(line + 1, "Data_Path=") : nullptr;
  if (key) {
    name = key + std::strlen("Data_Path=");
    // The name ends at the first blank, tab or carriage return. If there is none, find_first_of
    // gives npos and substr keeps the whole rest.
    name = name.substr(0, name.find_first_of(" \t\r"));
  }
  std::free(line);
  std::fclose(file);
  return name;
}

// The refusal of a value: the parameter, the value (when it evaluated),
// where it came from (file and line, when it came from a file) and why.
void WriteRefusal(const ModelData *data, int index, const char *path, Refusal why, double value,
                  const char *text, std::string &out) {
  std::string name = ParameterName(index);
  // Without a readable name the parameter is identified by its 1-based entry number and its
  // submodel.
  if (name.empty())
    name = "entry " + std::to_string(index + 1) + " of " + SubmodelText(data, index);
  char where[64];
  std::snprintf(where, sizeof where, "line %d of ", index + 1);
  char number[32];
  // NaN can carry a sign and print as "-nan"; fabs clears it, so the message shows "nan".
  std::snprintf(number, sizeof number, "%.15g", std::isnan(value) ? std::fabs(value) : value);
  out += "Parameter " + name;
  // In these two cases no number came out of the text, so printing one would show a meaningless 0.
  if (why != Refusal::NotEvaluated && why != Refusal::NulByte) out += std::string(" = ") + number;
  out += " (";
  out += path ? where + std::string(path) : "value";
  out += std::string(": \"") + text + "\"): ";
  switch (why) {
    case Refusal::NotEvaluated:
      out += "it is neither a number nor an expression of global parameters.\n";
      break;
    case Refusal::NulByte:
      out += "a value cannot hold a NUL byte.\n";
      break;
    case Refusal::NotFinite:
      out += "a real value must be a finite number.\n";
      break;
    default:
      out += "an integer value must be a number between -2147483648 and 2147483647.\n";
      break;
  }
}

void WriteCheckMessage(const ModelData *data, int index, const char *path, Refusal why,
                       double value, const char *text, char *errorText) {
  if (!errorText) return;
  std::string message;
  // A value that did not evaluate has been shown by the evaluator; from a
  // file, its line is named as well.
  if (why == Refusal::NotFinite || why == Refusal::NotAnInteger || why == Refusal::NulByte ||
      (why == Refusal::NotEvaluated && path))
    WriteRefusal(data, index, path, why, value, text, message);
  // This line closes each message, and stands alone when the failure was a bad type or index and
  // not a refused value.
  message += std::string("Check parameters of ") + SubmodelText(data, index) + ".\n";
  // The caller's buffer must hold TVK_PARAM_ERROR_TEXT_SIZE bytes; a longer message is cut and
  // still ends in a NUL.
  std::snprintf(errorText, TVK_PARAM_ERROR_TEXT_SIZE, "%s", message.c_str());
}

// Stores the value text of entry i when its status asks for it; path names
// the file the text was read from (line i + 1), null for a table of texts.
int LoadEntry(ModelData *data, int i, const char *value, const char *path, char *errorText) {
  // An entry with another status counts as success and keeps its value. The caller has still used
  // up its line or table element, which keeps texts and entries in step.
  if (data->entries[i].status != TVK_PARAM_FROM_FILE) return TVK_PARAM_OK;
  const int type = data->entries[i].type;
  // Relies on the type constants forming one unbroken range from INT to EXTRA.
  if (type < TVK_PARAM_INT || type > TVK_PARAM_EXTRA) {
    WriteCheckMessage(data, i, path, Refusal::None, 0.0, value, errorText);
    return TVK_PARAM_BAD_TYPE;
  }
  int code = TVK_PARAM_OK;
  double number = 0.0;
  const Refusal why = StoreFromString(data, i, value, &code, &number);
  if (code != TVK_PARAM_OK) WriteCheckMessage(data, i, path, why, number, value, errorText);
  return code;
}

// The next line of the data file as TvkReadLine3_ reads it: whole, the white
// space at both its ends removed, a ciphered value deciphered; false at the
// end of the file or for a value that cannot be deciphered. *nul tells a
// line that holds a NUL byte, whose text would end there: the line is then
// given with each NUL shown as "<NUL>", for the message that refuses it.
bool ReadValueLine(FILE *file, std::string &line, bool *nul) {
  line.clear();
  // The stream is locked once for the whole line, which is what permits the cheaper getc_unlocked
  // inside the loop.
  flockfile(file);
  for (int c; (c = getc_unlocked(file)) != EOF;) {
    line += char(c);
    // The newline is kept until the stripping below. It makes a blank line differ from the end of
    // the file, where nothing at all was read.
    if (c == '\n') break;
  }
  funlockfile(file);
  // A last line without a newline still counts, since it has at least one character.
  if (line.empty()) return false;
  *nul = line.find('\0') != std::string::npos;
  // Must come before the stripping and strlen below, which treat the text as a C string and would
  // stop at the first NUL.
  if (*nul) {
    std::string shown;
    for (const char c : line) shown += c ? std::string(1, c) : std::string("<NUL>");
    line = std::move(shown);
  }
  const char *start = StripAllWhite(line.data());
  // For "  3.5" start lies 2 characters in, so 2 are erased and "3.5" moves to the front. The
  // offset has to be taken while start still points into the unchanged buffer.
  line.erase(0, size_t(start - line.data()));
  // Brings the string's own length back in line with the C text, which may now end earlier.
  line.resize(std::strlen(line.c_str()));
  if (tvk::IsCipheredValue(line.c_str()) && !tvkhydgetval(line.c_str())) return false;
  return true;
}
}  // namespace

// Fills *value with the address of the stored integer, so writing through it changes the model.
// The value pointer may be null when only the check is wanted; on an error it is left untouched.
extern "C" int GetParameterPtr_int(ModelData *data, int index, int **value) {
  if (!ValidIndex(data, index)) return TVK_PARAM_BAD_INDEX;
  const ModelParamInfo &e = data->entries[index];
  if (e.type != TVK_PARAM_INT) return TVK_PARAM_BAD_TYPE;
  if (!InRange(e.valueIndex, data->numIntValues)) return TVK_PARAM_BAD_INDEX;
  if (value) *value = &data->intValues[e.valueIndex];
  return TVK_PARAM_OK;
}

// Four entry types hold doubles, each in its own array with its own count. The switch selects the
// pair, and one shared test then covers a missing array and an index out of range.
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

// Gives the address of the slot and not of the characters, so that a setter can replace the string
// itself.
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

// Hands out the stored pointer without a copy. It stays the model's property, and storing a new
// text in the entry can free it.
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

// Stores the number as given; the finite test belongs to StoreFromString and applies to values
// that arrive as text.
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

// Sets an entry from text whatever its status and leaves the status alone. The reason for a
// refusal is dropped, so the caller sees just TVK_PARAM_BAD_VALUE.
extern "C" int SetParameterFromString(ModelData *data, int index, const char *text) {
  if (!ValidIndex(data, index)) return TVK_PARAM_BAD_INDEX;
  const int type = data->entries[index].type;
  // Tested first because StoreFromString would evaluate the text of an unknown type before any
  // accessor could reject it.
  if (type < TVK_PARAM_INT || type > TVK_PARAM_EXTRA) return TVK_PARAM_BAD_TYPE;
  int code = TVK_PARAM_OK;
  double value = 0.0;
  StoreFromString(data, index, text, &code, &value);
  return code;
}

// LoadEntry stores only into entries whose status is TVK_PARAM_FROM_FILE, so this mark keeps a
// value set by hand from being replaced by a later load. An invalid index is ignored.
extern "C" void SetParameterAsUserDefined(ModelData *data, int index) {
  if (ValidIndex(data, index)) data->entries[index].status = TVK_PARAM_USER_DEFINED;
}

// Reduces the entry types to three storage classes: 0 for an integer, 1 for the four types held as
// doubles and 2 for a text.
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

// Searches in order and stops at the first entry tied to the variable. Without a match, or with
// null data, *entryIndex becomes -1 and *kind is left unchanged.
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
  // Each text below is cut to size bytes including its NUL, so a size of at least 1 is needed.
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
  std::string line;
  int result = TVK_PARAM_OK;
  // Reads one line per entry and no further, so lines after the last entry are not looked at.
  for (int i = 0; i < data->numEntries; ++i) {
    bool nul = false;
    if (!ReadValueLine(file, line, &nul)) {
      result = TVK_PARAM_READ_ERROR;
      break;
    }
    // A NUL byte matters only where the line would be stored; for other entries LoadEntry passes
    // over the line.
    if (nul && data->entries[i].status == TVK_PARAM_FROM_FILE) {
      WriteCheckMessage(data, i, path, Refusal::NulByte, 0.0, line.c_str(), errorText);
      result = TVK_PARAM_BAD_VALUE;
      break;
    }
    result = LoadEntry(data, i, line.c_str(), path, errorText);
    if (result != TVK_PARAM_OK) break;
  }
  std::fclose(file);
  return result;
}

extern "C" int LoadParameterFromDataTable(char **values, ModelData *data, char *errorText) {
  if (!values || !data) return TVK_PARAM_READ_ERROR;
  for (int i = 0; i < data->numEntries; ++i) {
    // Checked before the status, so even an entry that takes no value from the table needs a text
    // in its place.
    if (!values[i]) return TVK_PARAM_READ_ERROR;
    const char *value = values[i];
    if (tvk::IsCipheredValue(value)) {
      value = tvkhydgetval(value);
      if (!value) return TVK_PARAM_READ_ERROR;
    }
    // The null path makes messages say "value" in place of a line and file, and leaves a text that
    // did not evaluate to the evaluator's own report.
    const int result = LoadEntry(data, i, value, nullptr, errorText);
    if (result != TVK_PARAM_OK) return result;
  }
  return TVK_PARAM_OK;
}
