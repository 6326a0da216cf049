// The pneumatic library as generated model code and other libraries see it:
// the entries of the pneumatic submodels (gas definition PNGD00, jack
// PNJ0002, servo-valve PNSV341, pressure sources PNCS001 and PNAS001) and
// the public gas property interface (the pn2 entries, which forward to the
// library's own sag functions of gas_props.h).
//
// Every argument is passed by address (the submodel calling convention of
// generated code), except the few gas indexes of creation entries that say
// "by value". Pressures are absolute in Pa, temperatures in K, properties SI,
// unless an entry says otherwise; gas indexes start at 1.
#pragma once

namespace tvk::pneumatics {
struct GasProp;  // gas record (gas_records.h)
}

extern "C" {
// ---- Submodels -----------------------------------------------------------
// PNGD00: defines one gas (pre-initialisation), checks its parameters
// (initialisation: mu and the molar mass then hold Pa s and kg/mol), and an
// evaluation entry that computes nothing.
void pngd00prein_(int *inst, double *rp, int *ip, char **tp);
int preinit_pngd00_(int *inst, double *rp, int *ip, char **tp);
void pngd00in_(int *inst, double *rp, int *ip, char **tp);
void pngd00_(int *inst, double *rp, int *ip, char **tp);

// Pressure sources: the temperature (K) must be positive; the gauge pressure
// is not read.
void pncs001in_(int *inst, double *temperature, double *pressure);
void pnas001in_(int *inst, double *temperature, double *pressure);

// PNSV341 servo-valve. Variables after inst, per port P, T, B, A: enthalpy
// flow (W, out), mass flow (g/s, out), temperature (K), gauge pressure (Pa);
// then the current (mA), spool position, its derivative, spool velocity, its
// derivative, and per path (P->A, B->T, P->B, A->T, P->T, A->B) the flow
// parameter, the gas velocity and the opened area (mm**2).
void pnsv341in_(int *inst, double *rp, int *ip, char **tp, double *rs, int *is, double *x0,
                double *w0);
void pnsv341_(int *inst, double *hP, double *qP, double *TP, double *pP, double *hT, double *qT,
              double *TT, double *pT, double *hB, double *qB, double *TB, double *pB, double *hA,
              double *qA, double *TA, double *pA, double *current, double *x, double *dxdt,
              double *w, double *dwdt, double *cm0, double *vel0, double *area0, double *cm1,
              double *vel1, double *area1, double *cm2, double *vel2, double *area2, double *cm3,
              double *vel3, double *area3, double *cm4, double *vel4, double *area4, double *cm5,
              double *vel5, double *area5, double *rp, int *ip, char **tp, double *rs, int *is,
              int *flag);

// PNJ0002 single-acting jack. Variables after inst: chamber temperature (K)
// and dT/dt, chamber gauge pressure (Pa) and its derivative, enthalpy flow
// (W) and mass flow (g/s) into port 1, rod force (N, out), rod velocity and
// displacement (in), piston displacement (m), chamber volume (cm**3), gas
// mass (g), leakage (g/s) (out).
void pnj0002in_(int *inst, double *rp, int *ip, double *rs, int *is, double *T0, double *p0);
void pnj0002_(int *inst, double *T, double *dTdt, double *pg, double *dpgdt, double *enthalpyFlow,
              double *massFlow, double *force, double *velocity, double *displacement,
              double *pistonDisplacement, double *volume, double *gasMass, double *leakage,
              double *rp, int *ip, double *rs, int *is, int *flag);

// ---- Public gas property interface ----------------------------------------
// Properties at absolute pressure p (Pa), temperature T (K) and gas index.
double pn2rhopti_(double *p, double *T, int *gas);
double pn2mupti_(double *p, double *T, int *gas);
double pn2ri_(int *gas);
double pn2cppti_(double *p, double *T, int *gas);
double pn2cvpti_(double *p, double *T, int *gas);
double pn2gpti_(double *p, double *T, int *gas);
double pn2gspti_(double *p, double *T, int *gas);
double pn2lampti_(double *p, double *T, int *gas);
double pn2hpti_(double *p, double *T, int *gas);
double pn2spti_(double *p, double *T, int *gas);
double pn2nupti_(double *p, double *T, int *gas);
double pn2pcpti_(double *p, double *T, int *gas);
double pn2cmpti_(double *x, double *p, double *T, int *gas);
double pn2cspti_(double *p, double *T, int *gas);
double pn2zpti_(double *p, double *T, int *gas);
void pn2checkpt_(double *p, double *T, int *gas);

// Registry.
void pn2checkgas_(int *gas);
int pn2_valid_gas_(int *gas, int *error);
tvk::pneumatics::GasProp *pn2CreateGasProp_(int index);
void pn2RegisterGenericGasProp_(double *eos, double *cphs, double *mu, double *lambda,
                                const char *name, int *index, const char *submodel, int *instance);
int pn2SetGasAsPerfectAt_(double *p, double *T, int *index);

// Other registrations: a constant-property perfect gas named "gas with
// index = <index>", a real gas from critical data and 7-coefficient ranges, a
// polynomial gas (see gas_props.h for the records).
void pn2RegisterPerfectGasProp_(double cp, double cv, double mu, double lambda, int index);
tvk::pneumatics::GasProp *pn2RegisterRealGasProp_(const char *name, double *real, double *janaf,
                                                  double *transport, int *kind, int *index);
void pn2RegisterGasProp_(double *record, const char *name, int index);
// A gas of the two-phase library (EOS variant 1). Precondition: when
// *referenceMode is not 1, referenceMode points into an int array and the
// element before it holds the reference mode that is used.
void pn2RegisterTPFGasProp_(const char *name, int *index, int *fluid, int *referenceMode,
                            double *reference);

// Gas mixtures from n species and their mass fractions (see gas_props.h).
void pn2CreateMixtureProp2_(double *fractions, int *species, void *unused, int *n, int *mixture);
void pn2CreateMixtureProp3_(double *fractions, int *species, int *n, int *mixture,
                            const char *submodel, int *instance);
void pn2CreateMixtureProp_(double *reals, int *ints);

// Gas data files and records built from constants (records are malloc'ed
// for the caller, who frees them).
int pn2GetPredefinedGasCharacteristics_(int *type, char *name, char *eosPath, char *cphsPath,
                                        char *muPath, char *lambdaPath);
int pn2rtabprops_(const char *path, double *values, int *expected);
int pn2readeos_(const char *path, double **record);
int pn2readcphs_(const char *path, double **record);
int pn2readmu_(const char *path, double **record);
int pn2readlambda_(const char *path, double **record);
int pn2CreateEosFromConstant_(double *M, double *Tmin, double *Tmax, double **record);
int pn2CreateCphsFromConstant_(double *cp, double *r, double *Tmin, double *Tmax, double **record);
int pn2CreateMuFromConstant_(double *mu, double *Tmin, double *Tmax, double **record);
int pn2CreateLambdaFromConstant_(double *lambda, double *Tmin, double *Tmax, double **record);

// Atmosphere (Pa).
void pn2setatp_(double *p);
double pn2getatp_(void);

// Chamber and restriction.
void pn2vol_(double *dTdt, double *dpdt, double *mass, double *T, double *p, double *qm, double *H,
             double *V, double *dVdt, double *Q, int *gas);
void pn2vol1_(double *dTdt, double *dpdt, double *T, double *p, double *qm, double *mass,
              double *dVdt, double *V, double *n, int *gas);
void pn2rcqfix_(double *enthalpyFlow, double *massFlow, double *T1, double *p1, double *T2,
                double *p2, double *area, double *cq, int *gas, double *flowParameter,
                double *velocity, int *regime);
}
