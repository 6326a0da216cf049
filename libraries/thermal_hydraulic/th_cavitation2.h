// The second cavitation model (scavtype 1): a constant amount of free gas,
// vapour between the two vapour pressures, no dissolved gas. The liquid-
// vapour mixture is weighted by the vapour mass fraction; the gas reference
// density is 1.293 kg/m3 at 101300 Pa and 273.15 K.
#pragma once

#include "libraries/thermal_hydraulic/th_node.h"

extern "C" {
double rbtfrhocavnode_(thh_node *node, double rho);
double rbtfbmcavnode_(thh_node *node, double rho, double bm);
double rbtfmucavnode_(thh_node *node, double rho, double mu);
double rbtfalphacavnode_(thh_node *node, double rho, double alpha);
double rbtflamcavnode_(thh_node *node, double lambda);
double rbtfcpcavnode_(thh_node *node, double cp);
double rbtfhcavnode_(thh_node *node, double h);
double rbtfscavnode_(thh_node *node, double s);
double rbtfrhocav_(double *p, double *T, int *fi, double rho);
double rbtfbmcav_(double *p, double *T, int *fi, double rho, double bm);
double rbtfmucav_(double *p, double *T, int *fi, double rho, double mu);
double rbtfalphacav_(double *p, double *T, int *fi, double rho, double alpha);
double rbtflamcav_(double *p, double *T, int *fi, double lambda);
double rbtfcpcav_(double *p, double *T, int *fi, double cp);
double rbtfhcav_(double *p, double *T, int *fi, double h);
double rbtfscav_(double *p, double *T, int *fi, double s);

double rbtfgasmtransfernode_(thh_node *node);
double rbtfvoidcontentcavnode_(thh_node *node);
double rbtftscav_(thh_node *node);
double rbtfdrhodx_(thh_node *node);
double rbtfdhdx_(thh_node *node);
double rbtfgetxgas_(thh_node *node);
double rbtfrhoair_(thh_node *node);
double rbtfrhovapor_(thh_node *node);
// Extra terms of the energy balance in the mixed region.
void rbtfaddcav_(thh_node *node, double *o1, double *o2, double *o3);
// The slopes dm/dp and dm/dT of the vapour mass fraction for the liquid and
// vapour densities rl, rv; callers pass a = the liquid expansion coefficient
// and b = 1 / TK.
void rbtfdmassphivap_(thh_node *node, double rl, double rv, double a, double b, double *dmdp,
                      double *dmdT);

// The slot "THH_RB_Props": a cell holding the address of the fluid array.
void InitGlobalRbThhPropsIfNecessary(void);
void ReInitRbThhFluidProps(int code, void *slot);
th_fluid *setThFluidPtr(th_fluid *records);
}
