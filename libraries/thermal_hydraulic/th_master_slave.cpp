// The master/slave fluid data file: a master writes its data-defined
// fluids once, a slave reads them before it defines any fluid of its own.
#include "libraries/thermal_hydraulic/th_master_slave.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "libraries/thermal_hydraulic/th_bode.h"
#include "libraries/thermal_hydraulic/th_internal.h"
#include "libraries/thermal_hydraulic/th_laws_internal.h"
#include "libraries/thermal_hydraulic/th_register.h"
#include "libraries/thermal_hydraulic/th_splines.h"
#include "libraries/thermal_hydraulic/th_user.h"

namespace {

// The reader's limits: blocks per file and fluid indexes.
constexpr int kMaxFluids = 100;

// Set once the file is complete; later calls of the writer then return at once, so fluids defined
// or changed afterwards do not reach the file.
bool masterFileWritten = false;
// The file the block reader reads (named in its value errors).
std::string readerPath;

// Closes the file when the enclosing function returns, and accepts a null pointer, so it can wrap
// the result of an open before that is tested. It must not be copied, since both copies would
// close the same file.
struct FileCloser {
  FILE *file;
  ~FileCloser() {
    if (file) std::fclose(file);
  }
};

// The fields in the order of the file; the fluid's characteristic block.
double th_fluid::*const kGasFields[] = {
    &th_fluid::ambt,   &th_fluid::xair,   &th_fluid::gamma,  &th_fluid::rgamma, &th_fluid::muair,
    &th_fluid::psat,   &th_fluid::pvaph,  &th_fluid::pvapl,  &th_fluid::muvap,  &th_fluid::mvap,
    &th_fluid::rhoair, &th_fluid::rhovap, &th_fluid::rhoref, &th_fluid::degree};
// Writer and reader walk these same tables, so the order here is the file format. Moving or adding
// a field changes both sides together, but a file written with another order would be read into
// the wrong fields without any message.
double th_fluid::*const kExchangeFields[] = {
    &th_fluid::cpair, &th_fluid::cpvap,   &th_fluid::lambdaair, &th_fluid::lambdavap,
    &th_fluid::xmair, &th_fluid::aeratau, &th_fluid::disstau};
// The point p0, t0 of the enthalpy and entropy laws is not among these; the reader derives it from
// p0eos and t0eos.
double th_fluid::*const kPointFields[] = {
    &th_fluid::p0eos,   &th_fluid::t0eos,   &th_fluid::p0cporcs, &th_fluid::t0cporcs,
    &th_fluid::pref,    &th_fluid::tref,    &th_fluid::href,     &th_fluid::sref,
    &th_fluid::hoffset, &th_fluid::soffset, &th_fluid::dina,     &th_fluid::dinb,
    &th_fluid::dinc};
// The order is not that of the polynomials: vspt2, for example, comes after the vsp2 terms.
double th_fluid::*const kLawFields[] = {
    &th_fluid::vs0,    &th_fluid::mu0,     &th_fluid::cp0,    &th_fluid::lam0,
    &th_fluid::pmin,   &th_fluid::pmax,    &th_fluid::tmin,   &th_fluid::tmax,
    &th_fluid::vst,    &th_fluid::vst2,    &th_fluid::vsp,    &th_fluid::vspt,
    &th_fluid::vsp2,   &th_fluid::vsp2t,   &th_fluid::vsp2t2, &th_fluid::vspt2,
    &th_fluid::vsp3,   &th_fluid::vsp3t,   &th_fluid::vsp3t2, &th_fluid::ht,
    &th_fluid::ht2,    &th_fluid::ht3,     &th_fluid::hp,     &th_fluid::hpt,
    &th_fluid::hp2,    &th_fluid::hp2t,    &th_fluid::hp2t2,  &th_fluid::hpt2,
    &th_fluid::hp3,    &th_fluid::hp3t,    &th_fluid::hp3t2,  &th_fluid::hp4,
    &th_fluid::hp4t,   &th_fluid::hp4t2,   &th_fluid::mup,    &th_fluid::mupt,
    &th_fluid::mut,    &th_fluid::mut2,    &th_fluid::mup2,   &th_fluid::mup2t,
    &th_fluid::mup2t2, &th_fluid::mupt2,   &th_fluid::mup3,   &th_fluid::mup3t,
    &th_fluid::mup3t2, &th_fluid::mut3,    &th_fluid::mupt3,  &th_fluid::mup2t3,
    &th_fluid::mup3t3, &th_fluid::cpt,     &th_fluid::cpt2,   &th_fluid::cpp,
    &th_fluid::cppt,   &th_fluid::cpp2,    &th_fluid::cpp2t,  &th_fluid::cpp3,
    &th_fluid::cpp3t,  &th_fluid::cpp4,    &th_fluid::cpp4t,  &th_fluid::lamt,
    &th_fluid::lamt2,  &th_fluid::lamp,    &th_fluid::lampt,  &th_fluid::lamp2,
    &th_fluid::lamp2t, &th_fluid::lamp2t2, &th_fluid::lampt2, &th_fluid::lamp3,
    &th_fluid::lamp3t, &th_fluid::lamp3t2};
// Written and read even when bdftype is 0, so the numeric part of a block has the same length for
// every fluid.
double th_fluid::*const kBodeFields[] = {
    &th_fluid::rhob,     &th_fluid::alph,     &th_fluid::A,  &th_fluid::B1,
    &th_fluid::B2,       &th_fluid::B3,       &th_fluid::B4, &th_fluid::cporcs00,
    &th_fluid::cporcs0t, &th_fluid::cporcs0t2};
// Catches a law value dropped or added by mistake; two swapped entries would pass.
static_assert(sizeof kLawFields / sizeof kLawFields[0] == 70, "70 law values per fluid");

// True when the fluid depends on functions. Their addresses mean nothing in another process, so
// such a fluid cannot be described by a file. A hook added to the record has to be listed here
// too, or the fluid would be sent without it.
bool HasHooks(const th_fluid *f) {
  const bool set[] = {f->userd_rho != nullptr,
                      f->userd_spare1 != nullptr,
                      f->userd_spare2 != nullptr,
                      f->userd_mu != nullptr,
                      f->userd_cp != nullptr,
                      f->userd_lam != nullptr,
                      f->userd_bm != nullptr,
                      f->userd_alpha != nullptr,
                      f->userd_h != nullptr,
                      f->userd_s != nullptr,
                      f->userdnode_rho != nullptr,
                      f->userdnode_mu != nullptr,
                      f->userdnode_cp != nullptr,
                      f->userdnode_lam != nullptr,
                      f->userdnode_bm != nullptr,
                      f->userdnode_alpha != nullptr,
                      f->userdnode_h != nullptr,
                      f->userdnode_s != nullptr,
                      f->userdnode_bms != nullptr,
                      f->userdnode_gamma != nullptr,
                      f->userdnode_voidcontent != nullptr,
                      f->userdnode_theta != nullptr,
                      f->userdnode_dthetadp != nullptr,
                      f->userdnode_phivap != nullptr,
                      f->userdnode_dphivapdp != nullptr,
                      f->userdnode_dxu != nullptr,
                      f->userdnode_free != nullptr,
                      f->userdnode_xueq != nullptr,
                      f->userdnode_ts != nullptr,
                      f->userdnode_update != nullptr,
                      f->end_hook != nullptr,
                      f->has_end_hook != 0};
  for (bool hook : set)
    if (hook) return true;
  return false;
}

// Name shared by writer and reader, which have to agree on it: base "pump" gives "pump.thhdp", and
// a batch run with extension "3" gives "pump.thhdp.3". The extension may be null only outside a
// batch run.
std::string FileName(const char *base, bool batch, const char *extension) {
  std::string name = std::string(base) + ".thhdp";
  if (batch) name += std::string(".") + extension;
  return name;
}

template <size_t N>
void WriteDoubles(FILE *file, const th_fluid *f, double th_fluid::*const (&fields)[N]) {
  // One value per line with fifteen significant digits: a third is written as
  // 3.33333333333333e-01.
  for (double th_fluid::*field : fields) std::fprintf(file, "%25.14e\n", f->*field);
}

template <size_t N>
void ReadDoubles(FILE *file, th_fluid *f, double th_fluid::*const (&fields)[N]) {
  // The bounds let through the whole range of a double: reals are not range checked here, unlike
  // the integer options.
  for (double th_fluid::*field : fields)
    f->*field = GetAsciiReal(file, -HUGE_VAL, HUGE_VAL, readerPath.c_str());
}

int ReadInt(FILE *file, int min, int max) {
  return GetAsciiInteger(file, min, max, readerPath.c_str());
}

// The message is used as a format and must hold exactly one %d, for the fluid index.
[[noreturn]] void BlockError(const char *message, int index) {
  tvkfprintf(stderr, message, index);
  tvkfprintf(stderr, "Terminating the program.\n");
  TvkExit(1);
}

// A text line of the block, as a file name or expression.
void ReadText(FILE *file, char **field, const char *message, int index) {
  char *text = GetFileNameFromText(file);
  if (!text) BlockError(message, index);
  // The old text is released only after the new line has been read. The field takes ownership of
  // the new text, which a later call frees in the same way.
  std::free(*field);
  *field = text;
}

}  // namespace

extern "C" {

void masterwritethhdp(void) {
  if (masterFileWritten) return;
  // A null registry means that no fluid was ever set up, which ends the run instead of producing
  // an empty file.
  th_fluid_props *props = tvk::th::Registry();
  if (!props) {
    tvkfprintf(stderr, "no THH fluid defined\n");
    TvkExit(1);
  }
  // Stays null outside a batch run; the file name is built from that test further down.
  const char *extension = nullptr;
  if (isbatchrun_()) {
    extension = GetFileNameExtension();
    if (!extension) {
      tvkfprintf(stderr, "batch run has invalid extension!\n");
      TvkExit(1);
    }
  }
  // Which fluids travel: those defined by data alone, within the reader's
  // limits.
  std::vector<int> sent;
  // Fluid indexes start at 1 and the records at 0.
  for (int i = 1; i <= props->count; ++i) {
    const th_fluid *f = &props->records[i - 1];
    if (!f->defined) continue;
    // Fluids with hooks are left out and the run goes on. The user is told only when the fluid is
    // declared user-defined; otherwise it is skipped silently.
    if (HasHooks(f)) {
      if (f->is_userd > 0) {
        tvkfprintf(stderr, "The Thermal-Hydraulic fluid %d uses user-defined functions.\n", i);
        tvkfprintf(stderr, "This property CANNOT be transferred to a slave automatically.\n");
        tvkfprintf(stderr, "If you want to use these fluid properties, copy/paste it from\n");
        tvkfprintf(stderr, "the master to the slave.\n");
      }
      continue;
    }
    // Ends the run instead of dropping fluids, since the slave's reads accept at most this count
    // and this index. The test comes before the file is opened, so a refusal does not leave a
    // partial file.
    if (i > kMaxFluids || int(sent.size()) >= kMaxFluids) {
      tvkfprintf(stderr,
                 "\nThe Thermal-Hydraulic fluid %d cannot be handed to a slave: a slave reads at "
                 "most %d fluids with indexes up to %d.\nTerminating the program.\n",
                 i, kMaxFluids, kMaxFluids);
      TvkExit(1);
    }
    sent.push_back(i);
  }
  const std::string name = FileName(GetCircuitName(), extension != nullptr, extension);
  // Only a regular file: a named pipe in its place is refused, never
  // waited on.
  FileCloser out{tvk::OpenOutputSideFile(name.c_str())};
  if (!out.file) {
    tvkfprintf(stderr, "Unable to open file %s for writing.\n", name.c_str());
    TvkExit(1);
  }
  FILE *file = out.file;
  // The count precedes the blocks and tells the reader how many to expect, so it is the number of
  // fluids sent, not the number of records.
  std::fprintf(file, "# Number of THH general properties.\n%d\n", int(sent.size()));
  // The order of these writes is the contract with createThFluidPropFromMaster: each item has its
  // read there in the same place. The comment line and the index are consumed earlier, by
  // slavereadthhdp.
  for (int i : sent) {
    const th_fluid *f = &props->records[i - 1];
    std::fprintf(file, "# THH fluid index %d.\n%d\n%s\n", i, i, f->name);
    WriteDoubles(file, f, kGasFields);
    std::fprintf(file, "%d\n%d\n%d\n%d\n", f->is_userd, f->scavtype, f->thh_mode, f->inittemp);
    WriteDoubles(file, f, kExchangeFields);
    std::fprintf(file, "%d\n", f->aeropt);
    WriteDoubles(file, f, kPointFields);
    std::fprintf(file, "%d\n%25.14e\n%d\n", f->solubility_opt, f->solubility, f->dyn_opt);
    WriteDoubles(file, f, kLawFields);
    std::fprintf(file, "%d\n", f->bdftype);
    WriteDoubles(file, f, kBodeFields);
    std::fprintf(file, "%d\n%d\n%d\n%d\n", f->cporcs, f->visctype, f->viscdata, f->lamdata);
    // Text lines are present only for the options that use them. The reader tests the same
    // options, with values it has already read, so a condition changed here must be changed there
    // or the rest of the file shifts.
    if (f->viscdata == 2) std::fprintf(file, "%s\n", f->visc_str ? f->visc_str : "");
    if (f->lamdata == 2) std::fprintf(file, "%s\n", f->lam_str ? f->lam_str : "");
    // Model 3 takes two lines, pvaph2T first; the reader fetches them in this order.
    if (f->scavtype == 3)
      std::fprintf(file, "%s\n%s\n", f->pvaph2T_str ? f->pvaph2T_str : "",
                   f->pvapl2T_str ? f->pvapl2T_str : "");
    if (f->dyn_opt == 2)
      std::fprintf(file, "%s\n%s\n", f->dynaera_str ? f->dynaera_str : "",
                   f->dyndiss_str ? f->dyndiss_str : "");
  }
  masterFileWritten = true;
}

void slavereadthhdp(const char *base, int batch, const char *extension) {
  InitGlobalThhPropsIfNecessary();
  // The file's fluids keep the master's indexes, so they have to be installed before the slave
  // defines any.
  if (tvk::th::Registry()->count > 0) {
    tvkfprintf(stderr, "Slave is trying to install THH fluid properties too late.\n");
    tvkfprintf(stdout, "Slave is trying to install THH fluid properties too late.\n");
    TvkExit(1);
  }
  // A null extension is replaced by an empty one, because FileName appends it in a batch run.
  const std::string name = FileName(base, batch != 0, extension ? extension : "");
  // With an error code the test does not throw; a path that cannot be examined counts as a missing
  // file.
  std::error_code error;
  // A master without such a file is a normal case: the slave goes on with no fluids installed.
  if (!std::filesystem::exists(name, error)) {
    tvkfprintf(stdout, "File %s does not exist.\n", name.c_str());
    tvkfprintf(stdout, "Assuming there are no THH fluid properties.\n");
    return;
  }
  FileCloser in{tvk::OpenSideFile(name.c_str(), "r")};
  if (!in.file) {
    tvkfprintf(stderr, "Unable to open file %s for reading.\n", name.c_str());
    TvkExit(1);
  }
  // Reads one character to tell an empty file from one with content, then puts it back so that the
  // comment reader sees the whole first line.
  const int first = std::fgetc(in.file);
  if (first == EOF) {
    tvkfprintf(stderr, "\nFile %s is empty.\n", name.c_str());
    TvkExit(1);
  }
  std::ungetc(first, in.file);
  // Has to be set before the first number is read, as the value errors quote it.
  readerPath = name;
  IgnoreComment(in.file);
  // Zero is accepted: the master writes it when none of its fluids could be sent, and the loop
  // then does nothing.
  const int count = ReadInt(in.file, 0, kMaxFluids);
  for (int b = 0; b < count; ++b) {
    IgnoreComment(in.file);
    // The index is read before the call starts, so the file is left at the name line, where the
    // block reader begins.
    createThFluidPropFromMaster(in.file, ReadInt(in.file, 1, kMaxFluids));
  }
}

void createThFluidPropFromMaster(FILE *file, int index) {
  // The record is created first and then overwritten field by field; an error on the way ends the
  // run, so a half-filled fluid is not used.
  thCreateFluidProp(index);
  th_fluid *f = tvk::th::CheckedFluid(index);
  // The name as it was written: plain text, never a path to look for.
  char *name = tvk::th::ReadPlainLine(file);
  if (!name) BlockError("\nCannot read the name of fluid %d.\n", index);
  tf_set_name_(f, name);
  // The line is freed here, so the record cannot rely on this buffer after tf_set_name_ returns.
  std::free(name);
  ReadDoubles(file, f, kGasFields);
  // This can be above 0 even for a fluid that was sent: the writer leaves fluids out for their
  // hooks, not for this option.
  f->is_userd = ReadInt(file, 0, 3);
  f->scavtype = ReadInt(file, 0, 3);
  f->thh_mode = ReadInt(file, 0, 5);
  f->inittemp = ReadInt(file, 0, 2);
  ReadDoubles(file, f, kExchangeFields);
  f->aeropt = ReadInt(file, 0, 3);
  ReadDoubles(file, f, kPointFields);
  // Not in the file: the enthalpy and entropy laws get the definition point of the density law.
  f->p0 = f->p0eos;
  f->t0 = f->t0eos;
  f->solubility_opt = ReadInt(file, 1, 2);
  f->solubility = GetAsciiReal(file, -HUGE_VAL, HUGE_VAL, readerPath.c_str());
  f->dyn_opt = ReadInt(file, 1, 2);
  ReadDoubles(file, f, kLawFields);
  f->bdftype = ReadInt(file, 0, 3);
  ReadDoubles(file, f, kBodeFields);
  f->cporcs = ReadInt(file, 0, 1);
  f->visctype = ReadInt(file, 0, 2);
  // The DIN coefficients travel in the file: viscosity data 3 is accepted.
  f->viscdata = ReadInt(file, 0, 3);
  f->lamdata = ReadInt(file, 0, 2);
  f->init_rhoref = 0;
  // Checked only with a cavitation model, since the liquid-only model 0 does not mix in gas or
  // vapour.
  if (f->scavtype > 0 && !tvk::th::CheckGasData(f, index))
    BlockError("\nRefused gas and vapour data for fluid %d.\n", index);
  // Handles of tables and expressions belong to the process that made them, so the file carries
  // the text and the object is built again here; -1 stands for no object.
  f->visc_ind = -1;
  if (f->viscdata == 2) {
    ReadText(file, &f->visc_str, "\nCannot read viscosity file or expression for fluid %d.\n",
             index);
    // The visctype read above decides the unit of the viscosity, so it has to be known before the
    // object is created.
    f->visc_ind = tvk::th::CreateViscosityObject(f->visc_str, f->visctype);
    if (f->visc_ind == -1)
      BlockError("\nCannot create viscosity file/expression for fluid %d.\n", index);
  }
  f->lam_ind = -1;
  if (f->lamdata == 2) {
    ReadText(file, &f->lam_str, "\nCannot read lambda file or expression for fluid %d.\n", index);
    f->lam_ind = tvk::th::CreateConductivityObject(f->lam_str);
    if (f->lam_ind == -1)
      BlockError("\nCannot create lambda file/expression for fluid %d.\n", index);
  }
  // Models 0 and 1 are given the default saturation pressure through thh_reset_psat_, whatever
  // value came with the block.
  if (f->scavtype <= 1) {
    double psat = tvk::th::kDefaultPsat;
    thh_reset_psat_(&psat, &index);
  }
  if (f->scavtype == 3) {
    ReadText(file, &f->pvaph2T_str, "\nCannot read pvaph2T file or expression for fluid %d.\n",
             index);
    ReadText(file, &f->pvapl2T_str, "\nCannot read pvapl2T file or expression for fluid %d.\n",
             index);
    // The functions called from here on that return a status report failure with 2, so that value
    // alone is tested.
    if (thh_set_pvap_laws_(f->pvaph2T_str, f->pvapl2T_str, &index) == 2)
      BlockError("\nCannot create pvaph / pvaph laws for fluid %d.\n", index);
  }
  // Both handles are marked as absent first; only option 2 supplies laws for them.
  f->dynaera_ind = f->dyndiss_ind = -1;
  if (f->dyn_opt == 2) {
    ReadText(file, &f->dynaera_str,
             "\nCannot read dynamic of xu (aeration) file or expression for fluid %d.\n", index);
    ReadText(file, &f->dyndiss_str,
             "\nCannot read dynamic of xu (dissolution) file or expression for fluid %d.\n", index);
    // The option and the index are passed by address; the option goes in as a local copy, so the
    // record's value cannot be changed through it.
    int option = f->dyn_opt;
    if (tfsetdynaeradiss_(&option, f->dynaera_str, f->dyndiss_str, &index) == 2)
      BlockError("\nCannot create aeration/dissolution dynamics laws for fluid %d.\n", index);
  }
  // The splines come last, once the gas data, the laws and their objects are in the record.
  // tfbmsnode_ reads gamma from the first of them when it does not compute it directly.
  if (tfcreate_gamma_spline_(&index) == 2)
    BlockError("\nCannot create gamma spline for fluid %d.\n", index);
  if (tfcreate_isentropic_temp_(&index) == 2)
    BlockError("\nCannot create isentropic temperature spline for fluid %d.\n", index);
}

}  // extern "C"
