// Discontinuity-aware math helpers for submodels and the expression
// evaluator, and small numeric functions shared by the solvers.
//
// The branch functions keep a branch variable owned by the caller: the
// branch is chosen only in an evaluation with old flag 0 (branches free); in
// every other evaluation the branch is kept and a switch that the current
// value asks for is reported with disloc_ (recorded in a detection
// evaluation only). The smoothed variants need no branch.
#pragma once

extern "C" {
double absdis_(const double *x, int *branch);
double dlimit_(const double *x, const double *lower, const double *upper, int *branch);
double llimit_(const double *x, const double *lower, int *branch);
double lsqrtadh_(const double *x, const double *xcrit, int *branch, const int *handleDisc);
double lsqrta_(const double *x, const double *xcrit, int *branch);
double modulodh_(const double *x, const double *offset, const double *lo, const double *hi,
                 double *turns, const int *handleDisc);
double modulo_(const double *x, const double *offset, const double *lo, const double *hi,
               double *turns);
double sabs_(const double *x, const double *eps);
double sulimit_(const double *x, const double *upper, const double *eps);
double sllimit_(const double *x, const double *lower, const double *eps);
double slimit_(const double *x, const double *lower, const double *upper, const double *eps);
double tvkround_(const double *x);
double tvk_pow_dd(const double *x, const double *y);
double tvk_pow_ddi(const double *x, const int *n);
double tvk_d_sign(const double *a, const double *b);
// Round to nearest and clear the floating-point exception flags.
void setupieeefp(void);
}
