// Slave executables over pipes.
#pragma once

extern "C" {
// 1 when the model runs as a slave executable connected to its master.
int IsSlaveSystem(void);
}
