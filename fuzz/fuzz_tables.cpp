// Table files: every reader of the tables library, on the file as written.
// The first byte chooses the reader (and, with its bit of value 16, whether
// units are asked for, converted through the units file of the scratch
// directory); the rest is the file. Every array a reader hands out is
// released as its caller releases it, and every run ends with the release
// of the table store.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "runtime/tables/tables.h"

namespace {

const char *const kUnitsFile =
    "#length[1,0,0,0,0,0,0]\nm\nmm -> m *1e-3\nkm -> m *1000\n"
    "#time[0,0,1,0,0,0,0]\ns\nmin -> s *60\nh -> s *3600\n"
    "#pressure[-1,1,-2,0,0,0,0]\nPa\nkPa -> Pa *1000\nbar -> Pa *1e5\n"
    "#temperature[0,0,0,1,0,0,0]\nK\ndegC -> K +273.15\n";

// Requested units of the values and of up to nine axes or columns.
char kUnits[10][8] = {"kPa", "mm", "min", "degC", "bar", "km", "h", "K", "Pa", "m"};
char *kUnitList[10] = {kUnits[0], kUnits[1], kUnits[2], kUnits[3], kUnits[4],
                       kUnits[5], kUnits[6], kUnits[7], kUnits[8], kUnits[9]};

template <class... T>
void FreeAll(T *...p) {
  (std::free(p), ...);
}

void Read(int reader, const char *name, TableUnits units) {
  switch (reader) {
    case 0: {
      int n = 0;
      double *v = nullptr;
      rtable0du_(name, &n, &v, units);
      std::free(v);
      break;
    }
    case 1: {
      int n = 0;
      double *x = nullptr, *y = nullptr;
      rtable1du_(name, &n, &x, &y, units);
      FreeAll(x, y);
      break;
    }
    case 2:
    case 3: {
      int dimension = reader == 2 ? 0 : 3;  // the file's, or three wanted
      int *sizes = nullptr;
      double *axes = nullptr, *values = nullptr;
      rtablend_(name, &dimension, &sizes, &axes, &values, units);
      FreeAll(sizes, axes, values);
      break;
    }
    case 4: {
      int *counts = nullptr;
      double *x = nullptr, *y = nullptr, *u = nullptr;
      rtablemd_(name, &counts, &x, &y, &u, units);
      FreeAll(counts, x, y, u);
      break;
    }
    case 5: {
      int parts = 0, *counts = nullptr, *slices = nullptr;
      double *x = nullptr, *y = nullptr, *z = nullptr, *u = nullptr;
      rtablem3d_(name, &parts, &counts, &slices, &x, &y, &z, &u, units);
      FreeAll(counts, slices, x, y, z, u);
      break;
    }
    case 6: {
      int rows = 0, columns = 0;
      double *data = nullptr;
      rtablexy_(name, &rows, &columns, &data, units ? ";,|" : nullptr, units);
      std::free(data);
      break;
    }
    case 7: {
      int count = 0, skip = units ? 1 : 0;
      char **lines = rtableml_(name, &count, &skip);
      for (int i = 0; lines && i < count; ++i) std::free(lines[i]);
      std::free(lines);
      break;
    }
    case 8: {
      int factors = 0, responses = 0, type = 0;
      char **factorNames = nullptr, **responseNames = nullptr, **unused = nullptr,
           **values = nullptr;
      double ***blocks = nullptr;
      if (rsmread_(name, &factors, &responses, &factorNames, &responseNames, &blocks, &unused,
                   &values, &type)) {
        rsmfreelist_(&type, &factors, &responses, blocks);
        FreeStringList(factorNames, factors);
        FreeStringList(responseNames, responses);
        for (char **list : {unused, values}) {
          for (int i = 0; list && list[i]; ++i) std::free(list[i]);
          std::free(list);
        }
      }
      break;
    }
    case 9:
    case 10: {
      int n = 0, m = 0, l = 0;
      double *A = nullptr, *B = nullptr, *C = nullptr, *D = nullptr, *states = nullptr;
      if (reader == 9)
        tvkreadjac_(name, &n, &m, &l, &A, &B, &C, &D, &states);
      else
        tvkreadssp_(name, &n, &m, &l, &A, &B, &C, &D, &states);
      FreeAll(A, B, C, D, states);
      break;
    }
    case 11: {
      char buffer[64];
      int size = sizeof buffer;
      tpf_readsingleline(name, buffer, &size);
      GetTableFormat(name);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  fuzzsupport::System();
  static const bool unitsWritten = (fuzzsupport::WriteFile("TVK.units", kUnitsFile), true);
  (void)unitsWritten;
  const std::string path = fuzzsupport::WriteFile("table.tab", data + 1, size - 1);
  try {
    Read((data[0] & 15) % 12, path.c_str(), (data[0] & 16) ? kUnitList : nullptr);
  } catch (const tvk::FatalExit &) {
    // A reader that ends the run (a matrix of a linear model that cannot be
    // read whole) has released what it held.
  }
  fuzzsupport::EndOfRun();
  return 0;
}
