// Liquid property laws by node and their entry points.
//
// Each property has one law on a node and thin wrappers: by (p, T, fluid
// index) on a temporary node (..pti_), with explicit gas fractions (..ptix_,
// a null fraction selects the fluid's default), and by node id (..id_).
// Pressures in Pa, temperatures in degC. The eight entries the pneumatic
// gases call are declared in th_fluid_pti.h.
#pragma once

#include "libraries/thermal_hydraulic/th_fluid_pti.h"
#include "libraries/thermal_hydraulic/th_node.h"

extern "C" {

// The property families, laid out by hand (the formatter would stagger them).
// clang-format off
#define TH_PROPERTY_FAMILIES(X)                                                       \
  X(vs) X(rho) X(mu) X(nu) X(cp) X(lam) X(bm) X(bm2) X(gamma) X(bms) X(bms2) X(alpha) \
  X(h) X(s) X(alpha2)
// clang-format on

#define TH_DECLARE_FAMILY(name)                                                  \
  double tf##name##node_(thh_node *node);                                        \
  double tf##name##ptix_(double *p, double *T, int *fi, double *xg, double *xu); \
  double tf##name##id_(double *id);
TH_PROPERTY_FAMILIES(TH_DECLARE_FAMILY)
#undef TH_DECLARE_FAMILY

// By (p, T, fluid index), beyond the eight of th_fluid_pti.h.
double tfrhopti_(double *p, double *T, int *fi);
double tfnupti_(double *p, double *T, int *fi);
double tfbm2pti_(double *p, double *T, int *fi);
double tfgammapti_(double *p, double *T, int *fi);
double tfbmspti_(double *p, double *T, int *fi);
double tfbms2pti_(double *p, double *T, int *fi);
double tfalpha2pti_(double *p, double *T, int *fi);
double cppti_(double *p, double *T, int *fi);
double lampti_(double *p, double *T, int *fi);
double alphapti_(double *p, double *T, int *fi);
double hpti_(double *p, double *T, int *fi);
double alpha2pti_(double *p, double *T, int *fi);

// Liquid alone (no gas or vapour mixed in).
double tfrholiqonlynode_(thh_node *node);
double tfrholiqonlypti_(double *p, double *T, int *fi);
double tfbmliqonlynode_(thh_node *node);
double tfbmliqonlypti_(double *p, double *T, int *fi);
double tfalphaliqonlynode_(thh_node *node);
double tfhliqonlynode_(thh_node *node);
double tfsliqonlynode_(thh_node *node);

// Ratio of specific heats for a given bulk modulus.
double tfcompgamma_(thh_node *node, double *bulk_modulus);
// At 101300 Pa and 20 degC.
double tfrho0_(int *fi);
double tfnu0_(int *fi);
double tfbm0_(int *fi);
// Ambient temperature of the lowest created fluid (resolved once per run).
double thambt_(void);
}
