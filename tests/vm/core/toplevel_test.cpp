// The toplevel on fakes: property access by binding kind (accessors, constants, primitives), type queries
// (instanceof, in, prototypes and traits of values, coercion), E4X names, errors thrown as instances of the
// builtin error classes, the base's hooks, and the streams' character sets reaching a derived toplevel.
#include "vm/core/toplevel.h"
#include "tests/vm/core/attached_debugger.h"

#include <gtest/gtest.h>

#include <string>

#include "class_world_fixture.h"
#include "vm/core/namespace.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/bytearray_buffer.h"
#include "vm/lib/vm_string.h"

namespace korvex::testing {
namespace {

Atom gSetterValue = kUndefinedAtom;
Atom getterEntry(MethodEnv*, int32_t, Atom*) {
  return intToAtom(42);
}
Atom setterEntry(MethodEnv*, int32_t, Atom* argv) {
  gSetterValue = argv[1];
  return kUndefinedAtom;
}

class ToplevelTest : public ClassWorldTest {
 protected:
  void SetUp() override {
    ClassWorldTest::SetUp();
    BlockWriter w;
    uint32_t c = w.qname(1, "C"), g = w.qname(1, "g"), s = w.qname(1, "s"), k = w.qname(1, "k");
    uint32_t getter = w.methodInfo({}), setter = w.methodInfo({0}), body = w.body();
    uint32_t at = w.instance(
        c, 0, {}, {{kTraitGetter, g, 0, 0, 0}, {kTraitSetter, s, 0, 0, 1}, {kTraitConst, k, 0, 0}});
    PoolObject* pool = makePool(w);
    addMethod(pool, getter, body, getterEntry);
    addMethod(pool, setter, body, setterEntry);
    cVT = makeInstanceVTable(pool, at, "C");
    cClass = makeClassObject(cVT, "C", ClassClosure::createInstance);
    cClass->createVanillaPrototype();
    numberVT = hold(makeVTable(core->builtinTraits(kBuiltinNumber), objectVTable));
    numberClass = makeClassObject(numberVT, "Number", ClassClosure::createInstance);
    numberClass->createVanillaPrototype();
    table->classes[kNumberClassIndex] = numberClass;
    toplevel->setBuiltinClasses(table);
    gSetterValue = kUndefinedAtom;
  }
  Multiname pub(const char* name) {
    return Multiname(core->publicNamespace(), core->internStringLatin1(name));
  }
  std::pair<int32_t, std::string> withDebugger(const std::function<void()>& f) {
    auto debugger = std::make_unique<AttachedDebugger>(core.get());
    auto r = thrown(f);
    debugger.reset();
    return r;
  }

  VTable* cVT = nullptr;
  ClassClosure* cClass = nullptr;
  VTable* numberVT = nullptr;
  ClassClosure* numberClass = nullptr;
};

TEST_F(ToplevelTest, AccessGoesByBindingKind) {
  Atom o = cClass->newInstance()->toAtom();
  EXPECT_EQ(toplevel->getProperty(o, pub("g"), cVT), intToAtom(42));
  toplevel->setProperty(o, pub("s"), intToAtom(7), cVT);
  EXPECT_EQ(gSetterValue, intToAtom(7));
  auto r = withDebugger([&] { toplevel->setProperty(o, pub("g"), intToAtom(1), cVT); });
  EXPECT_EQ(r.second, "Error #1074: Illegal write to read-only property g on C.");
  EXPECT_EQ(thrown([&] { toplevel->setProperty(o, pub("k"), intToAtom(1), cVT); }).first, 1074);
  r = withDebugger([&] { toplevel->getProperty(o, pub("s"), cVT); });
  EXPECT_EQ(r.second, "Error #1077: Illegal read of write-only property s on C.");
  // Names the traits do not bind go to the object's own protocol (a sealed object: 1069 / 1056).
  EXPECT_EQ(thrown([&] { toplevel->getProperty(o, pub("nope"), cVT); }).first, 1069);
  EXPECT_EQ(thrown([&] { toplevel->setProperty(o, pub("nope"), intToAtom(1), cVT); }).first, 1056);
  EXPECT_FALSE(toplevel->hasProperty(o, pub("nope"), cVT));
  EXPECT_TRUE(toplevel->hasProperty(o, pub("s"), cVT));
}

TEST_F(ToplevelTest, APrimitiveReadsItsPrototypeChainAndNamesItsTypeWhenThePropertyIsMissing) {
  auto r = withDebugger([&] { toplevel->getProperty(intToAtom(5), pub("foo"), numberVT); });
  EXPECT_EQ(r.second, "Error #1069: Property foo not found on Number and there is no default value.");
  objectClass->prototypePtr()->setAtomProperty(str("foo"), intToAtom(9));
  EXPECT_EQ(toplevel->getProperty(intToAtom(5), pub("foo"), numberVT), intToAtom(9));
  EXPECT_EQ(thrown([&] { toplevel->setProperty(intToAtom(5), pub("foo"), intToAtom(1), numberVT); }).first,
            1056);
  EXPECT_EQ(toplevel->toPrototype(intToAtom(5)), numberClass->prototypePtr());
  EXPECT_EQ(toplevel->in(str("foo"), intToAtom(5)), kTrueAtom);
}

TEST_F(ToplevelTest, InstanceofWalksThePrototypeChain) {
  Atom o = cClass->newInstance()->toAtom();
  EXPECT_EQ(toplevel->instanceOf(o, cClass->toAtom()), kTrueAtom);
  EXPECT_EQ(toplevel->instanceOf(o, objectClass->toAtom()), kTrueAtom);
  EXPECT_EQ(toplevel->instanceOf(objectClass->newInstance()->toAtom(), cClass->toAtom()), kFalseAtom);
  EXPECT_EQ(toplevel->instanceOf(kNullObjectAtom, cClass->toAtom()), kFalseAtom);
  EXPECT_EQ(thrown([&] { toplevel->instanceOf(kUndefinedAtom, cClass->toAtom()); }).first, 1010);
  EXPECT_EQ(thrown([&] { toplevel->instanceOf(o, intToAtom(5)); }).first, 1040);
  EXPECT_EQ(thrown([&] { toplevel->instanceOf(o, o); }).first, 1040);
}

TEST_F(ToplevelTest, TypeQueriesOfValues) {
  EXPECT_EQ(toplevel->toTraits(str("s")), core->builtinTraits(kBuiltinString));
  EXPECT_EQ(toplevel->toTraits(doubleToAtom(gc.get(), 1.5)), core->builtinTraits(kBuiltinNumber));
  // Before the class table can give TypeError, a null is a VerifyError.
  EXPECT_EQ(thrown([&] { toplevel->toTraits(kNullObjectAtom); }).first, 1009);
  toplevel->setBuiltinClasses(nullptr);
  EXPECT_EQ(thrown([&] { toplevel->toTraits(kNullObjectAtom); }).first, 1107);
  toplevel->setBuiltinClasses(table);
  EXPECT_EQ(toplevel->classInstanceTraits(cClass->toAtom()), cVT->traits());
  EXPECT_EQ(thrown([&] { toplevel->classInstanceTraits(cClass->newInstance()->toAtom()); }).first, 1041);
  EXPECT_EQ(thrown([&] { toplevel->toPrototype(kUndefinedAtom); }).first, 1010);

  // `in`: an integer name is asked by index; a declared public name is found in the traits.
  ScriptObject* dyn = objectClass->newInstance();
  dyn->setUintProperty(1, intToAtom(3));
  EXPECT_EQ(toplevel->in(intToAtom(1), dyn->toAtom()), kTrueAtom);
  EXPECT_EQ(toplevel->in(intToAtom(2), dyn->toAtom()), kFalseAtom);
  EXPECT_EQ(toplevel->in(str("1"), dyn->toAtom()), kTrueAtom);
  EXPECT_EQ(toplevel->in(str("g"), cClass->newInstance()->toAtom()), kTrueAtom);
  EXPECT_EQ(toplevel->in(str("zz"), cClass->newInstance()->toAtom()), kFalseAtom);

  // Coercion: value types convert, other types keep null and their own values.
  struct Case {
    BuiltinType type;
    Atom in;
    Atom out;
  } cases[] = {
      {kBuiltinInt, doubleToAtom(gc.get(), 3.7), intToAtom(3)},
      {kBuiltinBoolean, intToAtom(0), kFalseAtom},
      {kBuiltinString, kUndefinedAtom, kNullStringAtom},
      {kBuiltinVoid, intToAtom(1), kUndefinedAtom},
      {kBuiltinNumber, kTrueAtom, intToAtom(1)},
  };
  for (const Case& c : cases) EXPECT_EQ(toplevel->coerce(c.in, core->builtinTraits(c.type)), c.out) << c.type;
  EXPECT_EQ(toplevel->coerce(kUndefinedAtom, cVT->traits()), kNullObjectAtom);
  EXPECT_EQ(thrown([&] { toplevel->coerce(str("x"), cVT->traits()); }).first, 1034);
}

TEST_F(ToplevelTest, E4XNames) {
  for (Atom a : {intToAtom(5), kTrueAtom, kNullObjectAtom, kUndefinedAtom})
    EXPECT_EQ(thrown([&] { toplevel->toAttributeName(a); }).first, 1010);
  Multiname m;
  toplevel->toXMLName(str("@x"), m);
  EXPECT_TRUE(m.isAttribute());
  EXPECT_EQ(m.name(), core->internStringLatin1("x"));
  EXPECT_EQ(m.namespaceAt(0), core->findPublicNamespace());
  toplevel->toXMLName(str("*"), m);
  EXPECT_TRUE(m.isAnyName());
  EXPECT_FALSE(m.isAttribute());
  EXPECT_EQ(thrown([&] { toplevel->toXMLName(kUndefinedAtom, m); }).first, 1010);
  // Without frames the default XML namespace is the public one; frames that give none leave none.
  EXPECT_EQ(toplevel->defaultNamespace(), core->publicNamespace());
  {
    MethodFrame nativeCode(core.get(), static_cast<CodeContext*>(nullptr));
    EXPECT_EQ(thrown([&] { toplevel->defaultNamespace(); }).first, 1082);
  }
}

TEST_F(ToplevelTest, NamesGetTheDefaultXmlNamespaceUnlessQualifiedOrAlreadyThere) {
  Namespace* dxns = toplevel->defaultNamespace();  // the public namespace: no frame runs
  Namespace* other = core->internNamespace(core->newNamespace(str("urn:o"), kPublicNamespace));
  // Same uri, another kind: not the default namespace.
  Namespace* protectedOne =
      Namespace::create(core->gc(), dxns->prefix(), dxns->uri(), kProtectedNamespace, 0);
  auto name = [&](const char* text) { return core->internStringLatin1(text); };
  auto setOf = [&](std::initializer_list<Namespace*> members) {
    NamespaceSet* set = NamespaceSet::create(core->gc(), uint32_t(members.size()));
    uint32_t i = 0;
    for (Namespace* ns : members) set->set(i++, ns);
    return set;
  };
  Multiname out;
  // Qualified sources keep their namespace and the qualified bit, and still follow the name rules.
  for (const char* text : {"*", "@*", "@a", "a"}) {
    toplevel->withDefaultNamespace(Multiname(other, name(text), true), out);
    EXPECT_TRUE(out.isQualified()) << text;
    EXPECT_EQ(out.namespaceAt(0), other) << text;
    EXPECT_EQ(out.namespaceCount(), 1u) << text;
    EXPECT_EQ(out.isAttribute(), text[0] == '@') << text;
    const char* local = text[0] == '@' ? text + 1 : text;
    EXPECT_EQ(out.name(), local[0] == '*' ? nullptr : name(local)) << text;
  }
  // A set holding the default namespace is kept; a set of one becomes its namespace.
  NamespaceSet* both = setOf({other, dxns});
  toplevel->withDefaultNamespace(Multiname(both, name("a")), out);
  EXPECT_EQ(out.namespaceSet(), both);
  toplevel->withDefaultNamespace(Multiname(setOf({dxns}), name("a")), out);
  EXPECT_FALSE(out.hasNamespaceSet());
  EXPECT_EQ(out.namespaceAt(0), dxns);
  // Otherwise the default namespace is appended, whatever kinds share its uri.
  toplevel->withDefaultNamespace(Multiname(setOf({protectedOne}), name("a")), out);
  ASSERT_TRUE(out.hasNamespaceSet());
  EXPECT_EQ(out.namespaceCount(), 2u);
  EXPECT_EQ(out.namespaceAt(0), protectedOne);
  EXPECT_EQ(out.namespaceAt(1), dxns);
  EXPECT_TRUE(out.namespaceSet()->containsPublic());
  // No namespace stays none.
  Multiname any;
  any.setName(name("a"));
  toplevel->withDefaultNamespace(any, out);
  EXPECT_TRUE(out.isAnyNamespace());
}

TEST_F(ToplevelTest, E4XNamesOfQNameObjects) {
  // One object stands for the QName @ns::* ; new attribute names are recorded.
  struct FakeQNames : QNameSupport {
    Atom qname = kUndefinedAtom;
    String* uriText = nullptr;
    String* made = nullptr;
    ScriptObject* result = nullptr;
    bool isQName(Atom a) override { return a == qname; }
    bool isAttributeName(Atom) override { return true; }
    String* uri(Atom) override { return uriText; }
    String* localName(Atom) override { return nullptr; }
    ScriptObject* newAttributeName(Toplevel*, String* name) override {
      made = name;
      return result;
    }
  } q;
  ScriptObject* marker = objectClass->newInstance();
  q.qname = marker->toAtom();
  q.uriText = core->internStringLatin1("urn:x");
  q.result = objectClass->newInstance();
  EXPECT_EQ(thrown([&] { toplevel->toAttributeName(str("x")); }).first, 1001);  // no XML library yet
  toplevel->setQNameSupport(&q);
  EXPECT_EQ(toplevel->toAttributeName(q.qname), marker);
  EXPECT_EQ(toplevel->toAttributeName(str("x")), q.result);
  EXPECT_EQ(text(q.made), "x");
  Namespace* ns = core->newNamespace(str("urn:y"), kPublicNamespace);
  toplevel->toAttributeName(reinterpret_cast<uintptr_t>(ns) | QZgc::kAtomNamespace);
  EXPECT_EQ(text(q.made), "urn:y");
  Multiname m;
  toplevel->toXMLName(q.qname, m);
  EXPECT_TRUE(m.isAttribute());
  EXPECT_TRUE(m.isAnyName());
  EXPECT_EQ(m.namespaceAt(0)->uri(), q.uriText);
  toplevel->setQNameSupport(nullptr);
}

TEST_F(ToplevelTest, ErrorsAreInstancesOfTheBuiltinErrorClasses) {
  attachErrorClasses();
  auto debugger = std::make_unique<AttachedDebugger>(core.get());
  auto e = thrownError([&] { toplevel->toTraits(kNullObjectAtom); });
  EXPECT_EQ(e.first, "TypeError");
  EXPECT_EQ(e.second, "Error #1009: Cannot access a property or method of a null object reference.");
  EXPECT_EQ(thrownError([&] { toplevel->throwArgumentErrorName(1508, "objectEncoding"); }),
            std::make_pair(
                std::string("ArgumentError"),
                std::string("Error #1508: The value specified for argument objectEncoding is invalid.")));
  EXPECT_EQ(thrownError([&] { toplevel->throwNullArgumentError("listener"); }).second,
            "Error #2007: Parameter listener must be non-null.");
  EXPECT_EQ(thrownError([&] { toplevel->throwRangeError(1125, latin1("3"), latin1("2")); }).first,
            "RangeError");
  EXPECT_EQ(thrownError([&] { toplevel->throwReferenceErrorForName(1065, latin1("foo")); }).second,
            "Error #1065: Variable foo is not defined.");
  // Byte-array errors go out through the same classes; a class the table lacks falls back to Error's.
  EXPECT_EQ(
      thrownError([&] { toplevel->streams()->throwStreamError(StreamErrorClass::kRangeError, 2006); }).first,
      "RangeError");
  EXPECT_EQ(thrownError([&] { toplevel->throwEOFError(2030); }).second,
            "Error #2030: End of file was encountered.");
  debugger.reset();
}

TEST_F(ToplevelTest, HooksAndWrappers) {
  // The base toplevel denies privileged operations.
  EXPECT_FALSE(toplevel->permissionGranted(0));
  EXPECT_EQ(toplevel->hostClassLookup(0), nullptr);
  struct Factory : WrapperFactory {
    ClassClosure* cls;
    int made = 0;
    ScriptObject* createWrapper(Toplevel*) override {
      made++;
      return cls->newInstance();
    }
  } factory;
  factory.cls = cClass;
  int record = 0;
  ScriptObject* w = toplevel->getOrCreateWrapper(&record, factory);
  EXPECT_EQ(toplevel->getOrCreateWrapper(&record, factory), w);
  EXPECT_EQ(toplevel->getWrapper(&record), w);
  EXPECT_EQ(toplevel->getWrapper(7), nullptr);
  EXPECT_NE(toplevel->getOrCreateWrapper(7, factory), w);
  EXPECT_EQ(factory.made, 2);
}

// A host toplevel whose character sets record what the streams ask of them.
class CharsetToplevel : public Toplevel {
 public:
  static CharsetToplevel* create(AvmCore* core) {
    void* mem = core->gc()->alloc(sizeof(CharsetToplevel), QZgc::kZero | QZgc::kContainsPointers |
                                                               QZgc::kFinalize | QZgc::kExactlyTraced);
    return new (mem) CharsetToplevel(core);
  }
  // The code page of a name is its length.
  int32_t charsetCodePage(String* name) override { return name->length(); }
  String* readMultiByte(int32_t codePage, uint32_t length, DataInput* source) override {
    readPage = codePage;
    std::string bytes(length, '\0');
    source->read(bytes.data(), length);
    return core()->newStringLatin1(bytes.c_str());
  }
  void writeMultiByte(int32_t codePage, String* s, DataOutput* sink) override {
    sink->writeByte(codePage);
    sink->writeUTFBytes(s);
  }
  String* decodeSystemCodePage(const uint8_t* zeroTerminated, uint32_t length) override {
    return core()->newStringLatin1("decoded");
  }
  int32_t readPage = -1;

 private:
  explicit CharsetToplevel(AvmCore* core) : Toplevel(core) {}
};

TEST_F(ToplevelTest, TheStreamsCharacterSetsAreTheToplevels) {
  const uint8_t data[] = {'a', 'b', 'c'};
  String* charset = core->newStringLatin1("four");
  // The base knows none: the text is empty and nothing is read or written.
  BytesInput plain(toplevel->streams(), data, 3);
  EXPECT_EQ(plain.readMultiByte(2, charset), core->emptyString());
  EXPECT_EQ(plain.available(), 3u);
  EXPECT_EQ(toplevel->streams()->decodeSystemCodePage(data, 3), nullptr);

  CharsetToplevel* host = CharsetToplevel::create(core.get());
  keep[95] = host;
  BytesInput in(host->streams(), data, 3);
  StringUtf8Buffer text(in.readMultiByte(2, charset));
  EXPECT_EQ(std::string(text.c_str()), "ab");
  EXPECT_EQ(host->readPage, 4);
  EXPECT_EQ(in.available(), 1u);
  EXPECT_EQ(thrown([&] { in.readMultiByte(2, charset); }).first, 2030) << "the stream checks the count first";
  EXPECT_EQ(host->readPage, 4);

  ByteArray out(host->streams(), gc.get());
  out.writeMultiByte(core->newStringLatin1("xy"), charset);
  ASSERT_EQ(out.length(), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.bytes()), 3), "\x04xy");
  StringUtf8Buffer decoded(host->streams()->decodeSystemCodePage(data, 3));
  EXPECT_EQ(std::string(decoded.c_str()), "decoded");
}

}  // namespace
}  // namespace korvex::testing
