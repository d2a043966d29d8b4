// Math (class 200), case conversion of 8-bit text (102), the conversion functions (3) and the global string
// functions (100) on the real player, reached through ASnative as content reaches them; the byte rules of
// the case conversion also under a double-byte system encoding, which this platform's is not.
#include <cmath>

#include "legacy/natives/conversion_rules.h"
#include "player/core/util/code_page.h"
#include "player/core/util/random_fast.h"
#include "tests/legacy/natives/natives_world.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

using MathAndConversions = NativesWorld;

struct CallCase {
  const char* label;
  uint32_t classId;
  uint64_t index;
  ScriptAtom self;
  std::vector<ScriptAtom> args;
  std::string expected;  // the text of the result
};

void expectCalls(const std::vector<CallCase>& cases) {
  for (const CallCase& c : cases) {
    EXPECT_EQ(NativesWorld::text(NativesWorld::native(c.classId, c.index, c.self, c.args)), c.expected)
        << c.label;
  }
}

TEST_F(MathAndConversions, MathFunctions) {
  w8().run([&] {
    const ScriptAtom u = kUndefinedValue;
    expectCalls({
        {"min()", 200, 1, u, {}, "Infinity"},
        {"max()", 200, 2, u, {}, "-Infinity"},
        {"min(1)", 200, 1, u, {num(1)}, "NaN"},
        {"min(2, 1)", 200, 1, u, {num(2), num(1)}, "1"},
        {"max(2, NaN)", 200, 2, u, {num(2), num(NAN)}, "NaN"},
        {"round(-2.5)", 200, 10, u, {num(-2.5)}, "-2"},
        {"round(2.5)", 200, 10, u, {num(2.5)}, "3"},
        {"abs(-3)", 200, 0, u, {num(-3)}, "3"},
        {"atan2(0, -1) is pi", 200, 5, u, {num(0), num(-1)}, "3.14159265358979"},
        {"pow(2, 10)", 200, 17, u, {num(2), num(10)}, "1024"},
        {"sqrt of a text", 200, 9, u, {str("16")}, "4"},
        {"floor()", 200, 12, u, {}, "NaN"},
        {"isNaN of a text", 200, 18, u, {str("x")}, "true"},
        {"isFinite of a text that is NaN", 200, 19, u, {str("abc")}, "false"},
        {"isFinite(1/0)", 200, 19, u, {num(INFINITY)}, "false"},
        {"isFinite(1)", 200, 19, u, {num(1)}, "true"},
        {"an index past the table", 200, 20, u, {num(1)}, "NaN"},
    });
  });
}

TEST_F(MathAndConversions, RandomIsTheSeededGeneratorsSequence) {
  LegacyPlayer& w = w8();
  TRandomFast& generator = globalRandomFast();
  const TRandomFast saved = generator;
  generator.seed = 12345;
  generator.tapMask = 0x48000000;
  TRandomFast expected = generator;
  w.run([&] {
    for (int i = 0; i < 20; i++) {
      const double want = expected.next() * (1.0 / 2147483648.0);
      const double got = number(native(200, 11, kUndefinedValue, {}));
      EXPECT_EQ(got, want) << "draw " << i;
      EXPECT_GE(got, 0);
      EXPECT_LT(got, 1);
    }
  });
  generator = saved;
}

TEST_F(MathAndConversions, ConversionFunctionsAndRadixText) {
  LegacyPlayer& w = w8();
  w.run([&] {
    const ScriptAtom u = kUndefinedValue;
    // A number's method runs on its Number wrapper, as content's call on a number makes it.
    auto wrap = [](double d) { return construct("Number", {num(d)}); };
    const ScriptAtom n255 = wrap(255);
    expectCalls({
        {"(255).toString(16)", 3, 4, n255, {num(16)}, "ff"},
        {"(255).toString(1) is decimal", 3, 4, n255, {num(1)}, "255"},
        {"(255).toString(10)", 3, 4, n255, {num(10)}, "255"},
        {"(-255.7).toString(2)", 3, 4, wrap(-255.7), {num(2)}, "-11111111"},
        {"(2.5).toString()", 3, 4, wrap(2.5), {}, "2.5"},
        {"toString of a text's String object", 3, 4, construct("String", {str("255")}), {num(16)}, "ff"},
        {"a radix object is a number", 3, 4, n255, {construct("Number", {num(16)})}, "ff"},
        {"String(1.5)", 3, 0, u, {num(1.5)}, "1.5"},
        {"String()", 3, 0, u, {}, "undefined"},
        {"String(a, b) needs one", 3, 0, u, {num(1), num(2)}, "undefined"},
        {"Number(\"12\")", 3, 1, u, {str("12")}, "12"},
        {"Number of a String object", 3, 1, u, {construct("String", {str("7")})}, "7"},
        {"Boolean(\"\")", 3, 2, u, {str("")}, "false"},
        {"Boolean(2)", 3, 2, u, {num(2)}, "true"},
    });
    const ScriptAtom o = objectAtom(object());
    EXPECT_EQ(native(3, 3, u, {o}), o) << "Object of an object is the object";
    ScriptObject* wrapped = atomObject(native(3, 3, u, {num(5)}));
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->kind, kObjectNumber);
    EXPECT_EQ(text(objectAtom(wrapped)), "5");
  });
}

TEST_F(MathAndConversions, GlobalStringFunctions) {
  w8().run([&] {
    const ScriptAtom u = kUndefinedValue;
    expectCalls({
        {"parseInt(\"0x1F\")", 100, 2, u, {str("0x1F")}, "31"},
        {"parseInt(\"017\")", 100, 2, u, {str("017")}, "15"},
        {"parseInt(\"019\")", 100, 2, u, {str("019")}, "19"},
        {"parseInt(\"12abc\")", 100, 2, u, {str("12abc")}, "12"},
        {"parseInt(\"abc\")", 100, 2, u, {str("abc")}, "NaN"},
        {"parseInt(\"12\", 37)", 100, 2, u, {str("12"), num(37)}, "NaN"},
        {"parseInt(\"12\", 1)", 100, 2, u, {str("12"), num(1)}, "NaN"},
        {"parseInt(\"0x1F\", 10) starts after the prefix", 100, 2, u, {str("0x1F"), num(10)}, "1"},
        {"parseInt(\"ff\", 16)", 100, 2, u, {str("ff"), num(16)}, "255"},
        {"parseInt(\"  -42\")", 100, 2, u, {str("  -42")}, "-42"},
        {"parseInt(\"-0x1F\") is signed", 100, 2, u, {str("-0x1F")}, "-31"},
        {"parseInt(\"+0x10\")", 100, 2, u, {str("+0x10")}, "16"},
        {"parseInt(\"-017\")", 100, 2, u, {str("-017")}, "-15"},
        {"parseInt of a radix object", 100, 2, u, {str("z"), construct("Number", {num(36)})}, "35"},
        {"parseInt(\"zzzzzzzzzzzzz\", 36) in doubles",
         100,
         2,
         u,
         {str("zzzzzzzzzzzzz"), num(36)},
         "1.70581728179578e+20"},
        {"parseFloat(\" 2.5e1x\")", 100, 3, u, {str(" 2.5e1x")}, "25"},
        {"parseFloat(\"-.5\")", 100, 3, u, {str("-.5")}, "-0.5"},
        {"parseFloat(\"x\")", 100, 3, u, {str("x")}, "NaN"},
        {"escape(\"a b\")", 100, 0, u, {str("a b")}, "a%20b"},
        {"escape of a UTF-8 letter", 100, 0, u, {str("\xC3\xA9-")}, "%C3%A9%2D"},
        {"unescape", 100, 1, u, {str("a%20b+c%2")}, "a b+c"},
        {"unescape of UTF-8", 100, 1, u, {str("%C3%A9\xC3\xA9")}, "\xC3\xA9\xC3\xA9"},
        {"XML escape", 100, 5, u, {str("a<b")}, "a&lt;b"},
        {"XML escape of all five, once",
         100,
         5,
         u,
         {str("\"&'<>&amp;")},
         "&quot;&amp;&apos;&lt;&gt;&amp;amp;"},
        {"XML escape without specials", 100, 5, u, {str("plain")}, "plain"},
        {"escape()", 100, 0, u, {}, "undefined"},
    });
  });
}

TEST_F(MathAndConversions, CaseOfEightBitText) {
  for (int32_t version : {6, 5}) {
    at(version).run([&] {
      const std::string mixed = "ab\xC3\xA9Z1";  // a two-byte letter in UTF-8 between ASCII letters
      const ScriptAtom self = construct("String", {str(mixed)});
      EXPECT_EQ(text(native(102, 0, self, {})), "AB\xC3\xA9Z1") << "version " << version;
      EXPECT_EQ(text(native(102, 1, self, {})), "ab\xC3\xA9z1") << "version " << version;
      EXPECT_EQ(text(native(102, 0, construct("Number", {num(1e21)}), {})), "1E+21") << "a number's text";
    });
  }
  // Text of a double-byte code page: a lead byte and its trail are stepped over even when the trail is an
  // ASCII letter; the same bytes as UTF-8 only skip the announced sequence.
  std::string bytes =
      "a\x82"
      "ab\xC3\xA9z";
  std::string upper = bytes;
  changeAsciiCase(upper, true, false, kEncodingMacJapanese);
  EXPECT_EQ(upper,
            "A\x82"
            "aB\xC3\xA9Z");
  std::string singleByte = bytes;
  changeAsciiCase(singleByte, true, false, kEncodingMacRoman);
  EXPECT_EQ(singleByte,
            "A\x82"
            "AB\xC3\xA9Z");
  std::string utf8 =
      "a\xC3"
      "ab";  // a sequence lead steps over its announced continuation
  changeAsciiCase(utf8, true, true, kEncodingMacRoman);
  EXPECT_EQ(utf8,
            "A\xC3"
            "aB");
}

}  // namespace
}  // namespace tarro::testing
