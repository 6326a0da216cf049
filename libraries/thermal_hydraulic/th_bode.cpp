// Bode-type fluid laws, their registration and the compilation of a
// viscosity or conductivity given as an expression or table file.
#include "libraries/thermal_hydraulic/th_bode.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "runtime/kernel/kernel.h"
#include "libraries/thermal_hydraulic/th_gas.h"
#include "libraries/thermal_hydraulic/th_internal.h"
#include "libraries/thermal_hydraulic/th_laws.h"
#include "libraries/thermal_hydraulic/th_laws_internal.h"
#include "libraries/thermal_hydraulic/th_register.h"
#include "runtime/parameters/expression.h"
#include "runtime/parameters/expression_objects.h"
#include "runtime/tables/other_readers.h"
#include "runtime/tables/response_surface.h"

namespace {

using tvk::th::kT0K;

using tvk::th::kBulkModulusError;
using tvk::th::kGammaError;
using tvk::th::kSpecificHeatError;
const char kAlphaError[] =
    "\nThe expansion coefficient is not defined: the state is outside the domain of the Bode "
    "density law.\n";
const char kEnthalpyError[] =
    "\nThe specific enthalpy is not defined: the state is outside the domain of the Bode density "
    "law.\n";
const char kEntropyError[] =
    "\nThe specific entropy is not defined: the state is outside the domain of the Bode density "
    "law.\n";

// The terms of the density law at a pressure offset x and a temperature.
// B, B' and B'' are those of the fluid's law: constant B1 for bdftype 1
// (B' = B'' = 0), the cubic in TK otherwise.
struct Terms {
  double TK, N, Nt, B, Bp, Bpp;
  bool ok;  // B > 0 and N > 0
};

Terms TemperatureTerms(const th_fluid *f, double T) {
  Terms t;
  t.TK = T + kT0K;
  t.N = f->rhob * (1.0 - f->alph * t.TK);
  t.Nt = -f->rhob * f->alph;
  if (f->bdftype < 2) {
    t.B = f->B1;
    t.Bp = 0.0;
    t.Bpp = 0.0;
  } else {
    const double TK = t.TK;
    t.B = f->B1 + TK * (f->B2 + TK * (f->B3 + TK * f->B4));
    t.Bp = f->B2 + TK * (2.0 * f->B3 + 3.0 * f->B4 * TK);
    t.Bpp = 2.0 * f->B3 + 6.0 * f->B4 * TK;
  }
  t.ok = t.B > 0.0 && t.N > 0.0;
  return t;
}

struct State {
  Terms t;
  double x;   // p - p0eos
  double ln;  // ln(1 + x / B)
  double L;
  bool ok;
};

State StateAt(const th_fluid *f, double p, double T) {
  State s;
  s.t = TemperatureTerms(f, T);
  s.x = p - f->p0eos;
  s.ln = std::log1p(s.x / s.t.B);
  s.L = 1.0 - f->A * s.ln;
  s.ok = s.t.ok && s.t.B + s.x > 0.0 && s.L > 0.0 && std::isfinite(s.L);
  return s;
}

double Rho(const State &s) { return s.t.N / s.L; }
double DrhoDp(const th_fluid *f, const State &s) {
  return f->A * s.t.N / ((s.t.B + s.x) * s.L * s.L);
}
double DrhoDt(const th_fluid *f, const State &s) {
  if (f->alph == 0.0 && f->bdftype == 1) return 0.0;
  const Terms &t = s.t;
  return (t.Nt - t.N * f->A * s.x * t.Bp / (t.B * (t.B + s.x)) / s.L) / s.L;
}

// The state of a node; the density error ends the run off the law's domain.
State NodeState(thh_node *n) {
  State s = StateAt(n->fluid, *n->p, *n->t);
  if (!s.ok) tvk::th::DensityError(n);
  return s;
}

// The state of a node for a property with its own error; false after the
// error when the fluid tests are switched off.
bool NodeState(thh_node *n, const char *error, State *s) {
  *s = StateAt(n->fluid, *n->p, *n->t);
  if (s->ok) return true;
  display_error_and_exit(n, error);
  return false;
}

// Heat capacity at the definition pressure of the heat-capacity law.
bool BaseCp(const th_fluid *f, double T, double *cp) {
  const double dT = T - f->t0cporcs;
  const double c = f->cporcs00 + dT * (f->cporcs0t + dT * f->cporcs0t2);
  if (f->cporcs == 1) {
    *cp = c;
    return true;
  }
  // The coefficients give the speed of sound there.
  const State s = StateAt(f, f->p0cporcs, T);
  if (!s.ok || !(c > 0.0)) return false;
  const double rho = Rho(s), drhodt = DrhoDt(f, s);
  const double denominator = DrhoDp(f, s) - 1.0 / (c * c);
  if (!(denominator > 0.0)) return false;
  *cp = drhodt * drhodt * s.t.TK / (rho * rho) / denominator;
  return true;
}

// F(X) = integral from 0 to X of d2v/dT2, v = L / N.
double CpCorrectionIntegral(const th_fluid *f, const Terms &t, double X) {
  const double A = f->A, B = t.B, N = t.N, Nt = t.Nt;
  const double ln = std::log1p(X / B);
  const double I0 = X * (1.0 + A) - A * (B + X) * ln;
  const double I1 = A * t.Bp * (X / B - ln);
  const double I2 = A * t.Bpp * (X / B - ln) - A * t.Bp * t.Bp * X * X / (B * B * (B + X));
  return I2 / N - 2.0 * Nt * I1 / (N * N) + 2.0 * Nt * Nt * I0 / (N * N * N);
}

bool InDomain(const th_fluid *f, const Terms &t, double X) {
  return t.ok && t.B + X > 0.0 && 1.0 - f->A * std::log1p(X / t.B) > 0.0;
}

// Hp(X) = integral from p0eos to p0eos + X of (v - T dv/dT) dp.
double PressureEnthalpy(const th_fluid *f, const Terms &t, double X) {
  const double A = f->A, B = t.B, TK = t.TK;
  const double l = -f->alph / (1.0 - f->alph * TK);
  const double K1 = TK * t.Bp - X - B - TK * l * (X + B);
  return (A * (K1 * std::log1p(X / B) + X - TK * t.Bp * X / B + X * TK * l) + X * (1.0 + TK * l)) /
         t.N;
}

// Sp(X) = integral from p0eos to p0eos + X of -dv/dT dp.
double PressureEntropy(const th_fluid *f, const Terms &t, double X) {
  const double A = f->A, B = t.B;
  const double a = 1.0 - f->alph * t.TK;
  const double ln = std::log1p(X / B);
  return (-f->alph / (a * a)) * (A * (X + B) * (1.0 - ln) + X - A * B) / f->rhob -
         (A * t.Bp / (B * t.N)) * (-B * ln + X);
}

// The heat-capacity error (off the law's domain, or a speed of sound that
// gives no positive heat capacity); 0 when the fluid tests are off.
double CpFailure(thh_node *n) {
  display_error_and_exit(n, kSpecificHeatError);
  return 0.0;
}

// The heat capacity at the base pressure over [t0cporcs, T] by Simpson's
// rule, of cp itself (enthalpy) or of cp / TK (entropy).
bool SimpsonBase(thh_node *n, bool perKelvin, double *value) {
  const th_fluid *f = n->fluid;
  const double T0 = f->t0cporcs, T = *n->t;
  const double Ts[3] = {T0, (T0 + T) / 2.0, T};
  double c[3];
  for (int i = 0; i < 3; ++i) {
    if (!BaseCp(f, Ts[i], &c[i])) {
      CpFailure(n);
      return false;
    }
    if (perKelvin) c[i] /= Ts[i] + kT0K;
  }
  *value = (T - T0) / 2.0 * (c[0] / 3.0 + 4.0 * c[1] / 3.0 + c[2] / 3.0);
  return true;
}

int RefuseBode(int index, const char *reason) {
  tvkfprintf(stderr, "\nThe Bode-type data of thermal-hydraulic fluid # %d are refused: %s\n",
             index, reason);
  return 2;
}

// Smallest value of the cubic B over [a, b] (TK): at the ends or where B'
// vanishes inside.
double MinimumOfCubic(const double *law, double a, double b) {
  auto B = [&](double TK) { return law[3] + TK * (law[4] + TK * (law[5] + TK * law[6])); };
  double lowest = std::min(B(a), B(b));
  const double qa = 3.0 * law[6], qb = 2.0 * law[5], qc = law[4];
  if (qa == 0.0) {
    if (qb != 0.0) {
      const double r = -qc / qb;
      if (r > a && r < b) lowest = std::min(lowest, B(r));
    }
    return lowest;
  }
  const double disc = qb * qb - 4.0 * qa * qc;
  if (disc < 0.0) return lowest;
  const double sq = std::sqrt(disc);
  for (double r : {(-qb - sq) / (2.0 * qa), (-qb + sq) / (2.0 * qa)})
    if (r > a && r < b) lowest = std::min(lowest, B(r));
  return lowest;
}

// The checks of Bode data on the validity range [tmin, tmax]; 0 or 2.
int CheckBodeData(int index, const double *point, const double *law, const double *cp, int cporcs,
                  int bdftype) {
  if (bdftype < 1 || bdftype > 3) return RefuseBode(index, "the law type must be 1, 2 or 3.");
  const double rhob = law[0], alph = law[1], A = law[2];
  if (!(rhob > 0.0) || !(A > 0.0)) return RefuseBode(index, "rhob and A must be positive.");
  const double t1 = std::min(point[4], point[5]), t2 = std::max(point[4], point[5]);
  const double a = t1 + kT0K, b = t2 + kT0K;
  if (!(1.0 - alph * a > 0.0) || !(1.0 - alph * b > 0.0))
    return RefuseBode(index, "1 - alph TK must be positive over the temperature range.");
  const double lowestB = bdftype == 1 ? law[3] : MinimumOfCubic(law, a, b);
  if (!(lowestB > 0.0)) return RefuseBode(index, "B must be positive over the temperature range.");
  if (bdftype == 1 || cporcs == 1) return 0;
  // Speed of sound at the definition point: positive, and the isothermal
  // compressibility there must exceed the isentropic one, 1 / c^2.
  constexpr int kSamples = 400;
  const double T0 = point[1];
  for (int i = 0; i <= kSamples; ++i) {
    const double T = t1 + (t2 - t1) * i / kSamples;
    const double dT = T - T0;
    const double c = cp[0] + dT * (cp[1] + dT * cp[2]);
    if (!(c > 0.0))
      return RefuseBode(index, "the speed of sound must be positive over the temperature range.");
    const double TK = T + kT0K;
    const double N = rhob * (1.0 - alph * TK);
    const double B = law[3] + TK * (law[4] + TK * (law[5] + TK * law[6]));
    // At the definition pressure x = 0: drho/dp = A N / B.
    if (!(A * N / B > 1.0 / (c * c)))
      return RefuseBode(index,
                        "drho/dp must exceed 1 / c^2 (the isentropic compressibility) over the "
                        "temperature range.");
  }
  return 0;
}

// The slope of the specific volume 1 / rho at (p, T, fluid index) from the
// slope `drho` of the density (Bode-type fluids only; `entry` names the
// caller in the message that refuses other fluids).
double SpecificVolumeSlope(double *p, double *T, int *fi, const char *entry,
                           double (*drho)(thh_node *)) {
  thh_node node;
  tfnodepti_(&node, p, T, fi);
  if (node.fluid->bdftype < 1) {
    tvkfprintf(stderr, "%s supported only for TFFD4/TFFD04\n", entry);
    TvkExit(1);
  }
  const double rho = tfrhonode_(&node);
  return -drho(&node) / (rho * rho);
}

}  // namespace

namespace tvk::th {

int CreateViscosityObject(const char *text, int visctype) {
  static const char *const dynamic[] = {"cP", "degC", "barA"};
  static const char *const kinematic[] = {"cSt", "degC", "barA"};
  return tfbdcreatesplorexppti_(text, const_cast<char **>(visctype == 1 ? dynamic : kinematic));
}

bool TableFitsLaw(const char *text, int arguments, const char *names, bool anyDimension) {
  // A text that is an expression of the law's arguments (T, and P for laws
  // of two) names no file: asking the table reader for its type would
  // report a file that cannot be opened.
  static const char *const kArguments[] = {"T", "P"};
  if (arguments >= 1 && arguments <= 2) {
    const int expression = CheckExpressionQuietly(GetGlobalSystem(), text, arguments,
                                                  const_cast<char **>(kArguments), 1);
    if (expression >= 0) {
      expfree_(&expression);
      return true;
    }
  }
  int type = GetTableFormat(text);
  int inputs = 0, outputs = 1;
  if (!anyDimension && type != TABLE_FORMAT_RSM) return true;
  if (type >= TABLE_FORMAT_1D && type <= TABLE_FORMAT_8D) {
    inputs = TableFormatToDim_(&type);
  } else if (type == TABLE_FORMAT_T1D || type == TABLE_FORMAT_T3D) {
    inputs = type == TABLE_FORMAT_T1D ? 2 : 3;
  } else if (type == TABLE_FORMAT_RSM) {
    int rsmType = -1;
    double ***blocks = nullptr;
    if (!rsmread_(text, &inputs, &outputs, nullptr, nullptr, &blocks, nullptr, nullptr, &rsmType))
      return true;  // the compiler of the text reports what cannot be read
    rsmfreelist_(&rsmType, &inputs, &outputs, blocks);
  }
  if (inputs <= arguments && outputs <= 1) return true;
  tvkfprintf(stderr,
             "\nThe table in file '%s' is no law of %s: it takes %d arguments and gives %d "
             "values.\n",
             text, names, inputs, outputs);
  return false;
}

int CreateConductivityObject(const char *text) {
  static const char *const units[] = {"W/m/degC", "degC", "barA"};
  return tfbdcreatesplorexppti_(text, const_cast<char **>(units));
}

}  // namespace tvk::th

extern "C" {

double tfbdrhonode_(thh_node *n) {
  const State s = NodeState(n);
  // The same lower limit and error as the polynomial density (on the
  // specific volume).
  return 1.0 / tvk::th::LimitedVolume(n, s.L / s.t.N);
}

double tfbdvsnode_(thh_node *n) { return 1.0 / tfbdrhonode_(n); }

double tfbdbmnode_(thh_node *n) {
  State s;
  if (!NodeState(n, kBulkModulusError, &s)) return 0.0;
  return s.L * (s.t.B + s.x) / n->fluid->A;
}

double tfbddrhodpnode_(thh_node *n) { return DrhoDp(n->fluid, NodeState(n)); }

double tfbddrhodtnode_(thh_node *n) { return DrhoDt(n->fluid, NodeState(n)); }

double tfbdd2rhodt2node_(thh_node *n) {
  const th_fluid *f = n->fluid;
  if (f->bdftype == 1) return 0.0;
  const State s = NodeState(n);
  const double A = f->A, x = s.x, L = s.L, B = s.t.B, Bp = s.t.Bp, N = s.t.N;
  const double u = L * B * (B + x);
  return (A * x / (L * u)) * (Bp * Bp * N * (L * (x + 2.0 * B) + 2.0 * A * x) / u +
                              2.0 * f->alph * f->rhob * Bp - N * s.t.Bpp);
}

double tfbdcpnode_(thh_node *n) {
  const th_fluid *f = n->fluid;
  double cp = 0.0;
  if (!BaseCp(f, *n->t, &cp)) return CpFailure(n);
  if (f->alph == 0.0 && f->bdftype < 2) return cp;
  return cp + tfbdcppnode_(n);
}

double tfbdcppnode_(thh_node *n) {
  const th_fluid *f = n->fluid;
  const Terms t = TemperatureTerms(f, *n->t);
  const double X = *n->p - f->p0eos, Xc = f->p0cporcs - f->p0eos;
  if (!InDomain(f, t, X) || !InDomain(f, t, Xc)) return CpFailure(n);
  double F = CpCorrectionIntegral(f, t, X);
  if (f->p0cporcs != f->p0eos) F -= CpCorrectionIntegral(f, t, Xc);
  return -t.TK * F;
}

double tfbdalphanode_(thh_node *n) {
  const th_fluid *f = n->fluid;
  if (f->alph == 0.0 && f->bdftype < 2) return 0.0;
  State s;
  if (!NodeState(n, kAlphaError, &s)) return 0.0;
  return -DrhoDt(f, s) / Rho(s);
}

double tfbdgammanode_(thh_node *n) {
  const th_fluid *f = n->fluid;
  if (f->alph == 0.0 && f->bdftype < 2) return 1.0;
  State s;
  if (!NodeState(n, kGammaError, &s)) return 0.0;
  const double cp = tfbdcpnode_(n);
  const double rho = Rho(s), drhodt = DrhoDt(f, s);
  const double denominator = 1.0 - drhodt * drhodt * s.t.TK / (cp * rho * rho * DrhoDp(f, s));
  const double gamma = 1.0 / denominator;
  if (!(denominator != 0.0) || !std::isfinite(gamma)) {
    display_error_and_exit(n, kGammaError);
    return 0.0;
  }
  return gamma;
}

double tfbdhnode_(thh_node *n) {
  const th_fluid *f = n->fluid;
  const Terms t = TemperatureTerms(f, *n->t);
  const double X = *n->p - f->p0eos, Xc = f->p0cporcs - f->p0eos;
  if (!InDomain(f, t, X) || !InDomain(f, t, Xc)) {
    display_error_and_exit(n, kEnthalpyError);
    return 0.0;
  }
  double h0 = 0.0;
  if (f->cporcs == 1) {
    const double dT = *n->t - f->t0cporcs;
    h0 = dT * (f->cporcs00 + dT * (f->cporcs0t / 2.0 + dT * f->cporcs0t2 / 3.0));
  } else if (!SimpsonBase(n, false, &h0)) {
    return 0.0;
  }
  double h = h0 + PressureEnthalpy(f, t, X);
  if (f->p0eos != f->p0cporcs) h -= PressureEnthalpy(f, t, Xc);
  return h;
}

double tfbdsnode_(thh_node *n) {
  const th_fluid *f = n->fluid;
  const Terms t = TemperatureTerms(f, *n->t);
  const double X = *n->p - f->p0eos, Xc = f->p0cporcs - f->p0eos;
  if (!InDomain(f, t, X) || !InDomain(f, t, Xc)) {
    display_error_and_exit(n, kEntropyError);
    return 0.0;
  }
  double s0 = 0.0;
  if (f->cporcs == 1) {
    const double T0K = f->t0cporcs + kT0K, dT = *n->t - f->t0cporcs;
    s0 = dT * (f->cporcs0t - f->cporcs0t2 * T0K + f->cporcs0t2 * dT / 2.0) +
         std::log(t.TK / T0K) * (f->cporcs00 - f->cporcs0t * T0K + f->cporcs0t2 * T0K * T0K);
  } else if (!SimpsonBase(n, true, &s0)) {
    return 0.0;
  }
  // The entropy is counted from the heat-capacity definition pressure: the
  // pressure part from p0eos to p minus that from p0eos to p0cporcs.
  double s = s0 + PressureEntropy(f, t, X);
  if (f->p0eos != f->p0cporcs) s -= PressureEntropy(f, t, Xc);
  return s;
}

double tfcsnode_(thh_node *n) {
  const double Ks = tfbms2node_(n);
  const double rho = tfrhonode_(n);
  const double c2 = Ks / rho;
  return c2 > 0.0 ? std::sqrt(c2) : 0.0;
}

double tfdvsdppti_(double *p, double *T, int *fi) {
  return SpecificVolumeSlope(p, T, fi, "tfdvsdppti_", tfbddrhodpnode_);
}

double tfdvsdtpti_(double *p, double *T, int *fi) {
  return SpecificVolumeSlope(p, T, fi, "tfdvsdtpti_", tfbddrhodtnode_);
}

double tfcspti_(double *p, double *T, int *fi) {
  return tvk::th::OnTemporaryNode(tfcsnode_, p, T, fi);
}

double tfcstix_(double *p, double *T, int *fi, double *xg, double *xu) {
  return tvk::th::AtPoint<tfcsnode_>(p, T, fi, xg, xu);
}

double tfcsid_(double *id) { return tfcsnode_(tvk::th::NodeOfId(id, "tfcsid_")); }

int RegisterThFluidBdProp_(int *index, const char *name, double *point, double *law, double *cp,
                           int *cporcs, int *visctype, int *viscdata, const char *visc_text,
                           int *lamdata, const char *lam_text, int *bdftype) {
  th_fluid *f = tvk::th::CheckedFluid(*index);
  if (CheckBodeData(*index, point, law, cp, *cporcs, *bdftype) != 0) return 2;
  if (*viscdata == 2 && !tvk::th::AcceptedViscosityKind(*visctype, *index)) return 2;
  tf_set_name_(f, name);
  f->bdftype = *bdftype;
  // The law and the heat-capacity coefficients (the kind of the last one is
  // settled below).
  registerBodeThermodynamicProp_(law, cporcs, cp, index);
  if (f->degree == 20.0 || f->degree == 2.0) {
    double from[2] = {f->p0eos, f->t0eos};
    double to[2] = {point[0], point[1]};
    adapt_viscosity_polycoeffs_to_new_definition_point_(index, from, to);
    adapt_thermalcond_polycoeffs_to_new_definition_point_(index, from, to);
  }
  f->p0 = f->p0cporcs = f->p0eos = point[0];
  f->t0 = f->t0cporcs = f->t0eos = point[1];
  registerBoundaries_(&point[2], index);
  f->pref = f->p0;
  f->tref = f->t0;
  f->href = f->sref = f->hoffset = f->soffset = 0.0;
  if (f->bdftype == 1) {
    f->cporcs0t2 = 0.0;
    f->cporcs = 1;
  } else {
    f->cporcs0t2 = cp[2];
    f->cporcs = *cporcs;
  }
  f->visctype = *visctype;
  f->viscdata = *viscdata;
  f->lamdata = *lamdata;
  int result = 0;
  if (f->viscdata == 2) {
    tvk::th::CopyText(&f->visc_str, visc_text, "RegisterThFluidBdProp_");
    f->visc_ind = tvk::th::CreateViscosityObject(f->visc_str, f->visctype);
    if (f->visc_ind == -1) result = 2;
  }
  if (f->lamdata == 2) {
    tvk::th::CopyText(&f->lam_str, lam_text, "RegisterThFluidBdProp_");
    f->lam_ind = tvk::th::CreateConductivityObject(f->lam_str);
    if (f->lam_ind == -1) result = 2;
  }
  tvk::th::ReferenceEvaluation reference(*index);
  tvk::th::ComputeReferenceDensity(*index);
  return result;
}

int tfbdcreatesplorexppti_(const char *given, char **units) {
  static const char *const names[] = {"T", "P"};
  // A table file named from an environment variable ("$TVK/...") is read,
  // and named in the messages, as the file that is tried.
  const std::string tried = tvk::ExpandLeadingEnvVar(given);
  const char *text = tried.c_str();
  if (!tvk::th::TableFitsLaw(text, 2, "T and P", true)) {
    tvkfprintf(stderr, "Error while interpreting expression or table %s\n", text);
    return -1;
  }
  int dimension = -1, count = 2, interpolation = 3, disc = 0;
  int boundary[4] = {1, 1, 1, 1};
  int extrapolation[4] = {1, 1, 1, 1};
  double ends[4] = {0.0, 0.0, 0.0, 0.0};
  const int handle = strinitu_(const_cast<char *>(text), &dimension, const_cast<char **>(names),
                               &count, &interpolation, boundary, extrapolation, ends, &disc, units);
  if (handle == -1) tvkfprintf(stderr, "Error while interpreting expression or table %s\n", text);
  return handle;
}

}  // extern "C"
