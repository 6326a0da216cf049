// Stand-in definitions of model entries whose library part is not built
// yet: each ends the run with "<name>: not available in this build.", never
// with a made-up value. The model's own file replaces the stand-in file.
#pragma once
#include "kernel/fatal_exit.h"
#include "libraries/two_phase/tpf_model_entries.h"

#define TPF_STANDIN(result, name, ...) \
  extern "C" result name(__VA_ARGS__) { TvkNotAvailable(#name); }
