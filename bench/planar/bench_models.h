// The planar test models as the planar benchmark drives them: the generated
// code of a model (its residual and column functions and its set-up) linked
// into the benchmark program, with the masses that its energy needs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "runtime/kernel/global_system.h"

namespace planarbench {

struct BodyInertia {
  double mass, inertia;
};

struct BenchModel {
  std::string name;
  int nstates = 0, n = 0, nvars = 0;
  std::vector<int> isConstraint;
  TvkResidualFunction residual = nullptr;
  TvkResidualColumnFunction column = nullptr;
  // Makes a new system record the model's own: parameters from the model's
  // data file, submodel initialisation, the assembly passes.
  std::function<void(GlobalSystem *)> prepare;
  std::vector<BodyInertia> bodies;  // the unknowns of body k are 6k .. 6k + 5
  double gravity = 0.0;
};

// The double pendulum and the slider-crank of the planar test models.
BenchModel DoublePendulum();
BenchModel SliderCrank();

}  // namespace planarbench
