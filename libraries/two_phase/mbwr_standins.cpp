// Stand-ins for the MBWR entries the core calls until the MBWR equation of
// state is built (delete this file then).
#include "libraries/two_phase/tpf_standin.h"

using D = double *;
using I = int *;
TPF_STANDIN(int, mbwrx_add_user_fluid_, int)
TPF_STANDIN(int, mbwr_sat_data_, I, I, const double **, D, D, D)
TPF_STANDIN(double, mbwrx_pressure_, D, D, I, I)
TPF_STANDIN(double, mbwrx_dpdv_, D, D, I, I)
TPF_STANDIN(double, mbwrx_dpdt_, D, D, I, I)
TPF_STANDIN(double, mbwrx_dudv_, D, D, I, I)
TPF_STANDIN(double, mbwrx_dudt_, D, D, I, I)
TPF_STANDIN(double, mbwrx_u_, D, D, I, I)
TPF_STANDIN(double, mbwrx_h_, D, D, I, I)
TPF_STANDIN(double, mbwrx_s_, D, D, I, I)
TPF_STANDIN(double, mbwrx_f_, D, D, I, I)
TPF_STANDIN(double, mbwrx_intpdv_, D, D, I, I)
TPF_STANDIN(void, mbwrx_sat_t_, D, D, D, D, D, D, I, I)
TPF_STANDIN(void, mbwrx_sat2_t_, D, D, D, D, D, I, I)
TPF_STANDIN(void, mbwrx_sat3_t_, D, D, D, D, I, I)
TPF_STANDIN(double, mbwrx_sat_props_, D, D, D, D, I, I)
TPF_STANDIN(double, mbwrx_sat_props_2_, D, D, D, D, I, I)
TPF_STANDIN(void, mbwrx_sat3_opt_, D, D, D, D, I, I)
TPF_STANDIN(double, mbwr_pt_to_v_, D, D, I, I, I, I)
TPF_STANDIN(double, mbwrx_pt_to_v_, D, D, I, I, I)
TPF_STANDIN(double, mbwrx_pv_to_t_, D, D, D, I, I, I, I)
TPF_STANDIN(double, mbwrx_temp_, D, D, D, I, I, I)
TPF_STANDIN(double, mbwrx_vt_to_p_, D, D, D, I, I)
