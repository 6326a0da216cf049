// Stand-ins for the viscosity and conductivity models the core calls until
// they are built (delete this file then). The set-up entries only prepare
// tables of their models, so until then they do nothing.
#include "libraries/two_phase/tpf_standin.h"

using D = double *;
using I = int *;
TPF_STANDIN(double, compo1_mu_, D, D, I, I)
TPF_STANDIN(double, spec_mu_, D, D, I)
TPF_STANDIN(double, poly_mu_, D, D, I)
TPF_STANDIN(double, mu_ecs_, D, D, I, I)
TPF_STANDIN(double, compo1_lam_, D, D, I, I)
TPF_STANDIN(double, compo1_lam_2_, D, D, I, I, I)
TPF_STANDIN(double, spec_lam_, D, D, I)
TPF_STANDIN(double, young_lam_, D, D, I, I)
TPF_STANDIN(double, poly_lam_, D, D, I)
TPF_STANDIN(double, lam_ecs_, D, D, I, I)
TPF_STANDIN(double, lam_ecs_2_, I, D, D, I, I)

extern "C" {
void compo1_mu_init_(int *) {}
int compo1_lam_init_(int *, int *) { return 0; }
void spec_lam_init_(int *) {}
}
