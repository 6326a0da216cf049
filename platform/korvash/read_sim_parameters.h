// Reader of a model's run-settings file (<model>_.sim.<batch>, else
// <model>_.sim): 8 reals then 10 integers separated by white space, mapped
// onto SIM_PARAMS and the SIM_OPTIONS words.
#pragma once

#include "platform/pranvik/sim_records.h"

#include <string>
#include <string_view>

namespace korvash {

// The 18 values of a run-settings file, in file order, with the texts of the
// reals as they were written.
struct SimFileValues {
  std::string realText[8];
  double real[8] = {};
  int integer[10] = {};
};

// Parses the text of a run-settings file. Anything after the 18th value is
// ignored; fewer values or a value that does not parse reject the whole text
// (false, with the reason in *error when given). *end, when given, receives
// the position right after the 18th value.
bool parseSimText(std::string_view text, SimFileValues &values, std::string *error = nullptr,
                  std::size_t *end = nullptr);

// The one place where the file's values become SIM_PARAMS and SIM_OPTIONS
// words (see the table in read_sim_parameters.cpp).
void mapSimValues(const SimFileValues &values, SIM_PARAMS &params, SIM_OPTIONS &options);

// The run-settings file that ReadSimParameters reads for a model and batch
// text: "<model>_.sim.<batch>" when the batch text is not empty and that file
// exists, else "<model>_.sim" (relative to the current directory).
std::string simFileName(const std::string &modelName, const std::string &batch);

// Reads and parses the run-settings file at path (the values sit at its
// start; what follows the 18th value is ignored). False with the reason in
// *error (when given) when the file cannot be read or its values refused.
bool readSimFile(const std::string &path, SimFileValues &values, std::string *error = nullptr);

}  // namespace korvash

// Reads the model's run-settings file into params and options. Returns 1 on
// success and 0 on failure (the records are then unchanged; *error, when
// given, says why). flags is reserved and must be 0.
int ReadSimParameters(SIM_PARAMS &params, SIM_OPTIONS &options, const std::string &modelName,
                      const std::string &batch, int flags, std::string *error = nullptr);
