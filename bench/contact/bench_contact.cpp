// Benchmark: rounded polygons of 8 to 512 vertices, partly overlapping at
// random poses. Prints calls per second of a contact element's recipe (copy
// the references, move, update, read the results) and of the collision
// update against a brute-force update that intersects every element pair
// (the same crossings are checked), and the heap allocations per call of
// the recipe (must be 0). Exit status 1 when an update allocates or the
// two updates disagree.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

#include "bench/common/alloc_counter.h"
#include "runtime/kernel/kernel.h"
#include "libraries/planar/contact/contact.h"
#include "libraries/planar/contact/contact_geometry.h"
#include "bench/common/model_text.h"

namespace {

using namespace tvk::contact;
constexpr double kPi = std::numbers::pi;

int Quiet(FILE *, const char *, va_list) { return 0; }

// A star-shaped polygon of n vertices about the origin, radius about 1,
// every vertex rounded by a small fillet.
int RoundedPolygon(int n, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (double scale = 1.0; scale > 1e-3; scale /= 2) {
    std::vector<double> x, y, r;
    for (int k = 0; k < n; ++k) {
      const double rho = 1.0 + 0.15 * u(generator), t = 2 * kPi * (k + 0.3 * u(generator)) / n;
      x.push_back(rho * std::cos(t));
      y.push_back(rho * std::sin(t));
      r.push_back(scale * 0.3 * (2 * kPi / n) * u(generator));
    }
    double dx = 0, dy = 0, angle = 0;
    const int handle =
        tvk_contour_new_(x.data(), y.data(), r.data(), &n, 1, &dx, &dy, &angle, nullptr);
    if (handle >= 0) return handle;
  }
  return -1;
}

struct Pose {
  double x, y, angle;
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The brute-force update: every element pair intersected, then the same
// pairing as the collision update.
struct BruteForce {
  BruteForce(const ContactShape *a, const ContactShape *b)
      : s1(a), s2(b), list(2 * size_t(a->count) * size_t(b->count) + 1) {
    for (int i = 0; i < a->count; ++i)
      for (int j = 0; j < b->count; ++j) {
        pairs1.push_back(i);
        pairs2.push_back(j);
      }
  }
  int Update() {
    int n = 0;
    intersect_pairs(s1, s2, list.data(), &n, pairs1.data(), pairs2.data(), int(pairs1.size()));
    return pair_crossings(s1, s2, list.data(), n, &results);
  }
  const ContactShape *s1, *s2;
  std::vector<ContactIntersection> list;
  std::vector<int> pairs1, pairs2;
  ContactResults results;
};

}  // namespace

int main() {
  tvkInstallFprintf(Quiet);
  GlobalSystem *system = InitGlobalSystem(1, 1, 1, 0);
  SetGlobalSystem(system);
  system->exitHook = [](GlobalSystem *, int code) { throw tvk::FatalExit{code}; };
  benchtext::ModelTextToStandardError();
  bool ok = true;
  std::printf("%8s %14s %14s %14s %10s %10s %12s\n", "vertices", "recipe [1/s]", "update [1/s]",
              "brute [1/s]", "speed-up", "crossings", "allocs/call");
  for (int n : {8, 16, 32, 64, 128, 256, 512}) {
    int reference1 = RoundedPolygon(n, 1), working1 = RoundedPolygon(n, 1);
    int reference2 = RoundedPolygon(n, 2), working2 = RoundedPolygon(n, 2);
    int collision = tvk_colli_new_(&working1, &working2);
    // Poses of the second shape around the first, partly overlapping.
    std::mt19937 generator(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<Pose> poses1, poses2;
    for (int k = 0; k < 64; ++k) {
      const double a = 2 * kPi * u(generator), d = 1.6 + 0.4 * u(generator);
      poses1.push_back({0.1 * u(generator), 0.1 * u(generator), 2 * kPi * u(generator)});
      poses2.push_back({d * std::cos(a), d * std::sin(a), 2 * kPi * u(generator)});
    }
    auto place = [&](size_t k) {
      shapeCopyFast_(&working1, &reference1);
      shapeMove_(&working1, poses1[k].x, poses1[k].y, poses1[k].angle);
      shapeCopyFast_(&working2, &reference2);
      shapeMove_(&working2, poses2[k].x, poses2[k].y, poses2[k].angle);
    };
    double pen1[2], pen2[2], pos[2], a1, a2;
    // The recipe.
    long calls = 0;
    const long allocsBefore = g_allocs;
    auto start = std::chrono::steady_clock::now();
    do {
      for (size_t k = 0; k < poses1.size(); ++k, ++calls) {
        place(k);
        if (collisionUpdate_(&collision) > 0) {
          collisionGetDisformation_(&collision, pen1, pen2);
          collisionGetContactPosition_(&collision, pos);
          collisionGetContactArea_(&collision, &a1, &a2);
        }
      }
    } while (Seconds(start) < 0.3);
    const double recipe = calls / Seconds(start);
    const double allocsPerCall = double(g_allocs - allocsBefore) / double(calls);
    // The update alone against the brute force, pose by pose.
    BruteForce brute(ShapeOfHandle(working1), ShapeOfHandle(working2));
    double updateSeconds = 0, bruteSeconds = 0;
    long updates = 0, crossings = 0;
    const int repeats = n <= 64 ? 200 : (n <= 256 ? 20 : 4);
    for (size_t k = 0; k < poses1.size(); ++k) {
      place(k);
      const int fast = collisionUpdate_(&collision), slow = brute.Update();
      if (fast != slow) {
        std::printf("vertices %d pose %zu: %d crossings found, %d by brute force\n", n, k, fast,
                    slow);
        ok = false;
      }
      crossings += fast > 0 ? fast : 0;
      auto t0 = std::chrono::steady_clock::now();
      for (int r = 0; r < repeats; ++r) collisionUpdate_(&collision);
      updateSeconds += Seconds(t0);
      t0 = std::chrono::steady_clock::now();
      for (int r = 0; r < repeats; ++r) brute.Update();
      bruteSeconds += Seconds(t0);
      updates += repeats;
    }
    std::printf("%8d %14.0f %14.0f %14.0f %10.1f %10.1f %12.3f\n", n, recipe,
                updates / updateSeconds, updates / bruteSeconds, bruteSeconds / updateSeconds,
                double(crossings) / double(poses1.size()), allocsPerCall);
    if (allocsPerCall != 0.0) ok = false;
  }
  TvkCallAtEnd(0);
  DeleteGlobalSystem(system);
  SetGlobalSystem(nullptr);
  return ok ? 0 : 1;
}
