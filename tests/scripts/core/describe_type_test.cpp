// Type descriptions as scripts see them: the chosen type's name, the static side of class values, the
// instance side on request, member lists (compared as sets: their order is not fixed), the qualified
// names of a value's type and base, and the XML form of a description.
#include <functional>
#include <set>
#include <string>

#include "tests/scripts/core/builtin_world.h"
#include "vm/core/namespace.h"
#include "vm/lib/array_class.h"
#include "vm/lib/xml_object.h"
#include "vm/lib/xml_serialize.h"

namespace scripts_core::testing {
namespace {

constexpr uint32_t kAllFlags = 1535;  // every flag but the instance side
constexpr uint32_t kUseITraits = 512;
constexpr uint32_t kIncludeTraits = 256;
constexpr uint32_t kIncludeVariables = 8;
constexpr uint32_t kIncludeAccessors = 16;
constexpr uint32_t kIncludeMethods = 32;
constexpr uint32_t kHideObject = 1024;

class DescribeTypeTest : public BuiltinWorld {
 protected:
  korvex::Namespace* korvexInternal() {
    return core->internNamespace(core->newPublicNamespace(name("korvex"), korvex::kPackageInternalNamespace));
  }
  Atom describe(Atom v, uint32_t flags) {
    Atom f = global("describeTypeJSON", korvexInternal());
    return apply(f, korvex::kNullObjectAtom, {v, korvex::AvmCore::uintToAtom(flags)});
  }
  Atom qualifiedClassName(Atom v) {
    return apply(global("getQualifiedClassName", packageNs("korvex")), korvex::kNullObjectAtom, {v});
  }
  Atom qualifiedSuperclassName(Atom v) {
    return apply(global("getQualifiedSuperclassName", packageNs("korvex")), korvex::kNullObjectAtom, {v});
  }
  Atom describeXml(Atom v, uint32_t flags) {
    return apply(global("describeType", packageNs("korvex")), korvex::kNullObjectAtom,
                 {v, korvex::AvmCore::uintToAtom(flags)});
  }
  // The markup of an XML value on one line.
  std::string markup(Atom x) {
    korvex::XMLObject* o = korvex::asXMLObject(x);
    if (!o) return "(not XML)";
    korvex::XmlSettings flat;
    flat.prettyPrinting = false;
    return text(korvex::xmlNodeToXMLString(toplevel, o->node(), flat, publicNs())->toAtom());
  }
  std::string nameOf(Atom v) { return text(get(describe(v, kAllFlags), "name")); }
  // The member array of a description's traits, as the set of "name:field" strings.
  std::set<std::string> members(Atom description, const char* list, const char* field) {
    Atom a = get(get(description, "traits"), list);
    std::set<std::string> out;
    if (korvex::isNull(a)) return out;
    for (uint32_t i = 0; i < object(a)->getLengthProperty(); i++) {
      Atom m = object(a)->getUintProperty(i);
      out.insert(text(get(m, "name")) + ":" + text(get(m, field)));
    }
    return out;
  }
};

TEST_F(DescribeTypeTest, TheTypeOfAValueNamesIt) {
  struct Case {
    Atom value;
    const char* name;
  } cases[] = {
      {integer(5), "int"},
      {num(268435456.0), "Number"},
      {num(-268435457.0), "Number"},
      {integer(-268435456), "int"},
      {num(1.5), "Number"},
      {str("s"), "String"},
      {korvex::kTrueAtom, "Boolean"},
      {korvex::kNullObjectAtom, "null"},
      {korvex::kUndefinedAtom, "void"},
  };
  for (const Case& c : cases) EXPECT_EQ(nameOf(c.value), c.name) << c.name;
  EXPECT_EQ(text(qualifiedClassName(integer(5))), "int");
  EXPECT_EQ(text(qualifiedClassName(num(1.5))), "Number");
}

TEST_F(DescribeTypeTest, AClassValueIsItsStaticSideUnlessTheInstanceSideIsAsked) {
  Atom object = global("Object");
  Atom d = describe(object, kAllFlags);
  EXPECT_EQ(text(get(d, "name")), "Object");
  EXPECT_EQ(get(d, "isStatic"), korvex::kTrueAtom);
  Atom i = describe(object, kAllFlags | kUseITraits);
  EXPECT_EQ(text(get(i, "name")), "Object");
  EXPECT_EQ(get(i, "isStatic"), korvex::kFalseAtom);
  EXPECT_EQ(get(i, "isDynamic"), korvex::kTrueAtom);
  EXPECT_TRUE(korvex::isNull(describe(integer(5), kAllFlags | kUseITraits)));
  // Without the traits flag there is no traits object.
  EXPECT_TRUE(korvex::isNull(get(describe(object, kAllFlags & ~kIncludeTraits), "traits")));
}

TEST_F(DescribeTypeTest, MembersAreListedWithTheirAccessAndTypes) {
  Atom arrayClass = global("Array");
  Atom statics = describe(arrayClass, kIncludeTraits | kIncludeVariables | kIncludeAccessors | kHideObject);
  std::set<std::string> constants = members(statics, "variables", "access");
  for (const char* c :
       {"CASEINSENSITIVE:readonly", "DESCENDING:readonly", "NUMERIC:readonly", "length:readonly"})
    EXPECT_TRUE(constants.count(c)) << c;
  EXPECT_TRUE(members(statics, "variables", "type").count("NUMERIC:uint"));
  Atom instances = describe(arrayClass, kIncludeTraits | kIncludeAccessors | kIncludeMethods | kHideObject |
                                            kUseITraits | kIncludeVariables);
  EXPECT_EQ(members(instances, "accessors", "access"), std::set<std::string>{"length:readwrite"});
  EXPECT_EQ(members(instances, "accessors", "declaredBy"), std::set<std::string>{"length:Array"});
  // AS3 methods are public-kind members with their namespace's uri; private statics are left out.
  std::set<std::string> methods = members(instances, "methods", "returnType");
  EXPECT_TRUE(methods.count("join:String"));
  EXPECT_TRUE(methods.count("reverse:Array"));
  EXPECT_FALSE(members(instances, "methods", "uri").count("join:null"));
  // Array declares no instance variables: the list is null, not empty.
  EXPECT_TRUE(korvex::isNull(get(get(instances, "traits"), "variables")));
}

TEST_F(DescribeTypeTest, ParametersAndBases) {
  // Object declares AS3 methods too, so hiding the namespaces of base methods hides Array's AS3 ones, those
  // of a later API version (insertAt, removeAt) included.
  constexpr uint32_t kHideNsuriMethods = 1;
  EXPECT_TRUE(
      korvex::isNull(get(get(describe(global("Array"), kAllFlags | kUseITraits), "traits"), "methods")));
  Atom instances = describe(global("Array"), (kAllFlags & ~kHideNsuriMethods) | kUseITraits);
  // Members of a later API version share the uri of their namespace, so they are listed (and hidden)
  // with the others.
  std::set<std::string> returns = members(instances, "methods", "returnType");
  EXPECT_TRUE(returns.count("insertAt:void"));
  EXPECT_TRUE(returns.count("removeAt:*"));
  Atom methods = get(get(instances, "traits"), "methods");
  ASSERT_TRUE(korvex::isObject(methods));
  Atom join = korvex::kUndefinedAtom;
  for (uint32_t i = 0; i < object(methods)->getLengthProperty(); i++)
    if (text(get(object(methods)->getUintProperty(i), "name")) == "join")
      join = object(methods)->getUintProperty(i);
  ASSERT_TRUE(korvex::isObject(join));
  Atom parameters = get(join, "parameters");
  ASSERT_EQ(object(parameters)->getLengthProperty(), 1u);
  EXPECT_EQ(text(get(object(parameters)->getUintProperty(0), "type")), "*");
  EXPECT_EQ(get(object(parameters)->getUintProperty(0), "optional"), korvex::kTrueAtom);
  Atom bases = get(get(instances, "traits"), "bases");
  ASSERT_EQ(object(bases)->getLengthProperty(), 1u);
  EXPECT_EQ(text(object(bases)->getUintProperty(0)), "Object");
}

TEST_F(DescribeTypeTest, QualifiedNamesOfTypesAndBases) {
  Atom arrayClass = global("Array");
  korvex::ArrayObject* a = korvex::ArrayClass::of(toplevel)->newArray();
  keep[2] = a;
  EXPECT_EQ(text(qualifiedClassName(a->toAtom())), "Array");
  EXPECT_EQ(text(qualifiedClassName(arrayClass)), "Array");
  EXPECT_EQ(text(qualifiedClassName(global("Vector", packageNs("__AS3__.vec")))), "__AS3__.vec::Vector");
  EXPECT_EQ(text(qualifiedSuperclassName(a->toAtom())), "Object");
  EXPECT_EQ(text(qualifiedSuperclassName(arrayClass)), "Object");
  EXPECT_TRUE(korvex::isNull(qualifiedSuperclassName(global("Object"))));
  Atom plain = construct(global("Object"));
  EXPECT_TRUE(korvex::isNull(qualifiedSuperclassName(plain)));
  EXPECT_EQ(text(qualifiedSuperclassName(construct(global("TypeError")))), "Error");
}

TEST_F(DescribeTypeTest, ThePlainObjectAsXml) {
  Atom x = describeXml(construct(global("Object")), kAllFlags);
  EXPECT_EQ(markup(x), "<type name=\"Object\" isDynamic=\"true\" isFinal=\"false\" isStatic=\"false\"/>");
}

TEST_F(DescribeTypeTest, AClassAsXmlEndsWithItsFactory) {
  Atom x = describeXml(global("Array"), kAllFlags);
  korvex::XmlTreeNode* type = korvex::asXMLObject(x)->node();
  std::string text = markup(x);
  EXPECT_EQ(
      text.rfind(
          "<type name=\"Array\" base=\"Class\" isDynamic=\"true\" isFinal=\"false\" isStatic=\"true\">", 0),
      0u)
      << text;
  EXPECT_NE(text.find("<extendsClass type=\"Class\"/><extendsClass type=\"Object\"/>"), std::string::npos);
  EXPECT_NE(text.find("<constant name=\"NUMERIC\" type=\"uint\"/>"), std::string::npos);
  korvex::XmlTreeNode* factory = type->childAt(type->childCount() - 1);
  ASSERT_EQ(factory->kind(), korvex::kXmlElement);
  std::string f = markup(korvex::XMLClass::of(toplevel)->create(factory)->toAtom());
  EXPECT_EQ(f.rfind("<factory type=\"Array\"><extendsClass type=\"Object\"/>", 0), 0u) << f;
  EXPECT_NE(f.find("<accessor name=\"length\" access=\"readwrite\" type=\"uint\" declaredBy=\"Array\"/>"),
            std::string::npos);
  // Array takes a rest argument only: no constructor element.
  EXPECT_EQ(f.find("<constructor"), std::string::npos);
  std::string error = markup(describeXml(global("Error"), kAllFlags));
  EXPECT_NE(error.find("<factory type=\"Error\"><extendsClass type=\"Object\"/><constructor>"
                       "<parameter index=\"1\" type=\"*\" optional=\"true\"/>"
                       "<parameter index=\"2\" type=\"*\" optional=\"true\"/></constructor>"),
            std::string::npos)
      << error;
}

TEST_F(DescribeTypeTest, TraitsBecomeElementsInOrder) {
  // A hand-made description shows every element kind, the numbering of parameters and where metadata
  // goes: a member's after its parameters and uri, the type's own after every member.
  Atom traits = call(global("JSON"), "parse", {str(R"({"bases":["B"],"interfaces":["I"],"constructor":null,
      "variables":[{"name":"c","type":"int","access":"readonly","uri":null,"metadata":null},
                   {"name":"v","type":"String","access":"readwrite","uri":"u","metadata":null}],
      "accessors":[{"name":"a","access":"writeonly","type":"Number","declaredBy":"C","uri":null,"metadata":null}],
      "methods":[{"name":"m","declaredBy":"C","returnType":"void","uri":"u",
                  "parameters":[{"type":"int","optional":false},{"type":"*","optional":true}],
                  "metadata":[{"name":"M","value":[{"key":"k","value":"w"}]}]}],
      "metadata":[{"name":"T","value":[]}]})")});
  keep[2] = object(traits);
  Atom x = construct(global("XML"), {str("<t/>")});
  keep[3] = object(x);
  apply(global("describeTraits", korvexInternal()), korvex::kNullObjectAtom, {x, traits});
  EXPECT_EQ(markup(x),
            "<t><extendsClass type=\"B\"/><implementsInterface type=\"I\"/>"
            "<constant name=\"c\" type=\"int\"/><variable name=\"v\" type=\"String\" uri=\"u\"/>"
            "<accessor name=\"a\" access=\"writeonly\" type=\"Number\" declaredBy=\"C\"/>"
            "<method name=\"m\" declaredBy=\"C\" returnType=\"void\" uri=\"u\">"
            "<parameter index=\"1\" type=\"int\" optional=\"false\"/>"
            "<parameter index=\"2\" type=\"*\" optional=\"true\"/>"
            "<metadata name=\"M\"><arg key=\"k\" value=\"w\"/></metadata></method>"
            "<metadata name=\"T\"/></t>");
}

TEST_F(DescribeTypeTest, TheTemplatesStayEmpty) {
  for (int i = 0; i < 3; i++) describeXml(global("Array"), kAllFlags);
  EXPECT_EQ(markup(global("typeXml", korvexInternal())), "<type/>");
  EXPECT_EQ(markup(global("factoryXml", korvexInternal())), "<factory/>");
  EXPECT_EQ(markup(global("methodXml", korvexInternal())), "<method/>");
  EXPECT_EQ(markup(global("parameterXml", korvexInternal())), "<parameter/>");
}

TEST_F(DescribeTypeTest, MissingPartsOfTheDescriptionFailAsReads) {
  Atom plain = construct(global("Object"));
  keep[2] = object(plain);
  Atom x = construct(global("XML"), {str("<t/>")});
  keep[3] = object(x);
  Atom notAnArray = call(global("JSON"), "parse", {str(R"({"uri":null,"metadata":"m"})")});
  keep[4] = object(notAnArray);
  struct Case {
    const char* what;
    std::function<void()> run;
    int32_t error;
  } cases[] = {
      {"no traits", [&] { describeXml(plain, kAllFlags & ~kIncludeTraits); }, 1009},
      {"no bases", [&] { describeXml(plain, kAllFlags & ~2u); }, 1009},
      {"instance side of a non-class", [&] { describeXml(plain, kAllFlags | kUseITraits); }, 1009},
      {"metadata not an array",
       [&] {
         apply(global("finish", korvexInternal()), korvex::kNullObjectAtom, {x, notAnArray});
       },
       1034},
      {"null element",
       [&] {
         apply(global("describeParams", korvexInternal()), korvex::kNullObjectAtom,
               {korvex::kNullObjectAtom, plain});
       },
       1009},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf(c.run), c.error) << c.what;
}

}  // namespace
}  // namespace scripts_core::testing
