// The thermal-hydraulic library's readers of fluid data files. The first
// byte, modulo 4, chooses: 0 the master/slave fluid data file read by a
// slave; 1 a fluid characteristic file (a 0D table registered as a fluid
// when it holds the 71 values; the first byte divided by 4 gives the
// cavitation model); 2 a viscosity or conductivity table of temperature and
// pressure (the first byte divided by 4, modulo 3: dynamic viscosity,
// kinematic viscosity, conductivity) set on liquid water; 3 the high and
// low vapour-pressure laws of temperature (two tables, the parts of the
// rest before and after its first NUL byte) set on liquid water with gas
// and vapour cavitation. The rest is the file. Every fluid that is
// registered is evaluated once at 1 bar and 20 degC, so that what the
// reader let through is used; every run ends as a model's run and unload
// end, with the release of the fluid registry, its laws and tables.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "libraries/thermal_hydraulic/th_internal.h"
#include "libraries/thermal_hydraulic/thermal_hydraulic.h"
#include "runtime/tables/grid_readers.h"

namespace {

constexpr int kWater = 1;

// The properties of every fluid of the registry at one state.
void EvaluateFluids() {
  th_fluid_props *props = tvk::th::Registry();
  if (!props) return;
  for (int index = 1; index <= props->count; ++index) {
    if (!tvk::th::DefinedFluid(index)) continue;
    double p = 1e5, T = 20.0;
    int fluid = index;
    tfvspti_(&p, &T, &fluid);
    tfbmpti_(&p, &T, &fluid);
    tfmupti_(&p, &T, &fluid);
    tfcppti_(&p, &T, &fluid);
    tflampti_(&p, &T, &fluid);
    tfhpti_(&p, &T, &fluid);
  }
}

// Registers the values of a characteristic file; false when it does not
// hold the 71 values.
bool RegisterCharacteristic(const char *path, int scavtype) {
  int count = 0;
  double *values = nullptr;
  rtable0d_(path, &count, &values);
  struct Release {
    double *v;
    ~Release() { std::free(v); }
  } release{values};
  if (count != TH_CHARACTERISTIC_DATA_SIZE || !values) return false;
  RegisterThFluidProp_(values, "fuzz", kWater, scavtype);
  return true;
}

// Liquid water from the project's characteristic file.
bool Water(int scavtype) {
  return RegisterCharacteristic(TVK_FUZZ_THERMAL_HYDRAULIC_DATA "/water_characteristic.data",
                                scavtype);
}

void Transport(int kind, const std::string &path) {
  if (!Water(0)) std::abort();  // the project's own data must register
  int index = kWater;
  int visctype = kind == 0 ? 1 : 2;
  const int status = kind < 2
                         ? registerViscosityAsFilenameOrExpression_(&visctype, path.c_str(), &index)
                         : registerThermalConductivityAsFilenameOrExpression_(path.c_str(), &index);
  if (status == 0) EvaluateFluids();
}

void VapourPressure(const uint8_t *data, size_t size) {
  const std::vector<std::string> laws = fuzzsupport::WriteParts("pvap", data, size, 2);
  if (!Water(3)) std::abort();
  int index = kWater;
  if (thh_set_pvap_laws_(laws[0].c_str(), laws[1].c_str(), &index) == 0) EvaluateFluids();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  fuzzsupport::System();
  const int choice = data[0] % 4, option = data[0] / 4;
  const uint8_t *rest = data + 1;
  const size_t length = size - 1;
  try {
    switch (choice) {
      case 0: {
        fuzzsupport::WriteFile("fluids.thhdp", rest, length);
        slavereadthhdp((fuzzsupport::ScratchDirectory() + "/fluids").c_str(), 0, nullptr);
        EvaluateFluids();
        break;
      }
      case 1:
        if (RegisterCharacteristic(fuzzsupport::WriteFile("fluid.data", rest, length).c_str(),
                                   option % 4))
          EvaluateFluids();
        break;
      case 2:
        Transport(option % 3, fuzzsupport::WriteFile("law.data", rest, length));
        break;
      default:
        VapourPressure(rest, length);
        break;
    }
  } catch (const tvk::FatalExit &) {
  }
  fuzzsupport::EndOfRun();
  fuzzsupport::UnloadModel();
  return 0;
}
