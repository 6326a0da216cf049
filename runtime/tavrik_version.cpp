// Version of the run-time library; also keeps the archive non-empty while
// subsystems are being added.
extern "C" const char *TvkRuntimeVersion() { return "Tavrik run-time 1.0"; }
