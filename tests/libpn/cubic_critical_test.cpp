// Cubic gases at and around their critical point: cv, cp and the speed of
// sound against the closed forms evaluated here in 113-bit arithmetic
// (__float128), with the volume found by bisection on the cubic and the
// exact derivatives of each equation written out below.
#include <cmath>
#include <string>

#include "libpn/gas_internal.h"
#include "tests/libpn/pneumatics_fixture.h"

namespace {

using namespace pntest;
using Quad = __float128;

Quad Abs(Quad x) { return x < 0 ? -x : x; }

Quad Sqrt(Quad x) {
  if (x <= 0) return 0;
  Quad s = std::sqrt(double(x));
  for (int i = 0; i < 4; ++i) s = (s + x / s) / 2;
  return s;
}

// ln x = 2 atanh((x - 1)/(x + 1)), summed to the last bit (x near 1..3).
Quad Log(Quad x) {
  const Quad z = (x - 1) / (x + 1), z2 = z * z;
  Quad term = z, sum = 0;
  for (int k = 0; k < 400 && Abs(term) > Quad(1e-40) * Abs(sum + z); ++k) {
    sum += term / (2 * k + 1);
    term *= z2;
  }
  return 2 * sum;
}

// Everything the closed forms need of one cubic gas.
struct Cubic {
  int kind;
  Quad r, a, b, m, Tc, cv0;  // cv0: cv of the ideal part (constant here)
};

// p = r T/(v - b) - A(T)/f(v); A and its two temperature derivatives.
struct Attraction {
  Quad A, dA, d2A;
};

Attraction AttractionOf(const Cubic &c, Quad T) {
  switch (c.kind) {
    case 1:
      return {c.a, 0, 0};
    case 2: {
      const Quad s = Sqrt(T);  // A = a T^(-1/2)
      return {c.a / s, -c.a / (2 * T * s), 3 * c.a / (4 * T * T * s)};
    }
    default: {
      const Quad s = Sqrt(T / c.Tc);  // alpha = (1 + m (1 - s))^2
      const Quad k = 1 + c.m * (1 - s);
      const Quad alpha = k * k;
      const Quad d1 = -c.m * k / (c.Tc * s);
      const Quad d2 = c.m * (1 + c.m) / (2 * c.Tc * c.Tc * s * s * s);
      return {c.a * alpha, c.a * d1, c.a * d2};
    }
  }
}

// f(v), f'(v) and the integral of 1/f from v to infinity.
Quad F(const Cubic &c, Quad v) {
  return c.kind == 1 ? v * v : (c.kind == 4 ? v * v + 2 * c.b * v - c.b * c.b : v * (v + c.b));
}
Quad Fprime(const Cubic &c, Quad v) {
  return c.kind == 1 ? 2 * v : (c.kind == 4 ? 2 * v + 2 * c.b : 2 * v + c.b);
}
Quad TailIntegral(const Cubic &c, Quad v) {
  if (c.kind == 1) return 1 / v;
  if (c.kind == 4) {
    const Quad s2 = Sqrt(Quad(2));
    return Log((v + (1 + s2) * c.b) / (v + (1 - s2) * c.b)) / (2 * s2 * c.b);
  }
  return Log(1 + c.b / v) / c.b;
}

// The largest real root of (v - b) f(v) - (r T/p) f(v) + (A/p)(v - b) = 0,
// the pressure equation times (v - b) f(v) / -p, a monic cubic.
Quad LargestVolume(const Cubic &c, Quad p, Quad T) {
  const Quad C = c.r * T / p, Ap = AttractionOf(c, T).A / p, b = c.b;
  // Coefficients of v^3 + c2 v^2 + c1 v + c0 from f = v^2 + e1 v + e0.
  const Quad e1 = c.kind == 1 ? 0 : (c.kind == 4 ? 2 * b : b);
  const Quad e0 = c.kind == 4 ? -b * b : 0;
  const Quad c2 = e1 - b - C;
  const Quad c1 = e0 - b * e1 - C * e1 + Ap;
  const Quad c0 = -b * e0 - C * e0 - Ap * b;
  auto cubic = [&](Quad v) { return ((v + c2) * v + c1) * v + c0; };
  Quad bound = 1 + Abs(c2);
  if (Abs(c1) + 1 > bound) bound = Abs(c1) + 1;
  if (Abs(c0) + 1 > bound) bound = Abs(c0) + 1;
  Quad lo = -bound, hi = bound;
  // The cubic rises on [w2, inf) and on (-inf, w1]: the largest root lies
  // above w2 when the local minimum at w2 is not above 0, else below w1.
  const Quad disc = c2 * c2 - 3 * c1;
  if (disc > 0) {
    const Quad w1 = (-c2 - Sqrt(disc)) / 3, w2 = (-c2 + Sqrt(disc)) / 3;
    if (cubic(w2) <= 0)
      lo = w2;
    else
      hi = w1;
  }
  for (int i = 0; i < 240; ++i) {
    const Quad mid = (lo + hi) / 2;
    (cubic(mid) > 0 ? hi : lo) = mid;
  }
  return (lo + hi) / 2;
}

// The critical point of the equation itself (its coefficients are rounded
// from the gas's data). With x = v/b and g(x) = f(v)/b^2 the conditions
// (dp/dv)_T = (d2p/dv2)_T = 0 give 2 g g' + (x - 1)(g'' g - 2 g'^2) = 0 for
// xc, then A(Tc)/(b r Tc) = g^2 / (g' (x - 1)^2) for Tc and
// pc = (r Tc / b)(1/(xc - 1) - K/g).
struct CriticalPoint {
  Quad p, T;
};

CriticalPoint EquationCriticalPoint(const Cubic &c) {
  const Quad e1 = c.kind == 1 ? 0 : (c.kind == 4 ? 2 : 1), e0 = c.kind == 4 ? -1 : 0;
  auto g = [&](Quad x) { return x * x + e1 * x + e0; };
  auto gp = [&](Quad x) { return 2 * x + e1; };
  auto condition = [&](Quad x) {
    return 2 * g(x) * gp(x) + (x - 1) * (2 * g(x) - 2 * gp(x) * gp(x));
  };
  Quad lo = Quad(1.0001), hi = 20;  // one sign change there for every form
  EXPECT_LT(condition(lo) * condition(hi), 0);
  for (int i = 0; i < 240; ++i) {
    const Quad mid = (lo + hi) / 2;
    ((condition(mid) > 0) == (condition(lo) > 0) ? lo : hi) = mid;
  }
  const Quad x = (lo + hi) / 2;
  const Quad K = g(x) * g(x) / (gp(x) * (x - 1) * (x - 1));
  auto ratio = [&](Quad T) { return AttractionOf(c, T).A / (c.b * c.r * T) - K; };
  Quad tlo = c.Tc / 2, thi = c.Tc * 2;
  if (c.kind <= 2) tlo = Quad(1e-3), thi = Quad(1e5);
  EXPECT_LT(ratio(tlo) * ratio(thi), 0);
  for (int i = 0; i < 240; ++i) {
    const Quad mid = (tlo + thi) / 2;
    ((ratio(mid) > 0) == (ratio(tlo) > 0) ? tlo : thi) = mid;
  }
  const Quad T = (tlo + thi) / 2;
  return {c.r * T / c.b * (1 / (x - 1) - K / g(x)), T};
}

struct Expected {
  Quad v, cv, cp, sound;
};

Expected ClosedForms(const Cubic &c, Quad p, Quad T) {
  const Quad v = LargestVolume(c, p, T);
  const Attraction at = AttractionOf(c, T);
  const Quad vb = v - c.b, f = F(c, v);
  const Quad dpdT = c.r / vb - at.dA / f;
  const Quad dpdv = -c.r * T / (vb * vb) + at.A * Fprime(c, v) / (f * f);
  // (dcv/dv)_T = T (d2p/dT2)_v = -T A''/f: cv is the ideal cv plus
  // T A'' times the integral of 1/f from v to infinity.
  const Quad cv = c.cv0 + T * at.d2A * TailIntegral(c, v);
  const Quad cp = cv + T * dpdT * dpdT / -dpdv;
  const Quad sound = Sqrt(v * v * (T * dpdT * dpdT / cv - dpdv));
  return {v, cv, cp, sound};
}

class CubicCritical : public PneumaticsTest {};

TEST_F(CubicCritical, CvCpAndSoundAreTheClosedFormsAtAndAroundTheCriticalPoint) {
  // {M, Tc, pc, omega} of the data files of nitrogen, carbon dioxide and
  // helium; cp/r = 3.5 for the ideal part.
  const double gases[][4] = {{0.0280134, 126.192, 3395800.0, 0.0372},
                             {0.0440095, 304.1282, 7377300.0, 0.22394},
                             {0.004002602, 5.1953, 228326.069909028, -0.38353992538323}};
  const double offsets[] = {-1e-6, -1e-9, 0.0, 1e-9, 1e-6};
  int index = 0;
  for (const auto &data : gases) {
    for (int kind = 1; kind <= 4; ++kind) {
      ++index;
      RegisterGas(index, {double(kind), data[0], data[1], data[2], data[3], 1.0, 1e6});
      const GasProp &g = Gas(index);
      const Cubic cubic{
          kind, g.r, g.eos_coeff.a, g.eos_coeff.b, g.eos_coeff.m, g.eos_coeff.Tc, Quad(2.5) * g.r};
      // The critical point of the data, and the equation's own (1e-16 away
      // for van der Waals, 1e-9 to 1e-7 for the others, whose coefficients
      // carry rounded constants).
      const CriticalPoint own = EquationCriticalPoint(cubic);
      const double centres[][2] = {{data[2], data[1]}, {double(own.p), double(own.T)}};
      for (int centre = 0; centre < 2; ++centre) {
        for (double dp : offsets) {
          for (double dT : offsets) {
            double p = centres[centre][0] * (1.0 + dp), T = centres[centre][1] * (1.0 + dT);
            int gas = index;
            const Expected e = ClosedForms(cubic, p, T);
            const double cv = sagvc_(&p, &T, &gas);
            const double cp = sagpc_(&p, &T, &gas);
            const double sound = sagnosc_(&p, &T, &gas);
            const std::string where = "kind " + std::to_string(kind) + ", Tc " +
                                      std::to_string(data[1]) + (centre ? " (own)" : " (data)") +
                                      ", dp " + std::to_string(dp) + ", dT " + std::to_string(dT);
            EXPECT_NEAR(cv, double(e.cv), 1e-6 * double(e.cv)) << where;
            EXPECT_NEAR(cp, double(e.cp), 1e-6 * double(e.cp)) << where;
            EXPECT_NEAR(sound, double(e.sound), 1e-6 * double(e.sound)) << where;
          }
        }
      }
    }
  }
}

TEST_F(CubicCritical, PredefinedGasesAtTheirCriticalPoint) {
  // The gases of the shipped data files with each cubic equation, at the
  // critical point of their data; the ideal cv is that of the same gas
  // defined semi perfect (its cp law less r).
  struct Predefined {
    int type;
    double Tc, pc;
  };
  const Predefined gases[] = {
      {23, 126.192, 3395800.0}, {7, 304.1282, 7377300.0}, {12, 5.1953, 228326.069909028}};
  int index = 0;
  for (const Predefined &gas : gases) {
    Pngd00 twin;
    twin.ip = {++index, gas.type, 2, 1};
    ASSERT_EQ(Define(twin), -1) << Err();
    const int semiPerfect = index;
    for (int definition = 3; definition <= 6; ++definition) {
      Pngd00 d;
      d.ip = {++index, gas.type, definition, 1};
      ASSERT_EQ(Define(d), -1) << Err();
      const GasProp &g = Gas(index);
      double p = gas.pc, T = gas.Tc;
      int ideal = semiPerfect, real = index;
      const Cubic cubic{g.eos_kind,
                        g.r,
                        g.eos_coeff.a,
                        g.eos_coeff.b,
                        g.eos_coeff.m,
                        g.eos_coeff.Tc,
                        Quad(sagvc_(&p, &T, &ideal))};
      const Expected e = ClosedForms(cubic, p, T);
      const std::string where =
          "type " + std::to_string(gas.type) + ", kind " + std::to_string(g.eos_kind);
      EXPECT_NEAR(sagvc_(&p, &T, &real), double(e.cv), 1e-6 * double(e.cv)) << where;
      EXPECT_NEAR(sagpc_(&p, &T, &real), double(e.cp), 1e-6 * double(e.cp)) << where;
      EXPECT_NEAR(sagnosc_(&p, &T, &real), double(e.sound), 1e-6 * double(e.sound)) << where;
    }
  }
}

TEST_F(CubicCritical, AtAnExactCriticalPointCpIsInfiniteAndCvAndSoundAreFinite) {
  // Van der Waals with r = 256, a = 216, b = 2^-10: critical point T = 256,
  // p = 2^23, v = 3 b, where the cubic is (v - 3b)^3 in exact binary
  // numbers and (dp/dv)_T is 0: cp is infinite, cv the ideal 2.5 r, and
  // c^2 = v^2 T (dp/dT)_v^2 / cv with (dp/dT)_v = r / (2b).
  const double r = 256.0, b = std::ldexp(1.0, -10);
  RegisterCubicGas(1, 1, r, 216.0, b);
  double p = std::ldexp(1.0, 23), T = 256.0;
  int gas = 1;
  const double v = 1.0 / sagohr_(&p, &T, &gas);
  EXPECT_EQ(v, 3.0 * b);
  EXPECT_EQ(sagpc_(&p, &T, &gas), HUGE_VAL);
  EXPECT_EQ(sagvc_(&p, &T, &gas), 2.5 * r);
  EXPECT_EQ(sagg_(&p, &T, &gas), HUGE_VAL);
  const double dpdT = r / (2.0 * b);
  EXPECT_NEAR(sagnosc_(&p, &T, &gas), std::sqrt(v * v * T * dpdT * dpdT / (2.5 * r)), 1e-12);
  // (dv/dp)_T is -infinity there, and (dv/dT)_p +infinity.
  EXPECT_EQ(sagdvdp_t_(&p, &T, &gas), -HUGE_VAL);
  EXPECT_EQ(sagdvdt_p_(&p, &T, &gas), HUGE_VAL);
}

}  // namespace
