// Older name of the global-parameter store header, kept for its includers:
// the store and the expressions the kernel uses.
#pragma once
#include "runtime/parameters/expression.h"
#include "runtime/parameters/global_params.h"
