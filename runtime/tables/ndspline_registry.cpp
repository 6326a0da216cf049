// Registry of the N-D splines: slots, allocation and release, and the flat
// index of a grid point.
#include <new>

#include "runtime/kernel/kernel.h"
#include "runtime/tables/ndspline.h"
#include "runtime/tables/ndspline_internal.h"

namespace tvk::tables::nd {
namespace {

// Keeps the splines in one vector whose index is the public handle, so a lookup is a range check
// followed by a test of inUse. Creation takes the lowest free slot or appends one, then sizes the
// arrays and resets the evaluation state. Release puts an empty record in the slot and leaves the
// vector's length alone, so other handles stay valid and the slot can be used again.
std::vector<SplineND> splines;
bool registered = false;

void FreeAllNDSplines(int, int) {
  for (SplineND &s : splines) ReleaseSpline(s);
  std::vector<SplineND>().swap(splines);
  // A spline created after this clean-up must install it again, so the flag goes back to false.
  registered = false;
}

}  // namespace

std::vector<SplineND> &Registry() { return splines; }

SplineND *Find(int handle) {
  if (handle < 0 || handle >= static_cast<int>(splines.size())) return nullptr;
  SplineND &s = splines[static_cast<size_t>(handle)];
  return s.inUse ? &s : nullptr;
}

// Sizes 3, 4, 2 give strides 1, 3, 12 and patch strides 1, 4, 16. A size of zero or less counts as
// 1 so that the later strides do not become 0.
void ComputeStrides(SplineND &s) {
  int stride = 1;
  for (int i = 0; i < s.N; ++i) {
    s.strides[i] = stride;
    stride *= s.sizes[i] > 0 ? s.sizes[i] : 1;
    s.patchStrides[i] = 1 << (2 * i);
  }
}

void ReleaseSpline(SplineND &s) { s = SplineND{}; }

int CreateSplineSpace(int N, const int *sizes) {
  size_t slot = 0;
  while (slot < splines.size() && splines[slot].inUse) ++slot;
  try {
    if (slot == splines.size()) {
      if (!registered) {
        TvkInstallAtEnd(FreeAllNDSplines, 0);
        registered = true;
      }
      splines.emplace_back();
    }
    SplineND &s = splines[slot];
    s = SplineND{};
    s.handle = static_cast<int>(slot);
    s.n = N;
    s.N = N;
    s.sizes.assign(sizes, sizes + N);
    size_t total = 1;
    s.axes.resize(static_cast<size_t>(N));
    for (int i = 0; i < N; ++i) {
      const int size = sizes[i] > 0 ? sizes[i] : 0;
      s.axes[static_cast<size_t>(i)].resize(static_cast<size_t>(size));
      total *= static_cast<size_t>(size);
    }
    s.values.resize(total);
    s.indicators.assign(2 * static_cast<size_t>(N), 1);
    s.order.resize(static_cast<size_t>(N));
    s.inverse.resize(static_cast<size_t>(N));
    for (int i = 0; i < N; ++i) s.order[i] = s.inverse[i] = i;
    s.strides.resize(static_cast<size_t>(N));
    s.patchStrides.resize(static_cast<size_t>(N));
    ComputeStrides(s);
    s.remembered.assign(2 * static_cast<size_t>(N), kNothingRemembered);
    s.timeFlags.assign(static_cast<size_t>(N), 0);
    s.extrapStates.assign(static_cast<size_t>(N), 0);
    s.work.assign(size_t(1) << N, 0.0);
    s.intervals.assign(static_cast<size_t>(N), -1);
    s.working.assign(static_cast<size_t>(N), 0.0);
    s.inUse = true;
  } catch (const std::bad_alloc &) {
    // When emplace_back itself failed, slot still equals the vector's size and there is no record
    // to release.
    if (slot < splines.size()) ReleaseSpline(splines[slot]);
    MemoryError("CreateSplineSpace");
  }
  return static_cast<int>(slot);
}

}  // namespace tvk::tables::nd

extern "C" int getndrank_(const int *indexes, const int *sizes, int numAxes) {
  if (numAxes <= 0) return 0;
  int rank = indexes[numAxes - 1];
  // Horner's scheme from the last axis down: sizes 3, 4 with indexes 2, 1 give 1 * 3 + 2 = 5. The
  // size of the last axis is never read.
  for (int axis = numAxes - 2; axis >= 0; --axis) rank = rank * sizes[axis] + indexes[axis];
  return rank;
}

extern "C" int splfree_(int *h) {
  using namespace tvk::tables::nd;
  std::vector<SplineND> &all = Registry();
  if (*h < 0 || *h >= static_cast<int>(all.size())) {
    tvkfprintf(stderr, "\n\nCall to splfree with invalid index %d\n", *h);
    return 0;
  }
  SplineND &s = all[static_cast<size_t>(*h)];
  if (!s.inUse) {
    tvkfprintf(stderr, "\n\nThe spline %d seems to be freed.\n", *h);
    return 0;
  }
  ReleaseSpline(s);
  return 1;
}
