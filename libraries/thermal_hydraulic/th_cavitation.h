// Aeration, dissolved gas and cavitation regions of the first cavitation
// model (scavtype 2 and 3): the undissolved gas ratio theta and the vapour
// fraction phi of a node with their derivatives, and the rules that mix a
// liquid value with gas and vapour. The pressure axis is cut by the gas
// saturation pressure psat, the high and the low vapour pressure:
//   p >= psat: all gas dissolved;  pvaph <= p < psat: theta in [0, 1];
//   pvapl < p < pvaph: all gas free, phi in [0, 1];  p <= pvapl: all vapour.
#pragma once

#include "libraries/thermal_hydraulic/th_node.h"

extern "C" {
double tftheta_(thh_node *node);
double tfthetaid_(double *id);
double tfthetapti_(double *p, double *T, int *fi);
double tfdthetadp_(thh_node *node);
double tfdthetadpid_(double *id);
double tfdthetadt_(thh_node *node);
double tfdthetadxg_(thh_node *node);
double tfphivap_(thh_node *node);
double tfphipti_(double *p, double *T, int *fi);
double tfdphivapdp_(thh_node *node);
// Writes d pvaph / dT [Pa/K] to out.
double tfdphivapdt_(thh_node *node, double *out);
double tfdpvaphdt(thh_node *node);

// Region functions: the node and the liquid values by value.
double tfrhocavnode_(thh_node *node, double rho);
double tfmucavnode_(thh_node *node, double rho, double mu);
double tfcpcavnode_(thh_node *node, double cp);
double tflamcavnode_(thh_node *node, double lambda);
double tfbmcavnode_(thh_node *node, double rho, double bm);
double tfalphacavnode_(thh_node *node, double rho, double alpha);
double tfhcavnode_(thh_node *node, double h);
double tfscavnode_(thh_node *node, double s);
// The same by (p, T, fluid index).
double tfrhocav_(double *p, double *T, int *fi, double rho);
double tfmucav_(double *p, double *T, int *fi, double rho, double mu);
double tfcpcav_(double *p, double *T, int *fi, double cp);
double tflamcav_(double *p, double *T, int *fi, double lambda);
double tfbmcav_(double *p, double *T, int *fi, double rho, double bm);
double tfalphacav_(double *p, double *T, int *fi, double rho, double alpha);
double tfhcav_(double *p, double *T, int *fi, double h);
double tfscav_(double *p, double *T, int *fi, double s);

// Compressibility [1/Pa] added by gas and vapour mass transfer.
double tfgasmtransfernode_(thh_node *node);
// Specific entropy of the vapour.
double tfsvapcav_(thh_node *node);
}
