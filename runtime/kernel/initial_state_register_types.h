// Layout of the initial-state register: each part is a set of parallel
// arrays grown by one element per addition, plus a count. Kept out of the
// umbrella header so that generated code does not pull in the C++ library.
#pragma once
#include <string>
#include <vector>

#include "runtime/kernel/initial_state_register.h"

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
