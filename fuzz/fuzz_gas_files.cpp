// The pneumatic library's gas data readers and user gas registrations. The
// first byte, modulo 8, chooses: 0-3 a gas data file (equation of state,
// cp/h/s, viscosity, conductivity) read from the rest and, when it reads,
// registered on a user gas; 4-7 a registration of a user gas (perfect,
// polynomial, real twice) from the doubles of the rest. Every record a
// reader hands out is released as its caller releases it; every run ends
// with the release of the gas registry.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "libpn/gas_props.h"

namespace {

// The doubles of the bytes (at least `count`, zeros after the end).
std::vector<double> Doubles(const uint8_t *data, size_t size, size_t count) {
  std::vector<double> values(std::max(count, size / sizeof(double)), 0.0);
  std::memcpy(values.data(), data, size / sizeof(double) * sizeof(double));
  return values;
}

void ReadAndRegister(int reader, const std::string &path) {
  using Reader = int (*)(const char *, double **);
  static const Reader kReaders[4] = {sag_read_eos_, sag_read_cphs_, sag_read_mu_, sag_read_lambda_};
  double *record = nullptr;
  const int status = kReaders[reader](path.c_str(), &record);
  struct Release {
    double *r;
    ~Release() { std::free(r); }
  } release{record};
  if (status != 0 || !record) return;
  int index = 3;
  sagcgp_(index, nullptr, nullptr);
  int quadratic = 2;
  switch (reader) {
    case 0:
      sag_register_eos_(record, &index);
      break;
    case 1:
      sag_register_cphs_(record, &quadratic, &index);
      break;
    case 2:
      sag_register_mu_(record, &index);
      break;
    default:
      sag_register_lambda_(record, &index);
      break;
  }
}

void Register(int kind, const uint8_t *data, size_t size) {
  const std::vector<double> v = Doubles(data, size, 64);
  int index = 4;
  switch (kind) {
    case 4:
      sagrpgp_(v[0], v[1], v[2], v[3], "fuzz gas", index);
      break;
    case 5: {
      std::vector<double> record(v.begin(), v.begin() + 18);
      sagrgp_(record.data(), "fuzz gas", index);
      break;
    }
    default: {
      std::vector<double> real(v.begin(), v.begin() + 6), janaf(v.begin() + 6, v.begin() + 25),
          transport(v.begin() + 25, v.begin() + 43);
      int eos = size > 0 ? int(data[0] % 5) : 0;
      sagrrgp_("fuzz gas", real.data(), janaf.data(), transport.data(), &eos, &index);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  fuzzsupport::System();
  const int choice = data[0] % 8;
  try {
    if (choice < 4)
      ReadAndRegister(choice, fuzzsupport::WriteFile("gas.data", data + 1, size - 1));
    else
      Register(choice, data + 1, size - 1);
  } catch (const tvk::FatalExit &) {
  }
  fuzzsupport::EndOfRun();
  return 0;
}
