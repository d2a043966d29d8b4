#include <vector>

#include "tests/legacy/legacy_fixture.h"

namespace coreplayer::testing {
namespace {

LegacyBridge* gBridge = nullptr;
ScriptAtom gName = 0;
int gCalls = 0;

// A getter that reads its own property again and answers what the inner read gave.
void selfReadingGetter(NativeCallInfo& call) {
  gCalls++;
  ScriptAtom inner = kUndefinedValue;
  gBridge->readProperty(atomObject(call.thisValue), gName, &inner, 0, nullptr);
  call.result = inner;
}

class PropertyAccessTest : public LegacyTest {
 protected:
  void SetUp() override {
    LegacyTest::SetUp();
    gBridge = bridge.get();
    gCalls = 0;
  }
  ScriptAtom read(ScriptObject* o, const char* key, uint32_t flags = 0) {
    ScriptAtom out = kUndefinedValue;
    return bridge->readProperty(o, name(key), &out, flags, nullptr) ? out : 0;
  }
};

TEST_F(PropertyAccessTest, VersionFlagsHideProperties) {
  ScriptObject* o = object();
  runVersion(6);
  set(o, "newer", intAtom(1), kPropVersion7);
  set(o, "older", intAtom(2));
  o->setSlotAttributes(*o->findOwn(name("older"), true), kPropHiddenFrom6);  // a store clears the bit
  EXPECT_EQ(read(o, "newer"), 0u);
  EXPECT_EQ(read(o, "older"), 0u);
  host->contextVersion = 7;
  EXPECT_EQ(read(o, "newer"), intAtom(1));
  host->contextVersion = 5;
  EXPECT_EQ(read(o, "older"), intAtom(2));
  EXPECT_EQ(read(o, "newer"), 0u);
}

TEST_F(PropertyAccessTest, GettersNestByVersion) {
  for (int version : {6, 7}) {
    runVersion(version);
    ScriptObject* o = object();
    gName = name("level");
    set(o, "level", intAtom(42));
    o->setAccessor(o->findOwn(gName, true), objectAtom(bridge->newNativeFunction(selfReadingGetter, 0)),
                   kUndefinedValue);
    gCalls = 0;
    EXPECT_EQ(read(o, "level"), intAtom(42));
    // Older code marks the getter busy; version 7 raises a depth byte up to 64, so the getter nests 65 deep.
    EXPECT_EQ(gCalls, version == 6 ? 1 : 65) << version;
    EXPECT_EQ(o->findHooks(gName)->depth, 0);
    EXPECT_EQ(bridge->callDepth, 0);
  }
}

TEST_F(PropertyAccessTest, PrototypeChainsEndAfter257Objects) {
  for (bool caseSensitive : {false, true}) {
    runVersion(caseSensitive ? 7 : 6);
    std::vector<ScriptObject*> chain;
    for (int i = 0; i < 300; i++) chain.push_back(object());
    for (int i = 0; i + 1 < 300; i++) set(chain[i], "__proto__", objectAtom(chain[i + 1]));
    set(chain[256], "deep", intAtom(1));
    set(chain[257], "deeper", intAtom(2));
    EXPECT_EQ(read(chain[0], "deep"), intAtom(1));
    EXPECT_FALSE(bridge->scriptAborted());
    EXPECT_EQ(read(chain[0], "deeper"), 0u);
    EXPECT_TRUE(bridge->scriptAborted());
    EXPECT_EQ(host->faults, std::vector<int32_t>{3});
    host->faults.clear();
    bridge->clearScriptAbort();
  }
}

TEST_F(PropertyAccessTest, HiddenProtoStillAnswersThePrototypeToVersion6) {
  runVersion(6);
  ScriptObject* o = object();
  ScriptObject* p = object();
  set(o, "__proto__", objectAtom(p));
  o->setSlotAttributes(*o->findOwn(name("__proto__"), true), kPropHiddenFrom6);
  EXPECT_EQ(read(o, "__proto__"), objectAtom(p));
}

TEST_F(PropertyAccessTest, ResolveAnswersMissingNames) {
  runVersion(6);
  ScriptObject* o = object();
  set(o, "__resolve",
      objectAtom(bridge->newNativeFunction([](NativeCallInfo& call) { call.result = call.args[0]; }, 0)));
  EXPECT_EQ(read(o, "missing"), 0u);
  EXPECT_EQ(read(o, "missing", kLookupResolve), name("missing"));
}

TEST_F(PropertyAccessTest, ClipNamesAndChildren) {
  FakeNode* level0 = host->addClip("", nullptr, "_level0");
  FakeNode* a = host->addClip("a", level0, "_level0.a");
  host->contextRoot = level0;
  host->layers = {{0, level0}};
  host->global = object();
  ScriptObject* clip = host->clipObject(a);
  EXPECT_EQ(read(clip, "_parent"), clipAtom(host->clipObject(level0)->getHandle()));
  EXPECT_EQ(read(host->clipObject(level0), "_parent"), kUndefinedValue);
  EXPECT_EQ(read(clip, "_root"), clipAtom(host->clipObject(level0)->getHandle()));
  EXPECT_EQ(read(clip, "_global"), objectAtom(host->global));
  EXPECT_EQ(read(clip, "_level0"), clipAtom(host->clipObject(level0)->getHandle()));
  EXPECT_EQ(read(host->clipObject(level0), "a"), clipAtom(clip->getHandle()));
  // Own properties come first.
  set(clip, "_parent", intAtom(3));
  EXPECT_EQ(read(clip, "_parent"), intAtom(3));
}

TEST_F(PropertyAccessTest, VariablesThroughPaths) {
  FakeNode* level0 = host->addClip("", nullptr, "_level0");
  FakeNode* a = host->addClip("a", level0, "_level0.a");
  FakeNode* b = host->addClip("b", a, "_level0.a.b");
  host->contextRoot = level0;
  host->root = level0->movie;
  ScriptObject* start = host->clipObject(level0);
  set(host->clipObject(b), "c", intAtom(8));
  ScriptAtom out = kUndefinedValue;
  EXPECT_TRUE(bridge->getVariable(start, name("a/b"), nullptr, &out, 0));
  EXPECT_EQ(out, clipAtom(host->clipObject(b)->getHandle()));
  EXPECT_TRUE(bridge->getVariable(start, name("a/b:c"), nullptr, &out, 0));
  EXPECT_EQ(out, intAtom(8));
  EXPECT_TRUE(bridge->getVariable(start, name("a.b.c"), nullptr, &out, 0));
  EXPECT_FALSE(bridge->getVariable(start, name(":c"), nullptr, &out, 0));
  EXPECT_TRUE(bridge->setVariable(start, name("a/b:d"), intAtom(9)));
  EXPECT_EQ(read(host->clipObject(b), "d"), intAtom(9));
  char* t = bridge->getVariableStringByName(start, "a.b.d");
  EXPECT_STREQ(t, "9");
  QZgc::systemFree(t);
}

TEST_F(PropertyAccessTest, NewVariablesGoToTheTargetOfTheScopeList) {
  FakeNode* level0 = host->addClip("", nullptr, "_level0");
  ScriptObject* with = object();
  ScriptObject* target = object();
  host->global = object();
  host->scopes = {with, target, host->global};
  ScriptObject* clip = host->clipObject(level0);
  // The target entry is the start clip's object.
  EXPECT_TRUE(bridge->setVariable(clip, name("score"), intAtom(1)));
  EXPECT_EQ(read(clip, "score"), intAtom(1));
  EXPECT_EQ(with->findOwn(name("score"), true), nullptr);
  EXPECT_EQ(host->global->findOwn(name("score"), true), nullptr);
  // A with-object that has the variable takes the write.
  set(with, "lives", intAtom(3));
  EXPECT_TRUE(bridge->setVariable(clip, name("lives"), intAtom(2)));
  EXPECT_EQ(read(with, "lives"), intAtom(2));
  ScriptAtom out = 0;
  EXPECT_TRUE(bridge->getVariable(clip, name("lives"), nullptr, &out, 0));
  EXPECT_EQ(out, intAtom(2));
}

TEST_F(PropertyAccessTest, InheritedSettersRunOnTheWithObject) {
  static ScriptAtom stored = 0;
  stored = 0;
  ScriptObject* with = object();
  ScriptObject* proto = object();
  set(with, "__proto__", objectAtom(proto));
  set(proto, "size", kUndefinedValue);
  proto->setAccessor(
      proto->findOwn(name("size"), true), kUndefinedValue,
      objectAtom(bridge->newNativeFunction([](NativeCallInfo& call) { stored = call.args[0]; }, 0)));
  FakeNode* level0 = host->addClip("", nullptr, "_level0");
  host->global = object();
  host->scopes = {with, object(), host->global};
  EXPECT_TRUE(bridge->setVariable(host->clipObject(level0), name("size"), intAtom(4)));
  EXPECT_EQ(stored, intAtom(4));
  EXPECT_EQ(bridge->actionStack().depth(), 0u);
}

}  // namespace
}  // namespace coreplayer::testing
