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
