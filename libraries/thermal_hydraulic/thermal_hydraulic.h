// The thermal-hydraulic fluid library: every entry point for fluid
// definition submodels, liquid submodels and user fluid code.
#pragma once

#include "libraries/thermal_hydraulic/th_bode.h"
#include "libraries/thermal_hydraulic/th_cavitation.h"
#include "libraries/thermal_hydraulic/th_cavitation2.h"
#include "libraries/thermal_hydraulic/th_fluid.h"
#include "libraries/thermal_hydraulic/th_fluid_pti.h"
#include "libraries/thermal_hydraulic/th_gas.h"
#include "libraries/thermal_hydraulic/th_laws.h"
#include "libraries/thermal_hydraulic/th_master_slave.h"
#include "libraries/thermal_hydraulic/th_node.h"
#include "libraries/thermal_hydraulic/th_register.h"
#include "libraries/thermal_hydraulic/th_splines.h"
#include "libraries/thermal_hydraulic/th_user.h"
