// The Baumgarte term of the planar joints and a small toolkit of dense
// matrix and vector operations on column-major arrays (element (i, j) of an
// m x n matrix at index i + m j). Every argument is passed by address.
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "libraries/planar/baumgarte.h"
#include "libraries/planar/planar.h"
#include "runtime/solvers/blas1.h"
#include "runtime/solvers/dense_lu.h"
#include "runtime/tables/other_readers.h"

namespace {

// Work arrays of matinv_ and mattranspose_: they grow with the largest size
// asked for and are kept, so that repeated calls of one size allocate
// nothing.
struct InverseWork {
  std::vector<double> matrix;
  std::vector<int> pivots;
  // Largest matrix order n, not the element count, for which both vectors have been sized: order 4
  // needs 16 matrix elements and 4 pivots.
  int capacity = 0;
};
// One instance serves each call of matinv_, so calls must not overlap in time.
InverseWork &Inverse() {
  static InverseWork work;
  return work;
}
std::vector<double> &TransposeWork() {
  static std::vector<double> work;
  return work;
}

// The product is formed in size_t so that it cannot overflow int; a zero or negative dimension
// counts as an empty matrix.
size_t Count(const int *m, const int *n) { return *m > 0 && *n > 0 ? size_t(*m) * size_t(*n) : 0; }

// c[i] = op(a[i], b[i]) over count elements: first the leading (count mod 5)
// elements, then groups of five.
template <typename Op>
void ElementWise(const double *a, const double *b, size_t count, double *c, Op op) {
  // With count = 12, lead is 2 and the groups start at 2 and 7. What remains after lead is a
  // multiple of five, so the last group ends exactly at count. Each element is read before the
  // same index is written, so c may be a or b itself.
  const size_t lead = count % 5;
  for (size_t i = 0; i < lead; ++i) c[i] = op(a[i], b[i]);
  for (size_t i = lead; i < count; i += 5) {
    c[i] = op(a[i], b[i]);
    c[i + 1] = op(a[i + 1], b[i + 1]);
    c[i + 2] = op(a[i + 2], b[i + 2]);
    c[i + 3] = op(a[i + 3], b[i + 3]);
    c[i + 4] = op(a[i + 4], b[i + 4]);
  }
}

}  // namespace

extern "C" void BaumgardeStab_(double *alpha, double *beta, double *positionError,
                               double *velocityError, double *accelerationError, double *result) {
  *result =
      tvk::planar::BaumgarteTerm(*alpha, *beta, *positionError, *velocityError, *accelerationError);
}

extern "C" void printmat_(double *a, int *m, int *n) {
  tvkfprintf(stdout, "\t------\n");
  for (int i = 0; i < *m; ++i) {
    for (int j = 0; j < *n; ++j) tvkfprintf(stdout, "\t%lf ", a[i + *m * j]);
    tvkfprintf(stdout, "\n");
  }
}

extern "C" void printsqmat_(double *a, int *n) { printmat_(a, n, n); }

// Adds the product of a (m x k) and b (k x p) to what c (m x p) already holds. c must not overlap
// a or b, since it is written while both are still being read.
extern "C" void matamul_(double *a, double *b, double *c, int *m, int *k, int *p) {
  for (int i = 0; i < *m; ++i)
    for (int j = 0; j < *p; ++j) {
      double sum = 0.0;
      for (int l = 0; l < *k; ++l) sum += a[i + *m * l] * b[l + *k * j];
      c[i + *m * j] += sum;
    }
}

extern "C" void matmul_(double *a, double *b, double *c, int *m, int *k, int *p) {
  const size_t count = Count(m, p);
  // matamul_ accumulates into c, so c has to start from zero here.
  for (size_t i = 0; i < count; ++i) c[i] = 0.0;
  matamul_(a, b, c, m, k, p);
}

extern "C" void matvect_(double *a, double *x, double *y, int *m, int *n) {
  for (int i = 0; i < *m; ++i) {
    double sum = 0.0;
    for (int j = 0; j < *n; ++j) sum += a[i + *m * j] * x[j];
    y[i] = sum;
  }
}

// Here x has m elements and y has n, the reverse of matvect_. y must not share storage with x,
// which is read again for each column.
extern "C" void mattransvect_(double *a, double *x, double *y, int *m, int *n) {
  for (int j = 0; j < *n; ++j) {
    double sum = 0.0;
    for (int i = 0; i < *m; ++i) sum += a[i + *m * j] * x[i];
    y[j] = sum;
  }
}

extern "C" void crossproduct_(double *a, double *b, double *c) {
  // All three components are computed before the first store, so c may be the same array as a or
  // b.
  const double c0 = a[1] * b[2] - a[2] * b[1];
  const double c1 = a[2] * b[0] - a[0] * b[2];
  const double c2 = a[0] * b[1] - a[1] * b[0];
  c[0] = c0;
  c[1] = c1;
  c[2] = c2;
}

extern "C" double vectnorm_(double *x, int *n) {
  double sum = 0.0;
  for (int i = 0; i < *n; ++i) sum += x[i] * x[i];
  return sum == 0.0 ? 0.0 : std::sqrt(sum);
}

extern "C" void normalvect_(double *a, double *b, double *c) {
  crossproduct_(a, b, c);
  int three = 3;
  const double norm = vectnorm_(c, &three);
  // Parallel or zero vectors give a zero cross product; c then stays zero instead of being divided
  // by zero.
  if (norm > 0.0)
    for (int i = 0; i < 3; ++i) c[i] /= norm;
}

// Inverts a by factoring a copy and solving for one unit vector per column of b. Returns 0 on
// success or for an empty matrix, -1 if memory runs out, and otherwise the nonzero info of dgefa,
// with b left all zero.
extern "C" int matinv_(double *a, int *n, double *b) {
  InverseWork &work = Inverse();
  const int size = *n > 0 ? *n : 0;
  if (size > work.capacity) {
    try {
      work.pivots.resize(size_t(size));
      work.matrix.resize(size_t(size) * size_t(size));
    } catch (const std::bad_alloc &) {
      tvkfprintf(stderr, "Memory allocation failure in matinv.\n");
      return -1;
    }
    // Set only after both resizes succeed, so a call after a failed allocation tries to grow
    // again.
    work.capacity = size;
  }
  const size_t count = size_t(size) * size_t(size);
  for (size_t i = 0; i < count; ++i) {
    // a is saved before b is cleared at the same index, so a itself is not changed by the
    // factorization and b may be the same array as a.
    work.matrix[i] = a[i];
    b[i] = 0.0;
  }
  if (size == 0) return 0;
  int info = 0;
  dgefa(work.matrix.data(), &size, work.pivots.data(), &info);
  if (info != 0) return info;
  for (int j = 0; j < size; ++j) {
    double *column = b + size_t(size) * size_t(j);
    // Column j of b becomes the unit vector e_j, which dgesl replaces with the solution, column j
    // of the inverse.
    column[j] = 1.0;
    dgesl(work.matrix.data(), &size, work.pivots.data(), column);
  }
  return 0;
}

extern "C" void matsum_(double *a, double *b, int *m, int *n, double *c) {
  ElementWise(a, b, Count(m, n), c, [](double x, double y) { return x + y; });
}

extern "C" void matsub_(double *a, double *b, int *m, int *n, double *c) {
  ElementWise(a, b, Count(m, n), c, [](double x, double y) { return x - y; });
}

// Computes c = a + alpha b. In the general branch c may be a but not b, because copying a into c
// would destroy b before daxpy_ reads it.
extern "C" void matasum_(double *a, double *b, double *alpha, int *m, int *n, double *c) {
  if (*alpha == 1.0) {
    matsum_(a, b, m, n, c);
  } else if (*alpha == -1.0) {
    matsub_(a, b, m, n, c);
  } else {
    const size_t count = Count(m, n);
    for (size_t i = 0; i < count; ++i) c[i] = a[i];
    const int length = int(count);
    const int one = 1;
    daxpy_(&length, alpha, b, &one, c, &one);
  }
}

// m and n are inputs, the dimensions the caller expects. Returns 1 when the file matches them; on
// 0, a is left untouched.
extern "C" int matread_(const char *fileName, int *m, int *n, double *a) {
  int rows = 0;
  int columns = 0;
  double *data = nullptr;
  if (rtablexy_(fileName, &rows, &columns, &data, " ;,|", nullptr) != 1) {
    tvkfprintf(stderr, "\nError while reading matrix file '%s'.\n", fileName);
    std::free(data);
    return 0;
  }
  if (rows != *m)
    tvkfprintf(stderr, "\nWrong number of rows (%d instead of %d) in file '%s'.\n", rows, *m,
               fileName);
  // Tested independently of the rows, so a file wrong in both dimensions gets both messages.
  if (columns != *n)
    tvkfprintf(stderr, "\nWrong number of columns (%d instead of %d) in file '%s'.\n", columns, *n,
               fileName);
  const bool sizesMatch = rows == *m && columns == *n;
  if (sizesMatch) {
    const size_t count = Count(&rows, &columns);
    for (size_t i = 0; i < count; ++i) a[i] = data[i];
  }
  std::free(data);
  return sizesMatch ? 1 : 0;
}

// Transposes a in place through the work array. The result is n x m, but m and n are not swapped
// here, so the caller must index it with n rows.
extern "C" int mattranspose_(double *a, int *m, int *n) {
  if (*m < 1 || *n < 1) return 0;
  const size_t count = Count(m, n);
  std::vector<double> &work = TransposeWork();
  // The array never shrinks and may be longer than count; only its first count elements are used.
  if (work.size() < count) {
    try {
      work.resize(count);
    } catch (const std::bad_alloc &) {
      MemoryError("mattranspose");
    }
  }
  // For a 2 x 3 matrix, element (0, 1) moves from index 2 to index 1.
  for (int i = 0; i < *m; ++i)
    for (int j = 0; j < *n; ++j) work[size_t(j) + size_t(*n) * size_t(i)] = a[i + *m * j];
  for (size_t i = 0; i < count; ++i) a[i] = work[i];
  return 1;
}

// Writes straight into b without a work array, so b must not overlap a. Returns 0 and leaves b
// alone if a dimension is below 1.
extern "C" int mattransposecpy_(double *a, int *m, int *n, double *b) {
  if (*m < 1 || *n < 1) return 0;
  for (int i = 0; i < *m; ++i)
    for (int j = 0; j < *n; ++j) b[j + *n * i] = a[i + *m * j];
  return 1;
}

extern "C" int containzero_(double *x, int *n) {
  // The comparison is exact: negative zero counts as zero, tiny values do not, and an empty array
  // gives 0.
  for (int i = 0; i < *n; ++i)
    if (x[i] == 0.0) return 1;
  return 0;
}

extern "C" void arraymult_(double *a, double *b, int *n, double *c) {
  // A negative n is clamped before the conversion, which would otherwise turn it into a huge
  // count.
  ElementWise(a, b, size_t(*n > 0 ? *n : 0), c, [](double x, double y) { return x * y; });
}

// A zero in b yields an infinity or NaN in c; containzero_ can test b beforehand.
extern "C" void arraydiv_(double *a, double *b, int *n, double *c) {
  ElementWise(a, b, size_t(*n > 0 ? *n : 0), c, [](double x, double y) { return x / y; });
}
