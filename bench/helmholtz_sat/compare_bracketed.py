#!/usr/bin/python3
"""The (p, T) densities of bench_helmholtz_sat against a bracketed solve
(Brent's method) of the same equations in the Python implementation, with
the rate of that solve: on the vapour side the root lies below the
saturated vapour density at T, on the liquid side above the saturated
liquid density, supercritically anywhere.

    make bench && bench/helmholtz_sat/compare_bracketed.py [build/bench/bin/bench_helmholtz_sat]
"""
import os
import subprocess
import sys
import tempfile
import time

from scipy.optimize import brentq

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(REPO, "tools", "fluids"))
import helmholtz_ref as ref  # noqa: E402
import helmholtz_sat_tables as st  # noqa: E402

BENCH = sys.argv[1] if len(sys.argv) > 1 else os.path.join(REPO, "build", "bench", "bin",
                                                            "bench_helmholtz_sat")
SAMPLE = 300


def main():
    blocks, _, variants = st.catalogue_blocks(st.eos.DEFAULT_DATA)
    eqs = ref.load_equations()
    by_row = {(b["row"] + 1, b["variant"]): (rank, b) for (code, rank), b in variants.items() if code == 3}
    with tempfile.TemporaryDirectory() as tmp:
        dump = os.path.join(tmp, "states.txt")
        res = subprocess.run([BENCH, "--dump", dump], check=True, capture_output=True, text=True)
        print(res.stdout, end="")
        with open(dump) as f:
            rows = [line.split() for line in f]
    groups = {}
    for r in rows:
        groups.setdefault((int(r[0]), int(r[1])), []).append([float(x) for x in r[2:]])
    print("\n%-10s %-13s %8s %22s %14s" % ("fluid", "states", "compared", "max |drho|/rho", "brentq/s"))
    for key, states in sorted(groups.items()):
        slot, block = by_row[key]
        be = st.BlockEquation(eqs[slot], block)
        Tc = block["T_c"]
        rho_max = 1.5 * block["rho_t"] * block["M"]
        n = len(states) // 3
        for side, name in enumerate(("liquid", "vapour", "supercritical")):
            sample = states[side * n:side * n + n][:SAMPLE]
            brackets = []
            for p, T, rho in sample:
                if side == 2:
                    brackets.append((p, T, rho, 1e-9, rho_max))
                    continue
                l, v = st.first_guess(be, T, block["rho_t"] * block["M"])
                l, v, _ = st.equilibrium(be, T, l, v, st._Lib, 1e-12)
                brackets.append((p, T, rho, l, rho_max) if side == 0 else (p, T, rho, 1e-9, v))
            worst = 0.0
            t0 = time.perf_counter()
            found = [brentq(lambda r: be.pressure(r, T) - p, lo, hi, xtol=1e-14, rtol=4e-16)
                     for (p, T, _, lo, hi) in brackets]
            rate = len(found) / (time.perf_counter() - t0)
            for (p, T, rho, _, _), r in zip(brackets, found):
                worst = max(worst, abs(r - rho) / rho)
            print("%-10s %-13s %8d %22.2e %14.0f" % ("%d/%d" % key, name, len(found), worst, rate))


if __name__ == "__main__":
    main()
