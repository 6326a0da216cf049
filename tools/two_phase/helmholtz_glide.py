"""Bubble and dew pressures of the refrigerant blends from the published
multi-fluid mixture models (shared/data/fluids/mixtures_source.json).

The model of a blend: alpha_r(delta, tau, x) = sum x_i alpha_i(delta, tau)
+ sum_(i<j) x_i x_j F_ij alpha_ij(delta, tau), reduced by the mixture's
composition-dependent reducing temperature and density:
  - Lemmon-Jacobsen form (the R-32, R-125, R-134a pairs): T_r = sum x_i T_i
    + sum x_i x_j xi_ij, v_r = sum x_i v_i + sum x_i x_j zeta_ij;
  - Kunz-Wagner form (the later pairs): T_r = sum sum x_i x_j beta_T gamma_T
    (x_i + x_j) / (beta_T^2 x_i + x_j) (T_i T_j)^(1/2), and 1/rho_r likewise
    with beta_v, gamma_v and (rho_i^(-1/3) + rho_j^(-1/3))^3 / 8.
The components are the library's own equations (Helmholtz slots) with their
reducing states. Phase equilibrium: equal fugacities, ln phi_i = d(n
alpha_r)/dn_i - ln Z, the derivative taken by complex step; Newton on
(ln p, the incipient phase's composition) with a numerical Jacobian.
"""
import cmath
import math

import helmholtz_ref as ref

MIXTURE_SOURCE = "mixtures_source.json"


class DataError(Exception):
    pass


def _alpha_terms(eq, delta, tau):
    """alpha of one component (complex-safe)."""
    a = 0
    for (N, t, d, l) in eq.terms:
        v = N * tau ** t * delta ** d
        if l:
            v *= cmath.exp(-delta ** l)
        a += v
    for (N, t, d, ea, eb, eta, beta, gam, eps) in eq.gauss:
        a += N * delta ** d * tau ** t * cmath.exp(-eta * (delta - eps) ** ea - beta * (tau - gam) ** eb)
    return a


def _departure(terms, delta, tau):
    a = 0
    for (N, t, d, l) in terms:
        v = N * tau ** t * delta ** d
        if l:
            v *= cmath.exp(-delta ** l)
        a += v
    return a


class FixedReducing:
    """Mixin: the reducing state of a property block, whatever x."""
    T_red = rho_red = None

    def reducing(self, x):
        return self.T_red, self.rho_red


class MultiFluid:
    """A blend: components (Equation, T_i, rho_i in mol/l) and pairs
    {(i, j): dict(form 'LJ' or 'KW', parameters, F, departure terms)}."""

    def __init__(self, components, pairs, R):
        self.components = components
        self.pairs = pairs
        self.R = R  # J/(mol K)
        self.n = len(components)

    def reducing(self, x):
        n = self.n
        comps = self.components
        form = next(iter(self.pairs.values()))["form"] if self.pairs else "LJ"
        if form == "LJ":
            T = sum(x[i] * comps[i][1] for i in range(n))
            v = sum(x[i] / comps[i][2] for i in range(n))
            for (i, j), p in self.pairs.items():
                T += x[i] * x[j] * p["xi"]
                v += x[i] * x[j] * p["zeta"] * 1000.0  # m3/mol -> l/mol
            return T, 1 / v
        T = sum(x[i] ** 2 * comps[i][1] for i in range(n))
        v = sum(x[i] ** 2 / comps[i][2] for i in range(n))
        for (i, j), p in self.pairs.items():
            Ti, Tj, ri, rj = comps[i][1], comps[j][1], comps[i][2], comps[j][2]
            bT, gT, bV, gV = p["betaT"], p["gammaT"], p["betaV"], p["gammaV"]
            T += 2 * x[i] * x[j] * bT * gT * (x[i] + x[j]) / (bT * bT * x[i] + x[j]) * math.sqrt(Ti * Tj)
            v += (2 * x[i] * x[j] * bV * gV * (x[i] + x[j]) / (bV * bV * x[i] + x[j])
                  * (ri ** (-1 / 3) + rj ** (-1 / 3)) ** 3 / 8)
        return T, 1 / v

    def alpha(self, delta, tau, x):
        a = sum(x[i] * _alpha_terms(self.components[i][0], delta, tau) for i in range(self.n))
        for (i, j), p in self.pairs.items():
            if p["F"]:
                a += x[i] * x[j] * p["F"] * _departure(p["terms"], delta, tau)
        return a

    def alpha_delta(self, delta, tau, x, h=1e-7):
        """d alpha / d delta and d2 alpha / d delta2 (complex step and a
        central difference of it)."""
        step = 1e-30

        def first(d):
            return (self.alpha(complex(d, step), tau, x)).imag / step
        a1 = first(delta)
        a2 = (first(delta * (1 + h)) - first(delta * (1 - h))) / (2 * delta * h)
        return a1, a2

    def pressure(self, rho, T, x):
        """p (Pa) and dp/drho at rho (mol/l)."""
        Tr, rr = self.reducing(x)
        delta, tau = rho / rr, Tr / T
        a1, a2 = self.alpha_delta(delta, tau, x)
        RT = self.R * T * 1000  # rho in mol/l -> mol/m3
        return RT * rho * (1 + delta * a1), RT * (1 + 2 * delta * a1 + delta * delta * a2)

    def density(self, p, T, x, rho):
        """Density (mol/l) at (p, T) by Newton from rho; None when it fails."""
        for _ in range(100):
            P, dP = self.pressure(rho, T, x)
            if not (dP > 0):
                return None
            step = (p - P) / dP
            step = max(min(step, 0.5 * rho), -0.5 * rho)
            rho += step
            if abs(step) < 1e-13 * rho:
                return rho
        return None

    def mu(self, rho, T, x):
        """d(n alpha_r)/dn_i at constant T and V (complex step)."""
        out = []
        step = 1e-30
        for i in range(self.n):
            moles = [complex(xk) for xk in x]
            moles[i] += complex(0, step)
            total = sum(moles)
            comp = [m / total for m in moles]
            Tr, rr = self.reducing(comp)
            out.append((total * self.alpha(rho * total / rr, Tr / T, comp)).imag / step)
        return out

    def ln_phi(self, rho, T, x):
        """ln of the fugacity coefficients at rho (mol/l), T, x."""
        n = self.n
        out = []
        P, _ = self.pressure(rho, T, x)
        Z = P / (rho * 1000 * self.R * T)
        step = 1e-30
        for i in range(n):
            moles = [complex(xk) for xk in x]
            moles[i] += complex(0, step)
            total = sum(moles)
            comp = [m / total for m in moles]
            Tr, rr = self.reducing(comp)
            # V fixed: rho scales with the total amount.
            F = total * self.alpha(rho * total / rr, Tr / T, comp)
            out.append(F.imag / step - math.log(Z))
        return out


def _solve(mf, T, z, guess, bubble):
    """Phase equilibrium at T of the blend z as incipient-phase problem:
    bubble (z liquid, the vapour w unknown) or dew (z vapour, the liquid w
    unknown). Unknowns ln rho_L, ln rho_V and w_1 .. w_(n-1); equations
    p_L = p_V and equal fugacities ln(x_i rho_L) + mu_i^L = ln(y_i rho_V)
    + mu_i^V, mu_i = d(n alpha_r)/dn_i. Damped Newton with a numerical
    Jacobian from guess = (rho_L, rho_V, w); returns (p, w, rho_L, rho_V)
    or None."""
    n = mf.n
    RT = mf.R * T * 1000

    def residual(u):
        rl, rv = math.exp(u[0]), math.exp(u[1])
        w = list(u[2:]) + [1 - sum(u[2:])]
        if min(w) <= 0:
            return None, None
        xl, yv = (z, w) if bubble else (w, z)
        pl, _ = mf.pressure(rl, T, xl)
        pv, _ = mf.pressure(rv, T, yv)
        ml, mv = mf.mu(rl, T, xl), mf.mu(rv, T, yv)
        r = [(pl - pv) / (RT * max(rl, rv))]
        r += [math.log(xl[i] * rl) + ml[i] - math.log(yv[i] * rv) - mv[i] for i in range(n)]
        return r, pl

    rl, rv, w = guess
    u = [math.log(rl), math.log(rv)] + list(w[:-1])
    r, p = residual(u)
    if r is None:
        return None
    for _ in range(80):
        norm = max(abs(v) for v in r)
        if norm < 1e-12:
            return p, list(u[2:]) + [1 - sum(u[2:])], math.exp(u[0]), math.exp(u[1])
        m = len(u)
        J = []
        for k in range(m):
            h = 1e-7 if k < 2 else 1e-8
            uk = list(u)
            uk[k] += h
            rk, _ = residual(uk)
            if rk is None:
                uk[k] -= 2 * h
                rk, _ = residual(uk)
                if rk is None:
                    return None
                h = -h
            J.append([(rk[i] - r[i]) / h for i in range(m)])
        A = [[J[k][i] for k in range(m)] for i in range(m)]
        du = _linsolve(A, [-v for v in r])
        if du is None:
            return None
        lam = 1.0
        while lam > 1e-6:
            trial = [u[k] + lam * du[k] for k in range(m)]
            rt, pt = residual(trial)
            if rt is not None and max(abs(v) for v in rt) < norm * (1 - 1e-4 * lam) or (
                    rt is not None and norm < 1e-9):
                break
            lam /= 2
        else:
            return None
        u, r, p = trial, rt, pt
    return None


def _linsolve(A, b):
    n = len(b)
    M = [row[:] + [b[i]] for i, row in enumerate(A)]
    for c in range(n):
        piv = max(range(c, n), key=lambda r: abs(M[r][c]))
        if M[piv][c] == 0:
            return None
        M[c], M[piv] = M[piv], M[c]
        for r in range(n):
            if r != c:
                f = M[r][c] / M[c][c]
                M[r] = [a - f * b2 for a, b2 in zip(M[r], M[c])]
    return [M[i][n] / M[i][i] for i in range(n)]


def glide_curve(mf, z, temps, start):
    """([(T, p_bubble, p_dew, rho_L at the bubble point, rho_V at the dew
    point)] (mol/l) along temps, None or the reason the curve stops early);
    start = ((rho_L, rho_V, y), (rho_L, rho_V, x)) of the bubble and dew
    points at temps[0]."""
    out = []
    history = {True: [], False: []}
    for T in temps:
        row = [T]
        found = {}
        for bubble in (True, False):
            h = history[bubble]
            if len(h) >= 2:
                (T1, a1), (T2, a2) = h[-2], h[-1]
                f = (T - T2) / (T2 - T1)
                guess = (a2[0] * (a2[0] / a1[0]) ** f, a2[1] * (a2[1] / a1[1]) ** f,
                         [b + f * (b - a) for a, b in zip(a1[2], a2[2])])
            elif h:
                guess = h[-1][1]
            else:
                guess = start[0] if bubble else start[1]
            r = _solve(mf, T, z, guess, bubble)
            if r is None:
                return out, "no %s point of the mixture model at %r K" % (
                    "bubble" if bubble else "dew", T)
            p, w, rl, rv = r
            if abs(rv / rl - 1) < 1e-3:
                return out, "the %s point of the mixture model at %r K collapses onto one phase" % (
                    "bubble" if bubble else "dew", T)
            history[bubble].append((T, (rl, rv, w)))
            found[bubble] = (p, rl, rv)
        out.append((T, found[True][0], found[False][0], found[True][1], found[False][2]))
    return out, None


def raoult_start(mf, z, T, psat):
    """Start of the bubble and dew iterations from the components' vapour
    pressures psat[i] (Pa) at T: ((rho_L, rho_V, y), (rho_L, rho_V, x))."""
    pb = sum(zi * p for zi, p in zip(z, psat))
    yb = [zi * p / pb for zi, p in zip(z, psat)]
    pd = 1 / sum(zi / p for zi, p in zip(z, psat))
    xd = [zi * pd / p for zi, p in zip(z, psat)]
    Tr, rr = mf.reducing(z)
    RT = mf.R * T * 1000
    rl_b = mf.density(pb, T, z, 3 * rr) or 3 * rr
    rl_d = mf.density(pd, T, xd, 3 * rr) or 3 * rr
    return (rl_b, pb / RT, yb), (rl_d, pd / RT, xd)


class BlockMixture(FixedReducing, MultiFluid):
    """The library's own model of a predefined mixture block: its catalogue
    reducing state, its components' slots and its pair table."""

    def __init__(self, components, pairs, R, T_red, rho_red):
        MultiFluid.__init__(self, components, pairs, R)
        self.T_red, self.rho_red = T_red, rho_red


# Pair forms of the published data by component name (the names the data
# files use for the library's component slots).
SLOT_NAMES = {41: ["R125"], 17: ["R32"], 3: ["R134a", "R134A"], 21: ["R152A"],
              37: ["R1234ze(E)"], 6: ["CO2", "CarbonDioxide"]}


def published_model(source, components, slots, R):
    """The multi-fluid model of the blend of `slots` from mixtures_source.json;
    components = [(Equation, T_red, rho_red)] of the slots."""
    departures = {d["Name"]: list(zip(d["n"], d["t"], d["d"], d["l"]))
                  for d in source["departure_functions"]}
    by_names = {}
    for b in source["binary_pairs"]:
        by_names[(b["Name1"], b["Name2"])] = b
    pairs = {}
    for i in range(len(slots)):
        for j in range(i + 1, len(slots)):
            found = None
            for a in SLOT_NAMES[slots[i]]:
                for c in SLOT_NAMES[slots[j]]:
                    if (a, c) in by_names:
                        found, first = by_names[(a, c)], True
                    elif (c, a) in by_names:
                        found, first = by_names[(c, a)], False
            if found is None:
                raise DataError("no published parameters of the pair %s / %s"
                                % (SLOT_NAMES[slots[i]][0], SLOT_NAMES[slots[j]][0]))
            terms = departures[found["function"]] if found.get("function") else []
            if "xi" in found:
                pairs[(i, j)] = dict(form="LJ", xi=found["xi"], zeta=found["zeta"], F=found["F"],
                                     terms=terms)
            else:
                bT, bV = found["betaT"], found["betaV"]
                if not first:  # the factor (x_i + x_j)/(beta^2 x_i + x_j) takes 1/beta reversed
                    bT, bV = 1 / bT, 1 / bV
                pairs[(i, j)] = dict(form="KW", betaT=bT, gammaT=found["gammaT"], betaV=bV,
                                     gammaV=found["gammaV"], F=found["F"], terms=terms)
    forms = {p["form"] for p in pairs.values()}
    if len(forms) > 1:
        raise DataError("pairs of the blend of slots %r mix reducing forms" % (slots,))
    return MultiFluid(components, pairs, R)
