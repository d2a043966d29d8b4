// The script class QName: construction by the namespace and name rules, its text, enumeration, the
// function on QName.prototype and the attribute names the E4X operations make of values.
#include <string>
#include <vector>

#include "tests/scripts/core/builtin_world.h"
#include "vm/core/multiname.h"
#include "vm/lib/qname_object.h"

namespace scripts_core::testing {
namespace {

class QNameTest : public BuiltinWorld {
 protected:
  korvex::ClassClosure* qnameClass() { return cls(ids::kClass_QName); }
  Atom qn(std::initializer_list<Atom> args, int slot = 2) {
    Atom q = construct(qnameClass(), args);
    keep[slot] = object(q);
    return q;
  }
  Atom ns(const char* uri) { return packageNs(uri)->toAtom(); }
  std::string uriOf(Atom q) {
    Atom u = get(q, "uri");
    return korvex::isNull(u) ? "(null)" : text(u);
  }
  std::string textOf(Atom q) { return text(callAs3(q, "toString")); }
};

TEST_F(QNameTest, ConstructionRulesGiveNameUriAndText) {
  using korvex::kNullObjectAtom;
  using korvex::kUndefinedAtom;
  Atom other = qn({ns("p.q"), str("n")}, 3);
  struct Case {
    const char* label;
    std::vector<Atom> args;
    const char* local;
    const char* uri;
    const char* text;
  } cases[] = {
      {"(ns, name)", {ns("p.q"), str("n")}, "n", "p.q", "p.q::n"},
      {"(null, name)", {kNullObjectAtom, str("n")}, "n", "(null)", "*::n"},
      {"(string, name)", {str("u"), str("n")}, "n", "u", "u::n"},
      {"(qname, name)", {other, str("m")}, "m", "p.q", "p.q::m"},
      {"(ns, qname)", {ns("x"), other}, "n", "x", "x::n"},
      {"(ns, undefined)", {ns("x"), kUndefinedAtom}, "", "x", "x::"},
      {"(ns, *)", {ns("x"), str("*")}, "*", "x", "x::*"},
      {"(undefined, name)", {kUndefinedAtom, str("n")}, "n", "", "n"},
      {"(name)", {str("n")}, "n", "", "n"},
      {"(*)", {str("*")}, "*", "(null)", "*::*"},
      {"(null)", {kNullObjectAtom}, "null", "", "null"},
      {"()", {}, "", "", ""},
      {"(empty ns, name)", {ns(""), str("n")}, "n", "", "n"},
      {"(version-marked uri, name)", {str("a.b\xee\x8a\x94"), str("n")}, "n", "a.b\xee\x8a\x94", "a.b::n"},
      {"(mark only, name)", {str("\xee\x8a\x94"), str("n")}, "n", "\xee\x8a\x94", "n"},
  };
  for (const Case& c : cases) {
    std::vector<Atom> argv{qnameClass()->toAtom()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Atom q = qnameClass()->construct(int32_t(c.args.size()), argv.data());
    keep[4] = object(q);
    EXPECT_EQ(text(get(q, "localName")), c.local) << c.label;
    EXPECT_EQ(uriOf(q), c.uri) << c.label;
    EXPECT_EQ(textOf(q), c.text) << c.label;
  }

  // One QName argument answers that same object, constructed or called; a copy keeps name and namespace.
  EXPECT_EQ(construct(qnameClass(), {other}), other);
  EXPECT_EQ(apply(qnameClass()->toAtom(), korvex::kUndefinedAtom, {other}), other);
  Atom called = apply(qnameClass()->toAtom(), korvex::kUndefinedAtom, {str("c")});
  keep[5] = object(called);
  EXPECT_NE(korvex::QNameClass::asQName(called), nullptr);
  EXPECT_EQ(callAs3(other, "valueOf"), other);
  EXPECT_EQ(number(get(qnameClass()->toAtom(), "length")), 2);
}

TEST_F(QNameTest, EnumeratesUriThenLocalNameByNameAndTheReverseByValue) {
  Atom q = qn({ns("u"), str("n")});
  korvex::ScriptObject* o = object(q);
  std::vector<std::string> names, values;
  for (int32_t i = o->nextNameIndex(0); i; i = o->nextNameIndex(i)) {
    names.push_back(text(o->nextName(i)));
    values.push_back(text(o->nextValue(i)));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"uri", "localName"}));
  EXPECT_EQ(values, (std::vector<std::string>{"n", "u"}));
}

TEST_F(QNameTest, PrototypeToStringAndConversion) {
  Atom q = qn({ns("u"), str("n")});
  Atom proto = get(qnameClass()->toAtom(), "prototype");
  Atom f = get(proto, "toString");
  EXPECT_EQ(text(apply(f, q, {})), "u::n");
  EXPECT_EQ(text(apply(f, proto, {})), "");
  EXPECT_EQ(errorOf([&] { apply(f, str("x"), {}); }), 1004);
  // String conversion goes through the prototype function.
  EXPECT_EQ(text(q), "u::n");
  // Nothing on the prototype enumerates.
  EXPECT_EQ(object(proto)->nextNameIndex(0), 0);
}

TEST_F(QNameTest, AttributeNamesOfValues) {
  // The E4X operations make attribute names through the toplevel, once the QName class exists.
  qnameClass();
  korvex::ScriptObject* a = nullptr;
  EXPECT_EQ(errorOf([&] { a = toplevel->toAttributeName(str("x")); }), -1);
  keep[2] = a;
  korvex::QNameObject* q = korvex::QNameClass::asQName(a->toAtom());
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(q->isAttribute());
  EXPECT_EQ(text(get(a->toAtom(), "localName")), "x");
  EXPECT_EQ(uriOf(a->toAtom()), "");
  korvex::ScriptObject* any = toplevel->toAttributeName(str("*"));
  keep[3] = any;
  EXPECT_EQ(text(get(any->toAtom(), "localName")), "*");
  EXPECT_EQ(uriOf(any->toAtom()), "(null)");
  // An attribute name stays itself; a plain QName becomes an attribute name of its text.
  EXPECT_EQ(toplevel->toAttributeName(a->toAtom()), a);
  EXPECT_EQ(errorOf([&] { toplevel->toAttributeName(integer(1)); }), 1010);

  korvex::Multiname m;
  toplevel->toXMLName(a->toAtom(), m);
  EXPECT_TRUE(m.isAttribute());
  EXPECT_EQ(text(m.name()->toAtom()), "x");
}

}  // namespace
}  // namespace scripts_core::testing
