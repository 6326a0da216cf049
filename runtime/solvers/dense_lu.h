// Dense LU factorisation and solve (LINPACK style), condition estimates and
// small numeric helpers shared by the integrators and the property code.
//
// Dense matrices are n x n, column-major with leading dimension n.  Pivot
// vectors are 1-based: ipvt[k] is the row exchanged with row k+1 at step k+1.
#pragma once

struct SparseMatrix;

extern "C" {
void dgefa(double *a, const int *n, int *ipvt, int *info);
void dgesl(const double *a, const int *n, const int *ipvt, double *b);
void dgeco(double *a, int n, int *ipvt, double *rcond, double *z, int *info);
void SparseLUCond(SparseMatrix *m, double *rcond, double *z, int *info);
int matsol_(const int *n, double *a, const double *b, double *x);

double GetMachEps(void);
double d1mach(void);
int BadNum(double x);
int ContainsBadNum(int n, const double *v);
double GetRoundoffs(double a, double b);
double DoSubtraction(double a, double b);
int veryclose(double a, double b, int n);
int floatsame(const double *a, const double *b, const int *mask, int n);
int sametotol(const double *a, const double *b, const int *mask, int n);
void findbiggest(const int *n, const double *a, const double *b, int *index);
}
