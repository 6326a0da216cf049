#!/usr/bin/python3
"""The ten Helmholtz sums of bench_helmholtz against the independent
numpy implementation (tools/two_phase/helmholtz_ref.py): largest difference
scaled by the sum of the absolute term contributions (aim 1e-12), and the
rate of the numpy implementation at the same states.

    make bench && bench/helmholtz/compare_numpy.py [build/bench/bin/bench_helmholtz]
"""
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(REPO, "tools", "two_phase"))
import helmholtz_ref as ref  # noqa: E402

BENCH = sys.argv[1] if len(sys.argv) > 1 else os.path.join(REPO, "build", "bench", "bin",
                                                            "bench_helmholtz")


def scales(eq, delta, tau):
    """Sum of the absolute term contributions of each of the ten sums."""
    ne = ref.NumpyEquation(eq)
    absolute = ref.NumpyEquation(eq)
    absolute.n = np.abs(ne.n)
    g = list(absolute.g)
    g[0] = np.abs(g[0])
    absolute.g = g
    # |f_k H_k| summed: evaluate each term alone and add absolute values.
    total = np.zeros(10)
    for k in range(len(ne.n)):
        one = ref.NumpyEquation(eq)
        mask = np.zeros(len(ne.n), bool)
        mask[k] = True
        one.n = np.where(mask, ne.n, 0.0)
        one.g = [np.zeros(0)] * 9
        total += np.abs(one.sums(delta, tau))
    for k in range(len(ne.g[0])):
        one = ref.NumpyEquation(eq)
        one.n = np.zeros(len(ne.n))
        one.g = [c[k:k + 1] for c in ne.g]
        total += np.abs(one.sums(delta, tau))
    return total


def main():
    eqs = ref.load_equations()
    with tempfile.TemporaryDirectory() as tmp:
        dump = os.path.join(tmp, "sums.txt")
        out = subprocess.run([BENCH, "--dump", dump], check=True, capture_output=True, text=True)
        print(out.stdout, end="")
        data = np.loadtxt(dump)
    print("\n%-8s %10s %22s %14s" % ("slot", "states", "max |diff| / scale", "numpy states/s"))
    for slot in sorted(set(data[:, 0].astype(int))):
        rows = data[data[:, 0] == slot]
        ne = ref.NumpyEquation(eqs[slot])
        worst = 0.0
        for r in rows[:400]:
            got = r[3:13]
            want = np.array(ne.sums(r[1], r[2]))
            worst = max(worst, float(np.max(np.abs(got - want) / scales(eqs[slot], r[1], r[2]))))
        t0 = time.perf_counter()
        for r in rows[:2000]:
            ne.sums(r[1], r[2])
        rate = 2000 / (time.perf_counter() - t0)
        print("%-8d %10d %22.2e %14.0f" % (slot, len(rows), worst, rate))


if __name__ == "__main__":
    main()
