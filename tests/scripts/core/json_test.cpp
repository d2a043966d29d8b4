// JSON as scripts see it: parse (its refusals, numbers, strings, keys, nesting, the reviver's order) and
// stringify (what writes nothing, escapes, numbers, the gap, replacer arrays and functions, toJSON,
// cycles and output longer than one node of the output chain).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/scripts/core/builtin_world.h"
#include "vm/core/inline_hashtable.h"
#include "vm/core/number_conversion.h"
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
  // The units of a value's string.
  std::u16string unitsOf(Atom s) {
    korvex::String* r = core->atomToString(s);
    std::u16string out;
    for (int32_t i = 0; i < r->length(); i++) out += char16_t(r->charAt(i));
    return out;
  }
  // A bound method of the library (a function value that scripts can call with any receiver).
  Atom method(Atom receiver, const char* s) { return get(receiver, s, as3()); }
  // A function value whose calls run body (with argv[0] the receiver).
  Atom function(std::function<Atom(int32_t, Atom*)>* body) {
    korvex::ClassClosure* fn = cls(ids::kClass_Function);
    return korvex::ScriptObject::createOf<NativeFunction>(fn->ivtable(), fn->prototypePtr(), body)->toAtom();
  }
  // The keys of an object in enumeration order: an index key as "#" and its digits.
  std::vector<std::string> keysOf(Atom o) {
    std::vector<std::string> keys;
    for (int32_t i = object(o)->nextNameIndex(0); i > 0; i = object(o)->nextNameIndex(i)) {
      Atom k = object(o)->nextName(i);
      keys.push_back(korvex::isInteger(k) ? "#" + text(k) : text(k));
    }
    return keys;
  }

 private:
  struct NativeFunction : korvex::ScriptObject {
    NativeFunction(korvex::VTable* vt, korvex::ScriptObject* proto, std::function<Atom(int32_t, Atom*)>* body)
        : ScriptObject(vt, proto), body(body) {}
    Atom call(int32_t argc, Atom* argv) override { return (*body)(argc, argv); }
    std::function<Atom(int32_t, Atom*)>* body;
  };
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

// Every kind of value is read alike wherever it stands, in texts of 8-bit and of 16-bit units: right after
// the '[', ',' or ':' before it or after spaces, followed by a comma, a closing bracket or brace of the right
// kind (right after it or after spaces) or the end of the text; any other unit before or after it, or a
// closing mark of the wrong kind, is refused.
TEST_F(JsonTest, TheTokensAroundEveryKindOfValueAreReadAlike) {
  const struct {
    const char* json;
    const char* written;
  } values[] = {{"\"s\"", "\"s\""}, {"\"\\n\"", "\"\\n\""}, {"12", "12"},       {"-2.5", "-2.5"},
                {"1e2", "100"},     {"true", "true"},       {"false", "false"}, {"null", "null"},
                {"[]", "[]"},       {"{}", "{}"},           {"[1]", "[1]"},     {"{\"k\":1}", "{\"k\":1}"}};
  // The text parse writes back, or the error it raises; wide: the text of 16-bit units, cut from a string
  // with a unit past 255 after it. (An object of two members has index keys, or one name twice: the order
  // of two names follows where their strings lie.)
  auto read = [&](const std::string& source, bool wide) {
    Atom t = str(source.c_str());
    if (wide) {
      std::u16string units(source.begin(), source.end());
      units += u"\x4E2D";
      korvex::String* cut =
          core->newStringUTF16(units.data(), int32_t(units.size()))->substring(0, int32_t(source.size()));
      EXPECT_FALSE(cut->is8Bit());
      t = cut->toAtom();
    }
    std::string written;
    int32_t error = errorOf([&] { written = json(call(jsonClass(), "parse", {t})); });
    return error == -1 ? written : "error " + std::to_string(error);
  };
  const std::string refused = "error " + std::to_string(kInvalidParseInput);
  for (const auto& v : values) {
    const std::string w = v.json, x = v.written;
    const std::pair<std::string, std::string> cases[] = {
        {w, x},
        {" " + w + "\t\r\n", x},
        {"[" + w + "]", "[" + x + "]"},
        {"[" + w + "," + w + "]", "[" + x + "," + x + "]"},
        {"[" + w + " ,\n" + w + "\t]", "[" + x + "," + x + "]"},
        {"[[" + w + "],{\"a\":" + w + "}]", "[[" + x + "],{\"a\":" + x + "}]"},
        {"{\"a\":" + w + "}", "{\"a\":" + x + "}"},
        {"{\"1\":" + w + " , \"2\":" + w + " }", "{\"1\":" + x + ",\"2\":" + x + "}"},
        {"[ " + w + ",\t" + w + "]", "[" + x + "," + x + "]"},
        {"{\"a\": " + w + ",\"a\"\t:\n" + w + "}", "{\"a\":" + x + "}"},
        {"[," + w + "]", refused},
        {"[" + w + ",," + w + "]", refused},
        {"{\"a\"::" + w + "}", refused},
        {"{\"a\" " + w + "}", refused},
        {"{\"a\":," + w + "}", refused},
        {"[" + w + "}", refused},
        {"{\"a\":" + w + "]", refused},
        {"[" + w + ":" + w + "]", refused},
        {"[" + w + "x]", refused},
        {"[" + w + ",]", refused},
        {"[" + w, refused},
        {w + ",", refused},
        {w + "]", refused},
        {w + "}", refused},
        {w + " " + w, refused},
    };
    for (const auto& [source, written] : cases) {
      EXPECT_EQ(read(source, false), written) << source;
      EXPECT_EQ(read(source, true), written) << source << " (16-bit units)";
    }
  }
}

// A text of 16-bit units is read unit by unit: a lone surrogate of the text reads as U+FFFD, a pair stays
// whole, an escaped surrogate stays as written, and Latin-1 keys and values read back through 8-bit names.
// Numbers of up to 15 digits, with no exponent or a short one, are read as an integer and a power of ten;
// each value is the decimal conversion's own, bit for bit, around the limits and for random digits at every
// place of the point, a third of them with an exponent, and its atom is the one the number's double gives
// (an integer atom or a box), in texts of 8-bit and of 16-bit units.
TEST_F(JsonTest, ParsedNumbersAreTheDecimalConversionsValues) {
  std::vector<std::string> numbers = {
      "0", "-0", "-000", "000000000", "0000000001", "999999999", "-999999999", "1000000000", "-1000000000",
      "2147483647", "-2147483648", "2147483648", "-2147483649", "4294967296", "5e0", "5E1", "-0e0", "0", "-0",
      "-0.0", "0.1", "007", "-007.50", "123456789012345", "1234567890123456", "9007199254740993",
      "1.23456789012345", "0.00000000000001", "0.000000000000001", "99999999999999.9", "999999999999999",
      "-3e2", "1E-5",
      // exponents: inside and just past the exact powers of ten, signs, leading zeros, more than four
      // digits, zeros of both signs, the ends of the range
      "1e22", "1e23", "1e-22", "1e-23", "123456789012345e7", "123456789012345e8", "1234567890123456e0",
      "1.5e+3", "2.5E-0", "7e0022", "7e00022", "3e10000", "3e-10000", "-0e5", "0e-400", "0.000001e28",
      "4.9e-324", "1.7976931348623157e308"};
  std::mt19937 random(5);
  for (int i = 0; i < 3000; i++) {
    std::string digits = std::to_string(random() % 1000000000) + std::to_string(random() % 10000000);
    digits = digits.substr(0, 1 + random() % digits.size());
    size_t point = random() % (digits.size() + 1);
    std::string n = (random() % 2 ? "-" : "") + digits.substr(0, point);
    if (point == 0) n += "0";
    if (point < digits.size()) n += "." + digits.substr(point);
    // A third with an exponent of -30..30 (some written with a sign, some with a leading zero).
    if (i % 3 == 2) {
      int e = int(random() % 61) - 30;
      n += random() % 2 ? "e" : "E";
      if (e >= 0 && random() % 2) n += "+";
      if (e < 0) n += "-";
      if (random() % 4 == 0) n += "0";
      n += std::to_string(e < 0 ? -e : e);
    }
    numbers.push_back(n);
  }
  std::u16string text = u"[";
  for (const std::string& n : numbers) {
    if (text.size() > 1) text += u',';
    text.append(n.begin(), n.end());
  }
  for (bool wide : {false, true}) {
    std::u16string source = text + (wide ? u",\"\x4E2D\"]" : u"]");
    korvex::String* s = core->newStringUTF16(source.data(), int32_t(source.size()));
    ASSERT_EQ(s->is8Bit(), !wide);
    Atom v = call(jsonClass(), "parse", {s->toAtom()});
    keep[2] = object(v);
    for (size_t i = 0; i < numbers.size(); i++) {
      double expected = 0;
      ASSERT_TRUE(korvex::parseDecimalNumber(reinterpret_cast<const uint8_t*>(numbers[i].data()),
                                             int32_t(numbers[i].size()), &expected, false));
      Atom a = object(v)->getUintProperty(uint32_t(i));
      double got = korvex::AvmCore::toNumber(a);
      EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << numbers[i] << " wide " << wide;
      Atom boxed = core->doubleToAtom(expected);
      EXPECT_EQ(korvex::isInteger(a), korvex::isInteger(boxed)) << numbers[i] << " wide " << wide;
      if (korvex::isInteger(boxed)) EXPECT_EQ(a, boxed) << numbers[i] << " wide " << wide;
    }
  }
}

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

// A short string value read again may be the string read before: values that share their length and end
// units but differ inside, the same units written plainly and with escapes, lengths around the longest
// shared one, in texts of 8-bit and of 16-bit units, each read as its own units.
TEST_F(JsonTest, StringValuesReadAgainAreTheirOwnUnits) {
  std::vector<std::u16string> values;
  for (int length : {1, 2, 3, 31, 32, 33})
    for (char16_t middle : {u'a', u'b', u'\xE9', u'\x4E2D', u'\n'}) {
      std::u16string v(size_t(length), u'x');
      v[size_t(length) / 2] = middle;
      values.push_back(v);
    }
  for (bool wide : {false, true}) {
    std::u16string source = u"[";
    std::vector<std::u16string> expected;
    std::mt19937 random(wide ? 5 : 7);
    for (int i = 0; i < 400; i++) {
      std::u16string v = values[random() % values.size()];
      if (!wide)
        for (char16_t& c : v)
          if (c > 0xFF) c = u'c';
      if (i) source += u',';
      source += u'"';
      bool escaped = random() % 3 == 0;
      for (char16_t c : v) {
        if (c == u'\n')
          source += u"\\n";
        else if (escaped && c == u'x')
          source += u"\\u0078";
        else
          source += c;
      }
      source += u'"';
      expected.push_back(v);
    }
    source += u"]";
    if (wide) source += u" ";
    korvex::String* text = core->newStringUTF16(source.data(), int32_t(source.size()));
    ASSERT_EQ(text->is8Bit(), !wide);
    Atom parsed = call(jsonClass(), "parse", {text->toAtom()});
    keep[2] = object(parsed);
    for (uint32_t i = 0; i < expected.size(); i++) {
      ASSERT_EQ(unitsOf(object(parsed)->getUintProperty(i)), expected[i]) << wide << " " << i;
    }
  }
}

// A short value with escapes or surrogates read again may be the string its text was read as before:
// texts of one length that differ only where their slot is not chosen, read by turns and again, in texts
// of 8-bit and of 16-bit units, each read as its own units.
TEST_F(JsonTest, EscapedValuesReadAgainAreTheirOwnUnits) {
  const struct {
    std::u16string text;
    std::u16string units;
    bool wide;  // only in a text of 16-bit units
  } values[] = {
      {u"\\u0078yy\\n", u"xyy\n", false},
      {u"\\u0058yy\\n", u"Xyy\n", false},
      {u"\\u0078yz\\n", u"xyz\n", false},
      {u"\\t\\u00e9\\\"", u"\t\xE9\"", false},
      {u"\\t\\u00E9\\\"", u"\t\xE9\"", false},
      {u"\\t\\u00e8\\\"", u"\t\xE8\"", false},
      {u"a\xD800\xDC00\x62", u"a\xD800\xDC00\x62", true},
      {u"a\xDBFF\xDC00\x62", u"a\xDBFF\xDC00\x62", true},
      {u"a\xD800\xD800\x62", u"a\xFFFD\xFFFD\x62", true},
      {u"\\ud800\xD800", u"\xD800\xFFFD", true},
      {u"\\udbff\xD800", u"\xDBFF\xFFFD", true},
  };
  for (bool wide : {false, true}) {
    std::u16string source = u"[";
    std::vector<std::u16string> expected;
    std::mt19937 random(wide ? 11 : 13);
    for (int i = 0; i < 300; i++) {
      const auto& v = values[random() % std::size(values)];
      if (v.wide && !wide) continue;
      if (expected.size()) source += u',';
      source += u'"' + v.text + u'"';
      expected.push_back(v.units);
    }
    source += wide ? u",\"\x4E2D\"]" : u"]";
    korvex::String* s = core->newStringUTF16(source.data(), int32_t(source.size()));
    ASSERT_EQ(s->is8Bit(), !wide);
    Atom parsed = call(jsonClass(), "parse", {s->toAtom()});
    keep[2] = object(parsed);
    for (uint32_t i = 0; i < expected.size(); i++)
      ASSERT_EQ(unitsOf(object(parsed)->getUintProperty(i)), expected[i]) << wide << " " << i;
  }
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

// Keys are read straight as indexes or interned names: the index range and its edges, escaped keys, the
// empty key, and a key met escaped and then plain. A name does not keep the parsed text alive.
TEST_F(JsonTest, ParseReadsKeysAsIndexesOrInternedNames) {
  struct Case {
    const char* json;
    std::vector<std::string> keys;
  } cases[] = {
      {"{\"268435455\":1}", {"#268435455"}},
      {"{\"268435456\":1}", {"268435456"}},  // integer keys stop at 2^28, larger indexes are names
      {"{\"4294967294\":1}", {"4294967294"}},
      {"{\"4294967295\":1}", {"4294967295"}},
      {"{\"007\":1}", {"007"}},
      {"{\"-1\":1}", {"-1"}},
      {"{\"\\u0031\":1}", {"#1"}},
      {"{\"\":1}", {""}},
      {"{\"a\\u0062\":1,\"ab\":1}", {"ab"}},
  };
  for (const Case& c : cases) EXPECT_EQ(keysOf(parse(c.json)), c.keys) << c.json;
  Atom o = parse("{\"a\\u0062\":1,\"ab\":2,\"1\":3,\"\\u0031\":4,\"key\":\"key\"}");
  keep[2] = object(o);
  EXPECT_EQ(get(o, "ab"), integer(2));
  EXPECT_EQ(object(o)->getUintProperty(1), integer(4));
  EXPECT_EQ(text(get(o, "key")), "key");
  for (int32_t i = object(o)->nextNameIndex(0); i > 0; i = object(o)->nextNameIndex(i)) {
    Atom k = object(o)->nextName(i);
    if (!korvex::isString(k)) continue;
    auto* name = reinterpret_cast<korvex::String*>(korvex::atomPointer(k));
    EXPECT_TRUE(name->isInterned()) << text(k);
    EXPECT_NE(name->kind(), korvex::String::kDependent) << text(k);
  }
  // Keys of one length with the same first and last units, one after the other, each the interned name.
  Atom list = parse("[{\"axb\":1},{\"ayb\":2},{\"axb\":3},{\"a\u00e9b\":4},{\"ayb\":5}]");
  keep[3] = object(list);
  const char* texts[] = {"axb", "ayb", "axb", "a\xC3\xA9\x62", "ayb"};
  const char* latin1[] = {"axb", "ayb", "axb", "a\xE9\x62", "ayb"};
  for (uint32_t i = 0; i < 5; i++) {
    Atom element = object(list)->getUintProperty(i);
    Atom k = object(element)->nextName(object(element)->nextNameIndex(0));
    EXPECT_EQ(text(k), texts[i]) << i;
    EXPECT_EQ(reinterpret_cast<korvex::String*>(korvex::atomPointer(k)), name(latin1[i])) << i;
  }
}

// A key read at a member's place is checked against the name read there last: names that begin alike or
// end alike, the same name escaped, with an escape after it, with spaces around it, an index or the empty
// name in its place, members in another order, levels nested in another order, deeper levels and later
// members than the kept ones, in texts of 8-bit and of 16-bit units (V: the first value, made a CJK
// string for the latter). Each key reads as its own units, as the interned name.
TEST_F(JsonTest, KeysReadAgainAtAMembersPlaceAreTheirOwnUnits) {
  struct Case {
    std::string json;
    std::vector<std::vector<std::string>> keys;  // each element's
  };
  std::vector<Case> cases = {
      {"[{\"ab\":V},{\"ab\":2}]", {{"ab"}, {"ab"}}},
      {"[{\"ab\":V},{\"abc\":2}]", {{"ab"}, {"abc"}}},
      {"[{\"abc\":V},{\"ab\":2},{\"abc\":3}]", {{"abc"}, {"ab"}, {"abc"}}},
      {"[{\"ab\":V},{\"xb\":2},{\"a\":3}]", {{"ab"}, {"xb"}, {"a"}}},
      {"[{\"ab\":V},{\"a\\u0062\":2},{\"ab\":3}]", {{"ab"}, {"ab"}, {"ab"}}},
      {"[{\"ab\":V},{\"ab\\n\":2},{\"ab\":3}]", {{"ab"}, {"ab\n"}, {"ab"}}},
      // An escaped name is never kept: its units written plainly mean other units.
      {"[{\"a\\\\b\":V},{\"a\\b\":2}]", {{"a\\b"}, {"a\b"}}},
      {"[{\"ab\":V},{ \"ab\" : 2},{\n\"ab\":3}]", {{"ab"}, {"ab"}, {"ab"}}},
      {"[{\"ab\":V},{\"5\":2},{\"ab\":3},{\"\":4},{\"ab\":5}]", {{"ab"}, {"#5"}, {"ab"}, {""}, {"ab"}}},
      {"[{\"5\":V},{\"5\":2},{\"\":3},{\"\":4}]", {{"#5"}, {"#5"}, {""}, {""}}},
      {"[{\"ab\":V,\"cd\":2},{\"cd\":3,\"ab\":4},{\"ab\":5,\"cd\":6,\"ef\":7}]",
       {{"ab", "cd"}, {"cd", "ab"}, {"ab", "cd", "ef"}}},
      {"[{\"a\":{\"b\":V}},{\"b\":{\"a\":2}},{\"a\":{\"b\":3}}]", {{"a"}, {"b"}, {"a"}}},
      // Names of three to nine units that differ only in their last unit or the unit after it, with
      // text enough after them to read a word of units there, and a kept name at the text's end.
      {"[{\"abc\":V},{\"abd\":2},{\"abcd\":3},{\"abce\":4},{\"abcd\":5},{\"abcde\":6},{\"abcdf\":7},"
       "{\"abcdefg\":8},{\"abcdefh\":9},{\"abcdefgh\":10},{\"abcdefgi\":11},{\"abcdefgh\":12},"
       "{\"abcdefghi\":13},{\"abcdefghj\":14},{\"abcdefgh\":15},{\"abcdefgh\":16},{\"abcdefgh\":17}]",
       {{"abc"},
        {"abd"},
        {"abcd"},
        {"abce"},
        {"abcd"},
        {"abcde"},
        {"abcdf"},
        {"abcdefg"},
        {"abcdefh"},
        {"abcdefgh"},
        {"abcdefgi"},
        {"abcdefgh"},
        {"abcdefghi"},
        {"abcdefghj"},
        {"abcdefgh"},
        {"abcdefgh"},
        {"abcdefgh"}}},
      {"[{\"abcd\":V},{\"abcd\":2},{\"abcd\":{}}]", {{"abcd"}, {"abcd"}, {"abcd"}}},
  };
  // Names of twelve to sixteen units read by turns the same way: each one, then one that differs in its last
  // unit, one unit shorter and one unit longer.
  {
    std::string json = "[";
    std::vector<std::vector<std::string>> keys;
    const std::string letters = "abcdefghijklmnopq";
    for (size_t n = 12; n <= 16; n++) {
      const std::string k = letters.substr(0, n);
      for (const std::string& other : {k, k.substr(0, n - 1) + "z", k.substr(0, n - 1), k + "z", k}) {
        json +=
            std::string(keys.empty() ? "" : ",") + "{\"" + other + "\":" + (keys.empty() ? "V" : "1") + "}";
        keys.push_back({other});
      }
    }
    cases.push_back({json + "]", keys});
  }
  // Twelve levels of one member (past the kept depths), then the same names at every level again.
  {
    std::string deep = "[";
    for (int round = 0; round < 2; round++) {
      deep += round ? "," : "";
      for (int level = 0; level < 12; level++) deep += "{\"l" + std::to_string(level) + "\":";
      deep += round ? "2" : "V";
      deep += std::string(12, '}');
    }
    cases.push_back({deep + "]", {{"l0"}, {"l0"}}});
  }
  // Forty members (past the kept ones), twice, the second time with every other name changed.
  {
    std::string once = "[{", again = "{";
    std::vector<std::string> first, second;
    for (int i = 0; i < 40; i++) {
      std::string k = "m" + std::to_string(i), other = i % 2 ? k + "x" : k;
      once += (i ? ",\"" : "\"") + k + "\":" + (i ? "1" : "V");
      again += (i ? ",\"" : "\"") + other + "\":1";
      first.push_back(k);
      second.push_back(other);
    }
    cases.push_back({once + "}," + again + "}]", {first, second}});
  }
  for (bool sixteen : {false, true}) {
    for (const Case& c : cases) {
      std::string json = c.json;
      json.replace(json.find('V'), 1, sixteen ? "\"\xE4\xB8\xAD\"" : "1");
      SCOPED_TRACE(json);
      korvex::String* source =
          core->newStringUTF8(reinterpret_cast<const uint8_t*>(json.data()), int32_t(json.size()));
      ASSERT_EQ(source->is8Bit(), !sixteen);
      Atom list = call(jsonClass(), "parse", {source->toAtom()});
      keep[2] = object(list);
      for (uint32_t i = 0; i < c.keys.size(); i++) {
        Atom element = object(list)->getUintProperty(i);
        // The keys as stores of those names in that order leave them (an index as "#" and its digits).
        korvex::ScriptObject* stored = object(parse("{}"));
        keep[3] = stored;
        for (const std::string& k : c.keys[i]) {
          if (k.size() > 1 && k[0] == '#')
            stored->setUintProperty(uint32_t(std::stoul(k.substr(1))), integer(1));
          else
            stored->setAtomProperty(name(k.c_str())->toAtom(), integer(1));
        }
        EXPECT_EQ(keysOf(element), keysOf(stored->toAtom())) << i;
        EXPECT_EQ(keysOf(element).size(), c.keys[i].size()) << i;
        for (int32_t k = object(element)->nextNameIndex(0); k > 0; k = object(element)->nextNameIndex(k)) {
          Atom key = object(element)->nextName(k);
          if (korvex::isString(key))
            EXPECT_EQ(reinterpret_cast<korvex::String*>(korvex::atomPointer(key)), name(text(key).c_str()));
        }
      }
    }
  }
  // A kept name followed by anything but a well-formed member is refused as before.
  for (const char* json :
       {"[{\"ab\":1},{\"ab", "[{\"ab\":1},{\"ab\"", "[{\"ab\":1},{ ", "[{\"ab\":1},{ \"ab",
        "[{\"ab\":1},{ \"ab\"", "[{\"ab\":1},{\"ab\"}]", "[{\"ab\":1},{\"ab\":}]", "[{\"ab\":1},{\"ab\"1}]",
        "[{\"ab\":1},{\"a\tb\":1}]", "[{\"ab\":1},{\"ab\\\":1}]", "[{\"a\\u0022b\":1},{\"a\"b\":1}]"})
    EXPECT_EQ(errorOf([&] { parse(json); }), kInvalidParseInput) << json;
}

// An object's members go in together (the first 32 of them, then one by one): its keys enumerate and its
// values read as stores in the text's order leave them, with colliding index keys, large indexes and
// repeated names among them.
TEST_F(JsonTest, ParsedObjectsAreTheObjectsOfStoresInTextOrder) {
  for (int n : {1, 2, 3, 7, 31, 32, 33, 70}) {
    std::string json = "{";
    korvex::ScriptObject* stored = object(parse("{}"));
    keep[2] = stored;
    for (int i = 0; i < n; i++) {
      std::string key = i % 3 == 0   ? std::to_string(i * 16)
                        : i % 7 == 0 ? "k0"
                        : i == 5     ? "268435456"
                        : i == 11    ? "4294967294"
                                     : "k" + std::to_string(i);
      json += (i ? ",\"" : "\"") + key + "\":" + std::to_string(i);
      uint32_t index = 0;
      korvex::String* name = core->internStringLatin1(key.c_str());
      if (name->parseArrayIndex(&index))
        stored->setUintProperty(index, integer(i));
      else
        stored->setAtomProperty(name->toAtom(), integer(i));
    }
    json += "}";
    Atom parsed = parse(json);
    keep[3] = object(parsed);
    EXPECT_EQ(keysOf(parsed), keysOf(stored->toAtom())) << n;
    EXPECT_EQ(this->json(parsed), this->json(stored->toAtom())) << n;
  }
}

// Members of the outer objects wait while the inner ones are read: five levels of 20 members before the
// next level, each level's table as the stores leave it.
TEST_F(JsonTest, NestedObjectsWaitingForTheirMembersAreReadWhole) {
  std::string json;
  std::vector<korvex::ScriptObject*> stored;
  for (int level = 0; level < 5; level++) {
    korvex::ScriptObject* o = object(parse("{}"));
    keep[2 + level] = o;
    stored.push_back(o);
    json += "{";
    for (int i = 0; i < 20; i++) {
      std::string key = i % 4 == 0 ? std::to_string(i * 8 + level) : "m" + std::to_string(i * 5 + level);
      json += "\"" + key + "\":\"v" + std::to_string(i) + "\",";
      uint32_t index = 0;
      korvex::String* name = core->internStringLatin1(key.c_str());
      Atom value = str(("v" + std::to_string(i)).c_str());
      if (name->parseArrayIndex(&index))
        o->setUintProperty(index, value);
      else
        o->setAtomProperty(name->toAtom(), value);
    }
    json += "\"next\":";
  }
  json += "null" + std::string(5, '}');
  for (int level = 4; level > 0; level--)
    stored[size_t(level - 1)]->setAtomProperty(name("next")->toAtom(), stored[size_t(level)]->toAtom());
  stored[4]->setAtomProperty(name("next")->toAtom(), korvex::kNullObjectAtom);
  Atom parsed = parse(json);
  keep[7] = object(parsed);
  EXPECT_EQ(this->json(parsed), this->json(stored[0]->toAtom()));
  Atom p = parsed;
  for (int level = 0; level < 5; level++, p = get(p, "next"))
    EXPECT_EQ(keysOf(p), keysOf(stored[size_t(level)]->toAtom())) << level;
}

TEST_F(JsonTest, DeepNestingIsTheStackOverflowError) {
  EXPECT_EQ(errorOf([&] { parse(std::string(200000, '[')); }), kStackOverflow);
  std::string deep(200000, '[');
  deep += std::string(200000, ']');
  EXPECT_EQ(errorOf([&] { parse(deep); }), kStackOverflow);
}

// Writing is stack-checked at every level too: Objects and Arrays nested 100000 deep (made one by one, as
// parsing them fails first), the inner ones of a type known to have no toJSON by the time they are written.
TEST_F(JsonTest, StringifyingDeepNestingIsTheStackOverflowError) {
  for (bool arraysOnly : {false, true}) {
    Atom inner = korvex::kNullObjectAtom;
    for (int level = 0; level < 100000; level++) {
      if (arraysOnly || level % 2) {
        korvex::ArrayObject* a = newArray();
        a->push(inner);
        inner = a->toAtom();
      } else {
        Atom o =
            korvex::ScriptObject::create(toplevel->objectVTable(), toplevel->objectClass()->prototypePtr())
                ->toAtom();
        set(o, "a", inner);
        inner = o;
      }
      keep[2] = object(inner);
    }
    EXPECT_EQ(errorOf([&] { stringify(inner); }), kStackOverflow) << arraysOnly;
  }
  keep[2] = nullptr;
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
  // A namespace writes nothing either, also after others (once its kind is known to have no toJSON).
  Atom ns = as3()->toAtom();
  EXPECT_EQ(json(ns), "<null>");
  a->push(ns);
  a->push(ns);
  a->push(str("s"));
  a->push(ns);
  EXPECT_EQ(json(a->toAtom()), "[null,null,1,null,null,\"s\",null]");
  Atom o = parse("{}");
  keep[3] = object(o);
  for (const char* key : {"a", "b", "c"}) set(o, key, ns);
  EXPECT_EQ(json(o), "{}");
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
      {num(4294967296.0), "4294967296"},
      {num(-2147483649.0), "-2147483649"},
      {num(9007199254740991.0), "9007199254740991"},
      {num(-9007199254740992.0), "-9007199254740992"},
      {num(1e20), "100000000000000000000"},
      {num(-0.0), "0"},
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

// Runs between the units that need escaping, with one such unit at every offset of a longer string, in
// 8-bit and 16-bit strings: each is escaped or mended in its place and nothing else changes.
TEST_F(JsonTest, StringifyEscapesAUnitAtAnyOffset) {
  const std::u16string specials[] = {u"\"",     u"\\",     u"\n",           u"\x1f", u"\x01",
                                     u"\xD800", u"\xDC00", u"\xD83D\xDE00", u"\xFF", u"\x4E2D"};
  auto escaped = [](const std::u16string& unit) -> std::u16string {
    if (unit == u"\"") return u"\\\"";
    if (unit == u"\\") return u"\\\\";
    if (unit == u"\n") return u"\\n";
    if (unit == u"\x1f") return u"\\u001f";
    if (unit == u"\x01") return u"\\u0001";
    if (unit == u"\xD800" || unit == u"\xDC00") return u"\xFFFD";
    return unit;
  };
  for (const std::u16string& special : specials) {
    for (bool wide : {false, true}) {
      // An 8-bit string cannot hold the wide units.
      if (!wide && special[0] > 0xFF) continue;
      for (size_t at = 0; at < 40; at++) {
        std::u16string value = std::u16string(at, u'a') + special + std::u16string(40 - at, u'b');
        if (wide) value += u"\x4E2D";
        korvex::String* s = wide ? core->newStringUTF16(value.data(), int32_t(value.size()))
                                 : core->newStringLatin1(std::string(value.begin(), value.end()).c_str());
        ASSERT_EQ(s->is8Bit(), !wide);
        std::u16string expected = u"\"" + std::u16string(at, u'a') + escaped(special) +
                                  std::u16string(40 - at, u'b') + (wide ? u"\x4E2D" : u"") + u"\"";
        Atom r = stringify(s->toAtom());
        EXPECT_EQ(unitsOf(r), expected) << "offset " << at << " wide " << wide;
        // The text is made as narrow as its units allow.
        char16_t widest = *std::max_element(expected.begin(), expected.end());
        korvex::String* t = core->atomToString(r);
        EXPECT_EQ(t->is8Bit(), widest < 0x100) << "offset " << at << " wide " << wide;
        EXPECT_EQ(t->is8Bit() && t->isSevenBit(), widest < 0x80) << "offset " << at << " wide " << wide;
      }
    }
  }
}

// A key is written as its string value is, then ":" (and a space with a gap): names with escapes, lone
// surrogates and lengths around what a kept key part holds, more names than there are slots, index keys,
// each object written twice in one call (the second time from the kept parts).
TEST_F(JsonTest, KeysAreWrittenAsTheirStringsWithAColon) {
  std::vector<std::u16string> names;
  for (const char16_t* special : {u"", u"\"", u"\n", u"\x1f", u"\xD800", u"\xD83D\xDE00", u"\x4E2D"})
    for (size_t length : {1, 10, 54, 55, 56, 57, 58, 59, 60, 61, 80})
      names.push_back(std::u16string(length / 2, u'k') + special + std::u16string(length - length / 2, u'y'));
  for (int i = 0; i < 60; i++)
    names.push_back(u"n" + std::u16string(size_t(i % 7), u'x') + char16_t(u'0' + i % 10));
  for (const char16_t* gap : {u"", u"  "}) {
    SCOPED_TRACE(gap[0] ? "gap" : "no gap");
    korvex::ScriptObject* o = object(parse("{}"));
    keep[2] = o;
    std::u16string inner;
    std::u16string colon = gap[0] ? u": " : u":";
    std::u16string indent = gap[0] ? u"\n" + std::u16string(gap) + gap : u"";
    std::vector<std::u16string> parts;
    for (size_t i = 0; i < names.size(); i++) {
      korvex::String* key =
          core->internString(core->newStringUTF16(names[i].data(), int32_t(names[i].size())));
      o->setAtomProperty(key->toAtom(), integer(int32_t(i)));
    }
    for (uint32_t index : {0u, 7u, 268435455u}) o->setUintProperty(index, integer(int32_t(index)));
    for (int32_t n = o->nextNameIndex(0); n > 0; n = o->nextNameIndex(n)) {
      Atom name = o->nextName(n);
      std::u16string keyText =
          korvex::isInteger(name) ? u"\"" + unitsOf(name) + u"\"" : unitsOf(stringify(name));
      parts.push_back(indent + keyText + colon + unitsOf(o->nextValue(n)));
    }
    std::u16string object = u"{";
    for (size_t i = 0; i < parts.size(); i++) object += (i ? u"," : u"") + parts[i];
    object += (gap[0] ? u"\n" + std::u16string(gap) : u"") + u"}";
    korvex::ArrayObject* twice = newArray();
    keep[3] = twice;
    twice->push(o->toAtom());
    twice->push(o->toAtom());
    std::u16string open = gap[0] ? u"\n" + std::u16string(gap) : u"";
    std::u16string expected = u"[" + open + object + u"," + open + object + (gap[0] ? u"\n" : u"") + u"]";
    EXPECT_EQ(unitsOf(stringify(twice->toAtom(), korvex::kNullObjectAtom,
                                gap[0] ? str("  ") : korvex::kNullObjectAtom)),
              expected);
  }
}

// The reader's scan over a string, with the unit that stops it at every offset of a longer string, in 8-bit
// and 16-bit texts: what stringify writes reads back as the value (lone surrogates mended), a raw control
// character or a text that ends inside the string is refused.
TEST_F(JsonTest, ParseReadsAStringWhateverOffsetItsEscapesAreAt) {
  auto make = [&](const std::u16string& units, bool wide) {
    return wide ? core->newStringUTF16(units.data(), int32_t(units.size()))
                : core->newStringLatin1(std::string(units.begin(), units.end()).c_str());
  };
  const std::u16string specials[] = {u"\"",     u"\\",           u"\n",   u"\x1f",
                                     u"\xD800", u"\xD83D\xDE00", u"\xFF", u"\x4E2D"};
  for (bool wide : {false, true}) {
    for (const std::u16string& special : specials) {
      if (!wide && special[0] > 0xFF) continue;
      for (size_t at = 0; at < 40; at++) {
        std::u16string value = std::u16string(at, u'a') + special + std::u16string(40 - at, u'b');
        if (wide) value += u"\x4E2D";
        Atom written = stringify(make(value, wide)->toAtom());
        keep[2] = reinterpret_cast<void*>(korvex::atomPointer(written));
        std::u16string expected = value;
        if (special == u"\xD800") expected[at] = 0xFFFD;
        EXPECT_EQ(unitsOf(call(jsonClass(), "parse", {written})), expected)
            << "offset " << at << " wide " << wide;
      }
    }
    for (size_t at = 0; at < 40; at++) {
      std::u16string body = u"\"" + std::u16string(at, u'a');
      if (wide) body += u"\x4E2D";
      for (const std::u16string& text : {body + u"\x01\"", body + u"\t\"", body, body + u"\\"}) {
        korvex::String* s = make(text, wide);
        EXPECT_EQ(errorOf([&] { call(jsonClass(), "parse", {s->toAtom()}); }), kInvalidParseInput)
            << "offset " << at << " wide " << wide;
      }
    }
  }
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
  // Deeper levels, and a level after a deeper one has closed.
  EXPECT_EQ(json(parse("[[[1]],{\"b\":[]},2]"), korvex::kNullObjectAtom, str("\t")),
            "[\n\t[\n\t\t[\n\t\t\t1\n\t\t]\n\t],\n\t{\n\t\t\"b\": []\n\t},\n\t2\n]");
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

// A toJSON that a toJSON method puts on a prototype while the text is being written is found for every
// later value of that type, and not for the values written before it.
TEST_F(JsonTest, AToJSONDefinedWhileWritingIsFoundForLaterValues) {
  Atom stringPrototype = get(cls(ids::kClass_String)->toAtom(), "prototype");
  Atom objectPrototype = get(cls(ids::kClass_Object)->toAtom(), "prototype");
  std::function<Atom(int32_t, Atom*)> toStr = [&](int32_t, Atom*) { return str("S"); };
  std::function<Atom(int32_t, Atom*)> toObj = [&](int32_t, Atom*) { return str("O"); };
  Atom strFunction = function(&toStr);
  Atom objFunction = function(&toObj);
  keep[2] = object(strFunction);
  keep[3] = object(objFunction);
  std::function<Atom(int32_t, Atom*)> defineOnString = [&](int32_t, Atom*) {
    set(stringPrototype, "toJSON", strFunction);
    return str("first");
  };
  std::function<Atom(int32_t, Atom*)> defineOnObject = [&](int32_t, Atom*) {
    set(objectPrototype, "toJSON", objFunction);
    return integer(2);
  };
  Atom v = parse("[\"s\",{},1,{},\"s\",{},1,[]]");
  keep[4] = object(v);
  set(object(v)->getUintProperty(1), "toJSON", function(&defineOnString));
  set(object(v)->getUintProperty(3), "toJSON", function(&defineOnObject));
  // The array itself was looked up before either toJSON existed; the numbers see Object's prototype too.
  EXPECT_EQ(json(v), "[\"s\",\"first\",1,2,\"S\",\"O\",\"O\",\"O\"]");
}

// What a replacer or a member's toJSON changes while the text is being written is what later values see:
// a toJSON put on a prototype, and the later members of the object being written (changed or deleted).
TEST_F(JsonTest, WhatScriptChangesWhileWritingIsSeenByLaterValues) {
  Atom numberPrototype = get(cls(ids::kClass_Number)->toAtom(), "prototype");
  std::function<Atom(int32_t, Atom*)> toNumber = [&](int32_t, Atom*) { return str("N"); };
  Atom numberFunction = function(&toNumber);
  keep[2] = object(numberFunction);
  int calls = 0;
  std::function<Atom(int32_t, Atom*)> replacer = [&](int32_t, Atom* argv) {
    if (++calls == 2) set(numberPrototype, "toJSON", numberFunction);
    return argv[2];
  };
  Atom v = parse("[1,2,3]");
  keep[3] = object(v);
  EXPECT_EQ(json(v, function(&replacer)), "[1,\"N\",\"N\"]");
  object(numberPrototype)->deleteAtomProperty(name("toJSON")->toAtom());
  EXPECT_EQ(json(v), "[1,2,3]");

  // The first member's toJSON changes the second and deletes the third.
  Atom o = parse("{\"a\":{},\"b\":{},\"c\":{},\"d\":{}}");
  keep[4] = object(o);
  std::vector<std::string> keys = keysOf(o);
  ASSERT_EQ(keys.size(), 4u);
  std::function<Atom(int32_t, Atom*)> change = [&](int32_t, Atom*) {
    set(o, keys[1].c_str(), integer(5));
    object(o)->deleteAtomProperty(name(keys[2].c_str())->toAtom());
    return str("A");
  };
  set(get(o, keys[0].c_str()), "toJSON", function(&change));
  EXPECT_EQ(json(o), "{\"" + keys[0] + "\":\"A\",\"" + keys[1] + "\":5,\"" + keys[3] + "\":{}}");
}

// A prototype chain through an object that is not a plain Object (it may run script to answer) is searched
// again for every value: what it answered once is not kept.
TEST_F(JsonTest, AChainThroughAnObjectThatMayRunScriptIsSearchedForEveryValue) {
  struct Asking : korvex::ScriptObject {
    using ScriptObject::ScriptObject;
    bool hasMultinameProperty(const korvex::Multiname* name) override {
      asked++;
      return ScriptObject::hasMultinameProperty(name);
    }
    int asked = 0;
  };
  korvex::ClassClosure* fn = cls(ids::kClass_Function);
  auto* asking = korvex::ScriptObject::createOf<Asking>(fn->ivtable(), fn->prototypePtr());
  keep[2] = asking;
  Atom v = parse("[{\"x\":1},{},{}]");
  keep[3] = object(v);
  for (uint32_t i = 0; i < 3; i++) object(object(v)->getUintProperty(i))->setDelegate(asking);
  EXPECT_EQ(json(v), "[{\"x\":1},{},{}]");
  EXPECT_EQ(asking->asked, 3);
}

// Objects and arrays written after others of their type and prototype without a toJSON still have theirs
// found: in their own table (a function or not), through another prototype, one or two levels up; as
// elements of an array and as members of an object (the member named, when there is one).
TEST_F(JsonTest, ATypeWrittenWithoutToJSONStillFindsItWhereAnObjectHasIt) {
  std::function<Atom(int32_t, Atom*)> body = [&](int32_t, Atom*) { return str("T"); };
  Atom toJSON = function(&body);
  keep[2] = object(toJSON);
  enum Setup { kOwn, kOwnNumber, kPrototype, kPrototypeOfPrototype };
  struct Case {
    const char* text;
    uint32_t index;
    Setup setup;
    const char* expected;
    const char* member = nullptr;
  } cases[] = {
      {"[{},{},{}]", 2, kOwn, "[{},{},\"T\"]"},
      {"[[],[],[]]", 2, kOwn, "[[],[],\"T\"]"},
      {"[{},[],{},[]]", 3, kOwn, "[{},[],{},\"T\"]"},
      {"[[],{},[],{}]", 3, kOwn, "[[],{},[],\"T\"]"},
      {"[{\"a\":{}},{\"a\":{}},{}]", 2, kOwn, "[{\"a\":{}},{\"a\":{}},\"T\"]"},
      {"[{},{},{}]", 2, kOwnNumber, "[{},{},{\"toJSON\":5}]"},
      {"[{},{},{}]", 2, kPrototype, "[{},{},\"T\"]"},
      {"[[],[],[]]", 2, kPrototype, "[[],[],\"T\"]"},
      {"[{},{},{}]", 2, kPrototypeOfPrototype, "[{},{},\"T\"]"},
      {"[{},{},{},{}]", 1, kPrototypeOfPrototype, "[{},\"T\",{},{}]"},
      {"[{\"a\":{}},{\"a\":{}},{\"a\":{}}]", 2, kOwn, "[{\"a\":{}},{\"a\":{}},{\"a\":\"T\"}]", "a"},
      {"[{\"a\":[]},{\"a\":[]},{\"a\":[]}]", 2, kOwn, "[{\"a\":[]},{\"a\":[]},{\"a\":\"T\"}]", "a"},
      {"[{\"a\":{}},{\"a\":{}},{\"a\":{}}]", 1, kPrototype, "[{\"a\":{}},{\"a\":\"T\"},{\"a\":{}}]", "a"},
      {"[{\"a\":[]},{\"a\":[]},{\"a\":[]}]", 2, kPrototypeOfPrototype,
       "[{\"a\":[]},{\"a\":[]},{\"a\":\"T\"}]", "a"},
  };
  for (const Case& c : cases) {
    Atom v = parse(c.text);
    keep[3] = object(v);
    Atom target = object(v)->getUintProperty(c.index);
    if (c.member) target = get(target, c.member);
    Atom holder = parse("{}");
    keep[4] = object(holder);
    switch (c.setup) {
      case kOwn:
        set(target, "toJSON", toJSON);
        break;
      case kOwnNumber:
        set(target, "toJSON", integer(5));
        break;
      case kPrototype:
        set(holder, "toJSON", toJSON);
        object(target)->setDelegate(object(holder));
        break;
      case kPrototypeOfPrototype: {
        Atom outer = parse("{}");
        keep[5] = object(outer);
        set(outer, "toJSON", toJSON);
        object(holder)->setDelegate(object(outer));
        object(target)->setDelegate(object(holder));
        break;
      }
    }
    EXPECT_EQ(json(v), c.expected) << c.text << " " << c.setup;
  }
}

// The set of objects being written is searched directly near the root and through a table deeper down:
// a cycle back to either part is found, and the same object on two branches is none.
TEST_F(JsonTest, CyclesAreFoundAtEveryDepth) {
  korvex::ArrayObject* root = newArray();
  keep[2] = root;
  std::vector<korvex::ArrayObject*> chain{root};
  for (int i = 1; i < 100; i++) {
    korvex::ArrayObject* next = newArray();
    chain.back()->push(next->toAtom());
    chain.push_back(next);
  }
  for (int target : {0, 10, 31, 32, 33, 60, 99}) {
    chain.back()->push(chain[size_t(target)]->toAtom());
    EXPECT_EQ(errorOf([&] { stringify(root->toAtom()); }), kCyclicStructure) << target;
    chain.back()->setLengthProperty(0);
  }
  // The same array twice on one level deep down: it leaves the set after each time.
  korvex::ArrayObject* twice = newArray();
  keep[3] = twice;
  twice->push(newArray()->toAtom());
  chain[60]->push(twice->toAtom());
  chain[60]->push(twice->toAtom());
  std::string below = std::string(39, '[') + std::string(39, ']');
  EXPECT_EQ(json(root->toAtom()), std::string(61, '[') + below + ",[[]],[[]]" + std::string(61, ']'));
}

// The writer's walk over a plain Object's table against the table's own enumeration, on twin tables: the
// same entries in the same order and the same enumeration cache afterwards (no cache reads as one at its
// start), for tables with and without a cache, walks stopped part way or left by an exception, and visits
// that change the table or enumerate it (each after giving the table its cache, as the writer does before
// anything that may run script).
TEST_F(JsonTest, TheTableWalkVisitsWhatEnumerationVisitsAndLeavesItsCache) {
  using korvex::InlineHashtable;
  struct Seen {
    std::vector<std::pair<Atom, Atom>> entries;
    uint64_t index = 0, position = 0;
    bool operator==(const Seen& o) const {
      return entries == o.entries && index == o.index && position == o.position;
    }
  };
  using Change = std::function<void(InlineHashtable&, size_t)>;
  auto cacheOf = [](InlineHashtable& t, Seen seen) {
    if (t.flags() & InlineHashtable::kHasIterCache) {
      seen.index = t.entries()[t.words()];
      seen.position = t.entries()[t.words() + 1];
    }
    return seen;
  };
  struct Thrown {};
  // Visits stop after stopAfter entries (0: never), throw after throwAfter, change the table after each.
  auto walk = [&](InlineHashtable& t, bool reference, const Change& change, size_t stopAfter,
                  size_t throwAfter) {
    Seen seen;
    auto run = [&] {
      InlineHashtable::Walk w(&t, true);
      auto visit = [&](Atom k, Atom v) {
        seen.entries.push_back({k, v});
        if (seen.entries.size() == stopAfter) return false;
        if (change) {
          if (!reference) w.cache();
          change(t, seen.entries.size());
        }
        // Left by an exception: the walk gives the table its cache on the way out.
        if (seen.entries.size() == throwAfter) throw Thrown{};
        return true;
      };
      if (reference)
        t.enumerate(visit);
      else
        w.run(visit);
    };
    try {
      run();
    } catch (const Thrown&) {
    }
    return seen;
  };
  std::vector<Atom> keys;
  korvex::ArrayObject* names = newArray();
  keep[2] = names;
  for (int i = 0; i < 150; i++) {
    keys.push_back(name(("k" + std::to_string(i)).c_str())->toAtom());
    names->push(keys.back());
    keys.push_back(integer((i * 37) % 211));
  }
  struct Case {
    const char* what;
    Change change;
  } cases[] = {
      {"changes nothing", nullptr},
      {"removes entries around the one visited",
       [&](InlineHashtable& t, size_t n) {
         if (n == 2)
           for (size_t i = 0; i < 20; i += 3) t.remove(keys[i]);
       }},
      {"adds entries until the table grows",
       [&](InlineHashtable& t, size_t n) {
         if (n == 3)
           for (size_t i = 40; i < 140; i++) t.add(keys[i], integer(int32_t(i)));
       }},
      {"enumerates itself to the end",
       [](InlineHashtable& t, size_t n) {
         if (n == 2)
           for (int32_t i = t.next(0); i; i = t.next(i)) {
           }
       }},
      {"enumerates itself part way",
       [](InlineHashtable& t, size_t n) {
         if (n == 1) t.next(t.next(t.next(0)));
       }},
      {"removes entries, then starts an enumeration",
       [&](InlineHashtable& t, size_t n) {
         if (n != 3) return;
         for (size_t i = 0; i < 20; i++) t.remove(keys[i]);
         t.next(0);
       }},
  };
  for (const Case& c : cases) {
    for (size_t n : {1, 6, 30, 90}) {
      for (bool cachedFirst : {false, true}) {
        for (size_t stopAfter : {size_t{0}, size_t{1}, size_t{4}}) {
          for (size_t throwAfter : {size_t{0}, size_t{2}}) {
            SCOPED_TRACE(::testing::Message() << c.what << " n " << n << " cached " << cachedFirst << " stop "
                                              << stopAfter << " throw " << throwAfter);
            std::string text = "{";
            for (size_t i = 0; i < n; i++)
              text += (i ? ",\"" : "\"") + this->text(keys[i]) + "\":" + std::to_string(i);
            text += "}";
            korvex::ScriptObject* a = object(parse(text));
            keep[3] = a;
            korvex::ScriptObject* b = object(parse(text));
            keep[4] = b;
            InlineHashtable& ta = *a->existingTable();
            InlineHashtable& tb = *b->existingTable();
            if (cachedFirst) {
              // Each with a cache left part way through an enumeration.
              ta.next(ta.next(0));
              tb.next(tb.next(0));
            }
            Seen expected = cacheOf(ta, walk(ta, true, c.change, stopAfter, throwAfter));
            Seen got = cacheOf(tb, walk(tb, false, c.change, stopAfter, throwAfter));
            EXPECT_EQ(got.entries, expected.entries);
            EXPECT_EQ(got.index, expected.index);
            EXPECT_EQ(got.position, expected.position);
          }
        }
      }
    }
  }
}

// The same through stringify on a table that has never been enumerated: what a member's toJSON changes
// (a member changed, one deleted, enough added to grow the table) is what the walk goes on through, as an
// enumeration from the same step goes on.
TEST_F(JsonTest, AToJSONChangingAnObjectNeverEnumeratedIsSeenByItsLaterMembers) {
  const char* text = "{\"a\":{},\"b\":{},\"c\":{},\"d\":{},\"e\":{}}";
  Atom twin = parse(text);
  keep[2] = object(twin);
  std::vector<std::string> keys = keysOf(twin);
  ASSERT_EQ(keys.size(), 5u);
  Atom o = parse(text);
  keep[3] = object(o);
  std::function<Atom(int32_t, Atom*)> change = [&](int32_t, Atom*) {
    set(o, keys[1].c_str(), integer(5));
    object(o)->deleteAtomProperty(name(keys[2].c_str())->toAtom());
    for (int i = 0; i < 12; i++) set(o, ("n" + std::to_string(i)).c_str(), integer(i));
    return str("A");
  };
  set(get(o, keys[0].c_str()), "toJSON", function(&change));
  std::string written;
  int32_t err = errorOf([&] { written = json(o); });
  EXPECT_EQ(err, -1);
  // What the walk saw after the change is what an enumeration from the same step sees: the twin, changed
  // the same way after its first member with the cache where a for-in at that member would have it.
  korvex::InlineHashtable& t = *object(twin)->existingTable();
  std::string expected = "{\"" + keys[0] + "\":\"A\"";
  int32_t first = t.next(0);
  set(twin, keys[1].c_str(), integer(5));
  object(twin)->deleteAtomProperty(name(keys[2].c_str())->toAtom());
  for (int i = 0; i < 12; i++) set(twin, ("n" + std::to_string(i)).c_str(), integer(i));
  for (int32_t i = t.next(first); i; i = t.next(i)) {
    Atom k = t.keyAt(i);
    Atom v = t.valueAt(i);
    // The first member is visited again after the table grew, and its toJSON (which changes nothing now)
    // answers again.
    std::string value = this->text(k) == keys[0] ? "\"A\"" : korvex::isInteger(v) ? this->text(v) : "{}";
    expected += ",\"" + this->text(k) + "\":" + value;
  }
  EXPECT_EQ(written, expected + "}");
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

// Output past the output chain's nodes, into its tail, made 16-bit (the tail's pages handed to the result)
// or 8-bit: every unit in order.
TEST_F(JsonTest, OutputThroughTheChainsTailIsIntact) {
  for (char16_t wideUnit : {u'\x4E2D', u'\xE9', u'e'}) {
    SCOPED_TRACE(int(wideUnit));
    korvex::ArrayObject* a = newArray();
    keep[2] = a;
    std::u16string expected = u"[";
    for (int i = 0; i < 10000; i++) {
      std::string digits = std::to_string(i * 7919);
      std::u16string s = std::u16string(1, wideUnit) + std::u16string(digits.begin(), digits.end());
      if (i % 1000 == 999) s += u"\t";
      a->push(core->newStringUTF16(s.data(), int32_t(s.size()))->toAtom());
      if (i % 1000 == 999) s.replace(s.size() - 1, 1, u"\\t");
      expected += (i ? u",\"" : u"\"") + s + u"\"";
    }
    expected += u"]";
    Atom written = stringify(a->toAtom());
    keep[3] = reinterpret_cast<void*>(korvex::atomPointer(written));
    ASSERT_GT(expected.size(), size_t{100000});
    EXPECT_EQ(unitsOf(written), expected);
    keep[3] = nullptr;
  }
}

}  // namespace
}  // namespace scripts_core::testing
