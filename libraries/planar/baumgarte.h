// The Baumgarte-stabilised form of a position constraint g = 0: its
// acceleration-level equation g'' = 0 with the terms that pull a drifting
// solution back, g'' + 2 alpha g' + beta^2 g.
#pragma once

namespace tvk::planar {

inline double BaumgarteTerm(double alpha, double beta, double position, double velocity,
                            double acceleration) {
  return acceleration + 2.0 * alpha * velocity + beta * beta * position;
}

}  // namespace tvk::planar
