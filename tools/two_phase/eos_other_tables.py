#!/usr/bin/env python3
"""The saturation tables of the Peng-Robinson ranks and of the MBWR slot
whose grid no Helmholtz slot shares.

One table per Peng-Robinson rank (0-12): rows of (T K, p Pa, p Pa, saturated
liquid 1/rho, saturated vapour 1/rho in m3/kg) at the listed temperatures,
each the converged phase equilibrium of the rank's equation with the
constants of its catalogue variant (gen_two_phase_data.PR_RANKS and the
fluid's general part: the property block the library evaluates it with),
solved by equal fugacities on the outer roots of the cubic (mpmath, 40
digits). Rank 12 (hydrogen peroxide) has no constants and no rows.

The MBWR slots share the tables of the Helmholtz slots holding the same
equations in their exact 50-term rewriting (same grids, same constants);
only slot 9 (R152a), whose grid has one step of 1.0 K after the second row,
gets its own table here: the equation's phase equilibrium (equal pressure
and residual chemical potential to 1e-20) with the constants of the
catalogue's MBWR variant, marched up from the first row.

Writes libraries/two_phase/generated/eos_other_tables.cpp. Called by the
main fluids generator (generate(), a slow module: about a minute with three
processes); command line of its own:

    /usr/bin/python3 tools/two_phase/eos_other_tables.py [--data DIR] [--out DIR] [--jobs N]
"""
import multiprocessing
import os
import sys

import mpmath as mp

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import eos_other_ref as ref  # noqa: E402
import gen_two_phase_data as cat  # noqa: E402
from fluids_common import (DEFAULT_DATA, DEFAULT_OUT, file_digests, provenance,  # noqa: E402
                           run_generator, write_generated)
from fluids_common import cpp_number as _num  # noqa: E402

OUTPUT_NAME = "eos_other_tables.cpp"
COMMAND = "/usr/bin/python3 tools/two_phase/eos_other_tables.py"

# rank: (name, rows, first T, last T, step, T_c K, p_c kPa, rho_c mol/l), as listed.
PR_TABLES = {
    0: ("data_HALON_1301_PR", 468, 105.5, 339.0, 0.5, 340.15, 3972.0, 4.9788302),
    1: ("data_H2", 384, 14.0, 33.15, 0.05, 33.19, 1315.0, 14.94),
    2: ("data_HE", 296, 2.2, 5.15, 0.01, 5.1953, 227.61, 15.55954),
    3: ("data_R134A", 405, 170.0, 372.0, 0.5, 374.21, 4059.28, 5.017053),
    4: ("data_O2", 200, 54.4, 153.9, 0.5, 154.581, 5043.0, 13.63),
    5: ("data_H2O", 368, 273.2, 640.2, 1.0, 647.096, 22064.0, 14.18212762),
    6: ("data_N2", 627, 63.2, 125.8, 0.1, 126.192, 3395.8, 11.1839),
    7: ("data_C2H6O", 517, 251.0, 509.0, 0.5, 513.9, 6148.0, 4.777652553),
    8: ("data_R32", 425, 136.4, 348.4, 0.5, 351.255, 5782.0, 6.691104106),
    9: ("data_R125", 330, 172.6, 337.1, 0.5, 339.173, 3617.7, 4.130032),
    10: ("data_C8H18", 374, 166.4, 539.4, 1.0, 543.8, 2560.0, 2.22),
    11: ("data_C12H26", 390, 263.7, 652.7, 1.0, 658.1, 1817.0, 1.080519),
    12: ("data_H2O2", 389, 323.8, 711.8, 1.0, 727.983243473, 16168.0, 8.715792027),
}

# MBWR slot 9: 155.3, 155.8, then 156.8 .. 386.3 by 0.5 K (462 rows).
MBWR_R152A_TEMPS = [155.3, 155.8] + [round(156.8 + 0.5 * k, 6) for k in range(460)]


def grid(rows, first, last, step, name):
    temps = [round(first + i * step, 6) for i in range(rows)]
    if abs(temps[-1] - last) > 1e-9:
        raise ValueError("%s: %d rows from %r by %r end at %r, not %r" % (name, rows, first, step, temps[-1], last))
    return temps


def catalogue_row(code, rank):
    for row, (_, _, variants, _, _, _) in enumerate(cat.CATALOGUE):
        for v in variants:
            if v[0] == code and v[1] == rank:
                return row
    return None


def pr_constants(data, rank):
    """(T_c, p_c, omega, c l/mol, R, M) of the rank's catalogue variant, or None."""
    if rank not in cat.PR_RANKS:
        return None
    Tc, pc, om, shift, R, M = cat.PR_RANKS[rank]
    gen = cat.general_part(data, catalogue_row(5, rank))
    if gen is None and None in (om, R, M):
        return None
    return (Tc, pc, gen["omega"] if om is None else om, shift or 0.0,
            gen["R"] if R is None else R, gen["M"] if M is None else M)


def pr_table(args):
    rank, constants, temps = args
    pr = ref.PengRobinson(*constants)
    rows = []
    for T in temps:
        s = pr.saturation(T)
        if s is None:
            raise ValueError("Peng-Robinson rank %d: no two phases at %r K" % (rank, T))
        p, vl, vv = s
        rows.append((T, float(p), float(p), float(vl), float(vv)))
    return rank, rows


def mbwr_constants(data, slot):
    d = data.mbwr[slot]
    gen = cat.general_part(data, catalogue_row(1, slot))
    return d["b"], d["minus_gamma_listed"], d["gas_constant_J_per_mol_K"], gen["M"]


def _bisect(f, lo, hi, passes=140):
    """Root of f between lo and hi (f(lo), f(hi) of opposite signs)."""
    flo = f(lo)
    for _ in range(passes):
        mid = (lo + hi) / 2
        fm = f(mid)
        if (fm < 0) == (flo < 0):
            lo, flo = mid, fm
        else:
            hi = mid
    return (lo + hi) / 2


def mbwr_first_row(m, T, rho_top):
    """Equilibrium at T from the pressure between the spinodals at which
    both phases have equal residual chemical potentials (bisections)."""
    T = mp.mpf(T)
    rhos = [rho_top * mp.mpf(10) ** (-mp.mpf(k) / 40) for k in range(400)][::-1]
    ps = [m.pressure(r, T) for r in rhos]
    i_max = min(i for i in range(1, len(ps) - 1) if ps[i] >= ps[i - 1] and ps[i] >= ps[i + 1])
    i_min = min(i for i in range(i_max, len(ps) - 1) if ps[i] <= ps[i - 1] and ps[i] <= ps[i + 1])

    def roots(P):
        f = lambda r: m.pressure(r, T) - P
        return _bisect(f, rhos[i_min], rhos[-1]), _bisect(f, rhos[0], rhos[i_max])

    def dmu(lp):
        rl, rv = roots(mp.exp(lp))
        return (m.mu(rl, T) - m.mu(rv, T)) / (m.Rs * T)

    hi = mp.log(ps[i_max])
    lo = mp.log(max(ps[i_min], ps[i_max] * mp.mpf(10) ** -40))
    rl, rv = roots(mp.exp(_bisect(dmu, lo, hi, passes=60)))
    return m.equilibrium(T, rl, rv)


def mbwr_table(data, limit=None):
    """The rows of slot 9 (the first `limit` rows only when given)."""
    b, c33, R, M = mbwr_constants(data, 9)
    m = ref.Mbwr(b, c33, R, M)
    rho_top = mp.mpf(data.mbwr[9]["limits_source"]["rhomax_mol_per_l"]) * m.M * mp.mpf("1.05")
    rows = []
    p, rl, rv = mbwr_first_row(m, MBWR_R152A_TEMPS[0], rho_top)
    prev = None
    for T in MBWR_R152A_TEMPS[:limit]:
        if prev is not None:
            p, rl, rv = m.equilibrium(T, rl, rv)
        prev = T
        check = [abs(m.pressure(rl, T) / p - 1), abs(m.pressure(rv, T) / p - 1),
                 abs((m.mu(rl, T) - m.mu(rv, T)) / (m.Rs * T))]
        if max(check) > 1e-20 or not rl > rv:
            raise ValueError("MBWR slot 9: no converged equilibrium at %r K" % T)
        rows.append((T, float(p), float(p), float(1 / rl), float(1 / rv)))
    return rows


def render(pr, mbwr, inputs, command):
    out = ["// Generated file, do not edit. Saturation tables of the Peng-Robinson ranks and",
           "// of MBWR slot 9: rows of (T K, liquid p Pa, vapour p Pa, liquid v m3/kg,",
           "// vapour v m3/kg) and the critical point that closes each table."]
    out += provenance(command, inputs, ["%s (rank %d): no constants, no table" % (PR_TABLES[r][0], r)
                                        for r in sorted(PR_TABLES) if r not in pr])
    out += ['#include "libraries/two_phase/models/eos_tables.h"', "", "namespace tvk::eos2 {", "namespace {"]

    def table(name, rows):
        out.append("const double %s[%d][5] = {" % (name, len(rows)))
        for r in rows:
            out.append("    {%s}," % ", ".join(_num(v) for v in r))
        out.append("};")

    for rank in sorted(pr):
        table(PR_TABLES[rank][0], pr[rank])
    table("data_r152a", mbwr)
    out.append("}  // namespace")
    out.append("")
    out.append("extern const SatTable kPengRobinsonTables[kPengRobinsonRanks] = {")
    for rank in sorted(PR_TABLES):
        name, _, _, _, _, Tc, pc, rhoc = PR_TABLES[rank]
        data = "&%s[0][0]" % name if rank in pr else "nullptr"
        out.append('    {"%s", %d, %s, %s, %s, %s},' % (name, len(pr.get(rank, [])), data, _num(Tc), _num(pc), _num(rhoc)))
    out.append("};")
    out.append("extern const SatTable kMbwrOwnTables[1] = {")
    out.append('    {"data_r152a", %d, &data_r152a[0][0], 0, 0, 0},' % len(mbwr))
    out.append("};")
    out.append("}  // namespace tvk::eos2")
    return "\n".join(out) + "\n"


def build(data_dir, jobs=3):
    data = cat.Data(data_dir)
    tasks = []
    for rank, (name, rows, first, last, step, _, _, _) in sorted(PR_TABLES.items()):
        temps = grid(rows, first, last, step, name)
        constants = pr_constants(data, rank)
        if constants is not None:
            tasks.append((rank, constants, temps))
    with multiprocessing.Pool(jobs) as pool:
        mbwr_job = pool.apply_async(mbwr_table, (data,))
        pr = dict(pool.map(pr_table, tasks))
        mbwr = mbwr_job.get()
    return pr, mbwr, file_digests(data_dir, ["catalogue_general.json", "mbwr/slot_09.json"])


def generate(data_dir=DEFAULT_DATA, out_dir=None, command=None, jobs=3):
    pr, mbwr, inputs = build(data_dir, jobs)
    text = render(pr, mbwr, inputs, command or COMMAND)
    return [write_generated(out_dir or DEFAULT_OUT, OUTPUT_NAME, text)]


def main(argv=None):
    return run_generator("eos_other_tables", __doc__.split("\n")[0], generate, argv,
                         jobs=True, exits=[(ValueError, 2)])


if __name__ == "__main__":
    sys.exit(main())
