// Proxy and the QName values its routed operations pass: every default body of a bare Proxy throws its
// IllegalOperationError id, isAttribute tells attribute QNames from everything else, and QName's
// construction rules, getters and enumeration. Routing to a subclass's overrides needs script code:
// tests/abc/proxy_routing.abcasm.
#include <functional>
#include <string>

#include "tests/scripts/core/builtin_world.h"
#include "vm/core/multiname.h"
#include "vm/lib/proxy_object.h"
#include "vm/lib/qname_object.h"

namespace scripts_core::testing {
namespace {

class ProxyTest : public BuiltinWorld {
 protected:
  korvex::Namespace* proxyNs() { return packageNs(korvex::kProxyNamespaceUri); }
  Atom bare() {
    Atom p = construct(cls(ids::kClass_Proxy));
    keep[2] = object(p);
    return p;
  }
  Atom makeQName(std::initializer_list<Atom> args, int slot = 3) {
    Atom q = construct(cls(ids::kClass_QName), args);
    keep[slot] = object(q);
    return q;
  }
  Atom undef() { return korvex::kUndefinedAtom; }
};

TEST_F(ProxyTest, EveryDefaultBodyThrowsItsId) {
  Atom p = bare();
  korvex::ScriptObject* o = object(p);
  korvex::Multiname x = qname("x");
  struct Case {
    const char* operation;
    int32_t id;
    std::function<void()> run;
  } cases[] = {
      {"read", 2088, [&] { get(p, "x"); }},
      {"index read", 2088, [&] { o->getUintProperty(3); }},
      {"write", 2089, [&] { set(p, "x", integer(1)); }},
      {"call", 2090, [&] { call(p, "f", {integer(1)}); }},
      {"in", 2091, [&] { toplevel->in(str("x"), p); }},
      {"delete", 2092, [&] { o->deleteMultinameProperty(&x); }},
      {"descendants", 2093, [&] { o->descendants(&x); }},
      {"next index", 2105, [&] { o->nextNameIndex(0); }},
      {"next name", 2106, [&] { o->nextName(1); }},
      {"next value", 2107, [&] { o->nextValue(1); }},
  };
  korvex::ClassClosure* illegal = cls(ids::kClass_IllegalOperationError);
  for (const Case& c : cases) {
    EXPECT_EQ(errorOf(c.run), c.id) << c.operation;
    EXPECT_TRUE(illegal->isType(thrown)) << c.operation;
  }
}

TEST_F(ProxyTest, IsAttributeOnlyForAttributeQNames) {
  Atom p = bare();
  korvex::Multiname attribute = qname("a");
  attribute.setFlags(attribute.flags() | korvex::Multiname::kAttribute);
  Atom attributeName = korvex::QNameClass::of(toplevel)->newQName(attribute)->toAtom();
  keep[4] = object(attributeName);
  struct Case {
    Atom name;
    Atom expected;
  } cases[] = {
      {attributeName, korvex::kTrueAtom},
      {makeQName({str("u"), str("a")}), korvex::kFalseAtom},
      {str("@a"), korvex::kFalseAtom},
      {korvex::kNullObjectAtom, korvex::kFalseAtom},
  };
  for (const Case& c : cases)
    EXPECT_EQ(call(p, "isAttribute", {c.name}, proxyNs()), c.expected) << text(c.name);
}

TEST_F(ProxyTest, QNameConstructionRules) {
  auto uri = [&](Atom q) {
    Atom u = get(q, "uri");
    return korvex::isNull(u) ? std::string("<null>") : text(u);
  };
  struct Case {
    std::initializer_list<Atom> args;
    const char* localName;
    const char* uri;
  } cases[] = {
      {{str("http://u"), str("x")}, "x", "http://u"},
      {{korvex::kNullObjectAtom, str("x")}, "x", "<null>"},
      {{str("u"), undef()}, "", "u"},
      {{str("u"), str("*")}, "*", "u"},
      {{str("*")}, "*", "<null>"},
      {{undef(), str("*")}, "*", "<null>"},
  };
  for (const Case& c : cases) {
    Atom q = makeQName(c.args);
    EXPECT_EQ(text(get(q, "localName")), c.localName);
    EXPECT_EQ(uri(q), c.uri) << c.localName;
  }
  // One QName gives that same object, constructed or called; as the namespace it gives its URI.
  Atom q = makeQName({str("http://u"), str("x")});
  EXPECT_EQ(construct(cls(ids::kClass_QName), {q}), q);
  Atom argv[2] = {korvex::kNullObjectAtom, q};
  EXPECT_EQ(cls(ids::kClass_QName)->call(1, argv), q);
  EXPECT_EQ(uri(makeQName({q, str("y")}, 4)), "http://u");
  EXPECT_EQ(text(get(makeQName({str("v"), q}, 5), "localName")), "x");
  EXPECT_EQ(korvex::AvmCore::toInt32(get(cls(ids::kClass_QName)->toAtom(), "length")), 2);
}

TEST_F(ProxyTest, QNameEnumeratesUriThenLocalName) {
  korvex::ScriptObject* q = object(makeQName({str("http://u"), str("x")}));
  std::string names, values;
  for (int32_t i = q->nextNameIndex(0); i != 0; i = q->nextNameIndex(i)) {
    names += text(q->nextName(i)) + ";";
    values += text(q->nextValue(i)) + ";";
  }
  EXPECT_EQ(names, "uri;localName;");
  EXPECT_EQ(values, "x;http://u;");
}

}  // namespace
}  // namespace scripts_core::testing
