// Direct changes of the global-parameter store (declared with the store in
// global_params.h): set or add by name, clearing, master declaration, read
// switch and overwrite of all numeric values.
#pragma once

#include "runtime/parameters/global_params.h"
