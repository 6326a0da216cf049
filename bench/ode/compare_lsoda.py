#!/usr/bin/python3
"""Compare the ODE solver with the published LSODA code (scipy's odeint).

Under the conditions in which this solver's own additions stay inactive
(tolerances of at most 1e-10, no events, no maximum step, the print grid equal
to the output grid), both codes should take the same steps. For every
reference problem this script

  1. runs ode_trace on a print grid and odeint on the same output times, and
     compares the cumulative step and Jacobian counts, the method in use and
     the time of the last method switch at every output time;
  2. runs both again with the same enforced first step, giving odeint our
     accepted step times as output times, and reports the first step where
     the two part ways (a different step count or a different solution).

Needs scipy (Debian python3-scipy) and the bench build:
    make bench && bench/ode/compare_lsoda.py [build/bench/bin/ode_trace]
"""
import subprocess
import sys

import numpy as np
from scipy.integrate import odeint

TRACE = sys.argv[1] if len(sys.argv) > 1 else "build/bench/bin/ode_trace"
TOL = 1e-10


def vdp(mu):
    return lambda y, t: [y[1], mu * (1 - y[0] ** 2) * y[1] - y[0]]


def robertson(y, t):
    a = -0.04 * y[0] + 1e4 * y[1] * y[2]
    c = 3e7 * (y[1] * y[1])
    return [a, -a - c, c]


def hires(y, t):
    d = [-1.71 * y[0] + 0.43 * y[1] + 8.32 * y[2] + 0.0007,
         1.71 * y[0] - 8.75 * y[1],
         -10.03 * y[2] + 0.43 * y[3] + 0.035 * y[4],
         8.32 * y[1] + 1.71 * y[2] - 1.12 * y[3],
         -1.745 * y[4] + 0.43 * y[5] + 0.43 * y[6],
         -280.0 * y[5] * y[7] + 0.69 * y[3] + 1.71 * y[4] - 0.43 * y[5] + 0.69 * y[6],
         280.0 * y[5] * y[7] - 1.81 * y[6]]
    d.append(-d[6])
    return d


def linear(y, t):
    return [-y[0] + y[1], -1000.0 * y[1], y[1] - 0.5 * y[2]]


# name, right-hand side (the same expressions as ode_problems.h), y0,
# print interval, rows.
PROBLEMS = [
    ("vdp1", vdp(1.0), [2.0, 0.0], 1.0, 20),
    ("vdp1000", vdp(1000.0), [2.0, 0.0], 100.0, 30),
    ("robertson", robertson, [1.0, 0.0, 0.0], 1.0, 40),
    ("hires", hires, [1, 0, 0, 0, 0, 0, 0, 0.0057], 321.8122 / 10, 10),
    ("linear", linear, [1.0, 1.0, 1.0], 1.0, 10),
]


def run_trace(name, interval, rows, h0=0.0, steps=False):
    args = [TRACE, name, repr(TOL), repr(interval), str(rows), repr(h0)]
    if steps:
        args.append("steps")
    out = subprocess.run(args, capture_output=True, text=True, check=True).stdout
    rows_, steps_ = [], []
    for line in out.splitlines():
        f = line.split()
        if f[0] == "R":
            rows_.append([float(x) for x in f[1:]])
        elif f[0] == "S":
            steps_.append([float(x) for x in f[1:]])
    return np.array(rows_), np.array(steps_)


def compare_rows(name, f, y0, interval, rows):
    ours, _ = run_trace(name, interval, rows)
    t = ours[:, 0]
    y, info = odeint(f, y0, t, rtol=TOL, atol=TOL, full_output=1, mxstep=10**8)
    first = None
    for k in range(1, len(t)):
        o = ours[k]
        same = (int(o[1]) == info["nst"][k - 1] and int(o[2]) == info["nje"][k - 1]
                and int(o[3]) == info["mused"][k - 1])
        tsw_o, tsw_l = o[4], info["tsw"][k - 1]
        if not np.isnan(tsw_o) and abs(tsw_o - tsw_l) > 1e-12 * abs(tsw_l):
            same = False
        if not same and first is None:
            first = k
    last = ours[-1]
    tsw = last[4] if not np.isnan(last[4]) else 0.0
    return {
        "rows": len(t) - 1,
        "nst": (int(last[1]), int(info["nst"][-1])),
        "nje": (int(last[2]), int(info["nje"][-1])),
        "method": (int(last[3]), int(info["mused"][-1])),
        "tsw": (tsw, info["tsw"][-1]),
        "first_row": None if first is None else (first, t[first]),
    }


def first_parting_step(name, f, y0, interval, rows):
    h0 = interval * 1e-6
    _, steps = run_trace(name, interval, rows, h0=h0, steps=True)
    t = np.concatenate([[0.0], steps[:, 0]])
    y, info = odeint(f, y0, t, rtol=TOL, atol=TOL, full_output=1, mxstep=10**8, h0=h0)
    for i in range(1, len(t)):
        dy = np.max(np.abs(y[i] - steps[i - 1, 1:]))
        if info["nst"][i - 1] != i or dy != 0.0:
            return i, t[i], int(info["nst"][i - 1]), dy, len(t) - 1
    return None, None, None, 0.0, len(t) - 1


def main():
    print(f"ODE solver against LSODA (scipy odeint), rtol = atol = {TOL:g}\n")
    head = (f"{'problem':10} {'rows':>4} | {'nst ours/lsoda':>15} {'nje ours/lsoda':>15} "
            f"{'method':>7} | {'last switch ours':>20} {'lsoda':>20} | {'first row apart':>16} | "
            f"first step apart (of steps), |dy|")
    print(head)
    print("-" * len(head))
    for name, f, y0, interval, rows in PROBLEMS:
        r = compare_rows(name, f, y0, interval, rows)
        step, ts, lsoda_nst, dy, total = first_parting_step(name, f, y0, interval, rows)
        row_text = "none" if r["first_row"] is None else f"{r['first_row'][0]} (t={r['first_row'][1]:.6g})"
        step_text = (f"none ({total} steps)" if step is None else
                     f"step {step} of {total} at t={ts:.10g}, lsoda nst={lsoda_nst}, |dy|={dy:.2e}")
        print(f"{name:10} {r['rows']:4d} | {r['nst'][0]:6d}/{r['nst'][1]:<8d} {r['nje'][0]:6d}/{r['nje'][1]:<8d} "
              f"{r['method'][0]:3d}/{r['method'][1]:<3d} | {r['tsw'][0]:20.14g} {r['tsw'][1]:20.14g} | "
              f"{row_text:>16} | {step_text}")


if __name__ == "__main__":
    main()
