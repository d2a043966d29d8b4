// String's natives and script half as scripts see them: positions out of range, the extraction methods'
// argument rules, code-unit comparison, case mapping, fromCharCode, and the pattern methods (split, replace,
// match, search) with strings and expressions.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "scripts_core/scripts_core_natives.h"
#include "tests/scripts/core/builtin_world.h"
#include "vm/core/builtin_classes.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"

namespace scripts_core::testing {
namespace {

class StringTest : public BuiltinWorld {
 protected:
  Atom as3Call(const char* receiver, const char* method, std::initializer_list<Atom> args = {}) {
    Atom r = str(receiver);
    keep[2] = object(r);  // a string is a counted object like any other for the root
    return std::string(method) == "length" ? get(r, "length") : callAs3(r, method, args);
  }
  std::string as3Text(const char* receiver, const char* method, std::initializer_list<Atom> args = {}) {
    return text(as3Call(receiver, method, args));
  }
  double as3Number(const char* receiver, const char* method, std::initializer_list<Atom> args = {}) {
    return number(as3Call(receiver, method, args));
  }
  // The elements of an Array as texts, "<undefined>" for undefined.
  std::vector<std::string> elements(Atom array) {
    std::vector<std::string> out;
    korvex::ScriptObject* a = object(array);
    keep[3] = a;
    uint32_t n = a->getLengthProperty();
    for (uint32_t i = 0; i < n; i++) {
      Atom e = a->getUintProperty(i);
      out.push_back(e == korvex::kUndefinedAtom ? "<undefined>" : text(e));
    }
    return out;
  }
  Atom regexp(const char* source, const char* flags = nullptr) {
    Atom re = flags ? construct(cls(ids::kClass_RegExp), {str(source), str(flags)})
                    : construct(cls(ids::kClass_RegExp), {str(source)});
    keep[4] = object(re);
    return re;
  }
  Atom undef() { return korvex::kUndefinedAtom; }
};

TEST_F(StringTest, SearchPositionsClipAsDescribed) {
  struct Case {
    const char* receiver;
    const char* method;
    const char* what;
    double from;
    int32_t expected;
  } cases[] = {
      {"abc", "indexOf", "c", -5, 2},
      {"abc", "indexOf", "a", 1, -1},
      {"abc", "indexOf", "", 7, 3},
      {"abc", "indexOf", "b", NAN, 1},
      {"abc", "indexOf", "c", INFINITY, -1},
      {"abcabc", "indexOf", "b", 1.9, 1},
      {"abc", "lastIndexOf", "a", -1, -1},
      {"abc", "lastIndexOf", "a", -0.5, 0},
      {"abc", "lastIndexOf", "", 2147483647, 3},
      {"abcabc", "lastIndexOf", "b", NAN, 4},
      {"abcabc", "lastIndexOf", "b", 3.5, 1},
      {"abcabc", "lastIndexOf", "c", INFINITY, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.receiver) + "." + c.method + "(" + c.what + ", " + std::to_string(c.from) +
                 ")");
    EXPECT_EQ(as3Number(c.receiver, c.method, {str(c.what), num(c.from)}), c.expected);
  }
  // The defaults: lastIndexOf('') searches from the end, indexOf of nothing looks for "undefined".
  EXPECT_EQ(as3Number("abc", "lastIndexOf", {str("")}), 3);
  EXPECT_EQ(as3Number("xundefined", "indexOf"), 1);
}

TEST_F(StringTest, CharactersOutOfRange) {
  EXPECT_EQ(as3Text("abc", "charAt", {num(3)}), "");
  EXPECT_EQ(as3Text("abc", "charAt", {num(-1)}), "");
  EXPECT_EQ(as3Text("abc", "charAt", {num(NAN)}), "a");
  EXPECT_EQ(as3Text("abc", "charAt", {num(2.7)}), "c");
  EXPECT_EQ(as3Text("a\xc3\xa9", "charAt", {num(1)}), "\xc3\xa9");
  EXPECT_TRUE(std::isnan(as3Number("abc", "charCodeAt", {num(-1)})));
  EXPECT_TRUE(std::isnan(as3Number("abc", "charCodeAt", {num(3)})));
  EXPECT_EQ(as3Number("abc", "charCodeAt", {num(NAN)}), 'a');
  EXPECT_EQ(as3Number("\xe2\x82\xac", "charCodeAt"), 0x20AC);
  EXPECT_EQ(as3Number("abc", "length"), 3);
}

TEST_F(StringTest, ExtractionArguments) {
  struct Case {
    const char* method;
    double a;
    double b;
    const char* expected;
  } cases[] = {
      {"substring", 4, 1, "bcd"},      {"substring", -3, 2, "ab"},
      {"substring", NAN, 2, "ab"},     {"substring", 2, INFINITY, "cdef"},
      {"slice", -2, 2147483647, "ef"}, {"slice", 4, 1, ""},
      {"slice", -4, -1, "cde"},        {"slice", 1, -10, ""},
      {"slice", -10, 2, "ab"},         {"substr", -3, 2, "de"},
      {"substr", 0, -2, "abcd"},       {"substr", 2, -1, ""},
      {"substr", 4, 2147483647, "ef"}, {"substr", 2147483647, 5, ""},
      {"substr", NAN, 3, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + "(" + std::to_string(c.a) + ", " + std::to_string(c.b) + ")");
    EXPECT_EQ(as3Text("abcdef", c.method, {num(c.a), num(c.b)}), c.expected);
  }
  EXPECT_EQ(as3Text("abcdef", "slice", {num(-2)}), "ef");
  EXPECT_EQ(as3Text("abcdef", "substr", {num(2)}), "cdef");
}

TEST_F(StringTest, PrivateIntegerTwins) {
  auto* s = core->newStringUTF8Cstr("abcdef");
  keep[2] = s;
  EXPECT_EQ(text(natives::String_private__substr(s, 0, -2)->toAtom()), "abcd");
  EXPECT_EQ(text(natives::String_private__substr(s, 2147483647, 2147483647)->toAtom()), "");
  EXPECT_EQ(text(natives::String_private__substr(s, -3, 2147483647)->toAtom()), "def");
  EXPECT_EQ(text(natives::String_private__substring(s, 5, 2)->toAtom()), "cde");
  EXPECT_EQ(text(natives::String_private__slice(s, -2, 2147483647)->toAtom()), "ef");
  EXPECT_EQ(natives::String_private__lastIndexOf(s, core->newStringUTF8Cstr("a"), -1), -1);
  EXPECT_EQ(natives::String_private__indexOf(s, nullptr, 0), -1);
}

TEST_F(StringTest, LocaleCompareByCodeUnits) {
  EXPECT_EQ(as3Number("abc", "localeCompare", {str("abd")}), -1);
  EXPECT_EQ(as3Number("b", "localeCompare", {str("a")}), 1);
  EXPECT_EQ(as3Number("abc", "localeCompare", {str("ab")}), 1);
  EXPECT_EQ(as3Number("ab", "localeCompare", {str("abc")}), -1);
  EXPECT_EQ(as3Number("abc", "localeCompare", {str("abc")}), 0);
  EXPECT_EQ(as3Number("", "localeCompare", {str("")}), 0);
  EXPECT_EQ(as3Number("", "localeCompare", {str("a")}), -1);
  EXPECT_EQ(as3Number("a", "localeCompare", {str("B")}), 'a' - 'B');
  // Newest content compares the names of null and undefined.
  EXPECT_EQ(as3Number("null", "localeCompare", {korvex::kNullObjectAtom}), 0);
  EXPECT_EQ(as3Number("undefined", "localeCompare"), 0);
  EXPECT_EQ(as3Number("abc", "localeCompare"), 'a' - 'u');
}

TEST_F(StringTest, CaseMappingKeepsUnchangedText) {
  EXPECT_EQ(as3Text("Hello \xc3\xa9t\xc3\xa9", "toUpperCase"), "HELLO \xc3\x89T\xc3\x89");
  EXPECT_EQ(as3Text("\xce\xa3\xce\x91", "toLowerCase"), "\xcf\x83\xce\xb1");
  EXPECT_EQ(as3Text("stra\xc3\x9f"
                    "e",
                    "toLocaleUpperCase"),
            "STRA\xc3\x9f"
            "E");
  EXPECT_EQ(as3Text("a\xc3\xbf", "toUpperCase"), "A\xc5\xb8");  // the 8-bit text widens
  Atom s = str("ABC1");
  keep[2] = object(s);
  EXPECT_EQ(callAs3(s, "toUpperCase"), s);
  EXPECT_EQ(callAs3(s, "toString"), s);
  EXPECT_EQ(callAs3(s, "valueOf"), s);
}

TEST_F(StringTest, FromCharCodeAndConcat) {
  Atom string = cls(ids::kClass_String)->toAtom();
  EXPECT_EQ(text(call(string, "fromCharCode", {num(0x10041)}, as3())), "A");
  EXPECT_EQ(text(call(string, "fromCharCode", {}, as3())), "");
  Atom wide = call(string, "fromCharCode", {num(-1), num(104), integer(105)}, as3());
  korvex::String* w = core->atomToString(wide);
  ASSERT_EQ(w->length(), 3);
  EXPECT_EQ(w->charAt(0), 0xFFFFu);
  EXPECT_EQ(w->charAt(2), uint32_t('i'));
  EXPECT_EQ(as3Text("x", "concat", {integer(1), korvex::kNullObjectAtom, undef()}), "x1nullundefined");
  EXPECT_EQ(as3Number("", "length"), 0);
  EXPECT_EQ(korvex::AvmCore::toInt32(get(string, "length")), 1);
}

TEST_F(StringTest, SplitByString) {
  EXPECT_EQ(elements(as3Call("a,b,", "split", {str(",")})), (std::vector<std::string>{"a", "b", ""}));
  EXPECT_EQ(elements(as3Call("", "split", {str(",")})), (std::vector<std::string>{""}));
  EXPECT_EQ(elements(as3Call("abc", "split", {str(""), integer(2)})), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(elements(as3Call("a,b,c", "split", {str(","), integer(-1)})),
            (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(elements(as3Call("a,b,c", "split", {str(","), korvex::kNullObjectAtom})),
            (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(elements(as3Call("a,b,c", "split", {str(","), integer(0)})), (std::vector<std::string>{}));
  EXPECT_EQ(elements(as3Call("a,b,c", "split", {str(","), integer(2)})),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(elements(as3Call("a,b,c", "split", {str(","), num(3000000000.0)})),
            (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(elements(as3Call("a--b----c", "split", {str("--")})),
            (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(elements(as3Call("xundefinedy", "split")), (std::vector<std::string>{"x", "y"}));
  // A delimiter of one 16-bit unit, in 16-bit text and in 8-bit text that cannot hold it.
  EXPECT_EQ(elements(as3Call("a\xe2\x82\xac\xc3\xa9\xe2\x82\xac", "split", {str("\xe2\x82\xac")})),
            (std::vector<std::string>{"a", "\xc3\xa9", ""}));
  EXPECT_EQ(elements(as3Call("a,\xc3\xa9", "split", {str("\xe2\x82\xac")})),
            (std::vector<std::string>{"a,\xc3\xa9"}));
}

// Every delimiter form (a longer one, one unit of either width, empty, not a string), at and next to the ends
// and adjacent, in 8- and 16-bit text, with limits 0, 1, the part count, beyond it and beyond 2^31.
TEST_F(StringTest, SplitEveryDelimiterFormAndLimit) {
  using Parts = std::vector<std::string>;
  const std::string euro = "\xe2\x82\xac", eAcute = "\xc3\xa9";
  struct Case {
    std::string text;
    Atom delimiter;
    double limit;  // NaN: none given
    Parts expected;
  };
  const double none = std::nan("");
  const Case cases[] = {
      {",a,,b,", str(","), none, {"", "a", "", "b", ""}},
      {",a,,b,", str(","), 1, {""}},
      {",a,,b,", str(","), 0, {}},
      {",a,,b,", str(","), 5, {"", "a", "", "b", ""}},
      {",a,,b,", str(","), 6, {"", "a", "", "b", ""}},
      {",a,,b,", str(","), 3000000000.0, {"", "a", "", "b", ""}},
      {"abc", str("abc"), none, {"", ""}},
      {"ab", str("abc"), none, {"ab"}},
      {"abcabc", str("bc"), none, {"a", "a", ""}},
      {"aaa", str("aa"), none, {"", "a"}},
      {"aaaa", str("aa"), none, {"", "", ""}},
      {"aaaa", str("aa"), 2, {"", ""}},
      {"abc", str(""), none, {"a", "b", "c"}},
      {"abc", str(""), 0, {}},
      {"abc", str(""), 1, {"a"}},
      {"abc", str(""), 3000000000.0, {"a", "b", "c"}},
      {"a" + eAcute + "b", str(eAcute.c_str()), none, {"a", "b"}},
      {euro + eAcute + euro, str(""), none, {euro, eAcute, euro}},
      {euro + eAcute + euro, str(""), 2, {euro, eAcute}},
      {"x" + euro + euro + "y" + euro + euro, str((euro + euro).c_str()), none, {"x", "y", ""}},
      {euro + euro + "a", str((euro + euro).c_str()), none, {"", "a"}},
      {euro + "," + eAcute + ",", str(","), none, {euro, eAcute, ""}},
      {euro + "," + eAcute + ",", str(","), 2, {euro, eAcute}},
      {",,", str(","), none, {"", "", ""}},
      {"a1b1", integer(1), none, {"a", "b", ""}},
      {"anullb", korvex::kNullObjectAtom, none, {"a", "b"}},
  };
  for (const Case& c : cases) {
    Atom parts = std::isnan(c.limit) ? as3Call(c.text.c_str(), "split", {c.delimiter})
                                     : as3Call(c.text.c_str(), "split", {c.delimiter, num(c.limit)});
    EXPECT_EQ(elements(parts), c.expected) << c.text << " limit " << c.limit;
  }
}

// More parts than a new array takes room for at once (2^16), with and without a limit, by a delimiter
// and by characters.
TEST_F(StringTest, SplitIntoManyParts) {
  constexpr uint32_t kParts = 70001;
  auto part = [&](Atom array, uint32_t i) { return text(object(array)->getUintProperty(i)); };
  std::string joined;
  for (uint32_t i = 0; i < kParts; i++) joined += (i ? "," : "") + std::to_string(i);
  Atom parts = as3Call(joined.c_str(), "split", {str(",")});
  keep[3] = object(parts);
  ASSERT_EQ(object(parts)->getLengthProperty(), kParts);
  for (uint32_t i : {0u, 1u, 65535u, 65536u, 70000u}) EXPECT_EQ(part(parts, i), std::to_string(i));
  Atom limited = as3Call(joined.c_str(), "split", {str(","), integer(65537)});
  keep[3] = object(limited);
  ASSERT_EQ(object(limited)->getLengthProperty(), 65537u);
  EXPECT_EQ(part(limited, 65536), "65536");
  Atom units = as3Call(std::string(kParts, 'q').c_str(), "split", {str("")});
  keep[3] = object(units);
  ASSERT_EQ(object(units)->getLengthProperty(), kParts);
  EXPECT_EQ(part(units, kParts - 1), "q");
}

// A one-unit delimiter is found in blocks of 16 bytes: delimiters at every offset of texts around the block
// sizes, in 8-bit and in 16-bit text, with and without a limit.
TEST_F(StringTest, SplitByOneUnitAtEveryOffset) {
  struct Width {
    std::vector<std::string> letters;
    std::string delimiter;
  };
  const Width widths[] = {{{"a", "b", "c", "\xc3\xa9"}, ","},
                          {{"a", "\xe2\x82\xac", "\xe3\x84\x81", "b"}, "\xe3\x80\x81"}};
  for (const Width& w : widths) {
    for (int n : {15, 16, 17, 31, 32, 33, 40}) {
      for (int at = 0; at < n; at++) {
        std::vector<bool> cut(size_t(n), false);
        cut[size_t(at)] = cut[size_t((at * 5 + 3) % n)] = cut[size_t(n - 1)] = true;
        std::string joined;
        std::vector<std::string> parts(1);
        for (int i = 0; i < n; i++) {
          const std::string& c = cut[size_t(i)] ? w.delimiter : w.letters[size_t(i) % w.letters.size()];
          joined += c;
          if (cut[size_t(i)])
            parts.emplace_back();
          else
            parts.back() += c;
        }
        ASSERT_EQ(elements(as3Call(joined.c_str(), "split", {str(w.delimiter.c_str())})), parts) << joined;
        std::vector<std::string> two(parts.begin(), parts.begin() + 2);
        ASSERT_EQ(elements(as3Call(joined.c_str(), "split", {str(w.delimiter.c_str()), integer(2)})), two);
      }
    }
  }
}

// Parts are made in batches of 64, each batch finding its delimiters from where the last one ended: part
// counts around the batch size, with limits just below, at and above them, a delimiter of one unit and of
// two, and the text ending on one.
TEST_F(StringTest, SplitAroundBatchSizes) {
  for (const char* delimiter : {",", "::"}) {
    for (uint32_t n : {63u, 64u, 65u, 128u, 129u}) {
      for (bool trailing : {false, true}) {
        std::vector<std::string> parts;
        std::string joined;
        for (uint32_t i = 0; i < n; i++) {
          parts.push_back(trailing && i + 1 == n ? "" : "p" + std::to_string(i));
          joined += (i ? delimiter : "") + parts.back();
        }
        for (uint32_t limit : {n - 1, n, n + 1, 0xFFFFFFFFu}) {
          std::vector<std::string> expected(parts.begin(), parts.begin() + std::min(limit, n));
          ASSERT_EQ(elements(as3Call(joined.c_str(), "split", {str(delimiter), num(double(limit))})),
                    expected)
              << delimiter << " " << n << " parts, limit " << limit << (trailing ? ", trailing" : "");
        }
      }
    }
  }
}

// Split stores its elements by index, so its array ends with the storage a run of stores at the length gives
// an array: the same capacity, the same number of storage replacements told to the observer and the same
// reported size, for part counts at and around the growth steps and the batch size, large storage included,
// by every delimiter form and with a limit.
TEST_F(StringTest, SplitGrowsItsArrayAsStoresByIndexWould) {
  struct Resizes : QZgc::AllocationObserver {
    void allocation(const void*, size_t) override {}
    void deallocation(const void*, size_t) override {}
    void resize(const void* header) override { headers.push_back(header); }
    std::vector<const void*> headers;
    uint32_t of(const void* header) const {
      return uint32_t(std::count(headers.begin(), headers.end(), header));
    }
  } observer;
  auto* stringClass = static_cast<korvex::StringClass*>(cls(ids::kClass_String));
  auto* arrays = korvex::ArrayClass::of(toplevel);
  struct Case {
    const char* delimiter;
    uint32_t parts;
    uint32_t limit;
  } cases[] = {
      {",", 1, 0xFFFFFFFFu},   {",", 4, 0xFFFFFFFFu},     {",", 5, 0xFFFFFFFFu},
      {",", 9, 0xFFFFFFFFu},   {",", 64, 0xFFFFFFFFu},    {",", 65, 0xFFFFFFFFu},
      {",", 200, 0xFFFFFFFFu}, {",", 3000, 2999},         {",", 9000, 0xFFFFFFFFu},
      {"::", 81, 0xFFFFFFFFu}, {"::", 1000, 0xFFFFFFFFu}, {"::", 1000, 500},
      {"", 7, 0xFFFFFFFFu},    {"", 300, 0xFFFFFFFFu},    {"", 300, 299},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (uint32_t i = 0; i < c.parts; i++)
      joined += *c.delimiter ? (i ? c.delimiter : "") + std::to_string(i % 1000)
                             : std::string(1, char('a' + i % 26));
    korvex::String* text = core->atomToString(str(joined.c_str()));
    keep[5] = text;
    gc->allocationObserver = &observer;
    observer.headers.clear();
    korvex::ArrayObject* parts =
        natives::String_static_private__split(stringClass, text, str(c.delimiter), c.limit);
    keep[6] = parts;
    const uint32_t splitResizes = observer.of(&parts->denseList());
    // The same elements stored one at a time at the length of a new array.
    korvex::ArrayObject* stored = arrays->newArray();
    keep[7] = stored;
    for (uint32_t i = 0; i < parts->getLength(); i++) stored->setUintProperty(i, parts->getUintProperty(i));
    gc->allocationObserver = nullptr;
    const std::string what = std::string("'") + c.delimiter + "' " + std::to_string(c.parts) + " parts";
    ASSERT_EQ(parts->getLength(), std::min(c.parts, c.limit)) << what;
    EXPECT_EQ(parts->denseList().capacity(), stored->denseList().capacity()) << what;
    EXPECT_EQ(splitResizes, observer.of(&stored->denseList())) << what;
    EXPECT_EQ(parts->bytesUsed(), stored->bytesUsed()) << what;
    keep[5] = keep[6] = keep[7] = nullptr;
  }
}

// The parts are made holding the reference the array keeps: a new part ends counted once (by the array) and
// out of the zero-count table, the strings a part may share (the text
// itself, one-unit and empty parts) keep their counts, and every new part is reaped with the array.
TEST_F(StringTest, SplitPartsAreCountedByTheArrayAlone) {
  auto asString = [](Atom a) { return reinterpret_cast<korvex::String*>(korvex::atomPointer(a)); };
  struct Case {
    const char* text;
    const char* delimiter;
  } cases[] = {
      {"ab,cd,,e,fgh,", ","},
      {"no delimiter here", ","},
      {"\xe2\x82\xac\xe2\x82\xac,xy,z", ","},
      {"a::bc::::def", "::"},
  };
  auto* stringClass = static_cast<korvex::StringClass*>(cls(ids::kClass_String));
  for (const Case& c : cases) {
    korvex::String* text = asString(str(c.text));
    text->incrementRef();  // held out of the table across the reaps below
    korvex::String* delimiter = asString(str(c.delimiter));
    keep[5] = delimiter;
    // The strings a part may be: their count words before the split.
    std::vector<korvex::String*> shared = {text, core->emptyString()};
    for (uint32_t unit = 0; unit < 128; unit++)
      if (core->charString(unit)) shared.push_back(core->charString(unit));
    std::vector<uint32_t> before;
    for (korvex::String* s : shared) before.push_back(s->countWord());

    korvex::ArrayObject* parts =
        natives::String_static_private__split(stringClass, text, delimiter->toAtom(), 0xFFFFFFFFu);
    keep[6] = parts;
    std::vector<korvex::String*> made;
    std::vector<uint32_t> uses(shared.size(), 0);
    for (uint32_t i = 0; i < parts->getLength(); i++) {
      korvex::String* part = asString(parts->getUintProperty(i));
      auto at = std::find(shared.begin(), shared.end(), part);
      if (at == shared.end()) {
        EXPECT_EQ(part->refCount(), 1u) << c.text << " part " << i;
        EXPECT_FALSE(part->inZeroCountTable()) << c.text << " part " << i;
        made.push_back(part);
      } else {
        uses[size_t(at - shared.begin())]++;
      }
    }
    for (size_t k = 0; k < shared.size(); k++) {
      const uint32_t w = before[k];
      if (w == 0 || (w & QZgc::rc_word::kSticky) || (shared[k]->countWord() & QZgc::rc_word::kSticky))
        continue;
      // Each new part is a dependent string counting the text as its master.
      const uint32_t masterOf = k == 0 ? uint32_t(made.size()) : 0u;
      EXPECT_EQ(shared[k]->refCount(), (w & 0xFF) - 1 + uses[k] + masterOf)
          << c.text << " shared string " << k;
    }

    // The array alone holds the parts: reaped, it takes every new part with it.
    keep[6] = nullptr;
    gc->reapZeroCountTable(false);
    for (korvex::String* part : made)
      EXPECT_EQ(*QZgc::bitsOf(part) & QZgc::kFreeItem, QZgc::kFreeItem) << c.text;
    for (size_t k = 0; k < shared.size(); k++)
      EXPECT_EQ(shared[k]->refCount(), before[k] ? (before[k] & 0xFF) - 1 : 0u)
          << c.text << " shared string " << k;
    text->decrementRef();
  }
}

// An array that takes over references its values were made holding keeps exactly one count of each, whatever
// its shape: dense, dense ending before its length (the gap is filled first), or sparse; pushed as one run or
// as stores by index.
TEST_F(StringTest, PushHeldKeepsOneCountOfEachValueOnEveryArrayShape) {
  auto asString = [](Atom a) { return reinterpret_cast<korvex::String*>(korvex::atomPointer(a)); };
  korvex::String* source = asString(str("alpha,beta,gamma"));
  source->incrementRef();
  struct Shape {
    const char* name;
    uint32_t lengthBefore;  // the array's length before the push
    bool sparse;
  } shapes[] = {{"dense", 0, false}, {"dense with a gap", 4, false}, {"sparse", 2, true}};
  for (bool asStores : {false, true})
    for (const Shape& shape : shapes) {
      korvex::ArrayObject* array = korvex::ArrayClass::of(toplevel)->newArray();
      keep[6] = array;
      array->setLength(shape.lengthBefore);
      if (shape.sparse) array->convertToSparse();
      ASSERT_EQ(array->isDense(), !shape.sparse) << shape.name;
      Atom values[3] = {source->substringHeld(0, 5)->toAtom(), source->substringHeld(6, 10)->toAtom(),
                        source->substringHeld(11, 16)->toAtom()};
      EXPECT_EQ(asStores ? array->pushHeldAsStores(values, 3) : array->pushHeld(values, 3),
                shape.lengthBefore + 3)
          << shape.name;
      const char* expected[] = {"alpha", "beta", "gamma"};
      for (uint32_t i = 0; i < 3; i++) {
        korvex::String* part = asString(array->getUintProperty(shape.lengthBefore + i));
        ASSERT_EQ(part, asString(values[i])) << shape.name << " " << i;
        EXPECT_EQ(text(values[i]), expected[i]) << shape.name << " " << i;
        EXPECT_EQ(part->refCount(), 1u) << shape.name << " " << i;
        EXPECT_FALSE(part->inZeroCountTable()) << shape.name << " " << i;
      }
      keep[6] = nullptr;
    }
  source->decrementRef();
}

TEST_F(StringTest, SplitByExpression) {
  EXPECT_EQ(elements(as3Call("abc", "split", {regexp("x*")})), (std::vector<std::string>{"abc"}));
  EXPECT_EQ(elements(as3Call("abc", "split", {regexp("")})), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(elements(as3Call("a1b2c", "split", {regexp("(\\d)")})),
            (std::vector<std::string>{"a", "1", "b", "2", "c"}));
  EXPECT_EQ(elements(as3Call("a1b2c", "split", {regexp("(\\d)"), integer(3)})),
            (std::vector<std::string>{"a", "1", "b"}));
  EXPECT_EQ(elements(as3Call("a1b", "split", {regexp("(x)?(\\d)")})),
            (std::vector<std::string>{"a", "<undefined>", "1", "b"}));
  EXPECT_EQ(elements(as3Call("a, b ,c", "split", {regexp("\\s*,\\s*")})),
            (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(elements(as3Call("\xc3\xa9\xe2\x82\xac", "split", {regexp("")})),
            (std::vector<std::string>{"\xc3\xa9", "\xe2\x82\xac"}));
  // A refused pattern splits nothing off.
  EXPECT_EQ(elements(as3Call("a(b", "split", {regexp("(")})), (std::vector<std::string>{"a(b"}));
}

TEST_F(StringTest, ReplaceWithStringPattern) {
  EXPECT_EQ(as3Text("banana", "replace", {str("a"), str("$&x")}), "b$&xnana");
  EXPECT_EQ(as3Text("banana", "replace", {str("q"), str("x")}), "banana");
  EXPECT_EQ(as3Text("banana", "replace", {str("na"), integer(7)}), "ba7na");
  EXPECT_EQ(as3Text("banana", "replace", {korvex::kNullObjectAtom, str("x")}), "banana");
  EXPECT_EQ(as3Text("a null", "replace", {korvex::kNullObjectAtom, korvex::kUndefinedAtom}), "a undefined");
}

TEST_F(StringTest, ReplaceWithExpression) {
  struct Case {
    const char* subject;
    const char* source;
    const char* flags;
    const char* with;
    const char* expected;
  } cases[] = {
      {"abc", "b", "", "[$`|$&|$']", "a[a|b|c]c"},
      {"abc", "b", "", "$1", "a$1c"},
      {"abc", "b", "", "$$", "a$c"},
      {"abc", "b", "", "$0", "a$0c"},
      {"abc", "b", "", "$", "a$c"},
      {"abc", "(b)", "", "<$1>", "a<b>c"},
      {"abc", "(b)", "", "$11", "ab1c"},
      {"abc", "(b)(x)?", "", "[$2]", "a[$2]c"},  // the library counts pairs up to the last group set
      {"abc", "(x)?(b)", "", "[$1]", "a[]c"},
      {"aaa", "a", "", "b", "baa"},
      {"aaa", "a", "g", "b", "bbb"},
      {"abc", "$", "", "X", "abcX"},
      {"abc", "x*", "g", "-", "-a-b-c-"},
      {"ABC", "b", "gi", "x", "AxC"},
      {"a\xc3\xa9"
       "b",
       "\xc3\xa9", "g", "e", "aeb"},
      {"a\xc3\xa9"
       "b",
       "", "g", ".", ".a.\xc3\xa9.b."},
      {"abc", "(", "g", "x", "abc"},
      // Seven-bit subjects with a wider or an empty replacement.
      {"abcb", "b", "g", "\xc3\xa9\xe2\x82\xac",
       "a\xc3\xa9\xe2\x82\xac"
       "c\xc3\xa9\xe2\x82\xac"},
      {"abcb", "b", "g", "", "ac"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.subject) + " /" + c.source + "/" + c.flags + " -> " + c.with);
    EXPECT_EQ(as3Text(c.subject, "replace", {regexp(c.source, c.flags), str(c.with)}), c.expected);
  }
}

TEST_F(StringTest, ReplaceWithFunction) {
  // String.fromCharCode as the replacer turns its arguments (match, groups..., index, subject) into
  // characters: "65" at 0 in "65" gives 'A', 0 and 'A'.
  Atom string = cls(ids::kClass_String)->toAtom();
  Atom fromCharCode = get(string, "fromCharCode", as3());
  keep[5] = object(fromCharCode);
  const std::string a0a("A\0A", 3);
  EXPECT_EQ(as3Text("65", "replace", {regexp("\\d+"), fromCharCode}), a0a);
  EXPECT_EQ(as3Text("65", "replace", {str("65"), fromCharCode}), a0a);
  // With a group: (match, group, index, subject).
  EXPECT_EQ(as3Text("x66", "replace", {regexp("(6)6", "g"), fromCharCode}),
            "x" + std::string("\x42\x06\x01\x00", 4));
  // More groups than the stack holds: the arguments go through an Array (70 groups, index, subject).
  std::string groups, subject(70, 'a');
  for (int i = 0; i < 70; i++) groups += "(a)";
  korvex::String* many =
      core->atomToString(as3Call(subject.c_str(), "replace", {regexp(groups.c_str()), fromCharCode}));
  EXPECT_EQ(many->length(), 1 + 70 + 2);
  // The subject comes back unchanged for an empty match at the very end.
  EXPECT_EQ(as3Text("abc", "replace", {regexp("$"), fromCharCode}), "abc");
}

TEST_F(StringTest, MatchAndSearch) {
  EXPECT_EQ(elements(as3Call("aaa", "match", {regexp("a", "g")})), (std::vector<std::string>{"a", "a", "a"}));
  EXPECT_EQ(elements(as3Call("abc", "match", {regexp("x*", "g")})), (std::vector<std::string>{}));
  EXPECT_EQ(elements(as3Call("a1b22", "match", {str("\\d+")})), (std::vector<std::string>{"1"}));
  EXPECT_EQ(as3Call("abc", "match", {str("x")}), korvex::kNullObjectAtom);
  EXPECT_EQ(as3Number("abcb", "search", {regexp("b", "g")}), 1);
  EXPECT_EQ(as3Number("abc", "search", {str("c")}), 2);
  EXPECT_EQ(as3Number("abc", "search", {str("x")}), -1);
  EXPECT_EQ(as3Number("xundefined", "search"), 1);
  EXPECT_EQ(as3Number("\xf0\x9f\x98\x80z", "search", {str("z")}), 2);
}

// The prototype functions the class initialiser installs: any receiver becomes its string first.
class StringPrototypeTest : public StringTest {
 protected:
  Atom proto() { return cls(ids::kClass_String)->getPrototype(); }
  Atom fn(const char* name) { return get(proto(), name); }
  std::string on(Atom receiver, const char* name, std::initializer_list<Atom> args = {}) {
    return text(apply(fn(name), receiver, args));
  }
};

TEST_F(StringPrototypeTest, InstalledHiddenAndSharedByTheLocaleCaseNames) {
  for (const char* name :
       {"indexOf", "lastIndexOf", "charAt", "charCodeAt", "concat", "localeCompare", "match", "replace",
        "search", "slice", "split", "substring", "substr", "toLowerCase", "toLocaleLowerCase", "toUpperCase",
        "toLocaleUpperCase", "toString", "valueOf"}) {
    ASSERT_TRUE(korvex::isObject(fn(name))) << name;
    EXPECT_EQ(call(proto(), "propertyIsEnumerable", {str(name)}), korvex::kFalseAtom) << name;
  }
  EXPECT_EQ(object(proto())->nextNameIndex(0), 0);
  EXPECT_EQ(fn("toLowerCase"), fn("toLocaleLowerCase"));
  EXPECT_EQ(fn("toUpperCase"), fn("toLocaleUpperCase"));
  EXPECT_NE(fn("toLowerCase"), fn("toUpperCase"));
  EXPECT_EQ(on(str("stra\xc3\x9f"
                   "e"),
               "toLocaleUpperCase"),
            "STRA\xc3\x9f"
            "E");
}

TEST_F(StringPrototypeTest, OtherReceiversBecomeTheirString) {
  Atom number = integer(12345), truth = korvex::kTrueAtom, nothing = korvex::kNullObjectAtom;
  Atom plain = construct(cls(ids::kClass_Object));
  keep[7] = object(plain);
  struct Case {
    Atom receiver;
    const char* name;
    std::vector<Atom> args;
    const char* want;
  } cases[] = {
      {number, "indexOf", {str("3")}, "2"},
      {number, "lastIndexOf", {str("5"), integer(3)}, "-1"},
      {number, "charAt", {integer(1)}, "2"},
      {number, "charCodeAt", {}, "49"},
      {number, "slice", {integer(-2)}, "45"},
      {number, "substring", {integer(4), integer(1)}, "234"},
      {number, "substr", {integer(1), integer(2)}, "23"},
      {number, "search", {str("4")}, "3"},
      {number, "replace", {str("23"), str("$&")}, "1$&45"},
      {truth, "toUpperCase", {}, "TRUE"},
      {truth, "concat", {integer(1), nothing, korvex::kUndefinedAtom}, "true1nullundefined"},
      {str("x"), "concat", {integer(1), nothing, korvex::kUndefinedAtom}, "x1nullundefined"},
      {str("b"), "localeCompare", {str("a")}, "1"},
      {plain, "indexOf", {str("O")}, "8"},  // "[object Object]"
  };
  for (const Case& c : cases) {
    keep[6] = korvex::isObject(c.receiver) ? object(c.receiver) : nullptr;
    Atom result = korvex::kUndefinedAtom;
    switch (c.args.size()) {
      case 0:
        result = apply(fn(c.name), c.receiver);
        break;
      case 1:
        result = apply(fn(c.name), c.receiver, {c.args[0]});
        break;
      case 2:
        result = apply(fn(c.name), c.receiver, {c.args[0], c.args[1]});
        break;
      default:
        result = apply(fn(c.name), c.receiver, {c.args[0], c.args[1], c.args[2]});
        break;
    }
    EXPECT_EQ(text(result), c.want) << c.name << " on " << text(c.receiver);
  }
  // match takes a string pattern as an expression of it.
  EXPECT_EQ(elements(apply(fn("match"), number, {str("\\d{2}")})), (std::vector<std::string>{"12"}));
}

TEST_F(StringPrototypeTest, SplitLimits) {
  struct Case {
    Atom limit;
    size_t count;
  } cases[] = {{integer(-1), 3}, {korvex::kNullObjectAtom, 3}, {korvex::kUndefinedAtom, 3}, {integer(0), 0},
               {integer(2), 2},  {num(3000000000.0), 3}};
  for (const Case& c : cases)
    EXPECT_EQ(elements(apply(fn("split"), str("a,b,c"), {str(","), c.limit})).size(), c.count)
        << text(c.limit);
  // Without a limit; and on a number receiver.
  EXPECT_EQ(elements(apply(fn("split"), num(1.5), {str(".")})), (std::vector<std::string>{"1", "5"}));
}

TEST_F(StringPrototypeTest, ToStringAndValueOfTakeStringsOnly) {
  for (const char* name : {"toString", "valueOf"}) {
    EXPECT_EQ(on(proto(), name), "") << name;
    EXPECT_EQ(on(str("abc"), name), "abc") << name;
    EXPECT_EQ(errorOf([&] { apply(fn(name), integer(1)); }), 1004) << name;
    EXPECT_EQ(errorOf([&] { apply(fn(name), construct(cls(ids::kClass_Object))); }), 1004) << name;
  }
}

TEST_F(StringPrototypeTest, FromCharCodeOnTheClassObject) {
  Atom string = cls(ids::kClass_String)->toAtom();
  Atom f = get(string, "fromCharCode");
  keep[6] = object(f);
  EXPECT_NE(f, get(string, "fromCharCode", as3()));  // the class's own function, not the AS3 method
  EXPECT_EQ(text(apply(f, string)), "");
  EXPECT_EQ(text(apply(f, string, {integer(0x10041)})), "A");
  EXPECT_EQ(text(apply(f, string, {integer(104), integer(105), num(33.7)})), "hi!");
  EXPECT_EQ(core->atomToString(apply(f, string, {integer(-1)}))->charAt(0), 0xFFFFu);
}

TEST_F(StringPrototypeTest, ConstructionGivesTheArgumentsString) {
  Atom string = cls(ids::kClass_String)->toAtom();
  EXPECT_EQ(text(construct(string)), "");
  EXPECT_EQ(text(construct(string, {integer(42)})), "42");
  EXPECT_EQ(text(construct(string, {korvex::kUndefinedAtom})), "undefined");
}

}  // namespace
}  // namespace scripts_core::testing
