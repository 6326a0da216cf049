// The run-settings records and reader of the 64-bit runner: SIM_PARAMS (the
// numeric run settings as texts, with getters and setters), SIM_OPTIONS
// (twenty-one option words, copied as raw bytes) and SimReader, which reads
// one run-settings file into them.
#pragma once

#include "platform/pranvik/sim_records.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace tessane {

// The run parameters. The public fields are those of the 32-bit record, so
// that code written against either compiles against both.
class SIM_PARAMS : public ::SIM_PARAMS {
 public:
  const std::string &getStartTime() const { return startTime; }
  const std::string &getFinalTime() const { return finalTime; }
  const std::string &getTimeIncrement() const { return timeIncrement; }
  const std::string &getMaximumTimeStep() const { return maxTimeStep; }
  const std::string &getTolerance() const { return tolerance; }
  const std::string &getStep() const { return fixedStep; }
  int getOrder() const { return order; }
  void setStartTime(std::string text) { startTime = std::move(text); }
  void setFinalTime(std::string text) { finalTime = std::move(text); }
  void setTimeIncrement(std::string text) { timeIncrement = std::move(text); }
  void setMaximumTimeStep(std::string text) { maxTimeStep = std::move(text); }
  void setTolerance(std::string text) { tolerance = std::move(text); }
  void setStep(std::string text) { fixedStep = std::move(text); }
  void setOrder(int value) { order = value; }
};

// Twenty-one 32-bit option words: words 0 to 19 have the roles of the 32-bit
// record's words, word 20 is reserved (0).
struct SIM_OPTIONS {
  std::int32_t word[21] = {};

  // The run-type word handed to a model library (bits as composeRunType).
  int getEncodedRunType() const { return composeRunType(word); }
};
static_assert(sizeof(SIM_OPTIONS) == 84, "21 words, no padding");
static_assert(std::is_trivially_copyable_v<SIM_OPTIONS>, "copied as raw bytes");

// Reads one run-settings file. The records handed in as defaults receive
// what is read; without them the reader makes its own.
class SimReader {
 public:
  explicit SimReader(std::string path);

  void setDefaultParams(std::shared_ptr<SIM_PARAMS> params) { params_ = std::move(params); }
  void setDefaultOptions(std::shared_ptr<SIM_OPTIONS> options) { options_ = std::move(options); }

  // True when the file was read; otherwise error receives the reason and
  // the records are unchanged.
  bool read(std::string &error);

  // The records read (null before a successful read).
  const SIM_PARAMS *getParams() const { return read_ ? params_.get() : nullptr; }
  const SIM_OPTIONS *getOptions() const { return read_ ? options_.get() : nullptr; }

 private:
  std::string path_;
  std::shared_ptr<SIM_PARAMS> params_;
  std::shared_ptr<SIM_OPTIONS> options_;
  bool read_ = false;
};

}  // namespace tessane
