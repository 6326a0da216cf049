// Built-in saturation tables of the Peng-Robinson ranks and the MBWR slots.
// Rows of (T K, liquid p Pa, vapour p Pa, liquid v m3/kg, vapour v m3/kg) by
// increasing T, and the critical point the table closes on (K, kPa, mol/l).
// The MBWR slots share the tables of the Helmholtz slots that hold the same
// equations (their exact 50-term rewriting) wherever the grids agree; the
// generated rows are in libraries/two_phase/generated/eos_other_tables.cpp.
#pragma once
#include "libraries/two_phase/helmholtz/helm_sat_tables.h"

namespace tvk::eos2 {

using SatTable = tvk::helm::SatTable;

constexpr int kPengRobinsonRanks = 13;
constexpr int kMbwrBuiltinSlots = 14;

// Generated: one table per Peng-Robinson rank (a rank without constants has
// no rows), and the MBWR tables that no Helmholtz slot holds.
extern const SatTable kPengRobinsonTables[kPengRobinsonRanks];
extern const SatTable kMbwrOwnTables[1];

// The table of a MBWR slot (no rows for a slot without one).
SatTable MbwrTable(int slot);

// Hands a table out as the sat_data entries do: 0, or 2 with rows = 0 when
// the table has no rows (the other outputs untouched).
int HandOut(const SatTable &t, int *rows, const double **table, double *Tc, double *pc,
            double *rhoc);

}  // namespace tvk::eos2
