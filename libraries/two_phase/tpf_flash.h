// The p-h and p-s flashes with the number of Newton passes they made (0
// for the repeated input and inside the dome), for measurements.
#pragma once

namespace tpf {
constexpr int kPHPassCap = 50;
constexpr int kPSPassCap = 100;
int FlashPH(double p, double h, double *v, double *T, double *memory, int instance);
int FlashPS(double p, double s, double *v, double *T, double *memory, int instance);
}  // namespace tpf
