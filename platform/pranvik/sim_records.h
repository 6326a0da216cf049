// Run-settings records handed between the runner and its run-settings reader:
// SIM_PARAMS (the numeric run settings, kept as the texts they were given as)
// and SIM_OPTIONS (twenty option words).
#pragma once

#include <cstdint>
#include <string>

// Twenty 32-bit option words. The roles of the words are the runner's; the
// record itself is a plain array so that it can be copied as a whole.
struct SIM_OPTIONS {
  std::int32_t word[20] = {};
};

// The run-type word a model library receives, composed from the option
// words: bit 0 continuation (word 4), bit 1 old final values (word 6), bits
// 2-3 stabilizing/dynamic (word 5), bit 4 hold inputs (word 17), bit 5 fixed
// step (word 15), bit 6 fixed-step integrator type (word 16), bit 7 (word
// 14), bit 8 optimized solver off (word 18). `word` holds at least 19 words.
inline int composeRunType(const std::int32_t *word) {
  return word[4] | (word[6] << 1) | (word[5] << 2) | (word[17] << 4) | (word[15] << 5) |
         (word[16] << 6) | (word[14] << 7) | (word[18] << 8);
}

// Start time, final time, time increment (print interval), maximum time step,
// tolerance and fixed step as numeric texts, and the fixed-step order.
struct SIM_PARAMS {
  std::string startTime = "0";
  std::string finalTime = "0";
  std::string timeIncrement = "0";
  std::string maxTimeStep = "0";
  std::string tolerance = "0";
  std::string fixedStep = "0";
  int order = 0;
};
