#!/usr/bin/python3
"""The benchmark's transport values against the independent Python
implementation (transport_ref.py) at the same states: largest relative
difference per model, and the rate of the Python implementation.

    make bench && bench/transport/compare_python.py [build/bench/bin/bench_transport]
"""
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import transport_ref as ref  # noqa: E402

REPO = os.path.dirname(os.path.dirname(HERE))
BENCH = sys.argv[1] if len(sys.argv) > 1 else os.path.join(REPO, "build", "bench", "bin",
                                                            "bench_transport")
NAMES = {(0, False): "composite viscosity", (1, False): "composite conductivity",
         (2, False): "ECS viscosity, pure", (3, False): "ECS conductivity, pure",
         (2, True): "ECS viscosity, mixture", (3, True): "ECS conductivity, mixture"}


def main():
    with tempfile.TemporaryDirectory() as tmp:
        dump = os.path.join(tmp, "dump.txt")
        out = subprocess.run([BENCH, "--dump", dump], check=True, capture_output=True, text=True)
        print(out.stdout, end="")
        lines = [l.split() for l in open(dump)]
    blocks = {int(w[1]): ref.Block(w[2:]) for w in lines if w[0] == "block"}
    ecs = ref.Ecs(blocks)
    cases, current = [], None
    for w in lines:
        if w[0] == "case":
            current = (int(w[1]), int(w[2]), [])
            cases.append(current)
        elif w[0] == "state":
            current[2].append([float(x) for x in w[2:]])
    print("\n%-28s %8s %22s %16s" % ("model", "states", "max |rel. difference|", "Python calls/s"))
    for kind, q, states in cases:
        b = blocks[q]
        mixture = b.n > 1

        def evaluate(st):
            T, rho = st[0], st[1]
            if kind == 0:
                return ref.composite_viscosity(T, rho, b.mu_rank, b)
            if kind == 1:
                return ref.composite_conductivity(T, rho, b.lam_rank, b, st[3:8])
            if kind == 2:
                return ecs.mu(T, rho, q)
            if mixture:
                parts = [(st[3 + 2 * i], st[4 + 2 * i]) for i in range(b.n)]
                return ecs.lam_mixture(T, rho, q, parts)
            return ecs.lam_pure(T, rho, q, st[3], st[4])

        worst = 0.0
        t0 = time.perf_counter()
        for st in states:
            value = evaluate(st)
            worst = max(worst, abs(value - st[2]) / abs(st[2]))
        rate = len(states) / (time.perf_counter() - t0)
        print("%-28s %8d %22.2e %16.3g" % (NAMES[(kind, mixture)], len(states), worst, rate))


if __name__ == "__main__":
    main()
