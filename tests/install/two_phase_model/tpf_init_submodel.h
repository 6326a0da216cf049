/* TPFINIT: a user's own two-phase submodel written in C. At its
   initialisation it creates and binds an instance of a catalogue fluid,
   sets the registry's locate flag and initial-state flag, writes the
   instance's initial pressure and density, and asks its second component
   state record to take them (the first one it evaluates outside the
   fluid's domain). At each evaluation it evaluates the second component
   at its own pressure and density, which the imposed initial state
   replaces, and reads the state back, then evaluates the first component at
   a vapour 1.2 times the fluid's maximum temperature. */
#ifndef TPF_INIT_SUBMODEL_H
#define TPF_INIT_SUBMODEL_H

#ifdef __cplusplus
extern "C" {
#endif
/* rp: imposed pressure (Pa) and density (kg/m3), then the pressure and
   density the submodel passes; ip: catalogue number (1-based), equation
   variant, locate flag. */
void tpfinitin_(int *n, double *rp, int *ip);
/* Outputs: the pressure and density after the evaluation, the component's
   temperature, the equation's pressure at that density and temperature,
   the pressure and density the component record holds, the instance's
   initial pressure, density and flag as the library reads them, and the
   validity mode of the component outside the domain. */
void tpfinit_(int *n, double *p, double *rho, double *T, double *pEquation, double *pRecord,
              double *rhoRecord, double *pInitial, double *rhoInitial, double *given,
              double *validity, double *rp);
#ifdef __cplusplus
}
#endif
#endif
