// The kernel services used by the global parameters, expressions and units.
#ifndef TVK_PARAMETERS_KERNEL_DEPS_H
#define TVK_PARAMETERS_KERNEL_DEPS_H

#include "runtime/kernel/kernel.h"

#endif
