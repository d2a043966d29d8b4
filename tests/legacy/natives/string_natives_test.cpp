// String (class 251) on the real player: each method on the text of `this`, in the rules of the content
// versions that differ (split, charCodeAt and fromCharCode before version 6), the arguments converted once
// and in order, the case mapping, and the constructor on plain objects and on shared-object data.
#include "legacy/object/owner_links.h"
#include "tests/legacy/natives/natives_world.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

using StringNatives = NativesWorld;

enum : uint64_t {
  kValueOf = 1,
  kToString = 2,
  kToUpperCase = 3,
  kToLowerCase = 4,
  kCharAt = 5,
  kCharCodeAt = 6,
  kConcat = 7,
  kIndexOf = 8,
  kLastIndexOf = 9,
  kSlice = 10,
  kSubstring = 11,
  kSplit = 12,
  kSubstr = 13,
  kFromCharCode = 14,
};

struct Case {
  const char* label;
  const char* self;
  uint64_t method;
  std::vector<ScriptAtom> args;
  std::string expected;  // the result's text; an array's elements joined by "|" after their count
};

void expectCases(LegacyPlayer& w, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // A text's method runs on its String wrapper, as content's call on a text makes it.
    const ScriptAtom self = NativesWorld::construct("String", {NativesWorld::str(c.self)});
    const ScriptAtom result = NativesWorld::native(251, c.method, self, c.args);
    ScriptObject* a = atomObject(result);
    const std::string got = a && a->kind == kObjectArray
                                ? std::to_string(a->getLength()) + ":" + NativesWorld::elements(result)
                                : NativesWorld::text(result);
    EXPECT_EQ(got, c.expected) << c.label << " (version " << w.player()->contentVersion() << ")";
  }
}

TEST_F(StringNatives, MethodsOnTheTextOfThis) {
  LegacyPlayer& w = w8();
  w.run([&] {
    const ScriptAtom n1 = intAtom(1), n2 = intAtom(2), n3 = intAtom(3), n5 = intAtom(5);
    expectCases(
        w, {
               {"split a,b, on ,", "a,b,", kSplit, {str(",")}, "3:a|b|"},
               {"split with limit 1", "a,b,c", kSplit, {str(","), n1}, "1:a"},
               {"split on --", "a--b--", kSplit, {str("--")}, "3:a|b|"},
               {"split without separator", "a,b", kSplit, {}, "1:a,b"},
               {"split on undefined", "a,b", kSplit, {kUndefinedValue}, "1:a,b"},
               {"split on empty", "abc", kSplit, {str("")}, "3:a|b|c"},
               {"split of empty on empty", "", kSplit, {str("")}, "0:"},
               {"split of empty", "", kSplit, {str(",")}, "1:"},
               {"charAt(-1)", "abc", kCharAt, {intAtom(-1)}, ""},
               {"charAt(1)", "abc", kCharAt, {n1}, "b"},
               {"charAt()", "abc", kCharAt, {}, "a"},
               {"charCodeAt(10)", "abc", kCharCodeAt, {intAtom(10)}, "NaN"},
               {"charCodeAt(1)", "abc", kCharCodeAt, {n1}, "98"},
               {"charCodeAt(0) of empty", "", kCharCodeAt, {intAtom(0)}, "NaN"},
               {"indexOf", "abcabc", kIndexOf, {str("bc")}, "1"},
               {"indexOf from 2", "abcabc", kIndexOf, {str("bc"), n2}, "4"},
               {"indexOf missing", "abcabc", kIndexOf, {str("x")}, "-1"},
               {"indexOf empty", "abc", kIndexOf, {str("")}, "0"},
               {"lastIndexOf from the end", "abcabc", kLastIndexOf, {str("bc")}, "4"},
               {"lastIndexOf from 3", "abcabc", kLastIndexOf, {str("bc"), n3}, "1"},
               {"lastIndexOf undefined start", "abcabc", kLastIndexOf, {str("bc"), kUndefinedValue}, "4"},
               {"substring(5, 2)", "0123456", kSubstring, {n5, n2}, "234"},
               {"substring(2, 5)", "0123456", kSubstring, {n2, n5}, "234"},
               {"substring(9)", "0123456", kSubstring, {intAtom(9)}, ""},
               {"substring(-2, 2)", "0123456", kSubstring, {intAtom(-2), n2}, "01"},
               {"slice(5, 2)", "0123456", kSlice, {n5, n2}, ""},
               {"slice(-3)", "0123456", kSlice, {intAtom(-3)}, "456"},
               {"slice(1, -1)", "0123456", kSlice, {n1, intAtom(-1)}, "12345"},
               {"substr(-3)", "0123456", kSubstr, {intAtom(-3)}, "456"},
               {"substr(1, 2)", "0123456", kSubstr, {n1, n2}, "12"},
               {"concat", "ab", kConcat, {n1, str("c"), kTrueValue}, "ab1ctrue"},
               {"valueOf", "abc", kValueOf, {}, "abc"},
               {"toString", "abc", kToString, {}, "abc"},
               {"fromCharCode(72, 105)", "", kFromCharCode, {intAtom(72), intAtom(105)}, "Hi"},
               {"a code 0 ends the text", "", kFromCharCode, {intAtom(72), intAtom(0), intAtom(105)}, "H"},
               {"fromCharCode(0x263A)", "", kFromCharCode, {intAtom(0x263A)}, "\xE2\x98\xBA"},
               {"toUpperCase", "ab\xC3\xA9z", kToUpperCase, {}, "AB\xC3\x89Z"},
               {"toLowerCase", "AB\xC3\x89Z", kToLowerCase, {}, "ab\xC3\xA9z"},
           });
    EXPECT_EQ(native(251, kToString, objectAtom(object()), {}), kUndefinedValue) << "toString of no String";
    EXPECT_EQ(text(native(251, kValueOf, objectAtom(object()), {})), "[type Object]")
        << "valueOf of any text";
    EXPECT_EQ(text(method(str("abc"), "toUpperCase", {})), "ABC")
        << "a text's method through String.prototype";
    EXPECT_EQ(text(native(251, kFromCharCode, objectAtom(w.globalObjectNamed("String")),
                          {intAtom(79), intAtom(75)})),
              "OK");
    EXPECT_EQ(text(method(objectAtom(w.globalObjectNamed("String")), "fromCharCode", {intAtom(79)})), "O");
  });
}

TEST_F(StringNatives, OlderContentSplitsAndCountsByItsOwnRules) {
  for (int32_t version : {5, 6}) {
    LegacyPlayer& w = at(version);
    w.run([&] {
      const bool old = version < 6;
      expectCases(
          w, {
                 {"split on a two-unit separator", "a--b", kSplit, {str("--")}, old ? "1:a--b" : "2:a|b"},
                 {"split on one unit", "a-b", kSplit, {str("-")}, "2:a|b"},
                 {"split on empty", "ab", kSplit, {str("")}, old ? "1:ab" : "2:a|b"},
                 {"charCodeAt(0) of empty", "", kCharCodeAt, {intAtom(0)}, old ? "0" : "NaN"},
                 {"fromCharCode(72, 105)", "", kFromCharCode, {intAtom(72), intAtom(105)}, "Hi"},
                 {"fromCharCode(0x4142)", "", kFromCharCode, {intAtom(0x4142)}, old ? "AB" : "\xE4\x85\x82"},
             });
    });
  }
}

TEST_F(StringNatives, ObjectArgumentsAreConvertedOnceInOrder) {
  LegacyPlayer& w = w8();
  const ScriptAtom first = w.recorder("first", intAtom(1));
  const ScriptAtom second = w.recorder("second", intAtom(4));
  w.run([&] {
    ScriptObject* a = object();
    a->setSlot(w.name16("valueOf"), first, 0);
    ScriptObject* b = object();
    b->setSlot(w.name16("valueOf"), second, 0);
    const ScriptAtom digits = construct("String", {str("012345")});
    EXPECT_EQ(text(native(251, kSlice, digits, {objectAtom(a), objectAtom(b)})), "123");
    // The first argument becomes its text ("toString"), the second its number ("valueOf").
    ScriptObject* s = object();
    s->setSlot(w.name16("toString"), w.native(101, 4), 0);
    const ScriptAtom haystack = construct("String", {str("x[object Object][object Object]")});
    EXPECT_EQ(text(native(251, kIndexOf, haystack, {objectAtom(s), objectAtom(b)})), "16");
  });
  std::vector<std::string> calls;
  for (const std::string& line : w.log) calls.push_back(line.substr(0, line.find(' ')));
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "second"}));
}

TEST_F(StringNatives, TheConstructorMakesStringObjectsOfPlainOnes) {
  LegacyPlayer& w = w8();
  w.run([&] {
    LegacyBridge& b = w.bridge();
    EXPECT_EQ(text(native(251, 0, kUndefinedValue, {intAtom(12)})), "12") << "String(12)";
    EXPECT_EQ(text(native(251, 0, kUndefinedValue, {})), "") << "String()";
    ScriptObject* s = atomObject(construct("String", {str("abc")}));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, kObjectString);
    PropertyEntry* length = s->findOwn(b.name(kBnLength), true);
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->plainValue(), intAtom(3));
    EXPECT_EQ(length->attributes() & 7u, uint32_t{kPropDontEnum | kPropDontDelete});
    EXPECT_EQ(text(objectAtom(s)), "abc") << "the player's conversion reads the text";

    // The constructor called on shared-object data (the data object, or an object linked below it).
    ScriptObject* data = object();
    data->kind = kObjectSharedObjectDataKind;
    ScriptObject* child = object();
    data->setSlot(w.name16("child"), objectAtom(child), 0);
    linkOwner(data, child);
    ASSERT_TRUE(hasOwners(child));
    const ScriptAtom constructor = w.native(251, 0, true);
    for (ScriptObject* target : {data, child}) {
      const size_t depth = b.actionStack().depth();
      b.actionStack().push(str("abc"));
      b.callFunction(target, nullptr, kUndefinedValue, 1, true, atomObject(constructor), kCallPlain);
      b.actionStack().truncate(depth);
      EXPECT_NE(target->kind, kObjectString);
      EXPECT_EQ(target->findOwn(b.name(kBnLength), true), nullptr) << "shared-object data keeps its shape";
    }
  });
}

}  // namespace
}  // namespace tarro::testing
