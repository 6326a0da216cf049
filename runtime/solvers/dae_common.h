// State shared by the DAE solver, its iteration-matrix routines, the
// consistent-start search and the stabilizing-matrix assembly.  The model
// library serves one model, so these live for the library.
#pragma once

#include <vector>

namespace tvk::dae {

// Unknown modes (0-based view): 0 value with zero derivative, 1 value,
// 2 derivative, 3 derivative of a non-propagating state.
extern std::vector<int> MODE;
extern std::vector<double> factor;
extern int LOCKNONPROP;
extern int DIAGNOSTICS;
extern int CAUTIOUS;
extern int CAUTIOUSBIS;
extern int MINDISHAN;
extern int NEQ;

extern double RCOND;      // reciprocal condition of the last search matrix
extern double DAMP;       // damping of the consistent-start Newton steps
extern int ZEROCOLUMN;    // the last completed matrix had an all-zero column

// Forget everything learnt about the model (modes, captured options, sizes):
// the next consistent-start call behaves as the first one of the library.
void ResetModuleState();
// The same for the search's own iteration state and work vectors.
void ResetConsistentStartState();

}  // namespace tvk::dae
