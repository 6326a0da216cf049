/*
 * Opens a compiled model library with dlopen and fills the function slots through which the model
 * is run. load() builds an absolute path, opens the file, checks the template version, then
 * resolves the required exports and last the optional ones; a failure before the optional ones
 * ends the load with 0. Missing optional exports get no-op functions, so the load still succeeds,
 * with a warning. Messages go through owner_, which may be null. Slots may be called only after
 * load() has returned 1 and until unload().
 */
#include "runner/model_library.h"

#include "runner/daemon_common_model.h"
#include "runner/runner_build.h"

#include <QDir>
#include <QFile>

#include <climits>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What stands in for a missing optional export: one no-op per signature,
// each answering success where the caller reads a result.
extern "C" {
void noOpExportIntArgument(int) {}
int noOpExportGlobalInt(const char *, int) { return 1; }
int noOpExportGlobalReal(const char *, double) { return 1; }
int noOpExportGlobalText(const char *, const char *) { return 1; }
void noOpExportFileName(const char *) {}
}

constexpr char kStderr[] = "STDERR: ";
constexpr char kStdout[] = "STDOUT: ";

}  // namespace

ModelLibrary::ModelLibrary(OXTALDaemonCommonModel *owner) : owner_(owner) {}

ModelLibrary::~ModelLibrary() {
  // Forgetting the handle does not unload the library.
  owner_ = nullptr;
  handle_ = nullptr;
}

// Needs a loaded library: glibc takes a null handle as RTLD_DEFAULT and would search the program's
// own symbols. The dlerror() call drops an older error text; a null result alone counts as not
// found.
void *ModelLibrary::lookUp(const char *name) {
  ::dlerror();
  return ::dlsym(handle_, name);
}

void ModelLibrary::logMissing(const char *name) {
  if (!owner_) return;
  char line[256];
  std::snprintf(line, sizeof line, "Module method %s not found.\n", name);
  owner_->logText(line);
}

template <typename Slot>
int ModelLibrary::resolveRequiredFunction(const char *name, Slot &slot) {
  slot = reinterpret_cast<Slot>(lookUp(name));
  if (slot) return 1;
  logMissing(name);
  return 0;
}

// Returns 0 for a miss although the slot then holds the no-op: callers can call it without a null
// test, and load() uses the 0 for its warning.
template <typename Slot>
int ModelLibrary::resolveOptionalFunction(const char *name, Slot &slot, Slot noOp) {
  slot = reinterpret_cast<Slot>(lookUp(name));
  if (slot) return 1;
  logMissing(name);
  slot = noOp;
  return 0;
}

// The chains stop at the first miss that decides the result, so the log does not name exports
// missing after it, and later slots are left untouched.
bool ModelLibrary::resolveRequiredExports() {
  if (!resolveRequiredFunction("TVKInitSizes", TVKInitSizes) ||
      !resolveRequiredFunction("OXTALInitModel", OXTALInitModel))
    return false;
  // Either solver set-up function is enough. When the first is found the second is not looked up;
  // when just the second exists, the log still has a line for the first, whose slot is null, and
  // the load goes on.
  if (!resolveRequiredFunction("TVKSetUpFixedStepSolver2", TVKSetUpFixedStepSolver2) &&
      !resolveRequiredFunction("TVKSetUpFixedStepSolver", TVKSetUpFixedStepSolver))
    return false;
  return resolveRequiredFunction("TVKdoAStep", TVKdoAStep) &&
         resolveRequiredFunction("OXTALdoAStep2", OXTALdoAStep2) &&
         resolveRequiredFunction("TVKInputs", TVKInputs) &&
         resolveRequiredFunction("TVKOutputs", TVKOutputs) &&
         resolveRequiredFunction("TVKWorkingDir", TVKWorkingDir) &&
         resolveRequiredFunction("OXTALTerminate", OXTALTerminate) &&
         resolveRequiredFunction("TVKSetFinalTime", TVKSetFinalTime) &&
         resolveRequiredFunction("TVKInstallfprintf", TVKInstallfprintf) &&
         resolveRequiredFunction("_setProviderHookC", _setProviderHookC) &&
         resolveRequiredFunction("_setChannelsRedirector", _setChannelsRedirector) &&
         resolveRequiredFunction("_constructFileNames", _constructFileNames) &&
         resolveRequiredFunction("TVKGetParam_int", TVKGetParam_int) &&
         resolveRequiredFunction("TVKGetParam_double", TVKGetParam_double) &&
         resolveRequiredFunction("TVKGetParam_string", TVKGetParam_string) &&
         resolveRequiredFunction("TVKGetParam_type", TVKGetParam_type) &&
         resolveRequiredFunction("TVKSetParam_int", TVKSetParam_int) &&
         resolveRequiredFunction("TVKSetParam_double", TVKSetParam_double) &&
         resolveRequiredFunction("TVKSetParam_string", TVKSetParam_string) &&
         resolveRequiredFunction("TVKFindParamFromVariable", TVKFindParamFromVariable) &&
         resolveRequiredFunction("TVKLoadParameters", TVKLoadParameters) &&
         resolveRequiredFunction("TVKGetErrorMsg", TVKGetErrorMsg) &&
         resolveRequiredFunction("TVKSignalModelUnload", TVKSignalModelUnload) &&
         resolveRequiredFunction("TVKRequestSimulationInterupt", TVKRequestSimulationInterupt) &&
         resolveRequiredFunction("TVKDisableOptimizedSolver", TVKDisableOptimizedSolver) &&
         resolveRequiredFunction("TVKSetStabilizingOptions", TVKSetStabilizingOptions);
}

int ModelLibrary::load(const QString &modelName) { return load(QDir::currentPath(), modelName); }

int ModelLibrary::load(const QString &directory, const QString &modelName) {
  const QString fileName = modelName + QStringLiteral("_.dll");
  if (owner_) owner_->logMessage(QStringLiteral("Loading module: %1\n").arg(fileName));

  // By absolute path: the dynamic loader never searches the current
  // directory for a bare name. A folder given relative to a current one
  // whose path cannot be told is no folder to load from (it would be taken
  // for the root).
  QByteArray folder = QFile::encodeName(directory);
  // With the current directory /home/a, "models" becomes /home/a/models, and "" or "." becomes
  // /home/a. The slash test keeps a current directory of / from giving //models.
  if (!folder.startsWith('/')) {
    char current[PATH_MAX];
    const QByteArray base = ::getcwd(current, sizeof current) ? QByteArray(current) : QByteArray();
    if (base.isEmpty()) {
      folder.clear();
    } else if (folder.isEmpty() || folder == ".") {
      folder = base;
    } else {
      folder = base + (base.endsWith('/') ? "" : "/") + folder;
    }
  }
  const QByteArray path =
      folder.isEmpty() ? QByteArray()
                       : folder + (folder.endsWith('/') ? "" : "/") + QFile::encodeName(fileName);
  // Only a regular file is loaded: the loader would wait for ever on a
  // named pipe in its place.
  // The loader's own reason is said after the usual lines.
  QString reason;
  // A path that stat cannot reach still goes to dlopen, whose error text then gives the reason.
  struct stat st;
  if (path.isEmpty()) {
    reason = QStringLiteral("the path of the folder of %1 cannot be told\n").arg(fileName);
    handle_ = nullptr;
  } else if (::stat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
    reason = QStringLiteral("%1 is not a regular file\n").arg(fileName);
    handle_ = nullptr;
  } else {
    ::dlerror();
    // RTLD_NOW binds all functions here, so an undefined one fails the load and not a step in
    // mid-run. RTLD_LOCAL keeps the library's symbols out of the lookups of libraries loaded
    // later.
    handle_ = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      const char *why = ::dlerror();
      reason = QString::fromLocal8Bit(why ? why : "the loader gives no reason") + QLatin1Char('\n');
    }
  }
  if (!handle_) {
    if (owner_) {
      owner_->printMessage(kStderr, "Unable to load simulation model library\n");
      owner_->printMessage(kStderr, "Check availability of compiled model module\n");
      owner_->printMessage(kStderr, reason);
      owner_->logText("Unable to load the module library\n");
      owner_->logText(
          "Make sure you only specify basemodel name without underscore and extension\n");
      owner_->logText("Make sure you don't mix 32-64 bit model and simulator daemon");
      owner_->logMessage(reason);
    }
    return 0;
  }

  // The version function is called only once it has been resolved, which the order of the ||
  // ensures. A version of 99 is refused and 100 accepted; a library without the function is
  // refused with the same messages.
  if (!resolveRequiredFunction("TVKGetTemplateVersion", TVKGetTemplateVersion) ||
      TVKGetTemplateVersion() < 100) {
    if (owner_) {
      owner_->printMessage(kStderr, "Unable to load simulation model library\n");
      owner_->printMessage(
          kStderr, "Template version of model is not compatible with Varlo Simulator Version\n");
      owner_->printMessage(kStderr, "Recompile model or (re)install compatible daemon\n");
      owner_->logText("Unable to load the module library\n");
      owner_->logText("Template version of model is not compatible with simulator version\n");
    }
    unload();
    return 0;
  }

  if (!resolveRequiredExports()) {
    if (owner_) {
      owner_->printMessage(kStderr, "Unable to load simulation model library.\n");
      owner_->printMessage(kStderr, "Some module methods are not found in the library.\n");
      owner_->printMessage(kStderr, "Recompile model or (re)install compatible daemon.\n");
      owner_->logText("Unable to load the module library.\n");
      owner_->logText("Some module methods are not found in the library.\n");
      owner_->logText("Recompile model or (re)install compatible daemon.\n");
    }
    unload();
    return 0;
  }

  // The results are joined with & and not &&, so each lookup runs even after a miss and no
  // optional slot is left unset. With just the third export missing, 1 & 1 & 0 & 1 & 1 gives 0:
  // one log line for that name and a single warning.
  int found = resolveOptionalFunction("TVKSetMinDisHanOption", TVKSetMinDisHanOption,
                                      &noOpExportIntArgument);
  found &= resolveOptionalFunction("TVKChangeOrAddIntGlobalParamValue",
                                   TVKChangeOrAddIntGlobalParamValue, &noOpExportGlobalInt);
  found &= resolveOptionalFunction("TVKChangeOrAddRealGlobalParamValue",
                                   TVKChangeOrAddRealGlobalParamValue, &noOpExportGlobalReal);
  found &= resolveOptionalFunction("TVKChangeOrAddTextGlobalParamValue",
                                   TVKChangeOrAddTextGlobalParamValue, &noOpExportGlobalText);
  found &=
      resolveOptionalFunction("_changeResultFileName", _changeResultFileName, &noOpExportFileName);
  if (!found && owner_) {
    static const char *const warning[] = {
        "Some new module methods could not be found.\n",
        runnerbuild::kNotFullyCompatible,
        "For full compatibility, please recompile the model or (re)install a compatible daemon.\n",
    };
    for (const char *line : warning) {
      owner_->printMessage(kStdout, line);
      owner_->logText(line);
    }
  }
  return 1;
}

// May be called again or with nothing loaded, and answers 1 even so. The slots keep their
// addresses, which must not be called once the library is closed.
int ModelLibrary::unload() {
  if (handle_) {
    ::dlclose(handle_);
    handle_ = nullptr;
  }
  return 1;
}

// Tells a function of the library from the no-op, which answers 1 like a success and so cannot be
// told apart by its result. isLoaded() is asked as well because the slot keeps its old address
// after unload().
bool ModelLibrary::resolved(GlobalParamIntFunction slot) const {
  return isLoaded() && slot && slot != &noOpExportGlobalInt;
}

bool ModelLibrary::resolved(GlobalParamRealFunction slot) const {
  return isLoaded() && slot && slot != &noOpExportGlobalReal;
}

bool ModelLibrary::resolved(GlobalParamTextFunction slot) const {
  return isLoaded() && slot && slot != &noOpExportGlobalText;
}
