// Names looked up by hashing.
#include "runtime/parameters/name_index.h"

namespace tvkexpr {

namespace {

// Finds the position of a name by hash, either as written or without regard to case. Add fills
// both maps and puts names with other characters into a separate list, which At has to search one
// by one. Positions only grow, so the first of equal names wins everywhere.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

}  // namespace

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

size_t NameIndex::Hash::operator()(std::string_view s) const {
  return std::hash<std::string_view>()(s);
}

size_t NameIndex::NoCaseHash::operator()(std::string_view s) const {
  size_t h = 14695981039346656037u;  // FNV-1a over the lower-case letters
  for (const char c : s) h = (h ^ static_cast<unsigned char>(LowerAscii(c))) * 1099511628211u;
  return h;
}

bool NameIndex::NoCaseEqual::operator()(std::string_view a, std::string_view b) const {
  return EqualNoCase(a, b);
}

void NameIndex::Add(const char *name) {
  // Counted before the null test, so a null name still uses up a position.
  const int position = size_++;
  if (!name) return;
  const std::string_view n(name);
  exact_.emplace(n, position);  // an earlier equal name stays
  noCase_.emplace(n, position);
  for (const char c : n)
    if (!IsNameCharacter(c)) {
      other_.emplace_back(position, n);
      break;
    }
}

// The character before pos is not examined; the caller chooses where a name may start.
int NameIndex::At(std::string_view text, size_t pos, size_t *length) const {
  if (pos >= text.size()) return -1;
  // A name of letters, digits and "_" stands whole at pos only when it is
  // the whole run of such characters that starts there.
  size_t end = pos;
  while (end < text.size() && IsNameCharacter(text[end])) ++end;
  int best = end > pos ? NoCase(text.substr(pos, end - pos)) : -1;
  size_t found = end - pos;
  for (const auto &[position, name] : other_) {
    // The list is in ascending position, so nothing further on can beat best. With "a" at 0 and
    // "a.b" at 1, the text "a.b" yields 0 with length 1.
    if (best >= 0 && position >= best) break;
    const size_t after = pos + name.size();
    if (after <= text.size() && EqualNoCase(text.substr(pos, name.size()), name) &&
        (after == text.size() || !IsNameCharacter(text[after]))) {
      best = position;
      found = name.size();
      break;
    }
  }
  if (best >= 0 && length) *length = found;
  return best;
}

int NameIndex::NoCase(std::string_view text) const {
  const auto it = noCase_.find(text);
  return it == noCase_.end() ? -1 : it->second;
}

int NameIndex::Exact(std::string_view text) const {
  const auto it = exact_.find(text);
  return it == exact_.end() ? -1 : it->second;
}

}  // namespace tvkexpr
