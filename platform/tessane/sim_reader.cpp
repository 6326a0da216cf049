#include "platform/tessane/sim_reader.h"

#include "platform/korvash/read_sim_parameters.h"

#include <algorithm>

namespace tessane {

SimReader::SimReader(std::string path) : path_(std::move(path)) {}

bool SimReader::read(std::string &error) {
  korvash::SimFileValues values;
  if (!korvash::readSimFile(path_, values, &error)) return false;
  // One mapping of the file's values: that of the 32-bit records, whose
  // words are the first twenty of this record.
  ::SIM_OPTIONS words;
  ::SIM_PARAMS params;
  korvash::mapSimValues(values, params, words);
  if (!params_) params_ = std::make_shared<SIM_PARAMS>();
  if (!options_) options_ = std::make_shared<SIM_OPTIONS>();
  static_cast<::SIM_PARAMS &>(*params_) = std::move(params);
  std::copy(std::begin(words.word), std::end(words.word), options_->word);
  read_ = true;
  return true;
}

}  // namespace tessane
