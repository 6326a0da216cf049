#!/usr/bin/env python3
"""Writes the planar test models: for each model the side files
(planar_<name>_.param, .data, .vl, .ssf, .sim) and the generated tables of
its code (planar_<name>_sketch.inc) in tests/models/planar_<name>/.

Run from anywhere:  python3 tests/models/planar_common/make_models.py
The written files are kept in the repository; run the script again after a
change of a sketch below.

A sketch lists its submodel instances in generator order. Planar ports are
connections between a port of a body or ground (which gives the nine
kinematic quantities: angle, x, y, angular velocity, x velocity, y velocity,
angular acceleration, x acceleration, y acceleration) and a port of a joint
or zero source (which gives torque, x force and y force).
"""
import math
import os

K30 = 0.10471975511966  # rev/min -> rad/s, as the models use it
HERE = os.path.dirname(os.path.abspath(__file__))
MODELS = os.path.dirname(HERE)

KINEMATIC = ["angle", "x", "y", "omega", "vx", "vy", "alpha", "ax", "ay"]
KINEMATIC_TITLES = {
    "angle": ("absolute angle at port %d", "degree"),
    "x": ("absolute x position at port %d", "m"),
    "y": ("absolute y position at port %d", "m"),
    "omega": ("absolute angular velocity at port %d", "rev/min"),
    "vx": ("absolute x velocity at port %d", "m/s"),
    "vy": ("absolute y velocity at port %d", "m/s"),
    "alpha": ("absolute angular acceleration at port %d", "rad/s/s"),
    "ax": ("absolute x acceleration at port %d", "m/s/s"),
    "ay": ("absolute y acceleration at port %d", "m/s/s"),
}
GROUND_TITLES = {
    "angle": ("angle", "degree"), "x": ("x position", "m"), "y": ("y position", "m"),
    "omega": ("angular velocity", "rev/min"), "vx": ("x velocity", "m/s"),
    "vy": ("y velocity", "m/s"), "alpha": ("angular acceleration", "rad/s/s"),
    "ax": ("x acceleration", "m/s/s"), "ay": ("y acceleration", "m/s/s"),
}


def number(value):
    if isinstance(value, str):
        return value
    if float(value).is_integer() and abs(value) < 1e15:
        return str(int(value))
    return repr(float(value))


class Model:
    def __init__(self, name, final_time, print_interval, tolerance):
        self.name = name
        self.sim = (final_time, print_interval, tolerance)
        self.variables = []      # (ssf title line, vl path)
        self.entries = []        # (type, index, variable, kind, submodel, path, value)
        self.reals, self.ints, self.texts = [], [], []
        self.submodels = []
        self.states = []         # (slot, initial value, title) of differential states
        self.implicit = []       # (slot, title) of implicit variables
        self.fixed = []
        self.rs = 0
        self.is_ = 0
        self.sp = 0
        self.code = []           # element tables (C++ lines)
        self.connections = {}
        self.pending_bodies, self.pending_pivots, self.pending_sliders = [], [], []
        self.port_counts = []

    # -- variables and parameters ------------------------------------------------
    def variable(self, owner, instance, title, unit, path):
        self.variables.append(("1 %s instance %d %s [%s]" % (owner, instance, title, unit),
                               "%s_%d.%s" % (owner, instance, path)))
        return len(self.variables) - 1

    def submodel(self, owner, instance):
        label = "%s instance %d" % (owner, instance)
        if label not in self.submodels:
            self.submodels.append(label)
        return self.submodels.index(label)

    def param(self, owner, instance, kind, name, value):
        sub = self.submodel(owner, instance)
        path = "%s_%d.%s" % (owner, instance, name)
        if kind == "real":
            self.reals.append(value)
            self.entries.append((1, len(self.reals) - 1, -1, 0, sub, path, value))
            return len(self.reals) - 1
        if kind == "int":
            self.ints.append(value)
            self.entries.append((0, len(self.ints) - 1, -1, 0, sub, path, value))
            return len(self.ints) - 1
        self.texts.append(value)
        self.entries.append((2, len(self.texts) - 1, -1, 0, sub, path, value))
        return len(self.texts) - 1

    def fixed_variable(self, owner, instance, slot, name, value):
        sub = self.submodel(owner, instance)
        self.entries.append((3, slot, slot, 2, sub, "%s_%d.%s" % (owner, instance, name), value))
        self.fixed.append(slot)

    def store(self, reals, ints):
        rs, is_ = self.rs, self.is_
        self.rs += reals
        self.is_ += ints
        return rs, is_

    def connection(self, key):
        """The twelve slots of a port connection, created by its kinematic owner."""
        return self.connections[key]

    # -- submodels -----------------------------------------------------------------
    def assembly(self, perform):
        ip = self.param("PLMASSEMBLY", 1, "int", "window_auto_open_enabled", 1)
        self.param("PLMASSEMBLY", 1, "int", "window_auto_open_mode", 1)
        self.param("PLMASSEMBLY", 1, "int", "perform_kinematic_assembly", perform)
        self.code.append("  sketch.assemblyIp = %d;" % ip)

    def gravity(self, g):
        slot = self.variable("GRAV0", 1, "gravity", "m/s/s", "gravity")
        rp = self.param("GRAV0", 1, "real", "gravity", g)
        ip = self.param("GRAV0", 1, "int", "setting_type", 1)
        self.param("GRAV0", 1, "int", "out_of_range_mode", 2)
        self.param("GRAV0", 1, "int", "discontinuity_handling", 1)
        tp = self.param("GRAV0", 1, "text", "table_file", "none")
        _, is_ = self.store(0, 1)
        self.code.append("  sketch.gravity = {%d, %d, %d, %d, %d};" % (slot, rp, ip, tp, is_))

    def ground(self, instance, key, angle, x, y):
        owner = "PLMEMB01"
        slots = {}
        for q in KINEMATIC:
            title, unit = GROUND_TITLES[q]
            slots[q] = self.variable(owner, instance, title, unit, q)
        depth = self.variable(owner, instance, "depth", "m", "depth")
        for q, value in (("angle", angle), ("x", x), ("y", y)):
            self.fixed_variable(owner, instance, slots[q], q, value)
        for q in KINEMATIC[3:]:
            self.fixed.append(slots[q])
        self.fixed_variable(owner, instance, depth, "depth", 0)
        _, is_ = self.store(0, 1)
        self.connections[key] = dict(slots)
        self.code.append("  sketch.grounds.push_back({%d, %d, %s, %d});" %
                         (instance, is_, self.kinematic(slots), depth))

    def body(self, instance, side1, side2, rp, ip, state, ports):
        """ports: per port (key, dx, dy, phi in degree); side1 + side2 ports."""
        owner = "PLMDBOD0"
        n = side1 + side2
        assert len(ports) == n and side1 <= 2 and side2 <= 2 and side1 >= 1
        names = ["reference_angle", "reference_x", "reference_y", "cog_x", "cog_y"]
        first = None
        for name, value in zip(names, rp["frame"]):
            index = self.param(owner, instance, "real", name, value)
            first = index if first is None else first
        for column, label in ((1, "port_x"), (2, "port_y"), (3, "port_angle")):
            for j, port in enumerate(ports):
                self.param(owner, instance, "real", "%s_%d" % (label, j + 1), port[column])
        self.param(owner, instance, "real", "mass", rp["mass"])
        self.param(owner, instance, "real", "inertia", rp["inertia"])
        ipf = self.param(owner, instance, "int", "reference_frame_index", ip[0])
        self.param(owner, instance, "int", "use_contour_file", ip[1])
        self.param(owner, instance, "int", "coordinates_reference", ip[2])
        tp = self.param(owner, instance, "text", "contour_file", "none")
        # The body's own variables and its six states.
        slots = {}
        for q, title, unit in (("angle", "angle", "degree"), ("omega", "angular velocity", "rev/min"),
                               ("alpha", "angular acceleration", "rad/s/s"),
                               ("x", "x position of the centre of gravity", "m"),
                               ("y", "y position of the centre of gravity", "m"),
                               ("vx", "x velocity of the centre of gravity", "m/s"),
                               ("vy", "y velocity of the centre of gravity", "m/s"),
                               ("power1", "inertia power", "W"), ("power2", "gravity power", "W"),
                               ("depth", "depth", "m")):
            slots[q] = self.variable(owner, instance, title, unit, q)
        unknowns = {}
        for q in ("angle", "omega", "x", "y", "vx", "vy"):
            unknowns[q] = len(self.states)
            self.states.append((slots[q], state[q], "%s_%d.%s" % (owner, instance, q)))
        self.fixed_variable(owner, instance, slots["depth"], "depth", 0)
        ports_code = []
        for j, port in enumerate(ports):
            key = port[0]
            c = {}
            for q in KINEMATIC:
                title, unit = KINEMATIC_TITLES[q]
                c[q] = self.variable(owner, instance, title % (j + 1), unit, "%s_%d" % (q, j + 1))
            self.connections[key] = c
            ports_code.append(key)
        self.pending_bodies.append((instance, side1, side2, first, ipf, tp, slots, unknowns,
                                    ports_code))

    def pivot(self, instance, key1, key2, k, c, d):
        owner = "PLMPIV00"
        rp = self.param(owner, instance, "real", "spring_stiffness", k)
        self.param(owner, instance, "real", "damping_coefficient", c)
        self.param(owner, instance, "real", "pin_diameter", d)
        _, is_ = self.store(0, 1)
        c1, c2 = self.connection(key1), self.connection(key2)
        c1["torque"] = self.variable(owner, instance, "torque at port 1", "Nm", "torque_1")
        c1["fx"] = self.variable(owner, instance, "x force at port 1", "N", "fx_1")
        c1["fy"] = self.variable(owner, instance, "y force at port 1", "N", "fy_1")
        for q in ("torque", "fx", "fy"):
            c2[q] = self.variable(owner, instance, "%s at port 2" % q.replace("fx", "x force")
                                  .replace("fy", "y force"), "N", "%s_2" % q)
        ux, uy = len(self.implicit), len(self.implicit) + 1
        self.implicit.append((c1["fx"], "%s_%d.fx_1" % (owner, instance)))
        self.implicit.append((c1["fy"], "%s_%d.fy_1" % (owner, instance)))
        outputs = [self.variable(owner, instance, t, u, p) for t, u, p in (
            ("relative angle", "degree", "relative_angle"),
            ("relative angular velocity", "rev/min", "relative_omega"),
            ("relative angular acceleration", "rad/s/s", "relative_alpha"),
            ("damper power", "W", "damper_power"), ("spring power", "W", "spring_power"))]
        self.pending_pivots.append((instance, rp, is_, key1, key2, ux, uy, outputs))

    def slider(self, instance, key1, key2, force_slot, k, free_length, c):
        owner = "PLMTRA10"
        rp = self.param(owner, instance, "real", "spring_stiffness", k)
        self.param(owner, instance, "real", "free_length", free_length)
        self.param(owner, instance, "real", "damping_coefficient", c)
        _, is_ = self.store(0, 1)
        c1, c2 = self.connection(key1), self.connection(key2)
        for conn, j in ((c1, 1), (c2, 2)):
            conn["torque"] = self.variable(owner, instance, "torque at port %d" % j, "Nm",
                                           "torque_%d" % j)
            conn["fx"] = self.variable(owner, instance, "x force at port %d" % j, "N", "fx_%d" % j)
            conn["fy"] = self.variable(owner, instance, "y force at port %d" % j, "N", "fy_%d" % j)
        l1 = self.variable(owner, instance, "first reaction", "N", "reaction_1")
        l2 = self.variable(owner, instance, "second reaction", "N", "reaction_2")
        u1, u2 = len(self.implicit), len(self.implicit) + 1
        self.implicit.append((l1, "%s_%d.reaction_1" % (owner, instance)))
        self.implicit.append((l2, "%s_%d.reaction_2" % (owner, instance)))
        outputs = [self.variable(owner, instance, t, u, p) for t, u, p in (
            ("length", "m", "length"), ("length velocity", "m/s", "length_velocity"),
            ("length acceleration", "m/s/s", "length_acceleration"),
            ("damper power", "W", "damper_power"), ("spring power", "W", "spring_power"),
            ("1D displacement", "m", "line_x"), ("1D velocity", "m/s", "line_v"),
            ("1D acceleration", "m/s/s", "line_a"))]
        self.pending_sliders.append((instance, rp, is_, key1, key2, force_slot, l1, l2, u1, u2,
                                     outputs))

    def contact(self, instance, key1, key2, kind, k, c, width, height, radius, plate_width,
                plate_thickness):
        owner = "PLMCONTACT"
        rp = None
        for name, value in (("stiffness", k), ("damping", c), ("block_width", width),
                            ("block_height", height), ("disc_radius", radius),
                            ("plate_width", plate_width), ("plate_thickness", plate_thickness)):
            index = self.param(owner, instance, "real", name, value)
            rp = index if rp is None else rp
        ip = self.param(owner, instance, "int", "shape", kind)
        rs, is_ = self.store(4, 6)
        for conn, j in ((self.connection(key1), 1), (self.connection(key2), 2)):
            conn["torque"] = self.variable(owner, instance, "torque at port %d" % j, "Nm",
                                           "torque_%d" % j)
            conn["fx"] = self.variable(owner, instance, "x force at port %d" % j, "N", "fx_%d" % j)
            conn["fy"] = self.variable(owner, instance, "y force at port %d" % j, "N", "fy_%d" % j)
        outputs = [self.variable(owner, instance, t, u, p) for t, u, p in (
            ("contact state", "null", "state"), ("overlap area", "m**2", "area"),
            ("normal force", "N", "force"))]
        self.code.append("  sketch.contacts.push_back({%d, %d, %d, %d, %d, %s, %s, {%s}});" % (
            instance, rp, ip, rs, is_, self.port(key1), self.port(key2),
            ", ".join(map(str, outputs))))

    def zero(self, instance, key):
        owner = "PLMZER00"
        conn = self.connection(key)
        for q, title, unit in (("torque", "torque", "Nm"), ("fx", "x force", "N"),
                               ("fy", "y force", "N")):
            conn[q] = self.variable(owner, instance, title, unit, q)
            self.fixed_variable(owner, instance, conn[q], q, 0)
        self.code.append("  sketch.zeros.push_back({%d, %d, %d, %d});" %
                         (instance, conn["torque"], conn["fx"], conn["fy"]))

    def force_source(self, instance, value):
        slot = self.variable("F000", instance, "force", "N", "force")
        self.fixed_variable("F000", instance, slot, "force", value)
        self.code.append("  sketch.forces.push_back({%d, %d});" % (instance, slot))
        return slot

    # -- output --------------------------------------------------------------------
    @staticmethod
    def kinematic(c):
        return "{" + ", ".join(str(c[q]) for q in KINEMATIC) + "}"

    def port(self, key):
        c = self.connections[key]
        return "{" + ", ".join(str(c[q]) for q in KINEMATIC + ["torque", "fx", "fy"]) + "}"

    def finish(self):
        code = list(self.code)
        for (instance, side1, side2, rp, ip, tp, s, u, keys) in self.pending_bodies:
            sp = self.sp
            self.sp += 2
            self.port_counts += [side1, side2]
            rs, is_ = self.store(4, 7)
            ports = ", ".join(self.port(k) for k in keys)
            code.append("  sketch.bodies.push_back({%d, %d, %d, %d, %d, %d, %d, %d, %d,\n"
                        "      {%s},\n      {%s},\n      {%s}});" % (
                            instance, side1, side2, sp, rp, ip, tp, rs, is_,
                            ", ".join(str(s[q]) for q in ("angle", "omega", "alpha", "x", "y", "vx",
                                                          "vy", "power1", "power2", "depth")),
                            ", ".join(str(u[q]) for q in ("angle", "omega", "x", "y", "vx", "vy")),
                            ports))
        n_states = len(self.states)
        for (instance, rp, is_, k1, k2, ux, uy, out) in self.pending_pivots:
            code.append("  sketch.pivots.push_back({%d, %d, %d, %s, %s, %d, %d, {%s}});" % (
                instance, rp, is_, self.port(k1), self.port(k2), n_states + ux, n_states + uy,
                ", ".join(map(str, out))))
        for (instance, rp, is_, k1, k2, force, l1, l2, u1, u2, out) in self.pending_sliders:
            code.append("  sketch.sliders.push_back({%d, %d, %d, %s, %s, %d, %d, %d, %d, %d, {%s}});"
                        % (instance, rp, is_, self.port(k1), self.port(k2), force, l1, l2,
                           n_states + u1, n_states + u2, ", ".join(map(str, out))))
        # Unknown parameters: states, then implicit variables.
        unknown_entries = []
        for k, (slot, value, path) in enumerate(self.states):
            owner, rest = path.split("_", 1)
            sub = self.submodel(owner, int(rest.split(".")[0]))
            unknown_entries.append((4, k, slot, 1, sub, path, value))
        for k, (slot, path) in enumerate(self.implicit):
            owner, rest = path.split("_", 1)
            sub = self.submodel(owner, int(rest.split(".")[0]))
            unknown_entries.append((4, n_states + k, slot, 1, sub, path, 0))
        entries = self.entries + unknown_entries
        return code, entries

    def write(self):
        code, entries = self.finish()
        folder = os.path.join(MODELS, self.name)
        os.makedirs(folder, exist_ok=True)
        base = os.path.join(folder, self.name + "_")
        with open(base + ".param", "w") as f:
            for i, e in enumerate(entries):
                f.write("%d Data_Path=%s\n" % (i, e[5]))
        with open(base + ".data", "w") as f:
            for e in entries:
                f.write(number(e[6]) + "\n")
        with open(base + ".ssf", "w") as f:
            for line, _ in self.variables:
                f.write(line + "\n")
        with open(base + ".vl", "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<VL checksum="0">\n')
            for _, path in self.variables:
                f.write('  <VAR Data_Path="%s" HIDDEN="0" SAVE_VALUE="1"/>\n' % path)
            f.write("</VL>\n")
        final, step, tol = self.sim
        with open(base + ".sim", "w") as f:
            f.write("0 %s %s 1 %s 0.001 4 0\n0 2 0 0 8 0 0 0 0 0\n" % (
                number(final), number(step), number(tol)))
        n_states, n_unknowns = len(self.states), len(self.states) + len(self.implicit)
        slots = [s[0] for s in self.states] + [s[0] for s in self.implicit]
        lines = [
            "// Tables of the generated code of the test model %s." % self.name,
            "// Written by tests/models/planar_common/make_models.py; do not edit.",
            "namespace tables {",
            "constexpr int kNumStates = %d;" % n_states,
            "constexpr int kNumUnknowns = %d;" % n_unknowns,
            "constexpr int kNumVariables = %d;" % len(self.variables),
            "inline int IntegerParamArray[%d];" % max(1, len(self.ints)),
            "inline double RealParamArray[%d];" % max(1, len(self.reals)),
            "inline char *TextParamArray[%d];" % max(1, len(self.texts)),
        ]
        for i, label in enumerate(self.submodels):
            lines.append('inline char submodelName%d[] = "%s";' % (i, label))
        lines.append("inline char *submodelNameArray[] = {%s};" % ", ".join(
            "submodelName%d" % i for i in range(len(self.submodels))))
        lines.append("inline ModelParamInfo ModelParamInfoTable[] = {")
        for e in entries:
            lines.append("    {%d, 1, %d, %d, %d, %d}," % (e[0], e[1], e[2], e[3], e[4]))
        lines.append("};")
        lines.append("inline ModelData modelData = {ModelParamInfoTable, %d, IntegerParamArray, %d,"
                     % (len(entries), len(self.ints)))
        lines.append("    RealParamArray, %d, TextParamArray, %d, nullptr, kNumVariables, nullptr,"
                     % (len(self.reals), len(self.texts)))
        lines.append("    kNumUnknowns, nullptr, 0, submodelNameArray, %d};" % len(self.submodels))
        lines.append("inline int FIXED[] = {%s};" % ", ".join(map(str, self.fixed)))
        lines.append("constexpr int kNumFixed = %d;" % len(self.fixed))
        lines.append("inline int is_constraint[] = {%s};" % ", ".join(
            ["0"] * n_states + ["1"] * len(self.implicit)))
        lines.append("inline constexpr tvk::gen::StateSlot kUnknownSlots[] = {%s};" % ", ".join(
            "{%d, %d}" % (k, slot) for k, slot in enumerate(slots)))
        lines.append("inline double RS[%d];" % max(1, self.rs))
        lines.append("inline int IS[%d];" % max(1, self.is_))
        lines.append("inline int SP[] = {%s};" % ", ".join(map(str, self.port_counts or [0])))
        lines.append("inline planarmodel::Sketch MakeSketch() {")
        lines.append("  planarmodel::Sketch sketch;")
        lines.extend(code)
        lines.append("  return sketch;")
        lines.append("}")
        lines.append("}  // namespace tables")
        with open(os.path.join(folder, self.name + "_sketch.inc"), "w") as f:
            f.write("\n".join(lines) + "\n")


def new_model(name, final_time, print_interval, tolerance):
    return Model(name, final_time, print_interval, tolerance)


def rest(angle, x, y, omega=0.0, vx=0.0, vy=0.0):
    return dict(angle=angle, omega=omega, x=x, y=y, vx=vx, vy=vy)


def pendulum():
    """One body hanging from a pivot at the origin: its reference point is the
    pivot and its centre of gravity lies 0.5 along its x axis (coordinates
    reference 1), so the initial angle alone places it."""
    m = new_model("planar_pendulum", 4, 0.001, 1e-9)
    m.assembly(1)
    m.gravity(9.81)
    m.ground(1, "pivot", 0, 0, 0)
    m.body(1, 1, 1, dict(frame=[0, 0, 0, 0.5, 0], mass=2.0, inertia=0.1), [0, 1, 1],
           rest(-60, 0.25, -0.4330127018922193),
           [("pivot_body", 0, 0, 0), ("free_end", 1.0, 0, 0)])
    m.pivot(1, "pivot", "pivot_body", 0, 0, 0.01)
    m.zero(1, "free_end")
    m.write()


def slider_crank():
    """Crank (r = 0.3) on a pivot at the origin, rod (L = 1), slider on the x
    axis; a second port on the crank's side 2 is closed by a zero source.
    No gravity. Rod and slider start off their joints."""
    m = new_model("planar_slider_crank", 2, 0.005, 1e-9)
    m.assembly(1)
    m.gravity(0)
    m.ground(1, "crank_pivot", 0, 0, 0)
    m.ground(2, "slide", 0, 0, 0)
    theta = math.radians(30.0)
    r, L = 0.3, 1.0
    cx, cy = 0.5 * r * math.cos(theta), 0.5 * r * math.sin(theta)
    ex, ey = r * math.cos(theta), r * math.sin(theta)
    xs = ex + math.sqrt(L * L - ey * ey)
    beta = math.atan2(-ey, xs - ex)
    m.body(1, 1, 2, dict(frame=[0, 0, 0, 0, 0], mass=1.0, inertia=0.01), [0, 1, 3],
           rest(30.0, cx, cy, omega=60.0), [("crank_ground", -0.5 * r, 0, 0),
                                             ("crank_rod", 0.5 * r, 0, 0),
                                             ("crank_free", 0, 0.05, 0)])
    m.body(2, 1, 1, dict(frame=[0, 0, 0, 0, 0], mass=0.5, inertia=0.05), [0, 1, 3],
           rest(math.degrees(beta) + 2.0, 0.5 * (ex + xs) + 0.02, 0.5 * ey - 0.03),
           [("rod_crank", -0.5 * L, 0, 0), ("rod_slider", 0.5 * L, 0, 0)])
    m.body(3, 1, 1, dict(frame=[0, 0, 0, 0, 0], mass=2.0, inertia=0.01), [0, 1, 3],
           rest(1.5, xs + 0.04, 0.01), [("slider_rod", 0, 0, 0), ("slider_line", 0, 0, 0)])
    m.pivot(1, "crank_pivot", "crank_ground", 0, 0, 0.01)
    m.pivot(2, "crank_rod", "rod_crank", 0, 0, 0.01)
    m.pivot(3, "rod_slider", "slider_rod", 0, 0, 0.01)
    force = m.force_source(1, 0)
    m.slider(1, "slide", "slider_line", force, 0, 0, 0)
    m.zero(1, "crank_free")
    m.write()


def two_bodies():
    """Two free bodies joined by a pivot with a rotary spring and damper, no
    gravity, started with velocities consistent with the pivot."""
    m = new_model("planar_two_bodies", 3, 0.01, 1e-9)
    m.assembly(1)
    m.gravity(0)
    w1, w2 = 0.5, -1.0  # rad/s
    m.body(1, 1, 1, dict(frame=[0, 0, 0, 0, 0], mass=1.5, inertia=0.2), [0, 1, 3],
           rest(0, 0, 0, omega=w1 / K30, vx=0.3, vy=-0.2),
           [("joint_1", 1.0, 0, 0), ("free_1", -1.0, 0, 0)])
    m.body(2, 1, 1, dict(frame=[0, 0, 0, 0, 0], mass=0.75, inertia=0.1), [0, 1, 3],
           # The port points move together: (vx1, vy1 + w1) = (vx2, vy2 - w2).
           rest(0, 2.0, 0, omega=w2 / K30, vx=0.3, vy=-0.2 + w1 + w2),
           [("joint_2", -1.0, 0, 0), ("free_2", 1.0, 0, 0)])
    m.pivot(1, "joint_1", "joint_2", 0.01, 0.0005, 0.01)
    m.zero(1, "free_1")
    m.zero(2, "free_2")
    m.write()


def double_pendulum():
    """Two bodies hanging from a pivot at the origin and from each other,
    started 90 and 120 degrees from the vertical at rest, under gravity."""
    m = new_model("planar_double_pendulum", 4, 0.01, 1e-9)
    m.assembly(1)
    m.gravity(9.81)
    m.ground(1, "pivot", 0, 0, 0)
    # Upper arm of length 1 (centre at 0.5), lower arm of length 0.8.
    m.body(1, 1, 1, dict(frame=[0, 0, 0, 0.5, 0], mass=1.0, inertia=1.0 / 12.0), [0, 1, 1],
           rest(0, 0.5, 0), [("top", 0, 0, 0), ("knee", 1.0, 0, 0)])
    m.body(2, 1, 1, dict(frame=[0, 1.0, 0, 0.4, 0], mass=0.6, inertia=0.6 * 0.64 / 12.0),
           [0, 1, 1], rest(30, 1.0 + 0.4 * math.cos(math.radians(30)),
                           0.4 * math.sin(math.radians(30))),
           [("elbow", 0, 0, 0), ("end", 0.8, 0, 0)])
    m.pivot(1, "pivot", "top", 0, 0, 0.01)
    m.pivot(2, "knee", "elbow", 0, 0, 0.01)
    m.zero(1, "end")
    m.write()


def contact():
    """A block (or, by its shape parameter, a disc) moving down at 1 m/s onto
    a plate that is the ground; no gravity. The contact element joins the
    body's port at its centre of gravity and the ground's port; a vertical
    slide (a translational joint to a second ground) keeps the body upright
    over the plate."""
    m = new_model("planar_contact", 0.1, 0.0001, 1e-9)
    m.assembly(1)
    m.gravity(0)
    m.ground(1, "plate", 0, 0, 0)
    m.ground(2, "slide", 90, 0, 0)
    m.body(1, 2, 1, dict(frame=[0, 0, 0, 0, 0], mass=1.0, inertia=0.01), [0, 1, 3],
           rest(0, 0, 0.06, vy=-1.0),
           [("body", 0, 0, 0), ("guide", 0, 0, 90), ("free", 0, 0, 0)])
    m.contact(1, "body", "plate", 1, 1.0e5, 0.0, 0.2, 0.1, 0.1, 2.0, 0.5)
    force = m.force_source(1, 0)
    m.slider(1, "slide", "guide", force, 0, 0, 0)
    m.zero(1, "free")
    m.write()


if __name__ == "__main__":
    pendulum()
    contact()
    double_pendulum()
    slider_crank()
    two_bodies()
