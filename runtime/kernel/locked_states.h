// Locked and disabled states.
#pragma once

extern "C" {
typedef struct StateStatus {
  int numberDisabled;
  int *status;  // one per unknown, 1 enabled, 0 disabled
} StateStatus;
}
