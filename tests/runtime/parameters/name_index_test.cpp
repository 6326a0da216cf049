// The name index answers as the comparison with each name in turn does: the
// first name (in order) that stands whole at a place of a text without
// regard to case, that equals a text without regard to case, or exactly.
#include "runtime/parameters/name_index.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tvkexpr::NameIndex;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
bool NameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// The rule spelled out: each name in turn.
int PlainAt(const std::vector<std::string> &names, std::string_view text, size_t pos,
            size_t *length) {
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string &n = names[i];
    if (n.empty() || text.size() - pos < n.size() || !EqualNoCase(text.substr(pos, n.size()), n))
      continue;
    if (pos + n.size() < text.size() && NameChar(text[pos + n.size()])) continue;
    *length = n.size();
    return int(i);
  }
  return -1;
}

TEST(NameIndex, AnswersAsEachNameInTurn) {
  // Small alphabets, so that names repeat, differ in case, are prefixes of
  // each other and hold characters that end a run of name characters.
  std::mt19937 random(20261217);
  auto word = [&](const std::string &letters, int longest) {
    std::string w(size_t(random() % (longest + 1)), ' ');
    for (char &c : w) c = letters[random() % letters.size()];
    return w;
  };
  int found = 0, other = 0;
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<std::string> names;
    NameIndex index;
    const int count = 1 + int(random() % 12);
    for (int i = 0; i < count; ++i) {
      names.push_back(word(trial % 4 == 0 ? "aAb1_.+" : "aAbB1_", 3));
      index.Add(names.back().c_str());
    }
    ASSERT_EQ(index.Size(), count);
    for (int k = 0; k < 20; ++k) {
      const std::string text = word("aAbB1_.+*(", 8);
      for (size_t pos = 0; pos < text.size(); ++pos) {
        size_t plainLength = 0, length = 0;
        const int plain = PlainAt(names, text, pos, &plainLength);
        ASSERT_EQ(index.At(text, pos, &length), plain) << "'" << text << "' at " << pos;
        if (plain >= 0) {
          ASSERT_EQ(length, plainLength);
          ++found;
          other += names[size_t(plain)].find_first_of(".+") != std::string::npos;
        }
      }
      int noCase = -1, exact = -1;
      for (int i = count - 1; i >= 0; --i) {
        if (EqualNoCase(names[size_t(i)], text.substr(0, 3))) noCase = i;
        if (names[size_t(i)] == text.substr(0, 3)) exact = i;
      }
      ASSERT_EQ(index.NoCase(text.substr(0, 3)), noCase);
      ASSERT_EQ(index.Exact(text.substr(0, 3)), exact);
    }
  }
  EXPECT_GT(found, 3000);
  EXPECT_GT(other, 20);
  // Absent names count for their place but are never found.
  NameIndex index;
  index.Add(nullptr);
  index.Add("x");
  EXPECT_EQ(index.Size(), 2);
  EXPECT_EQ(index.Exact("x"), 1);
  EXPECT_EQ(index.At("x+1", 0, nullptr), 1);
  EXPECT_EQ(index.At("x+1", 1, nullptr), -1);
}

}  // namespace
