#include "kernel/slave_pipes.h"

namespace {
int sys_slave = 0;  // set once this model is connected as a slave
}

extern "C" int IsSlaveSystem(void) { return sys_slave; }
