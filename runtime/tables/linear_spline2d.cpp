// 2-D linear splines: bilinear inside each cell, an out-of-range indicator at
// each of the four ends, discontinuity reporting and first derivatives.
#include "runtime/tables/linear_spline2d.h"

#include <cmath>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "runtime/tables/linear_spline.h"
#include "runtime/tables/spline_registry.h"

namespace tvk::tables {
namespace {

// Evaluates surfaces given on a rectangular grid, with their x and y derivatives, through integer
// handles. lsplini2_ checks the axes, reorders the grid to increasing knots and registers it. An
// evaluation goes through Locate, which wraps cyclic coordinates and picks or holds a cell, and
// Value then applies the end indicators and interpolates. The derivatives difference two surface
// values taken at neighbouring knots. No grid point is dropped, so single values can be replaced
// later.
constexpr int kNoInterval = -2;

struct LinearSpline2d {
  int nx = 0, ny = 0;
  std::vector<double> x, y;
  std::vector<double> z;  // z[i * ny + j]: value at (x[i], y[j])
  double xperiod = 0.0, yperiod = 0.0;
  int xleft = 1, xright = 1, yleft = 1, yright = 1;
  int memX = kNoInterval, memY = kNoInterval;    // value function
  // Shared by the x and y derivative calls, and kept apart from the value calls so that neither
  // moves the other's cell.
  int memDX = kNoInterval, memDY = kNoInterval;  // derivative functions
  double Z(int i, int j) const { return z[static_cast<std::size_t>(i) * ny + j]; }
};

using Registry = tvk::tables::SplineRegistry<LinearSpline2d>;
std::vector<LinearSpline2d> &lsplines = Registry::records;

// The text is a format that must take exactly one int, the handle.
LinearSpline2d &Checked(const char *first, int handle) {
  if (!Registry::Valid(handle)) {
    tvkfprintf(stderr, first, handle);
    tvkfprintf(stderr, "Terminating program.\n\n");
    TvkExit(1);
  }
  return lsplines[handle];
}

// Cell and wrapped coordinates of a point; the remembered intervals are
// used and updated when disc is 1.
struct Located {
  double xx, yy;
  int m, o;
};

Located Locate(const LinearSpline2d &s, double x, double y, int disc, int &memX, int &memY) {
  Located p{x, y, 0, 0};
  int nx = s.nx, ny = s.ny;
  double *xs = const_cast<double *>(s.x.data());
  double *ys = const_cast<double *>(s.y.data());
  if (s.xleft == 3) p.xx = cyclicx_(&p.xx, xs, &nx);
  if (s.yleft == 3) p.yy = cyclicx_(&p.yy, ys, &ny);
  // The raw index is kept here, from -1 below the first knot to n - 1 from the last one on; end
  // indicators are applied later in Resolve. Crossing an extrapolated end therefore still counts
  // as a cell change.
  p.m = getint_(&p.xx, xs, &nx);
  p.o = getint_(&p.yy, ys, &ny);
  // Without discontinuity handling the remembered cell is neither read nor written.
  if (disc != 1) return p;
  // Testing memX alone is enough, since both memories are set together.
  if (getofg_() == 0 || memX == kNoInterval) {
    memX = p.m;
    memY = p.o;
    return p;
  }
  int request = 1;
  if (p.m != memX) {
    disloc_(&request);
    // Undoes the wrap for the held cell. With many cells over 0 to 10, holding the last one while
    // xx becomes 0.2 gives 10.2, so the held cell is extended instead of jumping back.
    if (s.xleft == 3 && memX == nx - 2 && p.m == 0) p.xx += s.xperiod;  // wrapped forwards
    if (s.xleft == 3 && memX == 0 && p.m == nx - 2) p.xx -= s.xperiod;  // wrapped backwards
  }
  if (p.o != memY) {
    disloc_(&request);
    if (s.yleft == 3 && memY == ny - 2 && p.o == 0) p.yy += s.yperiod;
    if (s.yleft == 3 && memY == 0 && p.o == ny - 2) p.yy -= s.yperiod;
  }
  // Replaced only now, because the seam tests above compare the new cell with the remembered one.
  p.m = memX;
  p.o = memY;
  return p;
}

// Resolves one axis: a cell index (extrapolated when outside) or a held knot.
struct Axis {
  bool onCell;
  int index;
};
// With n = 5 and m = 4 the point is at or past the last knot: indicator 1 selects cell 3 for
// extrapolation, any other value holds knot 4.
Axis Resolve(int m, int n, int left, int right) {
  if (m >= 0 && m <= n - 2) return {true, m};
  if (m < 0) return left == 1 ? Axis{true, 0} : Axis{false, 0};
  return right == 1 ? Axis{true, n - 2} : Axis{false, n - 1};
}

double Value(const LinearSpline2d &s, const Located &p) {
  const Axis ax = Resolve(p.m, s.nx, s.xleft, s.xright);
  const Axis ay = Resolve(p.o, s.ny, s.yleft, s.yright);
  const double xx = p.xx, yy = p.yy;
  if (ax.onCell && ay.onCell) {
    const int i = ax.index, j = ay.index;
    // Interpolates along y at knot k; the two results are then blended along x. With corner values
    // 0 and 2 at x[i], 4 and 6 at x[i + 1], the middle of the cell gives A(i) = 1, A(i + 1) = 5
    // and a result of 3.
    auto A = [&](int k) {
      return ((s.y[j + 1] - yy) * s.Z(k, j) + (yy - s.y[j]) * s.Z(k, j + 1)) /
             (s.y[j + 1] - s.y[j]);
    };
    return ((s.x[i + 1] - xx) * A(i) + (xx - s.x[i]) * A(i + 1)) / (s.x[i + 1] - s.x[i]);
  }
  // Beyond a held x end only the y direction varies, along the edge row.
  if (ay.onCell) {
    const int a = ax.index, j = ay.index;
    return ((s.y[j + 1] - yy) * s.Z(a, j) + (yy - s.y[j]) * s.Z(a, j + 1)) / (s.y[j + 1] - s.y[j]);
  }
  if (ax.onCell) {
    const int i = ax.index, b = ay.index;
    return ((s.x[i + 1] - xx) * s.Z(i, b) + (xx - s.x[i]) * s.Z(i + 1, b)) / (s.x[i + 1] - s.x[i]);
  }
  return s.Z(ax.index, ay.index);
}

// Value at (x, y) without discontinuity handling.
double Plain(const LinearSpline2d &s, double x, double y) {
  // Fresh memories with disc 0 mean the lookup neither reports events nor touches the cells held
  // by the spline.
  int unusedX = kNoInterval, unusedY = kNoInterval;
  return Value(s, Locate(s, x, y, 0, unusedX, unusedY));
}

bool StrictlyMonotonic(const char *axis, double *v, int n, int *ascending) {
  int where = 0;
  if (CheckMonotonicity(v, n, ascending, &where)) return true;
  tvkfprintf(stderr, "\n\nFor 2D linear splines the %s-values", axis);
  tvkfprintf(stderr,
             " must be strictly monotonic (see items %d and %d which values are %g and %g).\n\n",
             where + 1, where + 2, v[where], v[where + 1]);
  return false;
}

}  // namespace
}  // namespace tvk::tables

using namespace tvk::tables;

extern "C" {

int lsplini2_(int *nxp, int *nyp, double *x, double *y, double *z, int *xleft, int *xright,
              int *yleft, int *yright) {
  const int nx = *nxp, ny = *nyp;
  if (nx <= 1 || ny <= 1) {
    tvkfprintf(stderr, "\n\nFor 2D linear splines there must be");
    tvkfprintf(stderr, " at least 2 data points in each direction.\n\n");
    return -1;
  }
  int xasc = 1, yasc = 1;
  if (!StrictlyMonotonic("x", x, nx, &xasc) || !StrictlyMonotonic("y", y, ny, &yasc)) return -1;
  if (*xleft < 1 || *xleft > 3 || *yleft < 1 || *yleft > 3) {
    tvkfprintf(stderr, "\n\nFor 2D linear splines the left-hand data");
    tvkfprintf(stderr, " out of range indicator must be 1 or 3.\n\n");
    return -1;
  }
  if (*xright < 1 || *xright > 3 || *yright < 1 || *yright > 3) {
    tvkfprintf(stderr, "\n\nFor 2D linear splines the right-hand data");
    tvkfprintf(stderr, " out of range indicator must be 1 or 3.\n\n");
    return -1;
  }
  // The caller's array runs fastest along x, while the stored one runs fastest along y.
  auto at = [&](int i, int j) { return z[i + static_cast<std::size_t>(nx) * j]; };
  if (*xleft == 3)
    for (int j = 0; j < ny; ++j)
      if (!(at(nx - 1, j) == at(0, j))) {
        tvkfprintf(stderr, "\n\nFor cyclic 2D linear splines, the first and");
        tvkfprintf(stderr, " the last x1 values must be the same\n");
        tvkfprintf(stderr, "Check the %d column of z values\n", j + 1);
        return -1;
      }
  if (*yleft == 3)
    for (int i = 0; i < nx; ++i)
      if (!(at(i, ny - 1) == at(i, 0))) {
        tvkfprintf(stderr, "\n\nFor cyclic 2D linear splines, the first and");
        tvkfprintf(stderr, " the last x2 values must be the same\n");
        tvkfprintf(stderr, "Check the %d row of z values\n", i + 1);
        return -1;
      }
  LinearSpline2d s;
  try {
    s.nx = nx;
    s.ny = ny;
    s.x.resize(nx);
    s.y.resize(ny);
    s.z.resize(static_cast<std::size_t>(nx) * ny);
    // A decreasing axis is reversed: {3, 2, 1} is stored as {1, 2, 3}, with index 0 taken from
    // position 2. The z values below must use the same index mapping to stay with their knots.
    for (int i = 0; i < nx; ++i) s.x[i] = x[xasc ? i : nx - 1 - i];
    for (int j = 0; j < ny; ++j) s.y[j] = y[yasc ? j : ny - 1 - j];
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j)
        s.z[static_cast<std::size_t>(i) * ny + j] =
            at(xasc ? i : nx - 1 - i, yasc ? j : ny - 1 - j);
    s.xperiod = std::fabs(x[0] - x[nx - 1]);
    s.yperiod = std::fabs(y[0] - y[ny - 1]);
    s.xleft = *xleft;
    s.xright = *xright;
    s.yleft = *yleft;
    s.yright = *yright;
  } catch (const std::bad_alloc &) {
    MemoryError("CreateLinearSplineSpace2d");
  }
  return Registry::Add(std::move(s), "CreateLinearSplineSpace2d");
}

double getlspl2_(int *handle, double *x, double *y, int *disc) {
  LinearSpline2d &s = Checked("\n\nCall to getlspl2_ with invalid index %d\n", *handle);
  return Value(s, Locate(s, *x, *y, *disc, s.memX, s.memY));
}

double getlspdx_(int *handle, double *x, double *y, int *disc) {
  LinearSpline2d &s = Checked("\n\nCall to getlspdx_ with invalid index %d\n", *handle);
  const Located p = Locate(s, *x, *y, *disc, s.memDX, s.memDY);
  const int m = p.m, nx = s.nx;
  // Values at the two knots around the point, at its y. On a cyclic x axis the last knot wraps to
  // the first, whose values were required to match at creation.
  auto V = [&](int k) { return Plain(s, s.x[k], p.yy); };
  // A held end is flat, so its derivative is 0; otherwise the slope of the first cell applies.
  if (m <= -1) return s.xleft == 2 ? 0.0 : (V(1) - V(0)) / (s.x[1] - s.x[0]);
  if (m >= nx - 1)
    return s.xright == 2 ? 0.0 : (V(nx - 1) - V(nx - 2)) / (s.x[nx - 1] - s.x[nx - 2]);
  // Constant along x within a cell and changing in steps at the knots, which is why the derivative
  // calls hold cells too.
  return (V(m + 1) - V(m)) / (s.x[m + 1] - s.x[m]);
}

double getlspdy_(int *handle, double *x, double *y, int *disc) {
  LinearSpline2d &s = Checked("\n\nCall to getlsp2d_ with invalid index %d\n", *handle);
  const Located p = Locate(s, *x, *y, *disc, s.memDX, s.memDY);
  const int o = p.o, ny = s.ny;
  // The same scheme along the other axis: x stays fixed and the two y knots around the point are
  // differenced.
  auto V = [&](int k) { return Plain(s, p.xx, s.y[k]); };
  if (o <= -1) return s.yleft == 2 ? 0.0 : (V(1) - V(0)) / (s.y[1] - s.y[0]);
  if (o >= ny - 1)
    return s.yright == 2 ? 0.0 : (V(ny - 1) - V(ny - 2)) / (s.y[ny - 1] - s.y[ny - 2]);
  return (V(o + 1) - V(o)) / (s.y[o + 1] - s.y[o]);
}

// Indices count from 0 in the stored, increasing order, so for an axis passed in decreasing order
// they run opposite to the caller's arrays. Both arrive by value, unlike the handle.
void setlspl2point_(int *handle, int i, int j, double value) {
  LinearSpline2d &s = Checked("\n\nCall to setlspl2point_ with invalid index %d\n", *handle);
  if (i < 0 || i >= s.nx || j < 0 || j >= s.ny) {
    tvkfprintf(stderr,
               "\n\nCall to setlspl2point_ with invalid point (%d, %d) of a %d by %d grid\n", i, j,
               s.nx, s.ny);
    tvkfprintf(stderr, "Terminating program.\n\n");
    TvkExit(1);
  }
  // No derived table depends on z, so the next evaluation already sees the change. On a cyclic
  // axis the matching value on the opposite edge needs its own call to keep the two equal.
  s.z[static_cast<std::size_t>(i) * s.ny + j] = value;
}

}  // extern "C"
