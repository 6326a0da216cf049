// Data tables and interpolation: every public header of the subsystem.
#pragma once

#include "tables/grid_readers.h"
#include "tables/other_readers.h"
#include "tables/response_surface.h"
#include "tables/table_files.h"
#include "tables/table_store.h"
