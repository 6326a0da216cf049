// The generated code of the test model planar_slider_crank, in a namespace of its
// own inside the planar benchmark.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/planar/bench_models.h"
#include "runtime/kernel/kernel.h"
#include "libraries/planar/planar.h"
#include "runtime/solvers/linearise_dae.h"
#include "template/model_descriptor.h"
#include "template/submodels/general_submodels.h"
#include "tests/models/planar_common/planar_sketch.h"

namespace planar_slider_crank {
#include "tests/models/planar_slider_crank/planar_slider_crank_sketch.inc"

#include "tests/models/planar_common/planar_model.h"

#include "bench/planar/model_adapter.h"
}  // namespace planar_slider_crank

// The crank's angle and angular velocity are locked, so the assembly also
// gives velocities consistent with the joints.
planarbench::BenchModel planarbench::SliderCrank() {
  std::vector<int> locked(18, 0);
  locked[0] = locked[1] = 1;
  BenchModel m = planar_slider_crank::Describe(
      TVK_SOURCE_DIR "/tests/models/planar_slider_crank/planar_slider_crank_", locked);
  m.bodies = {{1.0, 0.01}, {0.5, 0.05}, {2.0, 0.01}};
  m.gravity = 0.0;
  return m;
}
