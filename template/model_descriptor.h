// What the generated code of one model hands to the model template: the
// model's sizes and base file name, its parameter tables, its fixed
// variables, and its generated functions. The template is the same code for
// every model; each model library links it with one descriptor.
#pragma once

#include "runtime/kernel/global_system.h"
#include "runtime/kernel/model_params.h"

extern "C" {

typedef void (*TvkModelSetupFunction)(GlobalSystem *system, double *states);
typedef void (*TvkModelSystemFunction)(GlobalSystem *system);
typedef void (*TvkPortNamesFunction)(int *nInputs, int *nOutputs, char ***inputNames,
                                     char ***outputNames);
typedef int (*TvkResetStoresFunction)(void);

typedef struct TvkModelDescriptor {
  const char *baseName;  // the model name followed by "_"
  int numDifferentialStates;
  int numUnknowns;  // differential states plus implicit variables
  int numVariables;
  int numExtra;
  int numInputs;   // co-simulation inputs
  int numOutputs;  // co-simulation outputs
  ModelData *modelData;
  const int *fixedVariables;  // indexes of the fixed variables
  int numFixed;
  int *isConstraint;        // implicit models: 0 per state, 1 per implicit variable
  double *staticVariables;  // explicit models: the library's variable array
  // Generated set-up functions.
  TvkModelSetupFunction input;          // Input: parameter data and run-settings file
  TvkModelSetupFunction preInitialize;  // PreInitialize
  TvkModelSetupFunction initialize;     // Initialize: every submodel's initialisation entry
  TvkModelSystemFunction setInitValues;
  TvkModelSystemFunction endOfSimulation;
  TvkPortNamesFunction getPortNames;
  TvkResetStoresFunction resetStores;  // reset_real_integer_stores
  // Model functions: the residual pair of an implicit model or the
  // derivative pair of an explicit one.
  TvkResidualFunction residual;
  TvkResidualColumnFunction residualColumn;
  TvkDerivativeFunction derivative;
  TvkDerivativeColumnFunction derivativeColumn;
} TvkModelDescriptor;

// Defined by the generated code of the model.
extern const TvkModelDescriptor tvkModelDescriptor;
}
