// JSON as scripts see it: parse (its refusals, numbers, strings, keys, nesting, the reviver's order) and
// stringify (what writes nothing, escapes, numbers, the gap, replacer arrays and functions, toJSON,
// cycles and output longer than one node of the output chain).
#include <cmath>
#include <cstring>
#include <string>

#include "tests/scripts/core/builtin_world.h"
#include "vm/lib/array_class.h"

namespace scripts_core::testing {
namespace {

constexpr int32_t kInvalidParseInput = 1132;
constexpr int32_t kCyclicStructure = 1129;
constexpr int32_t kInvalidReplacer = 1131;
constexpr int32_t kStackOverflow = 1023;

class JsonTest : public BuiltinWorld {
 protected:
  Atom jsonClass() { return cls(ids::kClass_JSON)->toAtom(); }
  Atom parse(const std::string& json) { return call(jsonClass(), "parse", {str(json.c_str())}); }
  Atom stringify(Atom v, Atom replacer = korvex::kNullObjectAtom, Atom space = korvex::kNullObjectAtom) {
    return call(jsonClass(), "stringify", {v, replacer, space});
  }
  // The text stringify gives, "<null>" when it gives null.
  std::string json(Atom v, Atom replacer = korvex::kNullObjectAtom, Atom space = korvex::kNullObjectAtom) {
    Atom r = stringify(v, replacer, space);
    return korvex::isNull(r) ? "<null>" : text(r);
  }
  korvex::ArrayObject* newArray() { return korvex::ArrayClass::of(toplevel)->newArray(); }
  // A bound method of the library (a function value that scripts can call with any receiver).
  Atom method(Atom receiver, const char* s) { return get(receiver, s, as3()); }
};

TEST_F(JsonTest, ParseRefusesWhatTheGrammarDoesNotAllow) {
  const char* const refused[] = {
      "",    "[1,]",  "{\"a\":1,}", ".5",        "01x",   "1 2",     "\"a\tb\"",  "1.",   "-",
      "1e",  "[",     "{\"a\"}",    "{\"a\" 1}", "{1:2}", "\"\\x\"", "\"\\u12\"", "tru",  "nul",
      "'a'", "\"abc", "truex",      "[1 2]",     "{,}",   "]",       "+1",        "\x01", "\"\\",
  };
  for (const char* json : refused) EXPECT_EQ(errorOf([&] { parse(json); }), kInvalidParseInput) << json;
  // A null text is refused by parse itself.
  EXPECT_EQ(errorOf([&] { call(jsonClass(), "parse", {korvex::kNullObjectAtom}); }), kInvalidParseInput);
}

TEST_F(JsonTest, ParseReadsValues) {
  struct Case {
    const char* json;
    const char* text;
  } cases[] = {
      {"007", "7"},  // leading zeros are accepted
      {" true ", "true"},
      {"\t\r\nfalse", "false"},
      {"null", "null"},
      {"\"\\u0041\"", "A"},
      {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\/\b\f\n\r\t"},
      {"-0.5e1", "-5"},
      {"1E+2", "100"},
      {"2.5e-1", "0.25"},
      {"\"h\xC3\xA9llo \\u00e9\"", "h\xC3\xA9llo \xC3\xA9"},
      {"\"ab\\ncd\"", "ab\ncd"},
      // Escapes among plain and non-ASCII runs: every unit in its place, surrogate pairs joined.
      {"\"\\u4e2d\xE6\x96\x87\\t\\u00ff!\"", "\xE4\xB8\xAD\xE6\x96\x87\t\xC3\xBF!"},
      {"\"x\\ud83d\\ude00y\"", "x\xF0\x9F\x98\x80y"},
      {"\"a\\ud800b\"",
       "a\xEF\xBF\xBD"
       "b"},
      {"\"\\\\\\n\"", "\\\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(parse(c.json)), c.text) << c.json;
  EXPECT_EQ(json(parse("[1,[2,[]],{\"x\":[true,null]}]")), "[1,[2,[]],{\"x\":[true,null]}]");
  EXPECT_EQ(parse("0"), integer(0));
  EXPECT_TRUE(korvex::isInteger(parse("12")));
}

// A text of 16-bit units is read unit by unit: a lone surrogate of the text reads as U+FFFD, a pair stays
// whole, an escaped surrogate stays as written, and Latin-1 keys and values read back through 8-bit names.
TEST_F(JsonTest, ParseReadsATextOfSixteenBitUnits) {
  const std::u16string source =
      u"[\"a\xD800\x62\", \"\xD83D\xDE00\", \"\xDC00\\u0041\", \"\\ud800\xD800\", \"\xE9\\n\xD83D\", "
      u"{\"k\xE9y\": \"\x4E2D\", \"plain\": \"caf\xE9\"}]";
  korvex::String* text16 = core->newStringUTF16(source.data(), int32_t(source.size()));
  ASSERT_FALSE(text16->is8Bit());
  Atom parsed = call(jsonClass(), "parse", {text16->toAtom()});
  keep[2] = object(parsed);
  const std::u16string expected[] = {u"a\xFFFD\x62", u"\xD83D\xDE00", u"\xFFFD\x41", u"\xD800\xFFFD",
                                     u"\xE9\n\xFFFD"};
  for (uint32_t i = 0; i < 5; i++) {
    korvex::String* s = core->atomToString(object(parsed)->getUintProperty(i));
    std::u16string units;
    for (int32_t k = 0; k < s->length(); k++) units += char16_t(s->charAt(k));
    EXPECT_EQ(units, expected[i]) << i;
  }
  auto named = [&](Atom o, const char* utf8) {
    korvex::String* key =
        core->internStringUTF8(reinterpret_cast<const uint8_t*>(utf8), int32_t(std::strlen(utf8)));
    return text(object(o)->getAtomProperty(key->toAtom()));
  };
  Atom record = object(parsed)->getUintProperty(5);
  EXPECT_EQ(named(record, "k\xC3\xA9y"), "\xE4\xB8\xAD");
  EXPECT_EQ(named(record, "plain"), "caf\xC3\xA9");
  // A text of 8-bit units with Latin-1 letters reads alike.
  EXPECT_EQ(named(parse("{\"caf\xC3\xA9\":\"\xC3\xA9\\t\"}"), "caf\xC3\xA9"), "\xC3\xA9\t");
}

TEST_F(JsonTest, ParseStoresIndexKeysByIndexAndKeepsTheLastOfADuplicate) {
  Atom o = parse("{\"0\":1,\"a\":2}");
  keep[2] = object(o);
  int32_t indexKeys = 0;
  for (int32_t i = object(o)->nextNameIndex(0); i > 0; i = object(o)->nextNameIndex(i))
    if (korvex::isInteger(object(o)->nextName(i))) indexKeys++;
  EXPECT_EQ(indexKeys, 1);
  EXPECT_EQ(object(o)->getUintProperty(0), integer(1));
  EXPECT_EQ(get(o, "a"), integer(2));
  EXPECT_EQ(get(parse("{\"a\":1,\"a\":2}"), "a"), integer(2));
}

TEST_F(JsonTest, DeepNestingIsTheStackOverflowError) {
  EXPECT_EQ(errorOf([&] { parse(std::string(200000, '[')); }), kStackOverflow);
  std::string deep(200000, '[');
  deep += std::string(200000, ']');
  EXPECT_EQ(errorOf([&] { parse(deep); }), kStackOverflow);
}

TEST_F(JsonTest, TheReviverSeesElementsDepthFirstAndTheRootLast) {
  // log.push as the reviver records (key, value) of every call and answers the new length.
  korvex::ArrayObject* log = newArray();
  keep[2] = log;
  Atom result = call(jsonClass(), "parse", {str("[[1,2],3]"), method(log->toAtom(), "push")});
  std::string keys;
  for (uint32_t i = 0; i < log->getLengthProperty(); i += 2)
    keys += "<" + text(log->getUintProperty(i)) + ">";
  EXPECT_EQ(keys, "<0><1><0><1><>");
  EXPECT_EQ(result, integer(10));
}

TEST_F(JsonTest, StringifyWritesNothingForFunctionsAndNullForUndefined) {
  korvex::ArrayObject* a = newArray();
  keep[2] = a;
  EXPECT_EQ(json(method(a->toAtom(), "push")), "<null>");
  EXPECT_EQ(json(korvex::kUndefinedAtom), "null");
  // In an array undefined and functions keep their place as null.
  a->push(korvex::kUndefinedAtom);
  a->push(method(a->toAtom(), "push"));
  a->push(integer(1));
  EXPECT_EQ(json(a->toAtom()), "[null,null,1]");
}

TEST_F(JsonTest, StringifyEscapesAndWritesNumbers) {
  struct Case {
    Atom value;
    const char* json;
  } cases[] = {
      {str("a\n\x1f\"\\\b\t\f\r"), "\"a\\n\\u001f\\\"\\\\\\b\\t\\f\\r\""},
      {str("\x01\x7f"), "\"\\u0001\x7f\""},
      {str("caf\xC3\xA9"), "\"caf\xC3\xA9\""},
      {num(NAN), "null"},
      {num(INFINITY), "null"},
      {num(-INFINITY), "null"},
      {num(1e21), "1e+21"},
      {num(0.1), "0.1"},
      {integer(-7), "-7"},
      {korvex::kTrueAtom, "true"},
      {korvex::kNullObjectAtom, "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(json(c.value), c.json) << c.json;
  // A string of 16-bit units: a lone surrogate becomes the bytes of U+FFFD.
  const char16_t units[] = {u'x', 0xD800, u'\n'};
  EXPECT_EQ(json(core->newStringUTF16(units, 3)->toAtom()), "\"x\xEF\xBF\xBD\\n\"");
}

// The text's units: a surrogate pair stays whole and every surrogate without its other half is U+FFFD, in
// values, keys and the gap alike; Latin-1 and wider units are written as they are.
TEST_F(JsonTest, StringifyWritesUnitsAndMendsLoneSurrogates) {
  auto wide = [&](const std::u16string& t) { return core->newStringUTF16(t.data(), int32_t(t.size())); };
  auto unitsOf = [&](Atom s) {
    korvex::String* r = core->atomToString(s);
    std::u16string out;
    for (int32_t i = 0; i < r->length(); i++) out += char16_t(r->charAt(i));
    return out;
  };
  struct Case {
    std::u16string value, json;
  } cases[] = {
      {u"\xD83D\xDE00", u"\"\xD83D\xDE00\""},
      {u"a\xDC00\x62\xD800", u"\"a\xFFFD\x62\xFFFD\""},
      {u"\xD800\xD83D\xDE00\xDE00", u"\"\xFFFD\xD83D\xDE00\xFFFD\""},
      {u"\x4E2D\t\xE9", u"\"\x4E2D\\t\xE9\""},
  };
  for (const Case& c : cases) EXPECT_EQ(unitsOf(stringify(wide(c.value)->toAtom())), c.json);
  korvex::ScriptObject* o = object(parse("{}"));
  keep[2] = o;
  o->setAtomProperty(core->internString(wide(u"k\xD800"))->toAtom(), integer(1));
  EXPECT_EQ(unitsOf(stringify(o->toAtom(), korvex::kNullObjectAtom, wide(u"\xDC00\x4E2D")->toAtom())),
            u"{\n\xFFFD\x4E2D\"k\xFFFD\": 1\n}");
  EXPECT_EQ(unitsOf(stringify(str("caf\xC3\xA9 \xC3\xBF"))), u"\"caf\xE9 \xFF\"");
}

TEST_F(JsonTest, TheGapIndentsNestedValues) {
  Atom v = parse("{\"a\":[1,2]}");
  keep[2] = object(v);
  auto indented = [](const std::string& g) {
    return "{\n" + g + "\"a\": [\n" + g + g + "1,\n" + g + g + "2\n" + g + "]\n}";
  };
  EXPECT_EQ(json(v, korvex::kNullObjectAtom, str("abcdefghijkl")), indented("abcdefghij"));
  EXPECT_EQ(json(v, korvex::kNullObjectAtom, integer(20)), indented(std::string(10, ' ')));
  EXPECT_EQ(json(v, korvex::kNullObjectAtom, integer(2)), indented("  "));
  EXPECT_EQ(json(v, korvex::kNullObjectAtom, korvex::kTrueAtom), "{\"a\":[1,2]}");
  EXPECT_EQ(json(v, korvex::kNullObjectAtom, integer(-3)), "{\"a\":[1,2]}");
  EXPECT_EQ(json(v, korvex::kNullObjectAtom, num(NAN)), "{\"a\":[1,2]}");
  // Empty composites have no newline.
  EXPECT_EQ(json(parse("[{},[]]"), korvex::kNullObjectAtom, integer(1)), "[\n {},\n []\n]");
}

TEST_F(JsonTest, AReplacerArrayNamesEachPropertyOnceInItsOrder) {
  Atom v = parse("{\"a\":1,\"b\":2,\"3\":4,\"true\":5,\"c\":6}");
  keep[2] = object(v);
  Atom replacer = parse("[\"b\",\"a\",\"b\",3,true,null]");
  keep[3] = object(replacer);
  EXPECT_EQ(json(v, replacer), "{\"b\":2,\"a\":1,\"3\":4}");
}

TEST_F(JsonTest, AReplacerThatIsNeitherArrayNorFunctionIsRefused) {
  for (Atom replacer : {korvex::kUndefinedAtom, integer(5), str("a"), korvex::kTrueAtom})
    EXPECT_EQ(errorOf([&] { stringify(integer(1), replacer); }), kInvalidReplacer);
}

TEST_F(JsonTest, AReplacerFunctionSeesTheHolderKeyFirst) {
  korvex::ArrayObject* log = newArray();
  keep[2] = log;
  Atom v = parse("{\"a\":1}");
  keep[3] = object(v);
  // The replacer's answer (the log's new length) replaces the root value.
  EXPECT_EQ(json(v, method(log->toAtom(), "push")), "2");
  EXPECT_EQ(text(log->getUintProperty(0)), "");
  EXPECT_EQ(log->getUintProperty(1), v);
}

TEST_F(JsonTest, AToJSONMethodReplacesTheValue) {
  korvex::ArrayObject* parts = newArray();
  keep[2] = parts;
  parts->push(str("x"));
  parts->push(str("y"));
  Atom o = parse("{\"inner\":{}}");
  keep[3] = object(o);
  // toJSON(key) is parts.join(key): the key of the inner object is its name.
  set(get(o, "inner"), "toJSON", method(parts->toAtom(), "join"));
  EXPECT_EQ(json(o), "{\"inner\":\"xinnery\"}");
}

TEST_F(JsonTest, DynamicPropertiesThatAreNotEnumerableAreLeftOut) {
  Atom o = parse("{\"a\":1,\"5\":2}");
  keep[2] = object(o);
  object(o)->setAtomPropertyIsEnumerable(name("a")->toAtom(), false);
  // The index key is written with its decimal text.
  EXPECT_EQ(json(o), "{\"5\":2}");
}

TEST_F(JsonTest, ACycleIsRefused) {
  Atom o = parse("{\"a\":{}}");
  keep[2] = object(o);
  set(get(o, "a"), "back", o);
  EXPECT_EQ(errorOf([&] { stringify(o); }), kCyclicStructure);
  korvex::ArrayObject* a = newArray();
  keep[3] = a;
  a->push(a->toAtom());
  EXPECT_EQ(errorOf([&] { stringify(a->toAtom()); }), kCyclicStructure);
  // The same object twice, not inside itself, is no cycle.
  korvex::ArrayObject* twice = newArray();
  keep[4] = twice;
  twice->push(get(o, "a"));
  set(get(o, "a"), "back", integer(0));
  twice->push(get(o, "a"));
  EXPECT_EQ(json(twice->toAtom()), "[{\"back\":0},{\"back\":0}]");
}

TEST_F(JsonTest, OutputLongerThanOneChainNodeIsIntact) {
  korvex::ArrayObject* a = newArray();
  keep[2] = a;
  std::string expected = "[";
  for (int i = 0; i < 1500; i++) {
    std::string s = "item" + std::to_string(i) + "\xC3\xA9";
    a->push(str(s.c_str()));
    expected += (i ? ",\"" : "\"") + s + "\"";
  }
  std::string longText(9000, 'q');
  longText[4079] = '\n';
  a->push(str(longText.c_str()));
  longText.replace(4079, 1, "\\n");
  expected += ",\"" + longText + "\"]";
  std::string written = json(a->toAtom());
  ASSERT_GT(written.size(), 3u * 4080u);
  EXPECT_EQ(written, expected);
  // And it reads back to the same text.
  EXPECT_EQ(json(parse(written)), expected);
}

}  // namespace
}  // namespace scripts_core::testing
