// Rank of an N-dimensional index in a table stored with the first axis
// fastest.
#pragma once

extern "C" {
int getndrank_(const int *indexes, const int *sizes, int numAxes);
}
