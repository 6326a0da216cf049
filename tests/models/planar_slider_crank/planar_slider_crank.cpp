// Generated code of the planar test model "planar_slider_crank".
#include "tests/models/planar_common/planar_sketch.h"

#include "planar_slider_crank_sketch.inc"

#include "tests/models/planar_common/planar_model.h"

PLANAR_TEST_MODEL("planar_slider_crank_")
