// The two-phase library's readers of user fluid files. The first byte,
// modulo 8, chooses the reader: 0-2 the Younglove, JANAF and polynomial
// ideal-gas coefficients, 3 the Younglove conductivity coefficients, 4 the
// composite viscosity (collision-integral and initial-density coefficients
// and the residual expression), 5 the composite conductivity (dilute and
// residual expressions), 6 the surface-tension expression, 7 an MBWR
// fluid (coefficients and saturation rows); the first byte divided by 8
// chooses the forms where a reader has several. The rest is the file; a
// reader of several files takes the parts between NUL bytes, in order.
// A slot that is set up is evaluated once, so that what the reader let
// through is used; every run ends as a model's run and unload end, with the
// release of the library's records, and the MBWR user row is put back as it
// was.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "libraries/two_phase/ideal_gas_models.h"
#include "libraries/two_phase/models/mbwr.h"
#include "libraries/two_phase/models/surface_tension.h"
#include "libraries/two_phase/tpf_registry.h"
#include "libraries/two_phase/tpf_services.h"
#include "libraries/two_phase/transport/transport.h"

namespace {

// The first block of a new instance of a catalogue fluid (number and
// variant 1-based), the owner of the evaluations.
int CatalogueBlock(int number, int variant) {
  int tag = 1, submodel = 7;
  const int instance = tpftvk_props_init_2_(&number, &tag, &variant, &submodel);
  return tpf_get_first_fluid_()[instance].first_block;
}

void IdealGas(int model, const std::string &path, int block) {
  double T = 300.0, rho = 1.0;
  if (model == 0) {
    int slot = young_add_user_fluid_();
    double R = 8.31434;
    if (young_user_init_(&slot, &R, nullptr, path.c_str()) == 0) {
      young_cv_(&T, &slot, &block);
      young_u_(&T, &slot, &block);
      young_s_(&rho, &T, &slot, &block);
    }
  } else if (model == 1) {
    int slot = janaf_add_user_fluid_();
    double lower = 200.0, upper = 6000.0, switchT = 1000.0;
    if (janaf_user_init_(&slot, &lower, &upper, &switchT, nullptr, path.c_str()) == 0) {
      janaf_cv_(&T, &slot, &block);
      janaf_u_(&T, &slot, &block);
      janaf_s_(&rho, &T, &slot, &block);
    }
  } else {
    int slot = cppoly_add_user_fluid_();
    if (cppoly_user_init_(&slot, nullptr, path.c_str()) == 0) {
      cppoly_cv_(&T, &slot, &block);
      cppoly_u_(&T, &slot, &block);
      cppoly_s_(&rho, &T, &slot, &block);
    }
  }
}

void YoungloveConductivity(const std::string &path) {
  // R134a: its ideal-gas part needs no loaded equation of state.
  int block = CatalogueBlock(13, 2);
  int slot = young_lam_add_user_fluid_();
  double Tmin = 100, Tmax = 500, pmax = 1e4, rhomax = 15, sigma = 0.5, epsilon = 300;
  if (young_lam_user_init_(&slot, &Tmin, &Tmax, &pmax, &rhomax, nullptr, &sigma, &epsilon,
                           path.c_str()) == 0) {
    double T = 300.0, rho = 10.0;
    young_lam_(&T, &rho, &slot, &block);
  }
}

void CompositeViscosity(int forms, const uint8_t *data, size_t size, int block) {
  const std::vector<std::string> files = fuzzsupport::WriteParts("user", data, size, 3);
  int slot = comp_mu_add_user_fluid_();
  int initForm = forms % 3, omegaForm = forms / 3 % 3;
  double Tred = 299.363, scale = 0.0620984;
  if (comp_mu_user_init_(&slot, nullptr, nullptr, nullptr, nullptr, nullptr, &initForm, &Tred,
                         &scale, &omegaForm, nullptr, nullptr, nullptr, files[0].c_str(),
                         files[1].c_str(), files[2].c_str(), nullptr, nullptr) == 0) {
    double T = 250.0, rho = 100.0;
    compo1_mu_(&T, &rho, &slot, &block);
  }
}

void CompositeConductivity(const uint8_t *data, size_t size, int block) {
  const std::vector<std::string> files = fuzzsupport::WriteParts("user", data, size, 2);
  int slot = comp_lam_add_user_fluid_(), check = 1, argument = 3;
  double Tmin = 100, Tmax = 600, pmax = 2e7, rhomax = 30;
  if (comp_lam_user_init_(&slot, &Tmin, &Tmax, &pmax, &rhomax, &check, files[0].c_str(),
                          files[1].c_str(), nullptr, nullptr, &argument) == 0) {
    double T = 400.0, rho = 100.0;
    compo1_lam_(&T, &rho, &slot, &block);
  }
}

void SurfaceTension(const std::string &path, int block) {
  int slot = sigma_add_user_fluid_();
  if (sigma1_user_init_(&slot, path.c_str(), nullptr, nullptr) == 0) {
    double T = 300.0;
    sigma_1_(&T, &slot, &block);
  }
}

void Mbwr(const uint8_t *data, size_t size, int block) {
  const std::vector<std::string> files = fuzzsupport::WriteParts("user", data, size, 2);
  constexpr int kSlot = 14;
  tpf_get_first_props_(block)->eos_rank = kSlot;
  double M = 102.032, g = 500.0, Tc = 374.18, pc = 4056.0, rhoc = 5.03;
  if (mbwrx_user_init_(&block, nullptr, &M, &g, nullptr, nullptr, nullptr, &Tc, &pc, &rhoc, nullptr,
                       nullptr, nullptr, files[0].c_str(), files[1].c_str()) == 0) {
    double rho = 800.0, T = 300.0;
    int slot = kSlot;
    mbwrx_pressure_(&rho, &T, &slot, &block);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  fuzzsupport::System();
  static double mbwrUserRow[34];
  std::memcpy(mbwrUserRow, mbwr_info[14], sizeof mbwrUserRow);
  const int choice = data[0] % 8, forms = data[0] / 8;
  const uint8_t *rest = data + 1;
  const size_t length = size - 1;
  try {
    tpf_common_start_();
    const int block = CatalogueBlock(3, 1);  // nitrogen
    switch (choice) {
      case 0:
      case 1:
      case 2:
        IdealGas(choice, fuzzsupport::WriteFile("user0", rest, length), block);
        break;
      case 3:
        YoungloveConductivity(fuzzsupport::WriteFile("user0", rest, length));
        break;
      case 4:
        CompositeViscosity(forms, rest, length, block);
        break;
      case 5:
        CompositeConductivity(rest, length, block);
        break;
      case 6:
        SurfaceTension(fuzzsupport::WriteFile("user0", rest, length), block);
        break;
      default:
        Mbwr(rest, length, block);
        break;
    }
  } catch (const tvk::FatalExit &) {
  }
  fuzzsupport::EndOfRun();
  fuzzsupport::UnloadModel();
  std::memcpy(mbwr_info[14], mbwrUserRow, sizeof mbwrUserRow);
  return 0;
}
