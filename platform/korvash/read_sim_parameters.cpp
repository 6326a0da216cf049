#include "platform/korvash/read_sim_parameters.h"

#include "platform/posix/regular_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <system_error>

namespace korvash {
namespace {

// Positions of the ten integers of the file.
enum IntField {
  ErrorType = 0,
  MonitorMode = 1,
  DisconPrintout = 2,
  RunStatistics = 3,
  RunType = 4,
  Cautious = 5,
  StabilizingOptions = 6,
  MinDisHandling = 7,
  PrintFlags = 8,
  LaMode = 9,
};

// Where each SIM_OPTIONS word comes from: integer field `field`, shifted
// right by `shift` and masked with `mask` (mask 0 copies the value as it is).
// Words that no field feeds stay 0 (12, 13, 19).
//
// The run-type bit mask of the file is split into the words that the runner
// recombines into its run-flags word, so that a bit of the file reaches the
// same bit of the run flags: bit 0 continuation (word 4), bit 1 old final
// values (word 6), bits 2-3 stabilizing/dynamic (word 5), bit 4 hold inputs
// (word 17), bit 5 fixed step (word 15), bit 6 fixed-step integrator type
// (word 16), bit 7 (word 14), bit 8 optimized solver off (word 18).
//
// Word 1 means "print the time": the file's monitor mode 2 is the silent
// mode, so word 1 is 0 for monitor mode 2 and 1 for any other mode.
struct WordSource {
  int word;
  int field;
  int shift;
  int mask;
};

constexpr WordSource kWordSources[] = {
    {0, ErrorType, 0, 0},
    // word 1 is derived from MonitorMode, see mapSimValues
    {2, DisconPrintout, 0, 0},
    {3, RunStatistics, 0, 0},
    {4, RunType, 0, 1},
    {5, RunType, 2, 3},
    {6, RunType, 1, 1},
    {7, Cautious, 0, 0},
    {8, StabilizingOptions, 1, 1},  // stabilizing diagnostics
    {9, StabilizingOptions, 0, 1},  // lock non-propagating states
    {10, MinDisHandling, 0, 0},
    {11, PrintFlags, 0, 1},  // activity
    {14, RunType, 7, 1},
    {15, RunType, 5, 1},
    {16, RunType, 6, 1},
    {17, RunType, 4, 1},
    {18, RunType, 8, 1},
};

constexpr std::size_t kMaxToken = 256;

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The whole token must be the number; a leading '+' is accepted.
template <typename Number>
bool parseNumber(const std::string &token, Number &out) {
  const char *first = token.data();
  const char *last = first + token.size();
  if (first != last && *first == '+') ++first;
  if (first == last || *first == '+') return false;
  auto [ptr, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && ptr == last;
}

void setError(std::string *error, std::string text) {
  if (error) *error = std::move(text);
}

}  // namespace

bool parseSimText(std::string_view text, SimFileValues &values, std::string *error,
                  std::size_t *end) {
  SimFileValues parsed;
  std::size_t pos = 0;
  for (int i = 0; i < 18; ++i) {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    std::size_t start = pos;
    while (pos < text.size() && !isBlank(text[pos])) ++pos;
    if (start == pos) {
      setError(error,
               "it holds " + std::to_string(i) + " values, 18 are needed (8 reals, 10 integers)");
      return false;
    }
    if (pos - start > kMaxToken) {
      setError(error, "value " + std::to_string(i + 1) + " is longer than " +
                          std::to_string(kMaxToken) + " characters");
      return false;
    }
    std::string token(text.substr(start, pos - start));
    if (i < 8) {
      if (!parseNumber(token, parsed.real[i])) {
        setError(error,
                 "value " + std::to_string(i + 1) + " (\"" + token + "\") is not a real number");
        return false;
      }
      parsed.realText[i] = token;
    } else if (!parseNumber(token, parsed.integer[i - 8])) {
      setError(error, "value " + std::to_string(i + 1) + " (\"" + token + "\") is not an integer");
      return false;
    }
  }
  // The fixed-step order is written as a real and truncated toward zero.
  double order = parsed.real[6];
  if (!(std::fabs(order) < 2147483648.0)) {
    setError(error, "the fixed-step order (\"" + parsed.realText[6] + "\") is out of range");
    return false;
  }
  values = std::move(parsed);
  if (end) *end = pos;
  return true;
}

void mapSimValues(const SimFileValues &values, SIM_PARAMS &params, SIM_OPTIONS &options) {
  params.startTime = values.realText[0];
  params.finalTime = values.realText[1];
  params.timeIncrement = values.realText[2];
  params.maxTimeStep = values.realText[3];
  params.tolerance = values.realText[4];
  params.fixedStep = values.realText[5];
  params.order = static_cast<int>(std::trunc(values.real[6]));
  // real 8 (linear-analysis period) and integer 10 (linear-analysis mode)
  // are read by the model library itself.

  SIM_OPTIONS mapped;
  mapped.word[1] = values.integer[MonitorMode] == 2 ? 0 : 1;
  for (const WordSource &s : kWordSources) {
    unsigned v = static_cast<unsigned>(values.integer[s.field]);
    mapped.word[s.word] =
        s.mask ? static_cast<std::int32_t>((v >> s.shift) & static_cast<unsigned>(s.mask))
               : values.integer[s.field];
  }
  options = mapped;
}

std::string simFileName(const std::string &modelName, const std::string &batch) {
  std::string plain = modelName + "_.sim";
  if (!batch.empty()) {
    std::string batched = plain + "." + batch;
    struct stat st;
    if (::stat(batched.c_str(), &st) == 0) return batched;
  }
  return plain;
}

bool readSimFile(const std::string &path, SimFileValues &values, std::string *error) {
  bool notRegular = false;
  std::unique_ptr<FILE, int (*)(FILE *)> file(
      posixio::fopenRegular(path.c_str(), "rb", &notRegular), &std::fclose);
  if (!file) {
    setError(error, notRegular
                        ? path + " is not a regular file"
                        : "cannot open " + path + ": " + std::generic_category().message(errno));
    return false;
  }
  // The values sit at the start of the file; read enough for 18 values of
  // the longest accepted length and ignore the rest.
  std::string text;
  constexpr std::size_t kEnough = 18 * (kMaxToken + 64);
  text.resize(kEnough + 1);
  std::size_t got = std::fread(text.data(), 1, text.size(), file.get());
  if (std::ferror(file.get())) {
    setError(error, "cannot read " + path);
    return false;
  }
  text.resize(got);
  std::string why;
  std::size_t end = 0;
  if (!parseSimText(text, values, &why, &end)) {
    setError(error, path + ": " + why);
    return false;
  }
  // When the read stopped inside the file, the last value must have ended
  // before the cut, or it may have been cut short.
  if (got > kEnough && end == got) {
    setError(error,
             path + ": the values do not fit in the first " + std::to_string(kEnough) + " bytes");
    return false;
  }
  return true;
}

}  // namespace korvash

int ReadSimParameters(SIM_PARAMS &params, SIM_OPTIONS &options, const std::string &modelName,
                      const std::string &batch, int flags, std::string *error) {
  if (flags != 0) {
    korvash::setError(error, "unsupported reader flags " + std::to_string(flags));
    return 0;
  }
  korvash::SimFileValues values;
  if (!korvash::readSimFile(korvash::simFileName(modelName, batch), values, error)) return 0;
  korvash::mapSimValues(values, params, options);
  return 1;
}
