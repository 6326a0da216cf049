// Support of the thermal-hydraulic fluid tests: a fixture with a current
// system record whose run flags are set (a run that computes its initial
// values), synthetic coefficient sets whose coefficients are all non-zero and
// distinct, the water data set and its registration, and central
// differences.
#pragma once

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/thermal_hydraulic/thermal_hydraulic.h"
#include "runtime/tables/grid_readers.h"
#include "tests/runtime/kernel/kernel_fixture.h"

namespace thtest {

// Characteristic vector of a synthetic liquid: definition point 2e5 Pa and
// 30 degC, valid 0-100 degC and 1e5-3e7 Pa. The relative coefficients give
// visible contributions at dp ~ 1e7 Pa and dT ~ 30 K.
inline std::array<double, 71> SyntheticVector(double degree = 20.0) {
  return {25.0,     degree,   2e5,      30.0,     1.02e-3,  2.3e-3,   2000.0,   0.13,     1e5,
          3e7,      0.0,      100.0,    7.1e-4,   1.3e-6,   -6.1e-10, 2.3e-12,  4.7e-19,  -1.1e-2,
          4.3e-5,   5.9e-9,   1.7e-3,   2.9e-6,   -3.1e-12, -1.9e-10, -6.7e-4,  1.1e-6,   -3.3e-21,
          2.1e-23,  -1.7e-14, -2.3e-27, 3.9e-29,  -4.3e-31, 2.9e-11,  -1.3e-17, 2.7e-19,  -3.7e-21,
          4.9e-13,  5.3e-25,  -6.1e-27, 7.3e-29,  -8.9e-8,  -9.7e-15, 1.03e-22, -1.1e-30, 3.7e-9,
          -2.2e-11, -1.4e-17, 2.6e-19,  -3.4e-21, 1.8e-13,  4.2e-26,  -5.4e-28, 6.6e-30,  1.5e-18,
          -2.5e-20, -3.5e-26, 4.5e-28,  5.5e-34,  -6.5e-36, 2.7,      1.37,     1.79e-5,  3100.0,
          1900.0,   9.7e-6,   18.2,     1.27,     1007.0,   1870.0,   0.0257,   0.0183};
}

// The record of a fluid index (null when there is none).
inline th_fluid *Fluid(int index) { return tfgetfluid_(&index); }

// The first line of a text file.
inline std::string FirstLine(const std::string &path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Registers the synthetic liquid with a cavitation model; returns the index.
inline int RegisterSynthetic(int index, double degree = 20.0, int scavtype = 0) {
  std::array<double, 71> data = SyntheticVector(degree);
  RegisterThFluidProp_(data.data(), "synthetic", index, scavtype);
  return index;
}

// A Bode-type law: rhob, alph, A, B1..B4 (B in Pa, TK in K) and its
// heat-capacity (cporcs 1) or speed-of-sound coefficients about T0.
struct BodeSet {
  double point[6];  // p0, T0, pmin, pmax, Tmin, Tmax
  double law[7];
  double cp[3];
  int cporcs;
  int bdftype;
};

// Law 1: constant B; law 2: B cubic in TK. Both with a heat-capacity
// polynomial, or (law 2) with a speed-of-sound polynomial.
inline BodeSet BodeLaw1() {
  return {{2e5, 30.0, 1e5, 5e7, 10.0, 90.0},
          {1100.0, 6.3e-4, 0.093, 3.1e8, 1.1e6, -1.3e3, 0.7},
          {1950.0, 3.3, 0.0},
          1,
          1};
}
inline BodeSet BodeLaw2(int cporcs) {
  BodeSet s = {{2e5, 30.0, 1e5, 5e7, 10.0, 90.0},
               {1100.0, 6.3e-4, 0.093, 1.2e8, 1.1e6, -1.3e3, 0.7},
               {1950.0, 3.3, 0.011},
               1,
               2};
  if (cporcs != 1) {
    s.cporcs = 0;
    // Speed of sound above the isothermal one, sqrt(B / (A N)).
    s.cp[0] = 2250.0;
    s.cp[1] = 1.7;
    s.cp[2] = -0.004;
  }
  return s;
}

inline int RegisterBode(int index, const BodeSet &set) {
  thCreateFluidProp(index);
  BodeSet s = set;
  int cporcs = s.cporcs, visctype = 1, viscdata = 0, lamdata = 0, bdftype = s.bdftype;
  return RegisterThFluidBdProp_(&index, "bode", s.point, s.law, s.cp, &cporcs, &visctype, &viscdata,
                                "", &lamdata, "", &bdftype);
}

// Central difference of f at x with step h.
template <class F>
double Derivative(F f, double x, double h) {
  return (f(x + h) - f(x - h)) / (2.0 * h);
}

template <class F>
double SecondDerivative(F f, double x, double h) {
  return (f(x + h) - 2.0 * f(x) + f(x - h)) / (h * h);
}

inline std::string DataFile(const std::string &name) {
  return std::string(TVK_SOURCE_DIR) + "/libraries/thermal_hydraulic/data/" + name;
}

// Registers the water data set (water_characteristic.data) as fluid 1 with
// the cavitation model scavtype. False, with a failed expectation, when the
// file does not give the numbers of a characteristic vector.
inline bool RegisterWater(int scavtype = 0) {
  int count = 0;
  double *values = nullptr;
  rtable0d_(DataFile("water_characteristic.data").c_str(), &count, &values);
  EXPECT_EQ(count, TH_CHARACTERISTIC_DATA_SIZE);
  const bool read = count == TH_CHARACTERISTIC_DATA_SIZE;
  if (read) RegisterThFluidProp_(values, "water", 1, scavtype);
  std::free(values);
  return read;
}

// The numbers of a 0D characteristic file (a number at the start of each
// line after the comment lines).
inline std::vector<double> ReadCharacteristic(const std::string &path) {
  std::ifstream in(path);
  std::vector<double> values;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    values.push_back(std::stod(line));
  }
  return values;
}

// Keyed lines "key v1 v2 ..." of a data file; comment lines skipped. A key
// given twice keeps both under "key", "key#2", ...
inline std::map<std::string, std::vector<double>> ReadKeyed(const std::string &path) {
  std::ifstream in(path);
  std::map<std::string, std::vector<double>> keyed;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "error") {
      std::string what;
      words >> what;
      key += " " + what;
    }
    std::vector<double> values;
    for (double v; words >> v;) values.push_back(v);
    keyed[key] = values;
  }
  return keyed;
}

// The stated largest deviations of the characteristic file ("#   error k v").
inline std::map<std::string, double> StatedErrors(const std::string &path) {
  std::ifstream in(path);
  std::map<std::string, double> errors;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string hash, word, key;
    double value = 0.0;
    if (words >> hash >> word >> key >> value && hash == "#" && word == "error")
      errors[key] = value;
  }
  return errors;
}

struct ReferenceRow {
  double T, p, rho, cp, cv, mu, lambda, alpha, KT, c, dh, ds, Tend;
};

inline std::vector<ReferenceRow> ReadReference() {
  std::ifstream in(DataFile("water_reference.data"));
  std::vector<ReferenceRow> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    ReferenceRow r{};
    words >> r.T >> r.p >> r.rho >> r.cp >> r.cv >> r.mu >> r.lambda >> r.alpha >> r.KT >> r.c >>
        r.dh >> r.ds >> r.Tend;
    rows.push_back(r);
  }
  return rows;
}

// A current system with two states and run flags of a dynamic run that
// computes its initial values.
class FluidTest : public tvktest::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    MakeSystem(2, 4, 2);
    ValidateRuntype(8);
    ClearCaptured();
  }
};

using tvktest::ExitCodeOf;

}  // namespace thtest
