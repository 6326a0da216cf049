#!/usr/bin/python3
"""Pressure correction of the Bode-type heat capacity, cp(p) - cp(p0c) =
-TK * integral from p0c to p of d2v/dT2 dp, v = (1 - A ln(1 + (p - p0eos) / B)) / N,
by mpmath differentiation (40 digits) and scipy quad; the values that
bode_test.cpp compares with. Run: /usr/bin/python3 bode_cp_correction.py
(python3-mpmath, python3-scipy)."""
import mpmath as mp
from scipy.integrate import quad
mp.mp.dps = 40
def make(law, bdftype, p0eos):
    rhob, alph, A, B1, B2, B3, B4 = [mp.mpf(x) for x in law]
    def B(TK):
        return B1 if bdftype == 1 else B1 + TK*(B2 + TK*(B3 + TK*B4))
    def v(p, T):
        TK = mp.mpf(T) + mp.mpf('273.15')
        N = rhob*(1 - alph*TK)
        return (1 - A*mp.log(1 + (mp.mpf(p) - p0eos)/B(TK)))/N
    return v
def correction(law, bdftype, p0eos, p0c, p, T):
    v = make(law, bdftype, p0eos)
    f = lambda pp: float(mp.diff(lambda TT: v(pp, TT), T, 2))
    val, err = quad(f, p0c, p, epsabs=0, epsrel=1e-13, limit=200)
    return -(T + 273.15) * val, err
law1 = (1100.0, 6.3e-4, 0.093, 3.1e8, 1.1e6, -1.3e3, 0.7)
law2 = (1100.0, 6.3e-4, 0.093, 1.2e8, 1.1e6, -1.3e3, 0.7)
for name, law, bd, p0c in [("law 1", law1, 1, 2e5), ("law 2", law2, 2, 2e5), ("law 2 differing", law2, 2, 1.5e6)]:
    for T, p in [(50.0, 3e7), (15.0, 4.5e7)]:
        c, e = correction(law, bd, 2e5, p0c, p, T)
        print(name, T, p, repr(c), e)
