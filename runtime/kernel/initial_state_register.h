// Initial-state register: submodels publish some of their states under text
// labels, other code asks by label that those states start from given
// values. At initialisation the template applies the requests, calls the
// callbacks that asked to hear about changed labels, checks the requests
// against their multiplicity rules and reports the outcome. The register
// lives in the property slot "INITIAL_STATE_REGISTER" of the system record.
#pragma once
#include <string>
#include <vector>

extern "C" {
struct GlobalSystem;

// Callback of a callback request: the six integers given at registration,
// then the current values of its states (a copy).
typedef void (*RegisterCallback)(int, int, int, int, int, int, double *stateValues);
}

// Declared variables: a label on one state.
struct SVRegister {
  int count = 0;
  std::vector<std::string> label;
  std::vector<int> stateIndex;  // -1 for an address that is not a state
  std::vector<int> flags;
  std::vector<std::string> text;
};

// Set requests: a value for every declared variable with the label.
struct OWRegister {
  int count = 0;
  std::vector<std::string> label;
  std::vector<double> value;
  std::vector<int> flags;
  std::vector<std::string> text;
};

// Callback requests.
struct CBRegister {
  int count = 0;
  std::vector<std::vector<std::string>> labels;
  std::vector<RegisterCallback> callback;
  std::vector<std::vector<int>> arguments;  // six each
  std::vector<std::vector<int>> stateIndexes;
  std::vector<std::string> text;
};

struct InitialStateRegister {
  SVRegister svreg;
  OWRegister owreg;
  CBRegister cbreg;
};

extern "C" {
// Flags word: bit 0 read-at-most-once, bit 1 read-at-least-once.
int registerSetReadAtMostOnce(int flags);
int registerClearReadAtMostOnce(int flags);
int registerReadAtMostOnce(int flags);
int registerSetReadAtLeastOnce(int flags);
int registerClearReadAtLeastOnce(int flags);
int registerReadAtLeastOnce(int flags);

// A null system means the current one.
void declareRegisterVariable(struct GlobalSystem *system, const char *label, double *state,
                             int flags, const char *text);
void setRegisterValue(struct GlobalSystem *system, const char *label, double value, int flags,
                      const char *text);
// labels and states are null-terminated lists (null: empty).
void requestCallbackAfterChanges(struct GlobalSystem *system, const char **labels,
                                 RegisterCallback callback, int a1, int a2, int a3, int a4, int a5,
                                 int a6, double **states, const char *text);
// Applies and reviews the register; mode bit 0 prints the report even when
// there is no problem. Problems end the run with code 1.
void OverloadStatesWithRegister(struct GlobalSystem *system, double *states, int mode);

InitialStateRegister *getIsreg(struct GlobalSystem *system);
SVRegister *getSvreg(struct GlobalSystem *system);
OWRegister *getOwreg(struct GlobalSystem *system);
CBRegister *getCbreg(struct GlobalSystem *system);
InitialStateRegister *InitRegister(void);
void freeRegister(void);
// A heap copy (free with free()); freeAtEnd 1 also frees it at the end of
// the run.
char *getCopyOfString(const char *text, int freeAtEnd);
void growSVRegister(SVRegister *part);
void growOWRegister(OWRegister *part);
void growCBRegister(CBRegister *part);
}
