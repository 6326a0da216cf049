// MBWR user fluids: a user slot (14-23) filled from a coefficient file of
// 16 rows (b1 b2, b3 b4, ..., b31 b32) and a saturation file of rows
// (T K, p Pa, liquid v m3/kg, vapour v m3/kg, ...), with the critical point
// appended, from which the core builds the block's saturation curves. Both
// files and all constants are checked before anything is written, so a
// refused fluid leaves its slot as it was.
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/messages.h"
#include "libraries/two_phase/models/mbwr.h"
#include "libraries/two_phase/models/mbwr_internal.h"
#include "libraries/two_phase/tpf_registry.h"
#include "runtime/tables/grid_readers.h"
#include "runtime/tables/other_readers.h"

namespace {
using namespace tvk::eos2::mbwr;

// Prints the reason (when given) and the closing line; -1.
int Unable(const char *reason = nullptr) {
  if (reason) tvkfprintf(stderr, "%s", reason);
  tvkfprintf(stderr, "\nUnable to initialize user TPF MBWR.\n");
  return -1;
}

// Arrays handed out by the table readers.
struct Freed {
  double *p = nullptr;
  ~Freed() { std::free(p); }
};

bool Positive(double value, const char *what) {
  if (value > 0 && std::isfinite(value)) return true;
  tvkfprintf(stderr, "\nUser TPF MBWR: %s must be positive (%g).\n", what, value);
  return false;
}

// Checks the saturation rows; the message of the first fault, or none.
bool RowsUsable(int rows, int columns, const double *data, double Tc) {
  if (rows < 2) {
    tvkfprintf(stderr, "\nUser TPF MBWR saturation data file must contain at least 2 rows.\n");
    return false;
  }
  for (int i = 0; i < rows; ++i) {
    const double T = data[i], p = data[rows + i], vl = data[2 * rows + i], vv = data[3 * rows + i];
    if (!(T > 0 && p > 0 && vl > 0 && vv > vl) || !std::isfinite(T + p + vl + vv)) {
      tvkfprintf(stderr,
                 "\nUser TPF MBWR saturation data: row %d needs positive T, p and volumes, "
                 "the vapour's the larger.\n",
                 i + 1);
      return false;
    }
    if (i > 0 && !(T > data[i - 1])) {
      tvkfprintf(stderr, "\nUser TPF MBWR saturation data: temperatures must rise (row %d).\n",
                 i + 1);
      return false;
    }
    if (!(T < Tc)) {
      tvkfprintf(stderr,
                 "\nUser TPF MBWR saturation data: row %d is not below the critical "
                 "temperature.\n",
                 i + 1);
      return false;
    }
  }
  (void)columns;
  return true;
}

}  // namespace

extern "C" int mbwrx_user_init_(int *block, void *, double *M, double *g, void *, void *, void *,
                                double *Tc, double *pc, double *rhoc, void *, void *, void *,
                                const char *coefficientPath, const char *saturationPath) {
  if (*g == 0) return Unable("\nGamma can not be equal to 0.\n");
  if (!Positive(*M, "the molar mass") || !Positive(*g, "gamma") ||
      !Positive(*Tc, "the critical temperature") || !Positive(*pc, "the critical pressure") ||
      !Positive(*rhoc, "the critical density"))
    return Unable();
  tpf_props_block &b = tpf::Block(*block, "mbwrx_user_init_");
  const int slot = b.eos_rank;
  if (slot < kFirstUserSlot || slot >= kSlots) {
    tvkfprintf(stderr, "\nUser TPF MBWR: the block's MBWR slot %d is not a user slot (14-23).\n",
               slot);
    return Unable();
  }

  int n = 0;
  Freed x, y;
  rtable1d_(coefficientPath, &n, &x.p, &y.p);
  if (n < 0) {
    tvkfprintf(stderr, "\nUnable to read user TPF MBWR coefficients.\n");
    return -1;
  }
  if (n != 16) {
    tvkfprintf(stderr, "\nUser TPF MBWR coefficient file must contain 16 rows (%d found).\n", n);
    return -1;
  }
  for (int i = 0; i < 16; ++i) {
    if (!std::isfinite(x.p[i]) || !std::isfinite(y.p[i])) {
      tvkfprintf(stderr, "\nUser TPF MBWR coefficients: row %d is not finite.\n", i + 1);
      return -1;
    }
  }

  int rows = 0, columns = 0;
  Freed table;
  tpf_rtablexy_(saturationPath, &rows, &columns, &table.p);
  if (rows < 0) {
    tvkfprintf(stderr, "\nUnable to read user TPF MBWR saturation data.\n");
    return -1;
  }
  if (columns <= 3) {
    tvkfprintf(stderr, "\nUser TPF MBWR saturation data file must contain at least 4 columns.\n");
    return -1;
  }
  if (!RowsUsable(rows, columns, table.p, *Tc)) return -1;

  // Everything checked: the slot is written.
  double *c = mbwr_info[slot];
  c[32] = *g * *g / *M / *M;
  c[33] = -1 / c[32];
  for (int i = 0; i < 16; ++i) {
    c[2 * i] = x.p[i];
    c[2 * i + 1] = y.p[i];
  }

  std::vector<double> T, p, rhoL, rhoV;
  try {
    T.resize(size_t(rows) + 1);
    p.resize(T.size());
    rhoL.resize(T.size());
    rhoV.resize(T.size());
  } catch (const std::bad_alloc &) {
    MemoryError("mbwrx_user_init");
  }
  for (int i = 0; i < rows; ++i) {
    T[size_t(i)] = table.p[i];
    p[size_t(i)] = table.p[rows + i];
    rhoL[size_t(i)] = 1 / table.p[2 * rows + i];
    rhoV[size_t(i)] = 1 / table.p[3 * rows + i];
  }
  T[size_t(rows)] = *Tc;
  p[size_t(rows)] = 1000 * *pc;
  rhoL[size_t(rows)] = rhoV[size_t(rows)] = *M * *rhoc;
  int count = rows + 1;
  if (tpf_fluidprops_common_init_(block, &count, T.data(), p.data(), p.data(), rhoL.data(),
                                  rhoV.data()) == -1) {
    tvkfprintf(stderr, "\nFatal error in mbwrx_user_init");
    return -1;
  }
  return 0;
}
