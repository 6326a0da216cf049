// Legacy line-oriented global-parameter files (".gp" model parameters,
// ".gp2" SC-local parameters), Latin-1 text.
#include "runtime/parameters/gp_internal.h"
#include "runtime/kernel/text_lines.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace tvkgp {

namespace {

constexpr const char *kIntHeader = "integer parameters";
constexpr const char *kRealHeader = "real parameters";
constexpr const char *kTextHeader = "text parameters";
constexpr const char *kIdPrefix = "Param_Id=";
constexpr const char *kPathPrefix = "Data_Path=";
// Written for a field the object does not have, so that every field stays one word.
constexpr const char *kAbsentField = "-";

bool Prefixed(const std::string &word, const char *prefix, std::string &rest) {
  const size_t n = std::strlen(prefix);
  if (word.size() <= n || word.compare(0, n, prefix) != 0) return false;
  rest = word.substr(n);
  return true;
}

enum class Section { Int, Real, Text };

int FieldCount(Section s) {
  switch (s) {
    case Section::Int:
      return 6;
    case Section::Real:
      return 7;
    case Section::Text:
      return 4;
  }
  return 0;
}

// Fills gp from the words by the first layout of the section that matches.
bool MatchLayout(Section section, const std::vector<std::string> &w, TVKGP_GP &gp) {
  const size_t base = static_cast<size_t>(FieldCount(section));
  std::string id, path;
  if (w.size() >= base + 2 && Prefixed(w[base], kIdPrefix, id) &&
      Prefixed(w[base + 1], kPathPrefix, path)) {
    gp.circuitScopeId = id;
    gp.dataPath = path;
  } else if (w.size() >= base + 1 && Prefixed(w[base], kPathPrefix, path)) {
    gp.dataPath = path;
  } else if (w.size() < base) {
    return false;
  }
  std::string title = w[1];
  std::replace(title.begin(), title.end(), '_', ' ');
  gp.name = w[0];
  gp.title = title;
  gp.value = w[2];
  if (section == Section::Text) {
    gp.defaultValue = w[3];
  } else {
    gp.minimum = w[3];
    gp.maximum = w[4];
    gp.defaultValue = w[5];
    if (section == Section::Real) gp.unit = w[6];
  }
  return true;
}

// Walks the file: the header line, then every other line with the section it
// belongs to. -1 when the file cannot be opened, is empty or lacks the header.
template <typename F>
int ForEachEntryLine(const std::string &path, F onLine) {
  FilePtr file(OpenForReading(path));
  if (!file) return -1;
  std::string line;
  if (!tvk::ReadTextLine(file.get(), &line) || line.find(kIntHeader) == std::string::npos)
    return -1;
  Section section = Section::Int;
  while (tvk::ReadTextLine(file.get(), &line)) {
    if (line.find(kRealHeader) != std::string::npos) {
      section = Section::Real;
    } else if (line.find(kTextHeader) != std::string::npos) {
      section = Section::Text;
    } else {
      onLine(section, line);
    }
  }
  return 0;
}

std::string Word(const OptString &s) { return s && !s->empty() ? *s : std::string(kAbsentField); }

std::string WordNoBlanks(const OptString &s) {
  std::string w = s ? *s : std::string();
  std::erase(w, ' ');
  return w.empty() ? std::string(kAbsentField) : w;
}

std::string TitleWord(const OptString &s) {
  std::string w = s ? *s : std::string();
  std::replace(w.begin(), w.end(), ' ', '_');
  return w.empty() ? std::string(kAbsentField) : w;
}

// "<prefix><value>" when the field is set, else an empty word.
std::string Part(const char *prefix, const OptString &s) {
  return s && !s->empty() ? prefix + *s : std::string();
}

// One entry line: the fields of the section's layout, one word each, then
// the identifier and data-path parts (empty when absent).
void WriteEntry(FILE *f, Section section, const TVKGP_GP &gp) {
  std::vector<std::string> words = {Word(gp.name), TitleWord(gp.title), WordNoBlanks(gp.value)};
  if (section != Section::Text) {
    words.push_back(WordNoBlanks(gp.minimum));
    words.push_back(WordNoBlanks(gp.maximum));
  }
  words.push_back(WordNoBlanks(gp.defaultValue));
  if (section == Section::Real) words.push_back(Word(gp.unit));
  words.push_back(Part(kIdPrefix, gp.circuitScopeId));
  words.push_back(Part(kPathPrefix, gp.dataPath));
  std::string line = words[0];
  for (size_t i = 1; i < words.size(); ++i) line += ' ' + words[i];
  std::fprintf(f, "%s\n", line.c_str());
}

}  // namespace

int ReadLegacy(const std::string &path, std::vector<TVKGP_GP *> &out) {
  int counter = 0;
  return ForEachEntryLine(path, [&](Section section, const std::string &line) {
    auto gp = std::make_unique<TVKGP_GP>();
    const bool matched = MatchLayout(section, tvk::SplitWords(line), *gp);
    ++counter;
    if (!matched) return;
    gp->type = section == Section::Int    ? TVKGP_TYPE_INT
               : section == Section::Real ? TVKGP_TYPE_REAL
                                          : TVKGP_TYPE_TEXT;
    gp->evalOrder = counter;
    ObjectToUtf8(*gp);
    out.push_back(gp.get());  // the list owns it only once the push succeeded
    gp.release();
  });
}

int ReadLegacyNames(const std::string &path, std::vector<std::string> &out) {
  return ForEachEntryLine(path, [&](Section, const std::string &line) {
    std::vector<std::string> w = tvk::SplitWords(line);
    out.push_back(w.empty() ? std::string() : Latin1ToUtf8(w[0]));
  });
}

int WriteLegacy(const std::string &path, const std::vector<TVKGP_GP *> &objects) {
  FilePtr file(OpenForWriting(path));
  if (!file) return -1;
  std::vector<TVKGP_GP> groups[3];  // integer, real, text
  for (const TVKGP_GP *gp : objects) {
    if (!gp) continue;
    int g = gp->type == TVKGP_TYPE_INT    ? 0
            : gp->type == TVKGP_TYPE_REAL ? 1
            : gp->type == TVKGP_TYPE_TEXT ? 2
                                          : -1;
    if (g < 0) return -1;  // the file stays empty
    TVKGP_GP copy = *gp;
    copy.evalOrder = -1;
    ObjectToLatin1(copy);
    groups[g].push_back(std::move(copy));
  }
  const Section sections[3] = {Section::Int, Section::Real, Section::Text};
  const char *headers[3] = {kIntHeader, kRealHeader, kTextHeader};
  for (int g = 0; g < 3; ++g) {
    std::fprintf(file.get(), "# %s\n", headers[g]);
    for (const TVKGP_GP &gp : groups[g]) WriteEntry(file.get(), sections[g], gp);
  }
  return std::fclose(file.release()) == 0 ? 0 : -1;
}

}  // namespace tvkgp
