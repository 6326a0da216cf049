// Stand-ins for the Peng-Robinson entries the core calls until the
// Peng-Robinson equation of state is built (delete this file then).
#include "libraries/two_phase/tpf_standin.h"

using D = double *;
using I = int *;
TPF_STANDIN(int, peng_robinson_sat_data_, I, I, const double **, D, D, D)
TPF_STANDIN(double, peng_robinson_pressure_, D, D, I)
TPF_STANDIN(double, peng_robinson_dpdv_, D, D, I)
TPF_STANDIN(double, peng_robinson_dpdt_, D, D, I)
TPF_STANDIN(double, peng_robinson_dudv_, D, D, I)
TPF_STANDIN(double, peng_robinson_dudt_, D, D, I)
TPF_STANDIN(double, peng_robinson_u_, D, D, I)
TPF_STANDIN(double, peng_robinson_h_, D, D, I)
TPF_STANDIN(double, peng_robinson_s_, D, D, I)
TPF_STANDIN(double, peng_robinson_f_, D, D, I)
TPF_STANDIN(double, peng_robinson_intpdv_, D, D, I)
TPF_STANDIN(void, peng_robinson_sat_t_, D, D, D, D, D, D, I, I)
TPF_STANDIN(void, peng_robinson_sat2_t_, D, D, D, D, D, I, I)
TPF_STANDIN(void, peng_robinson_sat3_t_, D, D, D, D, I, I)
TPF_STANDIN(double, peng_robinson_sat_props_, D, D, D, D, I, I)
TPF_STANDIN(double, peng_robinson_sat_props_2_, D, D, D, D, I, I)
TPF_STANDIN(void, peng_robinson_sat3_opt_, D, D, D, D, I, I)
TPF_STANDIN(double, peng_robinson_pt_to_v2_, D, D, I, I, I, I)
TPF_STANDIN(double, peng_robinson_pt_to_v_, D, D, I, I, I)
TPF_STANDIN(double, peng_robinson_pv_to_t_, D, D, D, I, I, I, I)
TPF_STANDIN(double, peng_robinson_temp_, D, D, D, I, I)
TPF_STANDIN(double, peng_robinson_vt_to_p_, D, D, D, I, I)
