// The largest value a check takes over a sweep (of temperatures), and where
// it took it: a NaN counts as the worst of all and is kept.
#pragma once

namespace tpftest {

struct Worst {
  double value = 0, T = 0;
  void Take(double v, double at) {
    if (!(v <= value)) {  // NaN is the worst of all
      value = v;
      T = at;
    }
  }
};

}  // namespace tpftest
