// The generated code of the planar test models, written once for all of
// them: the set-up functions and the residual function walk the model's
// sketch (its grounds, bodies, pivots, sliders, zero sources and force
// sources, from the generated tables planar_<name>_sketch.inc) and call
// every planar entry with the argument lists of generated code: the
// instance number first, variables by address, body sides of two ports
// packed into pairs of the work area dbk_wk, the discontinuity flag
// protocol around each call.
//
// A model file includes planar_sketch.h, then its tables (namespace
// `tables`, from the .inc file), then this header. A program that links
// several models includes each model's tables and this header inside a
// namespace of its own (after the headers included below), so the header
// has no include guard and gives every function internal linkage.

#include <cmath>
#include <vector>

#include "kernel/kernel.h"
#include "libraries/planar/planar.h"
#include "solvers/linearise_dae.h"
#include "template/generated_support.h"
#include "template/model_descriptor.h"
#include "template/submodels/general_submodels.h"
#include "tests/models/planar_common/contact_element.h"
#include "tests/models/planar_common/planar_sketch.h"


namespace {

using namespace planarmodel;
using namespace tables;

// Builds the sketch on the first call and hands out the same constant object afterwards, so
// references into its vectors stay valid for the whole run. Internal linkage gives each model its
// own copy.
const Sketch &TheSketch() {
  static const Sketch sketch = MakeSketch();
  return sketch;
}

// Both pointers start null and Before writes through them, so an evaluation with the protocol on
// must follow the BeginEvaluation call in res, which is given both.
int *oldflag = nullptr;
int *newflag = nullptr;
// Pairs of the body sides with two ports: 11 quantities of side 1 and 10 of
// side 2.
double dbk_wk[21][2];

// Offsets are counted from the start of the whole model's parameter array, not from an instance's
// own block; the sketch holds the offset of each instance's first entry.
double *RP(int offset) { return &RealParamArray[offset]; }
int *IP(int offset) { return &IntegerParamArray[offset]; }
char **TP(int offset) { return &TextParamArray[offset]; }

// One evaluation: the flag protocol around each submodel call (off for the
// per-column function, as in generated code).
struct Evaluation {
  GlobalSystem *sys;
  // Indexed by variable slot, whereas dot and delta are indexed by the position of an unknown in
  // the solver's vector. Mixing the two index kinds compiles without complaint, as both are plain
  // ints.
  double *v;
  double *dot;
  double *delta;
  int *ires;
  // False for Jres: the flags are then not touched and neither AfterCall nor DPerturbIfNecessary
  // runs, so an evaluation is only the bare chain of calls.
  bool protocol;
  int flag = 0;
  int refFlag = 0;
  int stepDownReported = 0;
  // A member rather than a constant because the entries take the instance number by address.
  int inst = 1;
  double t = 0.0;

  void Before(int instance) {
    // Set even with the protocol off, since the call that follows passes &inst in both cases.
    inst = instance;
    if (!protocol) return;
    *newflag = flag;
    *oldflag = *newflag;
  }
  void After(const char *name) {
    if (!protocol) return;
    tvk::gen::AfterCall(ires, flag, refFlag, name, inst, stepDownReported, DPerturbIfNecessary);
  }
  // An assignment outside a submodel call has no After, so the perturbation step of mode 5 is made
  // here; in other modes nothing happens.
  void Expression() {
    if (protocol && *ires == 5) DPerturbIfNecessary(ires);
  }
  // v[slot] = value as one expression step.
  void Set(int slot, double value) {
    v[slot] = value;
    Expression();
  }

  // Derives a port's angle, position and velocities from the body's own variables. The port's
  // accelerations are not set here, because they are known only once Body has run. k counts from
  // zero within the side, not over all ports.
  void PortGroup(const BodySketch &b, int side, int k, const Port &p) {
    using Angle = double (*)(int *, int *, int *, int *, double *, double *, int *, char **,
                             double *, int *, int *);
    using Position = double (*)(int *, int *, int *, int *, double *, double *, double *, int *,
                                char **, double *, int *, int *);
    using Velocity = double (*)(int *, int *, int *, int *, double *, double *, double *,
                                double *, int *, char **, double *, int *, int *);
    const Angle theta = side == 1 ? plmdbod0_theta1_ : plmdbod0_theta2_;
    const Position xa = side == 1 ? plmdbod0_xa1_ : plmdbod0_xa2_;
    const Position ya = side == 1 ? plmdbod0_ya1_ : plmdbod0_ya2_;
    const Velocity vx = side == 1 ? plmdbod0_vx1_ : plmdbod0_vx2_;
    const Velocity vy = side == 1 ? plmdbod0_vy1_ : plmdbod0_vy2_;
    int *n1 = &SP[b.sp], *n2 = &SP[b.sp + 1];
    int index = k, zero = 0;
    // Each quantity is a submodel call of its own, so each gets a complete Before and After pair
    // under the body's name.
    auto call = [&](int slot, auto compute) {
      Before(b.instance);
      v[slot] = compute();
      After("PLMDBOD0");
    };
    call(p.angle, [&] {
      return theta(&inst, n1, n2, &index, &v[b.slot.angle], RP(b.rp), IP(b.ip), TP(b.tp),
                   &RS[b.rs], &IS[b.is], &zero);
    });
    call(p.x, [&] {
      return xa(&inst, n1, n2, &index, &v[b.slot.angle], &v[b.slot.x], RP(b.rp), IP(b.ip),
                TP(b.tp), &RS[b.rs], &IS[b.is], &zero);
    });
    call(p.y, [&] {
      return ya(&inst, n1, n2, &index, &v[b.slot.angle], &v[b.slot.y], RP(b.rp), IP(b.ip),
                TP(b.tp), &RS[b.rs], &IS[b.is], &zero);
    });
    // The factor cancels except for rounding, so the port turns at the body's angular velocity in
    // the same unit. A plain copy could differ in the last bit.
    Set(p.omega, (v[b.slot.omega] * K30) / K30);
    call(p.vx, [&] {
      return vx(&inst, n1, n2, &index, &v[b.slot.angle], &v[b.slot.omega], &v[b.slot.vx],
                RP(b.rp), IP(b.ip), TP(b.tp), &RS[b.rs], &IS[b.is], &zero);
    });
    call(p.vy, [&] {
      return vy(&inst, n1, n2, &index, &v[b.slot.angle], &v[b.slot.omega], &v[b.slot.vy],
                RP(b.rp), IP(b.ip), TP(b.tp), &RS[b.rs], &IS[b.is], &zero);
    });
  }

  // Gathers the port quantities, calls the body entry and spreads the resulting accelerations over
  // the ports. It reads the torque and forces of each port, so the force steps of Run must come
  // first; Pivot and Slider then read the accelerations it leaves.
  void Body(const BodySketch &b) {
    // The 21 port-quantity arguments: plain slots for a side of one port,
    // pairs of dbk_wk for a side of two.
    static const int Port::*const kSide1[11] = {&Port::angle, &Port::x,     &Port::y,
                                                &Port::vx,    &Port::vy,    &Port::alpha,
                                                &Port::ax,    &Port::ay,    &Port::torque,
                                                &Port::fx,    &Port::fy};
    // Follows the argument order of side 2, which has no angular acceleration: the entry returns
    // that on side 1, and the last loop of this method copies it to the side 2 ports.
    static const int Port::*const kSide2[10] = {&Port::angle, &Port::x,      &Port::y,
                                                &Port::vx,    &Port::vy,     &Port::ax,
                                                &Port::ay,    &Port::torque, &Port::fx,
                                                &Port::fy};
    // True at positions 5 to 7, the accelerations alpha, ax and ay that the entry writes; the rest
    // are inputs. The order must stay in step with kSide1.
    static const bool kSide1Output[11] = {false, false, false, false, false, true,
                                          true,  true,  false, false, false};
    static const bool kSide2Output[10] = {false, false, false, false, false,
                                          true,  true,  false, false, false};
    double *args[21];
    // Remembers a packed output so that it can be copied back to its ports after the call.
    struct Packed {
      int pair;
      int count;
      const Port *ports;
      const int Port::*quantity;
    } outputs[21];
    // These counters run on across both sides: a fills args 0 to 10 for side 1 and 11 to 20 for
    // side 2. With two ports on both sides, pairs reaches 21, which is exactly the number of rows
    // in dbk_wk.
    int pairs = 0, packedOutputs = 0, a = 0;
    auto side = [&](const Port *ports, int count, const int Port::*const *quantities,
                    const bool *isOutput, int n) {
      for (int q = 0; q < n; ++q, ++a) {
        // With one port the entry works directly on the port's variables, so its outputs need no
        // copying back.
        if (count == 1) {
          args[a] = &v[ports[0].*quantities[q]];
          continue;
        }
        // A row of dbk_wk holds two values, so a side may have at most two ports. Only inputs are
        // filled in; an output's row keeps old values until the entry writes it.
        for (int p = 0; p < count; ++p)
          if (!isOutput[q]) dbk_wk[pairs][p] = v[ports[p].*quantities[q]];
        if (isOutput[q]) outputs[packedOutputs++] = {pairs, count, ports, quantities[q]};
        args[a] = dbk_wk[pairs++];
      }
    };
    side(&b.ports[0], b.n1, kSide1, kSide1Output, 11);
    side(&b.ports[size_t(b.n1)], b.n2, kSide2, kSide2Output, 10);
    Before(b.instance);
    double *s = v;
    // The derivatives of the six body states go into dot at their unknown positions, while the
    // states themselves are read from their variable slots.
    plmdbod0_(&inst, &SP[b.sp], &SP[b.sp + 1], args[0], args[1], args[2], args[3], args[4],
              args[5], args[6], args[7], args[8], args[9], args[10], args[11], args[12],
              args[13], args[14], args[15], args[16], args[17], args[18], args[19], args[20],
              &s[b.slot.angle], &dot[b.unknown.angle], &s[b.slot.omega], &dot[b.unknown.omega],
              &s[b.slot.alpha], &s[b.slot.x], &dot[b.unknown.x], &s[b.slot.y],
              &dot[b.unknown.y], &s[b.slot.vx], &dot[b.unknown.vx], &s[b.slot.vy],
              &dot[b.unknown.vy], &s[b.slot.power1], &s[b.slot.power2], nullptr, nullptr,
              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, RP(b.rp), IP(b.ip), TP(b.tp),
              &RS[b.rs], &IS[b.is]);
    // Must come before the alpha copy below: with two ports on side 1, ports[0].alpha is still in
    // dbk_wk until this loop has run.
    for (int o = 0; o < packedOutputs; ++o)
      for (int p = 0; p < outputs[o].count; ++p)
        v[outputs[o].ports[p].*outputs[o].quantity] = dbk_wk[outputs[o].pair][p];
    After("PLMDBOD0");
    // The body is rigid, so its ports share one angular acceleration. With n1 = 1 and n2 = 2,
    // ports 1 and 2 take the value of port 0.
    for (int k = b.n1; k < b.n1 + b.n2; ++k)
      Set(b.ports[size_t(k)].alpha, v[b.ports[0].alpha]);
  }

  // The forces of port 1 are unknowns already copied into v, so only its torque is computed, as a
  // spring rp[0] on the angle difference plus a damper rp[1] on the velocity difference. With
  // rp[0] = 2, angles 10 and 13 and equal velocities, port 1 gets 6 and port 2 gets -6.
  void PivotForces(const PivotSketch &j) {
    const double *rp = RP(j.rp);
    Set(j.port1.torque, rp[0] * (v[j.port2.angle] - v[j.port1.angle]) +
                            rp[1] * (v[j.port2.omega] - v[j.port1.omega]));
    Set(j.port2.torque, -v[j.port1.torque]);
    Set(j.port2.fx, -v[j.port1.fx]);
    Set(j.port2.fy, -v[j.port1.fy]);
  }

  // Fills the two residuals that belong to the unknown forces of port 1. It takes the
  // accelerations of both ports, hence its place after Body.
  void Pivot(const PivotSketch &j) {
    const Port &a = j.port1, &b = j.port2;
    Before(j.instance);
    plmpiv00_(&inst, &v[a.fx], &delta[j.unknownX], &v[a.fy], &delta[j.unknownY], &v[a.angle],
              &v[a.x], &v[a.y], &v[a.omega], &v[a.vx], &v[a.vy], &v[a.alpha], &v[a.ax],
              &v[a.ay], &v[b.angle], &v[b.x], &v[b.y], &v[b.omega], &v[b.vx], &v[b.vy],
              &v[b.alpha], &v[b.ax], &v[b.ay], &v[j.outputs[0]], &v[j.outputs[1]],
              &v[j.outputs[2]], &v[j.outputs[3]], &v[j.outputs[4]], nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr, nullptr, nullptr, RP(j.rp), &IS[j.is]);
    After("PLMPIV00");
  }

  void SliderForces(const SliderSketch &j) {
    const Port &a = j.port1, &b = j.port2;
    for (int axis = 0; axis < 2; ++axis) {
      Before(j.instance);
      // Macro 0 yields the x force of port 1 and macro 1 the y force; the argument lists are the
      // same.
      auto force = axis == 0 ? plmtra10_macro0_ : plmtra10_macro1_;
      v[axis == 0 ? a.fx : a.fy] =
          force(&inst, &v[a.angle], &v[a.x], &v[a.y], &v[a.vx], &v[a.vy], &v[j.lineForce],
                &v[b.angle], &v[b.x], &v[b.y], &v[b.vx], &v[b.vy], &v[j.reaction1],
                &v[j.reaction2], RP(j.rp), &IS[j.is]);
      After("PLMTRA10");
    }
    Set(b.fx, -v[a.fx]);
    Set(b.fy, -v[a.fy]);
    // Offset from port 1 to port 2. Each torque below is minus the port's reaction times the
    // offset's component along the direction of that port's angle. At angle 0 with dx = 2, dy = 1
    // and a reaction of 3, the torque is -6.
    const double dx = v[b.x] - v[a.x], dy = v[b.y] - v[a.y];
    Set(a.torque,
        (std::sin(v[a.angle] * K180) * dy + std::cos(v[a.angle] * K180) * dx) * (-v[j.reaction1]));
    Set(b.torque,
        (std::sin(v[b.angle] * K180) * dy + std::cos(v[b.angle] * K180) * dx) * (-v[j.reaction2]));
    // The displacement is minus the distance between the ports: dx = 3 and dy = 4 give -5. Slider
    // relies on this sign and value later in the same evaluation.
    Set(j.outputs[5], -std::sqrt(dx * dx + dy * dy));
    // The 1-D side's velocity; with coincident port points it is 0.
    const double X = v[j.outputs[5]];
    // Time derivative of X, from X * X = dx * dx + dy * dy. With X = -5 as above and port 2 moving
    // away at 1 along x, it is 3 / -5 = -0.6.
    Set(j.outputs[6],
        X != 0.0 ? (-dx * (v[a.vx] - v[b.vx]) - dy * (v[a.vy] - v[b.vy])) / X : 0.0);
  }

  // Fills the residuals of the two reactions, then completes the 1-D side with its acceleration.
  // It needs the port accelerations from Body and the displacement and velocity from SliderForces.
  void Slider(const SliderSketch &j) {
    const Port &a = j.port1, &b = j.port2;
    Before(j.instance);
    plmtra10_(&inst, &v[a.fx], &v[a.fy], &v[a.angle], &v[a.x], &v[a.y], &v[a.omega], &v[a.vx],
              &v[a.vy], &v[a.alpha], &v[a.ax], &v[a.ay], &v[j.lineForce], &v[b.angle], &v[b.x],
              &v[b.y], &v[b.omega], &v[b.vx], &v[b.vy], &v[b.alpha], &v[b.ax], &v[b.ay],
              &v[j.reaction1], &delta[j.unknown1], &v[j.reaction2], &delta[j.unknown2],
              &v[j.outputs[0]], &v[j.outputs[1]], &v[j.outputs[2]], &v[j.outputs[3]],
              &v[j.outputs[4]], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, RP(j.rp), &IS[j.is]);
    After("PLMTRA10");
    const double X = v[j.outputs[5]], U = v[j.outputs[6]];
    const double Dx = v[a.x] - v[b.x], Dy = v[a.y] - v[b.y];
    const double Wx = v[a.vx] - v[b.vx], Wy = v[a.vy] - v[b.vy];
    // Differentiating X * X = D * D twice gives X * X'' = D * A + W * W - U * U. Continuing the
    // example with no acceleration, W * W = 1 and U = -0.6 give 0.64 / -5 = -0.128.
    Set(j.outputs[7], X != 0.0 ? (Dx * (v[a.ax] - v[b.ax]) + Dy * (v[a.ay] - v[b.ay]) +
                                  Wx * Wx + Wy * Wy - U * U) / X
                               : 0.0);
  }

  // Unlike a pivot or slider, a contact has no unknowns and no residual: its torque and forces are
  // written straight to both ports, in time for Body to read them.
  void Contact(const ContactSketch &j) {
    const Port &a = j.port1, &b = j.port2;
    Before(j.instance);
    plmcontact_(&inst, &v[a.angle], &v[a.x], &v[a.y], &v[a.omega], &v[a.vx], &v[a.vy],
                &v[a.alpha], &v[a.ax], &v[a.ay], &v[a.torque], &v[a.fx], &v[a.fy], &v[b.angle],
                &v[b.x], &v[b.y], &v[b.omega], &v[b.vx], &v[b.vy], &v[b.alpha], &v[b.ax],
                &v[b.ay], &v[b.torque], &v[b.fx], &v[b.fy], &v[j.outputs[0]], &v[j.outputs[1]],
                &v[j.outputs[2]], RP(j.rp), IP(j.ip), &RS[j.rs], &IS[j.is]);
    After("PLMCONTACT");
  }

  // The order carries the data: port positions and velocities, then forces and torques, then body
  // accelerations, then the constraint residuals. Grounds, zero sources and force sources have no
  // step here; they keep the values that Initialize gave them.
  void Run() {
    const Sketch &sketch = TheSketch();
    // A negative offset or slot means that the model has no such submodel.
    if (sketch.assemblyIp >= 0) {
      Before(1);
      plmassembly_(&inst, IP(sketch.assemblyIp));
      After("PLMASSEMBLY");
    }
    if (sketch.gravity.slot >= 0) {
      const GravitySketch &g = sketch.gravity;
      Before(1);
      grav0_(&inst, &v[g.slot], RP(g.rp), IP(g.ip), TP(g.tp), &IS[g.is], &t);
      After("GRAV0");
    }
    for (const BodySketch &b : sketch.bodies)
      for (int k = 0; k < b.n1 + b.n2; ++k)
        PortGroup(b, k < b.n1 ? 1 : 2, k < b.n1 ? k : k - b.n1, b.ports[size_t(k)]);
    for (const PivotSketch &j : sketch.pivots) PivotForces(j);
    for (const SliderSketch &j : sketch.sliders) SliderForces(j);
    for (const ContactSketch &j : sketch.contacts) Contact(j);
    for (const BodySketch &b : sketch.bodies) Body(b);
    for (const PivotSketch &j : sketch.pivots) Pivot(j);
    for (const SliderSketch &j : sketch.sliders) Slider(j);
  }
};

[[maybe_unused]] void res(GlobalSystem *sys, double time, const double *y, const double *yp, double *delta,
         int *ires) {
  double dot[kNumStates];
  // Seeding with yp means that a derivative nobody writes yields a zero residual in the
  // subtraction below, unless ApplyStateStatus changes it.
  for (int i = 0; i < kNumStates; ++i) dot[i] = yp[i];
  // The unknowns after the states are the implicit forces and reactions; their residuals are
  // written by Pivot and Slider.
  for (int k = kNumStates; k < kNumUnknowns; ++k) delta[k] = yp[k];
  Evaluation e{sys, sys->variables, dot, delta, ires, true};
  e.flag = e.refFlag = *ires;
  // Use the returned time, not the argument, for the submodels. This call must precede Run, whose
  // first Before writes through the flag pointers.
  e.t = tvk::gen::BeginEvaluation(sys, time, *ires, oldflag, newflag);
  tvk::gen::CopyStatesToVariables(e.v, y, kUnknownSlots);
  e.Expression();
  e.Run();
  // Acts on dot, so it has to come between Run and the subtraction to have an effect on the
  // residual.
  tvk::gen::ApplyStateStatus(dot, kNumStates);
  for (int i = 0; i < kNumStates; ++i) delta[i] = dot[i] - yp[i];
  // An initialisation call hands the unknowns back from their variables
  // (the solver's arrays are not const; the hook type says read-only).
  tvk::gen::FinishEvaluation(sys, const_cast<double *>(y), *ires, kUnknownSlots);
}

// One column of the iteration matrix: the whole residual, evaluated without
// the flag protocol; the variables are left as they were.
[[maybe_unused]] void Jres(GlobalSystem *sys, double time, const double *y, const double *yp, double *delta,
          int) {
  double dot[kNumStates];
  for (int i = 0; i < kNumStates; ++i) dot[i] = yp[i];
  for (int k = kNumStates; k < kNumUnknowns; ++k) delta[k] = yp[k];
  double t = time;
  // With isstabrun_ set, the column is evaluated at the start time of the run, whatever time the
  // solver passes.
  if (isstabrun_()) t = sys->runParams->startTime;
  SetTimeAtThisStep(t);
  double *v = sys->variables;
  // previousVariables serves as scratch space here, so its earlier contents are lost with each
  // call.
  double *backup = sys->previousVariables;
  for (int i = 0; i < kNumVariables; ++i) backup[i] = v[i];
  int ires = 1;
  // The local ires only fills the field: with the protocol off, nothing in Evaluation reads it.
  Evaluation e{sys, v, dot, delta, &ires, false};
  e.t = t;
  tvk::gen::CopyStatesToVariables(v, y, kUnknownSlots);
  e.Run();
  tvk::gen::ApplyStateStatus(dot, kNumStates);
  for (int i = 0; i < kNumStates; ++i) delta[i] = dot[i] - yp[i];
  for (int i = 0; i < kNumVariables; ++i) v[i] = backup[i];
  UpFECount(sys);
}

// The generated set-up functions of the model (a program that links the
// model without the template uses only some of them).

[[maybe_unused]] void load_subdata_tables(void) {}

[[maybe_unused]] void loadParameters(GlobalSystem *, double *) {
  tvk::gen::LoadParametersOrExit(&modelData);
}

[[maybe_unused]] void Input(GlobalSystem *system, double *states) {
  load_subdata_tables();
  loadParameters(system, states);
  tvk::gen::ReadRunSettings(system);
}

[[maybe_unused]] void PreInitialize(GlobalSystem *, double *) {}

// Start values of states and implicit unknowns go into y, while constant quantities go directly
// into the variables. The parameter arrays must be loaded first, as the entries are given pointers
// into them.
[[maybe_unused]] void Initialize(GlobalSystem *system, double *y) {
  double *v = system->variables;
  const Sketch &sketch = TheSketch();
  int inst = 1;
  if (sketch.assemblyIp >= 0) plmassemblyin_(&inst, IP(sketch.assemblyIp));
  if (sketch.gravity.slot >= 0) {
    const GravitySketch &g = sketch.gravity;
    inst = 1;
    grav0in_(&inst, RP(g.rp), IP(g.ip), TP(g.tp), &IS[g.is]);
  }
  // Run never calls the grounds again, so these slots must not be reused for anything computed.
  for (const GroundSketch &g : sketch.grounds) {
    inst = g.instance;
    const Kinematic &p = g.port;
    plmemb01in_(&inst, &IS[g.is], &v[p.angle], &v[p.x], &v[p.y], &v[p.omega], &v[p.vx],
                &v[p.vy], &v[p.alpha], &v[p.ax], &v[p.ay], &v[g.depth]);
  }
  for (const BodySketch &b : sketch.bodies) {
    inst = b.instance;
    plmdbod0in_(&inst, &SP[b.sp], &SP[b.sp + 1], RP(b.rp), IP(b.ip), TP(b.tp), &RS[b.rs],
                &IS[b.is], &y[b.unknown.angle], &y[b.unknown.omega], &y[b.unknown.x],
                &y[b.unknown.y], &y[b.unknown.vx], &y[b.unknown.vy], &v[b.slot.depth], nullptr,
                nullptr, nullptr, nullptr);
  }
  for (const PivotSketch &j : sketch.pivots) {
    inst = j.instance;
    plmpiv00in_(&inst, RP(j.rp), &IS[j.is], &y[j.unknownX], &y[j.unknownY], nullptr, nullptr,
                nullptr, nullptr);
  }
  for (const SliderSketch &j : sketch.sliders) {
    inst = j.instance;
    plmtra10in_(&inst, RP(j.rp), &IS[j.is], &y[j.unknown1], &y[j.unknown2], nullptr, nullptr,
                nullptr, nullptr);
  }
  for (const ContactSketch &j : sketch.contacts) {
    inst = j.instance;
    plmcontactin_(&inst, RP(j.rp), IP(j.ip), &RS[j.rs], &IS[j.is]);
  }
  for (const ZeroSketch &z : sketch.zeros) {
    inst = z.instance;
    plmzer00in_(&inst, &v[z.torque], &v[z.fx], &v[z.fy]);
  }
  for (const ForceSketch &f : sketch.forces) {
    inst = f.instance;
    f000in_(&inst, &v[f.slot]);
  }
}

// On a continuation run, or one from the old final values, the unknowns
// start from their variables (read from the previous results file).
[[maybe_unused]] void SetInitValues(GlobalSystem *system) {
  if (!isconrun_() && !isusefinval_()) return;
  tvk::gen::ChangeStatesFromVariables(system->states, system->variables, kUnknownSlots);
}

[[maybe_unused]] void EndOfSimulation(GlobalSystem *) {}

[[maybe_unused]] void getPortNames(int *nInputs, int *nOutputs, char ***inputNames,
                                   char ***outputNames) {
  tvk::gen::NoPortNames(nInputs, nOutputs, inputNames, outputNames);
}

// Clears only the stores that submodels keep between calls; parameters and variables are left
// alone.
[[maybe_unused]] int reset_real_integer_stores(void) {
  for (double &d : RS) d = 0.0;
  for (int &i : IS) i = 0;
  return 0;
}

}  // namespace

// The model's descriptor, for a model named `name` ("planar_pendulum_").
#define PLANAR_TEST_MODEL(name)                                                            \
  TVK_IMPLICIT_MODEL_DESCRIPTOR(name, kNumStates, kNumUnknowns, kNumVariables, &modelData, \
                                FIXED, kNumFixed, is_constraint)
