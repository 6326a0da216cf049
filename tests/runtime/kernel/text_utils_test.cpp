/*
 * Checks the text helpers: editing in place, building heap texts, searching, expanding environment
 * variables and circuit names, and reading lines and values from files. It ends with the interval
 * search in sorted tables and the expressions applied to table data. Plain TEST is used where a
 * helper needs only its arguments; KernelTest is used where captured messages, temporary files or
 * a global system are involved. Many helpers hand memory to the caller, so the tests release it
 * with free, FreeStringList or Owned. Readers that share a FILE depend on call order, since each
 * one continues where the last one stopped.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/runtime/kernel/kernel_fixture.h"

namespace {
using tvktest::KernelTest;

using tvktest::Owned;

// In-place editors: input, function, expected text.
TEST(TextEditing, InPlaceEditorsOnATableOfTexts) {
  // Lambdas without captures convert to the plain function pointer, which lets functions with a
  // further argument share the table. A shift of the full length empties the text, and zero or
  // negative shifts change nothing. In "a//b/./c/../d/" the doubled slash, the "." and the last
  // slash vanish and ".." removes c, which leaves a/b/d. "/../x" stays, as there is no directory
  // above the root to remove.
  const struct {
    const char *in;
    void (*edit)(char *);
    const char *out;
  } cases[] = {
      {"abc", [](char *t) { ShiftString(t, 3); }, ""},
      {"abc", [](char *t) { ShiftString(t, 0); }, "abc"},
      {"abc", [](char *t) { ShiftString(t, 1); }, "bc"},
      {"abc", [](char *t) { ShiftString(t, -2); }, "abc"},
      {"   ", RemoveTrailingBlanks, ""},
      {" a b  ", RemoveTrailingBlanks, " a b"},
      {"   x ", RemoveLeadingBlanks, "x "},
      {"   ", RemoveLeadingBlanks, ""},
      {" a b c ", RemoveBlanks, "abc"},
      {"a   b    c", [](char *t) { MergeSpaces(t); }, "a b c"},
      {"  first second  third", RemoveFirstField, "second  third"},
      {"  only", RemoveFirstField, ""},
      {"line\r\n\n", StripReturn, "line"},
      {"MiXeD", LowerString, "mixed"},
      {"a//b/./c/../d/", CorrectDirectory, "a/b/d"},
      {"/", CorrectDirectory, "/"},
      {"/../x", CorrectDirectory, "/../x"},
      {"a/b/.", CorrectDirectory, "a/b"},
      {"a/b/../../c", CorrectDirectory, "c"},
  };
  for (const auto &c : cases) {
    // Each case edits its own writable copy. The edits never lengthen the text, so the string's
    // storage is enough. Its size is not updated, hence the comparison through c_str().
    std::string buffer = c.in;
    c.edit(buffer.data());
    EXPECT_STREQ(buffer.c_str(), c.out) << "'" << c.in << "'";
  }
  ShiftString(nullptr, 1);  // null texts are ignored
  RemoveBlanks(nullptr);
  EXPECT_EQ(FindFirstNonBlank(nullptr), -1);
  EXPECT_EQ(FindFirstNonBlank("  x"), 2);
}

TEST(TextEditing, StripAllWhiteSkipsTheStartAndCutsTheEnd) {
  char text[] = " \t value with  inner \r\n";
  char *start = StripAllWhite(text);
  EXPECT_STREQ(start, "value with  inner");
  // The result points into text, past the blank, tab and blank at its start, so it must not be
  // freed by itself. The end is cut in the buffer, and the two inner spaces stay.
  EXPECT_EQ(start, text + 3);
  char x[] = "a.b.c";
  // The result is the number of characters replaced.
  EXPECT_EQ(SubstituteChars(x, '.', '/'), 2);
  EXPECT_STREQ(x, "a/b/c");
}

TEST(TextEditing, ExtensionsAndPaths) {
  char p1[] = "dir.x/file";
  // The last dot belongs to the directory, so there is no extension to cut. On success the result
  // is the position of the dot, 4 for "file.data". A leading dot, as in ".hidden", does not start
  // an extension.
  EXPECT_EQ(RemoveExtension(p1), -1);
  EXPECT_STREQ(p1, "dir.x/file");
  char p2[] = "file.data";
  EXPECT_EQ(RemoveExtension(p2), 4);
  EXPECT_STREQ(p2, "file");
  char p3[] = ".hidden";
  EXPECT_EQ(RemoveExtension(p3), -1);
  char dst[64];
  EXPECT_STREQ(StripPathName("a/b/c.txt", dst), "c.txt");
  EXPECT_STREQ(StripPathName("c.txt", dst), "c.txt");
  EXPECT_STREQ(GetDirPath("a/b/c.txt", dst), "a/b");
  // A name without a directory gives "." and not an empty text.
  EXPECT_STREQ(GetDirPath("c.txt", dst), ".");
}

TEST(TextBuilding, NewTexts) {
  char *t = nullptr;
  EXPECT_EQ(CopyString(&t, "abc"), 1);
  EXPECT_EQ(Owned(t), "abc");
  t = nullptr;
  // A null source also counts as success and leaves the target null.
  EXPECT_EQ(CopyString(&t, nullptr), 1);
  EXPECT_EQ(t, nullptr);
  // The next two calls replace the text through the pointer, so it has to start as heap memory and
  // not as a literal.
  char *s = strdup("x");
  ResetNewString(&s, "yz");
  EXPECT_STREQ(s, "yz");
  DynamicStrCat(&s, "!");
  EXPECT_EQ(Owned(s), "yz!");
  s = nullptr;
  // A null target is treated as an empty text.
  DynamicStrCat(&s, "new");
  EXPECT_EQ(Owned(s), "new");
  EXPECT_EQ(DynamicStrCmp(nullptr, nullptr), 0);
  EXPECT_EQ(DynamicStrCmp("a", nullptr), 1);
  EXPECT_EQ(DynamicStrCmp("a", "a"), 0);
  EXPECT_EQ(Owned(InsertChar("abc", 'X', 1)), "aXbc");
  // A position equal to the length appends; a negative one gives null.
  EXPECT_EQ(Owned(InsertChar("abc", 'X', 3)), "abcX");
  EXPECT_EQ(InsertChar("abc", 'X', -1), nullptr);
  // The opening bracket goes before index 2 and the closing one before index 5, so the second
  // position is exclusive. An end before the start gives null.
  EXPECT_EQ(Owned(InsertBrackets("a+b*c", 2, 5)), "a+(b*c)");
  EXPECT_EQ(InsertBrackets("abc", 2, 1), nullptr);
  char room[32] = "hello world";
  // Both positions are inclusive: 0 to 4 covers the 5 letters of "hello". The new text has 10, so
  // the tail moves up by 5 and the caller's array must have room for it.
  InsertString(room, 0, 4, "HELLO, big");
  EXPECT_STREQ(room, "HELLO, big world");
  char part[16];
  // Copies positions 1 to 3, both included, and terminates the result.
  SetString(part, "abcdef", 1, 3);
  EXPECT_STREQ(part, "bcd");
  char lower[16];
  char *end = InsertSubmodelNameInLower(lower, "GRAV0");
  EXPECT_STREQ(lower, "grav0");
  // The result points at the terminating zero, where a caller can go on appending.
  EXPECT_EQ(end, lower + 5);
  EXPECT_EQ(Owned(cleanSimulinkPath("a\nb")), "['a' char(10) 'b']");
}

TEST(TextBuilding, TokensKeepEmptyFields) {
  int count = 0;
  // Three commas always separate four fields, so neither the empty one in the middle nor the one
  // after the last comma is lost.
  char **fields = ExtractMultipleTokens("a,,b,", ",", &count);
  ASSERT_EQ(count, 4);
  EXPECT_STREQ(fields[0], "a");
  EXPECT_STREQ(fields[1], "");
  EXPECT_STREQ(fields[2], "b");
  EXPECT_STREQ(fields[3], "");
  char **copy = nullptr;
  CopyCharArray(&copy, fields, count);
  // Freeing the source before reading the copy shows that the texts were duplicated and not just
  // their pointers.
  FreeStringList(fields, count);
  EXPECT_STREQ(copy[2], "b");
  FreeStringList(copy, count);
  const char *terminated[] = {"p", "q", nullptr};
  // A count of -1 means that the list ends at its null entry, and the copy gets such an entry too.
  // A count of 0 gives null.
  char **copy2 = CopyCharArray(nullptr, const_cast<char **>(terminated), -1);
  EXPECT_STREQ(copy2[1], "q");
  EXPECT_EQ(copy2[2], nullptr);
  FreeStringList(copy2, 2);
  EXPECT_EQ(CopyCharArray(nullptr, const_cast<char **>(terminated), 0), nullptr);
  // A field beyond the documented length is refused, the fields before stay.
  std::string longText = "x;" + std::string(600, 'y');
  // One separator would make two fields, but the 600 characters of the second are too many, so the
  // count stays at 1.
  char **partial = ExtractMultipleTokens(longText.c_str(), ";", &count);
  EXPECT_EQ(count, 1);
  FreeStringList(partial, 2);
}

TEST(TextSearch, MatchesAndComparisons) {
  EXPECT_EQ(Match("abcabc", "bc"), 1);
  EXPECT_EQ(RevMatch("abcabc", "bc"), 4);
  EXPECT_EQ(Match("", "x"), -1);
  EXPECT_EQ(Match(nullptr, "x"), -1);
  // Case is ignored here: "cA" matches the "Ca" at index 2.
  EXPECT_EQ(MatchCase("ABCabc", "cA"), 2);
  int pos = -1;
  EXPECT_EQ(IsTextContain("hello", "ll", &pos), 1);
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(IsTextContain("hello", "z", &pos), 0);
  // Without a match the position is set to the length of the text, 5 for "hello", and not to -1.
  EXPECT_EQ(pos, 5);
  // Null entries are passed over, yet they keep their place in the index.
  const char *array[] = {"a", nullptr, "c"};
  EXPECT_EQ(GetStringIndexInCharArray("c", const_cast<char **>(array), 3), 2);
  EXPECT_EQ(GetStringIndexInCharArray("d", const_cast<char **>(array), 3), -1);
  // Entries are compared as numbers, so "1.0", "1" and "1e0" are equal, and the null entry is left
  // out.
  const char *same[] = {"1.0", nullptr, "1", "1e0"};
  EXPECT_EQ(ValuesAreTheSame(const_cast<char **>(same), 4), 1);
  const char *differ[] = {"1.0", "2"};
  EXPECT_EQ(ValuesAreTheSame(const_cast<char **>(differ), 2), 0);
  const char *word[] = {"1.0", "x"};
  EXPECT_EQ(ValuesAreTheSame(const_cast<char **>(word), 2), 0);
  EXPECT_EQ(ValuesAreTheSame(nullptr, 2), 0);
}

TEST(TextSearch, WordReplacement) {
  char *t = strdup("one two two");
  // Only the first occurrence is replaced in a call; the second "two" survives.
  EXPECT_EQ(ReplaceWordInString(&t, "two", "2"), 1);
  EXPECT_STREQ(t, "one 2 two");
  EXPECT_EQ(ReplaceWordInString(&t, "zzz", "2"), 0);
  EXPECT_EQ(ReplaceCaseWordInString(&t, "ONE", "1"), 1);
  EXPECT_EQ(Owned(t), "1 2 two");
}

TEST_F(KernelTest, EnvironmentVariablesInFileNames) {
  setenv("TVKTESTHOME", "/u", 1);
  char *expanded = nullptr;
  // The "$" form ends at the path separator and the "%" form at its closing "%". The separator is
  // kept as written.
  CheckEnvVar("$TVKTESTHOME/x.dat", &expanded);
  EXPECT_EQ(Owned(expanded), "/u/x.dat");
  CheckEnvVar("%TVKTESTHOME%\\x.dat", &expanded);
  EXPECT_EQ(Owned(expanded), "/u\\x.dat");
  CheckEnvVar("plain/x.dat", &expanded);
  // The pointer still held the text already given to Owned, so the null shows that the call resets
  // it. A path without a variable is no error and gives no message.
  EXPECT_EQ(expanded, nullptr);
  EXPECT_EQ(Err(), "");
  CheckEnvVar("$TVKNOSUCHVARIABLE/x", &expanded);
  EXPECT_EQ(expanded, nullptr);
  EXPECT_EQ(Err(),
            "Cannot interpret path of file $TVKNOSUCHVARIABLE/x. TVKNOSUCHVARIABLE is not a "
            "known environment variable.\n");
  ClearCaptured();
  const std::string longPath = "$TVKTESTHOME/" + std::string(600, 'a');
  CheckEnvVar(longPath.c_str(), &expanded);
  EXPECT_EQ(expanded, nullptr);
  EXPECT_NE(Err().find("too long (exceeds 512 characters)"), std::string::npos);

  char inPlace[512] = "$TVKTESTHOME/data/y";
  EXPECT_EQ(ExpandEnvVar(inPlace), 1);
  EXPECT_STREQ(inPlace, "/u/data/y");
  char tooLong[512];
  // 505 characters plus the 9 of "/abcdefgh" make 514, more than the 512 of the buffer.
  setenv("TVKTESTLONG", std::string(505, 'v').c_str(), 1);
  std::strcpy(tooLong, "$TVKTESTLONG/abcdefgh");
  EXPECT_EQ(ExpandEnvVar(tooLong), 0);  // would not fit: unchanged
  EXPECT_STREQ(tooLong, "$TVKTESTLONG/abcdefgh");
}

TEST(TextPaths, LeadingEnvironmentVariableOfAFileName) {
  setenv("TVKTESTHOME", "/u", 1);
  // Removes any value inherited from the environment of the test run, since the checks below need
  // this name to be unset.
  unsetenv("TVKNOSUCHVARIABLE");
  EXPECT_EQ(tvk::ExpandLeadingEnvVar("$TVKTESTHOME/x.dat"), "/u/x.dat");
  EXPECT_EQ(tvk::ExpandLeadingEnvVar("%TVKTESTHOME%\\a/b"), "/u\\a/b");
  EXPECT_EQ(tvk::ExpandLeadingEnvVar("$TVKTESTHOME"), "/u");
  // Kept as they are: no variable, one that is not set, "${...}".
  EXPECT_EQ(tvk::ExpandLeadingEnvVar("plain/x.dat"), "plain/x.dat");
  EXPECT_EQ(tvk::ExpandLeadingEnvVar("$TVKNOSUCHVARIABLE/x"), "$TVKNOSUCHVARIABLE/x");
  EXPECT_EQ(tvk::ExpandLeadingEnvVar("${TVKTESTHOME}/x"), "${TVKTESTHOME}/x");
  EXPECT_EQ(tvk::ExpandLeadingEnvVar("$/x"), "$/x");
  EXPECT_EQ(tvk::ExpandLeadingEnvVar(""), "");
  EXPECT_EQ(tvk::ExpandLeadingEnvVar(nullptr), "");

  EXPECT_FALSE(tvk::FindLeadingEnvVar("plain"));
  EXPECT_FALSE(tvk::FindLeadingEnvVar(nullptr));
  // A reference to an unset variable still gives a result, with a null value. That differs from a
  // text without a reference, which gives none.
  const auto unset = tvk::FindLeadingEnvVar("%TVKNOSUCHVARIABLE%");
  ASSERT_TRUE(unset);
  EXPECT_EQ(unset->name, "TVKNOSUCHVARIABLE");
  EXPECT_EQ(unset->value, nullptr);
  EXPECT_STREQ(unset->rest, "");
  const auto set = tvk::FindLeadingEnvVar("$TVKTESTHOME\\a/b");
  ASSERT_TRUE(set);
  EXPECT_EQ(set->name, "TVKTESTHOME");
  EXPECT_STREQ(set->value, "/u");
  // The rest begins with the separator, so value and rest can be joined directly.
  EXPECT_STREQ(set->rest, "\\a/b");
}

TEST_F(KernelTest, CircuitNameInFileNames) {
  MakeSystem(1, 1, 1);
  // The trailing underscore of the base name is left out of both expansions. Only the full form
  // keeps the directory "C:/m/".
  ConstructFileNames(system_, "C:/m/velmara_", nullptr);
  char *expanded = nullptr;
  EXPECT_EQ(CheckCircuitName("${circuit_name}.tab", &expanded), 1);
  EXPECT_EQ(Owned(expanded), "velmara.tab");
  EXPECT_EQ(CheckCircuitName("${full_circuit_name}.tab", &expanded), 1);
  EXPECT_EQ(Owned(expanded), "C:/m/velmara.tab");
  EXPECT_EQ(CheckCircuitName("data/${circuit_name}_x.tab", &expanded), 1);
  EXPECT_EQ(Owned(expanded), "data/velmara_x.tab");
  // With no placeholder the result is 0 and the output is null, so the caller goes on with the
  // original name.
  EXPECT_EQ(CheckCircuitName("plain.tab", &expanded), 0);
  EXPECT_EQ(expanded, nullptr);
}

TEST_F(KernelTest, LineReaders) {
  WriteFile("lines.txt", "# comment\n#another\n  first line  \r\n\n   \nsecond\n" +
                             std::string(5000, 'z') + "\nlast");
  FILE *f = std::fopen(Path("lines.txt").c_str(), "r");
  ASSERT_NE(f, nullptr);
  // Skips both leading "#" lines and leaves the file at the first line of data.
  IgnoreComment(f);
  // The readers allocate and enlarge this buffer and use it again on the next call, so each result
  // is valid only until then. One free at the end releases it.
  char *buffer = nullptr;
  unsigned capacity = 0;
  EXPECT_STREQ(tvkfgetsclean(f, &buffer, &capacity, 1), "first line  ");
  EXPECT_STREQ(tvkfgetsclean(f, &buffer, &capacity, 0), "");        // the empty line
  EXPECT_STREQ(tvkfgetsclean(f, &buffer, &capacity, 0), "second");  // blanks-only skipped
  ASSERT_NE(tvkfgets(f, &buffer, &capacity), nullptr);
  // 5000 letters plus the line end; unlike tvkfgetsclean, this reader does not strip it.
  EXPECT_EQ(std::strlen(buffer), 5001u);  // any length, line end kept
  EXPECT_STREQ(tvkfgets(f, &buffer, &capacity), "last");
  EXPECT_EQ(tvkfgets(f, &buffer, &capacity), nullptr);
  std::free(buffer);
  std::fclose(f);

  f = std::fopen(Path("lines.txt").c_str(), "r");
  char small[8];
  int count = 0;
  // Seven characters and the terminating zero fill the 8 bytes. The next call continues in the
  // same line and drops its line end.
  EXPECT_STREQ(MyFgets3(small, sizeof small, &count, f), "# comme");  // in pieces
  EXPECT_STREQ(MyFgets(small, sizeof small, f), "nt");
  // A size of 0 gives null and consumes nothing, as the next read still gets the whole "#another".
  EXPECT_EQ(MyFgets4(small, 0, f, 1), nullptr);
  char line[64];
  EXPECT_STREQ(MyFgets2(line, sizeof line, f), "#another");
  std::fclose(f);
}

TEST_F(KernelTest, ValueReadersEvaluateEachLine) {
  MakeSystem(1, 1, 1);
  WriteFile("v.txt", "1.5\n 2.75 \n-3.9\n@#$xyz\n");
  FILE *f = std::fopen(Path("v.txt").c_str(), "r");
  double reals[2];
  int ints[1];
  // Each value takes one line, the reals first and then the ints. -3.9 is cut toward zero, which
  // gives -3.
  EXPECT_EQ(GetAndInterpretValues(f, reals, 2, ints, 1, nullptr), 1);
  EXPECT_EQ(reals[0], 1.5);
  EXPECT_EQ(reals[1], 2.75);
  EXPECT_EQ(ints[0], -3);
  EXPECT_EQ(GetAndInterpretValues(f, reals, 1, ints, 0, nullptr), 0);  // ciphered
  // A message text makes a failed read fatal, while null turns it into a result of 0.
  TVK_EXPECT_EXIT_CODE(GetAndInterpretValues(f, reals, 1, ints, 0, "Cannot read values"), 1);
  EXPECT_NE(Err().find("Cannot read values\n"), std::string::npos);
  std::fclose(f);

  WriteFile("n.txt", "1 2.5 3\n7 junk\n");
  f = std::fopen(Path("n.txt").c_str(), "r");
  // This reader takes several values from a single line, unlike GetAndInterpretValues.
  EXPECT_EQ(GetValues(f, reals, 2, ints, 1, nullptr), 1);
  EXPECT_EQ(reals[1], 2.5);
  EXPECT_EQ(ints[0], 3);
  int many[3];
  // Only the 7 can be read from this line, although 3 numbers are asked for.
  EXPECT_EQ(GetIntValues(f, 3, many), 1);
  std::fclose(f);

  WriteFile("a.txt", "5 rest of line\n12\n");
  f = std::fopen(Path("a.txt").c_str(), "r");
  EXPECT_EQ(GetAsciiInteger(f, 0, 10, "a.txt"), 5);
  // The second line holds 12, above the upper bound of 10, and that is fatal.
  TVK_EXPECT_EXIT_CODE(GetAsciiInteger(f, 0, 10, "a.txt"), 1);
  EXPECT_NE(Err().find("Invalid data in file a.txt.\n"), std::string::npos);
  std::fclose(f);

  WriteFile("t.txt", "\n  alpha \n\nbeta\n");
  f = std::fopen(Path("t.txt").c_str(), "r");
  char *texts[2] = {nullptr, nullptr};
  // The result is the number of texts read. Blank lines are skipped and leading blanks removed,
  // but the blank after "alpha" stays.
  EXPECT_EQ(GetTextValues(f, texts, 2, nullptr), 2);
  EXPECT_STREQ(texts[0], "alpha ");
  EXPECT_STREQ(texts[1], "beta");
  std::free(texts[0]);
  std::free(texts[1]);
  std::fclose(f);

  const char *array[] = {"4.5", "2", "label"};
  // The index moves past each entry used, so the second call starts at "label".
  int next = 0;
  EXPECT_EQ(tvkGetAndInterpretValuesFromCharArray(const_cast<char **>(array), &next, reals, 1, ints,
                                                  1, nullptr),
            1);
  EXPECT_EQ(next, 2);
  char *label[1] = {nullptr};
  EXPECT_EQ(tvkGetAndInterpretTextValuesFromCharArray(const_cast<char **>(array), &next, label, 1),
            1);
  EXPECT_EQ(Owned(label[0]), "label");
}

TEST_F(KernelTest, ReadLineStripsBothEndsAndRefusesCipheredValues) {
  WriteFile("d.txt", " \t 1.5e3 \t \r\n@#$secret\n");
  FILE *f = std::fopen(Path("d.txt").c_str(), "r");
  char *buffer = nullptr;
  unsigned capacity = 0;
  EXPECT_EQ(TvkReadLine3_(f, &buffer, &capacity), 1);
  EXPECT_STREQ(buffer, "1.5e3");
  EXPECT_EQ(TvkReadLine3_(f, &buffer, &capacity), 0);
  EXPECT_NE(Err().find("ciphered"), std::string::npos);
  EXPECT_EQ(TvkReadLine3_(f, &buffer, &capacity), 0);
  std::free(buffer);
  std::fclose(f);
  char dst[4];
  // A text too long for the target is cut to 3 characters plus the zero and still counts as
  // success.
  EXPECT_EQ(TvkReadData3_("abcdef", dst, sizeof dst), 1);
  EXPECT_STREQ(dst, "abc");
  EXPECT_EQ(TvkReadData3_("x", nullptr, 4), 0);
  EXPECT_STREQ(tvkhydgetval("plain"), "plain");
  EXPECT_EQ(tvkhydgetval("@#$x"), nullptr);
  TvkLineRecord noKey{nullptr, 0, nullptr};
  EXPECT_EQ(TvkReadData4_("x", dst, sizeof dst, &noKey), 0);
}

TEST(IntervalSearch, BisectionAndRememberedInterval) {
  const double table[] = {0.0, 1.0, 2.0};
  const int n = 3;
  // The index is that of the last table value not above x. Below the table it is -1, and from the
  // last value on it is n - 1 = 2.
  const struct {
    double x;
    int index;
  } cases[] = {{-0.5, -1}, {0.0, 0}, {0.5, 0}, {1.5, 1}, {2.0, 2}, {7.0, 2}};
  for (const auto &c : cases) {
    EXPECT_EQ(getintbin_(&c.x, table, &n), c.index) << c.x;
    EXPECT_EQ(getint_(&c.x, table, &n), c.index) << c.x;
  }
  // checkint_ starts from the remembered interval and returns 1 only if it had to change it. 0.5
  // lies in interval 0, so nothing moves, while 1.5 moves it to 1.
  int position = 0;
  double x = 0.5;
  EXPECT_EQ(checkint_(&x, table, &n, &position), 0);
  x = 1.5;
  EXPECT_EQ(checkint_(&x, table, &n, &position), 1);
  EXPECT_EQ(position, 1);
  x = -3.0;
  EXPECT_EQ(checkint_(&x, table, &n, &position), 1);
  EXPECT_EQ(position, -1);
  // -1 is a valid remembered position, so a second look below the table reports no move.
  EXPECT_EQ(checkint_(&x, table, &n, &position), 0);
  x = 5.0;
  position = 9;  // out of range: clamped, reported as moved
  EXPECT_EQ(checkint_(&x, table, &n, &position), 1);
  EXPECT_EQ(position, 2);
}

TEST_F(KernelTest, TableExpressionsWithPlainNumbers) {
  // With constant expressions each value becomes the constant; an invalid
  // pre-expression leaves its axis and is reported.
  int numAxes = 2;
  // The axes lie one after the other in a single array: the first 2 numbers belong to axis 1 and
  // the next 3 to axis 2. The values array has 2 x 3 = 6 entries.
  int sizes[2] = {2, 3};
  double axes[5] = {0, 1, 10, 20, 30};
  double values[6] = {1, 2, 3, 4, 5, 6};
  char e0[] = "2.5", e1[] = "x+";
  char *axisExpressions[2] = {e0, e1};
  char n0[] = "x", n1[] = "y", n2[] = "z";
  char *names[3] = {n0, n1, n2};
  MakeSystem(1, 1, 1);
  // An axis that cannot be evaluated does not fail the call: the first axis and the values are
  // still replaced.
  EXPECT_EQ(processdata_(&numAxes, sizes, axes, values, axisExpressions, "7", names), 1);
  EXPECT_EQ(axes[0], 2.5);
  EXPECT_EQ(axes[1], 2.5);
  EXPECT_EQ(axes[2], 10.0);
  for (double v : values) EXPECT_EQ(v, 7.0);
  // The model has no global-parameter file (reported once when the parser
  // first looks up "x" among the global parameters), then the parser's own
  // message.
  EXPECT_EQ(Err(),
            "####### ReadGlobalParamFile: Failed to read global parameters for '.' / '' ('')\n"
            "\n\nCannot extract a valid token from the string\nx+\n^\n\n"
            "Please check the input data:\nThe pre-expression is 'x+' for axis 2.\nIt is "
            "associated with variable name 'y'");
  ClearCaptured();
  // A post-expression that cannot be parsed does fail the call, with result 0.
  EXPECT_EQ(processdata_(&numAxes, sizes, axes, values, nullptr, "bad(", names), 0);
  EXPECT_EQ(Err(),
            "\n\nString has missing right brackets\nbad(\n\n"
            "Please check the post-expression string.\n");
}
}  // namespace
