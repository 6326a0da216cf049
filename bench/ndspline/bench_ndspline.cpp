// Benchmark: the time of one evaluation of N-D splines (multilinear with 1
// to 8 axes, cubic with 1 to 5 axes; value, first derivative, gradient) and
// of expression objects (an expression and a table file behind streval_ and
// strevalv_), and the heap allocations made by evaluations, which must be
// none: these run inside every residual evaluation of a model. Exit status
// 1 when an evaluation allocated.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "runtime/kernel/kernel.h"
#include "runtime/parameters/expression_objects.h"
#include "runtime/tables/ndspline.h"

#include "bench/common/alloc_counter.h"
#include "bench/common/model_text.h"

namespace {

// pointers holds the address of each inner axis buffer. Moving a Table keeps those buffers and so
// the pointers; a copy's pointers would still refer to the source's axes and dangle once it is
// gone.
struct Table {
  std::vector<int> sizes;
  std::vector<std::vector<double>> axes;
  std::vector<double> values;
  std::vector<double *> pointers;
};

// Builds a full grid of points^dim values. The breakpoints rise strictly with growing gaps, so a
// cell cannot be found by a division: with k = 0 and 4 points they are 0, 1.1, 2.4, 3.9.
Table MakeTable(int dim, int points) {
  Table t;
  size_t total = 1;
  for (int k = 0; k < dim; ++k) {
    t.sizes.push_back(points);
    std::vector<double> axis;
    for (int i = 0; i < points; ++i) axis.push_back(i + 0.1 * i * i + k);
    t.axes.push_back(axis);
    total *= size_t(points);
  }
  // push_back stored a copy of axis, so the addresses have to come from t.axes and not from the
  // loop's local vector.
  for (auto &a : t.axes) t.pointers.push_back(a.data());
  t.values.resize(total);
  for (size_t i = 0; i < total; ++i)
    t.values[i] = std::sin(0.37 * double(i)) + 0.01 * double(i % 17);
  return t;
}

// nanoseconds is the mean per evaluation, while allocations is the total over the whole timed
// loop, so even a single allocation shows.
struct Measure {
  double nanoseconds;
  long allocations;
};

// Runs f over a path of points that crosses cells, as an integration does
// (the points are computed beforehand).
Measure Run(int dim, const Table &t, int evaluations, const std::function<void(double *)> &f) {
  const int pathLength = 4096;
  std::vector<double> path(size_t(pathLength) * size_t(dim));
  for (int i = 0; i < pathLength; ++i) {
    for (int k = 0; k < dim; ++k) {
      const std::vector<double> &a = t.axes[size_t(k)];
      // s stays within 0.05 .. 0.95, which keeps each coordinate inside its axis. The whole-number
      // frequency k + 1 closes the path, so wrapping from point 4095 to point 0 is no larger a
      // jump than other steps.
      const double s = 0.5 + 0.45 * std::sin(2 * M_PI * i / pathLength * (k + 1) + k);
      // Points are stored one after another, dim coordinates each, so f receives a pointer to one
      // contiguous point.
      path[size_t(i) * size_t(dim) + size_t(k)] = a.front() + s * (a.back() - a.front());
    }
  }
  f(path.data());  // first evaluation: searches from scratch
  // Read after the path is built and the first evaluation is done, so the allocations of neither
  // are counted.
  const long before = g_allocs;
  const auto start = std::chrono::steady_clock::now();
  // Starts at 1 because point 0 was used by the untimed call. The time includes the std::function
  // call, the same for every kind measured.
  for (int i = 1; i <= evaluations; ++i) f(path.data() + size_t(i % pathLength) * size_t(dim));
  const auto stop = std::chrono::steady_clock::now();
  return {std::chrono::duration<double, std::nano>(stop - start).count() / evaluations,
          g_allocs - before};
}

}  // namespace

int main() {
  benchtext::ModelTextToStandardError();
  GlobalSystem *system = InitGlobalSystem(0, 0, 0, 0);
  SetGlobalSystem(system);
  long allocations = 0;
  // Volatile, so the compiler cannot drop evaluations whose results are otherwise unused.
  volatile double sink = 0.0;
  std::printf("%-8s %4s %7s %12s %12s %12s %7s\n", "kind", "axes", "points", "value [ns]",
              "deriv [ns]", "grad [ns]", "allocs");
  for (int cubic = 0; cubic <= 1; ++cubic) {
    for (int dim = 1; dim <= (cubic ? 5 : 8); ++dim) {
      // Fewer points on many axes limit the grid: 6^4 = 1296 values, 4^8 = 65536, whereas 6^8
      // would be 1679616.
      const int points = dim <= 4 ? 6 : 4;
      Table t = MakeTable(dim, points);
      std::vector<int> indicators(2 * size_t(dim), 1), modes(2 * size_t(dim), 2);
      std::vector<double> slopes(2 * size_t(dim), 0.0);
      int disc = 1, h;
      if (cubic)
        h = splinitnd_(&dim, t.sizes.data(), t.pointers.data(), t.values.data(), indicators.data(),
                       slopes.data(), modes.data(), &disc);
      else
        h = lsplinitnd_(&dim, t.sizes.data(), t.pointers.data(), t.values.data(), indicators.data(),
                        &disc);
      if (h < 0) return 2;
      // The shorter count leaves the printed figures comparable, since Run divides by it.
      const int evaluations = cubic && dim >= 4 ? 20000 : 200000;
      double out = 0.0;
      std::vector<double> grad(static_cast<size_t>(dim));
      int dir = dim;
      const Measure value = Run(dim, t, evaluations, [&](double *x) {
        spleval_(&h, x, &out);
        sink = sink + out;
      });
      const Measure deriv = Run(dim, t, evaluations, [&](double *x) {
        splevald_(&h, &dir, x, &out);
        sink = sink + out;
      });
      const Measure gradient = Run(dim, t, evaluations, [&](double *x) {
        splevalalld_(&h, x, grad.data());
        sink = sink + grad[0];
      });
      const long a = value.allocations + deriv.allocations + gradient.allocations;
      allocations += a;
      // The points column shows the size of the whole grid, not the points per axis.
      std::printf("%-8s %4d %7zu %12.1f %12.1f %12.1f %7ld\n", cubic ? "cubic" : "linear", dim,
                  t.values.size(), value.nanoseconds, deriv.nanoseconds, gradient.nanoseconds, a);
    }
  }

  // Expression objects: an expression and a 2-D table read from a file.
  char pattern[] = "/tmp/bench_ndspline_XXXXXX";
  // mkdtemp replaces the X's in place, so pattern must be a writable array and afterwards holds
  // the directory's name.
  if (!mkdtemp(pattern)) return 2;
  const std::string file = std::string(pattern) + "/orifice.2d";
  // The temporary stream is closed at the end of this statement, so the text is on file before
  // strinit_ opens it. The sizes 4 and 3 are followed by the two axes and 3 rows of 4 values.
  std::ofstream(file) << "# Table format: 2D\n4 3\n0 1 2 4\n0 0.5 1\n"
                         "0 1 2 3\n0 1.5 2.5 4\n0 2 3 5\n";
  std::string expression = "a*b + sin(c)/(1 + a*a)";
  char na[] = "a", nb[] = "b", nc[] = "c";
  char *names[3] = {na, nb, nc};
  int three = 3, two = 2, minusOne = -1, linear = 2, off = 0;
  int boundary[4] = {1, 1, 1, 1}, modes[4] = {2, 2, 2, 2};
  double ends[4] = {0, 0, 0, 0};
  // The second argument tells the two uses apart: -1 goes with expression text, 0 with a file
  // name.
  int e =
      strinit_(expression.data(), &minusOne, names, &three, &linear, boundary, modes, ends, &off);
  std::string fileName = file;
  int dim = 0;
  int t = strinit_(fileName.data(), &dim, names, &two, &linear, boundary, modes, ends, &off);
  // Done before the handles are checked, so a failed set-up leaves nothing behind. The file goes
  // first because rmdir removes only an empty directory.
  std::remove(file.c_str());
  rmdir(pattern);
  if (e < 0 || t < 0) return 2;
  // Only the axes matter here, as the range of the path; the values are never looked up. Two
  // points per axis give a the range 0 .. 1.1, of which the path uses 0.055 .. 1.045.
  Table box = MakeTable(3, 2);
  double y = 0.0;
  int input = 1;
  const Measure exprValue = Run(3, box, 200000, [&](double *x) {
    streval_(&e, x, &y);
    sink = sink + y;
  });
  // strevalv_ takes one pointer per argument instead of an array, so the number of pointers must
  // match the names given to strinit_: three here, two for the table.
  const Measure exprPointers = Run(3, box, 200000, [&](double *x) {
    strevalv_(&e, &x[0], &x[1], &x[2], &y);
    sink = sink + y;
  });
  const Measure exprDeriv = Run(3, box, 200000, [&](double *x) {
    strevalvd_(&e, &input, &x[0], &x[1], &x[2], &y);
    sink = sink + y;
  });
  Table plane = MakeTable(2, 2);
  const Measure tableValue = Run(2, plane, 200000, [&](double *x) {
    streval_(&t, x, &y);
    sink = sink + y;
  });
  const Measure tablePointers = Run(2, plane, 200000, [&](double *x) {
    strevalv_(&t, &x[0], &x[1], &y);
    sink = sink + y;
  });
  std::printf("\n%-24s %12s %12s %12s %7s\n", "expression object", "streval [ns]", "strevalv [ns]",
              "strevalvd [ns]", "allocs");
  const long ea = exprValue.allocations + exprPointers.allocations + exprDeriv.allocations;
  const long ta = tableValue.allocations + tablePointers.allocations;
  std::printf("%-24s %12.1f %12.1f %12.1f %7ld\n", "expression, 3 arguments", exprValue.nanoseconds,
              exprPointers.nanoseconds, exprDeriv.nanoseconds, ea);
  std::printf("%-24s %12.1f %12.1f %12s %7ld\n", "2-D table, linear", tableValue.nanoseconds,
              tablePointers.nanoseconds, "-", ta);
  allocations += ea + ta;

  // The end-of-run calls come while the system record still exists.
  TvkCallAtEnd(0);
  DeleteGlobalSystem(system);
  std::printf("allocations during evaluations: %ld\n", allocations);
  return allocations == 0 ? 0 : 1;
}
