// Registration of a thermal-hydraulic fluid from characteristic data, the
// settings shared by every registration, the enthalpy and entropy offsets,
// the DIN two-point viscosity law, the gas saturation pressure of a node and
// the smoothing polynomials of the gas-fraction laws.
//
// Setting and initialising functions return 0 (success), 1 (accepted with a
// warning) or 2 (refused; the value is not stored).
#pragma once

#include "libraries/thermal_hydraulic/th_node.h"

extern "C" {
// Number of doubles of a characteristic data vector.
#define TH_CHARACTERISTIC_DATA_SIZE 71

int RegisterThFluidProp_(double *data, const char *name, int index, int scavtype);
double tfsetuserd_(int index);
void registerFluidName_(const char *name, int *index);
void registerDefinitionPointEos_(double *point, int *index);
void registerDefinitionPointCporcs_(double *point, int *index);
void registerBoundaries_(double *bounds, int *index);
void setReferenceState_(double *pref, double *tref, double *href, double *sref, int *index);
void registerBodeThermodynamicProp_(double *law, int *cporcs, double *cp, int *index);
void registerPolynomialViscosity_(double *coefficients, int *index);
void registerPolynomialThermalConductivity_(double *coefficients, int *index);
int registerViscosityAsFilenameOrExpression_(int *visctype, const char *text, int *index);
int registerThermalConductivityAsFilenameOrExpression_(const char *text, int *index);
int initializeDINViscosity_(double *T1, double *nu1, double *T2, double *nu2, double *c,
                            int *index);
int initializeTHH2Parameters_(double *ambt, int *thh_mode, int *inittemp, int *index);
int tfsetmode_(int *index, int *thh_mode);
int tfsetinittemp_(int *index, int *inittemp);
int initializeCavitationAerationModel_(int *scavtype, double *xair, double *gamma, double *muair,
                                       double *pvaph, double *pvapl, double *muvap, double *mvap,
                                       double *rhoair, double *cpair, double *cpvap,
                                       double *lambdaair, double *lambdavap, const char *pvaph2T,
                                       const char *pvapl2T, int *aeropt, double *aeratau,
                                       double *disstau, int *index);
int tfsetaerdyn_(int *aeropt, double *aeratau, double *disstau, int *index);
int tfsetsolubility_(int *solubility_opt, double *solubility, int *index);
int tfsetdynaeradiss_(int *dyn_opt, const char *aeration, const char *dissolution, int *index);
void compute_enthalpy_offset_for_liquid_(int *index);
void compute_entropy_offset_for_liquid_(int *index);
double tfhoffsetnode_(thh_node *node);
double tfhoffsetid_(double *id);
double tfpsat_(thh_node *node);
double tfpsatid_(double *id);
double tfpolyorder9_(double *x);
double tfderivpolyorder9_(double *x);
double tfpolyorder7_(double *x);
double tfderivpolyorder7_(double *x);
}
