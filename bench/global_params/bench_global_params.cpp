// Reads global-parameter sets of growing size through the store of a model
// and prints the time of each read: a flat set of plain numbers, a chain in
// which each value names the one before (c1 = c0 + 1, ...), and parameter
// values evaluated against the large flat set as the data file's loader
// evaluates them. The values read are checked; a wrong one ends the
// benchmark with status 1.
//
//   bench_global_params [flat entries] [chain entries] [values evaluated]
//
// Defaults: 100,000 plain globals, a chain of 10,000, 10,000 values. Each
// size of the table is a tenth, a fifth, a half and the whole of the one
// asked for, so that the growth with the size shows.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/model_text.h"
#include "bench/common/one_processor.h"
#include "runtime/kernel/kernel.h"
#include "runtime/parameters/global_params.h"

namespace {
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

[[noreturn]] void Fail(const char *what, long index) {
  std::fprintf(stderr, "bench_global_params: %s (entry %ld)\n", what, index);
  std::exit(1);
}

// A folder of its own for the set files.
struct Folder {
  std::string path;
  Folder() {
    char pattern[] = "/tmp/tvk_bench_gp_XXXXXX";
    if (!mkdtemp(pattern)) Fail("no temporary folder", 0);
    path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// The XML set of real parameters name<i> = value(i).
template <typename Value>
void WriteSet(const std::string &file, long count, const char *name, Value value) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GLOBAL_PARAMS_LIST>\n";
  for (long i = 0; i < count; ++i)
    out << "<PARAMETER><TYPE>1</TYPE><VARNAME>" << name << i << "</VARNAME><VALUE>" << value(i)
        << "</VALUE></PARAMETER>\n";
  out << "</GLOBAL_PARAMS_LIST>\n";
  if (!out) Fail("cannot write the set file", 0);
}

// A system record whose model is <folder>/m_, its store not read yet.
GlobalSystem *NewSystem(const Folder &folder) {
  GlobalSystem *system = InitGlobalSystem(1, 1, 1, 0);
  SetGlobalSystem(system);
  ConstructFileNames(system, (folder.path + "/m_").c_str(), nullptr);
  return system;
}

void EndSystem(GlobalSystem *system) {
  TvkCallAtEnd(0);
  DeleteGlobalSystem(system);
  SetGlobalSystem(nullptr);
}

// Seconds to read the set of n entries name<i> = text(i) as the first
// query of a store does; each value read must be value(i).
template <typename Text, typename Value>
double TimedRead(const Folder &folder, long n, const char *name, Text text, Value value) {
  WriteSet(folder.path + "/m_.tvkgp", n, name, text);
  GlobalSystem *system = NewSystem(folder);
  const auto start = Clock::now();
  int count = 0;
  const double *values = GetGlobalParamValues(&count);
  const double seconds = Seconds(start);
  if (count != n) Fail("wrong count", count);
  for (long i = 0; i < n; ++i)
    if (values[i] != value(i)) Fail("wrong value", i);
  EndSystem(system);
  return seconds;
}

std::string Half(long i) { return std::to_string(i) + ".5"; }

// The flat set of plain numbers p<i> = i + 1/2.
double FlatRead(const Folder &folder, long n) {
  return TimedRead(folder, n, "p", Half, [](long i) { return double(i) + 0.5; });
}

// The chain c0 = 1, c<i> = c<i-1> + 1.
double ChainRead(const Folder &folder, long n) {
  return TimedRead(
      folder, n, "c",
      [](long i) {
        return i == 0 ? std::string("1")
                      : std::string("c").append(std::to_string(i - 1)).append("+1");
      },
      [](long i) { return double(i + 1); });
}

// Seconds to evaluate m values "2*p<k>+1" against the flat set of n (read
// first, not timed), as the data file's loader evaluates its lines.
double ValuesAgainstSet(const Folder &folder, long n, long m) {
  WriteSet(folder.path + "/m_.tvkgp", n, "p", Half);
  GlobalSystem *system = NewSystem(folder);
  int count = 0;
  GetGlobalParamValues(&count);
  if (count != n) Fail("values: wrong count", count);
  const auto start = Clock::now();
  for (long j = 0; j < m; ++j) {
    const long k = (j * 7919) % n;
    const std::string text = "2*p" + std::to_string(k) + "+1";
    double value = 0.0;
    if (GetRealExpressionValue(text.c_str(), &value) != 1 || value != 2.0 * (double(k) + 0.5) + 1)
      Fail("values: wrong value", j);
  }
  const double seconds = Seconds(start);
  EndSystem(system);
  return seconds;
}

void Row(const char *what, long n, double seconds) {
  std::printf("%-34s %9ld %10.3f %12.0f\n", what, n, seconds,
              seconds > 0 ? double(n) / seconds : 0.0);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
  benchtext::ModelTextToStandardError();
  const long flat = argc > 1 ? std::atol(argv[1]) : 100000;
  const long chain = argc > 2 ? std::atol(argv[2]) : 10000;
  const long values = argc > 3 ? std::atol(argv[3]) : 10000;
  if (flat < 1 || chain < 1 || values < 0) {
    std::fprintf(stderr, "usage: bench_global_params [flat entries] [chain entries] [values]\n");
    return 2;
  }
  const int processor = benchpin::pinToOneProcessor();
  std::printf("Global-parameter sets read through the store of a model (processor %d)\n",
              processor);
  std::printf("%-34s %9s %10s %12s\n", "case", "entries", "seconds", "entries/s");
  const Folder folder;
  for (const long part : {10L, 5L, 2L, 1L})
    Row("flat set of plain numbers", flat / part, FlatRead(folder, flat / part));
  for (const long part : {10L, 5L, 2L, 1L})
    Row("chain c<i> = c<i-1>+1", chain / part, ChainRead(folder, chain / part));
  if (values > 0)
    Row("values 2*p<k>+1 against the flat set", values, ValuesAgainstSet(folder, flat, values));
  return 0;
}
