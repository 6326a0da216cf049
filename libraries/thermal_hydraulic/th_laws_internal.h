// The laws of the liquid properties with the cavitation model as a
// parameter: the liquid-only variants and the offsets evaluate a law with
// model 0 without touching the fluid record, so a fatal exit in the middle
// of an evaluation leaves records and nodes as they were.
#pragma once

#include "libraries/thermal_hydraulic/th_node.h"

namespace tvk::th {

double DensityLaw(thh_node *node, int scavtype);
double BulkModulusLaw(thh_node *node, int scavtype);
double ExpansionLaw(thh_node *node, int scavtype);
double EnthalpyLaw(thh_node *node, int scavtype, bool withOffset);
double EntropyLaw(thh_node *node, int scavtype, bool withOffset);

// Expression or table objects of T [degC] and P [barA] for a viscosity (cP
// for visctype 1, cSt otherwise) and a conductivity (W/m/degC); -1 after a
// message.
int CreateViscosityObject(const char *text, int visctype);
int CreateConductivityObject(const char *text);

// False, after a message, when the text names a table file that takes more
// than `arguments` arguments (named `names` in the message) or gives more
// than one value: the law could not be evaluated with its arguments and
// one result, nor built with their end conditions and units. With
// `anyDimension` false the compiler is given the law's dimension, which
// holds grids and curve families to it: only response surfaces are checked.
bool TableFitsLaw(const char *text, int arguments, const char *names, bool anyDimension);

}  // namespace tvk::th
