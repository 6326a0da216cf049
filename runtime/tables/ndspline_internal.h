// The N-D spline record and what the registry, the cubic construction, the
// evaluators and the public functions share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SparseMatrix;

namespace tvk::tables::nd {

constexpr int kMaxAxes = 8;
constexpr int kMaxCubicAxes = 5;
constexpr int kMaxHessian = kMaxAxes * (kMaxAxes + 1) / 2;
constexpr int kNothingRemembered = -2;

enum Kind { kConstant = 0, kLinear = 1, kCubic = 2 };

// Query codes of the evaluators.
enum Query { kIntegral = -1, kValue = 0, kFirst = 1, kSecond = 2, kGradient = 3, kHessian = 4 };

// One spline. Position i of the per-axis arrays is internal axis i for
// i < n; positions n..N-1 hold the dropped single-point axes. Every array
// used by an evaluation is sized at creation, so that evaluation never
// allocates (except the integral table, once).
struct SplineND {
  bool inUse = false;  // false: a free slot (never used or released)
  int handle = -1;
  int kind = kLinear;
  int n = 0;                              // internal dimension
  int N = 0;                              // given dimension
  std::vector<int> sizes;                 // N
  std::vector<std::vector<double>> axes;  // N, each strictly increasing
  std::vector<double> values;             // product of the sizes, axis 0 fastest
  std::vector<int> indicators;            // 2N, (lower, upper) per axis
  std::vector<int> order;                 // N: given axis held by each internal position
  std::vector<int> inverse;               // N: internal position of each given axis
  std::vector<int> strides;               // N
  std::vector<int> patchStrides;          // N, 4^i
  int disc = 0;
  std::vector<int> remembered;    // 2N: intervals, then period counters
  std::vector<int> timeFlags;     // N
  std::vector<int> extrapStates;  // N
  std::vector<double> work;       // 2^N, the corner values of a cell
  std::vector<int> intervals;     // N
  std::vector<double> working;    // N, working abscissae
  std::vector<double> integrals;  // s0 once computed (one-axis constant and linear)
  bool integralsValid = false;
  std::vector<double> secondDerivs;  // cubic with one internal axis: M per point
  std::vector<double> coeffs;        // cubic with 2..5 internal axes: 4^n per grid point
  std::vector<int> extModes;         // 2N, cubic only

  bool Cyclic(int axis) const { return indicators[2 * axis] == 3 && sizes[axis] >= 2; }
};

// The registry. Records move when it grows: hold a reference only while no
// spline is created.
std::vector<SplineND> &Registry();
// The record of a valid handle in use, else null (no message).
SplineND *Find(int handle);
// A slot for a spline of N given axes with these sizes; its arrays are sized
// and reset (order identity, intervals -1, remembered -2, ...). Returns the
// handle; the slot is in use. Allocation failure: MemoryError.
int CreateSplineSpace(int N, const int *sizes);
// Releases every array of a slot and frees it.
void ReleaseSpline(SplineND &s);
// Recomputes strides (and patch strides) from the sizes.
void ComputeStrides(SplineND &s);

// Calls fn(flat index of the first point) for every grid line along `axis`
// of the first `count` axes (the internal ones, or all N before the
// reduction), axis 0 fastest; with plane >= 0 only the lines on the two
// boundary planes of that axis.
template <class F>
void ForEachLine(const SplineND &s, int count, int axis, int plane, F &&fn) {
  int idx[kMaxAxes] = {};
  for (;;) {
    size_t base = 0;
    for (int k = 0; k < count; ++k)
      base += static_cast<size_t>(idx[k]) * static_cast<size_t>(s.strides[k]);
    fn(base);
    int k = 0;
    for (; k < count; ++k) {
      if (k == axis) continue;
      if (k == plane) {
        if (idx[k] == 0) {
          idx[k] = s.sizes[k] - 1;
          break;
        }
        idx[k] = 0;
        continue;
      }
      if (++idx[k] < s.sizes[k]) break;
      idx[k] = 0;
    }
    if (k == count) return;
  }
}

// Cubic construction (one internal axis: second derivatives; two to five:
// patch coefficients). endSlopes: the caller's 2N slopes in given order.
// Returns false when the storage cannot be allocated.
bool BuildCubic(SplineND &s, const double *endSlopes);
// Transform matrix of dimension 2..5 (shared, built once).
const SparseMatrix *TransformMatrix(int n);
// Number of cross derivatives of order k of n axes: C(n, k), 0 when k > n.
int NumCrossDerivatives(int n, int k);

// Wraps and locates every internal axis, then the discontinuity locking.
void HandleNDInterval(SplineND &s, const double *x, double *wrapped);
void HandleNDDisc(SplineND &s);

// Evaluators: x in given order (N entries), dirs internal positions (the
// front end has mapped and checked them); gradient and Hessian over the
// internal axes into out.
double CubicSplineEval(SplineND &s, const double *x, int query, const int *dirs, double *out);
double LinearSplineEval(SplineND &s, const double *x, int query, const int *dirs, double *out);

// Cell arithmetic of a cubic patch (axes 1-based, block = 4^(n-1)).
double EvalNcubic(const double *t, const double *h, const double *c, int n, int block);
double EvalNcubicDerivative(const double *t, const double *h, const double *c, int n, int block,
                            int axis);
double EvalNcubicSecondDerivative(const double *t, const double *h, const double *c, int n,
                                  int block, int a, int b);

// Offset of element (i, j), i <= j, of a packed upper triangle of size N.
inline int halfsizeoffset(int i, int j, int N) { return i * N - i * (i + 1) / 2 + j; }

}  // namespace tvk::tables::nd

extern "C" {
// The transform matrices of dimension 2..5 in new containers (the caller
// releases them with FreeSparseMatrix).
SparseMatrix *get_DA2_matrix(void);
SparseMatrix *get_DA3_matrix(void);
SparseMatrix *get_DA4_matrix(void);
SparseMatrix *get_DA5_matrix(void);
}
