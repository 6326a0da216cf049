// Response-surface models: polynomials of a few factors, one coefficient
// block per response, addressed by handles.
#pragma once

extern "C" {
int rsminit_(int *type, int *factorCount, int *responseCount, double ***blocks, char **factorNames,
             char **responseNames);
int rsmeval_(int *handle, int *response, double *x, double *out);
int rsmevald_(int *handle, int *response, int *axis, double *x, double *out);
int rsmevald2_(int *handle, int *response, int *axes, double *x, double *out);
int rsmevalalld_(int *handle, int *response, double *x, double *out);
int rsmevalalld2_(int *handle, int *response, double *x, double *out);
void rsmfree_(int *handle);
void rsmfreelist_(int *type, int *factorCount, int *responseCount, double ***blocks);
// Number of non-constant monomials of degree at most K in F variables, or -1
// when it does not fit an int.
int rsmGetNewInputDim(int F, int K);
}

namespace tvk::tables {
// Rows and columns of one coefficient block for a type and factor count;
// false when the type has no defined form or the size is too large.
bool RsmBlockShape(int type, int factorCount, int *rows, int *columns);
}  // namespace tvk::tables
