// The pushspring test model with a descriptor that declares one
// co-simulation input and one output: a model whose ports the template
// cannot serve (it hands a model no input and reads back no output). The
// code is pushspring's; only the descriptor differs.
#include "template/generated_support.h"

#undef TVK_EXPLICIT_MODEL_DESCRIPTOR
#define TVK_EXPLICIT_MODEL_DESCRIPTOR(name, numStates, numVariables, modelData, fixed, numFixed, \
                                      staticVariables)                                           \
  extern "C" const TvkModelDescriptor tvkModelDescriptor = {name,                                \
                                                            numStates,                           \
                                                            numStates,                           \
                                                            numVariables,                        \
                                                            0,                                   \
                                                            1, /* co-simulation input */         \
                                                            1, /* co-simulation output */        \
                                                            modelData,                           \
                                                            fixed,                               \
                                                            numFixed,                            \
                                                            nullptr,                             \
                                                            staticVariables,                     \
                                                            Input,                               \
                                                            PreInitialize,                       \
                                                            Initialize,                          \
                                                            SetInitValues,                       \
                                                            EndOfSimulation,                     \
                                                            getPortNames,                        \
                                                            reset_real_integer_stores,           \
                                                            nullptr,                             \
                                                            nullptr,                             \
                                                            localFunctionEval,                   \
                                                            localJFunctionEval};

#include "tests/models/pushspring/pushspring.cpp"
