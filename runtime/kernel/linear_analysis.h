// Linear-analysis requests (the circuit's .la file): the analysis times,
// the fixed states, control and observer variables, the writers of the
// result-file matrices, and the Richardson improvement of perturbation
// columns shared by the linearisations.
#pragma once
#include <cstdio>

extern "C" {
struct SparseMatrix;

// Reads the request file once at initialisation; 1 when it was read (also
// when it asks for no analysis), 0 when it was refused (see CleanUp).
int SetLADetails(const char *laFileName, int explicitStates, int variables, double startTime,
                 double rtol, double atol, double timeRange);
// Failure exit of the reader: reports, forgets the request, closes the file;
// returns 0.
int CleanUp(FILE *file, const char *message);
int LA_cmp(const double *a, const double *b);

// 1 while analysis times remain.
int ThereIsLA(void);
// The analysis time that t has reached, or 1e30.
double CheckForLATime(double t);
void GetNumbers(int *numFixed, int *numControl, int *numObserver, int *explicitStates, double *rtol,
                double *atol, double *timeRange);
// 1 when unknown i is a linear-analysis state (not fixed).
int GetLAState(int i);
// Variable indexes (0-based) of control i and observer i.
int GetLAControl(int i);
int GetLAObserver(int i);

// Writes a matrix row by row ("%25.14e" and a blank, a line end after the
// last column); returns its number of rows.
int WriteMatrix(FILE *file, SparseMatrix *matrix);
void WriteFreeStateValues(FILE *file, int n, int enabled, const double *values);
// 1 when all n values are exactly 0.0 (a NaN is not zero).
int AllZeros(int n, const double *values);

// Richardson extrapolation of n estimates whose step grows by a constant
// factor (error of order h^2 per level: ratio 16 for a step factor of 4).
void ApplyRichardson(double *table, int n, double ratio, double base);
void ImproveAccuracy(double **columns, int rows, int n, double ratio, double *result);

// Storage of one matrix computation: the vectors a and b (n doubles each,
// when withVectors; b only when given), five estimate columns of rows
// doubles and a work vector of max(n, rows) doubles (when given).
int CreateLAStorage(double **a, double **b, double ***columns, double **work, int withVectors,
                    int rows, int n);
void FreeLAStorage(double *a, double *b, double **columns, double *work);
}

namespace tvk {
// Printed when the work storage of a linearisation cannot be allocated.
inline constexpr char kLAStorageMessage[] =
    "\n\nCan't malloc storage for linear analysis array\n\n";

// Forgets the request and positions the clock anew (tests run several
// models in one process).
void ResetLinearAnalysisRequest();
}  // namespace tvk
