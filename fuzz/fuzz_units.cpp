// The units manager: the units file (first byte even) or a pair of unit
// texts converted into each other (first byte odd, the texts separated by
// a line feed) with a fixed units file. The manager is released at the end
// of every run, so the file is read again each time.
#include <string>

#include "fuzz/fuzz_support.h"
#include "runtime/parameters/units.h"

namespace {

const char *const kUnitsFile =
    "# units of the fuzz target\n"
    "#length[1,0,0,0,0,0,0]\nm\nin -> m *0.0254\nft -> m *0.3048\n"
    "#time[0,0,1,0,0,0,0]\ns\nmin -> s *60\nh -> s *3600\n"
    "#angle[0,0,0,0,0,0,1]\nrad\nrev -> rad *2*M_PI\ndegree -> rad /180*M_PI\n"
    "#pressure[-1,1,-2,0,0,0,0]\nPa any Pa\nkPa -> Pa *1000\nbar -> Pa *1e5\n"
    "#temperature[0,0,0,1,0,0,0]\nK\ndegC -> K +273.15\ndegF -> K /1.8+459.67/1.8\n"
    "#gauge pressure[-1,1,-2,0,0,0,0]\nbarg any Pa *1e5+101325\n"
    "#mass[0,1,0,0,0,0,0]\nkg any N *9.80665\ng -> kg /1000\n"
    "#force[1,1,-2,0,0,0,0]\nN\n"
    "#volume[3,0,0,0,0,0,0]\n<m3>\nl -> m3 *1e-3\n";

void Convert(const char *from, const char *to) {
  double factor = 0.0, offset = 0.0;
  int exponents[TVK_UNIT_BASES];
  GetConvFactFromU1toU2(from, to, &factor, &offset);
  GetConvFactAndBase(from, &factor, &offset, exponents);
  AreUnitsHomogeneous(from, to);
  GetUnit(nullptr, from);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  fuzzsupport::System();
  const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  try {
    if (data[0] % 2 == 0) {
      fuzzsupport::WriteFile("TVK.units", text);
      InitUnitsManager(fuzzsupport::ScratchDirectory().c_str());
      Convert("kPa", "bar");
      Convert("degC", "K");
      Convert("m/s**2", "ft/min**2");
      Convert("barg", "kPa");
    } else {
      fuzzsupport::WriteFile("TVK.units", kUnitsFile);
      const std::size_t cut = text.find('\n');
      const std::string from = text.substr(0, cut);
      const std::string to = cut == std::string::npos ? std::string("m") : text.substr(cut + 1);
      Convert(from.c_str(), to.c_str());
    }
  } catch (const tvk::FatalExit &) {
  }
  fuzzsupport::EndOfRun();
  return 0;
}
