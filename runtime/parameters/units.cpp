// Units manager and units file.
#include "runtime/parameters/units.h"

#include "runtime/parameters/expression.h"
#include "runtime/parameters/kernel_deps.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Loads a text file of unit domains into one process-wide manager and answers conversion queries
// from it. The manager is created on first use; the file is read line by line into domains that
// own their units, and preferred units are linked once every domain is known. A query tries the
// text as a whole unit name first; otherwise it cuts the text into tokens, resolves each by name,
// prefix or split, and evaluates the expression for the factor and again per base for the
// dimension. Conversions pass through the SI value, value * factor + offset, and can cross domains
// by a bridge.
struct TVKUnit {
  std::string name;
  // Back pointer to the owning domain, not an owner itself; AddUnit sets it again when the domain
  // takes the unit over.
  TVKUnitDomain *domain = nullptr;
  // Text as written in the file, kept for GetConversionString; the numbers used in conversions are
  // factor and offset.
  std::string conversion;
  // SI value = value * factor + offset, so "*1000" gives 1000 and 0, and "+273.15" gives 1 and
  // 273.15.
  double factor = 1.0;
  double offset = 0.0;
  int angleBrackets = 0;
  int isSI = 0;
  // Resolved from preferredName by SetPreferredUnitLinks; null when the unit prefers itself or the
  // name was not found. It can point into another domain.
  TVKUnit *preferred = nullptr;
  std::string preferredName;
  // Filled from the SI line of a domain: names a unit of another domain, whose SI value is this
  // domain's SI value * bridgeFactor + bridgeOffset.
  std::string bridgeName;
  double bridgeFactor = 1.0;
  double bridgeOffset = 0.0;
};

struct TVKUnitDomain {
  std::string name;
  // Power of each base; stays all zero when the domain line has no bracketed list or the list
  // cannot be decoded.
  int exponents[TVK_UNIT_BASES] = {};
  // Held by pointer so that a unit's address stays valid while the vector grows; marked, si and
  // the preferred links rely on this.
  std::vector<std::unique_ptr<TVKUnit>> units;
  TVKUnit *marked = nullptr;
  TVKUnit *si = nullptr;
};

// Domains stay in file order, and that order matters: FindUnit returns the first match, so a name
// present in two domains resolves to the earlier one.
struct UnitsManager {
  std::string directory;
  std::string fileName = "TVK.units";
  std::vector<std::unique_ptr<TVKUnitDomain>> domains;
};

namespace {

constexpr double kPi = 3.141592653589793;
// Null before InitUnitsManager and again after FreeAllUnitStuff. Every record pointer handed out
// dies with it.
std::unique_ptr<UnitsManager> mgr;

struct FileCloser {
  void operator()(FILE *f) const {
    if (f) std::fclose(f);
  }
};

// Creates the manager with the default directory on first use, so a caller that wants another
// directory must call InitUnitsManager before any query.
UnitsManager *Manager() {
  if (!mgr) InitUnitsManager("$TVK");
  return mgr.get();
}

// Value of an expression in the one argument M_PI; false when it cannot be
// parsed or evaluated.
bool EvaluatePiece(const std::string &piece, double &value) {
  const char *pi[] = {"M_PI"};
  // M_PI is the one name a piece may use: the file text "*M_PI/180" arrives here as "M_PI/180" and
  // yields about 0.01745.
  const int h = CheckExpression(piece.c_str(), 1, const_cast<char **>(pi));
  if (h < 0) {
    tvkfprintf(stderr, "\nUnable to evaluate expression '%s'", piece.c_str());
    return false;
  }
  const double piValue = kPi;
  const int ok = expeval_(&h, &piValue, &value);
  // The parsed expression is released whether or not the evaluation succeeded, since nothing else
  // holds its handle.
  expfree_(&h);
  if (!ok) tvkfprintf(stderr, "\nUnable to evaluate expression '%s'", piece.c_str());
  return ok != 0;
}

// A "+" or "-" written as the sign of a decimal exponent (1e-3).
bool IsExponentSign(const std::string &s, size_t i) {
  // In "*1e-3" the "-" is at index 3, after 'e' and the digit '1', so it belongs to the number.
  // The i >= 2 test keeps both look-backs inside the string.
  return i >= 2 && (s[i - 1] == 'e' || s[i - 1] == 'E') &&
         ((s[i - 2] >= '0' && s[i - 2] <= '9') || s[i - 2] == '.');
}

size_t FirstOperator(const std::string &s, char op) {
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == op && !IsExponentSign(s, i)) return i;
  // npos is the largest size_t, which lets ReadConversion take std::min of two results and get the
  // operator that is present.
  return std::string::npos;
}

// Pieces of a text cut at every operator character op (exponent signs excepted).
std::vector<std::string> SplitAt(const std::string &s, char op) {
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == op && !IsExponentSign(s, i))
      pieces.emplace_back();
    else
      pieces.back().push_back(s[i]);
  }
  return pieces;
}

// A factor must begin with its operator. "*1000" evaluates "1000"; "/3.6" evaluates "1/3.6", about
// 0.2778.
bool FactorOf(const std::string &piece, double &factor) {
  if (piece.empty()) return false;
  if (piece[0] == '*') return EvaluatePiece(piece.substr(1), factor);
  if (piece[0] == '/') return EvaluatePiece("1" + piece, factor);
  return false;
}

// Factor and offset of a conversion text ("*1000", "+273.15", "*1.8+32").
bool ReadConversion(const std::string &text, double &factor, double &offset) {
  if (text.find('(') != std::string::npos) {
    tvkfprintf(stderr, "Sorry, parenthesis are not supported in unit conversion expression.");
    return false;
  }
  std::string s = text;
  std::erase(s, ' ');
  auto invalid = [&] {
    tvkfprintf(stderr, "'%s' is not a valid unit convertion factor. Check your units file.",
               s.c_str());
    return false;
  };
  // Positions decide the form: for "*1.8+32" mul is 0 and add is 4, giving factor 1.8 and offset
  // 32.
  const size_t mul = std::min(FirstOperator(s, '*'), FirstOperator(s, '/'));
  const size_t plus = FirstOperator(s, '+'), minus = FirstOperator(s, '-');
  const size_t add = std::min(plus, minus);
  const bool hasMul = mul != std::string::npos, hasAdd = add != std::string::npos;
  double f = 1.0, o = 0.0;
  if (!hasMul && !hasAdd) return invalid();
  if (hasMul && !hasAdd) {
    // The multiplier has to open the text, so "32*1.8" is refused.
    if (mul != 0) return invalid();
    if (!FactorOf(s, f)) return false;
  } else if (hasAdd && !hasMul) {
    if (add != 0) return invalid();
    // A leading "+" is dropped before evaluation, while a leading "-" stays as the sign of the
    // offset.
    if (!EvaluatePiece(s[0] == '+' ? s.substr(1) : s, o)) return false;
  } else {
    // With both kinds of operator the factor comes first: "+32*1.8" is refused, because the offset
    // is applied after the scaling.
    if (add < mul || mul != 0) return invalid();
    const std::vector<std::string> pieces = SplitAt(s, s[add]);
    if (!FactorOf(pieces[0], f)) return false;
    if (!EvaluatePiece(pieces[1], o)) return false;
    // The cut removed the "-", so its sign is put back here: "*2-3" gives the pieces "*2" and "3",
    // then offset -3.
    if (s[add] == '-') o = -o;
  }
  // The outputs are written only after the whole text was accepted; a refused text leaves the
  // caller's values alone.
  factor = f;
  offset = o;
  return true;
}

// Fields of a unit line: every single blank separates.
std::vector<std::string> Fields(const std::string &line) {
  // Starts with one empty field, so the result is never empty and f[0] can be read even for an
  // empty line. Two blanks in a row yield an empty field, which changes the field count that
  // ReadUnitLine decides on.
  std::vector<std::string> fields(1);
  for (char c : line) {
    if (c == ' ')
      fields.emplace_back();
    else
      fields.back().push_back(c);
  }
  return fields;
}

// Turns one line into a unit and gives it to the domain. The number of fields selects the layout,
// and the layouts differ between the SI line, which may carry a bridge, and ordinary lines, which
// carry a conversion to SI. A refused line adds nothing to the domain.
void ReadUnitLine(TVKUnitDomain &domain, const std::string &line, bool si) {
  std::vector<std::string> f = Fields(line);
  if (f.size() > 6 || f[0] == "<>") {
    tvkfprintf(stderr, "Warning in ExtractUnitsFields.\nError in units file line is: '%s'",
               line.c_str());
    return;
  }
  std::string name = f[0];
  int brackets = 0;
  // The brackets are a mark, not part of the name: "<m>" is stored as "m" with the flag set. The
  // size test leaves a name of two characters or fewer as it is.
  if (name.size() > 2 && name.front() == '<' && name.back() == '>') {
    name = name.substr(1, name.size() - 2);
    brackets = 1;
  }
  std::string preferred, conversion, bridge;
  double factor = 1.0, offset = 0.0, bridgeFactor = 1.0, bridgeOffset = 0.0;
  const size_t n = f.size();
  if (si) {
    if (n == 2 || n == 5) return;  // refused without a message
    // An SI unit prefers itself unless the line names another unit.
    preferred = name;
    if (n == 3) preferred = f[2];
    if (n == 4 || n == 6) {
      bridge = f[2];
      conversion = f[3];
      // The numbers go to the bridge; the unit's own factor and offset stay 1 and 0, because an SI
      // unit is the base of its domain.
      if (!ReadConversion(conversion, bridgeFactor, bridgeOffset)) return;
      if (n == 6) {
        if (f[4] != "=>") return;
        preferred = f[5];
      }
    }
  } else if (n == 4 || n == 6) {
    if (f[1] != "->") {
      tvkfprintf(stderr, "Warning in ExtractUnitsFieldsError.\nError in units file line is: %s",
                 line.c_str());
      return;
    }
    if (n == 6 && f[4] != "=>") {
      tvkfprintf(stderr, "Warning in ExtractUnitsFields.\nError in units file line is: %s",
                 line.c_str());
      return;
    }
    conversion = f[3];
    if (!ReadConversion(conversion, factor, offset)) return;
    // Six fields name the preferred unit after "=>"; with four the unit prefers itself. A
    // one-field line skips this branch and keeps factor 1, offset 0 and no preferred name.
    preferred = n == 6 ? f[5] : name;
  }
  TVKUnit *unit = GetUnitPtr(name.c_str(), &domain, preferred.c_str(), conversion.c_str(), factor,
                             offset, brackets, si ? 1 : 0);
  unit->bridgeName = bridge;
  unit->bridgeFactor = bridgeFactor;
  unit->bridgeOffset = bridgeOffset;
  // AddUnit takes ownership only on success. A name already in the domain is refused, so the first
  // definition wins and the new record is freed here.
  if (AddUnit(&domain, unit) < 0) FreeTVKUnit(unit);
}

// Longest line of the units file.
constexpr size_t kMaxUnitsLine = 2047;

// Longest token of a unit expression that is taken apart into prefixes and
// units when it is not itself a unit (every unit name of the file is found
// whole, whatever its length).
constexpr size_t kLongestComposedToken = 64;

// Fills the manager from the file in the current directory or, failing that, from the configured
// directory. When neither opens, or the first line is no domain line, a message is printed and the
// manager stays without domains.
void LoadUnitsFile(UnitsManager &m) {
  std::string path = "./" + m.fileName;
  std::unique_ptr<FILE, FileCloser> file(tvk::OpenSideFile(path.c_str(), "r"));
  if (!file) {
    path = m.directory + "/" + m.fileName;
    char *expanded = nullptr;
    // The directory may hold a variable such as "$TVK", so the path is expanded before opening;
    // the expanded copy is freed here.
    CheckEnvVar(path.c_str(), &expanded);
    if (expanded) {
      path = expanded;
      std::free(expanded);
    }
    file.reset(tvk::OpenSideFile(path.c_str(), "r"));
  }
  if (!file) {
    tvkfprintf(stderr, "Can't open file '%s'", path.c_str());
    return;
  }
  // Whole lines (leading blanks and line ends removed, empty lines skipped);
  // a line beyond the format's length is refused whole rather than read as
  // several lines.
  struct Buffer {
    char *text = nullptr;
    unsigned capacity = 0;
    // The line buffer is reused from line to line and released on every way out of the loader.
    ~Buffer() { std::free(text); }
  } buffer;
  auto next = [&]() -> const char * {
    while (const char *line = tvkfgetsclean(file.get(), &buffer.text, &buffer.capacity, 1)) {
      if (std::strlen(line) <= kMaxUnitsLine) return line;
      tvkfprintf(stderr,
                 "Line of units file '%s' longer than %zu characters is skipped: '%.40s...'\n",
                 path.c_str(), kMaxUnitsLine, line);
    }
    return nullptr;
  };
  const char *text = next();
  // A domain line must come first: this check is what makes domain non-null by the time
  // ReadUnitLine dereferences it.
  if (!text || text[0] != '#') {
    tvkfprintf(stderr, "Can't read file '%s'", path.c_str());
    return;
  }
  std::unique_ptr<TVKUnitDomain> orphan;  // a repeated domain: read, never found
  TVKUnitDomain *domain = nullptr;
  bool expectSI = false;
  do {
    const std::string line = text;
    if (line.empty()) continue;
    if (line[0] == '#') {
      std::unique_ptr<TVKUnitDomain> d(GetUnitDomainPtr(line.c_str() + 1));
      // Taken before ownership moves on. The object itself does not move, so the pointer stays
      // good whether the manager or orphan ends up holding it.
      domain = d.get();
      bool known = false;
      for (const auto &existing : m.domains) known = known || existing->name == d->name;
      if (known)
        orphan = std::move(d);
      else
        m.domains.push_back(std::move(d));
      expectSI = true;
      // In a do-while loop, continue jumps to the condition, so the next line is still read.
      continue;
    }
    ReadUnitLine(*domain, line, expectSI);
    // Only the first line after a domain line is read as the SI unit. The flag drops even if that
    // line was refused, so the following line is then read as an ordinary one.
    expectSI = false;
  } while ((text = next()));
}

// Unit records of the tokens of a unit expression.
struct Token {
  std::string name;
  double factor = 1.0;
  const TVKUnit *unit = nullptr;
};

const TVKUnit *FindUnit(const UnitsManager &m, const std::string &name) {
  for (const auto &d : m.domains)
    for (const auto &u : d->units)
      if (u->name == name) return u.get();
  return nullptr;
}

// Resolution of token names into a factor and a unit record, remembered per
// name (the splitting below would otherwise try every split of every part).
class Resolver {
 public:
  explicit Resolver(const UnitsManager &m) : m_(m) {}

  bool Resolve(const std::string &name, double &factor, const TVKUnit *&unit) {
    auto it = memo_.find(name);
    if (it == memo_.end()) {
      Result r;
      // Compute calls back into Resolve with strictly shorter names, which ends the recursion.
      // Failures are remembered too; that spares repeated searches of hopeless parts.
      r.found = Compute(name, r.factor, r.unit);
      it = memo_.emplace(name, r).first;
    }
    // On failure the caller's factor and unit are left untouched.
    if (!it->second.found) return false;
    factor = it->second.factor;
    unit = it->second.unit;
    return true;
  }

 private:
  struct Result {
    bool found = false;
    double factor = 1.0;
    const TVKUnit *unit = nullptr;
  };

  bool Compute(const std::string &name, double &factor, const TVKUnit *&unit) {
    // A whole name wins over any decomposition, so a unit of the file that happens to start with a
    // prefix letter is never taken apart.
    if (const TVKUnit *u = FindUnit(m_, name)) {
      factor = u->factor;
      unit = u;
      return true;
    }
    // A token that is no unit is taken apart by prefixes and splits; the
    // search grows with the fourth power of its length, so a longer token
    // is not searched (it resolves to no unit).
    if (name.size() < 2 || name.size() > kLongestComposedToken) return false;
    double f = 1.0;
    const TVKUnit *rec = nullptr;
    // The two-letter prefixes go before the single letters: "dam" is tried as 10 times "m" before
    // 'd' is tried as 0.1 times "am".
    if (name.size() > 2 && (name.compare(0, 2, "da") == 0 || name.compare(0, 2, "mu") == 0) &&
        Resolve(name.substr(2), f, rec)) {
      factor = (name[0] == 'd' ? 10.0 : 1e-6) * f;
      unit = rec;
      return true;
    }
    // Known even when the file lacks them, with factor 1 and no record; TokenExponents supplies
    // their dimension.
    if (name == "degC" || name == "degK") {
      factor = 1.0;
      unit = nullptr;
      return true;
    }
    double prefix = 0.0;
    switch (name[0]) {
      case 'T':
        prefix = 1e12;
        break;
      case 'G':
        prefix = 1e9;
        break;
      case 'M':
        prefix = 1e6;
        break;
      case 'k':
        prefix = 1e3;
        break;
      case 'h':
        // Keeps a name starting with "hr" from being read as 100 times a unit starting with 'r'.
        prefix = name[1] == 'r' ? 0.0 : 1e2;
        break;
      case 'p':
        prefix = 1e-12;
        break;
      case 'n':
        prefix = 1e-9;
        break;
      case 'd':
        prefix = 0.1;
        break;
      case 'c':
        prefix = 0.01;
        break;
      case 'm':
        prefix = 1e-3;
        break;
      default:
        break;
    }
    // A prefix counts only if the rest resolves: "km" gives 1e3 times the factor of "m". Otherwise
    // the splits below are tried.
    if (prefix != 0.0 && Resolve(name.substr(1), f, rec)) {
      factor = prefix * f;
      unit = rec;
      return true;
    }
    if (name[0] == 'd') return false;
    // Tries the longest left part first and multiplies the factors: with "W" at 1 and "h" at 3600,
    // "Wh" gives 3600. The size check above guarantees that k starts at 1 or more.
    for (size_t k = name.size() - 1; k >= 1; --k) {
      double f1 = 1.0, f2 = 1.0;
      const TVKUnit *r1 = nullptr, *r2 = nullptr;
      if (Resolve(name.substr(0, k), f1, r1) && Resolve(name.substr(k), f2, r2)) {
        factor = f1 * f2;
        unit = r2;
        return true;
      }
    }
    return false;
  }

  const UnitsManager &m_;
  std::map<std::string, Result> memo_;
};

bool IsIntegerConstant(const std::string &t) {
  // Reads the first character unchecked, so the text must not be empty. A lone sign is not a
  // constant.
  size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  if (i >= t.size()) return false;
  for (; i < t.size(); ++i)
    if (t[i] < '0' || t[i] > '9') return false;
  return true;
}

bool IsLetters(const std::string &t) {
  for (char c : t)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

// Exponents of a token: those of its unit's domain; a temperature token
// without a unit takes the domain of "K" when the file has one.
const int *TokenExponents(const UnitsManager &m, const Token &t) {
  // Static, so the returned pointer remains valid after the call; it stands for a token without
  // dimension.
  static const int none[TVK_UNIT_BASES] = {};
  const TVKUnit *u = t.unit;
  if (!u && (t.name == "degC" || t.name == "degK")) u = FindUnit(m, "K");
  return u && u->domain ? u->domain->exponents : none;
}

// Factor and dimension of a unit expression; false after a message.
bool ExpressionFactor(UnitsManager &m, const std::string &text, double &factor,
                      int exponents[TVK_UNIT_BASES]) {
  // Cut into tokens; each token is written in the parsed text as a private
  // argument name, so that unit names are matched with their letter case.
  std::vector<Token> tokens;
  std::string rewritten;
  std::string current;
  auto flush = [&]() -> bool {
    if (current.empty()) return true;
    // Signs do not cut tokens, so the "-2" of "s**-2" arrives here whole and is copied as a
    // number.
    if (IsIntegerConstant(current)) {
      rewritten += current;
    } else {
      size_t k = 0;
      while (k < tokens.size() && tokens[k].name != current) ++k;
      if (k == tokens.size()) tokens.push_back({current});
      rewritten += 'T';
      rewritten += std::to_string(k);
    }
    current.clear();
    return true;
  };
  for (char c : text) {
    if (c == '*' || c == '/' || c == '(' || c == ')') {
      flush();
      rewritten.push_back(c);
    } else {
      current.push_back(c);
    }
  }
  flush();
  // An expression made only of numbers, such as "2*3", is no unit and is refused.
  if (tokens.empty()) {
    tvkfprintf(stderr, "\nUnable to extract any token from '%s'", text.c_str());
    return false;
  }
  for (const Token &t : tokens) {
    // Blanks, digits and points remain inside tokens and fail here, so "km / h" and "m2" are
    // refused unless the file has a unit of exactly that name.
    if (!IsLetters(t.name)) {
      tvkfprintf(stderr, "\nToken '%s' is invalid in expression: '%s'", t.name.c_str(),
                 text.c_str());
      return false;
    }
  }
  Resolver resolver(m);
  for (Token &t : tokens) {
    if (!resolver.Resolve(t.name, t.factor, t.unit)) {
      tvkfprintf(stderr, "\nUnable to find conversion factor for token '%s'", t.name.c_str());
      return false;
    }
  }
  std::vector<std::string> argNames;
  for (size_t k = 0; k < tokens.size(); ++k) {
    argNames.emplace_back(1, 'T');
    argNames.back() += std::to_string(k);
  }
  std::vector<char *> raw;
  // The pointers are collected only after argNames is complete: growing that vector can move the
  // strings and leave earlier pointers dangling.
  for (std::string &s : argNames) raw.push_back(s.data());
  const int h = CheckExpressionAndTokensQuietly(nullptr, rewritten.c_str(),
                                                static_cast<int>(raw.size()), raw.data(), 1, 1);
  if (h < 0) {
    tvkfprintf(stderr, "\nUnable to parse expression '%s'", text.c_str());
    return false;
  }
  std::vector<double> factors;
  for (const Token &t : tokens) factors.push_back(t.factor);
  double f = 1.0;
  if (!expeval_(&h, factors.data(), &f))
    tvkfprintf(stderr, "\nUnable to evaluate expression '%s'", text.c_str());
  std::vector<int> powers(tokens.size());
  int dimension[TVK_UNIT_BASES] = {};
  // One evaluation per base: for "m/s**2", powers 1 and 0 give 1 for the base of "m", and powers 0
  // and 1 give -2 for the base of "s".
  for (int b = 0; b < TVK_UNIT_BASES; ++b) {
    for (size_t k = 0; k < tokens.size(); ++k) powers[k] = TokenExponents(m, tokens[k])[b];
    if (!EvaluateUnitPowers(h, powers.data(), &dimension[b])) {
      // An exponent beyond the int range: the unit has no dimension.
      tvkfprintf(stderr, "\nUnable to evaluate expression '%s'", text.c_str());
      expfree_(&h);
      return false;
    }
  }
  expfree_(&h);
  std::copy(dimension, dimension + TVK_UNIT_BASES, exponents);
  factor = f;
  return true;
}

bool SameDimension(const int *a, const int *b) {
  for (int i = 0; i < TVK_UNIT_BASES; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

extern "C" {

// Returns 1 even when the file could not be read, and a later call neither retries nor looks at
// its argument while the manager exists.
int InitUnitsManager(const char *directorySpecification) {
  if (mgr) return 1;
  mgr = std::make_unique<UnitsManager>();
  TvkInstallAtEnd(FreeAllUnitStuff, 0);
  mgr->directory = directorySpecification ? directorySpecification : "$TVK";
  LoadUnitsFile(*mgr);
  // Done after the whole file is in, because a bridge may name a unit of a domain that comes
  // later.
  for (const auto &d : mgr->domains) SetPreferredUnitLinks(mgr.get(), d.get());
  return 1;
}

void FreeAllUnitStuff(int /*code*/, int /*argument*/) { mgr.reset(); }

UnitsManager *GetUnitsManager(void) { return Manager(); }

TVKUnit *GetUnit(UnitsManager *manager, const char *name) {
  if (!manager) manager = Manager();
  if (!manager || !name) return nullptr;
  return const_cast<TVKUnit *>(FindUnit(*manager, name));
}

// Parses a domain line without its '#', such as "Speed[1,0,-1,0,0,0,0]", into name and exponents.
// The caller owns the result. Without a decodable list, the whole text is the name and the
// exponents stay zero.
TVKUnitDomain *GetUnitDomainPtr(const char *domainLine) {
  auto *d = new TVKUnitDomain;
  const std::string text = domainLine ? domainLine : "";
  const size_t open = text.find('[');
  d->name = text;
  if (open == std::string::npos) return d;
  int e[TVK_UNIT_BASES] = {};
  int used = -1;
  // The %n value is stored only once the closing bracket has matched; the count of seven numbers
  // alone would not show that it is there. Decoding into e keeps a partial list out of the domain.
  const int n = std::sscanf(text.c_str() + open, "[%d,%d,%d,%d,%d,%d,%d]%n", &e[0], &e[1], &e[2],
                            &e[3], &e[4], &e[5], &e[6], &used);
  if (n != TVK_UNIT_BASES || used < 0) {
    tvkfprintf(stderr, "Unit base not decoded for domain '%s'.\n", text.c_str());
    return d;
  }
  d->name = text.substr(0, open);
  std::memcpy(d->exponents, e, sizeof e);
  return d;
}

TVKUnit *GetDomainUnit(TVKUnitDomain *domain, const char *name) {
  if (!domain || !name) return nullptr;
  for (const auto &u : domain->units)
    if (u->name == name) return u.get();
  return nullptr;
}

// On success the domain owns the unit, and the caller must not free it. A later SI or bracketed
// unit replaces the earlier one in si or marked.
int AddUnit(TVKUnitDomain *domain, TVKUnit *unit) {
  if (!domain || !unit || GetDomainUnit(domain, unit->name.c_str())) return -1;
  unit->domain = domain;
  domain->units.emplace_back(unit);
  if (unit->isSI) domain->si = unit;
  if (unit->angleBrackets) domain->marked = unit;
  return 1;
}

// Only builds the record. Passing a domain does not insert the unit there; until AddUnit returns 1
// the caller owns it.
TVKUnit *GetUnitPtr(const char *name, TVKUnitDomain *domain, const char *preferredName,
                    const char *conversion, double factor, double offset, int angleBrackets,
                    int isSI) {
  TVKUnit *u = new (std::nothrow) TVKUnit;
  if (!u) MemoryError("GetUnitPtr");
  u->name = name ? name : "";
  u->domain = domain;
  u->preferredName = preferredName ? preferredName : "";
  u->conversion = conversion ? conversion : "";
  u->factor = factor;
  u->offset = offset;
  u->angleBrackets = angleBrackets;
  u->isSI = isSI;
  return u;
}

int SetPreferredUnitLinks(UnitsManager *manager, TVKUnitDomain *domain) {
  if (!manager || !domain) return 0;
  for (const auto &u : domain->units) {
    u->preferred = nullptr;
    if (u->preferredName.empty() || u->preferredName == u->name) continue;
    TVKUnit *found = GetDomainUnit(domain, u->preferredName.c_str());
    // The SI unit itself carries the bridge, so its own record is used; other units go through
    // their domain's SI unit.
    const TVKUnit *si = u->isSI ? u.get() : domain->si;
    if (!found && si && !si->bridgeName.empty()) {
      const TVKUnit *bridge = FindUnit(*manager, si->bridgeName);
      // The own domain was already searched, so only a bridge leading elsewhere is followed.
      if (bridge && bridge->domain != domain)
        found = GetDomainUnit(bridge->domain, u->preferredName.c_str());
    }
    u->preferred = found;
  }
  return 1;
}

// The text belongs to the unit and lives as long as it does; "*1" stands in for a null unit or one
// without conversion text.
const char *GetConversionString(TVKUnit *unit) {
  return unit && !unit->conversion.empty() ? unit->conversion.c_str() : "*1";
}

// Deletes the units along with the domain, so it is not for a domain the manager holds, which
// would then be deleted twice.
void FreeTVKUnitDomain(TVKUnitDomain *domain) { delete domain; }

void FreeTVKUnit(TVKUnit *unit) { delete unit; }

// True when one domain holds both names, whatever their exponents. Identical names count as
// homogeneous even if no domain knows them.
int AreUnitsHomogeneous(const char *unit1, const char *unit2) {
  UnitsManager *m = Manager();
  if (!unit1 || !unit2) return 0;
  if (std::strcmp(unit1, unit2) == 0) return 1;
  if (!m) return 0;
  for (const auto &d : m->domains)
    if (GetDomainUnit(d.get(), unit1) && GetDomainUnit(d.get(), unit2)) return 1;
  return 0;
}

int GetConvFactAndBase(const char *unit, double *factor, double *offset,
                       int exponents[TVK_UNIT_BASES]) {
  UnitsManager *m = Manager();
  if (!unit || !m) return 0;
  int e[TVK_UNIT_BASES] = {};
  double f = 1.0, o = 0.0;
  // Only a whole unit name yields an offset; a composed expression keeps offset 0 because it is
  // purely a product of scales.
  if (const TVKUnit *u = FindUnit(*m, unit)) {
    f = u->factor;
    o = u->offset;
    std::memcpy(e, u->domain->exponents, sizeof e);
  } else {
    try {
      if (!ExpressionFactor(*m, unit, f, e)) return 0;
    } catch (const std::bad_alloc &) {
      tvkfprintf(stderr, "\nMemory error in GetConvFact.\n");
      return 0;
    }
  }
  // Each output may be null, and they are written only on success.
  if (factor) *factor = f;
  if (offset) *offset = o;
  if (exponents) std::memcpy(exponents, e, sizeof e);
  return 1;
}

int GetConvFact(const char *unit, double *factor, double *offset) {
  return GetConvFactAndBase(unit, factor, offset, nullptr);
}

int GetConvFactFromU1toU2(const char *unit1, const char *unit2, double *factor, double *offset) {
  UnitsManager *m = Manager();
  if (!unit1 || !unit2 || !m) return 0;
  const TVKUnit *u1 = FindUnit(*m, unit1), *u2 = FindUnit(*m, unit2);
  if (u1 && u2 && !AreUnitsHomogeneous(unit1, unit2)) {
    const TVKUnit *si = u1->domain->si;
    // Only the bridge of unit1's domain is consulted, and it must lead to the domain of unit2.
    if (si && !si->bridgeName.empty() && AreUnitsHomogeneous(si->bridgeName.c_str(), unit2) &&
        u2->factor != 0.0) {
      const double b = si->bridgeFactor, c = si->bridgeOffset;
      // unit1 goes to its SI value, over the bridge, then is divided down to unit2. With b = 2, c
      // = 10, factors 1000 and 10 and no offsets, the results are 200 and 1: a value of 3 becomes
      // 3000, then 6010, then 601, which is 3 * 200 + 1.
      if (factor) *factor = b * u1->factor / u2->factor;
      if (offset) *offset = (b * u1->offset + c - u2->offset) / u2->factor;
      return 1;
    }
    tvkfprintf(stderr, "No bridge from domains '%s' to '%s'\n", u1->domain->name.c_str(),
               u2->domain->name.c_str());
    return 0;
  }
  double f1 = 1, o1 = 0, f2 = 1, o2 = 0;
  int e1[TVK_UNIT_BASES], e2[TVK_UNIT_BASES];
  if (!GetConvFactAndBase(unit1, &f1, &o1, e1) || !GetConvFactAndBase(unit2, &f2, &o2, e2)) {
    tvkfprintf(stderr, "\nUnable to convert from unit '%s' to unit '%s'\n", unit1, unit2);
    return 0;
  }
  // Expressions have no common domain to compare, so equal base exponents decide whether
  // conversion makes sense.
  if (!SameDimension(e1, e2)) {
    tvkfprintf(stderr, "\nUnits '%s' and '%s' seem to be incompatible. Conversion impossible.\n",
               unit1, unit2);
    return 0;
  }
  if (f2 == 0.0) {
    tvkfprintf(stderr, "\nNull scale factor to convert unit '%s' to SI units.\n", unit2);
    return 0;
  }
  // Solves v1 * f1 + o1 = v2 * f2 + o2 for v2. With factors 1 and 1 and offsets 273.15 and 0 the
  // result is 1 and 273.15, so 20 becomes 293.15.
  if (factor) *factor = f1 / f2;
  if (offset) *offset = (o1 - o2) / f2;
  return 1;
}

}  // extern "C"
