// The compiled-code support interface: method frame records, global binding resolution, late names,
// calls, object and catch-scope creation, exception dispatch over handler ranges, the null-receiver
// errors and pool access.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "aot_fixture.h"
#include "vm/core/error_messages.h"
#include "vm/exec/abc_decoder.h"
#include "vm/exec/compiled_library_record.h"

namespace korvex::testing {
namespace {

struct Calls {
  int count = 0;
  int throwsLeft = 0;
  Atom receiver = kUndefinedAtom;
};
Calls gCalls;

Atom countCall(MethodEnv* env, int32_t, Atom* argv) {
  gCalls.count++;
  gCalls.receiver = argv[0];
  if (gCalls.throwsLeft > 0) {
    gCalls.throwsLeft--;
    env->toplevel()->throwError(kNotImplementedError);
  }
  return intToAtom(gCalls.count);
}

// A callable object that records the receiver it was called with.
class RecordingFunction : public ScriptObject {
 public:
  using ScriptObject::ScriptObject;
  Atom call(int32_t, Atom* argv) override {
    gCalls.receiver = argv[0];
    return intToAtom(++gCalls.count);
  }
};

// QName objects of the test: any object entered here with its uri and local name.
class FakeQNames : public QNameSupport {
 public:
  struct Entry {
    Atom qname;
    String* uri;
    String* local;
  };
  std::vector<Entry> entries;
  const Entry* find(Atom a) {
    for (const Entry& e : entries)
      if (e.qname == a) return &e;
    return nullptr;
  }
  bool isQName(Atom a) override { return find(a) != nullptr; }
  bool isAttributeName(Atom) override { return false; }
  String* uri(Atom a) override { return find(a)->uri; }
  String* localName(Atom a) override { return find(a)->local; }
  ScriptObject* newAttributeName(Toplevel*, String*) override { return nullptr; }
};

class AotSupportTest : public AotTest {
 protected:
  void SetUp() override {
    gCalls = Calls();
    AotTest::SetUp();
  }
  void buildBlock(BlockWriter& b) override {
    nameAnswer = b.qname(1, "answer");
    nameE = b.qname(1, "e");
    nameInt = b.qname(1, "int");
    uint32_t twice = b.qname(1, "Twice"), x = b.qname(1, "x"), geomX = b.qname(2, "x");
    twiceAt = b.instance(twice, 0, {}, {{kTraitSlot, x, 0}, {kTraitSlot, geomX, 0}});
    nameK = b.qname(1, "k");
    holderAt = b.instance(b.qname(1, "Holder"), 0, {}, {{kTraitConst, nameK, 0}});
  }
  // A script defining name whose initialiser is methods[index] (countCall).
  MethodEnv* defineScript(const char* name, int index) {
    Traits* st = hold(Traits::create(pool, objectTraits, 32, 0, Traits::kNoPosition, kScriptTraits));
    st->resolve(toplevel);
    methods[index]->setAtomEntry(countCall);
    methods[index]->makeMethodOf(st);
    st->setInitMethod(methods[index]);
    VTable* vt = hold(VTable::create(st, objectVTable, toplevel));
    ScopeChain* scope = hold(ScopeChain::create(gc.get(), vt, poolEnv, nullptr, nullptr, nullptr));
    MethodEnv* script = hold(MethodEnv::createWithExtra(methods[index], scope));
    DomainLookup::of(core.get())
        ->addNamedScript(pool, core->internStringLatin1(name), core->publicNamespace(), methods[index]);
    DomainLookup::of(core.get())->registerScriptEnvs(poolEnv, &script, 1);
    return script;
  }

  uint32_t nameAnswer = 0, nameE = 0, nameInt = 0, twiceAt = 0, nameK = 0, holderAt = 0;
};

TEST_F(AotSupportTest, MethodFramesLinkAndUnlinkEvenWhenAThrowUnwindsThem) {
  EXPECT_EQ(core->currentMethodFrame, f());
  EXPECT_EQ(f()->env(), env);
  EXPECT_EQ(f()->dxns(), nullptr);
  try {
    MethodFrame inner(core.get(), env);
    EXPECT_EQ(inner.link(), f());
    EXPECT_EQ(core->currentMethodFrame, &inner);
    inner.setDxns(core->publicNamespace());
    EXPECT_EQ(inner.envWord() & MethodFrame::kTagMask, MethodFrame::kDxnsTag);
    EXPECT_EQ(inner.env(), env);
    EXPECT_EQ(inner.dxns(), core->publicNamespace());
    core->throwAtom(str("unwind"));
  } catch (const ScriptThrow&) {
  }
  EXPECT_EQ(core->currentMethodFrame, f());
  MethodFrame context(core.get(), static_cast<CodeContext*>(nullptr));
  EXPECT_EQ(context.env(), nullptr);
}

TEST_F(AotSupportTest, AGlobalBindingIsResolvedOnceAndStaysEmptyWhileItsInitialiserThrows) {
  MethodEnv* script = defineScript("answer", 1);
  BindingCache* cache = poolEnv->bindingCache();
  void** entry = const_cast<void**>(cache->entryAddress(nameAnswer));
  gCalls.throwsLeft = 1;
  EXPECT_EQ(thrown([&] { aotResolveGlobalBinding(entry, f()); }).first, kNotImplementedError);
  EXPECT_EQ(*entry, nullptr);
  ScriptObject* global = aotResolveGlobalBinding(entry, f());
  EXPECT_EQ(gCalls.count, 2);
  EXPECT_EQ(global, script->extraObject());
  EXPECT_EQ(*entry, global);

  void** undefinedEntry = const_cast<void**>(cache->entryAddress(nameE));
  EXPECT_EQ(thrown([&] { aotResolveGlobalBinding(undefinedEntry, f()); }).first, 1065);
  EXPECT_EQ(*undefinedEntry, nullptr);
}

TEST_F(AotSupportTest, ALateQNameUsesItsOwnNamespace) {
  VTable* twiceVT = hold(makeVTable(makeClass(pool, twiceAt, "Twice", objectTraits), objectVTable));
  ScriptObject* twice = hold(ScriptObject::create(twiceVT, nullptr));
  Namespace* geom = pool->getNamespace(2);
  String* x = core->internStringLatin1("x");
  twice->coerceAndSetSlot(bindingId(twice->traits()->findBinding(x, core->publicNamespace())), intToAtom(1));
  twice->coerceAndSetSlot(bindingId(twice->traits()->findBinding(x, geom)), intToAtom(2));

  VTable* qnameVT =
      hold(makeVTable(makeClass(pool, Traits::kNoPosition, "QName", objectTraits), objectVTable));
  qnameVT->traits()->setBuiltinType(kBuiltinQName);
  ScriptObject* qname = hold(ScriptObject::create(qnameVT, nullptr));
  FakeQNames qnames;
  qnames.entries.push_back({qname->toAtom(), geom->uri(), x});
  toplevel->setQNameSupport(&qnames);

  // The compiled name: a runtime name in the public namespace only.
  Multiname late(hold(NamespaceSet::create(gc.get(), core->publicNamespace())), nullptr);
  late.setFlags(late.flags() | Multiname::kRuntimeName);
  EXPECT_EQ(aotGetPropertyLate(f(), &late, qname->toAtom(), twice->toAtom()), intToAtom(2));
  EXPECT_EQ(aotGetPropertyLate(f(), &late, str("x"), twice->toAtom()), intToAtom(1));
  // A runtime namespace qualifies the compiled name the same way.
  Multiname runtimeNs(static_cast<Namespace*>(nullptr), x);
  runtimeNs.setFlags(Multiname::kRuntimeNamespace);
  EXPECT_EQ(aotGetPropertyRuntimeNs(f(), &runtimeNs, geom->toAtom(), twice->toAtom()), intToAtom(2));
  aotSetPropertyLate(f(), &late, qname->toAtom(), twice->toAtom(), intToAtom(5));
  EXPECT_EQ(twice->getSlotAtom(bindingId(twice->traits()->findBinding(x, geom))), intToAtom(5));
  toplevel->setQNameSupport(nullptr);
}

// A receiver whose dynamic properties live in a table of its own, keyed by the atoms themselves.
class KeyedObject : public ScriptObject {
 public:
  using ScriptObject::ScriptObject;
  std::vector<std::pair<Atom, Atom>> entries;
  Atom getAtomProperty(Atom name) override {
    for (auto& e : entries)
      if (e.first == name) return e.second;
    return kUndefinedAtom;
  }
  void setAtomProperty(Atom name, Atom value) override { entries.push_back({name, value}); }
  bool deleteAtomProperty(Atom name) override {
    size_t before = entries.size();
    std::erase_if(entries, [&](auto& e) { return e.first == name; });
    return entries.size() != before;
  }
};

TEST_F(AotSupportTest, ObjectKeysKeepTheirIdentityOnTableKeyedReceivers) {
  VTable* keyedVT = makeInstanceVTable(pool, Traits::kNoPosition, "Keyed");
  keyedVT->traits()->setFlag(kTraitsTableByPointer);
  auto* keyed = hold(ScriptObject::createOf<KeyedObject>(keyedVT, nullptr));
  Atom key = plainObject()->toAtom(), otherKey = plainObject()->toAtom();
  Multiname late(hold(NamespaceSet::create(gc.get(), core->publicNamespace())), nullptr);
  late.setFlags(late.flags() | Multiname::kRuntimeName);
  aotSetPropertyLate(f(), &late, key, keyed->toAtom(), intToAtom(7));
  ASSERT_EQ(keyed->entries.size(), 1u);
  EXPECT_EQ(keyed->entries[0].first, key);
  EXPECT_EQ(aotGetPropertyLate(f(), &late, key, keyed->toAtom()), intToAtom(7));
  EXPECT_EQ(aotGetPropertyLate(f(), &late, otherKey, keyed->toAtom()), kUndefinedAtom);
  EXPECT_TRUE(aotDeletePropertyLate(f(), &late, key, keyed->toAtom()));
  EXPECT_TRUE(keyed->entries.empty());
}

TEST_F(AotSupportTest, NewObjectKeepsTheFirstOfRepeatedNames) {
  Atom values[] = {str("a"), intToAtom(1), str("b"), intToAtom(3), str("a"), intToAtom(2)};
  ScriptObject* o = aotNewObject(f(), 6, values);
  EXPECT_EQ(o->getAtomProperty(str("a")), intToAtom(1));
  EXPECT_EQ(o->getAtomProperty(str("b")), intToAtom(3));
  EXPECT_EQ(o->getDelegate(), objectClass->prototypePtr());
  Atom badName[] = {intToAtom(1), intToAtom(1)};
  EXPECT_EQ(thrown([&] { aotNewObject(f(), 2, badName); }).first, 1009);
}

TEST_F(AotSupportTest, CallPropLexCallsTheFoundFunctionWithANullReceiver) {
  ScriptObject* fn = hold(ScriptObject::createOf<RecordingFunction>(objectVTable, nullptr));
  ScriptObject* holder = plainObject();
  holder->setAtomProperty(str("f"), fn->toAtom());
  Multiname name = pub("f");
  Atom argv[2] = {holder->toAtom(), intToAtom(7)};
  aotCallPropertyArgs(f(), &name, 2, argv);
  EXPECT_EQ(gCalls.receiver, holder->toAtom());
  argv[0] = holder->toAtom();
  aotCallPropLex(f(), &name, 2, argv);
  EXPECT_EQ(gCalls.receiver, kNullObjectAtom);
  Atom callArgs[1] = {kNullObjectAtom};
  EXPECT_EQ(aotCallValue(f(), fn->toAtom(), 1, callArgs), intToAtom(3));
}

TEST_F(AotSupportTest, NullReceiversAndNonCallablesRaiseTheirErrors) {
  Multiname name = pub("p");
  Atom argv[2] = {kNullObjectAtom, kUndefinedAtom};
  VTable* listVT =
      hold(makeVTable(makeClass(pool, Traits::kNoPosition, "XMLList", objectTraits), objectVTable));
  listVT->traits()->setBuiltinType(kBuiltinXMLList);
  Atom list = hold(ScriptObject::create(listVT, nullptr))->toAtom();
  struct Case {
    const char* what;
    std::function<void()> run;
    int32_t error;
  } cases[] = {
      {"read of null", [&] { aotGetProperty(f(), &name, kNullObjectAtom); }, 1009},
      {"read of undefined", [&] { aotGetProperty(f(), &name, kUndefinedAtom); }, 1010},
      {"write to undefined", [&] { aotSetProperty(f(), &name, kUndefinedAtom, intToAtom(1)); }, 1010},
      {"call on null", [&] { aotCallPropertyArgs(f(), &name, 1, argv); }, 1009},
      {"call of a number", [&] { aotCallValue(f(), intToAtom(1), 1, argv); }, 1006},
      {"new of a number", [&] { aotConstruct(f(), intToAtom(1), 1, argv); }, 1007},
      {"type application", [&] { aotApplyType(f(), 1, argv); }, 1127},
      {"runtime namespace",
       [&] { aotGetPropertyRuntimeNs(f(), &name, intToAtom(1), plainObject()->toAtom()); }, 1080},
      {"delete by XMLList", [&] { aotDeletePropertyLate(f(), &name, list, plainObject()->toAtom()); }, 1119},
      {"descendants of a number", [&] { aotGetDescendants(f(), &name, intToAtom(1)); }, 1016},
      {"null reference", [&] { aotThrowNullReference(env); }, 1009},
      {"null receiver", [&] { aotThrowNullReceiver(env, kNullStringAtom); }, 1009},
      {"undefined receiver", [&] { aotThrowNullReceiver(env, kUndefinedAtom); }, 1010},
      {"other receiver", [&] { aotThrowNullReceiver(env, intToAtom(0)); }, 1009},
  };
  for (const Case& c : cases) EXPECT_EQ(thrown(c.run).first, c.error) << c.what;
  EXPECT_EQ(aotNextName(f(), plainObject()->toAtom(), 0), kNullStringAtom);
  EXPECT_EQ(aotNextValue(f(), plainObject()->toAtom(), 0), kUndefinedAtom);
}

TEST_F(AotSupportTest, AHandlerCoversItsRangeWithoutItsEndAndFiltersByType) {
  VTable* pointVT = makeInstanceVTable(pool, Traits::kNoPosition, "Point");
  AotExceptionHandler handlers[3] = {{0, 10, {}}, {5, 10, {}}, {10, 20, {}}};
  Traits* types[3] = {nullptr, pointVT->traits(), nullptr};
  struct Case {
    int32_t position;
    int32_t handlers;
    int32_t expected;  // -1: thrown on to the enclosing frame
  } cases[] = {{0, 3, 0}, {9, 3, 0}, {10, 3, 2}, {10, 2, -1}, {7, 2, 0}, {20, 3, -1}};
  for (const Case& c : cases) {
    int32_t chosen = -2;
    Atom out = kUndefinedAtom;
    bool rethrown = false;
    try {
      ExceptionFrame ef(core.get());
      try {
        core->throwAtom(str("boom"));
      } catch (const ScriptThrow&) {
        chosen = aotFindExceptionHandler(env, &ef, c.position, c.handlers, handlers, types, &out);
      }
    } catch (const ScriptThrow& t) {
      rethrown = true;
      EXPECT_EQ(text(core->atomToString(t.exception->value())), "boom");
    }
    EXPECT_EQ(core->currentMethodFrame, f());
    if (c.expected < 0) {
      EXPECT_TRUE(rethrown) << c.position;
    } else {
      EXPECT_EQ(chosen, c.expected) << c.position;
      EXPECT_EQ(text(core->atomToString(out)), "boom");
    }
  }
}

TEST_F(AotSupportTest, ACatchScopeHasTheDescribedTypedSlot) {
  AotCatchScopeDescriptor d{};
  core->setBuiltinTraits(kBuiltinObject, objectTraits);
  EXPECT_EQ(aotResolveCatchType(env, &d), objectTraits);  // no variable: a plain Object scope
  d.nameIndex = nameE;
  // name, kind (slot), slot id 0, type int
  uint8_t trait[] = {uint8_t(nameE), kTraitSlot, 0, uint8_t(nameInt)};
  std::copy(std::begin(trait), std::end(trait), d.trait);
  Traits* catchTraits = aotResolveCatchType(env, &d);
  ASSERT_NE(catchTraits, nullptr);
  EXPECT_EQ(catchTraits->posKind(), kCatchTraits);
  Atom scope = aotNewCatchScope(f(), catchTraits);
  auto* object = reinterpret_cast<ScriptObject*>(atomPointer(scope));
  Binding b = catchTraits->findBinding(core->internStringLatin1("e"), core->publicNamespace());
  ASSERT_EQ(bindingKind(b), kBindVar);
  object->coerceAndSetSlot(bindingId(b), str("7"));
  EXPECT_EQ(object->getSlotAtom(bindingId(b)), intToAtom(7));

  d.trait[1] = kTraitMethod;
  EXPECT_EQ(thrown([&] { aotResolveCatchType(env, &d); }).first, 1107);
  d.trait[1] = kTraitSlot;
  std::fill(std::begin(d.trait), std::end(d.trait), 0x80);  // a value that never ends
  EXPECT_EQ(thrown([&] { aotResolveCatchType(env, &d); }).first, 1107);
}

TEST_F(AotSupportTest, PoolStringsAndTheRecordsPool) {
  EXPECT_EQ(aotGetPoolString(pool, 0), core->emptyString());
  EXPECT_EQ(aotGetPoolString(pool, 1), core->internStringLatin1("answer"));
  static CompiledLibraryRecord record{};
  EXPECT_EQ(aotPoolOfRecord(pool, &record), nullptr);
  registerParsedPool(&record, pool);
  EXPECT_EQ(aotPoolOfRecord(pool, &record), pool);
  unregisterParsedPool(pool);
  EXPECT_EQ(aotPoolOfRecord(pool, &record), nullptr);
}

TEST_F(AotSupportTest, ArraysAndArgumentsObjectsHoldTheirValuesInOrder) {
  Atom values[3] = {intToAtom(1), str("two"), kUndefinedAtom};
  ArrayObject* array = aotNewArray(f(), 3, values);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->getLength(), 3u);
  for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(array->getUintProperty(i), values[i]);
  // Index -1 is the dynamic property "-1", not an element.
  array->setAtomProperty(str("-1"), intToAtom(9));
  EXPECT_EQ(aotGetIntIndex(f(), -1, array->toAtom()), intToAtom(9));
  EXPECT_EQ(array->getLength(), 3u);
  EXPECT_EQ(aotNewArrayEnv(env, values, 0)->getLength(), 0u);

  // A function's arguments object: the arguments after the receiver, its callee the function.
  methods[2]->makeIntoFunction(
      toplevel, hold(ScopeDescription::create(gc.get(), functionTraits, nullptr, nullptr, nullptr, 0, nullptr,
                                              nullptr)));
  VTable* functionVT = toplevel->functionClass()->ivtable();
  ScopeChain* scope = hold(ScopeChain::create(gc.get(), functionVT, poolEnv, nullptr, nullptr, nullptr));
  MethodEnv* fenv = hold(MethodEnv::createWithExtra(methods[2], scope));
  ScriptObject* function = plainObject();
  fenv->setExtraObject(function);
  Atom argv[3] = {kNullObjectAtom, intToAtom(4), intToAtom(5)};
  ArrayObject* arguments = aotNewArguments(fenv, argv, 2);
  EXPECT_EQ(arguments->getLength(), 2u);
  EXPECT_EQ(arguments->getUintProperty(0), intToAtom(4));
  EXPECT_EQ(arguments->getUintProperty(1), intToAtom(5));
  EXPECT_EQ(arguments->getAtomProperty(str("callee")), function->toAtom());
  EXPECT_FALSE(arguments->getAtomPropertyIsEnumerable(str("callee")));
}

TEST_F(AotSupportTest, AFunctionGetsItsScopeDescriptionOnceWithTheWithScopesMarked) {
  ScriptObject* global = plainObject();
  ScriptObject* with = plainObject();
  Traits* scopeTraits[2] = {objectTraits, objectTraits};
  Atom scopeValues[2] = {global->toAtom(), with->toAtom()};
  MethodInfo* method = methods[1];
  FunctionObject* fn = hold(aotNewFunction(env, int32_t(method->methodId()), scopeTraits, 1, 2, scopeValues));
  ScopeDescription* declared = method->declaringScope();
  ASSERT_NE(declared, nullptr);
  EXPECT_EQ(declared->traits(), functionTraits);
  EXPECT_EQ(declared->size(), 2);
  EXPECT_FALSE(declared->isWith(0));
  EXPECT_TRUE(declared->isWith(1));
  ScopeChain* chain = fn->callEnvironment()->scope();
  EXPECT_EQ(chain->getScope(0), global->toAtom());
  EXPECT_EQ(chain->getScope(1), with->toAtom());
  EXPECT_EQ(fn->getDelegate(), toplevel->functionClass()->prototypePtr());
  hold(aotNewFunction(env, int32_t(method->methodId()), scopeTraits, 1, 2, scopeValues));
  EXPECT_EQ(method->declaringScope(), declared);
  EXPECT_EQ(thrown([&] { aotNewFunction(env, 999, scopeTraits, 0, 0, scopeValues); }).first, 1107);
}

TEST_F(AotSupportTest, AClassGetsItsTwoScopeDescriptionsAndRunsItsInitialiser) {
  Traits* itraits = makeClass(pool, Traits::kNoPosition, "C", objectTraits);
  Traits* ctraits = hold(Traits::create(pool, classTraits, 48, 0, Traits::kNoPosition, kClassTraits));
  ctraits->setNames(core->publicNamespace(), core->internStringLatin1("C$"));
  ctraits->setInstanceTraits(itraits);
  methods[1]->setAtomEntry(countCall);
  methods[1]->makeMethodOf(itraits);
  itraits->setInitMethod(methods[1]);
  methods[2]->setAtomEntry(countCall);
  methods[2]->makeMethodOf(ctraits);
  ctraits->setInitMethod(methods[2]);
  pool->addClass(ctraits);
  int32_t index = int32_t(pool->classCount() - 1);

  Traits* scopeTraits[2] = {objectTraits, classTraits};
  Atom scopeValues[2] = {plainObject()->toAtom(), objectClass->toAtom()};
  ClassClosure* cc = hold(aotNewClass(env, index, scopeTraits, objectClass, 0, 2, scopeValues));
  EXPECT_EQ(gCalls.count, 1);
  EXPECT_EQ(gCalls.receiver, cc->toAtom());
  EXPECT_EQ(cc->ivtable()->traits(), itraits);
  ScopeDescription* cdesc = ctraits->declaringScope();
  ASSERT_NE(cdesc, nullptr);
  EXPECT_EQ(cdesc->size(), 2);
  EXPECT_EQ(cdesc->entryTraits(1), classTraits);
  ASSERT_NE(itraits->declaringScope(), nullptr);
  EXPECT_EQ(itraits->declaringScope()->entryTraits(2), ctraits);
  EXPECT_EQ(thrown([&] { aotNewClass(env, index + 1, scopeTraits, objectClass, 0, 2, scopeValues); }).first,
            1107);
}

TEST_F(AotSupportTest, ConstantsAreWrittenOnlyByTheirTypesInitialiser) {
  Traits* holderTraits = makeClass(pool, holderAt, "Holder", objectTraits);
  methods[3]->makeMethodOf(holderTraits);
  holderTraits->setInitMethod(methods[3]);
  VTable* holderVT = hold(makeVTable(holderTraits, objectVTable));
  ScriptObject* holder = hold(ScriptObject::create(holderVT, nullptr));
  Multiname k = pub("k");
  EXPECT_EQ(thrown([&] { aotInitProperty(f(), &k, holder->toAtom(), intToAtom(1)); }).first, 1074);
  MethodEnv* init = hold(MethodEnv::create(
      methods[3], hold(ScopeChain::create(gc.get(), holderVT, poolEnv, nullptr, nullptr, nullptr))));
  MethodFrame initFrame(core.get(), init);
  aotInitProperty(&initFrame, &k, holder->toAtom(), intToAtom(1));
  EXPECT_EQ(aotGetProperty(&initFrame, &k, holder->toAtom()), intToAtom(1));
}

TEST_F(AotSupportTest, ScopeSearchInAndEarlyBoundLookups) {
  ScriptObject* global = plainObject();
  ScriptObject* with = plainObject();
  with->setAtomProperty(str("w"), intToAtom(1));
  Atom scopes[2] = {global->toAtom(), with->toAtom()};
  Multiname w = pub("w"), nowhere = pub("nowhere");
  EXPECT_EQ(aotFindPropStrict(nullptr, &w, env, 1, 2, scopes), with->toAtom());
  EXPECT_EQ(thrown([&] { aotFindPropStrict(nullptr, &w, env, -1, 2, scopes); }).first, 1065);
  EXPECT_EQ(thrown([&] { aotFindPropStrict(nullptr, &nowhere, env, 1, 2, scopes); }).first, 1065);
  EXPECT_TRUE(aotIn(f(), str("w"), with->toAtom()));
  EXPECT_FALSE(aotIn(f(), str("v"), with->toAtom()));

  // An interface slot that holds the implementing environment answers it directly.
  ScriptObject* receiver = plainObject();
  MethodInfo* interfaceMethod = methods[2];
  uint64_t id = reinterpret_cast<uintptr_t>(interfaceMethod);
  objectVTable->setInterfaceSlot(int(id % VTable::kInterfaceSlots), env);
  EXPECT_EQ(aotFindInterfaceMethod(nullptr, interfaceMethod, receiver), env);
  EXPECT_EQ(thrown([&] { aotFindInterfaceMethod(nullptr, interfaceMethod, nullptr); }).first, 1009);
  EXPECT_EQ(thrown([&] { aotGetVTableMethod(f(), 12345, receiver->toAtom()); }).first, 1006);
}

TEST_F(AotSupportTest, VectorTypesAreFoundByTheirElementTypesName) {
  Traits* point = makeClass(pool, Traits::kNoPosition, "Point", objectTraits);
  Namespace* vectorNs = pool->getNamespace(3);
  Traits* vectorOfPoint = makeClass(pool, Traits::kNoPosition, "Vector.<Point>", objectTraits);
  DomainLookup* lookup = DomainLookup::of(core.get());
  lookup->addDomainTraits(pool, core->internStringLatin1("Vector.<Point>"), vectorNs, vectorOfPoint);
  EXPECT_EQ(aotVectorTraits(point, vectorNs), vectorOfPoint);
  EXPECT_EQ(aotVectorTraits(point, core->publicNamespace()), nullptr);
  EXPECT_EQ(aotVectorTraits(nullptr, vectorNs), nullptr);

  // A private element type is named with its namespace's index in its pool.
  Namespace* hidden = core->internNamespace(
      Namespace::create(gc.get(), kEmptyAtom, core->internStringLatin1("hidden"), kPrivateNamespace, 0));
  pool->addNamespace(hidden);
  Traits* secret = makeClass(pool, Traits::kNoPosition, "Secret", objectTraits, pool->namespaceCount() - 1);
  std::string name = "Vector.<_PrivateNS_" + std::to_string(pool->namespaceCount() - 1) +
                     text(secret->formattedName()) + ">";
  Traits* vectorOfSecret = makeClass(pool, Traits::kNoPosition, "VectorOfSecret", objectTraits);
  lookup->addDomainTraits(pool, core->internStringLatin1(name.c_str()), vectorNs, vectorOfSecret);
  EXPECT_EQ(aotVectorTraits(secret, vectorNs), vectorOfSecret);
}

TEST_F(AotSupportTest, PrimitiveMethodTablesNeedTheirBuiltinClasses) {
  EXPECT_EQ(thrown([&] { aotStringMethod(f(), 0); }).first, 1107);
  EXPECT_EQ(thrown([&] { aotNumberMethod(f(), 0); }).first, 1107);
  table->classes[kNamespaceClassIndex] = makeClassObject(objectVTable, "Namespace");
  EXPECT_EQ(thrown([&] { aotNamespaceMethod(f(), 100000); }).first, 1006);
}

}  // namespace
}  // namespace korvex::testing
