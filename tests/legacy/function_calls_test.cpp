#include <cstdint>
#include <vector>

#include "tests/legacy/legacy_fixture.h"

namespace coreplayer::testing {
namespace {

LegacyBridge* gBridge = nullptr;
int gCalls = 0;
std::vector<ScriptAtom> gArgs;

void countingNative(NativeCallInfo& call) {
  gCalls++;
  gArgs.assign(call.args, call.args + call.argc);
  call.result = intAtom(call.argc);
}

class FunctionCallsTest : public LegacyTest {
 protected:
  void SetUp() override {
    LegacyTest::SetUp();
    gBridge = bridge.get();
    gCalls = 0;
    gArgs.clear();
  }
  // A script function over a definition record (from the parameter count on).
  ScriptObject* scriptFunction(const std::vector<uint8_t>& record, bool function2) {
    records.push_back(record);
    FunctionDefinition def;
    def.record = records.back().data();
    def.length = static_cast<uint32_t>(records.back().size());
    def.isFunction2 = function2;
    ScriptObject* f = object();
    f->setDefinition(def, nullptr);
    return f;
  }
  ScriptAtom local(const FunctionEntry& e, const char* key) {
    PropertyEntry* p = e.activation->findOwn(name(key), true);
    return p ? p->value : 0;
  }
  std::vector<std::vector<uint8_t>> records;
};

TEST_F(FunctionCallsTest, NativesTakeArgumentsFirstOnTop) {
  ScriptObject* f = bridge->newNativeFunction(countingNative, 0);
  bridge->actionStack().push(intAtom(3));
  bridge->actionStack().push(intAtom(2));
  bridge->actionStack().push(intAtom(1));
  EXPECT_FALSE(bridge->callFunction(nullptr, nullptr, kUndefinedValue, 3, false, f, kCallPlain));
  EXPECT_EQ(gArgs, (std::vector<ScriptAtom>{intAtom(1), intAtom(2), intAtom(3)}));
  EXPECT_EQ(bridge->actionStack().depth(), 1u);
  EXPECT_EQ(bridge->actionStack().pop(), intAtom(3));
  // More arguments than the stack holds: only what is there.
  bridge->actionStack().push(intAtom(1));
  bridge->callFunction(nullptr, nullptr, kUndefinedValue, 5, false, f, kCallPlain);
  EXPECT_EQ(bridge->actionStack().pop(), intAtom(1));
  // A callee that is not a function consumes its arguments and gives undefined.
  bridge->actionStack().push(intAtom(1));
  bridge->callFunction(object(), nullptr, name("missing"), 1, false, nullptr, kCallPlain);
  EXPECT_EQ(bridge->actionStack().depth(), 1u);
  EXPECT_EQ(bridge->actionStack().pop(), kUndefinedValue);
}

TEST_F(FunctionCallsTest, ManyArgumentsComeFromTheHeap) {
  static bool onStack = false;
  ScriptObject* f = bridge->newNativeFunction(
      [](NativeCallInfo& call) {
        int here = 0;
        const auto distance = reinterpret_cast<intptr_t>(call.args) - reinterpret_cast<intptr_t>(&here);
        onStack = distance > 0 && distance < 64 * 1024;
        gArgs.assign(call.args, call.args + call.argc);
      },
      0);
  for (int argc : {500, 600}) {
    for (int i = argc; i-- > 0;) bridge->actionStack().push(intAtom(i));
    bridge->callFunction(nullptr, nullptr, kUndefinedValue, argc, false, f, kCallPlain);
    bridge->actionStack().pop();
    EXPECT_EQ(onStack, argc == 500) << argc;
    ASSERT_EQ(gArgs.size(), static_cast<size_t>(argc));
    EXPECT_EQ(gArgs[0], intAtom(0));
    EXPECT_EQ(gArgs[argc - 1], intAtom(argc - 1));
  }
}

TEST_F(FunctionCallsTest, NestedNativesStopAtTheDepthLimit) {
  static std::vector<uint16_t> depths;
  static std::vector<bool> aborted;
  depths.clear();
  aborted.clear();
  ScriptObject* f = bridge->newNativeFunction(
      [](NativeCallInfo& call) {
        depths.push_back(gBridge->callDepth);
        aborted.push_back(gBridge->scriptAborted());
        gBridge->callAndRun(nullptr, nullptr, kUndefinedValue, 0, false, call.function, kCallPlain);
        gBridge->actionStack().pop();
      },
      0);
  bridge->callFunction(nullptr, nullptr, kUndefinedValue, 0, false, f, kCallPlain);
  // 255 natives nest normally; the 256th aborts the scripts and still runs, without raising the depth, and
  // its own call returns at once.
  ASSERT_EQ(depths.size(), 256u);
  EXPECT_EQ(depths[254], 255);
  EXPECT_EQ(depths[255], 255);
  EXPECT_FALSE(aborted[254]);
  EXPECT_TRUE(aborted[255]);
  EXPECT_TRUE(bridge->scriptAborted());
  EXPECT_EQ(host->recursionReports, 1);
  EXPECT_EQ(bridge->callDepth, 0);
  EXPECT_FALSE(bridge->callFunction(nullptr, nullptr, kUndefinedValue, 0, false, f, kCallPlain));
  EXPECT_EQ(depths.size(), 256u);
}

TEST_F(FunctionCallsTest, ParametersBeyondTheArgumentsAreUndefinedLocals) {
  // DefineFunction2: 3 parameters, 3 registers, no flags; a in register 1, b and c named locals.
  ScriptObject* f = scriptFunction({3, 0, 3, 0, 0, 1, 'a', 0, 0, 'b', 0, 0, 'c', 0, 2, 0, 0x99, 0x98}, true);
  bridge->actionStack().push(intAtom(7));
  ASSERT_TRUE(bridge->callFunction(nullptr, nullptr, kUndefinedValue, 1, false, f, kCallPlain));
  ASSERT_EQ(host->entries.size(), 1u);
  const FunctionEntry& e = host->entries[0];
  EXPECT_EQ(bridge->registerStack().at(e.registerBase + 1), intAtom(7));
  EXPECT_EQ(local(e, "a"), 0u);
  EXPECT_EQ(local(e, "b"), kUndefinedValue);
  EXPECT_EQ(local(e, "c"), kUndefinedValue);
  EXPECT_EQ(e.codeLength, 2u);
  EXPECT_EQ(e.code[0], 0x99);
  // The arguments object holds what was passed.
  ScriptObject* arguments = atomObject(local(e, "arguments"));
  ASSERT_NE(arguments, nullptr);
  EXPECT_EQ(arguments->findOwn(name("0"), true)->value, intAtom(7));
  EXPECT_EQ(arguments->findOwn(name("length"), true)->value, intAtom(1));
  EXPECT_EQ(bridge->actionStack().depth(), 0u);
}

TEST_F(FunctionCallsTest, PreloadedRegistersStopAtTheRegisterCount) {
  FakeNode* level0 = host->addClip("", nullptr, "_level0");
  FakeNode* a = host->addClip("a", level0, "_level0.a");
  host->global = object();
  // RegisterCount 4; PreloadThis, PreloadArguments, PreloadParent, PreloadGlobal (0x185).
  ScriptObject* f = scriptFunction({0, 0, 4, 0x85, 0x01, 0, 0}, true);
  ScriptObject* self = object();
  ASSERT_TRUE(bridge->callFunction(self, host->clipObject(a), kUndefinedValue, 0, false, f, kCallPlain));
  const FunctionEntry& e = host->entries.back();
  ASSERT_EQ(e.registerCount, 4u);
  EXPECT_EQ(bridge->registerStack().at(e.registerBase + 1), objectAtom(self));
  EXPECT_NE(atomObject(bridge->registerStack().at(e.registerBase + 2)), nullptr);
  EXPECT_EQ(bridge->registerStack().at(e.registerBase + 3), clipAtom(host->clipObject(level0)->getHandle()));
  EXPECT_EQ(local(e, "this"), 0u);
  EXPECT_EQ(local(e, "arguments"), 0u);
  EXPECT_EQ(e.codeLength, 0u);
}

TEST_F(FunctionCallsTest, TruncatedDefinitionsEnterNoCode) {
  ScriptObject* f = scriptFunction({2, 0, 'x'}, false);
  bridge->actionStack().push(intAtom(1));
  ASSERT_TRUE(bridge->callFunction(nullptr, nullptr, kUndefinedValue, 1, false, f, kCallPlain));
  EXPECT_EQ(host->entries.back().code, nullptr);
  EXPECT_EQ(bridge->actionStack().depth(), 0u);
}

TEST_F(FunctionCallsTest, ConstructorsMakeInstancesOfTheirPrototype) {
  host->global = object();
  ScriptObject* cls = bridge->newNativeFunction(countingNative, 0);
  ScriptObject* prototype = object();
  set(cls, "prototype", objectAtom(prototype));
  set(host->global, "Tile", objectAtom(cls));
  runVersion(6);
  bridge->callAndRun(host->global, nullptr, name("Tile"), 0, true, nullptr, kCallPlain);
  ScriptObject* instance = atomObject(bridge->actionStack().pop());
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->prototype(), prototype);
  EXPECT_EQ(instance->findOwn(name("constructor"), false)->value, objectAtom(cls));
  EXPECT_EQ(instance->findOwn(name("__constructor__"), false)->value, objectAtom(cls));
}

TEST_F(FunctionCallsTest, HeldCallsQueueUpTo2048AndReplayInOrder) {
  ScriptObject* f = bridge->newNativeFunction(countingNative, 0);
  host->held = true;
  for (int i = 0; i < 2049; i++) {
    bridge->actionStack().push(intAtom(i));
    bridge->actionStack().push(intAtom(-i));
    bridge->callFunction(nullptr, nullptr, kUndefinedValue, 2, false, f, kCallPlain);
    EXPECT_EQ(bridge->actionStack().pop(), kUndefinedValue);
  }
  EXPECT_EQ(bridge->deferredCount(), 2048u);
  EXPECT_EQ(bridge->actionStack().depth(), 0u);
  EXPECT_EQ(gCalls, 0);
  host->held = false;
  bridge->runDeferred();
  EXPECT_EQ(gCalls, 2048);
  EXPECT_EQ(gArgs, (std::vector<ScriptAtom>{intAtom(-2047), intAtom(2047)}));
  EXPECT_EQ(bridge->deferredCount(), 0u);
  EXPECT_EQ(bridge->actionStack().depth(), 0u);
}

TEST_F(FunctionCallsTest, CancelledItemsAreNotReplayed) {
  struct Item : DeferredItem {
    int* replays;
    explicit Item(int* r) : replays(r) {}
    void replay() override { (*replays)++; }
  };
  int replays = 0;
  int owner1 = 0;
  int owner2 = 0;
  bridge->queueDeferred(std::make_unique<Item>(&replays), &owner1);
  bridge->queueDeferred(std::make_unique<Item>(&replays), &owner2);
  bridge->cancelDeferred(&owner1);
  bridge->runDeferred();
  EXPECT_EQ(replays, 1);
  EXPECT_EQ(bridge->deferredCount(), 0u);
}

TEST_F(FunctionCallsTest, ClassRegistry) {
  ScriptObject* cls = object();
  EXPECT_TRUE(bridge->registerClass(name("Tile"), cls));
  EXPECT_EQ(bridge->registeredClass(name("Tile")), cls);
  EXPECT_TRUE(bridge->registerClass(name("Tile"), nullptr));
  EXPECT_EQ(bridge->registeredClass(name("Tile")), nullptr);
}

}  // namespace
}  // namespace coreplayer::testing
