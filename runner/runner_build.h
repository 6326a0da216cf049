// The two builds of the runner from one code base: OXTALRunner, and
// OXTALRunner64, compiled with OXTAL_RUNNER64=1. Everything that differs
// between them is chosen through the constants here (or, where a type
// differs, through the same macro).
#pragma once

#ifndef OXTAL_RUNNER64
#define OXTAL_RUNNER64 0
#endif

namespace runnerbuild {

inline constexpr bool kRunner64 = OXTAL_RUNNER64 != 0;

// Status texts of loading and of reading the run data.
inline constexpr const char *kStatusLoadError = kRunner64 ? "DLL load error" : "Load Error";
inline constexpr const char *kStatusLoaded = kRunner64 ? "DLL loaded" : nullptr;  // 32-bit: none
inline constexpr const char *kStatusDataLoadError =
    kRunner64 ? "Simulation data load error" : nullptr;
inline constexpr const char *kStatusDataLoaded = kRunner64 ? "Simulation data loaded" : "Loaded";

// The product wording of the runner's messages.
inline constexpr const char *kTerminatedNormally =
    kRunner64 ? "Quorne Tavrik model %1 terminated normally.\n"
              : "Orvel Tavrik model %1 terminated normally.\n";
inline constexpr const char *kAbnormalExit = kRunner64
                                                 ? "Quorne Tavrik model %1 did an abnormal exit!\n"
                                                 : "Orvel Tavrik model %1 did an abnormal exit!\n";
inline constexpr const char *kNotFullyCompatible =
    kRunner64 ? "Your model may not be fully compatible with this version of Quorne Tavrik!\n"
              : "Your model may not be fully compatible with this version of Orvel Tavrik!\n";
inline constexpr const char *kRecompileForFixedStep =
    kRunner64
        ? "Recompile the system with this version of Quorne Tavrik/Kolvex to solve this.\n"
        : "Recompile the system with this version of Orvel Tavrik(Orvel Kolvex) to solve this.\n";

// Printed for every command line of no usable form.
inline constexpr const char *kUsage = kRunner64
                                          ? "Usage: OXTALRunner64 <model path> [-batch <number>], "
                                            "OXTALRunner64 -batch <number> <model path>, "
                                            "or <model>_.exe [-batch <number>]\n"
                                          : "Usage: OXTALRunner <model path> [-batch <number>], "
                                            "OXTALRunner -batch <number> <model path>, or "
                                            "<model>_.exe [-batch <number>]\n";

}  // namespace runnerbuild
