#!/usr/bin/python3
"""A 7-coefficient (NASA polynomial) cp/h/s set of nitrogen on (300, 1000,
3000) K, fitted to the published NASA Glenn 9-coefficient ranges of
shared/data/gases/nitrogen.json: cp/R by least squares on 200 points per
range with the common temperature 1000 K weighted so that both ranges meet
the published cp there, the enthalpy and entropy constants so that h and s
equal the published ones at 298.15 K (lower range) and 1000 K (upper
range).

    /usr/bin/python3 tests/libpn/nitrogen_nasa7_fit.py /work/shared/data/gases/nitrogen.json
"""
import json
import math
import sys

import numpy as np

ranges = json.load(open(sys.argv[1]))["nasa9"]["ranges"]


def nasa9(T, what):
    r = [x for x in ranges if x["Tlow"] <= T <= x["Thigh"]][0]
    a, b1, b2 = r["a"], r["b1"], r["b2"]
    if what == "cp":
        return a[0] / T**2 + a[1] / T + a[2] + a[3] * T + a[4] * T**2 + a[5] * T**3 + a[6] * T**4
    if what == "h":
        return (-a[0] / T + a[1] * math.log(T) + a[2] * T + a[3] * T**2 / 2 + a[4] * T**3 / 3 + a[5] * T**4 / 4 +
                a[6] * T**5 / 5 + b1)
    return (-a[0] / (2 * T**2) - a[1] / T + a[2] * math.log(T) + a[3] * T + a[4] * T**2 / 2 + a[5] * T**3 / 3 +
            a[6] * T**4 / 4 + b2)


def fit(lo, hi, anchor):
    T = np.linspace(lo, hi, 200)
    w = np.where(T == 1000.0, 1e4, 1.0)  # the common temperature
    X = np.column_stack([(T / 1000.0)**k for k in range(5)])  # scaled columns
    y = np.array([nasa9(t, "cp") for t in T])
    c, *_ = np.linalg.lstsq(X * w[:, None], y * w, rcond=None)
    c = [c[k] / 1000.0**k for k in range(5)]
    h = sum(c[k] * anchor**(k + 1) / (k + 1) for k in range(5))
    s = c[0] * math.log(anchor) + sum(c[k] * anchor**k / k for k in range(1, 5))
    return list(c) + [nasa9(anchor, "h") - h, nasa9(anchor, "s") - s]


low, high = fit(300.0, 1000.0, 298.15), fit(1000.0, 3000.0, 1000.0)
print("lower (300-1000 K):", ", ".join("%.10e" % v for v in low))
print("upper (1000-3000 K):", ", ".join("%.10e" % v for v in high))
