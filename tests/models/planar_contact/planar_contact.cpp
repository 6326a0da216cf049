// Generated code of the planar test model "planar_contact".
#include "tests/models/planar_common/planar_sketch.h"

#include "planar_contact_sketch.inc"

#include "tests/models/planar_common/planar_model.h"

PLANAR_TEST_MODEL("planar_contact_")
