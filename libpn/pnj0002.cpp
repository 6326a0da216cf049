// PNJ0002, single-acting pneumatic jack: one gas chamber fed through port 1,
// a rod at port 2 with return spring, preload, viscous friction, piston
// leakage to the rod side and exponential end stops; the chamber is a
// polytropic perfect gas (model 1) or a real-gas volume with heat exchange
// to the outside (model 2).
#include <cmath>

#include "libpn/gas_internal.h"
#include "template/submodels/submodel_checks.h"

namespace {

// Initialisation checks the parameters in the user's units, rescales them to SI inside rp, and
// leaves the two piston areas and the atmospheric pressure in rs, so pnj0002_ depends on it having
// run exactly once. Each pnj0002_ call then derives piston position and chamber volume from the
// displacement at port 2, sums the forces on the rod, and passes the volume, its rate and the net
// inflow to a gas routine that fills the temperature and pressure derivatives. The offset in rs
// and the end-stop state in is[0] carry over from call to call.
constexpr double kPi = 3.141592653589793;

// Real parameters (SI from initialisation on).
enum Param {
  kY0 = 0,
  kPistonDiameter,
  kRodDiameter,
  kStroke,
  kDeadVolume,
  kPolytropic,
  kHeatCoefficient,
  kExternalTemperature,
  kFriction,
  kLeakage,
  kPreload,
  kSpringRate,
  kRodPressure,
  kStopRate,
  kStopDamping,
  kDeformation
};

// Real store and integer parameters.
enum Store { kPistonArea = 0, kAnnulusArea, kOffset, kAtmosphere };
enum IntParam { kGas = 0, kModel, kUseInitialDisplacement };

}  // namespace

extern "C" void pnj0002in_(int *inst, double *rp, int *ip, double *rs, int *, double *temperature,
                           double *gaugePressure) {
  tvk::submodels::InitChecks checks;
  int level = 0;
  if (!pn2_valid_gas_(&ip[kGas], &level)) checks.FatalSilent();
  // The tests are written as !(x > 0) instead of x <= 0 so that a NaN fails too, since every
  // ordered comparison with NaN is false.
  if (!(rp[kPistonDiameter] > 0.0))
    checks.Fatal("\nPiston diameter must be positive.\n", "piston_diameter", rp[kPistonDiameter]);
  if (!(rp[kRodDiameter] >= 0.0))
    checks.Fatal("\nRod diameter cannot be negative.\n", "rod_diameter", rp[kRodDiameter]);
  if (!(rp[kRodDiameter] < rp[kPistonDiameter]))
    checks.Fatal("\nRod diameter must be less than piston diameter.\n", "rod_diameter",
                 rp[kRodDiameter]);
  if (!(rp[kStroke] > 0.0)) checks.Fatal("\nStroke must be positive.\n", "stroke", rp[kStroke]);
  if (!(rp[kFriction] >= 0.0))
    checks.Fatal("\nViscous friction coefficient can't be negative.\n", "viscous_friction",
                 rp[kFriction]);
  if (!(rp[kLeakage] >= 0.0))
    checks.Fatal("\nPiston leakage rate can't be negative.\n", "piston_leakage_rate", rp[kLeakage]);
  if (!(rp[kPreload] >= 0.0))
    checks.Fatal("\nSpring preload can't be negative.\n", "spring_preload", rp[kPreload]);
  if (!(rp[kSpringRate] >= 0.0))
    checks.Fatal("\nSpring rate rate can't be negative.\n", "spring_rate", rp[kSpringRate]);
  if (!(rp[kStopRate] > 0.0))
    checks.Fatal("\nEndstops spring rate must be positive.\n", "endstop_spring_rate",
                 rp[kStopRate]);
  if (!(rp[kStopDamping] > 0.0))
    checks.Fatal("\nEndstops damping coefficient must be positive.\n", "endstop_damping",
                 rp[kStopDamping]);
  if (!(rp[kDeformation] > 0.0))
    checks.Fatal("\nDeformation distance must be positive.\n", "deformation_distance",
                 rp[kDeformation]);
  // Only the parameters of the chosen model are checked. A model number outside 1..2 takes the
  // second branch here and is rejected further down.
  if (ip[kModel] == 1) {
    if (!(rp[kPolytropic] > 0.0))
      checks.Fatal("\nPolytropic constant must be > 0.\n", "polytropic_constant", rp[kPolytropic]);
  } else {
    if (!(rp[kHeatCoefficient] >= 0.0))
      checks.Fatal("\nThermal constant coefficient must be >= 0.\n", "thermal_constant_coefficient",
                   rp[kHeatCoefficient]);
    if (!(rp[kExternalTemperature] > 0.0))
      checks.Fatal("\nExternal temperature must be > 0.\n", "external_temperature",
                   rp[kExternalTemperature]);
  }
  // The chamber's initial state: a gas above 0 K at a finite pressure, and
  // a dead volume that is a number.
  if (!(*temperature > 0.0))
    checks.Fatal("\nChamber temperature must be > 0.\n", "chamber_temperature", *temperature);
  if (!std::isfinite(*gaugePressure))
    checks.Fatal("\nChamber pressure must be a finite number.\n", "chamber_gauge_pressure",
                 *gaugePressure);
  if (!std::isfinite(rp[kDeadVolume]))
    checks.Fatal("\nDead volume must be a finite number.\n", "dead_volume", rp[kDeadVolume]);
  // This pressure is absolute (pnj0002_ subtracts the atmosphere from it), so it cannot go below
  // zero.
  if (rp[kRodPressure] < 0.0) rp[kRodPressure] = 0.0;
  if (rp[kY0] < 0.0) rp[kY0] = 0.0;
  if (rp[kY0] > rp[kStroke]) rp[kY0] = rp[kStroke];
  if (ip[kGas] < 1 || ip[kGas] > 99)
    checks.Fatal("\ngas type index must be in range [1..99].\n", "gas_index", ip[kGas]);
  if (ip[kModel] < 1 || ip[kModel] > 2)
    checks.Fatal("\nmodel must be in range [1..2].\n", "model", ip[kModel]);
  if (ip[kUseInitialDisplacement] < 1 || ip[kUseInitialDisplacement] > 2)
    checks.Fatal("\nuse initial displacement must be in range [1..2].\n",
                 "use_initial_displacement", ip[kUseInitialDisplacement]);
  if (checks.HasFatal()) checks.Finish("PNJ0002", *inst);

  // The scaling overwrites rp. Stroke and initial position are not scaled because they are already
  // in metres. The leakage factor 1e-8 is 1e-3 / 1e5, from g/s per bar to kg/s per Pa.
  rp[kPistonDiameter] *= 0.001;
  rp[kRodDiameter] *= 0.001;
  rp[kDeadVolume] *= 1e-6;
  rp[kLeakage] *= 1e-8;
  rp[kRodPressure] *= 1e5;
  rp[kStopRate] *= 1000.0;
  rp[kDeformation] *= 0.001;

  const double D = rp[kPistonDiameter];
  const double d = rp[kRodDiameter];
  rs[kPistonArea] = (D * kPi) * D * 0.25;
  rs[kAnnulusArea] = rs[kPistonArea] + (d * kPi) * d * (-0.25);
  // The dead volume is at least a thousandth of the swept volume, so the chamber keeps a positive
  // volume at y = 0. A 50 mm piston with 0.3 m stroke gives 0.0019635 * 0.3 * 0.001 = 5.9e-7 m**3,
  // or 0.59 cm**3. Negative entries are raised here as well.
  const double minimum = rs[kPistonArea] * rp[kStroke] * 0.001;
  if (minimum > rp[kDeadVolume]) {
    tvkfprintf(stderr, "\nPNJ0002 instance %d.\n\n", *inst);
    tvkfprintf(stderr, "\nDead volume at port 1 end value %le too small.\n", rp[kDeadVolume]);
    tvkfprintf(stderr, "Reset to %le cm**3\n\n", minimum * 1e6);
    rp[kDeadVolume] = minimum;
  }
  rs[kAtmosphere] = pn2getatp_();
}

extern "C" void pnj0002_(int *, double *T, double *dTdt, double *pg, double *dpgdt,
                         double *enthalpyFlow, double *massFlow, double *force, double *velocity,
                         double *displacement, double *pistonDisplacement, double *volume,
                         double *gasMass, double *leakage, double *rp, int *ip, double *rs, int *is,
                         int *flag) {
  int *gas = &ip[kGas];
  const double Ap = rs[kPistonArea];
  const double Aa = rs[kAnnulusArea];
  const double pa = rs[kAtmosphere];
  const double L = rp[kStroke];
  *massFlow *= 0.001;
  double p = *pg + pa;
  // The offset is fixed once so that y starts at the wanted position: with displacement 0.1 and
  // initial position 0.02 it is 0.12, and y = 0.12 - 0.1 = 0.02. When initnec_ returns zero, the
  // previous piston position is kept instead.
  if (firstc_()) {
    if (ip[kUseInitialDisplacement] == 1)
      rs[kOffset] = initnec_() ? *displacement + rp[kY0] : *pistonDisplacement + *displacement;
    else
      rs[kOffset] = 0.0;
  }
  const double y = rs[kOffset] - *displacement;
  *pistonDisplacement = y;
  double V = Ap * y + rp[kDeadVolume];
  *volume = V;
  int &state = is[0];
  // The state changes only when flag is 0, so the force law stays the same during the calls in
  // between, even if y crosses a stop.
  if (*flag == 0) state = y < 0.0 ? -1 : (y > L ? 1 : 0);
  const double v = *velocity;
  const double pr = rp[kRodPressure];
  // Both pressures act as gauge values, so the atmosphere on the rod section cancels. Positive
  // velocity shortens the chamber, which is why friction enters with a plus sign.
  double F = *pg * Ap - (pr - pa) * Aa + rp[kFriction] * v - rp[kPreload] - rp[kSpringRate] * y;
  const double ke = rp[kStopRate];
  const double ce = rp[kStopDamping];
  const double delta = rp[kDeformation];
  int lock = 0;
  if (state == -1) {
    // The damping factor grows from 0 at contact towards 1 with depth (0.63 at y = -delta), so the
    // force does not jump when the piston touches the stop at speed.
    if (y < 0.0) F += -ke * y + v * ce * (1.0 - std::exp(y / delta));
    // lock becomes 1 once y no longer matches the held state, and disloc_ is told so below.
    lock = y >= 0.0 ? 1 : 0;
  } else if (state == 1) {
    if (y > L) F += -ke * (y - L) + v * ce * (1.0 - std::exp((L - y) / delta));
    lock = y <= L ? 1 : 0;
  } else {
    lock = y < 0.0 || y > L ? 1 : 0;
  }
  *force = F;
  disloc_(&lock);
  double ql = 0.0, Hl = 0.0;
  // Leakage runs only outwards and takes chamber enthalpy with it; at or below the rod-side
  // pressure it is zero.
  if (p > pr) {
    ql = (p - pr) * rp[kLeakage];
    Hl = ql * pn2hpti_(&p, T, gas);
  }
  *leakage = ql;
  const double D = rp[kPistonDiameter];
  // Exchange surface is one piston face plus the cylinder wall: a volume V has length V / Ap, and
  // pi * D * V / Ap equals 4 V / D.
  const double S = Ap + 4.0 * V / D;
  double dVdt = -v * Ap;
  double qm = *massFlow - ql;
  double H = *enthalpyFlow - Hl;
  // Model 1 derives the mass from the gas law and ignores the enthalpy flow; model 2 hands
  // gasMass, enthalpy and heat to pn2vol_.
  if (ip[kModel] == 1) {
    const double r = pn2ri_(gas);
    double m = V * p / (r * *T);
    *gasMass = m;
    pn2vol1_(dTdt, dpgdt, T, &p, &qm, &m, &dVdt, &V, &rp[kPolytropic], gas);
  } else {
    double Q = rp[kHeatCoefficient] * S * (rp[kExternalTemperature] - *T);
    pn2vol_(dTdt, dpgdt, gasMass, T, &p, &qm, &H, &V, &dVdt, &Q, gas);
  }
  *massFlow /= 0.001;
  *volume /= 1e-6;
  *gasMass /= 0.001;
  *leakage /= 0.001;
}
