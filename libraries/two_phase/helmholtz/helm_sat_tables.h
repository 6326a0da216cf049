// The built-in saturation tables of the Helmholtz slots and the predefined
// mixtures (generated: libraries/two_phase/generated/helmholtz_sat_tables.cpp).
#pragma once

namespace tvk::helm {

// One table: rows of (T K, bubble p Pa, dew p Pa, liquid v m3/kg, vapour
// v m3/kg) by increasing T, and the critical point that closes it (K, kPa,
// mol/l). A table without rows belongs to a slot without an equation or a
// blend whose bubble and dew pressures are not available.
struct SatTable {
  const char *name;
  int rows;
  const double *data;  // rows x 5
  double T_c, p_c, rho_c;
};

extern const SatTable kPureSatTables[47];
extern const SatTable kMixtureSatTables[4];

}  // namespace tvk::helm
