// State shared by the DAE solver, its iteration-matrix routines, the
// consistent-start search and the stabilizing-matrix assembly: one record
// (ModelRecord), and the work vectors both solvers size by the number of
// unknowns (WorkVectors).  The model library serves one model, so the record
// lives for the library.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <vector>

namespace tvk::dae {

// What the solver files have learnt about the model and the options they
// captured at the first consistent-start call.
struct ModelRecord {
  // Unknown modes (0-based view): 0 value with zero derivative, 1 value,
  // 2 derivative, 3 derivative of a non-propagating state.
  std::vector<int> MODE;
  std::vector<double> factor;
  int LOCKNONPROP = 0;
  int DIAGNOSTICS = 0;
  int CAUTIOUS = 0;
  int CAUTIOUSBIS = 0;
  int MINDISHAN = 0;
  int NEQ = 0;

  double RCOND = 1.0;  // reciprocal condition of the last search matrix
  double DAMP = 0.75;  // damping of the consistent-start Newton steps
  int ZEROCOLUMN = 0;  // the last completed matrix had an all-zero column
};
extern ModelRecord modelRecord;

// The names the solver files use for the record's fields.
inline constexpr std::vector<int> &MODE = modelRecord.MODE;
inline constexpr std::vector<double> &factor = modelRecord.factor;
inline constexpr int &LOCKNONPROP = modelRecord.LOCKNONPROP;
inline constexpr int &DIAGNOSTICS = modelRecord.DIAGNOSTICS;
inline constexpr int &CAUTIOUS = modelRecord.CAUTIOUS;
inline constexpr int &CAUTIOUSBIS = modelRecord.CAUTIOUSBIS;
inline constexpr int &MINDISHAN = modelRecord.MINDISHAN;
inline constexpr int &NEQ = modelRecord.NEQ;
inline constexpr double &RCOND = modelRecord.RCOND;
inline constexpr double &DAMP = modelRecord.DAMP;
inline constexpr int &ZEROCOLUMN = modelRecord.ZEROCOLUMN;

// Forget everything learnt about the model (modes, captured options, sizes):
// the next consistent-start call behaves as the first one of the library.
void ResetModuleState();
// The same for the search's own iteration state and work vectors.
void ResetConsistentStartState();

// A solver's work vectors, sized by the number of unknowns.  Ensure(n) sets
// them up for n unknowns when n differs from the last set-up (every value
// zero, every flag one) and leaves them alone otherwise; Release() frees
// them and forgets the size; Refill() gives the vectors set up the values
// of their set-up again.  A real vector may hold several values per
// unknown (columns of differences).
class WorkVectors {
 public:
  struct Reals {
    std::vector<double> *values;
    std::size_t perUnknown;
  };
  WorkVectors(std::initializer_list<Reals> reals, std::vector<int> *flags)
      : reals_(reals), flags_(flags) {}
  WorkVectors(const WorkVectors &) = delete;
  WorkVectors &operator=(const WorkVectors &) = delete;

  void Ensure(int n) {
    if (neq_ == n) return;
    for (const Reals &r : reals_) r.values->assign(static_cast<std::size_t>(n) * r.perUnknown, 0.0);
    flags_->assign(n, 1);
    neq_ = n;
  }
  void Refill() {
    for (const Reals &r : reals_) std::fill(r.values->begin(), r.values->end(), 0.0);
    std::fill(flags_->begin(), flags_->end(), 1);
  }
  void Release() {
    neq_ = 0;
    for (const Reals &r : reals_) r.values->clear();
    flags_->clear();
  }

 private:
  std::vector<Reals> reals_;
  std::vector<int> *flags_;
  int neq_ = 0;
};

}  // namespace tvk::dae
