// Thin layer over the kernel services of the DAE solver (see the header).
#include "solvers/kernel_services.h"

namespace tvk::dae::svc {
int getStateStatus_(int i) { return ::getStateStatus_(&i); }
}  // namespace tvk::dae::svc
