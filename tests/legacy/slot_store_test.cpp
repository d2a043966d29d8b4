// Property storage of the first engine's objects: slot compaction and growth, array lengths by content
// version, read-only properties, iteration over a replaced table, watchers and setters with their re-entry
// guards, version-gated getters, objects that die in a call-out, names with meaning and bound text fields.
// Most cases run over a recording store host that calls natives directly; one runs through the bridge.
#include <string>
#include <vector>

#include "legacy/object/property_store_host.h"
#include "tests/legacy/legacy_fixture.h"

namespace coreplayer::testing {
namespace {

class RecordingStoreHost : public PropertyStoreHost {
 public:
  RecordingStoreHost(FakeHost& host, LegacyBridge& bridge) : host_(host), bridge_(bridge) {}

  int32_t contentVersion() override { return version; }
  bool isCaseSensitive() override { return version >= 7; }
  bool canAccessScriptObject(ScriptObject* object) override { return object != refused; }
  ScriptAtom internName(StringRep16* text) override { return host_.internString(text); }
  ScriptAtom name(Name which) override {
    return bridge_.name(which == kNameProto ? kBnProto : which == kNameResolve ? kBnResolve : kBnLength);
  }
  int32_t toInteger(ScriptAtom value) override { return bridge_.atomToInt(value); }
  ScriptAtom callFunction(ScriptObject* object, ScriptObject* function, const ScriptAtom* args,
                          int32_t argc) override {
    NativeCallInfo call;
    call.argc = argc;
    call.args = args;
    call.thisValue = objectAtom(object);
    call.function = function;
    function->native()(call);
    return call.result;
  }
  bool handlerPropertiesNoted() override { return handlerNote; }
  void noteHandlerProperties() override { handlerNote = true; }
  void prototypeChainOverflow() override { overflows++; }
  void abortPlayer() override { aborts++; }
  void propertyStored(ScriptObject*, ScriptAtom, ScriptAtom, uint32_t) override { reports++; }
  bool hasBoundTextFields() override { return boundFields; }
  ScriptAtom variablePathOf(ScriptObject*, ScriptAtom n) override {
    std::string path = "_level0:";
    StringRep16* s = atomString(n);
    for (uint32_t i = 0; i < s->length(); i++) path += static_cast<char>(s->chars()[i]);
    return bridge_.cstringToNameAtom(path.c_str(), 10);
  }
  void variableChanged(ScriptAtom path) override { changed.push_back(path); }

  int32_t version = 7;
  ScriptObject* refused = nullptr;
  bool handlerNote = false;
  bool boundFields = false;
  int32_t overflows = 0;
  int32_t aborts = 0;
  int32_t reports = 0;
  std::vector<ScriptAtom> changed;

 private:
  FakeHost& host_;
  LegacyBridge& bridge_;
};

// What the natives of a test see and do.
struct Calls {
  int32_t count = 0;
  std::vector<ScriptAtom> args;
  ScriptObject* target = nullptr;
  ScriptAtom name = 0;
  std::vector<ScriptAtom> names;
};
Calls gCalls;

class SlotStoreTest : public LegacyTest {
 protected:
  void SetUp() override {
    LegacyTest::SetUp();
    store = std::make_unique<RecordingStoreHost>(*host, *bridge);
    PropertyStoreHost::attach(gc.get(), store.get());
    gCalls = Calls();
  }
  void TearDown() override {
    PropertyStoreHost::detach(gc.get(), store.get());
    store.reset();
    LegacyTest::TearDown();
  }
  void useVersion(int32_t v) {
    runVersion(v);
    store->version = v;
  }
  ScriptAtom function(NativeHandler fn) { return objectAtom(host->keep(bridge->newNativeFunction(fn, 0))); }
  ScriptAtom value(ScriptObject* o, const char* key) {
    PropertyEntry* s = o->findOwn(name(key), true);
    return s ? s->plainValue() : 0;
  }
  ScriptObject* array(int32_t length) {
    ScriptObject* a = object();
    a->kind = kObjectArray;
    a->setSlot(name("length"), intAtom(length), kPropDontEnum | kPropDontDelete);
    return a;
  }

  std::unique_ptr<RecordingStoreHost> store;
};

TEST_F(SlotStoreTest, FullTablesCompactBelowThreeQuartersAndDoubleAbove) {
  struct Case {
    int removed;
    uint32_t capacity;
  } cases[] = {{4, 8}, {2, 16}};
  for (const Case& c : cases) {
    ScriptObject* o = object();
    o->reserveSlots(8);
    for (int i = 0; i < 8; i++) set(o, std::to_string(i).c_str(), intAtom(i));
    for (int i = 0; i < c.removed; i++) o->removeOwn(name(std::to_string(2 * i).c_str()), true);
    ASSERT_TRUE(o->setSlot(name("new"), intAtom(99), 0));
    EXPECT_EQ(o->slotCapacity(), c.capacity) << c.removed;
    EXPECT_EQ(o->slotCount(), 8u - c.removed + 1) << c.removed;
    // The named slots moved to the front in order, and every name is still found (through the index).
    std::vector<int32_t> order;
    PropertyIterator it;
    ScriptObject::initPropertyIterator(it, o, false);
    while (PropertyEntry* s = ScriptObject::nextProperty(it)) order.push_back(atomInt(s->value));
    std::vector<int32_t> expected;
    for (int i = 0; i < 8; i++) {
      if (i % 2 || i >= 2 * c.removed) expected.push_back(i);
    }
    expected.push_back(99);
    EXPECT_EQ(order, expected);
    for (int32_t v : expected) {
      const std::string key = v == 99 ? "new" : std::to_string(v);
      EXPECT_EQ(value(o, key.c_str()), intAtom(v)) << key;
    }
  }
}

TEST_F(SlotStoreTest, ArrayLengthFollowsIndexNamesByVersion) {
  struct Case {
    int32_t version;
    const char* key;
    int32_t before;
    int32_t after;
  } cases[] = {
      {7, "5", 2, 6}, {7, "1", 2, 2}, {6, "07", 2, 8}, {7, "07", 2, 2}, {6, " 4x", 2, 5}, {10, "12", 20, 20},
  };
  for (const Case& c : cases) {
    useVersion(c.version);
    ScriptObject* a = array(c.before);
    set(a, c.key, intAtom(1));
    EXPECT_EQ(a->getLength(), c.after) << c.version << " " << c.key;
  }
  useVersion(7);
  ScriptObject* a = array(6);
  set(a, "length", str("3"));
  EXPECT_EQ(a->getLength(), 3);
  EXPECT_EQ(bridge->atomToInt(value(a, "length")), 3);
}

TEST_F(SlotStoreTest, ReadOnlyNeedsTheOverride) {
  ScriptObject* o = object();
  set(o, "fixed", intAtom(1), kPropReadOnly);
  EXPECT_EQ(o->setSlot(name("fixed"), intAtom(2), 0), nullptr);
  EXPECT_EQ(value(o, "fixed"), intAtom(1));
  EXPECT_NE(o->setSlot(name("fixed"), intAtom(3), kStoreOverride), nullptr);
  EXPECT_EQ(value(o, "fixed"), intAtom(3));
}

TEST_F(SlotStoreTest, RefusedStoresLeaveNothing) {
  ScriptObject* o = object();
  store->refused = o;
  EXPECT_EQ(o->setSlot(name("a"), intAtom(1), 0), nullptr);
  store->refused = nullptr;
  EXPECT_EQ(o->setSlot(str(""), intAtom(1), 0), nullptr);
  EXPECT_EQ(o->setSlot(intAtom(4), intAtom(1), 0), nullptr);
  EXPECT_EQ(o->slotCount(), 0u);
  // A collector without a host has no player.
  PropertyStoreHost::detach(gc.get(), store.get());
  EXPECT_EQ(o->setSlot(name("a"), intAtom(1), 0), nullptr);
  PropertyStoreHost::attach(gc.get(), store.get());
  // A text that is not yet a name is interned first, so later lookups by name find it.
  ASSERT_NE(o->setSlot(str("fresh"), intAtom(5), 0), nullptr);
  EXPECT_EQ(value(o, "fresh"), intAtom(5));
}

TEST_F(SlotStoreTest, IterationEndsWhenTheTableIsReplaced) {
  ScriptObject* o = object();
  o->reserveSlots(2);
  set(o, "a", intAtom(1));
  set(o, "b", intAtom(2));
  PropertyIterator it;
  ScriptObject::initPropertyIterator(it, o, false);
  ASSERT_NE(ScriptObject::nextProperty(it), nullptr);
  set(o, "c", intAtom(3));  // the full table doubles
  EXPECT_EQ(ScriptObject::nextProperty(it), nullptr);

  ScriptObject::initPropertyIterator(it, o, true);
  EXPECT_EQ(ScriptObject::propertyNameAtom(ScriptObject::nextProperty(it)), name("c"));
  ScriptObject::initPropertyIterator(it, nullptr, false);
  EXPECT_EQ(ScriptObject::nextProperty(it), nullptr);
}

// A watcher that doubles the new value and, the first 100 times, sets the watched property again.
void reenteringWatcher(NativeCallInfo& call) {
  gCalls.count++;
  gCalls.args.assign(call.args, call.args + call.argc);
  if (gCalls.count < 100) gCalls.target->setSlot(gCalls.name, intAtom(7), 0);
  call.result = intAtom(atomInt(call.args[2]) * 2);
}

TEST_F(SlotStoreTest, WatchersReplaceTheValueAndNestWithinTheLimit) {
  struct Case {
    int32_t version;
    int32_t calls;
  } cases[] = {{6, 1}, {7, 65}};
  for (const Case& c : cases) {
    useVersion(c.version);
    gCalls = Calls();
    ScriptObject* o = object();
    gCalls.target = o;
    gCalls.name = name("score");
    o->setWatcher(name("score"), function(reenteringWatcher), intAtom(42));
    ASSERT_NE(o->setSlot(name("score"), intAtom(5), 0), nullptr);
    EXPECT_EQ(gCalls.count, c.calls) << c.version;
    EXPECT_EQ(value(o, "score"), intAtom(10)) << c.version;
    EXPECT_EQ(o->findHooks(name("score"))->depth, 0);
    EXPECT_EQ(o->findHooks(name("score"))->busy, 0);
  }
  // The watcher sees the name, the old value (inherited for a new property), the new value and its data.
  useVersion(7);
  gCalls = Calls();
  gCalls.count = 1000;  // no nested store
  ScriptObject* proto = object();
  set(proto, "score", intAtom(3));
  ScriptObject* o = object();
  set(o, "__proto__", objectAtom(proto));
  o->setWatcher(name("score"), function(reenteringWatcher), intAtom(42));
  o->setSlot(name("score"), intAtom(5), 0);
  EXPECT_EQ(gCalls.args, (std::vector<ScriptAtom>{name("score"), intAtom(3), intAtom(5), intAtom(42)}));
}

void recordingSetter(NativeCallInfo& call) {
  gCalls.count++;
  gCalls.args.assign(call.args, call.args + call.argc);
  gCalls.target = atomObject(call.thisValue);
}

TEST_F(SlotStoreTest, GettersOfNewerVersionsAreWithdrawnByOlderContent) {
  struct Case {
    uint32_t gate;
    int32_t version;
    bool kept;
  } cases[] = {{kPropVersion10, 9, false},
               {kPropVersion10, 10, true},
               {kPropVersion9, 8, false},
               {kPropVersion8, 7, false},
               {kPropVersion8, 8, true}};
  for (const Case& c : cases) {
    useVersion(10);
    gCalls = Calls();
    ScriptObject* o = object();
    set(o, "size", intAtom(1), c.gate);
    o->setAccessor(o->findOwn(name("size"), true), function(recordingSetter), function(recordingSetter));
    useVersion(c.version);
    PropertyEntry* s = o->setSlot(name("size"), intAtom(2), 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(gCalls.count, c.kept ? 1 : 0) << c.version;
    EXPECT_EQ((s->attributes() & kPropHasAccessor) != 0, c.kept) << c.version;
    EXPECT_EQ(atomObject(o->findHooks(name("size"))->getter()) != nullptr, c.kept) << c.version;
    EXPECT_EQ(s->plainValue(), intAtom(2));
    // The store also drops the gate that the older content cannot see.
    EXPECT_EQ((s->attributes() & c.gate) != 0, c.kept) << c.version;
  }
}

TEST_F(SlotStoreTest, InheritedSettersTakeTheValue) {
  ScriptObject* proto = object();
  set(proto, "size", intAtom(0));
  proto->setAccessor(proto->findOwn(name("size"), true), function(recordingSetter),
                     function(recordingSetter));
  ScriptObject* o = object();
  set(o, "__proto__", objectAtom(proto));
  EXPECT_EQ(o->setSlot(name("size"), intAtom(4), 0), nullptr);
  EXPECT_EQ(gCalls.count, 1);
  EXPECT_EQ(gCalls.target, o);
  EXPECT_EQ(gCalls.args, std::vector<ScriptAtom>{intAtom(4)});
  EXPECT_EQ(o->findOwn(name("size"), true), nullptr);
  // Without the search, or for version 7 content when the property is gated to version 8, the object gets
  // its own property.
  EXPECT_NE(o->setSlot(name("size"), intAtom(5), kStoreNoInheritedSetter), nullptr);
  ScriptObject* gated = object();
  proto->setSlotAttributes(*proto->findOwn(name("size"), true), kPropHasAccessor | kPropVersion8);
  set(gated, "__proto__", objectAtom(proto));
  useVersion(7);
  EXPECT_NE(gated->setSlot(name("size"), intAtom(6), 0), nullptr);
  EXPECT_EQ(gCalls.count, 1);
}

TEST_F(SlotStoreTest, LongPrototypeChainsAreCutWithTheWarning) {
  ScriptObject* o = object();
  ScriptObject* link = o;
  for (int i = 0; i < 300; i++) {
    ScriptObject* next = object();
    set(link, "__proto__", objectAtom(next));
    link = next;
  }
  EXPECT_NE(o->setSlot(name("x"), intAtom(1), 0), nullptr);
  EXPECT_EQ(store->overflows, 1);
}

void destroyingWatcher(NativeCallInfo& call) {
  gCalls.count++;
  atomObject(call.thisValue)->destroy();
}

void tableReplacingSetter(NativeCallInfo& call) {
  ScriptObject* o = atomObject(call.thisValue);
  for (int i = 0; i < 40; i++) o->setSlot(gCalls.names[static_cast<size_t>(i)], intAtom(i), 0);
}

TEST_F(SlotStoreTest, CallOutsAreRecheckedThroughTheWeakReference) {
  ScriptObject* o = object();
  o->setWatcher(name("x"), function(destroyingWatcher), kUndefinedValue);
  EXPECT_EQ(o->setSlot(name("x"), intAtom(1), 0), nullptr);
  EXPECT_EQ(gCalls.count, 1);
  EXPECT_EQ(o->findOwn(name("x"), true), nullptr);

  // A setter that grows the table: the slot returned is the property's slot in the new table.
  for (int i = 0; i < 40; i++) gCalls.names.push_back(name(("p" + std::to_string(i)).c_str()));
  ScriptObject* p = object();
  p->reserveSlots(2);
  set(p, "v", intAtom(0));
  p->setAccessor(p->findOwn(name("v"), true), kUndefinedValue, function(tableReplacingSetter));
  PropertyEntry* s = p->setSlot(name("v"), intAtom(9), 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s, p->findOwn(name("v"), true));
  EXPECT_EQ(s->plainValue(), intAtom(9));
  EXPECT_EQ(value(p, "p39"), intAtom(39));
}

TEST_F(SlotStoreTest, HookedSlotsWithoutTheirRecordAbortThePlayer) {
  ScriptObject* o = object();
  set(o, "x", intAtom(1));
  o->setSlotAttributes(*o->findOwn(name("x"), true), kPropHasAccessor);
  EXPECT_EQ(o->setSlot(name("x"), intAtom(2), 0), nullptr);
  EXPECT_EQ(store->aborts, 1);
}

TEST_F(SlotStoreTest, NamesWithMeaning) {
  ScriptObject* proto = object();
  ScriptObject* o = object();
  set(o, "__proto__", objectAtom(proto));
  EXPECT_EQ(o->prototype(), proto);
  set(o, "__proto__", intAtom(3));
  EXPECT_EQ(o->prototype(), nullptr);
  set(o, "__resolve", intAtom(1));
  EXPECT_FALSE(o->mayHaveResolve);
  set(o, "__resolve", objectAtom(proto));
  EXPECT_TRUE(o->mayHaveResolve);

  struct Case {
    const char* key;
    uint32_t mask;
  } cases[] = {
      {"onLoad", 1u << 0}, {"onEnterFrame", 1u << 1}, {"onDragOut", 1u << 16}, {"onConstruct", 1u << 18},
      {"onChanged", 0},    {"onLoadInit", 0},         {"onenterframe", 0},     {"on", 0}};
  for (const Case& c : cases) {
    ScriptObject* clip = object();
    store->handlerNote = false;
    set(clip, c.key, intAtom(1));
    EXPECT_EQ(clip->eventHandlerMask(), c.mask) << c.key;
    EXPECT_EQ(store->handlerNote, c.mask != 0) << c.key;
  }
  // A prototype chain that holds handlers is noted when it is linked.
  ScriptObject* handlers = object();
  set(handlers, "onPress", intAtom(1));
  store->handlerNote = false;
  set(o, "__proto__", objectAtom(handlers));
  EXPECT_TRUE(store->handlerNote);
}

TEST_F(SlotStoreTest, ClipPropertiesBindToTheirVariablePath) {
  FakeNode* clip = host->addClip("", nullptr, "_level0");
  ScriptObject* o = host->clipObject(clip);
  store->boundFields = true;
  PropertyEntry* s = o->setSlot(name("score"), intAtom(1), 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(atomTag(s->value), uint32_t{kKindIndirect});
  const ScriptAtom path = name("_level0:score");
  ASSERT_EQ(store->changed, std::vector<ScriptAtom>{path});
  // A later store keeps the binding and does not bind again.
  s = o->setSlot(name("score"), intAtom(2), 0);
  EXPECT_EQ(static_cast<IndirectCell*>(atomPointer(s->value))->bound(), path);
  EXPECT_EQ(s->plainValue(), intAtom(2));
  EXPECT_EQ(store->changed.size(), 1u);
}

TEST_F(SlotStoreTest, ClearPropertiesEmptiesEverything) {
  ScriptObject* proto = object();
  ScriptObject* o = object();
  for (int i = 0; i < 10; i++) set(o, std::to_string(i).c_str(), intAtom(i));
  set(o, "__proto__", objectAtom(proto));
  set(o, "onLoad", intAtom(1));
  o->setWatcher(name("w"), function(recordingSetter), kUndefinedValue);
  o->clearProperties();
  EXPECT_EQ(o->slotCount(), 0u);
  EXPECT_EQ(o->prototype(), nullptr);
  EXPECT_EQ(o->eventHandlerMask(), 0u);
  EXPECT_EQ(o->findHooks(name("w")), nullptr);
  EXPECT_EQ(o->findOwn(name("3"), true), nullptr);
  set(o, "3", intAtom(30));
  EXPECT_EQ(value(o, "3"), intAtom(30));
}

TEST_F(SlotStoreTest, SoundStateAndHandleAreMadeOnce) {
  ScriptObject* o = object();
  EXPECT_EQ(o->getSoundState(), nullptr);
  o->kind = kObjectSound;
  LegacySoundState* state = o->getSoundState();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(o->getSoundState(), state);
  EXPECT_EQ(o->getHandle(), o->getHandle());
  EXPECT_EQ(o->getHandle()->object(), o);
}

// Through the bridge: the watcher gets its four arguments in order from the action stack and its result is
// stored.
TEST_F(LegacyTest, BridgeCallsWatchersWithTheirArguments) {
  static std::vector<ScriptAtom> seen;
  seen.clear();
  ScriptObject* o = object();
  o->setWatcher(name("hp"),
                objectAtom(bridge->newNativeFunction(
                    [](NativeCallInfo& call) {
                      seen.assign(call.args, call.args + call.argc);
                      call.result = intAtom(77);
                    },
                    0)),
                intAtom(5));
  set(o, "hp", intAtom(1));
  set(o, "hp", intAtom(2));
  EXPECT_EQ(seen, (std::vector<ScriptAtom>{name("hp"), intAtom(77), intAtom(2), intAtom(5)}));
  EXPECT_EQ(o->findOwn(name("hp"), true)->plainValue(), intAtom(77));
  EXPECT_EQ(bridge->actionStack().depth(), 0u);
}

}  // namespace
}  // namespace coreplayer::testing
