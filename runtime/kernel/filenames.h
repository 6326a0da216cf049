// File names of a model: every side file is named after one circuit name
// (the model's path without extension) and an optional run-id extension.
#pragma once

extern "C" {
struct GlobalSystem;

typedef struct GlobalFilenames {
  char *circuitName;
  char *circuitNameNoPath;
  char *resultsFileName;
  char *dataFileName;
  char *stateFileName;
  char *errorFileName;
  char *saveFlagsFileName;
  char *simFileName;
  char *laFileName;
  char *jacFileName;
  char *extension;
  char *paramFileName;
  char *dataReloadFileName;
  char *workingDirectory;
  int reloadFlag;
  char *perfFileName;
} GlobalFilenames;

GlobalFilenames *NewGlobalFilenames(void);
// Frees the strings of the set, not the set.
void DeleteGlobalFilenames(GlobalFilenames *names);
int ConstructFileNames(struct GlobalSystem *system, const char *circuit, const char *extension);
void ChangeResultFileName(struct GlobalSystem *system, const char *name);
void DPCorrectFiles(void);
void SetReloadInputFiles(void);
int NeedReloadInputFiles(void);
int GetReloadExtension(char **text);
void ClearReloadedFiles(void);
char *GetInputFilenameExtensionWithReloadIfNeeded(void);

const char *GetCircuitName(void);
const char *GetCircuitNameNoPath(void);
const char *GetResultsFileName(void);
const char *GetDataFileName(void);
const char *GetStateFileName(void);
const char *GetErrorFileName(void);
const char *GetSaveFlagsFileName(void);
const char *GetSimFileName(void);
const char *GetLAFileName(void);
const char *GetJacFileName(void);
const char *GetPerfAnalyzerFileName(void);
const char *GetParamFileName(void);
const char *GetFileNameExtension(void);
const char *GetWorkingDirectory(void);
}
