// Stand-ins until the thermal-hydraulic fluid records and nodes are built:
// each ends the run with a message naming the function.
#include "libraries/thermal_hydraulic/th_fluid_pti.h"

#include "kernel/fatal_exit.h"

extern "C" {
double tfvspti_(double *, double *, int *) { TvkNotAvailable("tfvspti_"); }
double tfalphapti_(double *, double *, int *) { TvkNotAvailable("tfalphapti_"); }
double tfbmpti_(double *, double *, int *) { TvkNotAvailable("tfbmpti_"); }
double tfmupti_(double *, double *, int *) { TvkNotAvailable("tfmupti_"); }
double tfcppti_(double *, double *, int *) { TvkNotAvailable("tfcppti_"); }
double tflampti_(double *, double *, int *) { TvkNotAvailable("tflampti_"); }
double tfhpti_(double *, double *, int *) { TvkNotAvailable("tfhpti_"); }
double tfspti_(double *, double *, int *) { TvkNotAvailable("tfspti_"); }
}
