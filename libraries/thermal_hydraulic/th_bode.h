// Bode-type fluids: a density law logarithmic in pressure with a linear
// temperature term,
//   rho = N / L, N = rhob (1 - alph TK), L = 1 - A ln(1 + (p - p0eos) / B),
// B = B1 (bdftype 1) or cubic in TK (bdftype 2 and 3), and a heat capacity
// given as a polynomial in temperature or through the speed of sound at the
// heat-capacity definition pressure. Enthalpy, entropy, expansion and the
// ratio of specific heats follow from the density law in closed form.
#pragma once

#include "libraries/thermal_hydraulic/th_node.h"

extern "C" {
double tfbdrhonode_(thh_node *node);
double tfbdvsnode_(thh_node *node);
double tfbdbmnode_(thh_node *node);
double tfbddrhodpnode_(thh_node *node);
double tfbddrhodtnode_(thh_node *node);
double tfbdd2rhodt2node_(thh_node *node);
double tfbdcpnode_(thh_node *node);
double tfbdcppnode_(thh_node *node);
double tfbdalphanode_(thh_node *node);
double tfbdgammanode_(thh_node *node);
double tfbdhnode_(thh_node *node);
double tfbdsnode_(thh_node *node);
// Speed of sound of any thermal-hydraulic fluid, m/s.
double tfcsnode_(thh_node *node);

double tfdvsdppti_(double *p, double *T, int *fi);
double tfdvsdtpti_(double *p, double *T, int *fi);
double tfcspti_(double *p, double *T, int *fi);
double tfcstix_(double *p, double *T, int *fi, double *xg, double *xu);
double tfcsid_(double *id);

// point: p0, T0, pmin, pmax, Tmin, Tmax; law: rhob, alph, A, B1..B4; cp:
// the three heat-capacity (cporcs 1) or speed-of-sound coefficients.
int RegisterThFluidBdProp_(int *index, const char *name, double *point, double *law, double *cp,
                           int *cporcs, int *visctype, int *viscdata, const char *visc_text,
                           int *lamdata, const char *lam_text, int *bdftype);
// An expression or table object of T [degC] and P [barA] in the three
// given units (value, T, P); -1 after a message.
int tfbdcreatesplorexppti_(const char *text, char **units);
}
