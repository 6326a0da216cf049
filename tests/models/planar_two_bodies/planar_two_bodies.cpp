// Generated code of the planar test model "planar_two_bodies".
#include "tests/models/planar_common/planar_sketch.h"

#include "planar_two_bodies_sketch.inc"

#include "tests/models/planar_common/planar_model.h"

PLANAR_TEST_MODEL("planar_two_bodies_")
