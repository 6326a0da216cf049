// The master/slave fluid data file "<circuit>.thhdp" (".<batch extension>"
// appended for a batch run): a master hands its data-defined fluids to its
// slaves, which rebuild each record with its laws, splines and expression
// objects.
#pragma once

#include <cstdio>

extern "C" {
// Writes the file once per process.
void masterwritethhdp(void);
// Reads the file named from the base name (batch non-zero: with the
// extension) when it exists; before any fluid of the slave is defined.
void slavereadthhdp(const char *base, int batch, const char *extension);
// Reads one block after its index line and builds the record.
void createThFluidPropFromMaster(FILE *file, int index);
}
