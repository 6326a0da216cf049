// Unit factors of the planar port quantities: angles in degrees, angular
// velocities in rev/min and angular accelerations in units of
// 0.00174532925199433 rad/s^2 at the ports; radians and seconds inside.
// These decimal values are the ones results and data files rely on.
#pragma once

namespace tvk::planar {

constexpr double kDegree = 0.0174532925199433;                // degree -> rad
constexpr double kRevPerMinute = 0.10471975511966;            // rev/min -> rad/s
constexpr double kAngularAcceleration = 0.00174532925199433;  // unit -> rad/s^2
constexpr double kPi = 3.141592653589793;

}  // namespace tvk::planar
