// Expression objects: the table of objects, the two constructors and their
// evaluators.
#include "runtime/parameters/expression_objects.h"

#include <cstdarg>
#include <cstdlib>
#include <new>
#include <vector>

#include "runtime/kernel/kernel.h"
#include "runtime/parameters/expression.h"
#include "runtime/tables/grid_readers.h"
#include "runtime/tables/linear_spline.h"
#include "runtime/tables/linear_spline2d.h"
#include "runtime/tables/multi_spline.h"
#include "runtime/tables/ndspline.h"
#include "runtime/tables/other_readers.h"
#include "runtime/tables/response_surface.h"

namespace tvk::parameters {
namespace {

// Turns a text into an object that can be evaluated: it is tried as an expression first and then
// as the name of a data file, whose format decides which spline or response-surface model is
// built. Both constructors append a record to the shared table xpress and return its index, or -1
// on failure. The evaluators find the record by that index and dispatch on its kind and table
// code. Tables can be evaluated only by the family of functions that built them, while expressions
// are open to both.
enum ObjectKind { kExpression = 0, kTable = 1, kResponseSurface = 2 };
// Kept in each record because the two constructors build different splines for the same table
// code: a 2D table comes from lsplini2_ in one and from the N-dimensional routines in the other.
enum Constructor { kInterpret, kStrinit };

// The handle means nothing without kind and tableCode, which tell the module it belongs to. Only
// response surfaces can have more than one output.
struct Express {
  int handle;     // of the expression, spline or response-surface model
  int kind;       // ObjectKind
  int arguments;  // number of inputs
  int outputs;    // number of outputs
  int tableCode;  // TableFormat code of the file, -1 for expressions
  int disc;       // discontinuity switch handed to the multiple splines
  Constructor made;
};

// A position in this vector is the index callers hold, so entries must not be removed singly or
// reordered. Adding one may move the storage, which ends the life of pointers into it.
std::vector<Express> xpress;
bool registered = false;

// Swapping with an empty vector gives back the memory, which clear() need not do. Resetting the
// flag lets the next object created install this routine again.
void ExpressFree(int, int) {
  std::vector<Express>().swap(xpress);
  registered = false;
}

int ExpressInit(const Express &entry) {
  try {
    // Installed with the first object only; a second installation would run the cleanup twice.
    if (!registered) {
      TvkInstallAtEnd(ExpressFree, 0);
      registered = true;
    }
    xpress.push_back(entry);
  } catch (const std::bad_alloc &) {
    MemoryError("ExpressInit");
  }
  // The new entry is the last one, so the first object gets index 0.
  return static_cast<int>(xpress.size()) - 1;
}

const char *const kNoObject =
    "No expression structure or spline has been created with this index\n";

// The entry of a handle for the streval_ family, or null after the messages.
const Express *ForStreval(int handle, const char *function) {
  // With three objects, indexes 0 to 2 pass. The sign is tested before the cast to size_t below,
  // which would turn -1 into a huge position.
  if (handle < 0 || handle >= static_cast<int>(xpress.size())) {
    tvkfprintf(stderr, "Call to %s with an invalid index %d\n", function, handle);
    tvkfprintf(stderr, "%s", kNoObject);
    return nullptr;
  }
  const Express &e = xpress[size_t(handle)];
  // Expressions pass whichever constructor made them, since both store the same kind of forest
  // handle. The pointer returned below is good only until another object is added.
  if (e.kind != kExpression && e.made != kStrinit) {
    tvkfprintf(stderr, "Call to %s with index %d of a table read by InterpretExpression\n",
               function, handle);
    tvkfprintf(stderr, "Such objects are evaluated by ComputeExpression\n");
    return nullptr;
  }
  return &e;
}

// Values of an object into outputs (output count entries); 1 or 0.
int Evaluate(const Express &e, double *x, double *y) {
  // Local copies, because the routines below take their arguments by non-const address and the
  // record is const.
  int handle = e.handle;
  int disc = e.disc;
  switch (e.kind) {
    case kExpression:
      return expeval_(&handle, x, y);
    case kResponseSurface: {
      int all = -1;
      return rsmeval_(&handle, &all, x, y);
    }
    default:
      break;
  }
  // These two table kinds take each coordinate as a separate argument and give back a value
  // without a status, so success is reported unconditionally.
  if (e.tableCode == TABLE_FORMAT_T1D) {
    y[0] = getmspl_(&handle, &x[0], &x[1], &disc);
    return 1;
  }
  if (e.tableCode == TABLE_FORMAT_T3D) {
    y[0] = getm3dspl_(&handle, &x[0], &x[1], &x[2], &disc);
    return 1;
  }
  // What is left are the tables of 1 to 8 dimensions built by strinitu_, because ForStreval has
  // turned away those of InterpretExpression.
  return spleval_(&handle, x, y);
}

// Follows the same dispatch as Evaluate; a new kind or table code needs a branch in both, and in
// strevald2_. The input number counts from 1.
int FirstDerivative(const Express &e, int *input, double *x, double *y) {
  int handle = e.handle;
  int disc = e.disc;
  switch (e.kind) {
    case kExpression:
      return expevald_(&handle, input, x, y);
    case kResponseSurface: {
      int all = -1;
      return rsmevald_(&handle, &all, input, x, y);
    }
    default:
      break;
  }
  if (e.tableCode == TABLE_FORMAT_T1D) {
    if (*input == 1)
      y[0] = getmspdx_(&handle, &x[0], &x[1], &disc);
    else if (*input == 2)
      y[0] = getmspdy_(&handle, &x[0], &x[1], &disc);
    else
      y[0] = 0.0;
    // An input number outside the table's range leaves 0.0 in the output and returns 0, for
    // instance input 3 of a T1D table, which has two.
    return *input == 1 || *input == 2;
  }
  if (e.tableCode == TABLE_FORMAT_T3D) {
    if (*input == 1)
      y[0] = getm3dspdx_(&handle, &x[0], &x[1], &x[2], &disc);
    else if (*input == 2)
      y[0] = getm3dspdy_(&handle, &x[0], &x[1], &x[2], &disc);
    else if (*input == 3)
      y[0] = getm3dspdz_(&handle, &x[0], &x[1], &x[2], &disc);
    else
      y[0] = 0.0;
    return *input >= 1 && *input <= 3;
  }
  return splevald_(&handle, input, x, y);
}

// The pointer forms: the object's inputs are read through the pointers of a
// variable argument list into a local array, and its outputs written
// through the pointers that follow (also after a failed evaluation, which
// stores its substitute values). The constructors keep both counts within
// the local arrays.
template <class F>
int PointerCall(const Express &e, va_list &args, F &&compute) {
  double inputs[kMaxExpressionObjectValues], outputs[kMaxExpressionObjectValues];
  for (int i = 0; i < e.arguments; ++i) inputs[i] = *va_arg(args, double *);
  // Zeroed so that a computation that fails without writing still hands defined numbers to the
  // caller below.
  for (int i = 0; i < e.outputs; ++i) outputs[i] = 0.0;
  const int result = compute(inputs, outputs);
  // Continues in the argument list where the inputs ended, so the caller must pass the input
  // pointers first and then one pointer per output.
  for (int i = 0; i < e.outputs; ++i) *va_arg(args, double *) = outputs[i];
  return result;
}

// Splits the concatenated axis values of a grid into one array per axis.
void SplitAxes(int dim, const int *sizes, double *all, double **axes) {
  size_t offset = 0;
  for (int i = 0; i < dim; ++i) {
    // Points into `all` without copying, so that block must outlive the use of `axes`. Sizes 3 and
    // 2 give offsets 0 and 3.
    axes[i] = all + offset;
    offset += size_t(sizes[i]);
  }
}

}  // namespace
}  // namespace tvk::parameters

using namespace tvk::parameters;

extern "C" {

// The variable arguments are two ints per dimension, so two for 1 and four for 2. Because the
// expression is tried first, a file whose name is also a valid expression in the given names is
// not opened.
int InterpretExpression(const char *text, int dimension, char **names, ...) {
  if (dimension != 1 && dimension != 2) {
    tvkfprintf(stderr, "\nCall to InterpretExpression with invalid dimension %d", dimension);
    tvkfprintf(stderr, "\nThe dimension is limited to 1 or 2.\n");
    return -1;
  }
  int indicators[4] = {0, 0, 0, 0};
  va_list args;
  va_start(args, names);
  // Read before it is known whether the text is an expression, so callers must pass the indicators
  // in either case.
  for (int i = 0; i < 2 * dimension; ++i) indicators[i] = va_arg(args, int);
  va_end(args);

  const int expression = CheckExpressionQuietly(GetGlobalSystem(), text, dimension, names, 1);
  if (expression >= 0)
    return ExpressInit({expression, kExpression, dimension, 1, -1, 1, kInterpret});

  tvkfprintf(stdout, "\nInterpretExpression> Try to read the file %s\n", text);
  if (dimension == 1) {
    // Starting at -1 makes a reader that fails without setting the count fall into the error path.
    int n = -1;
    double *x = nullptr, *y = nullptr;
    rtable1d_(text, &n, &x, &y);
    if (n >= 1) {
      tvkfprintf(stdout, "InterpretExpression> read %d value-pairs from 1D file %s\n", n, text);
      const int spline = lsplinit_(&n, x, y, &indicators[0], &indicators[1]);
      // The arrays are released here whether or not the spline was created, hence before the test
      // of its handle.
      std::free(x);
      std::free(y);
      if (spline < 0) {
        tvkfprintf(stderr, "\nError in InterpretExpression: unable to create 1D spline.\n");
        return -1;
      }
      return ExpressInit({spline, kTable, 1, 1, TABLE_FORMAT_1D, 1, kInterpret});
    }
    std::free(x);
    std::free(y);
    tvkfprintf(stderr, "\nError in InterpretExpression: unable to read '%s' as 1D data file.\n",
               text);
    // Repeats the earlier quiet check only for its messages, so the user also learns why the text
    // is no expression; the result is ignored.
    CheckExpression(text, dimension, names);
    tvkfprintf(stderr,
               "\nError in InterpretExpression: unable to interpret the string %s as an expression "
               "and it does "
               "not exist or has no read permission as a file.\n",
               text);
    return -1;
  }

  const int type = GetTableFormat(text);
  // An undetermined format is tried as a plain 2D table as well; other formats except T1D drop to
  // the error at the end.
  if (type == TABLE_FORMAT_2D || type == TABLE_FORMAT_UNKNOWN) {
    int nx = -1, ny = -1;
    double *x = nullptr, *y = nullptr, *z = nullptr;
    const int read = rtable2d_(text, &nx, &ny, &x, &y, &z);
    // Stays -1 unless a spline is built, so that each failure passes through the same release of
    // the arrays.
    int result = -1;
    if (read && nx > 0 && ny > 0) {
      tvkfprintf(stdout, "InterpretExpression> read %d x %d values from 2D file %s\n", nx, ny,
                 text);
      const int spline = lsplini2_(&nx, &ny, x, y, z, &indicators[0], &indicators[1],
                                   &indicators[2], &indicators[3]);
      if (spline < 0)
        tvkfprintf(stderr, "\nError in InterpretExpression: unable to create 2D spline.\n");
      else
        result = ExpressInit({spline, kTable, 2, 1, TABLE_FORMAT_2D, 1, kInterpret});
    }
    std::free(x);
    std::free(y);
    std::free(z);
    return result;
  }
  if (type == TABLE_FORMAT_T1D) {
    int *counts = nullptr;
    double *x = nullptr, *y = nullptr, *u = nullptr;
    int curves = rtablemd_(text, &counts, &x, &y, &u, nullptr);
    int result = -1;
    if (curves >= 1) {
      tvkfprintf(stdout, "InterpretExpression> read %d tables from multi 1D file %s\n", curves,
                 text);
      // Indicators 2 and 3 go where strinitu_ passes boundary[2] and boundary[3], while 0 and 1 go
      // where it passes its left and right settings. The remaining settings are fixed at zero.
      int natural = 0, linearCurves = 0;
      double noSlope = 0.0;
      const int spline =
          msplinit_(&curves, counts, x, y, u, &indicators[2], &indicators[3], &natural, &noSlope,
                    &natural, &noSlope, &indicators[0], &indicators[1], &linearCurves);
      if (spline < 0)
        tvkfprintf(stderr, "\nError in InterpretExpression: unable to create multi 1D spline.\n");
      else
        result = ExpressInit({spline, kTable, 2, 1, TABLE_FORMAT_T1D, 1, kInterpret});
    }
    std::free(counts);
    std::free(x);
    std::free(y);
    std::free(u);
    return result;
  }
  tvkfprintf(stderr, "\nError in InterpretExpression: unable to read '%s' as 2D data file.\n",
             text);
  CheckExpression(text, dimension, names);
  tvkfprintf(stderr,
             "\nError in InterpretExpression: unable to interpret the string %s as an expression "
             "or a filename.\n",
             text);
  return -1;
}

// An object with one input ignores y. There is no error return: an invalid index or an object of
// the wrong sort ends the program.
double ComputeExpression(int handle, double x, double y) {
  if (handle < 0 || handle >= static_cast<int>(xpress.size())) {
    tvkfprintf(stderr, "Call to ComputeExpression with an invalid index %d\n", handle);
    tvkfprintf(stderr, "%s", kNoObject);
    tvkfprintf(stderr, "Terminating program\n");
    TvkExit(1);
  }
  const Express &e = xpress[size_t(handle)];
  if (e.kind == kExpression) {
    // Two values are passed even for a one-variable expression, whose tree refers to position 0
    // only.
    const double values[2] = {x, y};
    return EvaluateExpression(e.handle, values);
  }
  if (e.kind != kTable) {
    tvkfprintf(stderr, "Call to ComputeExpression with unknown object type (%d).\n", e.kind);
    TvkExit(1);
  }
  if (e.made != kInterpret) {
    tvkfprintf(stderr, "Call to ComputeExpression with index %d of a table read by strinit\n",
               handle);
    tvkfprintf(stderr, "Such objects are evaluated by streval\n");
    tvkfprintf(stderr, "Terminating program\n");
    TvkExit(1);
  }
  int spline = e.handle;
  int disc = 1;
  if (e.tableCode == TABLE_FORMAT_1D) return getlspl_(&spline, &x, &disc);
  if (e.tableCode == TABLE_FORMAT_2D) return getlspl2_(&spline, &x, &y, &disc);
  // T1D is the only other table code InterpretExpression stores, so no further test is needed.
  return getmspl_(&spline, &x, &y, &disc);
}

// Tries the expression, then branches by file format: curve tables, N-dimensional grids, response
// surfaces. The dimension is passed by address and may be filled in here when it comes in as -1.
int strinitu_(char *text, int *dimension, char **names, int *argumentCount, int *interpolation,
              int *boundary, int *extrapolation, double *endValues, int *disc, TableUnits units) {
  const int expression = CheckExpressionQuietly(GetGlobalSystem(), text, *argumentCount, names, 1);
  if (expression >= 0) {
    // PointerCall copies inputs into arrays of this fixed size, so a larger count would write past
    // their end.
    if (*argumentCount > kMaxExpressionObjectValues) {
      tvkfprintf(
          stderr,
          "\nError in strinit: the number of variables in the expression is limited to %d.\n",
          kMaxExpressionObjectValues);
      return -1;
    }
    // A new forest entry starts with handleDisc 1, so only switching off needs a call.
    if (*disc == 0) {
      int handle = expression, off = 0;
      exphandledisc_(&handle, &off);
    }
    return ExpressInit({expression, kExpression, *argumentCount, 1, -1, *disc, kStrinit});
  }

  tvkfprintf(stdout, "\nTry to read the file %s\n", text);
  int type = GetTableFormat(text);
  // A dimension given by the caller decides when the file does not reveal its format; without one
  // the type stays unknown and ends in the switch at the bottom.
  if (type == TABLE_FORMAT_UNKNOWN && *dimension > 0) type = DimToTableFormat_(dimension);

  if (type == TABLE_FORMAT_T1D || type == TABLE_FORMAT_T3D) {
    const bool t1d = type == TABLE_FORMAT_T1D;
    // T1D tables have two inputs and T3D tables three. A caller who states 3 for a T1D file is
    // refused, and -1 is replaced by the right number.
    const int wanted = t1d ? 2 : 3;
    if (*dimension >= 0 && *dimension != wanted) {
      tvkfprintf(
          stderr,
          "\nError in strinit: table dimension (%d) does not correspond to input value (dim=%d).\n",
          wanted, *dimension);
      return -1;
    }
    if (*dimension == -1) *dimension = wanted;
    // Interpolation 3 selects curve type 1 and takes the left and right settings from
    // `extrapolation`; other values select type 0 and take them from `boundary`.
    int curveType = *interpolation == 3 ? 1 : 0;
    int *left = *interpolation == 3 ? &extrapolation[0] : &boundary[0];
    int *right = *interpolation == 3 ? &extrapolation[1] : &boundary[1];
    int parts = 0, slices = -1, *counts = nullptr, *sliceCounts = nullptr;
    double *x = nullptr, *y = nullptr, *z = nullptr, *u = nullptr;
    int spline = -1;
    if (t1d) {
      slices = rtablemd_(text, &counts, &x, &y, &u, units);
      if (slices >= 1)
        spline = msplinit_(&slices, counts, x, y, u, &boundary[2], &boundary[3], &boundary[0],
                           &endValues[0], &boundary[1], &endValues[1], left, right, &curveType);
    } else {
      slices = rtablem3d_(text, &parts, &counts, &sliceCounts, &x, &y, &z, &u, units);
      if (slices >= 1)
        spline = m3dsplinit_(&parts, &slices, counts, sliceCounts, x, y, z, u, &boundary[2],
                             &boundary[3], &boundary[0], &endValues[0], &boundary[1], &endValues[1],
                             left, right, &curveType);
    }
    // The T1D reader does not fill sliceCounts and z, which are then still null, and free()
    // accepts null.
    std::free(counts);
    std::free(sliceCounts);
    std::free(x);
    std::free(y);
    std::free(z);
    std::free(u);
    // Tested after the release, so a partly successful read does not leave its arrays behind.
    if (slices < 1) return -1;
    if (spline < 0) {
      tvkfprintf(stderr, t1d ? "\nError in strinit: unable to create multi 1D spline.\n"
                             : "\nError in strinit: unable to create 3D multi 1D spline.\n");
      return -1;
    }
    return ExpressInit({spline, kTable, wanted, 1, type, *disc, kStrinit});
  }

  // Relies on the codes from 1D to 8D being consecutive and holding no other format.
  if (type >= TABLE_FORMAT_1D && type <= TABLE_FORMAT_8D) {
    if (*disc != 0 && *disc != 1) {
      tvkfprintf(stderr, "\nError in strinit: discontinuity flag must be in range [0,1].\n");
      return -1;
    }
    int *sizes = nullptr;
    double *allAxes = nullptr, *values = nullptr;
    if (!rtablend_(text, dimension, &sizes, &allAxes, &values, units)) return -1;
    double *axes[8] = {};
    int spline = -1;
    // Guards SplitAxes, which would otherwise write past the eight entries of `axes`. Outside the
    // range spline stays -1 and the common error follows.
    if (*dimension >= 1 && *dimension <= 8) {
      SplitAxes(*dimension, sizes, allAxes, axes);
      if (*interpolation == 1) {
        spline = csplinitnd_(dimension, sizes, axes, values, boundary, disc);
      } else if (*interpolation == 2) {
        spline = lsplinitnd_(dimension, sizes, axes, values, boundary, disc);
      } else if (*interpolation == 3) {
        spline =
            splinitnd_(dimension, sizes, axes, values, boundary, endValues, extrapolation, disc);
      } else {
        // An unknown interpolation type gets this message and then the general one below, as
        // spline is still -1.
        tvkfprintf(stderr, "\nAllowed values for interpolation type are %d,%d or %d.\n", 1, 2, 3);
      }
    }
    std::free(sizes);
    std::free(allAxes);
    std::free(values);
    if (spline < 0) {
      tvkfprintf(stderr, "\nError in strinit: unable to create spline.\n");
      tvkfprintf(stderr, "\nPlease check data from file '%s'\n", text);
      return -1;
    }
    return ExpressInit({spline, kTable, *dimension, 1, type, *disc, kStrinit});
  }

  if (type == TABLE_FORMAT_RSM) {
    int factors = 0, responses = 0, rsmType = -1;
    double ***blocks = nullptr;
    int model = -1;
    if (rsmread_(text, &factors, &responses, nullptr, nullptr, &blocks, nullptr, nullptr,
                 &rsmType)) {
      // The pointer forms of the evaluators hold this many inputs and outputs.
      if (factors > kMaxExpressionObjectValues || responses > kMaxExpressionObjectValues) {
        tvkfprintf(stderr,
                   "\nError in strinit: a response surface model is limited to %d factors and %d "
                   "responses.\n",
                   kMaxExpressionObjectValues, kMaxExpressionObjectValues);
      } else {
        model = rsminit_(&rsmType, &factors, &responses, blocks, nullptr, nullptr);
      }
      // The blocks are released both when the model is too large and when it was built; only a
      // failed read skips this.
      rsmfreelist_(&rsmType, &factors, &responses, blocks);
    }
    if (model < 0) {
      tvkfprintf(stderr, "\nError in strinit: unable to create response surface model.\n");
      tvkfprintf(stderr, "\nPlease check data from file '%s'\n", text);
      return -1;
    }
    // The factor and response counts from the file become the record's counts, which later tell
    // PointerCall how many pointers to take.
    return ExpressInit({model, kResponseSurface, factors, responses, type, *disc, kStrinit});
  }

  switch (type) {
    case TABLE_FORMAT_XY:
      tvkfprintf(stderr, "\nError in strinit: XY table format not handled yet.\n");
      break;
    case TABLE_FORMAT_UNKNOWN:
      tvkfprintf(stderr, "\nError in strinit: unable to determine table format.\n");
      break;
    case TABLE_FORMAT_CANNOT_OPEN:
      tvkfprintf(stderr, "\nError in strinit: unable to open file '%s'.\n", text);
      // Done only when the file cannot be opened, because the text was then more likely meant as
      // an expression; the call prints why it is not a valid one.
      CheckExpression(text, *argumentCount, names);
      tvkfprintf(stderr,
                 "\nError in strinit: unable to interpret the string '%s' as an expression or a "
                 "filename.\n",
                 text);
      break;
    default:
      break;
  }
  return -1;
}

// The same as strinitu_ with a null units argument.
int strinit_(char *text, int *dimension, char **names, int *argumentCount, int *interpolation,
             int *boundary, int *extrapolation, double *endValues, int *disc) {
  return strinitu_(text, dimension, names, argumentCount, interpolation, boundary, extrapolation,
                   endValues, disc, nullptr);
}

int streval_(int *handle, double *inputs, double *outputs) {
  const Express *e = ForStreval(*handle, "streval");
  return e ? Evaluate(*e, inputs, outputs) : 0;
}

// Takes pointers to double after the handle: a response surface with 3 factors and 2 responses
// needs five, inputs first. An invalid index returns 0 without touching them.
int strevalv_(int *handle, ...) {
  const Express *e = ForStreval(*handle, "strevalv");
  if (!e) return 0;
  va_list args;
  va_start(args, handle);
  const int result =
      PointerCall(*e, args, [&](double *x, double *y) { return Evaluate(*e, x, y); });
  va_end(args);
  return result;
}

int strevald_(int *handle, int *input, double *inputs, double *output) {
  const Express *e = ForStreval(*handle, "strevald");
  return e ? FirstDerivative(*e, input, inputs, output) : 0;
}

// The variable arguments are laid out as for strevalv_, with the derivatives of the outputs with
// respect to one input taking the places of the values.
int strevalvd_(int *handle, int *input, ...) {
  const Express *e = ForStreval(*handle, "strevalvd");
  if (!e) return 0;
  va_list args;
  va_start(args, input);
  const int result =
      PointerCall(*e, args, [&](double *x, double *y) { return FirstDerivative(*e, input, x, y); });
  va_end(args);
  return result;
}

int strevald2_(int *handle, int *inputs2, double *inputs, double *output) {
  const Express *e = ForStreval(*handle, "strevald2");
  if (!e) return 0;
  int model = e->handle;
  switch (e->kind) {
    case kExpression:
      return expevald2_(&model, inputs2, inputs, output);
    case kResponseSurface: {
      int all = -1;
      return rsmevald2_(&model, &all, inputs2, inputs, output);
    }
    default:
      break;
  }
  // Curve tables return 0 with a zero output here, so callers must check the result before using
  // the value.
  if (e->tableCode == TABLE_FORMAT_T1D || e->tableCode == TABLE_FORMAT_T3D) {
    tvkfprintf(stderr, e->tableCode == TABLE_FORMAT_T1D
                           ? "Second derivative not implemented for T1D table.\n"
                           : "Second derivative not implemented for T3D table.\n");
    *output = 0.0;
    return 0;
  }
  return splevald2_(&model, inputs2, inputs, output);
}

}  // extern "C"
