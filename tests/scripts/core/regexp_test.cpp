// RegExp as scripts see it: construction from texts and from another expression, the flag letters and
// their getters, lastIndex, exec results (index, input, groups, named groups), test, calling an
// expression, refused patterns and the match budget.
#include <string>
#include <vector>

#include "tests/scripts/core/builtin_world.h"
#include "vm/lib/regexp_object.h"

namespace scripts_core::testing {
namespace {

class RegExpTest : public BuiltinWorld {
 protected:
  Atom regexpClass() { return cls(ids::kClass_RegExp)->toAtom(); }
  Atom make(std::initializer_list<Atom> args, int slot = 2) {
    Atom re = construct(regexpClass(), args);
    keep[slot] = object(re);
    return re;
  }
  Atom exec(Atom re, Atom subject) {
    Atom r = call(re, "exec", {subject}, as3());
    keep[6] = korvex::isObject(r) ? object(r) : nullptr;
    return r;
  }
  bool flag(Atom re, const char* getter) { return get(re, getter) == korvex::kTrueAtom; }
  int32_t lastIndex(Atom re) { return korvex::AvmCore::toInt32(get(re, "lastIndex")); }
  std::vector<std::string> elements(Atom array) {
    std::vector<std::string> out;
    korvex::ScriptObject* a = object(array);
    for (uint32_t i = 0, n = a->getLengthProperty(); i < n; i++) {
      Atom e = a->getUintProperty(i);
      out.push_back(e == korvex::kUndefinedAtom ? "<undefined>" : text(e));
    }
    return out;
  }
};

TEST_F(RegExpTest, FlagsFromTheFlagStringOrTheSource) {
  struct Case {
    const char* source;
    const char* flags;     // null: no flag argument
    const char* expected;  // g i m s x, '-' for off
  } cases[] = {
      {"a/b/gi", nullptr, "gi---"}, {"a/b/gi", "", "-----"},       {"a", "gimsx", "gimsx"},
      {"a", "qqmm", "--m--"},       {"a\\/b/g", nullptr, "-----"}, {"/a/s", nullptr, "---s-"},
      {"a", "xg", "g---x"},
  };
  const char* getters[] = {"global", "ignoreCase", "multiline", "dotall", "extended"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + (c.flags ? c.flags : "(none)"));
    Atom re = c.flags ? make({str(c.source), str(c.flags)}) : make({str(c.source)});
    EXPECT_EQ(text(get(re, "source")), c.source);  // the source stays whole
    std::string seen;
    for (int i = 0; i < 5; i++) seen += flag(re, getters[i]) ? "gimsx"[i] : '-';
    EXPECT_EQ(seen, c.expected);
  }
  EXPECT_EQ(text(get(make({}), "source")), "");
  EXPECT_EQ(korvex::AvmCore::toInt32(get(regexpClass(), "length")), 1);
}

TEST_F(RegExpTest, FromAnotherExpression) {
  Atom re = make({str("a+"), str("gi")});
  set(re, "lastIndex", integer(2));
  EXPECT_EQ(errorOf([&] { construct(regexpClass(), {re, str("g")}); }), 1100);
  Atom copy = make({re}, 3);
  EXPECT_NE(copy, re);
  EXPECT_EQ(text(get(copy, "source")), "a+");
  EXPECT_TRUE(flag(copy, "global"));
  EXPECT_TRUE(flag(copy, "ignoreCase"));
  EXPECT_EQ(lastIndex(copy), 0);
  EXPECT_EQ(make({re, korvex::kUndefinedAtom}, 4) == re, false);
  // Called as a function, an expression alone comes back itself; with flags it is constructed.
  EXPECT_EQ(apply(regexpClass(), korvex::kNullObjectAtom, {re}), re);
  EXPECT_EQ(errorOf([&] { apply(regexpClass(), korvex::kNullObjectAtom, {re, str("")}); }), 1100);
  Atom made = apply(regexpClass(), korvex::kNullObjectAtom, {str("b")});
  keep[5] = object(made);
  EXPECT_EQ(text(get(made, "source")), "b");
}

TEST_F(RegExpTest, ExecResults) {
  Atom re = make({str("(a)|(b)")});
  Atom r = exec(re, str("xb"));
  ASSERT_TRUE(korvex::isObject(r));
  EXPECT_EQ(elements(r), (std::vector<std::string>{"b", "<undefined>", "b"}));
  EXPECT_EQ(korvex::AvmCore::toInt32(get(r, "index")), 1);
  EXPECT_EQ(text(get(r, "input")), "xb");
  EXPECT_EQ(exec(re, str("zzz")), korvex::kNullObjectAtom);
  // null is matched as its name; a missing argument as the empty text.
  Atom n = make({str("ul+")}, 3);
  EXPECT_EQ(elements(exec(n, korvex::kNullObjectAtom)), (std::vector<std::string>{"ull"}));
  EXPECT_EQ(call(n, "exec", {}, as3()), korvex::kNullObjectAtom);
  // A character outside the BMP counts as two code units in the index.
  Atom z = make({str("z")}, 4);
  EXPECT_EQ(korvex::AvmCore::toInt32(get(exec(z, str("\xf0\x9f\x98\x80\xc3\xa9z")), "index")), 3);
  // Case-blind and dot-all over UTF-8.
  EXPECT_EQ(elements(exec(make({str("\xc3\xa9.b"), str("is")}, 5), str("x\xc3\x89\nB"))),
            (std::vector<std::string>{"\xc3\x89\nB"}));
  // Extended: blanks and comments in the pattern are ignored; multiline: ^ after each line break.
  EXPECT_EQ(elements(exec(make({str("a b # c"), str("x")}, 5), str("ab"))), (std::vector<std::string>{"ab"}));
  EXPECT_EQ(korvex::AvmCore::toInt32(get(exec(make({str("^b"), str("m")}, 5), str("a\nb")), "index")), 2);
  EXPECT_EQ(exec(make({str("^b")}, 5), str("a\nb")), korvex::kNullObjectAtom);
}

TEST_F(RegExpTest, NamedGroups) {
  Atom re = make({str("(?P<x>a)(?P<y>z)?")});
  Atom r = exec(re, str("a"));
  ASSERT_TRUE(korvex::isObject(r));
  EXPECT_EQ(text(get(r, "x")), "a");
  EXPECT_EQ(text(get(r, "y")), "");
  // Only the (?P< form marks named groups.
  Atom other = make({str("(?<w>q)")}, 3);
  Atom r2 = exec(other, str("q"));
  EXPECT_EQ(elements(r2), (std::vector<std::string>{"q", "q"}));
  EXPECT_EQ(errorOf([&] { get(r2, "w"); }), -1);
  EXPECT_EQ(get(r2, "w"), korvex::kUndefinedAtom);
}

TEST_F(RegExpTest, LastIndexRules) {
  Atom re = make({str("a"), str("g")});
  EXPECT_EQ(korvex::AvmCore::toInt32(get(exec(re, str("baa")), "index")), 1);
  EXPECT_EQ(lastIndex(re), 2);
  EXPECT_EQ(korvex::AvmCore::toInt32(get(exec(re, str("baa")), "index")), 2);
  EXPECT_EQ(exec(re, str("baa")), korvex::kNullObjectAtom);
  EXPECT_EQ(lastIndex(re), 0);  // a failed global exec resets it
  set(re, "lastIndex", integer(-1));
  EXPECT_EQ(lastIndex(re), -1);  // stored unclipped
  EXPECT_EQ(exec(re, str("aaa")), korvex::kNullObjectAtom);
  EXPECT_EQ(lastIndex(re), 0);
  set(re, "lastIndex", integer(99));
  EXPECT_EQ(exec(re, str("aaa")), korvex::kNullObjectAtom);
  // Positions after wide characters are code units.
  Atom w = make({str("b"), str("g")}, 3);
  exec(w, str("\xf0\x9f\x98\x80"
              "b\xc3\xa9"
              "b"));
  EXPECT_EQ(lastIndex(w), 3);
  EXPECT_EQ(korvex::AvmCore::toInt32(get(exec(w, str("\xf0\x9f\x98\x80"
                                                     "b\xc3\xa9"
                                                     "b")),
                                         "index")),
            4);
  // A non-global exec leaves it alone.
  Atom once = make({str("a")}, 4);
  set(once, "lastIndex", integer(5));
  exec(once, str("a"));
  EXPECT_EQ(lastIndex(once), 5);
}

TEST_F(RegExpTest, GlobalMatchLeavesLastIndex) {
  korvex::RegExpObject* re = korvex::RegExpClass::asRegExp(make({str("a"), str("g")}));
  korvex::String* s = core->newStringUTF8Cstr("aaa");
  keep[3] = s;
  EXPECT_EQ(elements(re->match(s)), (std::vector<std::string>{"a", "a", "a"}));
  EXPECT_EQ(re->lastIndex(), 1);  // back where it was, so moved by one
  re->setLastIndex(7);
  re->match(s);
  EXPECT_EQ(re->lastIndex(), 0);
}

TEST_F(RegExpTest, TestAndCallingAnExpression) {
  Atom re = make({str("b+")});
  EXPECT_EQ(call(re, "test", {str("abbc")}, as3()), korvex::kTrueAtom);
  EXPECT_EQ(call(re, "test", {str("ac")}, as3()), korvex::kFalseAtom);
  Atom r = apply(re, korvex::kNullObjectAtom, {str("xbb")});
  keep[3] = object(r);
  EXPECT_EQ(elements(r), (std::vector<std::string>{"bb"}));
  EXPECT_EQ(apply(re, korvex::kNullObjectAtom, {}), korvex::kNullObjectAtom);
  // The prototype is an expression of "(?:)".
  Atom prototype = get(regexpClass(), "prototype");
  EXPECT_EQ(text(get(prototype, "source")), "(?:)");
}

TEST_F(RegExpTest, RefusedPatternsMatchNothing) {
  for (const char* bad : {"(", "a{2,1}", "[z-a]", "\\", "(?P<x>a)(?P<x>b)"}) {
    SCOPED_TRACE(bad);
    Atom re = make({str(bad)});
    EXPECT_EQ(exec(re, str("a(b\\")), korvex::kNullObjectAtom);
    EXPECT_EQ(call(re, "test", {str("")}, as3()), korvex::kFalseAtom);
  }
  // The options the expressions compile with: empty classes, \u escapes, unset back references.
  EXPECT_EQ(exec(make({str("[]a")}), str("a")), korvex::kNullObjectAtom);
  EXPECT_EQ(elements(exec(make({str("\\u0041")}), str("xA"))), (std::vector<std::string>{"A"}));
  EXPECT_EQ(elements(exec(make({str("(a)?\\1b")}), str("b"))), (std::vector<std::string>{"b"}));
}

TEST_F(RegExpTest, RunawayMatchesEndAsNoMatch) {
  // Exponential backtracking: without the step budget this would not finish.
  Atom re = make({str("(a|aa)+(b|bb)+$")});
  std::string subject(40, 'a');
  subject += "bbbbbbbbbbbbbbbbbbbbbbbbbbbbc";
  EXPECT_EQ(exec(re, str(subject.c_str())), korvex::kNullObjectAtom);
  EXPECT_EQ(call(re, "test", {str(subject.c_str())}, as3()), korvex::kFalseAtom);
  // The expression still matches where the budget suffices.
  EXPECT_EQ(call(re, "test", {str("aab")}, as3()), korvex::kTrueAtom);
}

// The prototype functions the class initialiser installs.
class RegExpPrototypeTest : public RegExpTest {
 protected:
  Atom proto() { return cls(ids::kClass_RegExp)->getPrototype(); }
  Atom fn(const char* name) { return get(proto(), name); }
};

TEST_F(RegExpPrototypeTest, InstalledAndHidden) {
  for (const char* name : {"toString", "exec", "test"}) {
    ASSERT_TRUE(korvex::isObject(fn(name))) << name;
    EXPECT_EQ(call(proto(), "propertyIsEnumerable", {str(name)}), korvex::kFalseAtom) << name;
  }
  EXPECT_EQ(object(proto())->nextNameIndex(0), 0);
}

TEST_F(RegExpPrototypeTest, ToStringWritesTheFlagsInOrder) {
  struct Case {
    const char* source;
    const char* flags;
    const char* expected;
  } cases[] = {
      {"a", "gimsx", "/a/gimsx"}, {"a", "xsmig", "/a/gimsx"}, {"b/c", "", "/b/c/"}, {"", "m", "//m"}};
  for (const Case& c : cases)
    EXPECT_EQ(text(apply(fn("toString"), make({str(c.source), str(c.flags)}))), c.expected);
  EXPECT_EQ(text(make({str("a"), str("gi")})), "/a/gi");  // the conversion to text is toString
  EXPECT_EQ(text(apply(fn("toString"), proto())), "/(?:)/");
}

TEST_F(RegExpPrototypeTest, ExecAndTestConvertTheirArgument) {
  Atom re = make({str("^(undefined|null|)$")});
  // A missing argument is the empty string; undefined and null read as their names.
  EXPECT_EQ(elements(apply(fn("exec"), re)), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(elements(apply(fn("exec"), re, {korvex::kUndefinedAtom})),
            (std::vector<std::string>{"undefined", "undefined"}));
  EXPECT_EQ(elements(apply(fn("exec"), re, {korvex::kNullObjectAtom})),
            (std::vector<std::string>{"null", "null"}));
  EXPECT_EQ(apply(fn("exec"), re, {str("x")}), korvex::kNullObjectAtom);
  EXPECT_EQ(apply(fn("test"), re, {korvex::kUndefinedAtom}), korvex::kTrueAtom);
  EXPECT_EQ(apply(fn("test"), re, {integer(1)}), korvex::kFalseAtom);
  // A global expression moves its lastIndex through the prototype's exec as through its own.
  Atom g = make({str("a"), str("g")}, 3);
  apply(fn("exec"), g, {str("xa")});
  EXPECT_EQ(lastIndex(g), 2);
}

TEST_F(RegExpPrototypeTest, OtherReceiversFailTheCoercion) {
  Atom plain = construct(cls(ids::kClass_Object));
  keep[3] = object(plain);
  for (const char* name : {"toString", "exec", "test"}) {
    EXPECT_EQ(errorOf([&] { apply(fn(name), plain); }), 1034) << name;
    EXPECT_EQ(errorOf([&] { apply(fn(name), str("/a/")); }), 1034) << name;
  }
}

}  // namespace
}  // namespace scripts_core::testing
