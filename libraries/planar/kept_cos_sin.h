// Cosine and sine of the planar angles, kept between calls. One evaluation
// of a model asks for them at the same angle several times: a body from its
// evaluation entry and from every port function, a translational joint from
// its evaluation entry and from both force functions.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace tvk::planar {

struct CosSin {
  double c, s;
};

// cos and sin of `theta` (radians). The last pair asked for by each owner
// (an address that stays fixed, such as a submodel's parameter array) is
// kept in a small table and handed out again while the angle is the same
// to the bit, so -0 and NaN are never mistaken for another angle. An entry
// only ever holds cos and sin of its own angle, whichever owner put it
// there; owners that share an entry only cost a recomputation. One table
// per library, like the system record it runs on: a model library
// evaluates on one thread.
inline CosSin KeptCosSin(const void *owner, double theta) {
  struct Entry {
    std::uint64_t bits = std::bit_cast<std::uint64_t>(0.0);
    double c = 1.0, s = 0.0;
  };
  constexpr int kEntryBits = 6;
  static std::array<Entry, std::size_t{1} << kEntryBits> entries;
  // Fibonacci hashing of the address: the parameter arrays of the
  // submodels of one model lie a few doubles apart.
  const std::uint64_t key =
      std::uint64_t(reinterpret_cast<std::uintptr_t>(owner)) * 0x9E3779B97F4A7C15u;
  Entry &e = entries[std::size_t(key >> (64 - kEntryBits))];
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(theta);
  if (e.bits != bits) {
    e.c = std::cos(theta);
    e.s = std::sin(theta);
    e.bits = bits;
  }
  return {e.c, e.s};
}

}  // namespace tvk::planar
