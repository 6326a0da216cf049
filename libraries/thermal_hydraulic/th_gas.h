// Gas and vapour of the first cavitation model: their densities and
// enthalpies, the gas content of a node, the void fraction, the rate of the
// undissolved gas fraction and the changes of density and enthalpy its
// rates cause; and the move of the viscosity and conductivity polynomials to
// a new definition point.
#pragma once

#include "libraries/thermal_hydraulic/th_node.h"

extern "C" {
double tfrhogas_(thh_node *node);
double tfrhogaspti_(double *p, double *T, int *fi);
double tfrhovap_(thh_node *node);
double tfrhovappti_(double *p, double *T, int *fi);
double tfhgas_(thh_node *node);
double tfhvapcavnode_(thh_node *node);
double tfgetxmgas_(int *fi);
double tfgetxgas_(thh_node *node);
double tfvoidcontentnode_(thh_node *node);
double tfvoidcontentid_(double *id);
double tfdxunode_(thh_node *node);
double tfdxuid_(double *id);
double tfdrhodx_(thh_node *node);
double tfdrhodxid_(double *id);
double tfdhdx_(thh_node *node);
double tfdhdxid_(double *id);

// old and new: the definition point (p [Pa], T [degC]).
void adapt_viscosity_polycoeffs_to_new_definition_point_(int *fi, double *old_point,
                                                         double *new_point);
void adapt_thermalcond_polycoeffs_to_new_definition_point_(int *fi, double *old_point,
                                                           double *new_point);
}
