#!/usr/bin/python3
"""The (p, T) densities of bench_helmholtz_sat against a bracketed solve
(Brent's method) of the same equations in the Python implementation, with
the rate of that solve: on the vapour side the root is bracketed on the
vapour branch, on the liquid side on the liquid branch (grids of the
pressure, see branch_bracket), supercritically anywhere.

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
sys.path.insert(0, os.path.join(REPO, "tools", "two_phase"))
import helmholtz_ref as ref  # noqa: E402
import helmholtz_sat_tables as st  # noqa: E402

BENCH = sys.argv[1] if len(sys.argv) > 1 else os.path.join(REPO, "build", "bench", "bin",
                                                            "bench_helmholtz_sat")
SAMPLE = 300


def branch_bracket(be, p, T, rho_c, rho_max, vapour):
    """A bracket of the root of p(rho) = p on one branch, found without the
    library's result: on a grid from the dilute gas upwards (vapour) or
    from the compressed liquid downwards (liquid), the first cell where the
    pressure crosses p. Below the saturation pressure the vapour branch
    rises monotonically to the root; above it the liquid branch falls."""
    n = 60
    lo, hi = (1e-9, rho_c) if vapour else (rho_c, rho_max)
    grid = [lo * (hi / lo) ** (i / n) for i in range(n + 1)]
    if not vapour:
        grid.reverse()
    for a, b in zip(grid, grid[1:]):
        if (be.pressure(b, T) > p) == vapour:
            return (a, b) if vapour else (b, a)
    raise ValueError("no root on the branch at p %g, T %g" % (p, T))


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
        rho_c = block["rho_c"] * block["M"]
        rho_max = 1.5 * block["rho_t"] * block["M"]
        n = len(states) // 3
        for side, name in enumerate(("liquid", "vapour", "supercritical")):
            sample = states[side * n:side * n + n][:SAMPLE]
            brackets = []
            for p, T, rho in sample:
                if side == 2:
                    brackets.append((p, T, rho, 1e-9, rho_max))
                else:
                    brackets.append((p, T, rho) + branch_bracket(be, p, T, rho_c, rho_max, side == 1))
            worst = 0.0
            t0 = time.perf_counter()
            found = [brentq(lambda r: be.pressure(r, T) - p, lo, hi, xtol=1e-14, rtol=1e-15)
                     for (p, T, _, lo, hi) in brackets]
            rate = len(found) / (time.perf_counter() - t0)
            for (p, T, rho, _, _), r in zip(brackets, found):
                worst = max(worst, abs(r - rho) / rho)
            print("%-10s %-13s %8d %22.2e %14.0f" % ("%d/%d" % key, name, len(found), worst, rate))


if __name__ == "__main__":
    main()
