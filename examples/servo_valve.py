"""What the examples' reference runs share on the valve's side: both feed a
chamber through the servo-valve PNSV341 driven by the square-wave current
SQW00, and integrate between the valve's switching times.

- restriction: the flow law of the valve's paths (pn2rcqfix_ for a perfect
  gas);
- SquareWave: the current and its switching times;
- spool_stop: whether the spool rests on one of its stops;
- run_segments: the Radau integration by segments, the spool reaching a
  stop as an event.

The scripts import it from the folder above their own (examples/), as they
do reference_checks.py.
"""
import math

import numpy as np
from scipy.integrate import solve_ivp

# ln(0.9999): the pressure ratio that bounds a restriction's laminar range.
LNLAM = -0.000100005000333347


def cm(p, T, lx, gamma, rgas):
    K = 1 / gamma
    rho = p / (rgas * T)
    return math.sqrt(abs((2 / (1 - K)) * (rho * T / p) * (math.exp(2 * K * lx) - math.exp((K + 1) * lx))))


def restriction(T1, p1, T2, p2, A, Cq, gamma, rgas):
    """pn2rcqfix_ for a perfect gas (ratio of specific heats gamma, gas
    constant rgas): the mass flow from side 2 into side 1 through the area A
    with the flow coefficient Cq."""
    if A <= 0:
        return 0.0
    if p1 > p2:
        pu, Tu, pd = p1, T1, p2
    else:
        pu, Tu, pd = p2, T2, p1
    K = 1 / gamma
    rc = abs(2 * K / (K + 1)) ** (1 / (1 - K))
    rr = max(pd / pu, rc)
    Cm = cm(pu, Tu, math.log(rr), gamma, rgas)
    Cl = cm(pu, Tu, LNLAM, gamma, rgas)
    q = A * Cq * abs(Cm * math.tanh(12 * abs(Cm / Cl) * math.log(rr) / LNLAM)) * pu / math.sqrt(abs(Tu))
    return -q if p1 > p2 else q


class SquareWave:
    """SQW00's current: `high` for `ratio` % of each period 1/fq from `delay`
    on, `low` before and in the rest of each period."""

    def __init__(self, fq, ratio, low, high, delay):
        self.fq, self.ratio, self.low, self.high, self.delay = fq, ratio, low, high, delay

    def __call__(self, t):
        per = 1 / self.fq
        mm = t - self.delay
        if mm < 0:
            return self.low
        kk = int(mm / per)
        return self.high if mm - kk * per < per * self.ratio / 100 else self.low

    def switches(self, tend):
        """The times in (0, tend) at which the current switches, in order."""
        fq, delay, ratio = self.fq, self.delay, self.ratio
        return sorted(t for k in range(int(tend * fq) + 2)
                      for t in (delay + k / fq, delay + (k + ratio / 100) / fq) if 0 < t < tend)


def spool_stop(st, u, wn, zeta, lower):
    """The stop the spool (position st[4], velocity st[5], natural frequency
    wn, damping ratio zeta) rests on under the command u: 1 (position 1) or -1
    (position `lower`), where it is put at rest; 0 when it moves."""
    a = wn * (wn * (u - st[4]) - 2 * zeta * st[5])
    if st[4] >= 1 and (st[5] > 0 or (st[5] == 0 and a >= 0)):
        st[4], st[5] = 1.0, 0.0
        return 1
    if st[4] <= lower and (st[5] < 0 or (st[5] == 0 and a <= 0)):
        st[4], st[5] = lower, 0.0
        return -1
    return 0


def run_segments(rhs, st, tend, prnt, switches, settle, lower, rtol, atol, row):
    """Rows row(t, states) at every print time k * prnt from 0 to tend.

    The states (the spool's position and velocity at 4 and 5) are integrated
    by Radau at the tolerances rtol and atol from st, in segments between the
    switching times: settle(t, states) puts the spool on its stop for the
    segment whose current is the one at t, and tells whether it rests there
    (a stop); rhs(t, y, t_current) gives the derivatives in a segment whose
    current is the one at t_current. The spool reaching its stop at 1 or at
    `lower` ends a segment.
    """
    prints = [k * prnt for k in range(int(round(tend / prnt)) + 1)]
    rows = [row(0.0, list(st))]

    def spool_up(t, y):
        return y[4] - 1.0

    def spool_down(t, y):
        return y[4] - lower

    spool_up.terminal = spool_down.terminal = True
    spool_up.direction, spool_down.direction = 1, -1
    t = 0.0
    while t < tend:
        nxt = next((w for w in switches if w > t), tend)
        # The valve current of this segment, taken inside it (at a switching
        # time itself rounding may give either value); it decides whether
        # the spool stays on its stop.
        mid = 0.5 * (t + nxt)
        stopped = settle(mid, st)
        # The difference-quotient Jacobian's step factors may overflow where a
        # column is zero (the spool's states on a stop); that is harmless.
        with np.errstate(over="ignore"):
            sol = solve_ivp(lambda tt, y: rhs(tt, list(y), mid), (t, nxt), st, method="Radau", rtol=rtol,
                            atol=atol, events=[] if stopped else [spool_up, spool_down], dense_output=True)
        if sol.status < 0:
            raise RuntimeError("reference run failed at t = %g s: %s" % (t, sol.message))
        t_end = float(sol.t[-1])
        for tp in prints[len(rows):]:
            if tp > t_end + 1e-12:
                break
            rows.append(row(tp, list(sol.sol(min(tp, t_end)))))
        st = list(sol.y[:, -1])
        t = t_end
        if sol.status == 1:  # the spool reached a stop
            st[4], st[5] = (1.0 if len(sol.t_events[0]) else lower), 0.0
    return rows
