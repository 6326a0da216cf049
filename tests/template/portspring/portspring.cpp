// The pushspring test model with a descriptor that declares one
// co-simulation input and one output: a model whose ports the template
// cannot serve (it hands a model no input and reads back no output). The
// code is pushspring's; only the two counts of its descriptor differ.
#include "template/generated_support.h"

#define tvkModelDescriptor pushspringDescriptor
#include "tests/models/pushspring/pushspring.cpp"
#undef tvkModelDescriptor

namespace {
TvkModelDescriptor WithPorts(TvkModelDescriptor descriptor) {
  descriptor.numInputs = 1;
  descriptor.numOutputs = 1;
  return descriptor;
}
}  // namespace

extern "C" const TvkModelDescriptor tvkModelDescriptor = WithPorts(pushspringDescriptor);
