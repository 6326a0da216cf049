// Generated code of the planar test model "planar_double_pendulum".
#include "tests/models/planar_common/planar_sketch.h"

#include "planar_double_pendulum_sketch.inc"

#include "tests/models/planar_common/planar_model.h"

PLANAR_TEST_MODEL("planar_double_pendulum_")
