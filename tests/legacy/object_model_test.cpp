// The object model's operations over the fake player: deletion and attributes, prototypes by version,
// elements and length, accessors and watchers, the auxiliary record, class names, event bits, name tables
// and constant pools.
#include <functional>
#include <string>
#include <vector>

#include "legacy/object/atom_store.h"
#include "legacy/object/constant_pool.h"
#include "legacy/object/name_table.h"
#include "tests/legacy/legacy_fixture.h"

namespace coreplayer::testing {
namespace {

std::vector<std::string> gLog;

void noteCall(NativeCallInfo& call) {
  std::string line = "call";
  for (int32_t i = 0; i < call.argc; i++) line += " " + std::to_string(static_cast<long long>(call.args[i]));
  gLog.push_back(line);
}

class ObjectModelTest : public LegacyTest {
 protected:
  void SetUp() override {
    LegacyTest::SetUp();
    gLog.clear();
  }
  ScriptAtom function(NativeHandler fn = noteCall) {
    return objectAtom(host->keep(bridge->newNativeFunction(fn, 0)));
  }
  ScriptAtom value(ScriptObject* o, const char* key) {
    PropertyEntry* s = o->findOwn(name(key), true);
    return s ? s->plainValue() : 0;
  }
  std::vector<std::string> names(ScriptObject* o) {
    std::vector<std::string> out;
    PropertyIterator it;
    ScriptObject::initPropertyIterator(it, o, false);
    while (PropertyEntry* e = ScriptObject::nextProperty(it)) out.push_back(text(e->name()));
    return out;
  }
  ScriptObject* array(std::initializer_list<int32_t> values) {
    ScriptObject* a = host->keep(ScriptObject::newArray(gc.get(), 0));
    for (int32_t v : values) a->pushElement(intAtom(v), 0);
    return a;
  }
  std::string className(ScriptObject* o) { return text(o->getClassName()); }
};

TEST_F(ObjectModelTest, LookupsFollowTheCaseRuleAndTheAccessRule) {
  struct Case {
    int32_t version;
    size_t properties;
  } cases[] = {{6, 1}, {7, 2}};
  for (const Case& c : cases) {
    runVersion(c.version);
    ScriptObject* o = object();
    set(o, "Foo", intAtom(1));
    set(o, "foo", intAtom(2));
    EXPECT_EQ(names(o).size(), c.properties) << c.version;
    EXPECT_EQ(o->findVariable("FOO") != nullptr, c.version < 7) << c.version;
    EXPECT_NE(o->findVariableNoCase("FOO"), nullptr) << c.version;
  }
  // With 8 and more properties the index answers: a name differing from the last hit only in case.
  runVersion(7);
  ScriptObject* o = object();
  for (const char* key : {"a", "b", "c", "d", "e", "f", "g", "h", "Score"}) set(o, key, intAtom(1));
  ASSERT_NE(o->findOwn(name("Score"), true), nullptr);
  EXPECT_EQ(o->findOwn(name("score"), true), nullptr);
  ASSERT_NE(o->findOwn(name("score"), false), nullptr);
  EXPECT_EQ(text(o->findOwn(name("score"), false)->name()), "Score");
  // Refused access: every lookup of content answers null, the store does nothing.
  o->setSecurityContext(object(), nullptr);
  host->refused = o;
  EXPECT_EQ(o->findSlot(name("Score"), true), nullptr);
  EXPECT_EQ(o->findVariable("a"), nullptr);
  EXPECT_EQ(o->findVariableNoCase("a"), nullptr);
  EXPECT_FALSE(o->setNumberVariable("a", 2));
  EXPECT_FALSE(o->deleteSlot(name("a")));
  ScriptAtom out = 0;
  scriptatom::setObject(&out, o);
  EXPECT_EQ(out, kUndefinedValue);
  host->refused = nullptr;
  EXPECT_NE(o->findSlot(name("Score"), true), nullptr);
  scriptatom::setObject(&out, o);
  EXPECT_EQ(out, objectAtom(o));
  // A clip's object is stored as a reference to its handle.
  ScriptObject* clip = host->clipObject(host->addClip("c", nullptr, "_level0.c"));
  scriptatom::setObject(&out, clip);
  EXPECT_EQ(out, clipAtom(clip->getHandle()));
  scriptatom::setObject(&out, nullptr);
  EXPECT_EQ(out, kUndefinedValue);
}

TEST_F(ObjectModelTest, VariableStoresByName) {
  ScriptObject* o = object();
  EXPECT_TRUE(o->setVariable("t", "text"));
  EXPECT_TRUE(o->setNumberVariable("n", 2.5));
  EXPECT_TRUE(o->setBooleanVariable("b", true));
  EXPECT_TRUE(o->setStringVariable(name("s"), nullptr));
  EXPECT_EQ(text(value(o, "t")), "text");
  EXPECT_EQ(atomDouble(value(o, "n")), 2.5);
  EXPECT_EQ(value(o, "b"), kTrueValue);
  EXPECT_EQ(text(value(o, "s")), "");
  EXPECT_FALSE(o->setNumberVariable("", 1));
  set(o, "__resolve", objectAtom(object()));
  EXPECT_NE(o->findResolve(), nullptr);
  EXPECT_TRUE(o->mayHaveResolve);
  EXPECT_TRUE(o->deleteSlot(name("__resolve")));
  EXPECT_FALSE(o->mayHaveResolve);
}

TEST_F(ObjectModelTest, StoresWhileTheGlobalObjectIsBuiltAreNotReported) {
  ScriptObject* o = object();
  host->building = true;
  set(o, "quiet", intAtom(1));
  EXPECT_EQ(host->storeReports, 0);
  host->building = false;
  set(o, "heard", intAtom(1));
  EXPECT_EQ(host->storeReports, 1);
}

TEST_F(ObjectModelTest, DeletionAnswersWhetherAPropertyWent) {
  ScriptObject* o = object();
  set(o, "kept", intAtom(1), kPropDontDelete);
  set(o, "gone", intAtom(2));
  set(o, "onPress", function());
  set(o, "onRelease", function());
  EXPECT_EQ(o->eventHandlerMask(), (1u << 10) | (1u << 11));
  struct Case {
    const char* key;
    bool deleted;
  } cases[] = {{"kept", false}, {"absent", false}, {"gone", true}, {"gone", false}, {"onPress", true}};
  for (const Case& c : cases) EXPECT_EQ(o->deleteSlot(name(c.key)), c.deleted) << c.key;
  EXPECT_EQ(o->eventHandlerMask(), 1u << 11);
  EXPECT_EQ(names(o), (std::vector<std::string>{"kept", "onRelease"}));
  // A deleted getter goes with its property; a watcher stays for a later property of that name.
  set(o, "w", intAtom(0));
  ASSERT_TRUE(o->watch(name("w"), function(), intAtom(0), true));
  ASSERT_TRUE(o->addProperty(name("g"), function(), kNullValue, 0));
  EXPECT_TRUE(o->deleteSlot(name("g")));
  EXPECT_EQ(o->findHooks(name("g")), nullptr);
  EXPECT_TRUE(o->deleteSlot(name("w")));
  EXPECT_NE(o->findHooks(name("w")), nullptr);
}

TEST_F(ObjectModelTest, OlderContentClearsTheVersionBitsItWrites) {
  struct Case {
    uint32_t bit;
    int32_t writer;
    uint32_t flags;  // of the write
    bool kept;
  } cases[] = {{kPropVersion7, 5, 0, false}, {kPropVersion7, 6, 0, true},
               {kPropVersion6, 5, 0, false}, {kPropVersion7, 5, kPropVersion7, true},
               {kPropVersion8, 7, 0, false}, {kPropVersion8, 8, 0, true},
               {kPropVersion9, 8, 0, false}, {kPropVersion10, 9, 0, false},
               {kPropVersion10, 10, 0, true}};
  for (const Case& c : cases) {
    runVersion(10);
    ScriptObject* o = object();
    set(o, "p", intAtom(1), c.bit);
    runVersion(c.writer);
    ASSERT_NE(o->setSlot(name("p"), intAtom(2), c.flags), nullptr);
    EXPECT_EQ((o->findOwn(name("p"), false)->attributes() & c.bit) != 0, c.kept) << c.bit << " v" << c.writer;
  }
}

TEST_F(ObjectModelTest, PrototypesHideByTheirVersionBits) {
  struct Case {
    uint32_t bits;
    int32_t version;
    bool visible;
  } cases[] = {{kPropVersion7, 6, false},  {kPropVersion7, 7, true},
               {kPropVersion6, 5, false},  {kPropVersion6, 6, true},
               {kPropVersion8, 7, false},  {kPropVersion10, 9, false},
               {kPropVersion10, 10, true}, {0, 5, true}};
  for (const Case& c : cases) {
    runVersion(10);
    ScriptObject* p = object();
    ScriptObject* o = object();
    ASSERT_NE(o->setPrototype(objectAtom(p), c.bits), nullptr);
    runVersion(c.version);
    EXPECT_EQ(o->getPrototype() == p, c.visible) << c.bits << " v" << c.version;
  }
}

TEST_F(ObjectModelTest, ArraysKeepTheirLength) {
  ScriptObject* a = array({});
  set(a, "10", intAtom(1));
  EXPECT_EQ(a->getLength(), 11);
  ScriptObject* b = array({0, 1, 2, 3, 4});
  set(b, "length", intAtom(2));
  EXPECT_EQ(names(b), (std::vector<std::string>{"length", "0", "1"}));
  b->setLength(-1, false);
  EXPECT_EQ(names(b), std::vector<std::string>{"length"});
  EXPECT_EQ(value(b, "length"), intAtom(-1));
  // A huge length cut back to a small one deletes the elements that exist, at once.
  ScriptObject* sparse = array({0, 1});
  set(sparse, "2000000000", intAtom(5));
  set(sparse, "7", intAtom(6));
  EXPECT_EQ(sparse->getLength(), 2000000001);
  sparse->setLength(1, false);
  EXPECT_EQ(names(sparse), (std::vector<std::string>{"length", "0"}));
  // A plain object keeps its elements; an absent length is made only on request.
  ScriptObject* o = object();
  o->setLength(3, false);
  EXPECT_EQ(o->findOwn(name("length"), true), nullptr);
  o->setLength(3, true);
  EXPECT_EQ(o->getLength(), 3);
}

TEST_F(ObjectModelTest, ElementOperations) {
  // Read only inside the length.
  ScriptObject* a = array({5, 6});
  set(a, "7", intAtom(9));
  a->setLength(2, false);
  set(a, "7", intAtom(9));
  a->setLength(2, false);
  ScriptAtom out = 0;
  EXPECT_TRUE(a->getElement(1, &out));
  EXPECT_EQ(out, intAtom(6));
  ScriptObject* plain = object();
  set(plain, "0", intAtom(1));
  set(plain, "3", intAtom(2));
  plain->setLength(1, true);
  EXPECT_FALSE(plain->getElement(3, &out));
  EXPECT_EQ(out, kUndefinedValue);
  EXPECT_FALSE(plain->getElement(-1, &out));

  // Push: the array's length rises once, the plain object's after the element.
  ScriptObject* pushed = array({1, 2});
  pushed->pushElement(intAtom(3), 0);
  EXPECT_EQ(pushed->getLength(), 3);
  ScriptObject* p = object();
  p->pushElement(intAtom(8), 0);
  p->pushElement(intAtom(9), 0);
  EXPECT_EQ(names(p), (std::vector<std::string>{"0", "length", "1"}));
  EXPECT_EQ(p->getLength(), 2);

  // Pop reads the last and deletes it.
  EXPECT_TRUE(pushed->popElement(&out));
  EXPECT_EQ(out, intAtom(3));
  EXPECT_EQ(pushed->getLength(), 2);
  EXPECT_EQ(pushed->findOwn(name("2"), true), nullptr);

  // Move: the target goes to the end; one that cannot be deleted is overwritten in place.
  ScriptObject* m = array({1, 2, 3});
  m->moveElement(0, 1);
  EXPECT_EQ(names(m), (std::vector<std::string>{"length", "0", "2", "1"}));
  ScriptObject* fixed = array({1, 2, 3});
  fixed->setAttributes(fixed->findOwn(name("1"), true), kPropDontDelete);
  fixed->moveElement(2, 1);
  EXPECT_EQ(names(fixed), (std::vector<std::string>{"length", "0", "1", "2"}));
  EXPECT_EQ(value(fixed, "1"), intAtom(3));

  // Shift: down by one keeps the tail of a plain object, an array loses it; up by two fills with undefined.
  ScriptObject* shifted = object();
  for (int32_t v : {1, 2, 3}) shifted->pushElement(intAtom(v), 0);
  shifted->shiftElements(-1);
  EXPECT_EQ(value(shifted, "0"), intAtom(2));
  EXPECT_EQ(value(shifted, "1"), intAtom(3));
  EXPECT_EQ(value(shifted, "2"), intAtom(3));
  EXPECT_EQ(shifted->getLength(), 3);
  ScriptObject* down = array({1, 2, 3});
  down->shiftElements(-1);
  EXPECT_EQ(down->getLength(), 2);
  EXPECT_EQ(down->findOwn(name("2"), true), nullptr);
  ScriptObject* up = array({1, 2});
  up->shiftElements(2);
  EXPECT_EQ(up->getLength(), 4);
  EXPECT_EQ(value(up, "0"), kUndefinedValue);
  EXPECT_EQ(value(up, "1"), kUndefinedValue);
  EXPECT_EQ(value(up, "2"), intAtom(1));
  EXPECT_EQ(value(up, "3"), intAtom(2));
}

TEST_F(ObjectModelTest, AccessorsAndWatchersAreChecked) {
  ScriptObject* o = object();
  const ScriptAtom f = function();
  struct Case {
    const char* label;
    ScriptAtom name, getter, setter;
    bool added;
  } cases[] = {
      {"null setter", name("a"), f, kNullValue, true},
      {"function setter", name("b"), f, f, true},
      {"number setter", name("c"), f, intAtom(1), false},
      {"undefined setter", name("d"), f, kUndefinedValue, false},
      {"no getter", name("e"), intAtom(1), f, false},
      {"empty name", name(""), f, f, false},
      {"string, not a name", str("f"), f, f, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(o->addProperty(c.name, c.getter, c.setter, 0), c.added) << c.label;
    PropertyEntry* e = atomString(c.name) ? o->findOwn(c.name, true) : nullptr;
    EXPECT_EQ(e != nullptr, c.added) << c.label;
    if (e) EXPECT_EQ(e->attributes() & (kPropHasAccessor | 0x200), kPropHasAccessor | 0x200u) << c.label;
  }
  EXPECT_TRUE(o->hasHooks);
  // Watchers: a function is needed; unwatch refuses a name with a getter and keeps its watcher.
  EXPECT_FALSE(o->watch(name("a"), intAtom(3), intAtom(0), true));
  EXPECT_TRUE(o->watch(name("a"), f, intAtom(0), true));
  EXPECT_FALSE(o->unwatch(name("a")));
  EXPECT_EQ(o->findHooks(name("a"))->watcher(), f);
  EXPECT_TRUE(o->watch(name("w"), f, intAtom(0), true));
  set(o, "w", intAtom(1));
  EXPECT_TRUE(o->findOwn(name("w"), true)->attributes() & kPropHasAccessor);
  EXPECT_TRUE(o->unwatch(name("w")));
  EXPECT_FALSE(o->findOwn(name("w"), true)->attributes() & kPropHasAccessor);
  EXPECT_EQ(o->findHooks(name("w")), nullptr);
  EXPECT_FALSE(o->unwatch(name("w")));
}

TEST_F(ObjectModelTest, NativePropertiesGoOnThePrototypeOnce) {
  ScriptObject* proto = object();
  ScriptObject* a = object();
  ScriptObject* b = object();
  set(a, "__proto__", objectAtom(proto));
  set(b, "__proto__", objectAtom(proto));
  const char* const list[] = {"width", "height", ""};
  a->addNativeProperties(list, noteCall, 10);
  PropertyHooks* height = proto->findHooks(name("height"));
  ASSERT_NE(height, nullptr);
  EXPECT_EQ(atomObject(height->getter())->nativeIndex(), 12u);
  EXPECT_EQ(atomObject(height->setter())->nativeIndex(), 13u);
  EXPECT_TRUE(proto->nativePropertiesAdded);
  b->addNativeProperties(list, noteCall, 20);
  EXPECT_EQ(atomObject(proto->findHooks(name("width"))->getter())->nativeIndex(), 10u);
  EXPECT_EQ(a->findOwn(name("width"), true), nullptr);
}

TEST_F(ObjectModelTest, OnlyAnObjectThatWroteAnAuxiliaryFieldHasARecord) {
  ScriptObject* plain = object();
  set(plain, "x", intAtom(1));
  plain->getLength();
  plain->getClassName();
  EXPECT_EQ(plain->auxiliaryRecord(false), nullptr);
  EXPECT_EQ(plain->auxValue(), -1);
  EXPECT_STREQ(plain->text(), "");
  struct Case {
    const char* label;
    std::function<void(ScriptObject*)> write;
  } cases[] = {
      {"native handler", [](ScriptObject* o) { o->setNative(noteCall, 3); }},
      {"handle", [](ScriptObject* o) { o->getHandle(); }},
      {"watcher", [&](ScriptObject* o) { o->watch(name("p"), function(), 0, true); }},
      {"text", [](ScriptObject* o) { o->setText("Point"); }},
      {"value", [](ScriptObject* o) { o->setAuxValue(7); }},
  };
  for (const Case& c : cases) {
    ScriptObject* o = object();
    c.write(o);
    EXPECT_NE(o->auxiliaryRecord(false), nullptr) << c.label;
  }
  // The sound counter belongs to sound objects only.
  ScriptObject* sound = object();
  sound->setSoundCounter(4);
  EXPECT_EQ(sound->soundCounter(), 0);
  sound->kind = kObjectSound;
  sound->setSoundCounter(4);
  sound->addSoundCounter(3);
  EXPECT_EQ(sound->soundCounter(), 7);
  // The release hook runs once, on destroy, with the native data.
  static uintptr_t released = 0;
  ScriptObject* native = object();
  native->setNativeData(0x55);
  native->setReleaseHook([](ScriptObject*, uintptr_t data) { released = data; });
  native->destroy();
  native->destroy();
  EXPECT_EQ(released, 0x55u);
  EXPECT_EQ(native->debuggerKey(), 0u);
}

TEST_F(ObjectModelTest, ClassNames) {
  struct Case {
    uint8_t kind;
    const char* name;
  } cases[] = {{1, "XMLSocket"},
               {40, "XMLSocket"},
               {2, "TextField"},
               {7, "Array"},
               {20, "SharedObjectData"},
               {21, "Object"},
               {24, kPendingCallClassName},
               {39, "Object"},
               {46, "LocalConnection"},
               {200, "Object"}};
  for (const Case& c : cases) {
    ScriptObject* o = object();
    o->kind = c.kind;
    EXPECT_EQ(className(o), c.name) << int(c.kind);
  }
  EXPECT_EQ(className(bridge->newNativeFunction(noteCall, 0)), "Function");

  // A constructor held as C by an object held as b by an object held as a.
  ScriptObject* top = object();
  ScriptObject* a = object();
  ScriptObject* b = object();
  ScriptObject* c = object();
  set(top, "a", objectAtom(a));
  set(a, "b", objectAtom(b));
  set(b, "C", objectAtom(c));
  a->setOwner(top);
  b->setOwner(a);
  c->setOwner(b);
  ScriptObject* instance = object();
  set(instance, "__constructor__", objectAtom(c));
  EXPECT_EQ(className(instance), "a.b.C");
  // The name is kept: a later change of owners does not change it.
  b->setOwner(nullptr);
  EXPECT_EQ(className(instance), "a.b.C");
  // A cycle of owners ends the walk; without any owner the object is an Object.
  ScriptObject* x = object();
  ScriptObject* y = object();
  set(x, "y", objectAtom(y));
  set(y, "x", objectAtom(x));
  x->setOwner(y);
  y->setOwner(x);
  ScriptObject* looped = object();
  set(looped, "__constructor__", objectAtom(x));
  EXPECT_EQ(className(looped), "x");
  ScriptObject* orphan = object();
  set(orphan, "__constructor__", objectAtom(object()));
  EXPECT_EQ(className(orphan), "Object");
}

TEST_F(ObjectModelTest, EventBitsFollowTheDisplayKindAndVersion) {
  constexpr uint32_t kAll = 0x7FFFF;
  constexpr uint32_t kKept2 = kAll & ~(0x3Fu | (1u << 8) | (1u << 9) | (1u << 18));
  struct Case {
    int32_t displayKind;
    int32_t movieVersion;
    uint32_t bits;
  } cases[] = {
      {97, 6, kAll}, {98, 8, kAll}, {6, 6, kAll}, {2, 6, kKept2}, {3, 6, kAll & ~(0x3FFu | (1u << 18))},
      {97, 5, 0}};
  const char* handlers[] = {"onLoad",     "onEnterFrame", "onUnload",         "onMouseMove", "onMouseDown",
                            "onMouseUp",  "onKeyDown",    "onKeyUp",          "onData",      "onInitialize",
                            "onPress",    "onRelease",    "onReleaseOutside", "onRollOver",  "onRollOut",
                            "onDragOver", "onDragOut",    "onConstruct"};
  for (const Case& c : cases) {
    FakeNode* node = host->addClip("clip", nullptr, "_level0.clip");
    node->kind = c.displayKind;
    node->movie->version = c.movieVersion;
    ScriptObject* clip = host->clipObject(node);
    clip->setSecurityContext(object(), nullptr);
    ScriptObject* proto = object();
    for (size_t i = 0; i < std::size(handlers); i++) set(i < 9 ? clip : proto, handlers[i], function());
    set(clip, "__proto__", objectAtom(proto));
    EXPECT_EQ(clip->eventHandlerBits(), c.bits & ~(1u << 17)) << c.displayKind << " v" << c.movieVersion;
    clip->updateEventHandlerBits();
    EXPECT_EQ(clip->eventHandlerMask(), clip->eventHandlerBits());
  }
  // A chain over 256 prototypes gives the fault report of kind 3 and the abort flag.
  ScriptObject* o = object();
  for (int i = 0; i < 300; i++) {
    ScriptObject* p = object();
    set(o, "__proto__", objectAtom(p));
    o = p;
  }
  runVersion(7);
  ScriptObject* head = object();
  ScriptObject* link = head;
  for (int i = 0; i < 300; i++) {
    ScriptObject* p = object();
    set(link, "__proto__", objectAtom(p));
    link = p;
  }
  EXPECT_FALSE(bridge->scriptAborted());
  head->eventHandlerBits();
  EXPECT_EQ(host->faults, std::vector<int32_t>{3});
  EXPECT_TRUE(bridge->scriptAborted());
}

TEST_F(ObjectModelTest, NameTables) {
  HeapScriptNameHashTable* t = host->keep(HeapScriptNameHashTable::make(gc.get(), 3));
  EXPECT_EQ(t->table().capacity(), 4u);
  ScriptObject* one = object();
  ScriptObject* two = object();
  runVersion(7);
  StringRep16* foo = atomString(name("Foo"));
  StringRep16* lower = atomString(name("foo"));
  ASSERT_NE(foo, lower);
  EXPECT_TRUE(t->put(foo, one, true));
  EXPECT_EQ(one->countWord().refCount(), 1u);
  struct Case {
    StringRep16* key;
    bool caseSensitive;
    ScriptObject* found;
  } cases[] = {{foo, true, one}, {lower, true, nullptr}, {lower, false, one}};
  for (const Case& c : cases) EXPECT_EQ(t->get(c.key, c.caseSensitive), c.found) << c.caseSensitive;
  // A put without case replaces the value of the name that matches without case.
  EXPECT_TRUE(t->put(lower, two, false));
  EXPECT_EQ(t->get(foo, true), two);
  EXPECT_EQ(one->countWord().refCount(), 0u);
  EXPECT_FALSE(t->remove(lower, true));
  EXPECT_TRUE(t->remove(lower, false));
  EXPECT_EQ(t->get(foo, true), nullptr);
  EXPECT_EQ(two->countWord().refCount(), 0u);

  // Growth: a put that finds used * 5 + 5 >= capacity * 4 rebuilds, doubling unless 5 slots are deleted.
  ScriptNameHashTable plain;
  plain.init(16);
  std::vector<StringRep16*> keys;
  for (int i = 0; i < 40; i++) keys.push_back(atomString(name(("k" + std::to_string(i)).c_str())));
  for (int i = 0; i < 12; i++) plain.put(keys[i], nullptr, true);
  EXPECT_EQ(plain.capacity(), 16u);  // 11 * 5 + 5 < 64 before the 12th
  plain.put(keys[12], nullptr, true);
  EXPECT_EQ(plain.capacity(), 32u);
  ScriptNameHashTable reused;
  reused.init(16);
  for (int i = 0; i < 12; i++) reused.put(keys[i], nullptr, true);
  for (int i = 0; i < 5; i++) reused.remove(keys[i], true);
  reused.put(keys[20], nullptr, true);
  EXPECT_EQ(reused.capacity(), 16u);
  EXPECT_EQ(reused.deleted(), 0u);
  for (int i = 5; i < 12; i++) EXPECT_TRUE(reused.remove(keys[i], true)) << i;
  EXPECT_TRUE(reused.remove(keys[20], true));
  // Many names all stay reachable.
  ScriptNameHashTable many;
  many.init(2);
  for (StringRep16* k : keys) many.put(k, one, true);
  for (StringRep16* k : keys) EXPECT_EQ(many.get(k, true), one);
  EXPECT_EQ(one->countWord().refCount(), 40u);
  many.releaseAll();
  EXPECT_EQ(one->countWord().refCount(), 0u);
  EXPECT_EQ(many.get(keys[0], true), nullptr);
  EXPECT_EQ(many.used(), 0u);
}

TEST_F(ObjectModelTest, ConstantPoolsInternOnFirstRead) {
  const uint8_t block[] = {'a', 'b', 0, 'c', 0, 'd', 'e'};  // the last text is cut off
  ConstantPool* pool = host->keep(ConstantPool::make(gc.get(), block, sizeof block, 5));
  EXPECT_EQ(pool->count(), 2u);
  EXPECT_TRUE(pool->isPending(1));
  ScriptAtom out = 0;
  EXPECT_TRUE(pool->constantAt(1, &out));
  EXPECT_EQ(out, name("c"));
  EXPECT_FALSE(pool->isPending(1));
  EXPECT_TRUE(pool->isPending(0));
  for (uint32_t index : {2u, 5u, 0xFFFFFFFFu}) {
    out = 0;
    EXPECT_FALSE(pool->constantAt(index, &out));
    EXPECT_EQ(out, kUndefinedValue);
  }
  pool->internAll();
  EXPECT_FALSE(pool->isPending(0));
  EXPECT_TRUE(pool->constantAt(0, &out));
  EXPECT_EQ(out, name("ab"));
  EXPECT_EQ(ConstantPool::make(gc.get(), nullptr, 4, 3)->count(), 0u);
}

}  // namespace
}  // namespace coreplayer::testing
