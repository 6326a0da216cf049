// Stand-ins for the MBWR entries the core calls until the MBWR equation of
// state is built: each ends the run naming itself.
#include "kernel/fatal_exit.h"
#include "libraries/two_phase/tpf_model_entries.h"

extern "C" int mbwrx_add_user_fluid_(int) { TvkNotAvailable("mbwrx_add_user_fluid_"); }
