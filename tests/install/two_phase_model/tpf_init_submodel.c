/* TPFINIT, built against the installed headers alone: the records come
   with libraries/two_phase/tpf_services.h. */
#include "tpf_init_submodel.h"

#include "libraries/two_phase/tpf_services.h"

/* The three ids are set by tpfinitin_ and read at each tpfinit_ call, so initialisation must come
   first; a second tpfinitin_ call replaces them. */
static int instance = 0; /* the fluid instance */
static int outside = 0;  /* evaluated outside the fluid's domain */
static int imposed = 0;  /* takes the instance's initial state */

void tpfinitin_(int *n, double *rp, int *ip) {
  (void)n;
  tpf_common_start_();
  int number = ip[0], tag = 1, variant = ip[1], submodel = 1;
  instance = tpftvk_props_init_2_(&number, &tag, &variant, &submodel);
  /* The initial-state argument 2: the instance has an initial state. */
  int state = 2, flag = 0, library = 0;
  double aux = 0, T = 300;
  /* The order matters: tpftvk_props_init_2_ has already decremented number in place, so a
     catalogue number of 1 arrives here as row 0. */
  tpf_load_init2_(&number, &instance, &aux, &T, &state, &flag, &library);
  tpf_iconesp_struct *registry = tpf_get_iconesp_struct_();
  registry->locate_flag = ip[2];
  registry->initial_state_flag = 1;
  tpf_fluid_record *fluid = &tpf_get_first_fluid_()[instance];
  fluid->init_p = rp[0];
  fluid->init_rho = rp[1];
  /* Two component records on one fluid instance; only the second gets impose_init_rho, so the
     evaluation outside the domain runs without that request. */
  outside = tpf_cnum_(&instance);
  imposed = tpf_cnum_(&instance);
  tpf_get_first_cnum_()[imposed].impose_init_rho = 1;
}

void tpfinit_(int *n, double *p, double *rho, double *T, double *pEquation, double *pRecord,
              double *rhoRecord, double *pInitial, double *rhoInitial, double *given,
              double *validity, double *rp) {
  (void)n;
  *p = rp[2];
  *rho = rp[3];
  double h, x, vV, vL, TSat;
  int mode;
  tpf_thermo_(&imposed, p, rho, T, &h, &x, &vV, &vL, &TSat, &mode);
  const tpf_cnum_record *c = tpf_get_current_cnum_();
  *pRecord = c->p;
  *rhoRecord = c->rho;
  /* A copy goes to the pressure equation, which takes a non-const pointer, so the output *T keeps
     the component's value. */
  double t = *T;
  *pEquation = tpf_p_2_(rho, &t, &instance);
  double initialT;
  int initialFlag;
  tpf_init_data2_(&instance, rhoInitial, pInitial, &initialT, &initialFlag);
  *given = initialFlag;
  const tpf_fluid_record *f = &tpf_get_first_fluid_()[instance];
  const tpf_props_block *b = tpf_get_first_props_(f->first_block);
  /* Ideal-gas density p / (R * T) at 1.2 * T_max: with R_spec 200 and T_max 500 it is 1e5 / (200 *
     600), about 0.83. */
  double pOut = 1e5, rhoOut = pOut / ((double)b->R_spec * 1.2 * f->T_max), TOut;
  /* Overwrites the mode left by the first evaluation, so *validity describes this one alone. */
  tpf_thermo_(&outside, &pOut, &rhoOut, &TOut, &h, &x, &vV, &vL, &TSat, &mode);
  *validity = mode;
}
