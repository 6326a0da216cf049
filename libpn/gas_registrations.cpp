// Other ways of registering a gas. For now this file holds the user-defined
// property functions that the property evaluation calls for a gas whose
// properties are user-defined; they end the run until the user-defined
// registrations are built.
#include "libpn/gas_internal.h"

extern "C" double tpuserdrho_(double *, double *, int *) { TvkNotAvailable("tpuserdrho_"); }
extern "C" double tpuserdmu_(double *, double *, int *) { TvkNotAvailable("tpuserdmu_"); }
extern "C" double tpuserdcp_(double *, double *, int *) { TvkNotAvailable("tpuserdcp_"); }
extern "C" double tpuserdcv_(double *, double *, int *) { TvkNotAvailable("tpuserdcv_"); }
extern "C" double tpuserdlam_(double *, double *, int *) { TvkNotAvailable("tpuserdlam_"); }
extern "C" double tpuserdh_(double *, double *, int *) { TvkNotAvailable("tpuserdh_"); }
extern "C" double tpuserds_(double *, double *, int *) { TvkNotAvailable("tpuserds_"); }
extern "C" double tpuserdr_(int *) { TvkNotAvailable("tpuserdr_"); }
extern "C" double tpuserddrhodp_t_(double *, double *, int *) { TvkNotAvailable("tpuserddrhodp_t_"); }
extern "C" double tpuserddrhodt_p_(double *, double *, int *) { TvkNotAvailable("tpuserddrhodt_p_"); }
extern "C" double tpuserddhdp_t_(double *, double *, int *) { TvkNotAvailable("tpuserddhdp_t_"); }
