// Initial-state register: submodels publish some of their states under text
// labels, other code asks by label that those states start from given
// values. At initialisation the template applies the requests, calls the
// callbacks that asked to hear about changed labels, checks the requests
// against their multiplicity rules and reports the outcome. The register
// lives in the property slot "INITIAL_STATE_REGISTER" of the system record.
#pragma once

extern "C" {
struct GlobalSystem;

// Callback of a callback request: the six integers given at registration,
// then the current values of its states (a copy).
typedef void (*RegisterCallback)(int, int, int, int, int, int, double *stateValues);
}

// The register and its three parts (declared variables, set requests,
// callback requests); their layout is in initial_state_register_types.h.
struct SVRegister;
struct OWRegister;
struct CBRegister;
struct InitialStateRegister;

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
