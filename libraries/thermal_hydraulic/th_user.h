// Fluids defined by user code, vapour-pressure laws of temperature, the
// cavitation parameters of a node and the reader of a file name or
// expression line.
#pragma once

#include <cstdio>

#include "libraries/thermal_hydraulic/th_node.h"

extern "C" {

// User-defined fluid functions of (p, T, fluid index) for fluids with
// is_userd 1. The library's own versions return 1.0.
double tfuserdrho_(double *p, double *T, int *fi);
double tfuserdbm_(double *p, double *T, int *fi);
double tfuserdalpha_(double *p, double *T, int *fi);
double tfuserdmu_(double *p, double *T, int *fi);
double tfuserdlam_(double *p, double *T, int *fi);
double tfuserdcp_(double *p, double *T, int *fi);
double tfuserdh_(double *p, double *T, int *fi);
double tfuserds_(double *p, double *T, int *fi);

th_fluid *thhpuserd_(int index, thh_point_hook_cav rho, thh_point_hook spare1,
                     thh_point_hook spare2, thh_point_hook_cav mu, thh_point_hook cp,
                     thh_point_hook lam, thh_point_hook_cav bm, thh_point_hook alpha,
                     thh_point_hook h);
th_fluid *thhpuserd2_(int index, thh_point_hook_cav rho, thh_point_hook_cav mu, thh_point_hook cp,
                      thh_point_hook lam, thh_point_hook_cav bm, thh_point_hook alpha,
                      thh_point_hook h);
th_fluid *thhpuserdnode_(int index, thh_node_hook rho, thh_node_hook mu, thh_node_hook cp,
                         thh_node_hook lam, thh_node_hook bm, thh_node_hook alpha, thh_node_hook h,
                         thh_node_hook s, thh_node_hook bms, thh_node_hook gamma,
                         thh_node_hook voidcontent);

// Gas and vapour data of a user-defined fluid, passed as one record.
typedef struct thh_usercav {
  int index;
  int scavtype;
  double ambt;
  double pvaph;
  double pvapl;
  double mvap;
  double muair;
  double muvap;
  double xair;  // percent
  double gamma;
  double rhoair;
} thh_usercav;
th_fluid *thhpusercav_(thh_usercav data);

int thh_set_pvap_laws_(const char *pvaph, const char *pvapl, int *index);
int thh_reset_pvap_(double *T, int *index);
void thh_reset_psat_(double *psat, int *index);

// The cavitation parameters of a node for a given density.
void cavitationparam_(thh_node *node, double *rho, double *theta, double *dthetadp, double *phivap,
                      double *dphivapdp, double *rhoref, double *rhovap, double *liquid_ratio,
                      double *gas_ratio, double *vapour_ratio, double *mixture_density);

// The next line of a text file as a file name or an expression: a heap copy
// the caller frees, null at the end of the file or for a line longer than
// 2047 characters (after a message).
char *GetFileNameFromText(FILE *file);
}
