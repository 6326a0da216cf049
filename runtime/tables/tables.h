// Data tables and interpolation: every public header of the subsystem.
#pragma once

#include "runtime/tables/cubic_spline.h"
#include "runtime/tables/grid_readers.h"
#include "runtime/tables/linear_interp.h"
#include "runtime/tables/linear_spline.h"
#include "runtime/tables/linear_spline2d.h"
#include "runtime/tables/multi_spline.h"
#include "runtime/tables/ndspline.h"
#include "runtime/tables/other_readers.h"
#include "runtime/tables/response_surface.h"
#include "runtime/tables/table_files.h"
#include "runtime/tables/table_store.h"
