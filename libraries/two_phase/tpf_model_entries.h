// Entries of the equation-of-state, transport and surface-tension models
// that the two-phase core calls (ranks are the models' own row numbers).
#pragma once

extern "C" {
// User slots of the model families: the next user rank, or -1 after the
// family's own message when its user slots are used up.
int mbwrx_add_user_fluid_(int userFluidCount);
int comp_mu_add_user_fluid_(void);
int comp_lam_add_user_fluid_(void);
int young_lam_add_user_fluid_(void);
int sigma_add_user_fluid_(void);
}
