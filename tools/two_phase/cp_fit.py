"""Fits the power-term form of a cp row to a published ideal-gas heat
capacity (standard library only, so the generator's output depends on the
data folder alone).

The form is cp0 = R_r sum_i c_i T^t_i (T_red = 1). The fit minimises the
largest relative deviation on a logarithmic grid of the temperature range by
Lawson's iteration: repeated weighted least squares (Householder QR on a
basis scaled to the range's geometric mean temperature, so the columns stay
of order one), each pass raising the weight where the deviation is large.

The fit is the same on every machine: it uses the four operations and the
square root, which round alike everywhere, and decimal arithmetic for exp
and the grids, never the C library's exp and pow, whose last bit differs
between CPUs with and without FMA. The fitted coefficients cancel in cp0
(their terms add up to 1e5 times it), and such a last bit moved them by up
to 2e-7.
"""
import math
from decimal import Decimal, localcontext

GRID_POINTS = 500
LAWSON_PASSES = 25
CHECK_POINTS = 20000


def _exp(x):
    """e^x, correctly rounded (decimal arithmetic of 34 digits)."""
    with localcontext() as context:
        context.prec = 34
        return float(Decimal(x).exp())


def _power(x, t):
    """x^t for x > 0 and t a multiple of 1/4: x to the whole part by
    products, times the fourth root (two square roots) to the rest."""
    quarters = 4 * t
    if quarters != math.floor(quarters):
        raise ValueError("exponent %r is no multiple of 1/4" % t)
    whole, rest = divmod(int(quarters), 4)
    result, base, n = 1.0, x, abs(whole)
    while n:
        if n & 1:
            result *= base
        base *= base
        n >>= 1
    if whole < 0:
        result = 1.0 / result
    root = math.sqrt(math.sqrt(x))
    for _ in range(rest):
        result *= root
    return result


def _geometric(low, high, points):
    """points temperatures from low to high in a constant ratio."""
    with localcontext() as context:
        context.prec = 34
        step = (Decimal(high) / Decimal(low)).ln() / (points - 1)
        return [low] + [float(Decimal(low) * (step * i).exp()) for i in range(1, points - 1)] + [high]


def planck_einstein_cp0_over_r(form, T):
    """cp0/R of the published form 2.5 + sum a_k (u_k/T)^2 e^(u_k/T)/(e^(u_k/T) - 1)^2,
    written with e^(-u/T) so that it cannot overflow at low T."""
    s = 2.5
    for a, u in zip(form["a"], form["u_K"]):
        x = u / T
        e = _exp(-x)
        s += a * x * x * e / ((1.0 - e) * (1.0 - e))
    return s


def _least_squares(rows, rhs):
    """x minimising |rows x - rhs| by Householder QR (rows: list of lists)."""
    a = [r[:] for r in rows]
    b = rhs[:]
    m, n = len(a), len(a[0])
    for k in range(n):
        norm = math.sqrt(sum(a[i][k] * a[i][k] for i in range(k, m)))
        if norm == 0.0:
            raise ValueError("rank-deficient basis")
        alpha = -norm if a[k][k] > 0 else norm
        v = [0.0] * m
        v[k] = a[k][k] - alpha
        for i in range(k + 1, m):
            v[i] = a[i][k]
        vv = sum(v[i] * v[i] for i in range(k, m))
        for j in range(k, n):
            s = 2.0 * sum(v[i] * a[i][j] for i in range(k, m)) / vv
            for i in range(k, m):
                a[i][j] -= s * v[i]
        s = 2.0 * sum(v[i] * b[i] for i in range(k, m)) / vv
        for i in range(k, m):
            b[i] -= s * v[i]
    x = [0.0] * n
    for k in reversed(range(n)):
        x[k] = (b[k] - sum(a[k][j] * x[j] for j in range(k + 1, n))) / a[k][k]
    return x


def power_sum(coefficients, exponents, T):
    return sum(c * _power(T, t) for c, t in zip(coefficients, exponents))


def fit_power_form(target, exponents, T_low, T_high):
    """Coefficients c_i of sum c_i T^t_i close to target(T) in relative terms
    over [T_low, T_high], and the largest relative deviation found on a grid
    forty times finer than the fitting grid."""
    scale = math.sqrt(T_low * T_high)
    grid = _geometric(T_low, T_high, GRID_POINTS)
    values = [target(T) for T in grid]
    basis = [[_power(T / scale, t) / f for t in exponents] for T, f in zip(grid, values)]
    weights = [1.0] * GRID_POINTS
    coefficients = None
    for _ in range(LAWSON_PASSES):
        rows = [[math.sqrt(w) * b for b in row] for w, row in zip(weights, basis)]
        scaled = _least_squares(rows, [math.sqrt(w) for w in weights])
        coefficients = [a * _power(scale, -t) for a, t in zip(scaled, exponents)]
        deviations = [abs(power_sum(coefficients, exponents, T) / f - 1.0) for T, f in zip(grid, values)]
        total = sum(w * d for w, d in zip(weights, deviations))
        weights = [w * d * GRID_POINTS / total for w, d in zip(weights, deviations)]
    check = _geometric(T_low, T_high, CHECK_POINTS)
    worst = max((abs(power_sum(coefficients, exponents, T) / target(T) - 1.0), T) for T in check)
    return coefficients, worst
