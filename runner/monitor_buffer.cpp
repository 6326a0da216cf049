/*
 * Filters results rows and keeps the chosen variables of the latest ones until a host takes them.
 * A row passes the checks in add(), then the time grid, and is appended to two queues: one time
 * and selection_.size() values per sample. Changing the selection therefore drops the samples, as
 * their width would no longer fit. Changing the mode, start time or interval also restarts the
 * grid.
 */
#include "runner/monitor_buffer.h"

#include "runner/model_tables.h"

#include <cmath>

void MonitorBuffer::clearSamples() {
  times_.clear();
  values_.clear();
}

void MonitorBuffer::reset() {
  selection_.clear();
  clearSamples();
}

void MonitorBuffer::start() {
  clearSamples();
  nextSampleTime_ = startTime_;
}

void MonitorBuffer::add(double time, const double *values, int count, int) {
  add(time, values, count);
}

// Mode 1 takes the first row at or after each grid point and moves the next
// sample time to the first grid point after the row. An interval that is
// not a positive number has no grid: every row is a sample.
bool MonitorBuffer::takesSample(double time) {
  if (mode_ != 1 || !(interval_ > 0.0) || !std::isfinite(interval_)) return true;
  // Written as a negation so that a NaN time is refused as well.
  if (!(time >= nextSampleTime_)) return false;
  const double steps = std::trunc((time - nextSampleTime_) / interval_) + 1.0;
  // With interval 0.5 and the next sample due at 1.0, a row at 2.2 gives trunc(2.4) + 1 = 3 steps,
  // so the next is due at 2.5.
  nextSampleTime_ += steps * interval_;
  return true;
}

void MonitorBuffer::add(double time, const double *values, int count) {
  if (!enabled_ || !table_ || count != table_->count() || !values) return;
  // Asked last because it moves the grid on: a row refused for another reason must not use up a
  // grid point.
  if (!takesSample(time)) return;
  times_.push_back(time);
  for (const std::int32_t index : selection_) values_.push_back(values[index]);
  // A loop, because setCapacity() does not trim: after a cut from 1000 to 10, the next row stored
  // drops the surplus.
  while (times_.size() > static_cast<std::size_t>(capacity_)) {
    times_.pop_front();
    values_.erase(values_.begin(),
                  values_.begin() + static_cast<std::ptrdiff_t>(selection_.size()));
  }
}

bool MonitorBuffer::setEnabled(bool enabled) {
  enabled_ = enabled;
  return true;
}

bool MonitorBuffer::isEnabled(bool *enabled) const {
  if (enabled) *enabled = enabled_;
  return true;
}

bool MonitorBuffer::selectVariables(const QStringList &names) {
  if (!table_) return false;
  table_->indexesOf(names, selection_);
  clearSamples();
  return true;
}

bool MonitorBuffer::selectedVariableNames(QStringList &out) const {
  if (!table_) return false;
  table_->namesOfIndexes(selection_, out);
  return true;
}

bool MonitorBuffer::setMode(int mode) {
  nextSampleTime_ = startTime_;
  mode_ = mode;
  clearSamples();
  return true;
}

bool MonitorBuffer::mode(int *mode) const {
  if (mode) *mode = mode_;
  return true;
}

bool MonitorBuffer::setStartTime(double time) {
  // startTime() gives back this lowered value, not the one set.
  startTime_ = nextSampleTime_ = time - kStartTimeMargin;
  clearSamples();
  return true;
}

bool MonitorBuffer::startTime(double *time) const {
  if (time) *time = startTime_;
  return true;
}

bool MonitorBuffer::setInterval(double interval) {
  interval_ = interval;
  nextSampleTime_ = startTime_;
  clearSamples();
  return true;
}

bool MonitorBuffer::interval(double *interval) const {
  if (interval) *interval = interval_;
  return true;
}

bool MonitorBuffer::setCapacity(int capacity) {
  if (capacity <= 1) return false;
  capacity_ = capacity;
  return true;
}

bool MonitorBuffer::capacity(int *capacity) const {
  if (capacity) *capacity = capacity_;
  return true;
}

bool MonitorBuffer::takeSamples(std::vector<double> &times, std::vector<double> &values) {
  times.assign(times_.begin(), times_.end());
  values.assign(values_.begin(), values_.end());
  // The grid is left alone, so sampling goes on where it was.
  clearSamples();
  return true;
}
