// Hand-out of the built-in saturation tables, and the MBWR slots' tables:
// the slots whose equation a Helmholtz slot holds in its exact rewriting
// share that slot's table where the temperature grids agree.
#include "libraries/two_phase/models/eos_tables.h"

namespace tvk::eos2 {
namespace {
// The Helmholtz slot holding each MBWR slot's table, or -1 - i for the i-th
// own table, or kNone.
constexpr int kNone = -100;
constexpr int kTableOfSlot[kMbwrBuiltinSlots] = {0,  1,  2,  5,  7,  8,  9,
                                                 13, 18, -1, 23, 26, 27, kNone};
// Critical point of each MBWR slot's table (K, kPa, mol/l): the equation's
// own, computed by the library.
constexpr double kMbwrCritical[kMbwrBuiltinSlots][3] = {
    {32.93800146213577, 1283.7877975132933, 15.556000540334209},
    {32.924215, 1281.141806, 15.48069},
    {5.20141292970155, 227.45959521148427, 17.398963952202628},
    {374.1789999982298, 4055.999999953293, 5.030799999963325},
    {304.21000000404877, 7384.325000328639, 10.5999999993949},
    {154.5830187667923, 5042.617749985117, 13.629108096845775},
    {190.530000054327, 4597.970002131683, 10.149999987902701},
    {126.20000942729655, 3399.959952700733, 11.209995899814132},
    {456.831, 3661.8, 3.596417},
    {386.41100000027456, 4516.750000116179, 5.571450000765443},
    {398.07, 3200.0, 3.626},
    {369.8500005255364, 4247.660022980969, 5.000000014662354},
    {407.84999994278627, 3639.9999947822316, 3.859999984476215},
    {289.74, 5924.4, 11.0},
};
}  // namespace

SatTable MbwrTable(int slot) {
  if (slot < 0 || slot >= kMbwrBuiltinSlots) return {"", 0, nullptr, 0, 0, 0};
  const int from = kTableOfSlot[slot];
  SatTable t = from == kNone ? SatTable{"data_Xenon", 0, nullptr, 0, 0, 0}
               : from >= 0   ? tvk::helm::kPureSatTables[from]
                             : kMbwrOwnTables[-1 - from];
  t.T_c = kMbwrCritical[slot][0];
  t.p_c = kMbwrCritical[slot][1];
  t.rho_c = kMbwrCritical[slot][2];
  return t;
}

int HandOut(const SatTable &t, int *rows, const double **table, double *Tc, double *pc,
            double *rhoc) {
  if (t.rows <= 0) {
    *rows = 0;
    return 2;
  }
  *rows = t.rows;
  *table = t.data;
  *Tc = t.T_c;
  *pc = t.p_c;
  *rhoc = t.rho_c;
  return 0;
}

}  // namespace tvk::eos2
