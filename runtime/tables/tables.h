// Data tables and interpolation: every public header of the subsystem.
#pragma once

#include "tables/cubic_spline.h"
#include "tables/grid_readers.h"
#include "tables/linear_interp.h"
#include "tables/linear_spline.h"
#include "tables/linear_spline2d.h"
#include "tables/multi_spline.h"
#include "tables/ndspline.h"
#include "tables/other_readers.h"
#include "tables/response_surface.h"
#include "tables/table_files.h"
#include "tables/table_store.h"
