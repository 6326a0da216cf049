// Isentropic-temperature, gamma and pressure-density splines of a fluid,
// tabulated once so that an evaluation costs one spline look-up.
#pragma once

#include "libraries/thermal_hydraulic/th_node.h"

extern "C" {
int tfcreate_isentropic_temp_(int *fi);
int tfcreate_isentropic_temp_node_(thh_node *node);
// Temperature [degC] after an isentropic change from (p_start, T_start) to
// p_end, from the fluid's table.
double tftspti_(double *p_end, double *p_start, double *T_start, int *fi);
double tftsnode_(thh_node *node);
double tftscav_(thh_node *node);
double refine_T_iso_s(const double *T);
int tfcreate_gamma_spline_(int *fi);
double tfgammasplnode_(thh_node *node);
int tf_create_iso_patrho_(double *p, double *T, int *fi);
}
