// The expression parser with evaluation and symbolic derivatives: the text
// is parsed with the arguments x, y and z (at a quiet level taken from the
// first byte), evaluated in the three modes of the kernel's discontinuity
// protocol, differentiated once and twice along each argument, and its unit
// exponents computed; then released.
#include <string>

#include "fuzz/fuzz_support.h"
#include "runtime/parameters/expression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  GlobalSystem *system = fuzzsupport::System();
  const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  char x[] = "x", y[] = "y", z[] = "z";
  char *names[3] = {x, y, z};
  const double values[3] = {0.5, -2.0, 3.0};
  const int powers[3] = {1, -2, 3};
  try {
    const int handle = CheckExpressionAndTokensQuietly(nullptr, text.c_str(), 3, names, data[0] & 1,
                                                       (data[0] >> 1) % 3);
    if (handle >= 0) {
      DiscontinuityHandling &disc = *system->discontinuityHandling;
      for (int mode : {0, 1, 2}) {
        disc.oldFlag = mode;
        disc.newFlag = mode == 2 ? 2 : 0;
        double value = 0.0;
        expeval_(&handle, values, &value);
        for (int argument = 1; argument <= 3; ++argument) {
          expevald_(&handle, &argument, values, &value);
          const int pair[2] = {argument, argument % 3 + 1};
          expevald2_(&handle, pair, values, &value);
        }
      }
      int exponent = 0;
      EvaluateUnitPowers(handle, powers, &exponent);
      expfree_(&handle);
    }
  } catch (const tvk::FatalExit &) {
  }
  fuzzsupport::EndOfRun();
  return 0;
}
