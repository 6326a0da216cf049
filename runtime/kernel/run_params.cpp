// Run parameters and the module-wide run settings.
//
// Map: RunSettingsRecord (the settings) and its reset; get_values,
// setsimoptions, readsimfile, readsimfromchararrays (run-settings file);
// RegisterRunParams and tvkSetupTolerance; start and final time, maximum and
// initial step, allowed restarts; the print interval (recordtinc_, gettinc_,
// UpgradeTout) and the output times (StartOutputTimes, SetOutputFinalTime,
// OutputTimeWithinRun, NextOutputTime); tolerances (MapToleranceWithError, setintol_,
// EnforceErrorMode_, AssignTolerances); setcosimrunparams; titles of the
// save-flags file (GetVarIndexFromTitle).
#include "runtime/kernel/run_params.h"
#include "runtime/kernel/text_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/kernel/adjacent.h"
#include "runtime/kernel/atend.h"
#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/filenames.h"
#include "runtime/kernel/global_system.h"
#include "runtime/kernel/messages.h"
#include "runtime/kernel/run_flags.h"
#include "runtime/kernel/text_utils.h"

namespace {
// The module-wide run settings: registered by the runner, changed by
// submodels, queried by the integrators.
struct RunSettingsRecord {
  int error_type = -1;
  double tolerance = 0.0;
  double InitialTime = 0.0;
  double FinalTime = 100.0;
  double gmaxtimestep = 1e30;
  int cons_restarts = 20;
  int tinc_modifier = -1;
  double print_inter = 0.0;
  int print_change = 0;
  // The time the output times are summed from (for their drift) and the
  // final time (see NextOutputTime).
  double output_start = 0.0;
  double output_final = 1e30;
  // The output times go on from the last one of a run that is continued.
  bool output_continued = false;
  // The output time the final time took the place of (a sum within the
  // drift of it, or past it, or an output time after a final time moved
  // before it; NaN: none), and whether the output times went on past the
  // final time (its row was written): a final time raised later brings
  // that output time back (see SetOutputFinalTime).
  double output_replaced = std::nan("");
  bool output_final_passed = false;
  double h0 = 0.0;
  int discon_pout = 0;
  double run_stats = 0.0;
  int reg_caut = 0;
  int gen_run_param = 0;
  int monitor_time = 0;
  int activity = 0;
  double tinc_for_DP = 0.0;
  // Per-state tolerances set by submodels (absolute, relative), `size` long.
  double *err_array1 = nullptr;
  double *err_array2 = nullptr;
  int size = 0;
  // Lines of the save-flags file, read at the first title look-up.
  std::vector<std::string> ssf_list;
  bool ssf_read = false;

  // Back to the load-time values, the per-state tolerances and the
  // save-flags lines freed.
  void Reset();
};
RunSettingsRecord runSettings;

void FreeErrArraysAtEnd(int, int) { FreeErrArrays(); }
void FreeSSFListAtEnd(int, int) { FreeSSFList(); }

// Longest value word of a run-settings file.
constexpr size_t kMaxValueWord = 511;

bool ParseReal(const std::string &token, double *value) {
  char *end = nullptr;
  double v = std::strtod(token.c_str(), &end);
  if (end == token.c_str() || *end != '\0') return false;
  *value = v;
  return true;
}

void WriteError(char *errorText, const char *format, const char *path) {
  if (errorText) std::snprintf(errorText, TVK_SIM_ERROR_TEXT_SIZE, format, path ? path : "(null)");
}

void RunSettingsRecord::Reset() {
  FreeErrArrays();
  FreeSSFList();
  *this = RunSettingsRecord();
}
}  // namespace

namespace tvk {
void ResetRunParamStatics() { runSettings.Reset(); }
}  // namespace tvk

extern "C" int get_values(FILE *file, double *reals, int numReals, int *ints, int numInts) {
  if (!file) return 0;
  std::string token;
  for (int i = 0; i < numReals; ++i)
    if (!tvk::ReadWord(file, &token, kMaxValueWord) || !ParseReal(token, &reals[i])) return 0;
  for (int i = 0; i < numInts; ++i)
    if (!tvk::ReadWord(file, &token, kMaxValueWord) || !tvk::ParseWholeInt(token, &ints[i]))
      return 0;
  return 1;
}

extern "C" void setsimoptions(RunParams *p, const double reals[8], const int ints[10]) {
  p->startTime = reals[0];
  p->finalTime = reals[1];
  p->printInterval = reals[2];
  p->maxTimeStep = reals[3];
  p->tolerance = reals[4];
  p->fixedStep = reals[5];
  const double order = std::trunc(reals[6]);
  p->fixedStepOrder = (order >= INT32_MIN && order <= INT32_MAX) ? int(order) : 0;
  p->laPeriod = reals[7];
  p->errorType = ints[0];
  p->monitorMode = ints[1];
  p->disconPrintout = ints[2];
  p->runStatistics = ints[3];
  p->runType = ints[4];
  p->cautious = ints[5];
  p->stabilizingOptions = ints[6];
  p->minDisHandling = ints[7];
  p->printFlags = ints[8];
  p->laMode = ints[9];
}

extern "C" int readsimfile(RunParams *params, const char *path, char *errorText) {
  FILE *file = path ? tvk::OpenSideFile(path, "rb") : nullptr;
  if (!file) {
    WriteError(errorText, "Unable to open file %s\n", path);
    return 0;
  }
  double reals[8];
  int ints[10];
  const int ok = get_values(file, reals, 8, ints, 10);
  std::fclose(file);
  if (!ok) {
    WriteError(errorText, "Unable to read file %s\n", path);
    return 0;
  }
  if (params) setsimoptions(params, reals, ints);
  return 1;
}

extern "C" int readsimfromchararrays(RunParams *params, char **texts, int count) {
  if (count < 2 || !texts || !texts[0] || !texts[1]) return 0;
  const std::vector<std::string> r = tvk::SplitWords(texts[0]), n = tvk::SplitWords(texts[1]);
  if (r.size() < 8 || n.size() < 10) return 0;
  double reals[8];
  int ints[10];
  for (int i = 0; i < 8; ++i)
    if (!ParseReal(r[size_t(i)], &reals[i])) return 0;
  for (int i = 0; i < 10; ++i)
    if (!tvk::ParseWholeInt(n[size_t(i)], &ints[i])) return 0;
  if (params) setsimoptions(params, reals, ints);
  return 1;
}

extern "C" void RegisterRunParams(int errorType, double tol, int disconPrintout, int runStatistics,
                                  int act, int cautious, int runType, int monitorMode,
                                  double printInterval, double startTime, double finalTime,
                                  double maxTimeStep) {
  runSettings.error_type = errorType;
  runSettings.tolerance = tol;
  runSettings.discon_pout = disconPrintout;
  runSettings.run_stats = runStatistics;
  runSettings.activity = act;
  runSettings.reg_caut = cautious;
  runSettings.gen_run_param = runType;
  runSettings.monitor_time = monitorMode;
  runSettings.tinc_for_DP = printInterval;
  recordtinc_(printInterval);
  if (finalTime > startTime) {
    runSettings.InitialTime = startTime;
    runSettings.FinalTime = finalTime;
  }
  runSettings.gmaxtimestep = maxTimeStep;
}

extern "C" void tvkSetupTolerance(RunParams *p) {
  if (!p) return;
  switch (p->errorType) {
    case 0:
      p->absTolerance = p->relTolerance = p->tolerance;
      break;
    case 1:
      p->absTolerance = 1e-16;
      p->relTolerance = p->tolerance;
      break;
    default:
      p->absTolerance = p->tolerance;
      p->relTolerance = 0.0;
      break;
  }
}

extern "C" void EnableMinDisHan(GlobalSystem *system) {
  if (system && system->runParams) system->runParams->minDisHandling = 1;
}

extern "C" double getstarttime_(void) { return runSettings.InitialTime; }
extern "C" void setstarttime_(double t) { runSettings.InitialTime = t; }
extern "C" double getfinaltime_(void) { return runSettings.FinalTime; }
extern "C" void setfinaltime_(double t) { runSettings.FinalTime = t; }

extern "C" int setmaxstep_(double *h) {
  if (!h || *h <= 0.0) {
    tvkfprintf(stderr, "Invalid value for maximum time step in setmaxstep\n");
    return -1;
  }
  if (*h < runSettings.gmaxtimestep) {
    runSettings.gmaxtimestep = *h;
    return 1;
  }
  return 0;
}

extern "C" void CheckMaxStep(double *h) {
  if (h && *h > runSettings.gmaxtimestep) *h = runSettings.gmaxtimestep;
}

extern "C" void CheckSimParams(double *absTol, double *relTol, double *maxStep) {
  MapToleranceWithError(absTol, relTol, runSettings.error_type);
  CheckMaxStep(maxStep);
}

extern "C" void EnforceTVKInitStep(double h) {
  tvkfprintf(stdout, "Setting time stepping initial value to %g...\n", h);
  runSettings.h0 = h;
}

extern "C" double getTVKInitStep(void) { return runSettings.h0; }
extern "C" void setAllowedConsRestarts(int n) { runSettings.cons_restarts = n; }
extern "C" int getAllowedConsRestarts(void) { return runSettings.cons_restarts; }

extern "C" int registertincmodifier_(void) {
  if (runSettings.tinc_modifier == -1) {
    runSettings.tinc_modifier = 1;
    return 1;
  }
  return 0;
}

extern "C" void recordtinc_(double tinc) {
  runSettings.print_inter = tinc * (1.0 + 10.0 * tvk::KernelMachineEpsilon());
  runSettings.print_change = 1;
}

extern "C" double gettinc_(void) { return runSettings.print_inter; }

namespace tvk {
double SumDrift(double start, double end, double increment) {
  // Each sum rounds by half a unit of the times summed at most, and a
  // recorded print interval is enlarged by 10 machine epsilons: over the k
  // increments from start to end, k + 16 roundings of the larger time bound
  // the drift (a small part of the increment at most, so that no time a
  // true increment away is ever taken for the end).
  const double magnitude = std::fmax(std::fabs(start), std::fabs(end));
  const double increments = std::fabs(end - start) / increment;
  return std::fmin((increments + 16.0) * KernelMachineEpsilon() * magnitude, 0.25 * increment);
}

double TimeMargin(double t, double interval) {
  const double magnitude = std::fabs(t);
  const double relative = 1e-12 * magnitude;
  const double capped = interval > 0.0 ? std::fmin(relative, 1e-6 * interval) : relative;
  return std::fmax(capped, 8.0 * KernelMachineEpsilon() * magnitude);
}

double EarlierByMargin(double t, double interval) { return t - TimeMargin(t, interval); }
double LaterByMargin(double t, double interval) { return t + TimeMargin(t, interval); }
}  // namespace tvk

namespace {
// How far an output time of the sum can lie from the final time where it
// should be the final time.
double OutputTimesDrift(double finalTime, double interval) {
  // A continuation starts at the last output time of the run it continues.
  // When that lies on the print grid from 0 within the drift of a sum from
  // 0, it is such a sum (of a run from 0 stopped there) and has drifted as
  // much: the times are taken for one sum from 0, as the run that went on
  // has them.
  double from = runSettings.output_start;
  if (runSettings.output_continued && from > 0.0 &&
      std::fabs(from - std::round(from / interval) * interval) <=
          tvk::SumDrift(0.0, from, interval))
    from = 0.0;
  return tvk::SumDrift(from, finalTime, interval);
}

// The output time next, or the final time in its place when it lies within
// the drift of it or past it (the output time it took the place of is
// kept).
double WithinFinalTime(double next, double interval) {
  const double finalTime = runSettings.output_final;
  if (!(next > finalTime - OutputTimesDrift(finalTime, interval))) return next;
  runSettings.output_replaced = next;
  return finalTime;
}
}  // namespace

extern "C" void StartOutputTimes(double t, double finalTime) {
  runSettings.output_start = t;
  const GlobalSystem *system = GetGlobalSystem();
  runSettings.output_continued =
      system && system->runFlags && system->runFlags->validated && system->runFlags->continuation;
  runSettings.output_final = finalTime;
  runSettings.output_replaced = std::nan("");
  runSettings.output_final_passed = false;
}

extern "C" double SetOutputFinalTime(double finalTime, double tout, double interval) {
  const double before = runSettings.output_final;
  runSettings.output_final = finalTime;
  if (!(finalTime > before) || !(interval > 0.0)) return tout;
  // Raised: the output time the old final time took the place of comes
  // back, and the output times go on from it as if the final time had been
  // the new one all along (on their grid, none left out).
  double next;
  if (runSettings.output_final_passed) {
    // The old final time's row was written: the output time after it,
    // which is the one it took the place of when that lies after it (a
    // final time between two output times).
    const double replaced =
        std::isnan(runSettings.output_replaced) ? before : runSettings.output_replaced;
    next = replaced > before + OutputTimesDrift(before, interval) ? replaced : replaced + interval;
  } else if (tout == before && !std::isnan(runSettings.output_replaced)) {
    // The old final time was the next output time, in place of this one.
    next = runSettings.output_replaced;
  } else {
    return tout;
  }
  runSettings.output_replaced = std::nan("");
  runSettings.output_final_passed = false;
  return WithinFinalTime(next, interval);
}

extern "C" double OutputTimeWithinRun(double tout) {
  if (runSettings.output_final_passed || !(tout > runSettings.output_final)) return tout;
  runSettings.output_replaced = tout;
  return runSettings.output_final;
}

extern "C" double NextOutputTime(double tout, double interval) {
  double next = tout + interval;
  if (!(interval > 0.0) || !std::isfinite(next)) return next;
  const double finalTime = runSettings.output_final;
  // After the final time there is no output time within an interval: the
  // solvers write the rows of the output times inside their last step up
  // to the final time plus one interval. (An output time of this sum is
  // the final time or lies before it by more than the drift; a time within
  // the drift before it, a start a rounding before the final time, is
  // followed by the final time.)
  if (tout >= finalTime) {
    runSettings.output_final_passed = true;
    return std::fmax(next, finalTime + 2.0 * interval);
  }
  // The final time is the last output time: the one after the last sum
  // before it, and a sum within the drift of it is it.
  return WithinFinalTime(next, interval);
}

extern "C" void UpgradeTout(double t, double *tinc, double *tout, double margin) {
  *tinc = gettinc_();
  if (*tinc <= 0.0) {
    tvkfprintf(stderr, "\nIllegal communication interval detected (%g).\n", *tinc);
    tvkfprintf(stderr, "Value should be positive.\n");
    TvkExit(1);
  }
  if (*tout > t && *tout - t > *tinc && runSettings.print_change == 1) {
    // An output time one interval after t is t + tinc rounded to the doubles
    // near t; a difference within that rounding is no change of interval.
    // (From t = 10 with 0.002 it exceeds the interval by 7e-16: taken for a
    // change, the output time went back onto t, and the DAE solver was asked
    // to integrate up to its own start time.)
    // Nor is the drift of the output times: each is a sum of intervals, from
    // the start of the output times (or, for a continued run, from 0: its
    // start is such a sum of the run it continues), and drifts from t plus
    // one interval by up to the sum's drift (from 1.5 with 0.01, the output
    // time after 2.4000000000000097 is 2.41000000000001, 1e-14 more than 2.4
    // plus the interval: taken for a change at a step from 2.4, the output
    // time went back onto the one whose row was sent).
    const double rounding = margin * (1.0 + 4.0 * std::max(std::fabs(t), std::fabs(*tout)));
    const double drift = tvk::SumDrift(std::fmin(0.0, runSettings.output_start), *tout, *tinc);
    const double slack = std::max(rounding, drift);
    while (*tout - t > *tinc + slack) *tout = *tout - *tinc;
    runSettings.print_change = 0;
  }
}

extern "C" void MapToleranceWithError(double *absTol, double *relTol, int type) {
  if (runSettings.error_type == -1 || runSettings.tolerance == 0.0) {
    GlobalSystem *s = GetGlobalSystem();
    if (s && s->runParams) {
      runSettings.tolerance = s->runParams->tolerance;
      runSettings.error_type = s->runParams->errorType;
    }
  }
  // A caller that passed the unregistered type gets the one just taken over.
  if (type == -1) type = runSettings.error_type;
  switch (type) {
    case 0:
      *absTol = *relTol = runSettings.tolerance;
      break;
    case 1:
      *absTol = 1e-16;
      *relTol = runSettings.tolerance;
      break;
    case 2:
      *absTol = runSettings.tolerance;
      *relTol = 0.0;
      break;
    default:
      break;
  }
}

extern "C" void setintol_(double *tol, int *type) {
  if (!tol || *tol <= 0.0) {
    tvkfprintf(stderr, "Invalid value for error tolerance in setintol\n");
    return;
  }
  if (!type || *type < 0 || *type > 2) {
    tvkfprintf(stderr, "Invalid value error test in setintol\n");
    return;
  }
  runSettings.tolerance = *tol;
  runSettings.error_type = *type;
}

extern "C" void EnforceErrorMode_(double *state, int mode) {
  if (!GetGlobalSystem()) {
    tvkfprintf(stderr, "no structure to record error tst. Exiting ! \n");
    TvkExit(1);
  }
  const int index = GetStateVarIndex(state);
  if (runSettings.size == 0) runSettings.size = GetNumStates();
  if (!runSettings.err_array1 || !runSettings.err_array2) {
    if (!runSettings.err_array1)
      runSettings.err_array1 = static_cast<double *>(
          std::calloc(size_t(runSettings.size > 0 ? runSettings.size : 1), sizeof(double)));
    if (!runSettings.err_array2)
      runSettings.err_array2 = static_cast<double *>(
          std::calloc(size_t(runSettings.size > 0 ? runSettings.size : 1), sizeof(double)));
    if (!runSettings.err_array1 || !runSettings.err_array2) {
      tvkfprintf(stderr, "Impossible to allocate memory for error types.\n");
      TvkExit(1);
    }
    TvkInstallAtEnd(FreeErrArraysAtEnd, 0);
  }
  if (index == -1 || index >= runSettings.size) {
    tvkfprintf(stderr, "Unable to locate given variable in state array\n");
    tvkfprintf(stderr, "while trying to enforce error test mode.\n");
    TvkExit(1);
  }
  if (mode >= 0 && mode <= 2) {
    MapToleranceWithError(&runSettings.err_array1[index], &runSettings.err_array2[index], mode);
  } else {
    tvkfprintf(stderr, "Trying to enforce invalid mode for error test and var. rank %d.\n", index);
    tvkfprintf(stderr, "Valid values are 0:mixed, 1:relative, 2:absolute.\n");
    TvkExit(1);
  }
}

extern "C" int AssignTolerances(double *absTol, double *relTol, int n) {
  for (int i = 0; i < n; ++i) {
    if (runSettings.err_array1 && runSettings.err_array2 && i < runSettings.size &&
        std::fmax(runSettings.err_array1[i], runSettings.err_array2[i]) > 0.0) {
      absTol[i] = runSettings.err_array1[i];
      relTol[i] = runSettings.err_array2[i];
    } else {
      MapToleranceWithError(&absTol[i], &relTol[i], runSettings.error_type);
    }
  }
  return n;
}

extern "C" void FreeErrArrays(void) {
  std::free(runSettings.err_array1);
  std::free(runSettings.err_array2);
  runSettings.err_array1 = runSettings.err_array2 = nullptr;
  runSettings.size = 0;
}

extern "C" void setcosimrunparams(const int *settings, int *options, const double *times,
                                  double *outTimes) {
  if (settings[0] == 1) {
    if (runSettings.tolerance == 0.0) {
      tvkfprintf(stderr, "Impossible to load master run parameters when using this cosimulation\n");
      tvkfprintf(stderr, "interface. Change slave settings to use local run parameters.\n");
      TvkExit(1);
    }
    options[0] = runSettings.error_type;
    options[1] = runSettings.monitor_time;
    options[2] = runSettings.discon_pout;
    options[3] = int(runSettings.run_stats);
    options[4] = runSettings.reg_caut;
    options[5] = 0;
    options[6] = runSettings.gen_run_param & ~4;
    options[7] = settings[10];
    outTimes[0] = runSettings.gmaxtimestep;
    outTimes[1] = runSettings.tinc_for_DP;
    outTimes[2] = runSettings.tolerance;
    return;
  }
  options[0] = settings[1] - 1;
  options[1] = 0;
  options[2] = settings[2] == 1 ? 1 : 0;
  options[3] = settings[4] == 1 ? 1 : 0;
  options[4] = settings[5] == 1 ? 0 : 1;
  options[5] = 0;
  options[6] = 8 + (settings[6] == 1 ? 1 : 0) + (settings[7] == 1 ? 2 : 0) +
               (settings[8] == 1 ? 256 : 0) + (settings[9] == 1 ? 16 : 0);
  options[7] = settings[10];
  outTimes[0] = times[2];
  outTimes[1] = times[0];
  outTimes[2] = times[1];
}

extern "C" int GetVarIndexFromTitle(const char *submodel, int instance, const char *title) {
  if (!runSettings.ssf_read) {
    const char *path = GetSaveFlagsFileName();
    FILE *file = path ? tvk::OpenSideFile(path, "r") : nullptr;
    if (!file) {
      tvkfprintf(stderr, "Unable to open '%s'\n", path ? path : "(null)");
    } else {
      char *line = nullptr;
      unsigned capacity = 0;
      while (tvkfgets(file, &line, &capacity)) runSettings.ssf_list.emplace_back(line);
      std::free(line);
      std::fclose(file);
      runSettings.ssf_read = !runSettings.ssf_list.empty();
      if (!runSettings.ssf_list.empty()) TvkInstallAtEnd(FreeSSFListAtEnd, 0);
    }
  }
  std::string key = " ";
  key.append(submodel ? submodel : "").append(" instance ");
  key.append(std::to_string(instance)).append(" ").append(title ? title : "").append(" ");
  for (size_t i = 0; i < runSettings.ssf_list.size(); ++i)
    if (runSettings.ssf_list[i].find(key) != std::string::npos) return int(i);
  tvkfprintf(stderr, "\nUnable to find rank of variable '%s'\n", key.c_str());
  return -1;
}

extern "C" void FreeSSFList(void) {
  runSettings.ssf_list.clear();
  runSettings.ssf_list.shrink_to_fit();
  runSettings.ssf_read = false;
}
