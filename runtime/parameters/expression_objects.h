// Expression objects: one handle behind which lies either an expression in
// named arguments or an interpolation object read from a table file.
//
// Two constructors share one table of objects:
// - InterpretExpression (one or two arguments; a file becomes a 1-D linear
//   spline, a 2-D linear grid spline or a T1D multiple spline), evaluated by
//   ComputeExpression;
// - strinit_ / strinitu_ (up to 512 arguments; a file becomes an N-D spline,
//   a T1D or T3D multiple spline or a response-surface model), evaluated and
//   differentiated by the streval_ family.
// An expression object made by either constructor works with both
// evaluators; a table object only with the evaluators of its constructor.
#pragma once

#include "runtime/tables/table_files.h"

extern "C" {
// Out-of-range indicators follow the names by value: two for dimension 1
// (left, right), four for dimension 2 (x-left, x-right, y-left, y-right).
int InterpretExpression(const char *text, int dimension, char **names, ...);
double ComputeExpression(int handle, double x, double y);

int strinitu_(char *text, int *dimension, char **names, int *argumentCount, int *interpolation,
              int *boundary, int *extrapolation, double *endValues, int *disc, TableUnits units);
int strinit_(char *text, int *dimension, char **names, int *argumentCount, int *interpolation,
             int *boundary, int *extrapolation, double *endValues, int *disc);

int streval_(int *handle, double *inputs, double *outputs);
// After the handle: one double pointer per input, then one per output.
int strevalv_(int *handle, ...);
int strevald_(int *handle, int *input, double *inputs, double *output);
// After the input number: one double pointer per input, then the output.
int strevalvd_(int *handle, int *input, ...);
int strevald2_(int *handle, int *inputs2, double *inputs, double *output);
}

namespace tvk::parameters {
// Largest number of inputs and of outputs of a streval_ object.
constexpr int kMaxExpressionObjectValues = 512;
}  // namespace tvk::parameters
