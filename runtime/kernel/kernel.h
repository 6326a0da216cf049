// Umbrella header of the run-time kernel: generated code and submodels
// include this one file.
#pragma once

#include "kernel/adjacent.h"
#include "kernel/atend.h"
#include "kernel/disclog.h"
#include "kernel/discontinuity.h"
#include "kernel/fatal_exit.h"
#include "kernel/filenames.h"
#include "kernel/global_system.h"
#include "kernel/initial_state_register.h"
#include "kernel/linear_analysis_auto.h"
#include "kernel/locked_states.h"
#include "kernel/messages.h"
#include "kernel/model_params.h"
#include "kernel/perflog.h"
#include "kernel/results_file.h"
#include "kernel/run_flags.h"
#include "kernel/run_params.h"
#include "kernel/runstats.h"
#include "kernel/slave_pipes.h"
#include "kernel/text_utils.h"
#include "kernel/wallclock.h"
