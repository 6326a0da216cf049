// The saturation table of a Helmholtz slot or predefined mixture.
#include "libraries/two_phase/helmholtz/helm_sat_tables.h"
#include "libraries/two_phase/helmholtz/helmholtz.h"

namespace {
// Looks up a built-in saturation table by number; the two exported functions differ only in the
// table array and its length. A number out of range or a table without rows returns 2 with *rows =
// 0 and the other outputs untouched. Otherwise the result is 0 and *table points at the table's
// own data, not a copy.
int Hand(const tvk::helm::SatTable *tables, int count, int number, int *rows, const double **table,
         double *Tc, double *pc, double *rhoc) {
  if (number < 0 || number >= count || tables[number].rows == 0) {
    *rows = 0;
    return 2;
  }
  const tvk::helm::SatTable &t = tables[number];
  *rows = t.rows;
  *table = t.data;
  *Tc = t.T_c;
  *pc = t.p_c;
  *rhoc = t.rho_c;
  return 0;
}
}  // namespace

extern "C" int helmholtz_sat_data_(int *slot, int *rows, const double **table, double *Tc,
                                   double *pc, double *rhoc) {
  return Hand(tvk::helm::kPureSatTables, 47, *slot, rows, table, Tc, pc, rhoc);
}

extern "C" int helmholtz_sat_data_mix_(int *mixture, int *rows, const double **table, double *Tc,
                                       double *pc, double *rhoc) {
  return Hand(tvk::helm::kMixtureSatTables, 4, *mixture, rows, table, Tc, pc, rhoc);
}
