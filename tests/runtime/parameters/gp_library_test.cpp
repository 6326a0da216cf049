// Global-parameter file library: objects, character sets, XML and legacy
// files, and the choice between them.
#include "runtime/parameters/gp_library.h"
#include "tests/common/named_pipe.h"
#include "tests/common/planted_link.h"
#include "tests/runtime/parameters/test_util.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

// Checks the library by its visible effects: return codes, messages on stderr, the bytes of
// written files and the fields of objects read back. The helpers turn the C interface, with its
// output pointers and strings to be released, into C++ values, so that Describe reduces a
// parameter to one string and whole lists can be compared. FillSampleSet gives several tests the
// same five parameters, and those tests rely on their order by index. Tests that touch files build
// their own temporary folders and lists, so they can run in any order. The declaration of environ
// serves the test that starts xmllint.
extern char **environ;

namespace {

using tvktest::ReadFile;
using tvktest::TempDir;
using tvktest::WriteFile;

// Owns a list and the objects in it.
struct OwnedList {
  TVKGP_GPList *list = TVKGP_GPList_Create();
  ~OwnedList() {
    // The objects are released before the list, because the list is what leads to them. An object
    // taken out with TVKGP_GPList_Remove is not reached here and must be destroyed by the test.
    unsigned n = 0;
    TVKGP_GPList_GetSize(list, &n);
    for (unsigned i = 0; i < n; ++i) {
      TVKGP_GP *gp = nullptr;
      TVKGP_GPList_GetAt(list, static_cast<int>(i), &gp);
      TVKGP_GP_Destroy(&gp);
    }
    TVKGP_GPList_Destroy(&list);
  }
  unsigned size() const {
    unsigned n = 0;
    TVKGP_GPList_GetSize(list, &n);
    return n;
  }
  // The pointer is borrowed: the object stays in the list and the destructor releases it, so a
  // caller must not destroy it. A bad index is recorded as a failure, but the test goes on.
  TVKGP_GP *at(int i) const {
    TVKGP_GP *gp = nullptr;
    EXPECT_EQ(TVKGP_GPList_GetAt(list, i, &gp), 0);
    return gp;
  }
  // Hands the object over to this owner. A failed ASSERT leaves this function only, not the test
  // that called it.
  void add(TVKGP_GP *gp) { ASSERT_EQ(TVKGP_GPList_Append(list, gp), 0); }
};

using Getter = int (*)(TVKGP_GP *, char **);

// Field as a std::string; "<absent>" when the field is absent.
std::string Get(TVKGP_GP *gp, Getter getter) {
  // Must start as null, since the getters refuse an output that already points somewhere.
  char *s = nullptr;
  // Getters and setters report success as 1, while the list and file functions report it as 0. The
  // text "<error>" keeps a refused call apart from a field that is merely absent.
  if (getter(gp, &s) != 1) return "<error>";
  std::string r = s ? s : "<absent>";
  TVKGP_String_Free(&s);
  return r;
}

int TypeOf(TVKGP_GP *gp) {
  // The start value lies outside the types used here (0 to 3), so a getter that stores nothing
  // shows up in a comparison.
  int t = -99;
  TVKGP_GP_GetType(gp, &t);
  return t;
}

int OrderOf(TVKGP_GP *gp) {
  // A start value of -1 would not do, because -1 is the order of a parameter that has none set.
  int o = -99;
  TVKGP_GP_GetEvalOrder(gp, &o);
  return o;
}

std::vector<std::string> EnumOf(TVKGP_GP *gp) {
  char **s = nullptr;
  int n = 0;
  std::vector<std::string> r;
  // A refused call gives an empty vector, just like a parameter without an enumeration. Tests that
  // must tell them apart ask TVKGP_GP_IsEnum.
  if (TVKGP_GP_GetEnum(gp, &s, &n) != 1) return r;
  for (int i = 0; i < n; ++i) r.emplace_back(s[i]);
  // The count is needed to release the list, so it has to be kept with the pointer.
  TVKGP_StringList_Free(&s, n);
  return r;
}

// Every field of an object, for comparing whole sets.
std::string Describe(TVKGP_GP *gp) {
  // The fields run type, name, title, value, default, scope id, data path, then unit, minimum and
  // maximum where the type has them. The sample "len" becomes
  // "1|len|length|0.5*n|1|<absent>|<absent>|m|0|10". The evaluation order is not part of the
  // string, so tests that care about it call OrderOf.
  std::string d = std::to_string(TypeOf(gp)) + "|" + Get(gp, TVKGP_GP_GetName) + "|" +
                  Get(gp, TVKGP_GP_GetTitle) + "|" + Get(gp, TVKGP_GP_GetValue) + "|" +
                  Get(gp, TVKGP_GP_GetDefaultValue) + "|" + Get(gp, TVKGP_GP_GetCircuitScopeId) +
                  "|" + Get(gp, TVKGP_GP_GetDataPath);
  // The getters refuse a unit for integers and limits for texts, so asking regardless of type
  // would put "<error>" into the string.
  if (TypeOf(gp) == 1) d += "|" + Get(gp, TVKGP_GP_GetUnit);
  if (TypeOf(gp) == 1 || TypeOf(gp) == 2)
    d += "|" + Get(gp, TVKGP_GP_GetMinValue) + "|" + Get(gp, TVKGP_GP_GetMaxValue);
  for (const std::string &e : EnumOf(gp)) d += "|enum:" + e;
  return d;
}

std::vector<std::string> DescribeAll(const OwnedList &l) {
  std::vector<std::string> r;
  for (unsigned i = 0; i < l.size(); ++i) r.push_back(Describe(l.at(static_cast<int>(i))));
  return r;
}

std::string Convert(int (*f)(char **, const char *), const std::string &in) {
  char *out = nullptr;
  // The converters report success as 0. After a failure the result is an empty string, and so is a
  // null output, so the return code is checked here.
  EXPECT_EQ(f(&out, in.c_str()), 0);
  std::string r = out ? out : "";
  TVKGP_String_Free(&out);
  return r;
}

// A set holding every kind of parameter and field.
void FillSampleSet(OwnedList &l) {
  // Arguments run name, title, value, minimum, maximum, default, scope id, data path. The order of
  // the five additions is relied on: tests address n, mode, len, dir and k as 0 to 4.
  l.add(TVKGP_GP_CreateInt("n", "number of teeth", "12", "1", "100", "10", nullptr, nullptr));
  TVKGP_GP *mode = TVKGP_GP_CreateInt("mode", "working mode", "2", "1", "3", "1", nullptr, nullptr);
  const char *modes[] = {"off", "slow", "fast"};
  // The cast only removes const to fit the C signature. The ASSERT leaves this helper alone, so
  // the calling test would continue with a shorter list.
  ASSERT_EQ(TVKGP_GP_SetEnum(mode, const_cast<char **>(modes), 3), 1);
  l.add(mode);
  l.add(TVKGP_GP_CreateReal("len", "length", "0.5*n", "m", "0", "10", "1", nullptr, nullptr));
  l.add(TVKGP_GP_CreateText("dir", "data directory", "/data/x", "/tmp", nullptr, nullptr));
  // The scope id "7" and the dotted data path make this the one SC-local parameter of the set. It
  // is therefore listed after the model parameters on reading and goes to the ".gp2" file in the
  // legacy form.
  l.add(TVKGP_GP_CreateReal("k", "local stiffness", "1e3", "N/m", "0", "1e9", "1", "7",
                            "SPRING_1.k"));
}

}  // namespace

// ---------------------------------------------------------------- objects

TEST(GPObject, CreationAndFieldAccessRules) {
  // A name is mandatory: an empty or null one yields no object at all, so there is nothing to
  // release.
  EXPECT_EQ(TVKGP_GP_CreateReal("", "t", "1", "m", "0", "1", "1", nullptr, nullptr), nullptr);
  EXPECT_EQ(TVKGP_GP_CreateText(nullptr, "t", "v", "d", nullptr, nullptr), nullptr);

  OwnedList l;
  l.add(TVKGP_GP_CreateReal("x", "t", "1", "m", "0", "1", "1", nullptr, nullptr));
  l.add(TVKGP_GP_CreateInt("i", "t", "1", "0", "1", "1", nullptr, nullptr));
  l.add(TVKGP_GP_CreateText("s", "t", "v", "d", nullptr, nullptr));
  TVKGP_GP *real = l.at(0), *integer = l.at(1), *text = l.at(2);

  // A getter needs an empty output and leaves a filled one untouched.
  char keep[] = "keep";
  // Points at a local array, which must come back unchanged; a getter that overwrote it would lose
  // the caller's string.
  char *out = keep;
  EXPECT_EQ(TVKGP_GP_GetName(real, &out), -1);
  EXPECT_EQ(out, keep);

  EXPECT_EQ(Get(real, TVKGP_GP_GetUnit), "m");
  EXPECT_EQ(Get(integer, TVKGP_GP_GetUnit), "<error>");  // units are for reals only
  EXPECT_EQ(Get(text, TVKGP_GP_GetMinValue), "<error>");
  EXPECT_EQ(Get(real, TVKGP_GP_GetCircuitScopeId), "<absent>");
  EXPECT_EQ(TVKGP_GP_SetMinValue(text, "0"), -1);
  // Null is refused for a limit but accepted for a value further down, where it clears the field.
  EXPECT_EQ(TVKGP_GP_SetMinValue(integer, nullptr), -1);
  EXPECT_EQ(TVKGP_GP_SetMaxValue(integer, "5"), 1);
  EXPECT_EQ(Get(integer, TVKGP_GP_GetMaxValue), "5");
  EXPECT_EQ(TVKGP_GP_SetUnit(integer, "m"), -1);
  EXPECT_EQ(TVKGP_GP_SetValue(text, nullptr), 1);
  EXPECT_EQ(Get(text, TVKGP_GP_GetValue), "<absent>");

  // Enumerations belong to integer parameters only.
  const char *two[] = {"a", "b"};
  EXPECT_EQ(TVKGP_GP_SetEnum(real, const_cast<char **>(two), 2), -1);
  EXPECT_EQ(TVKGP_GP_IsEnum(real), 0);
  // A null array with a count above zero is refused, whereas null with a count of 0 is the way to
  // remove an enumeration. The IsEnum checks after each call show which of the two happened.
  EXPECT_EQ(TVKGP_GP_SetEnum(integer, nullptr, 2), -1);
  EXPECT_EQ(TVKGP_GP_IsEnum(integer), 0);
  EXPECT_EQ(TVKGP_GP_SetEnum(integer, const_cast<char **>(two), 2), 1);
  EXPECT_EQ(TVKGP_GP_IsEnum(integer), 1);
  EXPECT_EQ(EnumOf(integer), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(TVKGP_GP_SetEnum(integer, nullptr, 0), 1);
  EXPECT_EQ(TVKGP_GP_IsEnum(integer), 0);
  // The answer has three states: 1, 0, and -1 for a null object, so it must not be used as a plain
  // truth value.
  EXPECT_EQ(TVKGP_GP_IsEnum(nullptr), -1);
  // Nothing set an order for this object, and -1 is what stands for that.
  EXPECT_EQ(OrderOf(real), -1);
}

TEST(GPObject, ScLocalRule) {
  struct Case {
    // One row for each way to be local: a scope id other than "0", a dotted data path such as
    // "q.p", or "zz__HIDDEN" in the name. The marker counts in the middle of a name too, and even
    // beside the scope id "0". Empty strings act like absent fields.
    const char *name, *scopeId, *dataPath;
    int local;
  } cases[] = {
      {"p", nullptr, nullptr, 0},
      {"p", "0", "p", 0},
      {"p", "", "", 0},
      {"p", "3", "p", 1},
      {"p", nullptr, "q.p", 1},
      {"zz__HIDDEN_7", nullptr, nullptr, 1},
      {"a_zz__HIDDEN", "0", nullptr, 1},
  };
  for (const Case &c : cases) {
    TVKGP_GP *gp = TVKGP_GP_CreateText(c.name, "t", "v", "d", c.scopeId, c.dataPath);
    EXPECT_EQ(TVKGP_GP_IsLocalToSC(gp), c.local) << c.name << " " << (c.scopeId ? c.scopeId : "-");
    TVKGP_GP_Destroy(&gp);
    // Destroying takes the address of the pointer and sets it to null, which keeps the caller from
    // using it again.
    EXPECT_EQ(gp, nullptr);
  }
  EXPECT_EQ(TVKGP_GP_IsLocalToSC(nullptr), -1);
}

TEST(GPObject, ListRemoveDropsEveryMatchKeepingOrder) {
  OwnedList l;
  // Two objects share the name "b", with "c" between them, so removing just the first match or
  // disturbing the order would be noticed.
  TVKGP_GP *a = TVKGP_GP_CreateText("a", "t", "1", "d", nullptr, nullptr);
  TVKGP_GP *b1 = TVKGP_GP_CreateText("b", "t", "2", "d", nullptr, nullptr);
  TVKGP_GP *c = TVKGP_GP_CreateText("c", "t", "3", "d", nullptr, nullptr);
  TVKGP_GP *b2 = TVKGP_GP_CreateText("b", "t", "4", "d", nullptr, nullptr);
  for (TVKGP_GP *gp : {a, b1, c, b2}) l.add(gp);
  // A name that matches nothing is an error, not a silent success.
  EXPECT_EQ(TVKGP_GPList_Remove(l.list, "x"), -1);
  EXPECT_EQ(TVKGP_GPList_Remove(l.list, "b"), 0);
  ASSERT_EQ(l.size(), 2u);
  // Compares pointers, not fields: the list keeps the very objects that were appended.
  EXPECT_EQ(l.at(0), a);
  EXPECT_EQ(l.at(1), c);
  TVKGP_GP *none = nullptr;
  // With two objects left the valid indexes are 0 and 1, so 2 is the first one past the end.
  EXPECT_EQ(TVKGP_GPList_GetAt(l.list, 2, &none), -1);
  EXPECT_EQ(TVKGP_GPList_GetAt(l.list, -1, &none), -1);
  // They have left the list, so the destructor of OwnedList no longer reaches them.
  TVKGP_GP_Destroy(&b1);  // removed objects stay with the caller
  TVKGP_GP_Destroy(&b2);
}

TEST(GPCharset, ConversionTable) {
  // Literals are split after an escape where a letter that is also a hex digit follows: "\xB0C"
  // would be read as one escape. The two-byte forms carry the code in their low bits, so C3 A9
  // gives binary 00011 and 101001, which is E9.
  struct Case {
    const char *utf8, *latin1;
  } both[] = {
      {"\xC2\xB0"
       "C",
       "\xB0"
       "C"},                       // degree sign
      {"caf\xC3\xA9", "caf\xE9"},  // e acute
      {"\xC3\xBF", "\xFF"},
      {"plain", "plain"},
  };
  for (const Case &c : both) {
    EXPECT_EQ(Convert(TVKGP_String_ConvertFromUTF8ToLatin1, c.utf8), c.latin1);
    EXPECT_EQ(Convert(TVKGP_String_ConvertFromLatin1ToUTF8, c.latin1), c.utf8);
  }
  // One-way cases: characters outside Latin-1 and stray bytes.
  EXPECT_EQ(Convert(TVKGP_String_ConvertFromUTF8ToLatin1, "1\xE2\x82\xAC"), "1?");  // euro sign
  // A continuation byte without a lead byte disappears without a mark, unlike a whole character
  // that Latin-1 lacks, which becomes one question mark.
  EXPECT_EQ(Convert(TVKGP_String_ConvertFromUTF8ToLatin1,
                    "a\xA9"
                    "b"),
            "ab");  // no lead
  // Two lead bytes with no continuation after them give one question mark each, so the second is
  // not swallowed as part of the first.
  EXPECT_EQ(Convert(TVKGP_String_ConvertFromUTF8ToLatin1, "\xC0\xC1"), "??");
  EXPECT_EQ(Convert(TVKGP_String_ConvertFromLatin1ToUTF8,
                    "a\x85"
                    "b"),
            "ab");  // C1 control
  EXPECT_EQ(Convert(TVKGP_String_ConvertFromUTF8ToLatin1, ""), "");

  char held[] = "x";
  char *out = held;
  // The converters follow the rule of the getters: the output must be null on entry. With that
  // satisfied, a null input is refused as well.
  EXPECT_EQ(TVKGP_String_ConvertFromUTF8ToLatin1(&out, "a"), -1);
  out = nullptr;
  EXPECT_EQ(TVKGP_String_ConvertFromLatin1ToUTF8(&out, nullptr), -1);
}

// ---------------------------------------------------------------- XML file

TEST(GPXml, WriterLayoutIsExact) {
  TempDir dir;
  OwnedList l;
  // The default is an empty string, and the expected text has no element for it: empty fields are
  // left out just like null ones.
  TVKGP_GP *mode =
      TVKGP_GP_CreateInt("mode", "A<B & \"q\" 'x'", "2", "1", "3", "", nullptr, nullptr);
  // The empty middle entry must still produce an ENUM element, without an ENUM_STRING inside.
  // Dropping it would shift "fast" from the third place to the second.
  const char *modes[] = {"off", "", "fast"};
  TVKGP_GP_SetEnum(mode, const_cast<char **>(modes), 3);
  TVKGP_GP_SetEvalOrder(mode, 4);
  l.add(mode);
  l.add(TVKGP_GP_CreateText("dir", nullptr, "a>b", nullptr, nullptr, nullptr));
  ASSERT_EQ(TVKGP_IO_WriteGPsToXML("m", dir.path().c_str(), "", l.list), 0);
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE GP>\n"
      "<GLOBAL_PARAMS_LIST>\n"
      "\t<PARAMETER EVAL_ORDER=\"4\">\n"
      "\t\t<TYPE>2</TYPE>\n"
      "\t\t<VARNAME>mode</VARNAME>\n"
      "\t\t<TITLE>A&lt;B &amp; &quot;q&quot; &apos;x&apos;</TITLE>\n"
      "\t\t<VALUE>2</VALUE>\n"
      "\t\t<MIN_VALUE>1</MIN_VALUE>\n"
      "\t\t<MAX_VALUE>3</MAX_VALUE>\n"
      "\t\t<ENUM_LIST>\n"
      "\t\t\t<ENUM>\n"
      "\t\t\t\t<ENUM_STRING>off</ENUM_STRING>\n"
      "\t\t\t</ENUM>\n"
      "\t\t\t<ENUM>\n"
      "\t\t\t</ENUM>\n"
      "\t\t\t<ENUM>\n"
      "\t\t\t\t<ENUM_STRING>fast</ENUM_STRING>\n"
      "\t\t\t</ENUM>\n"
      "\t\t</ENUM_LIST>\n"
      "\t</PARAMETER>\n"
      "\t<PARAMETER EVAL_ORDER=\"-1\">\n"
      "\t\t<TYPE>3</TYPE>\n"
      "\t\t<VARNAME>dir</VARNAME>\n"
      "\t\t<VALUE>a&gt;b</VALUE>\n"
      "\t</PARAMETER>\n"
      "</GLOBAL_PARAMS_LIST>\n";
  // A file name is the base, an underscore, the suffix and then the extension, which is empty
  // here. With the extension ".3" the same set would be "m_.tvkgp.3".
  EXPECT_EQ(ReadFile(dir.file("m_.tvkgp")), expected);
}

TEST(GPXml, RoundTripKeepsEveryFieldAndUtf8) {
  TempDir dir;
  OwnedList written;
  FillSampleSet(written);
  // A UTF-8 value (degree sign, e acute) and a less-than sign between letters.
  written.add(TVKGP_GP_CreateText("note",
                                  "caf\xC3\xA9 \xC2\xB0"
                                  "C",
                                  "a<b", "x", nullptr, nullptr));
  ASSERT_EQ(TVKGP_IO_WriteGPsToXML("m", dir.path().c_str(), ".3", written.list), 0);

  OwnedList read;
  ASSERT_EQ(TVKGP_IO_ReadGPs("m", dir.path().c_str(), ".3", read.list), 0);
  // Model parameters first, then the SC-local one (k), each in file order.
  std::vector<std::string> expected = DescribeAll(written);
  // Here k has index 4 and "note" index 5. Moving k to the end gives n, mode, len, dir, note, k,
  // the order in which the reader returns them.
  std::string local = expected[4];
  expected.erase(expected.begin() + 4);
  expected.push_back(local);
  EXPECT_EQ(DescribeAll(read), expected);
  // Describe covers the enumeration strings too; this checks them against literals rather than
  // against the other object.
  EXPECT_EQ(EnumOf(read.at(1)), (std::vector<std::string>{"off", "slow", "fast"}));

  // Written again, the file is byte-identical.
  ASSERT_EQ(TVKGP_IO_WriteGPsToXML("again", dir.path().c_str(), ".3", read.list), 0);
  OwnedList reread;
  ASSERT_EQ(TVKGP_IO_ReadGPs("again", dir.path().c_str(), ".3", reread.list), 0);
  EXPECT_EQ(DescribeAll(reread), DescribeAll(read));

  // Names only: model names first, then SC-local ones.
  char **names = nullptr;
  int count = 0;
  ASSERT_EQ(TVKGP_IO_ReadGPNames("m", dir.path().c_str(), ".3", &names, &count), 0);
  // Copies the names before the C list is released, since the array and its strings go away with
  // it.
  std::vector<std::string> got(names, names + count);
  EXPECT_EQ(got, (std::vector<std::string>{"n", "mode", "len", "dir", "note", "k"}));
  TVKGP_StringList_Free(&names, count);
  // The count is reset by hand, while the pointer is already null after the release, so both can
  // be passed to the next call.
  count = 0;
  ASSERT_EQ(TVKGP_IO_ReadSCGPNames("m", dir.path().c_str(), ".3", &names, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(names[0], "k");
  TVKGP_StringList_Free(&names, count);
  // A set without names still hands out its (empty) list, released the same
  // way (the leak checker of the test build sees one that is not).
  WriteFile(dir.file("empty_.gp"), "# integer parameters\n# real parameters\n# text parameters\n");
  count = 0;
  ASSERT_EQ(TVKGP_IO_ReadModelGPNames("empty", dir.path().c_str(), "", &names, &count), 0);
  EXPECT_EQ(count, 0);
  TVKGP_StringList_Free(&names, count);
  EXPECT_EQ(names, nullptr);
}

TEST(GPXml, WrittenFileIsWellFormedForAnotherParser) {
  if (access("/usr/bin/xmllint", X_OK) != 0) GTEST_SKIP() << "xmllint not installed";
  TempDir dir;
  OwnedList l;
  FillSampleSet(l);
  l.add(TVKGP_GP_CreateText("q", "<&>\"'", "\xC3\xA9", "", nullptr, nullptr));
  ASSERT_EQ(TVKGP_IO_WriteGPsToXML("m", dir.path().c_str(), "", l.list), 0);
  std::string file = dir.file("m_.tvkgp");
  // The argument vector takes pointers to non-const characters, hence arrays and a writable string
  // buffer rather than literals.
  char arg0[] = "xmllint", arg1[] = "--noout";
  char *argv[] = {arg0, arg1, file.data(), nullptr};
  pid_t pid = 0;
  // posix_spawn returns the error number itself, so 0 means that the process was started.
  ASSERT_EQ(posix_spawn(&pid, "/usr/bin/xmllint", nullptr, nullptr, argv, environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The exit code has a meaning only if the process ended normally, so that is tested first; a
  // death by signal also fails the check.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(GPXml, ReaderIgnoresWhatIsNotAField) {
  TempDir dir;
  // Each parameter breaks the form in its own way, and none of this makes the reading fail: the
  // faulty part is skipped and the rest of the parameter is kept. All three parameters must
  // therefore arrive.
  WriteFile(dir.file("m_.tvkgp"),
            "<?xml version=\"1.0\"?>\n"
            "<GLOBAL_PARAMS_LIST>\n"
            "  <VALUE>outside</VALUE>\n"
            "  <PARAMETER EVAL_ORDER=\"x7\" OTHER=\"1\">\n"  // unreadable order
            "    <VARNAME>notype</VARNAME>\n"
            "    <VALUE>  1 + 2  </VALUE>\n"
            "  </PARAMETER>\n"
            "  <PARAMETER EVAL_ORDER=\"12\">\n"
            "    <TYPE>9</TYPE>\n"
            "    <VARNAME>a</VARNAME>\n"
            "    <TITLE>x<B>bold</B>y</TITLE>\n"  // nested element: the field is lost
            "    <UNIT></UNIT>\n"
            "  </PARAMETER>\n"
            "  <PARAMETER><TYPE>1</TYPE><VARNAME>r</VARNAME><UNIT>m&amp;s</UNIT>"
            "<ENUM_LIST><ENUM><ENUM_STRING>e</ENUM_STRING></ENUM></ENUM_LIST></PARAMETER>\n"
            "</GLOBAL_PARAMS_LIST>\n");
  OwnedList l;
  ASSERT_EQ(TVKGP_IO_ReadGPs("m", dir.path().c_str(), "", l.list), 0);
  ASSERT_EQ(l.size(), 3u);
  // A missing TYPE gives type 0, for which Describe prints neither unit nor limits. The blanks
  // around "1 + 2" are part of the value and are not trimmed.
  EXPECT_EQ(Describe(l.at(0)), "0|notype|<absent>|  1 + 2  |<absent>|<absent>|<absent>");
  EXPECT_EQ(OrderOf(l.at(0)), -1);
  // The number 9 is no known type and also ends as 0, so an unknown type and a missing one look
  // the same afterwards.
  EXPECT_EQ(Describe(l.at(1)), "0|a|<absent>|<absent>|<absent>|<absent>|<absent>");
  EXPECT_EQ(OrderOf(l.at(1)), 12);
  EXPECT_EQ(Get(l.at(2), TVKGP_GP_GetUnit), "m&s");
  EXPECT_EQ(TVKGP_GP_IsEnum(l.at(2)), 0);  // a real parameter is never an enumeration

  // A document without the list element gives no parameter.
  WriteFile(dir.file("n_.tvkgp"),
            "<OTHER><PARAMETER><TYPE>1</TYPE><VARNAME>z</VARNAME>"
            "</PARAMETER></OTHER>\n");
  OwnedList empty;
  // Well-formed XML without the list element counts as success with no parameters, unlike a syntax
  // error, which gives -1.
  EXPECT_EQ(TVKGP_IO_ReadGPs("n", dir.path().c_str(), "", empty.list), 0);
  EXPECT_EQ(empty.size(), 0u);
}

TEST(GPXml, SyntaxErrorReportsLineAndGivesNothing) {
  TempDir dir;
  std::string text = "<GLOBAL_PARAMS_LIST>\n";
  for (int i = 2; i <= 11; ++i)
    text += "<PARAMETER><TYPE>1</TYPE><VARNAME>p" + std::to_string(i) +
            "</VARNAME><VALUE>1</VALUE></PARAMETER>\n";
  text += "<PARAMETER><TYPE>1</TYPE></PARAM>\n";  // line 12
  text += "</GLOBAL_PARAMS_LIST>\n";
  WriteFile(dir.file("m_.tvkgp"), text);
  OwnedList l;
  testing::internal::CaptureStderr();
  EXPECT_EQ(TVKGP_IO_ReadGPs("m", dir.path().c_str(), "", l.list), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "mismatched tag at line 12\n");
  // Ten parameters were complete before the error, yet none of them reaches the caller: a list is
  // filled from the whole file or not at all.
  EXPECT_EQ(l.size(), 0u);

  char **names = nullptr;
  int count = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(TVKGP_IO_ReadGPNames("m", dir.path().c_str(), "", &names, &count), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "mismatched tag at line 12\n");
  EXPECT_EQ(count, 0);
  TVKGP_StringList_Free(&names, count);
}

TEST(GPXml, ChunkBoundariesDoNotMatter) {
  // Files whose size is exactly one chunk, and a text split across chunks.
  TempDir dir;
  // Takes 2048 bytes, twice that, and one byte to either side of 2048, so that the end of the file
  // falls on, before and after such a boundary.
  for (size_t target : {size_t(2048), size_t(4096), size_t(2047), size_t(2049)}) {
    std::string head = "<GLOBAL_PARAMS_LIST><PARAMETER><TYPE>3</TYPE><VARNAME>s</VARNAME><VALUE>";
    std::string tail = "</VALUE></PARAMETER></GLOBAL_PARAMS_LIST>\n";
    // Pads the value so that the file has exactly the wanted size. The head takes 72 bytes and the
    // tail 42, so 2048 leaves 1934 letters; a piece lost or doubled at a boundary would change
    // that length.
    std::string value(target - head.size() - tail.size(), 'v');
    WriteFile(dir.file("m_.tvkgp"), head + value + tail);
    ASSERT_EQ(ReadFile(dir.file("m_.tvkgp")).size(), target);
    OwnedList l;
    ASSERT_EQ(TVKGP_IO_ReadGPs("m", dir.path().c_str(), "", l.list), 0) << target;
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(Get(l.at(0), TVKGP_GP_GetValue), value);
  }
}

// ---------------------------------------------------------------- legacy files

TEST(GPLegacy, LineLayouts) {
  // A null expected string means that the line is dropped. Number lines hold name, title, value,
  // minimum, maximum, default and, for reals, a unit; text lines hold name, title, value and
  // default. Param_Id counts only when Data_Path follows it, and other trailing words are ignored.
  struct Case {
    const char *section, *line, *expected;
    int order;
  } cases[] = {
      {"# real parameters", "x My_length 0.5*y 0 10 1 m",
       "1|x|My length|0.5*y|1|<absent>|<absent>|m|0|10", 1},
      {"# real parameters", "x T 1 0 10 1 m Data_Path=a.x", "1|x|T|1|1|<absent>|a.x|m|0|10", 1},
      {"# real parameters", "x T 1 0 10 1 m Param_Id=5 Data_Path=a.x", "1|x|T|1|1|5|a.x|m|0|10", 1},
      {"# real parameters", "x T 1 0 10 1 m Param_Id=5", "1|x|T|1|1|<absent>|<absent>|m|0|10", 1},
      {"# real parameters", "x T 1 0 10 1 m extra words", "1|x|T|1|1|<absent>|<absent>|m|0|10", 1},
      {"# real parameters", "x T 1 0 10 1", nullptr, 1},
      {"", "i T 3 0 9 1", "2|i|T|3|1|<absent>|<absent>|0|9", 1},
      {"", "i\tT 3 0 9 1 Data_Path=b.i\r", "2|i|T|3|1|<absent>|b.i|0|9", 1},
      {"# text parameters", "s Some_text v d Param_Id=2 Data_Path=c.s", "3|s|Some text|v|d|2|c.s",
       1},
      {"# text parameters", "s T v", nullptr, 1},
  };
  TempDir dir;
  for (const Case &c : cases) {
    std::string path = dir.file("f.gp");
    // Without a section of its own the line falls under the integer heading written first, so it
    // is read as an integer parameter.
    std::string section = *c.section ? std::string(c.section) + "\n" : "";
    // The integer heading has to open the file even when the entry is a real or a text, because a
    // file that starts with another heading is refused.
    WriteFile(path, "# integer parameters\n" + section + c.line + "\n");
    OwnedList l;
    // A line with too few fields does not make the reading fail: the call returns 0 and only that
    // entry is missing.
    ASSERT_EQ(TVKGP_IO_ReadGPsFromFile(path.c_str(), l.list), 0) << c.line;
    if (!c.expected) {
      EXPECT_EQ(l.size(), 0u) << c.line;
      continue;
    }
    ASSERT_EQ(l.size(), 1u) << c.line;
    EXPECT_EQ(Describe(l.at(0)), c.expected);
    EXPECT_EQ(OrderOf(l.at(0)), c.order);
  }
}

TEST(GPLegacy, OrderCountsEveryEntryLineAndLongLinesAreWhole) {
  TempDir dir;
  // Long enough to exceed a line buffer of common size; a line cut in two would give a shorter
  // title and a wrong value.
  std::string longTitle(5000, 'T');
  WriteFile(dir.file("m_.gp"),
            "# integer parameters\n"
            "a A 1 0 9 1\n"
            "\n"  // dropped, but counted
            "# real parameters\n"
            "b B 2 0 9 1 m\n"
            "c " +
                longTitle +
                " 3 0 9 1 m\n"
                "# text parameters\n"
                "s S \xE9t\xE9 d\n");  // Latin-1 in the file
  OwnedList l;
  ASSERT_EQ(TVKGP_IO_ReadGPs("m", dir.path().c_str(), "", l.list), 0);
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(OrderOf(l.at(0)), 1);
  EXPECT_EQ(OrderOf(l.at(1)), 3);
  EXPECT_EQ(OrderOf(l.at(2)), 4);
  EXPECT_EQ(Get(l.at(2), TVKGP_GP_GetTitle), longTitle);
  EXPECT_EQ(Get(l.at(2), TVKGP_GP_GetValue), "3");
  EXPECT_EQ(Get(l.at(3), TVKGP_GP_GetValue), "\xC3\xA9t\xC3\xA9");  // UTF-8 inside the library

  char **names = nullptr;
  int count = 0;
  ASSERT_EQ(TVKGP_IO_ReadModelGPNames("m", dir.path().c_str(), "", &names, &count), 0);
  std::vector<std::string> got(names, names + count);
  // The name reader keeps an empty name for the blank line, so it returns five names where the
  // object reader gave four objects. Indexes into the two results do not correspond.
  EXPECT_EQ(got, (std::vector<std::string>{"a", "", "b", "c", "s"}));
  TVKGP_StringList_Free(&names, count);
}

TEST(GPLegacy, RefusedFiles) {
  TempDir dir;
  // The entry itself is well formed; what differs from an accepted file is the opening heading,
  // which is not the integer one.
  WriteFile(dir.file("a.gp"), "# real parameters\nx T 1 0 1 1 m\n");
  WriteFile(dir.file("b.gp"), "");
  for (const char *name : {"a.gp", "b.gp"}) {
    OwnedList l;
    std::string path = dir.file(name);
    // Neither a legacy file nor XML.
    testing::internal::CaptureStderr();
    EXPECT_EQ(TVKGP_IO_ReadGPsFromFile(path.c_str(), l.list), -1) << name;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(l.size(), 0u);
  }
  OwnedList l;
  EXPECT_EQ(TVKGP_IO_ReadGPsFromFile(dir.file("missing.gp").c_str(), l.list), -1);
  EXPECT_EQ(l.size(), 0u);
}

TEST(GPLegacy, WriteThenReadGivesTheSameSet) {
  TempDir dir;
  OwnedList written;
  FillSampleSet(written);
  // The blanks test two rules of the legacy form. In a title each blank becomes an underscore, so
  // two blanks give two and survive. In values and limits they are removed: "2 * n" becomes "2*n"
  // and "1 0" becomes "10".
  written.add(
      TVKGP_GP_CreateReal("sp", "with  blanks", "2 * n", "m", " 0", "1 0", "1", nullptr, nullptr));
  written.add(TVKGP_GP_CreateText("t",
                                  "\xC2\xB0"
                                  "C scale",
                                  "\xC3\xA9", "d", nullptr, nullptr));
  ASSERT_EQ(TVKGP_IO_WriteGPs("m", dir.path().c_str(), "", written.list), 0);
  // Entries are grouped by type, so sp is written before dir although it was added later. The two
  // blanks that end a line stand where Param_Id and Data_Path would be. Strings are UTF-8 in
  // memory and Latin-1 in the file, as the bytes B0 and E9 show.
  EXPECT_EQ(ReadFile(dir.file("m_.gp")),
            "# integer parameters\n"
            "n number_of_teeth 12 1 100 10  \n"
            "mode working_mode 2 1 3 1  \n"
            "# real parameters\n"
            "len length 0.5*n 0 10 1 m  \n"
            "sp with__blanks 2*n 0 10 1 m  \n"
            "# text parameters\n"
            "dir data_directory /data/x /tmp  \n"
            "t \xB0"
            "C_scale \xE9 d  \n");
  // The local parameter has left the model file for this one, which carries all three headings
  // even where a section has no entry.
  EXPECT_EQ(ReadFile(dir.file("m_.gp2")),
            "# integer parameters\n# real parameters\n"
            "k local_stiffness 1e3 0 1e9 1 N/m Param_Id=7 Data_Path=SPRING_1.k\n"
            "# text parameters\n");

  OwnedList read;
  ASSERT_EQ(TVKGP_IO_ReadGPs("m", dir.path().c_str(), "", read.list), 0);
  std::vector<std::string> got = DescribeAll(read);
  // The expected order is that of the files: n and mode, len and sp, dir and t, and finally k from
  // the second file. The indexes into the written list therefore jump: 0, 1, 2, 5, 3, 6, 4.
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got[0], Describe(written.at(0)));
  EXPECT_EQ(got[1],
            "2|mode|working mode|2|1|<absent>|<absent>|1|3");  // no enumeration in this form
  EXPECT_EQ(got[2], Describe(written.at(2)));
  EXPECT_EQ(got[3], "1|sp|with  blanks|2*n|1|<absent>|<absent>|m|0|10");
  EXPECT_EQ(got[4], Describe(written.at(3)));
  EXPECT_EQ(got[5], Describe(written.at(6)));
  EXPECT_EQ(got[6], Describe(written.at(4)));

  // Written again from what was read, the files are byte-identical.
  const std::string gp = ReadFile(dir.file("m_.gp")), gp2 = ReadFile(dir.file("m_.gp2"));
  // Fields that changed on the first pass, such as the removed blanks, are already in their final
  // form, so a second pass changes nothing more.
  ASSERT_EQ(TVKGP_IO_WriteGPs("m", dir.path().c_str(), "", read.list), 0);
  EXPECT_EQ(ReadFile(dir.file("m_.gp")), gp);
  EXPECT_EQ(ReadFile(dir.file("m_.gp2")), gp2);
}

TEST(GPLegacy, UnknownTypeLeavesTheFileEmpty) {
  TempDir dir;
  // The source lies in a folder of its own. An XML file of set "m" beside the target would make
  // the writer choose the XML form instead.
  TempDir other;
  // An object of type 0 comes only from an XML file without TYPE.
  WriteFile(other.file("x_.tvkgp"),
            "<GLOBAL_PARAMS_LIST><PARAMETER><VARNAME>z</VARNAME></PARAMETER></GLOBAL_PARAMS_LIST>");
  OwnedList l;
  ASSERT_EQ(TVKGP_IO_ReadGPs("x", other.path().c_str(), "", l.list), 0);
  // This object could be written by itself, but the one of type 0 in the list makes the whole call
  // fail, and no entry or heading is left in the file.
  l.add(TVKGP_GP_CreateText("s", "t", "v", "d", nullptr, nullptr));
  EXPECT_EQ(TVKGP_IO_WriteGPs("m", dir.path().c_str(), "", l.list), -1);
  EXPECT_EQ(ReadFile(dir.file("m_.gp")), "");
}

// ---------------------------------------------------------------- file choice

TEST(GPFiles, XmlFirstThenLegacy) {
  TempDir dir;
  const char *d = dir.path().c_str();
  WriteFile(dir.file("m_.gp"), "# integer parameters\nlegacy T 1 0 9 1\n");
  WriteFile(dir.file("m_.gp2"), "# integer parameters\nlocal T 1 0 9 1 Param_Id=3 Data_Path=q\n");
  {
    OwnedList l;
    // Without an XML file both legacy files are read, the model file first and then the local one.
    ASSERT_EQ(TVKGP_IO_ReadGPs("m", d, "", l.list), 0);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(Get(l.at(0), TVKGP_GP_GetName), "legacy");
    EXPECT_EQ(Get(l.at(1), TVKGP_GP_GetName), "local");
  }
  // From here on the XML file hides both legacy files; the two forms are never merged.
  WriteFile(dir.file("m_.tvkgp"),
            "<GLOBAL_PARAMS_LIST><PARAMETER><TYPE>2</TYPE><VARNAME>xml"
            "</VARNAME></PARAMETER></GLOBAL_PARAMS_LIST>");
  {
    OwnedList l;
    ASSERT_EQ(TVKGP_IO_ReadGPs("m", d, "", l.list), 0);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(Get(l.at(0), TVKGP_GP_GetName), "xml");
    OwnedList sc;
    ASSERT_EQ(TVKGP_IO_ReadSCGPs("m", d, "", sc.list), 0);
    // The XML file holds no local parameter, and that is the answer. The reader does not go back
    // to the ".gp2" file, which does have one.
    EXPECT_EQ(sc.size(), 0u);
  }
  // The extension is part of every name.
  {
    OwnedList l;
    // Files without an extension are no substitute for a set asked for with ".2", so nothing is
    // found.
    EXPECT_EQ(TVKGP_IO_ReadGPs("m", d, ".2", l.list), -1);
  }
  // Only a ".gp2" file: its result.
  WriteFile(dir.file("o_.gp2"), "# integer parameters\nlocal T 1 0 9 1 Data_Path=q\n");
  {
    OwnedList l;
    EXPECT_EQ(TVKGP_IO_ReadGPs("o", d, "", l.list), 0);
    EXPECT_EQ(l.size(), 1u);
    OwnedList m;
    // The full reader is content with either legacy file, while the model reader needs the model
    // file and fails when only the local one exists.
    EXPECT_EQ(TVKGP_IO_ReadModelGPs("o", d, "", m.list), -1);
  }
  // The model reader also finds a set named without "_" after the base.
  WriteFile(dir.file("p.gp"), "# integer parameters\nold T 1 0 9 1\n");
  {
    OwnedList l;
    ASSERT_EQ(TVKGP_IO_ReadModelGPs("p", d, "", l.list), 0);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(Get(l.at(0), TVKGP_GP_GetName), "old");
  }
}

TEST(GPFiles, LegacyToXmlConversionAndWriterChoice) {
  TempDir dir;
  const char *d = dir.path().c_str();
  OwnedList written;
  FillSampleSet(written);
  ASSERT_EQ(TVKGP_IO_WriteGPs("m", d, ".1", written.list), 0);  // no XML in use: legacy files
  EXPECT_FALSE(ReadFile(dir.file("m_.gp.1")).empty());
  EXPECT_EQ(ReadFile(dir.file("m_.tvkgp.1")), "");

  TempDir out;
  // Source and target differ in both base name and folder, but the one extension applies to both:
  // "m_.gp.1" is read and "n_.tvkgp.1" is written.
  ASSERT_EQ(TVKGP_IO_ConvertLegacyFileToXML("m", d, "n", out.path().c_str(), ".1"), 0);
  OwnedList fromLegacy, fromXml;
  ASSERT_EQ(TVKGP_IO_ReadGPs("m", d, ".1", fromLegacy.list), 0);
  ASSERT_EQ(TVKGP_IO_ReadGPs("n", out.path().c_str(), ".1", fromXml.list), 0);
  EXPECT_EQ(DescribeAll(fromXml), DescribeAll(fromLegacy));
  // The sample objects had no order of their own. Reading the legacy file numbered its entries
  // from 1, and the conversion stored that number as EVAL_ORDER.
  EXPECT_EQ(OrderOf(fromXml.at(0)), 1);  // the legacy order survives in the XML file
  // A missing source fails before the target is made, so no empty XML file is left behind to hide
  // legacy files later.
  EXPECT_EQ(TVKGP_IO_ConvertLegacyFileToXML("none", d, "n2", out.path().c_str(), ""), -1);
  EXPECT_FALSE(std::filesystem::exists(out.file("n2_.tvkgp")));

  // Once the XML file (without extension, or with ".1") exists, the writer keeps that form.
  TempDir x;
  // An empty file is enough, because its existence decides and not its contents. The set is then
  // written with ".2", so a file of the first extension settles the form for later ones.
  WriteFile(x.file("m_.tvkgp.1"), "");
  ASSERT_EQ(TVKGP_IO_WriteGPs("m", x.path().c_str(), ".2", written.list), 0);
  OwnedList back;
  ASSERT_EQ(TVKGP_IO_ReadGPs("m", x.path().c_str(), ".2", back.list), 0);
  EXPECT_EQ(back.size(), 5u);
  EXPECT_FALSE(std::filesystem::exists(x.file("m_.gp.2")));
}

TEST(GPFiles, ANamedPipeInPlaceOfASetFileIsRefusedWithoutWaiting) {
  // Writing to a pipe nobody reads would wait for ever in the open, reading
  // one nobody writes likewise. A symbolic link in place of a file written
  // is refused as well.
  struct Case {
    const char *what;
    const char *pipe;  // in the set's folder
    bool writes;
    std::function<int(const char *dir, TVKGP_GPList *list)> call;
    // Set for the SC-local case, where the model file comes first: the refusal of the second file
    // does not undo the first.
    const char *written;  // a file written before the refusal, or null
  };
  const Case cases[] = {
      {"legacy model file", "m_.gp", true,
       [](const char *d, TVKGP_GPList *l) { return TVKGP_IO_WriteGPs("m", d, "", l); }, nullptr},
      {"legacy SC-local file", "m_.gp2", true,
       [](const char *d, TVKGP_GPList *l) { return TVKGP_IO_WriteGPs("m", d, "", l); }, "m_.gp"},
      {"XML file", "m_.tvkgp.4", true,
       [](const char *d, TVKGP_GPList *l) { return TVKGP_IO_WriteGPsToXML("m", d, ".4", l); },
       nullptr},
      {"XML file of a conversion", "n_.tvkgp", true,
       [](const char *d, TVKGP_GPList *) {
         // Reads the legacy set "set", which is planted in the folder for this purpose, and
         // ignores the list. The pipe stands where the target of the conversion would be.
         return TVKGP_IO_ConvertLegacyFileToXML("set", d, "n", d, "");
       },
       nullptr},
      {"XML file read", "m_.tvkgp", false,
       [](const char *d, TVKGP_GPList *l) { return TVKGP_IO_ReadGPs("m", d, "", l); }, nullptr},
      {"legacy file read", "m_.gp", false,
       [](const char *d, TVKGP_GPList *l) { return TVKGP_IO_ReadGPs("m", d, "", l); }, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir.file("set_.gp"), "# integer parameters\nn T 1 0 9 1\n");
    OwnedList l;
    // Left empty for the reading cases, so that the size check at the end proves that nothing was
    // added.
    if (c.writes) FillSampleSet(l);
    tvktest::NamedPipe pipe(dir.file(c.pipe));
    ASSERT_TRUE(pipe.made());
    int rc = 0;
    // Passes the return code out through rc, because the pipe helpers report only whether the call
    // came back.
    auto call = [&] { rc = c.call(dir.path().c_str(), l.list); };
    testing::internal::CaptureStderr();
    const bool returned =
        c.writes ? pipe.ReturnsWithoutReader(call) : pipe.ReturnsWithoutWriter(call);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(returned);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(err, "\nFile '" + pipe.path() + "' is not a regular file: it is not " +
                       (c.writes ? "written" : "read") + ".\n");
    // lstat describes the name itself, so this shows that the pipe is still in place and was not
    // replaced by a regular file.
    struct stat st;
    ASSERT_EQ(::lstat(pipe.path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    if (c.written) EXPECT_FALSE(ReadFile(dir.file(c.written)).empty());
    if (!c.writes) EXPECT_EQ(l.size(), 0u);
    // The links are tried for the writing cases alone; the reading cases end here.
    if (!c.writes) continue;
    // A symbolic link in place of a file written is not followed: nothing
    // is written where it points, nor made there.
    for (const auto kind : {tvktest::PlantedLink::kToAFile, tvktest::PlantedLink::kDangling}) {
      // A fresh folder is needed because the pipe already holds the name in the first one. The
      // source set is planted again, as the conversion would otherwise fail for lack of input and
      // not because of the link.
      TempDir linked;
      WriteFile(linked.file("set_.gp"), "# integer parameters\nn T 1 0 9 1\n");
      tvktest::PlantedLink link(linked.file(c.pipe), kind);
      SCOPED_TRACE(link.label());
      ASSERT_TRUE(link.made());
      testing::internal::CaptureStderr();
      // The refusal must come with the same code and message as for the pipe, whether the link
      // leads to a file or to nothing.
      EXPECT_EQ(c.call(linked.path().c_str(), l.list), -1);
      EXPECT_EQ(testing::internal::GetCapturedStderr(),
                "\nFile '" + link.path() + "' is not a regular file: it is not written.\n");
      EXPECT_TRUE(link.Untouched());
    }
  }
}
