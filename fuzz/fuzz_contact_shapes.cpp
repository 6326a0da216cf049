// The contact library's shape files: one table of x, y and radius per
// contour. The first byte places the contour (its low bits turn it by a
// multiple of 45 degrees); the rest is the file. A shape that builds is
// collided with a copy of itself moved by half its cover diameter, so that
// the geometry of the refused and accepted values is exercised; every run
// ends with the release of the shapes.
#include <cmath>

#include "fuzz/fuzz_support.h"
#include "libraries/planar/contact/contact.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  fuzzsupport::System();
  const std::string path = fuzzsupport::WriteFile("shape.txt", data + 1, size - 1);
  const char *files[1] = {path.c_str()};
  double dx = 0.0, dy = 0.0, angle = (data[0] % 8) * std::atan(1.0);
  try {
    int first = tvk_contour_file_new_(files, 1, &dx, &dy, &angle, nullptr);
    if (first >= 0) {
      int second = tvk_contour_file_new_(files, 1, &dx, &dy, &angle, nullptr);
      if (second >= 0) {
        const double d = shapeGetCoverDiam_(&first);
        shapeMove_(&second, std::isfinite(d) ? d / 2 : 0.0, 0.0, 0.0);
        int collision = tvk_colli_new_(&first, &second);
        collisionUpdate_(&collision);
      }
    }
  } catch (const tvk::FatalExit &) {
  }
  fuzzsupport::EndOfRun();
  return 0;
}
