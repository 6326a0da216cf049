// The results monitor: keeps, in memory, the latest samples of a few chosen
// variables while a run goes on, so that a host can fetch them during the
// run. It samples every results row (mode 0) or only rows on a time grid
// (mode 1) and keeps at most `capacity` samples, dropping the oldest.
//
// No lock of its own: the results output calls it under its own mutex.
#pragma once

#include "runner/results_output.h"

#include <QStringList>

#include <cstdint>
#include <deque>
#include <vector>

class VariableTable;

class MonitorBuffer : public ResultsSink {
 public:
  static constexpr int kDefaultCapacity = 1000;
  // A grid origin given by a host is kept this much lower, so that rows at
  // grid points that arrive a rounding error early are still taken.
  static constexpr double kStartTimeMargin = 1e-7;

  MonitorBuffer() = default;

  // ResultsSink: prepare() empties the selection as well, start() the
  // samples; every row arrives through add().
  void setVariableTable(const VariableTable *table) override { table_ = table; }
  void prepare() override { reset(); }
  void start() override;
  void beginRun() override {}
  void add(double time, const double *values, int count, int recordIndex) override;
  void end() override {}

  void reset();
  void add(double time, const double *values, int count);

  bool setEnabled(bool enabled);
  bool isEnabled(bool *enabled) const;
  // Appends the indexes of the names found to the selection (it grows with
  // every call until the next data load) and drops the samples kept.
  bool selectVariables(const QStringList &names);
  bool selectedVariableNames(QStringList &out) const;
  bool setMode(int mode);
  bool mode(int *mode) const;
  bool setStartTime(double time);
  bool startTime(double *time) const;
  bool setInterval(double interval);
  bool interval(double *interval) const;
  // Only values above 1 are taken.
  bool setCapacity(int capacity);
  bool capacity(int *capacity) const;
  // Copies the samples out (values flattened sample by sample, in
  // selection order) and empties the monitor.
  bool takeSamples(std::vector<double> &times, std::vector<double> &values);

  double nextSampleTime() const { return nextSampleTime_; }
  int sampleCount() const { return static_cast<int>(times_.size()); }

 private:
  void clearSamples();
  bool takesSample(double time);

  const VariableTable *table_ = nullptr;
  std::vector<std::int32_t> selection_;
  bool enabled_ = false;
  int capacity_ = kDefaultCapacity;
  int mode_ = 0;
  double interval_ = 0.1;
  double startTime_ = -kStartTimeMargin;
  double nextSampleTime_ = -kStartTimeMargin;
  std::deque<double> times_;
  std::deque<double> values_;
};
