"""Independent Python implementation of the transport formulas the benchmark
times: the composite viscosity and conductivity of the slots it reaches
(1 R134a, 6 N2, 9 R32, 10 R125, 11 propane), the crossover critical
enhancement, the conformal state solver and the viscosity and conductivity
by extended corresponding states of pure fluids and mixtures. Written from
the formulas, in double precision; the reduced residual Helmholtz energy and
its derivatives come from the numpy form of tools/two_phase/helmholtz_ref.py.

The state properties that the two-phase core supplies (cp, cv, (dp/drho)_T,
the viscosity at the state for the enhancement, the ideal-gas cv and the
internal-energy factor) are inputs, read from the benchmark's dump.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(REPO, "tools", "two_phase"))
import helmholtz_ref  # noqa: E402

_EQS = None


def equations():
    global _EQS
    if _EQS is None:
        _EQS = [helmholtz_ref.NumpyEquation(e) if not e.empty() else None
                for e in helmholtz_ref.load_equations()]
    return _EQS


class Block:
    FIELDS = ["row", "slot", "T_red", "rho_red", "Tc", "pc", "rhoc", "M", "R", "sigma", "eps",
              "c", "mu_rank", "lam_rank", "mu_ref", "lam_ref", "n", "x0", "x1", "x2", "nu",
              "gamma", "RD", "xi0", "invGamma", "qD", "Tref", "nugamma", "comp0", "M2"]

    def __init__(self, words):
        for name, w in zip(self.FIELDS, words):
            setattr(self, name, float(w))
        for name in ("row", "slot", "mu_rank", "lam_rank", "mu_ref", "lam_ref", "n", "comp0"):
            setattr(self, name, int(getattr(self, name)))
        self.x = [self.x0, self.x1, self.x2]

    def alpha(self, rho_mass, T):
        """The ten reduced residual Helmholtz sums at the block's (delta, tau)."""
        return self.alpha_at(rho_mass / self.M / self.rho_red, self.T_red / T)

    def alpha_at(self, delta, tau):
        return equations()[self.slot].sums(delta, tau)


# ---- composite viscosity -------------------------------------------------------

OMEGA1 = {1: [0.355404, -0.464337, 0.0257353, 0, 0],
          6: [0.431, -0.4623, 0.08406, 0.005341, -0.00331],
          11: [0.25104574, -0.47271238, 0, 0.060836515, 0]}
INIT2 = [-19.572881, 219.73999, -1015.3226, 2471.0125, -3375.1717, 2491.6597, -787.26086,
         14.085455, -0.34664158]
INIT2_FOURTH = {10: 2471.01251, 11: 2471.01251}  # the fourth value as the table has it
INIT2_RED = {1: (299.363, 0.0620984), 10: (237.077, 0.0863974), 11: (263.88, 0.0741445)}


def omega22(Ts):
    return (1.16145 * Ts ** -0.14874 + 0.52487 * math.exp(-0.7732 * Ts)
            + 2.16178 * math.exp(-2.43787 * Ts))


def omega11(Ts):
    return (1.06036 * Ts ** -0.1561 + 0.193 * math.exp(-0.47635 * Ts)
            + 1.03587 * math.exp(-1.52996 * Ts) + 1.76474 * math.exp(-3.89411 * Ts))


def dilute_viscosity(T, slot, b):
    if slot in OMEGA1:
        x = math.log(T / b.eps)
        om = math.exp(sum(c * x ** i for i, c in enumerate(OMEGA1[slot])))
    else:
        om = omega22(T / b.eps)
    return b.c * math.sqrt(T) / (om * b.sigma ** 2)


def initial_density(T, slot):
    if slot not in INIT2_RED:
        return 0.0
    Tred, scale = INIT2_RED[slot]
    b = list(INIT2)
    b[3] = INIT2_FOURTH.get(slot, b[3])
    x = Tred / T
    d = x ** 0.25
    B = sum(b[i] * d ** i for i in range(7)) + b[7] * x ** 2.5 + b[8] * x ** 5.5
    return scale * B


def viscosity_residual(T, rhom, slot):
    """Micropascal seconds."""
    if slot == 1:
        Tr, d = T / 374.21, rhom * 0.19931986878454128
        d0 = 3.16369563558749 / (1 - 0.0890173375206413 * Tr + 0.100035294666835 * Tr ** 2)
        return 1000 * (-0.0206900719208074 * d
                       + d * d * (-0.00351593274583689 * d + 0.000356029548982822 * Tr ** -6
                                  + 0.00211101816245159 * Tr ** -2 + 0.0139601414830897 * Tr ** -0.5
                                  - 0.00456435019673489 * Tr ** 2)
                       + 0.214763319539703 * (1 / (d0 - d) - 1 / d0))
    if slot == 6:
        tau, d = 126.192 / T, rhom / 11.1839
        return (10.72 * tau ** 0.1 * d ** 2 + 0.03989 * tau ** 0.25 * d ** 10 * math.exp(-d)
                + 0.001208 * tau ** 3.2 * d ** 12 * math.exp(-d)
                - 7.402 * tau ** 0.9 * d ** 2 * math.exp(-d ** 2)
                + 4.62 * tau ** 0.3 * d * math.exp(-d ** 3))
    if slot == 10:
        Tr, d = T / 339.173, rhom * 0.2092487968194183
        d0 = 3.03379692 + 0.299246403 * math.sqrt(Tr)
        return 1000 * (d * d / Tr ** 2 * (0.0056774484 - 0.00509666198 * Tr * d)
                       + 0.141256365 * (d / (d0 - d) - d / d0))
    if slot == 11:
        Tr, d = T / 369.82, rhom * 0.2
        m = 1 / Tr
        d0 = 2.50053938863 + 2.15175430074 * math.sqrt(Tr)
        P = [35.9873030195 - 180.512188564 * m + 87.7124888223 * m * m,
             -105.773052525 + 205.319740877 * m - 129.21093261 * m * m,
             58.9491587759 - 129.7400331 * m + 76.6280419971 * m * m,
             -9.59407868475 + 21.0726986598 * m - 14.3971968187 * m * m]
        return (d ** 2 * (P[0] + P[1] * d + P[2] * d ** 2 + P[3] * d ** 3)
                + 1616.88405374 * (d / (d0 - d) - d / d0))
    raise ValueError(slot)


def composite_viscosity(T, rho, slot, b):
    rhom = rho / b.M
    eta0 = dilute_viscosity(T, slot, b)
    return eta0 * (1 + initial_density(T, slot) * rhom) + 1e-6 * viscosity_residual(T, rhom, slot)


def viscosity_excess(T, rhom, slot, b):
    """eta0 B rhom + residual (rhom molar)."""
    return dilute_viscosity(T, slot, b) * initial_density(T, slot) * rhom \
        + 1e-6 * viscosity_residual(T, rhom, slot)


# ---- composite conductivity ----------------------------------------------------

POLY = {9: (351.255, 8.1500846, [(0.0221878, -0.0215336), (0.283523, -0.169164),
                                  (-0.297237, 0.191614), (0.105727, -0.0665397),
                                  (-0.0123172, 0.00766378)]),
        11: (339.173, 4.779, [(-0.0072941, 0.0110497), (0.0416339, -0.0289236),
                              (-0.0311487, 0.0278399), (0.0112682, -0.01211),
                              (-0.00138322, 0.00211196)])}


def conductivity_dilute(T, slot, b):
    if slot == 1:
        return 8.00982e-5 * T - 0.0105248
    if slot == 6:
        Tr = T / 126.192
        return 0.001 * (1.511 * 1e6 * dilute_viscosity(T, 6, b) + 2.117 * Tr - 3.332 * Tr ** 0.7)
    if slot == 9:
        Tr = T / 351.255
        return 0.0106548 - 0.0194174 * Tr + 0.0254295 * Tr ** 2
    if slot == 11:
        Tr = T / 339.173
        return 0.00488345 * Tr ** 2 + 0.0168688 * Tr - 0.0046082
    raise ValueError(slot)


def conductivity_residual(T, rhom, slot):
    if slot == 1:
        d = rhom / 5.049886
        return 0.002055 * d * (1.836526 + 5.126143 * d - 1.436883 * d ** 2 + 0.6261441 * d ** 3)
    if slot == 6:
        tau, d = 126.192 / T, rhom / 11.1839
        return 0.001 * (8.862 * d + 31.11 * tau ** 0.03 * d ** 2
                        - 73.13 * tau ** 0.2 * d ** 3 * math.exp(-d)
                        + (20.03 * tau ** 0.8 * d ** 4 - 0.7096 * tau ** 0.6 * d ** 8
                           + 0.2672 * tau ** 1.9 * d ** 10) * math.exp(-d * d))
    if slot in POLY:
        Tc, rhoc, B = POLY[slot]
        Tr, d = T / Tc, rhom / rhoc
        return sum((b1 + b2 * Tr) * d ** (i + 1) for i, (b1, b2) in enumerate(B))
    raise ValueError(slot)


def crossover(T, rho, b, cp, cv, dpdrho, dpdrho_ref, eta):
    """Simplified crossover enhancement (W/(m K)); cp, cv per kg, eta Pa s."""
    if b.nu <= 0 or rho <= 0:
        return 0.0
    Mk = 0.001 * b.M2
    rhom = rho / b.M2
    dchi = 1 / dpdrho - b.Tref / T / dpdrho_ref
    if dchi <= 0:
        return 0.0
    dchi_star = dchi * b.pc * rhom / (b.rhoc ** 2 * Mk)
    xi = b.xi0 * (dchi_star * b.invGamma) ** (b.nu / b.gamma)
    cp, cv = cp * Mk, cv * Mk
    qx = b.qD * xi
    om = 2 / math.pi * ((cp - cv) / cp * math.atan(qx) + cv / cp * qx)
    om0 = 2 / math.pi * (1 - math.exp(-1 / (1 / qx + (qx * b.rhoc / rhom) ** 2 / 3)))
    k = b.R / 6.0221367e23
    return rhom * 1e3 * cp * b.RD * k * T / (6 * math.pi * eta * xi) * (om - om0)


def composite_conductivity(T, rho, slot, b, inputs):
    background = conductivity_dilute(T, slot, b) + conductivity_residual(T, rho / b.M, slot)
    return background + crossover(T, rho, b, *inputs)


# ---- extended corresponding states ---------------------------------------------

PSI = {3: (0.942765, 0.0144281, 0.0), 1: (0.795399, 0.0542658, 0.0), 12: (0.0, 0.0, 0.0)}
CHI = {3: (1.1779, -0.20541, 0.06487, -0.006473), 9: (0, 0, 0, 0)}
FLAM9 = -0.15  # rows 9 and 10 of the conductivity's binary table, pair (0, 1)
HLAM9 = 0.16


def conformal(rho0, T0, fres, Z, B):
    """Conformal state (molar density, T) of reference block B; the start
    values when the solve does not settle in 50 passes."""
    tau, delta = B.T_red / T0, rho0 / B.rho_red
    for _ in range(50):
        a = B.alpha_at(delta, tau)
        G, I = delta * a[1], delta * delta * a[3]
        if 1 + 2 * G + I < 0:
            if B.rho_red * delta > B.rhoc:
                delta *= 1.04
            else:
                tau *= 0.96
            continue
        F1, F2 = fres - a[0], (Z - 1) - G
        if abs(F1) + abs(F2) < 1e-7:
            return B.rho_red * delta, B.T_red / tau
        J11, J12, J21, J22 = a[2], a[1], delta * a[5], a[1] + delta * a[3]
        det = J11 * J22 - J21 * J12
        if abs(det) < 1e-16:
            dt, dd = 0.05 * tau, -0.05 * delta
        else:
            dt, dd = (J22 * F1 - J12 * F2) / det, (J11 * F2 - J21 * F1) / det
        tau += math.copysign(min(abs(dt), 0.2 * tau), dt if dt != 0 else 1.0)
        delta += math.copysign(min(abs(dd), 0.2 * delta), dd if dd != 0 else 1.0)
        if abs(dt) + abs(dd) < 1e-12:
            return B.rho_red * delta, B.T_red / tau
    return rho0, T0


class State:
    def __init__(self, T, rho_mass, fluid):
        self.T, self.rho, self.fluid = T, rho_mass / fluid.M, fluid
        if rho_mass == 0:
            self.fres, self.Z = 0.0, 1.0
        else:
            a = fluid.alpha(rho_mass, T)
            delta = rho_mass / fluid.M / fluid.rho_red
            self.fres, self.Z = a[0], 1 + delta * a[1]


def mapping(s, fluid, B):
    """(T0, rho0, f, h) of state s of `fluid` on block B."""
    T0, rho0 = s.T * B.Tc / fluid.Tc, s.rho * B.rhoc / fluid.rhoc
    if s.Z > 0.3 and 1.1 * B.pc > s.Z * s.fluid.R * T0 * rho0 and rho0 < B.rhoc:
        return T0, rho0, fluid.Tc / B.Tc, B.rhoc / fluid.rhoc
    rho0, T0 = conformal(rho0, T0, s.fres, s.Z, B)
    return T0, rho0, s.T / T0, rho0 / s.rho


def lennard_jones(b, ref):
    if b.sigma != 0 or b.eps != 0:
        return b.sigma, b.eps
    return ref.sigma * (ref.rhoc / b.rhoc) ** (1 / 3), ref.eps * b.Tc / ref.Tc


def lj_viscosity_micro(T, M, sigma, eps):
    return 0.026692 * math.sqrt(M * T) / sigma ** 2 / omega22(T / eps)


class Ecs:
    """ECS models over the blocks of the dump (dict id -> Block)."""

    def __init__(self, blocks):
        self.b = blocks

    def own_mu(self, q):
        return self.b[q].mu_ref == self.b[q].row

    def mu_pure(self, T, rho_mass, q):
        f = self.b[q]
        ref = self.b[q + 2]
        s = State(T, rho_mass, f)
        T0, rho0, fr, h = mapping(s, f, ref)
        sigma, eps = lennard_jones(f, ref)
        c0, c1, c2 = PSI[f.mu_rank]
        rr = s.rho / f.rhoc
        psi = c0 + c1 * rr + c2 * rr * rr
        excess = viscosity_excess(T0, s.rho * h * psi, ref.mu_rank, ref)
        F = math.sqrt(fr * f.M / ref.M) * h ** (-2 / 3)
        return excess * F + lj_viscosity_micro(T, f.M, sigma, eps) * 1e-6

    def mu_scaled(self, T, rho_mass, q):
        f = self.b[q]
        ref = self.b[q + 2]
        s = State(T, rho_mass, f)
        _, _, fr, h = mapping(s, f, ref)
        H = q if f.comp0 == f.row else q + 1
        _, _, fH, hH = mapping(s, f, self.b[H])
        f2, h2 = fr / fH, h / hH
        c0, c1, c2 = PSI[f.mu_rank]
        rr = s.rho * h / (h2 * f.rhoc)
        psi = c0 + c1 * rr + c2 * rr * rr
        return viscosity_excess(T / f2, s.rho * h * psi, ref.mu_rank, ref) \
            * math.sqrt(f2 * f.M / ref.M) * h2 ** (-2 / 3)

    def components(self, q):
        return [q + 4 + 4 * i for i in range(self.b[q].n)]

    def comp_lj(self, c):
        b = self.b[c]
        return lennard_jones(b, b if self.own_mu(c) else self.b[c + 2])

    def etamix(self, T, q):
        comps = self.components(q)
        n = len(comps)
        mix = self.b[q]
        M = [self.b[c].M for c in comps]
        lj = [self.comp_lj(c) for c in comps]
        A = [[0.0] * (n + 1) for _ in range(n)]
        E = [0.0] * n
        for i in range(n):
            for j in range(n):
                total = 0.0
                for k in range(n):
                    Mik = 2 * M[i] * M[k] / (M[i] + M[k])
                    eik = math.sqrt(lj[i][1] * lj[k][1])
                    sik = (lj[i][0] + lj[k][0]) / 2
                    S = math.sqrt(Mik * T) / sik ** 2
                    D = 0.3203 * S / omega11(T / eik)
                    Ek = 0.026692 * S / omega22(T / eik)
                    if i == k:
                        E[i] = Ek
                    dij, djk = float(i == j), float(j == k)
                    total += mix.x[k] * Mik ** 2 * ((M[j] / (M[k] * D)) * (dij - djk)
                                                    + (dij + djk) / (2 * Ek))
                A[i][j] = total / (M[i] * M[j])
            A[i][n] = 1.0
        for i in range(n):
            for t in range(i + 1, n + 1):
                A[i][t] /= A[i][i]
            A[i][i] = 1.0
            for r in range(n):
                if r != i:
                    for t in range(i + 1, n + 1):
                        A[r][t] -= A[r][i] * A[i][t]
                    A[r][i] = 0.0
        result = 0.0
        for i, c in enumerate(comps):
            b = self.b[c]
            if self.own_mu(c):
                eta = dilute_viscosity(T, b.mu_rank, b)
            else:
                eta = lj_viscosity_micro(T, b.M, lj[i][0], lj[i][1]) * 1e-6
            result += mix.x[i] * A[i][n] * eta / E[i]
        return result

    def mu_mixture(self, T, rho_mass, q):
        mix, ref = self.b[q], self.b[q + 2]
        s = State(T, rho_mass, mix)
        T0, rho0, fr, h = mapping(s, mix, ref)
        dilute = self.etamix(T, q)
        eta_x = viscosity_excess(T0, rho0, ref.mu_rank, ref)
        if eta_x == 0:
            return dilute
        f, hh, Mp = [], [], []
        for c in self.components(q):
            comp = self.b[c]
            Tc0, rc0, fc, hc = mapping(s, mix, comp)
            fi, hi = fr / fc, h / hc
            if self.own_mu(c):
                eta = viscosity_excess(Tc0, rc0, comp.mu_rank, comp)
            else:
                eta = self.mu_scaled(Tc0, rc0 * comp.M, c)
            Mp.append(ref.M * ((eta / eta_x) / math.sqrt(fi) * hi ** (2 / 3)) ** 2)
            f.append(fi)
            hh.append(hi)
        S = 0.0
        n = len(f)
        for i in range(n):
            for j in range(n):
                Mij = 2 * Mp[i] * Mp[j] / (Mp[i] + Mp[j])
                fij = math.sqrt(f[i] * f[j])
                hij = (hh[i] ** (1 / 3) + hh[j] ** (1 / 3)) ** 3 / 8
                S += mix.x[i] * mix.x[j] * math.sqrt(fij * Mij) * hij ** (4 / 3)
        return dilute + eta_x * S / (h * h * math.sqrt(ref.M))

    def mu(self, T, rho_mass, q):
        return self.mu_mixture(T, rho_mass, q) if self.b[q].n > 1 else self.mu_pure(T, rho_mass, q)

    # Conductivity.
    def lam_pure(self, T, rho_mass, q, cv_ideal, fint):
        f, ref = self.b[q], self.b[q + 3]
        s = State(T, rho_mass, f)
        T0, rho0, fr, h = mapping(s, f, ref)
        sigma, eps = lennard_jones(f, ref)
        a = CHI[f.lam_rank]
        rr = s.rho / f.rhoc
        chi = a[0] + a[1] * rr + a[2] * rr ** 2 + a[3] * rr ** 3
        residual = conductivity_residual(T0, s.rho * h * chi, ref.lam_rank)
        F = math.sqrt(fr / (f.M / ref.M)) * h ** (-2 / 3)
        eta0 = lj_viscosity_micro(T, f.M, sigma, eps)
        tr = 0.015 * f.R * eta0 / (4 * f.M)
        cp0 = cv_ideal * f.M * 0.001 + f.R
        internal = fint * eta0 / f.M * (cp0 - 2.5 * f.R)
        return residual * F + tr + internal

    def lam_mixture(self, T, rho_mass, q, parts):
        mix, ref = self.b[q], self.b[q + 3]
        s = State(T, rho_mass, mix)
        T0, rho0, fr, h = mapping(s, mix, ref)
        lam_x = conductivity_residual(T0, rho0, ref.lam_rank)
        R = mix.R
        f, hh, Mp, eta0, M, dil = [], [], [], [], [], []
        for i, c in enumerate(self.components(q)):
            comp = self.b[c]
            Tc0, rc0, fc, hc = mapping(s, mix, comp)
            fi, hi = fr / fc, h / hc
            sigma, eps = self.comp_lj(c)
            e0 = lj_viscosity_micro(T, comp.M, sigma, eps)
            cv_ideal, fint = parts[i]
            cp0 = cv_ideal * comp.M * 0.001 + R
            internal = fint * e0 / comp.M * (cp0 - 2.5 * R)
            if comp.lam_ref == comp.row:
                tr = conductivity_dilute(T, comp.lam_rank, comp) - internal
                res = conductivity_residual(Tc0, rc0, comp.lam_rank)
            else:
                raise ValueError("scaled component residual not needed by the benchmark")
            res = max(res, 1e-16)
            Mp.append(ref.M * ((lam_x / res) * math.sqrt(fi) / hi ** (2 / 3)) ** 2)
            f.append(fi)
            hh.append(hi)
            eta0.append(e0)
            M.append(comp.M)
            dil.append(internal + tr)
        n = len(f)
        S, lam0 = 0.0, 0.0
        for i in range(n):
            phi = 0.0
            for j in range(n):
                pair = i != j and mix.lam_rank in (9, 10) and {i, j} == {0, 1}
                Mij = 2 * Mp[i] * Mp[j] / (Mp[i] + Mp[j])
                fij = math.sqrt(f[i] * f[j]) * (1 - (FLAM9 if pair else 0.0))
                hij = (hh[i] ** (1 / 3) + hh[j] ** (1 / 3)) ** 3 / 8 * (1 - (HLAM9 if pair else 0.0))
                S += mix.x[i] * mix.x[j] * math.sqrt(fij / Mij) * hij ** (4 / 3)
                a = 1 + math.sqrt(eta0[i] / eta0[j]) * (M[i] / M[j]) ** 0.25
                phi += mix.x[j] * a * a / math.sqrt(8 * (1 + M[i] / M[j]))
            lam0 += mix.x[i] * dil[i] / phi
        if lam_x == 0:
            return lam0
        return lam_x * S * math.sqrt(ref.M) / (h * h) + lam0
