/*
 * Folds the index from the last axis down by Horner's scheme, without range checks.
 */
#include "tables/ndrank.h"

extern "C" int getndrank_(const int *indexes, const int *sizes, int numAxes) {
  if (numAxes <= 0) return 0;
  int rank = indexes[numAxes - 1];
  for (int axis = numAxes - 2; axis >= 0; --axis) rank = rank * sizes[axis] + indexes[axis];
  return rank;
}
