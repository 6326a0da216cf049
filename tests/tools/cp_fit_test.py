#!/usr/bin/python3
"""The cp fit of the two-phase generator (tools/two_phase/cp_fit.py) gives
the same coefficients whichever way the C library rounds exp and pow: run
once as it is and once with the C library's variants for CPUs without FMA
(GLIBC_TUNABLES, on this machine's glibc), the fit of normal hydrogen's
17-term form is the same to the last bit. Its quarter powers are within a
few units in the last place of the exact ones."""
import json
import os
import subprocess
import sys
import unittest
from decimal import Decimal, localcontext

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(REPO, "tools", "two_phase"))
import cp_fit  # noqa: E402

# A Planck-Einstein cp0 of normal hydrogen's shape (Leachman et al. 2009)
# over the generator's range, and the generator's exponents.
FIT = """
import json, sys
sys.path.insert(0, %r)
import cp_fit
form = {"a": [1.616, -0.4117, -0.792, 0.758, 1.217], "u_K": [531.0, 751.0, 1989.0, 2484.0, 6859.0]}
exponents = [-7.0 + 0.75 * i for i in range(17)]
c, worst = cp_fit.fit_power_form(lambda T: cp_fit.planck_einstein_cp0_over_r(form, T), exponents, 13.8033, 1000.0)
print(json.dumps([repr(x) for x in c] + [repr(worst[0]), repr(worst[1])]))
""" % os.path.join(REPO, "tools", "two_phase")

WITHOUT_FMA = "glibc.cpu.hwcaps=-AVX2,-FMA,-AVX512F"


def fit(**environment):
    run = subprocess.run([sys.executable, "-c", FIT], env=dict(os.environ, **environment),
                         stdout=subprocess.PIPE, check=True, text=True)
    return json.loads(run.stdout)


class CpFit(unittest.TestCase):
    def test_the_same_fit_with_the_c_library_of_a_cpu_without_fma(self):
        here, elsewhere = fit(), fit(GLIBC_TUNABLES=WITHOUT_FMA)
        self.assertEqual(here, elsewhere)
        self.assertLess(float(here[-2]), 1e-3, "the fit follows cp0")

    def test_quarter_powers(self):
        with localcontext() as context:
            context.prec = 40
            for x in (13.8033, 0.5, 1.0, 77.7, 999.9):
                for quarters in range(-28, 21):
                    t = quarters / 4
                    exact = Decimal(x) ** (Decimal(quarters) / 4)
                    got = cp_fit._power(x, t)
                    self.assertLess(abs((Decimal(got) - exact) / exact), Decimal(8e-16), (x, t))
        with self.assertRaises(ValueError):
            cp_fit._power(2.0, 0.3)


if __name__ == "__main__":
    unittest.main()
