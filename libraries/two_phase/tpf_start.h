// The start entries of the sixteen family globals of the two-phase library,
// in the order tpf_common_start_ runs them. Each creates its family's record
// in the current system when absent and registers its end-of-run function
// once in every run.
#pragma once

struct TPF_h1;
struct TPF_mix;

extern "C" {
int start_comp_lam_(void);
int start_comp_mu_(void);
int start_cppolynomial_(void);
int start_ecs_(void);
TPF_h1 *start_h1_(void);
int start_h2_(void);
TPF_mix *start_mix_(void);
int start_janaf_(void);
int start_cpexp_(void);
int start_sigma_(void);
int start_h_(void);
int start_speclam_(void);
int start_tpffluidprops_(void);
int start_tpfsimplefluid_(void);
int start_young2_(void);
int start_younglam_(void);
}
