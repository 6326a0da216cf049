// Names looked up by hashing instead of a comparison with each: the
// argument names of an expression and the names of the global-parameter
// store, which may run to hundreds of thousands.
#ifndef TVK_PARAMETERS_NAME_INDEX_H
#define TVK_PARAMETERS_NAME_INDEX_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tvkexpr {

// A list of names in order, position 0 first, to which names are appended.
// Where several names answer a question, the first of them (the lowest
// position) is the answer; -1 means that none does.
class NameIndex {
 public:
  // Appends the next name; null stands for a name that nothing finds.
  // Lookups do not allocate; Add may throw std::bad_alloc.
  void Add(const char *name);
  int Size() const { return size_; }

  // The name that stands whole at pos of text: equal to the text there
  // without regard to the case of its letters, and not followed by a
  // letter, a digit or "_". *length is its length.
  int At(std::string_view text, size_t pos, size_t *length) const;
  // The name equal to text without regard to case.
  int NoCase(std::string_view text) const;
  // The name equal to text as written.
  int Exact(std::string_view text) const;

 private:
  // Hashing and comparison of names as written and without regard to case;
  // both look texts up without copying them.
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const;
  };
  struct NoCaseHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const;
  };
  struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };

  int size_ = 0;
  std::unordered_map<std::string, int, Hash, std::equal_to<>> exact_;
  std::unordered_map<std::string, int, NoCaseHash, NoCaseEqual> noCase_;
  // Names with a character other than a letter, a digit or "_", which a
  // text can hold at a place where no run of such characters ends them.
  std::vector<std::pair<int, std::string>> other_;
};

// ASCII lower case, as the expression language compares names.
char LowerAscii(char c);
bool IsNameCharacter(char c);

}  // namespace tvkexpr

#endif
