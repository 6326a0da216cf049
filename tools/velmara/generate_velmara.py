#!/usr/bin/env python3
"""Generator of the velmara model's tables, residual steps and Jacobian columns.

The model's 190 evaluation steps are written once, in STEPS below (each a
submodel call or an inline expression, with the slots it reads and writes).
From that one table this script writes velmara_generated.inc:

  * the parameter descriptor table, the fixed-variable list and the map
    between the unknowns and their variable slots;
  * the body of the residual function `res` (every step in order, with the
    discontinuity-flag protocol around each call step);
  * the body of the per-column Jacobian function `Jres`: for each of the 48
    unknowns the chain of steps that depend on it, found by walking the step
    list with the perturbed slot marked as changed (a step that reads a
    changed slot is re-run and marks what it writes), with the rows of the
    re-run state owners and joints rewritten;
  * a summary of the 48 chains (re-run entries, expression count, rows) that
    the tests compare with the model's design table.

Before writing, the script verifies the step table: every one
of the 399 variable slots is the image of one unknown, a fixed variable, or
written by exactly one step, and no step reads a slot before it is written.

Usage: tools/velmara/generate_velmara.py [output]
  (default models/velmara/velmara_generated.inc of this source tree).
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_ROOT = os.path.dirname(os.path.dirname(HERE))
DEFAULT_OUTPUT = os.path.join(SOURCE_ROOT, "models", "velmara", "velmara_generated.inc")

# ---------------------------------------------------------------------------
# The sketch.

# Unknown k -> variable slot (states of the bodies, jack and valve, then the
# joints' implicit variables in the reverse of their instance order).
UNKNOWN_SLOTS = [24, 25, 27, 28, 29, 30, 92, 93, 95, 96, 97, 98,
                 143, 144, 146, 147, 148, 149, 189, 190, 192, 193, 194, 195,
                 270, 271, 273, 274, 275, 276, 312, 313, 331, 332,
                 303, 302, 14, 13, 239, 238, 210, 209, 113, 112, 62, 61, 45, 44]
NUM_STATES = 34

# Submodel instances in sketch order: name, real, integer and text parameter
# ranges (first, count), states as (unknown, slot), fixed-variable slots.
INSTANCES = [
    ("PLMDBOD0 instance 1", (0, 13), (0, 3), (0, 1), [(k, UNKNOWN_SLOTS[k]) for k in range(0, 6)], [31]),
    ("PLMPIV00 instance 1", (13, 3), None, None, [(47, 44), (46, 45)], []),
    ("PLMPIV00 instance 2", (16, 3), None, None, [(45, 61), (44, 62)], []),
    ("PLMDBOD0 instance 2", (19, 13), (3, 3), (1, 1), [(k, UNKNOWN_SLOTS[k]) for k in range(6, 12)], [99]),
    ("PLMPIV00 instance 3", (32, 3), None, None, [(43, 112), (42, 113)], []),
    ("PLMDBOD0 instance 3", (35, 16), (6, 3), (2, 1), [(k, UNKNOWN_SLOTS[k]) for k in range(12, 18)], [150]),
    ("PLMDBOD0 instance 4", (51, 19), (9, 3), (3, 1), [(k, UNKNOWN_SLOTS[k]) for k in range(18, 24)], [196]),
    ("PLMPIV00 instance 4", (70, 3), None, None, [(41, 209), (40, 210)], []),
    ("PLMPIV00 instance 5", (73, 3), None, None, [(39, 238), (38, 239)], []),
    ("PLMZER00 instance 1", None, None, None, [], [177, 178, 179]),
    ("PLMEMB01 instance 1", None, None, None, [], list(range(228, 237)) + [245]),
    ("PLMDBOD0 instance 5", (76, 19), (12, 3), (4, 1), [(k, UNKNOWN_SLOTS[k]) for k in range(24, 30)], [277]),
    ("PLMPIV00 instance 6", (95, 3), None, None, [(37, 13), (36, 14)], []),
    ("PLMEMB01 instance 2", None, None, None, [], list(range(199, 208)) + [285]),
    ("PLMTRA10 instance 1", (98, 3), None, None, [(35, 302), (34, 303)], []),
    ("PLMEMB01 instance 3", None, None, None, [], list(range(286, 295)) + [309]),
    ("PLMZER00 instance 2", None, None, None, [], [258, 259, 260]),
    ("PLMASSEMBLY instance 1", None, (15, 3), None, [], []),
    ("PNJ0002 instance 1", (101, 16), (18, 3), None, [(30, 312), (31, 313)], []),
    ("PNCS001 instance 1", None, None, None, [], [320, 321]),
    ("PNSV341 instance 1", (117, 15), (21, 2), (5, 6), [(32, 331), (33, 332)], []),
    ("PNAS001 instance 1", None, None, None, [], [326, 327]),
    ("GRAV0 instance 1", (132, 1), (23, 3), (11, 1), [], []),
    ("PNAS001 instance 2", None, None, None, [], [322, 323]),
    ("PNGD00 instance 1", (133, 8), (26, 4), (12, 5), [], []),
    ("F000 instance 1", None, None, None, [], [355]),
    ("F000 instance 2", None, None, None, [], [367]),
    ("F000 instance 3", None, None, None, [], [359]),
    ("T000 instance 1", None, None, None, [], [371]),
    ("T000 instance 2", None, None, None, [], [352]),
    ("F000 instance 4", None, None, None, [], [377]),
    ("F000 instance 5", None, None, None, [], [389]),
    ("T000 instance 3", None, None, None, [], [393]),
    ("T000 instance 4", None, None, None, [], [374]),
    ("F000 instance 6", None, None, None, [], [385]),
    ("SQW00 instance 1", (141, 5), None, None, [], []),
    ("SPR000A instance 1", (146, 5), (30, 2), None, [], []),
]

# Bodies: instance -> sketch element, first slot of its block (angle),
# port-quantity slots per side and port (side 1: angle, x, y, x velocity,
# y velocity, angular acceleration, x acceleration, y acceleration, torque,
# x force, y force; side 2 the same without the angular acceleration), and
# the port groups (angle, x, y, angular velocity, x velocity, y velocity).
BODIES = {
    1: dict(element=0, base=24, first_state=0,
            side1=[[3, 4, 5, 7, 8, 9, 10, 11, 0, 1, 2]],
            side2=[[15, 16, 17, 19, 20, 22, 23, 12, 13, 14]],
            groups1=[[3, 4, 5, 6, 7, 8]], groups2=[[15, 16, 17, 18, 19, 20]]),
    2: dict(element=3, base=92, first_state=6,
            side1=[[83, 84, 85, 87, 88, 89, 90, 91, 80, 81, 82]],
            side2=[[51, 52, 53, 55, 56, 58, 59, 60, 61, 62]],
            groups1=[[83, 84, 85, 86, 87, 88]], groups2=[[51, 52, 53, 54, 55, 56]]),
    3: dict(element=5, base=143, first_state=12,
            side1=[[122, 123, 124, 126, 127, 128, 129, 130, 119, 120, 121]],
            side2=[[134, 135, 136, 138, 139, 141, 142, 131, 132, 133],
                   [63, 64, 65, 67, 68, 70, 71, 72, 73, 74]],
            groups1=[[122, 123, 124, 125, 126, 127]],
            groups2=[[134, 135, 136, 137, 138, 139], [63, 64, 65, 66, 67, 68]]),
    4: dict(element=6, base=189, first_state=18,
            side1=[[156, 157, 158, 160, 161, 162, 163, 164, 153, 154, 155],
                   [168, 169, 170, 172, 173, 174, 175, 176, 165, 166, 167]],
            side2=[[102, 103, 104, 106, 107, 109, 110, 111, 112, 113],
                   [180, 181, 182, 184, 185, 187, 188, 177, 178, 179]],
            groups1=[[156, 157, 158, 159, 160, 161], [168, 169, 170, 171, 172, 173]],
            groups2=[[102, 103, 104, 105, 106, 107], [180, 181, 182, 183, 184, 185]]),
    5: dict(element=11, base=270, first_state=24,
            side1=[[211, 212, 213, 215, 216, 217, 218, 219, 220, 221, 222],
                   [249, 250, 251, 253, 254, 255, 256, 257, 246, 247, 248]],
            side2=[[261, 262, 263, 265, 266, 268, 269, 258, 259, 260],
                   [34, 35, 36, 38, 39, 41, 42, 43, 44, 45]],
            groups1=[[211, 212, 213, 214, 215, 216], [249, 250, 251, 252, 253, 254]],
            groups2=[[261, 262, 263, 264, 265, 266], [34, 35, 36, 37, 38, 39]]),
}
SIDE1_OUTPUTS = (5, 6, 7)  # angular, x and y acceleration
SIDE2_OUTPUTS = (5, 6)     # x and y acceleration

# Pivots: instance -> element, implicit variables with their rows, the nine
# slots of each port, the five outputs.
PIVOTS = {
    5: dict(element=8, implicit=[(238, 39), (239, 38)], port1=list(range(228, 237)),
            port2=list(range(168, 177)), outputs=list(range(240, 245))),
    1: dict(element=1, implicit=[(44, 47), (45, 46)], port1=list(range(34, 43)),
            port2=list(range(3, 12)), outputs=list(range(46, 51))),
    3: dict(element=4, implicit=[(112, 43), (113, 42)], port1=list(range(102, 111)),
            port2=list(range(83, 92)), outputs=list(range(114, 119))),
    4: dict(element=7, implicit=[(209, 41), (210, 40)], port1=list(range(199, 208)),
            port2=list(range(211, 220)), outputs=list(range(223, 228))),
    6: dict(element=12, implicit=[(13, 37), (14, 36)], port1=list(range(15, 24)),
            port2=list(range(134, 143)), outputs=list(range(280, 285))),
    2: dict(element=2, implicit=[(61, 45), (62, 44)], port1=list(range(51, 60)),
            port2=list(range(63, 72)), outputs=list(range(75, 80))),
}

# ---------------------------------------------------------------------------
# Steps. A step is a dict:
#   kind      "call" or "expr"
#   type      submodel type in capitals (call steps; the name given to resdis)
#   inst      instance number (call steps)
#   entry     "port", "macro" or "entry" (call steps)
#   code      C++ lines of the step itself ("FLAG" stands for the flag address)
#   reads     slots read
#   writes    slots written
#   states    unknowns whose rows the step's derivatives feed (owners)
#   rows      implicit rows (unknown, slot) the step writes, in argument order

def v(s):
    return "&v[%d]" % s


def fmt_args(args):
    return ", ".join(args)


def port_group(body, side, port, slots):
    b = BODIES[body]
    e, base = b["element"], b["base"]
    tables = "RP%d, IP%d, TP%d, &RS%d[0], &IS%d[0]" % (e, e, e, e, e)
    head = "&inst, &SP%d[0], &SP%d[1], &port%d" % (e, e, port)
    angle, x, y, w, vx, vy = slots
    steps = []

    def pf(kind, dest, body_slots):
        args = head + ", " + fmt_args([v(s) for s in body_slots]) + ", " + tables + ", &unused"
        steps.append(dict(kind="call", type="PLMDBOD0", inst=body, entry="port",
                          code=["v[%d] = plmdbod0_%s%d_(%s);" % (dest, kind, side, args)],
                          reads=set(body_slots), writes={dest}))

    pf("theta", angle, [base])
    pf("xa", x, [base, base + 3])
    pf("ya", y, [base, base + 4])
    steps.append(expr("v[%d] = (v[%d] * K30) / K30" % (w, base + 1)))
    pf("vx", vx, [base, base + 1, base + 5])
    pf("vy", vy, [base, base + 1, base + 6])
    return steps


def expr(text):
    lhs, rhs = text.split(" = ", 1)
    dest = int(re.fullmatch(r"v\[(\d+)\]", lhs.strip()).group(1))
    reads = {int(s) for s in re.findall(r"v\[(\d+)\]", rhs)}
    return dict(kind="expr", code=[text + ";"], reads=reads, writes={dest})


def exprs(*texts):
    return [expr(t) for t in texts]


def body_entry(body):
    b = BODIES[body]
    e, base, k0 = b["element"], b["base"], b["first_state"]
    args = ["&inst", "&SP%d[0]" % e, "&SP%d[1]" % e]
    reads, writes = set(), set()
    pack, unpack = [], []
    pair = 0
    for side, ports, outputs in ((1, b["side1"], SIDE1_OUTPUTS), (2, b["side2"], SIDE2_OUTPUTS)):
        for q in range(len(ports[0])):
            if len(ports) == 1:
                args.append(v(ports[0][q]))
            else:
                args.append("dbk_wk[%d]" % pair)
                for p, port in enumerate(ports):
                    if q in outputs:
                        unpack.append("v[%d] = dbk_wk[%d][%d];" % (port[q], pair, p))
                    else:
                        pack.append("dbk_wk[%d][%d] = v[%d];" % (pair, p, port[q]))
                pair += 1
            for port in ports:
                (writes if q in outputs else reads).add(port[q])
    # Body pointers: angle, its derivative, angular velocity, its derivative,
    # angular acceleration, x, y, x velocity, y velocity with derivatives,
    # then the two power outputs.
    states = list(range(k0, k0 + 6))
    args += [v(base), "&dot[%d]" % k0, v(base + 1), "&dot[%d]" % (k0 + 1), v(base + 2)]
    for i, off in enumerate((3, 4, 5, 6)):
        args += [v(base + off), "&dot[%d]" % (k0 + 2 + i)]
    args += [v(base + 8), v(base + 9)]
    args += ["nullptr"] * 8
    args += ["RP%d" % e, "IP%d" % e, "TP%d" % e, "&RS%d[0]" % e, "&IS%d[0]" % e]
    reads |= {base, base + 1, base + 3, base + 4, base + 5, base + 6}
    writes |= {base + 2, base + 8, base + 9}
    code = pack + ["plmdbod0_(%s);" % fmt_args(args)] + unpack
    return dict(kind="call", type="PLMDBOD0", inst=body, entry="entry", code=code,
                reads=reads, writes=writes, states=states)


def pivot_entry(inst):
    j = PIVOTS[inst]
    e = j["element"]
    (s1, r1), (s2, r2) = j["implicit"]
    args = ["&inst", v(s1), "&delta[%d]" % r1, v(s2), "&delta[%d]" % r2]
    args += [v(s) for s in j["port1"] + j["port2"] + j["outputs"]]
    args += ["nullptr"] * 8 + ["RP%d" % e, "&IS%d[0]" % e]
    return dict(kind="call", type="PLMPIV00", inst=inst, entry="entry",
                code=["plmpiv00_(%s);" % fmt_args(args)],
                reads={s1, s2} | set(j["port1"]) | set(j["port2"]),
                writes=set(j["outputs"]), rows=[(r1, s1), (r2, s2)])


SLIDE_PORT1 = list(range(286, 295))
SLIDE_PORT2 = list(range(122, 131))
MACRO_SLOTS = [286, 287, 288, 290, 291, 298, 122, 123, 124, 126, 127, 302, 303]


def slide_macro(n, dest):
    args = ["&inst"] + [v(s) for s in MACRO_SLOTS] + ["RP14", "&IS14[0]"]
    return dict(kind="call", type="PLMTRA10", inst=1, entry="macro",
                code=["v[%d] = plmtra10_macro%d_(%s);" % (dest, n, fmt_args(args))],
                reads=set(MACRO_SLOTS), writes={dest})


def slide_entry():
    args = ["&inst", v(296), v(297)] + [v(s) for s in SLIDE_PORT1] + [v(298)]
    args += [v(s) for s in SLIDE_PORT2]
    args += [v(302), "&delta[35]", v(303), "&delta[34]"]
    args += [v(s) for s in range(304, 309)] + ["nullptr"] * 8 + ["RP14", "&IS14[0]"]
    return dict(kind="call", type="PLMTRA10", inst=1, entry="entry",
                code=["plmtra10_(%s);" % fmt_args(args)],
                reads={296, 297, 298, 302, 303} | set(SLIDE_PORT1) | set(SLIDE_PORT2),
                writes=set(range(304, 309)), rows=[(35, 302), (34, 303)])


def valve_entry():
    # Four port groups (two outputs, two inputs), the command, the spool
    # states with their derivatives, six groups of three outputs.
    groups = [(318, 319, 320, 321), (324, 325, 322, 323), (328, 329, 326, 327),
              (310, 311, 312, 313)]
    args, reads, writes = ["&inst"], set(), set()
    for h, q, T, p in groups:
        args += [v(h), v(q), v(T), v(p)]
        writes |= {h, q}
        reads |= {T, p}
    args += [v(330), v(331), "&dot[32]", v(332), "&dot[33]"]
    reads |= {330, 331, 332}
    args += [v(s) for s in range(333, 351)]
    writes |= set(range(333, 351))
    args += ["RP22", "IP22", "TP22", "&RS22[0]", "&IS22[0]", "FLAG"]
    return dict(kind="call", type="PNSV341", inst=1, entry="entry",
                code=["pnsv341_(%s);" % fmt_args(args)], reads=reads, writes=writes,
                states=[32, 33])


def jack_entry():
    args = ["&inst", v(312), "&dot[30]", v(313), "&dot[31]", v(310), v(311), v(298), v(299),
            v(300)] + [v(s) for s in range(314, 318)]
    args += ["RP18", "IP18", "&RS18[0]", "&IS18[0]", "FLAG"]
    return dict(kind="call", type="PNJ0002", inst=1, entry="entry",
                code=["pnj0002_(%s);" % fmt_args(args)],
                reads={312, 313, 310, 311, 299, 300}, writes={298} | set(range(314, 318)),
                states=[30, 31])


def call(type_, inst, text, reads=(), writes=()):
    return dict(kind="call", type=type_, inst=inst, entry="entry", code=[text],
                reads=set(reads), writes=set(writes))


def build_steps():
    s = []
    s.append(call("PLMASSEMBLY", 1, "plmassembly_(&inst, IP17);"))
    s.append(call("GRAV0", 1, "grav0_(&inst, &v[351], RP24, IP24, TP24, &IS24[0], &t);",
                  writes=[351]))
    s.append(call("PNGD00", 1, "pngd00_(&inst, RP26, IP26, TP26);"))
    s += port_group(1, 1, 0, BODIES[1]["groups1"][0])
    s += port_group(1, 2, 0, BODIES[1]["groups2"][0])
    s += exprs("v[1] = -v[44]", "v[2] = -v[45]", "v[73] = -v[61]", "v[74] = -v[62]")
    s += port_group(2, 1, 0, BODIES[2]["groups1"][0])
    s += port_group(2, 2, 0, BODIES[2]["groups2"][0])
    s += exprs("v[81] = -v[112]", "v[82] = -v[113]")
    s += port_group(3, 1, 0, BODIES[3]["groups1"][0])
    s += port_group(3, 2, 0, BODIES[3]["groups2"][0])
    s += port_group(3, 2, 1, BODIES[3]["groups2"][1])
    s += port_group(4, 1, 0, BODIES[4]["groups1"][0])
    s += port_group(4, 1, 1, BODIES[4]["groups1"][1])
    s += port_group(4, 2, 0, BODIES[4]["groups2"][0])
    s += port_group(4, 2, 1, BODIES[4]["groups2"][1])
    s += exprs("v[221] = -v[209]", "v[222] = -v[210]",
               "v[237] = RP8[0] * (v[168] - v[228]) + RP8[1] * (v[171] - v[231])",
               "v[165] = -v[237]", "v[166] = -v[238]", "v[167] = -v[239]")
    s += port_group(5, 1, 0, BODIES[5]["groups1"][0])
    s += port_group(5, 1, 1, BODIES[5]["groups1"][1])
    s += port_group(5, 2, 0, BODIES[5]["groups2"][0])
    s += port_group(5, 2, 1, BODIES[5]["groups2"][1])
    s += exprs(
        "v[12] = RP12[0] * (v[134] - v[15]) + RP12[1] * (v[137] - v[18])",
        "v[131] = -v[12]", "v[132] = -v[13]", "v[133] = -v[14]",
        "v[295] = (sin(v[286] * K180) * (v[124] - v[288]) + cos(v[286] * K180) * (v[123] - v[287])) * (-v[302])",
        "v[300] = -sqrt((v[287] - v[123]) * (v[287] - v[123]) + (v[288] - v[124]) * (v[288] - v[124]))",
        "v[119] = (sin(v[122] * K180) * (v[124] - v[288]) + cos(v[122] * K180) * (v[123] - v[287])) * (-v[303])",
        "v[353] = -v[252]", "v[354] = -v[249]", "v[356] = -v[253]", "v[357] = -v[250]",
        "v[360] = -v[254]", "v[361] = -v[251]", "v[364] = v[254]", "v[365] = v[251]",
        "v[368] = v[253]", "v[369] = v[250]", "v[372] = v[252]", "v[373] = v[249]",
        "v[246] = v[352] - v[371]", "v[247] = v[355] - v[367]",
        "v[375] = -v[159]", "v[376] = -v[156]", "v[378] = -v[160]", "v[379] = -v[157]",
        "v[382] = -v[161]", "v[383] = -v[158]", "v[386] = v[161]", "v[387] = v[158]",
        "v[390] = v[160]", "v[391] = v[157]", "v[394] = v[159]", "v[395] = v[156]",
        "v[153] = v[374] - v[393]", "v[154] = v[377] - v[389]")
    s.append(call("SQW00", 1, "sqw00_(&inst, &v[330], RP39, &RS39[0], &IS39[0], FLAG, &t);",
                  writes=[330]))
    s.append(call("SPR000A", 1,
                  "spr000a_(&inst, &v[382], &v[383], &v[364], &v[365], &v[396], &v[397], "
                  "nullptr, nullptr, &v[398], nullptr, nullptr, RP40, IP40, &RS40[0], &IS40[0]);",
                  reads=[382, 383, 364, 365], writes=[396, 397, 398]))
    s += exprs(
        "v[381] = RS40[1] * (RS40[0] + v[383] + v[365])", "v[363] = v[381]",
        "v[43] = RP1[0] * (v[3] - v[34]) + RP1[1] * (v[6] - v[37])", "v[0] = -v[43]",
        "v[60] = RP2[0] * (v[63] - v[51]) + RP2[1] * (v[66] - v[54])", "v[72] = -v[60]",
        "v[111] = RP4[0] * (v[83] - v[102]) + RP4[1] * (v[86] - v[105])", "v[80] = -v[111]",
        "v[208] = RP7[0] * (v[211] - v[199]) + RP7[1] * (v[214] - v[202])", "v[220] = -v[208]",
        "v[299] = ((v[287] - v[123]) * (v[290] - v[126]) + (v[288] - v[124]) * (v[291] - v[127])) / v[300]",
        "v[248] = v[359] - v[363]", "v[155] = v[381] - v[385]")
    s.append(body_entry(1))
    s += exprs("v[21] = v[9]")
    s.append(body_entry(2))
    s += exprs("v[57] = v[89]")
    s.append(body_entry(4))
    s += exprs("v[108] = v[162]", "v[186] = v[162]")
    s.append(pivot_entry(5))
    s.append(body_entry(5))
    s += exprs("v[267] = v[217]", "v[40] = v[217]", "v[358] = -v[256]", "v[362] = -v[257]",
               "v[366] = v[257]", "v[370] = v[256]", "v[380] = -v[163]", "v[384] = -v[164]",
               "v[388] = v[164]", "v[392] = v[163]")
    s.append(pivot_entry(1))
    s.append(pivot_entry(3))
    s.append(pivot_entry(4))
    s.append(valve_entry())
    s.append(jack_entry())
    s.append(slide_macro(0, 296))
    s.append(slide_macro(1, 297))
    s += exprs("v[120] = -v[296]", "v[121] = -v[297]")
    s.append(body_entry(3))
    s += exprs("v[140] = v[128]", "v[69] = v[128]")
    s.append(pivot_entry(6))
    s.append(slide_entry())
    s += exprs("v[301] = ((v[287] - v[123]) * (v[293] - v[129]) + (v[288] - v[124]) * (v[294] - v[130]) "
               "+ (v[290] - v[126]) * (v[290] - v[126]) + (v[291] - v[127]) * (v[291] - v[127]) "
               "- v[299] * v[299]) / v[300]")
    s.append(pivot_entry(2))
    return s


# ---------------------------------------------------------------------------
# Chains.

def chain(steps, column):
    changed = {UNKNOWN_SLOTS[column]}
    marked = []
    for i, step in enumerate(steps):
        if step["reads"] & changed:
            marked.append(i)
            changed |= step["writes"]
    return marked


def ranges(numbers):
    numbers = sorted(numbers)
    out, i = [], 0
    while i < len(numbers):
        j = i
        while j + 1 < len(numbers) and numbers[j + 1] == numbers[j] + 1:
            j += 1
        out.append("%d" % numbers[i] if i == j else "%d-%d" % (numbers[i], numbers[j]))
        i = j + 1
    return ", ".join(out)


def summary(steps, marked):
    """Re-run entries, expression count and rows in the words of the design
    table: port functions and macros counted per body and joint."""
    parts, rows, n_expr = [], set(), 0
    ports = {}
    for i in marked:
        st = steps[i]
        if st["kind"] == "expr":
            n_expr += 1
            continue
        if st["entry"] == "port":
            ports[st["inst"]] = ports.get(st["inst"], 0) + 1
            continue
        if st["entry"] == "macro":
            label = "PLMTRA10 1 macros"
            if parts and parts[-1][0] == label:
                parts[-1][1] += 1
            else:
                parts.append([label, 1])
            continue
        parts.append(["%s %d" % (st["type"], st["inst"]), 0])
        rows |= set(st.get("states", []))
        rows |= {r for r, _ in st.get("rows", [])}
    words = ["PLMDBOD0 %d port functions (%d)" % (b, n) for b, n in sorted(ports.items())]
    words += ["%s (%d)" % (p, n) if n else p for p, n in parts]
    return ", ".join(words), n_expr, ranges(rows)


# ---------------------------------------------------------------------------
# Output.

def indent(lines, n=2):
    return ["%s%s" % (" " * n, line) for line in lines]


def res_lines(steps):
    out = []
    for st in steps:
        if st["kind"] == "expr":
            out.append(st["code"][0])
            out.append("AFTER_EXPRESSION")
            continue
        out.append("BEFORE_CALL(%d)" % st["inst"])
        out += [line.replace("FLAG", "&flag") for line in st["code"]]
        out.append('AFTER_CALL("%s", DPerturbIfNecessary)' % st["type"])
    return out


def jres_lines(steps):
    out = []
    for column in range(len(UNKNOWN_SLOTS)):
        out.append("case %d:" % column)
        body = ["v[%d] = y[%d];" % (UNKNOWN_SLOTS[column], column)]
        for i in chain(steps, column):
            st = steps[i]
            if st["kind"] == "expr":
                body.append(st["code"][0])
                continue
            for row, _ in st.get("rows", []):
                body.append("delta[%d] = yprime[%d];" % (row, row))
            body.append("inst = %d;" % st["inst"])
            body += [line.replace("FLAG", "&one") for line in st["code"]]
            for k in st.get("states", []):
                body.append("delta[%d] = dot[%d] - yprime[%d];" % (k, k, k))
        body.append("break;")
        out += indent(body)
    return out


def tables_lines():
    out = []
    # Descriptor entries: type, status, index, variable, kind, submodel.
    entries = []
    for position, (name, real, integer, text, states, fixed) in enumerate(INSTANCES):
        for kind_type, rng in ((1, real), (0, integer), (2, text)):
            if rng:
                for i in range(rng[0], rng[0] + rng[1]):
                    entries.append((kind_type, 1, i, -1, 0, position))
        for unknown, slot in states:
            entries.append((4, 1, unknown, slot, 1, position))
        for slot in fixed:
            entries.append((3, 1, slot, slot, 2, position))
    out.append("constexpr int kNumParamEntries = %d;" % len(entries))
    out.append("ModelParamInfo ModelParamInfo_[kNumParamEntries] = {")
    for e in entries:
        out.append("    {%d, %d, %d, %d, %d, %d}," % e)
    out.append("};")
    fixed = [slot for inst in INSTANCES for slot in inst[5]]
    out.append("constexpr int num_fixed = %d;" % len(fixed))
    out.append("const int FIXED[num_fixed] = {%s};" % ", ".join(map(str, fixed)))
    out.append("constexpr int kNumUnknowns = %d;" % len(UNKNOWN_SLOTS))
    out.append("// Variable slot of each unknown.")
    out.append("constexpr tvk::gen::StateSlot kUnknownSlots[kNumUnknowns] = {")
    for k in range(0, len(UNKNOWN_SLOTS), 6):
        out.append("    " + " ".join("{%d, %d}," % (j, UNKNOWN_SLOTS[j])
                                     for j in range(k, min(k + 6, len(UNKNOWN_SLOTS)))))
    out.append("};")
    out.append("const char *const kSubmodelNames[%d] = {" % len(INSTANCES))
    for inst in INSTANCES:
        out.append('    "%s",' % inst[0])
    out.append("};")
    return out


def generate():
    steps = build_steps()
    n_calls = sum(1 for s in steps if s["kind"] == "call")
    lines = [
        "// Generated by tools/velmara/generate_velmara.py from its table of the",
        "// model's evaluation steps; do not edit (run the script instead).",
        "// %d steps: %d calls, %d expressions." % (len(steps), n_calls, len(steps) - n_calls),
        "",
        "#ifdef VELMARA_TABLES",
    ]
    lines += tables_lines()
    lines += ["#endif  // VELMARA_TABLES", "", "#ifdef VELMARA_RES_STEPS"]
    lines += res_lines(steps)
    lines += ["#endif  // VELMARA_RES_STEPS", "", "#ifdef VELMARA_JRES_COLUMNS"]
    lines += jres_lines(steps)
    lines += ["#endif  // VELMARA_JRES_COLUMNS", "", "#ifdef VELMARA_CHAIN_SUMMARY",
              "// Per column: re-run entries, expression steps, rows rewritten."]
    for column in range(len(UNKNOWN_SLOTS)):
        words, n_expr, rows = summary(steps, chain(steps, column))
        lines.append('{"%s", %d, "%s"},' % (words, n_expr, rows))
    lines += ["#endif  // VELMARA_CHAIN_SUMMARY", ""]
    return "\n".join(lines), steps


def slot_errors(steps):
    """Each of the 399 slots is the image of one unknown, a fixed variable, or
    written by exactly one step; no step reads a slot before its step has
    written it. Returns the violations (none for a sound table)."""
    fixed = [s for instance in INSTANCES for s in instance[5]]
    unknown = set(UNKNOWN_SLOTS)
    errors = []
    if len(set(fixed)) != len(fixed) or len(unknown) != len(UNKNOWN_SLOTS):
        errors.append("a fixed variable or an unknown is listed twice")
    writer = {}
    for i, step in enumerate(steps):
        for slot in step["writes"]:
            if slot in writer:
                errors.append("v[%d] is written by steps %d and %d" % (slot, writer[slot] + 1, i + 1))
            if slot in unknown or slot in fixed:
                errors.append("step %d writes v[%d], an unknown or fixed variable" % (i + 1, slot))
            writer[slot] = i
    for i, step in enumerate(steps):
        for slot in sorted(step["reads"]):
            if slot in unknown or slot in fixed:
                continue
            if slot not in writer or writer[slot] >= i:
                errors.append("step %d reads v[%d] before it is written" % (i + 1, slot))
    missing = set(range(399)) - unknown - set(fixed) - set(writer)
    errors += ["v[%d] is neither an unknown, fixed nor written" % slot for slot in sorted(missing)]
    return errors


def main(argv):
    if len(argv) > 1 or any(a.startswith("-") for a in argv):
        sys.stderr.write(__doc__[__doc__.index("Usage:"):])
        return 2
    output = argv[0] if argv else DEFAULT_OUTPUT
    text, steps = generate()
    if len(steps) != 190:
        sys.stderr.write("expected 190 evaluation steps, found %d\n" % len(steps))
        return 1
    errors = slot_errors(steps)
    if errors:
        sys.stderr.write("".join(error + "\n" for error in errors))
        return 1
    with open(output, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
