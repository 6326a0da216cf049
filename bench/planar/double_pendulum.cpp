// The generated code of the test model planar_double_pendulum, in a namespace of its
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

namespace planar_double_pendulum {
#include "tests/models/planar_double_pendulum/planar_double_pendulum_sketch.inc"

#include "tests/models/planar_common/planar_model.h"

#include "bench/planar/model_adapter.h"
}  // namespace planar_double_pendulum

planarbench::BenchModel planarbench::DoublePendulum() {
  BenchModel m = planar_double_pendulum::Describe(
      TVK_SOURCE_DIR "/tests/models/planar_double_pendulum/planar_double_pendulum_", {});
  m.bodies = {{1.0, 1.0 / 12.0}, {0.6, 0.6 * 0.64 / 12.0}};
  m.gravity = 9.81;
  return m;
}
