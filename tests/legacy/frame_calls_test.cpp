#include <vector>

#include "tests/legacy/legacy_fixture.h"

namespace coreplayer::testing {
namespace {

class FrameCallsTest : public LegacyTest {};

TEST_F(FrameCallsTest, FrameActionsComeFromTheTagStream) {
  FakeNode* clip = host->addClip("a", nullptr, "_level0.a");
  ScriptObject* o = host->clipObject(clip);
  // Frame 0: one DoAction; frame 1: two DoActions; then the end tag.
  host->tagStream = {0x02, 0x03, 1, 2, 0x40, 0x00, 0x01, 0x03, 3, 0x02, 0x03, 4, 5, 0x40, 0x00, 0x00, 0x00};
  EXPECT_TRUE(bridge->callFrame(o, 1));
  EXPECT_EQ(host->queuedActions, (std::vector<std::vector<uint8_t>>{{3}, {4, 5}}));
  EXPECT_EQ(host->queuedRuns, 1);
  EXPECT_FALSE(bridge->callFrame(o, 2));
  EXPECT_FALSE(bridge->callFrame(o, -1));
  EXPECT_EQ(host->queuedActions.size(), 2u);
  // A tag whose long length is negative is corrupt data.
  host->tagStream = {0x40, 0x00, 0x3F, 0x03, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_FALSE(bridge->callFrame(o, 1));
  EXPECT_EQ(host->quitRequests, 1);
  // A tag cut short ends the stream.
  host->tagStream = {0x40, 0x00, 0x05, 0x03, 1};
  EXPECT_FALSE(bridge->callFrame(o, 1));
  EXPECT_EQ(host->quitRequests, 1);
}

TEST_F(FrameCallsTest, NodeObjectsGetTheirClass) {
  host->global = object();
  ScriptObject* movieClip = object();
  ScriptObject* clipPrototype = object();
  set(movieClip, "prototype", objectAtom(clipPrototype));
  set(host->global, "MovieClip", objectAtom(movieClip));
  static ScriptAtom constructedThis = 0;
  constructedThis = 0;
  ScriptObject* tileClass =
      bridge->newNativeFunction([](NativeCallInfo& call) { constructedThis = call.thisValue; }, 0);
  ScriptObject* tilePrototype = object();
  set(tileClass, "prototype", objectAtom(tilePrototype));
  bridge->registerClass(name("Tile"), tileClass);

  FakeNode* tile = host->addClip("t", nullptr, "_level0.t");
  host->symbols[tile] = name("Tile");
  ScriptObject* tileObject = host->clipObject(tile);
  bridge->constructNodeObject(tileObject);
  EXPECT_EQ(atomObject(constructedThis), tileObject);
  EXPECT_EQ(tileObject->prototype(), tilePrototype);
  EXPECT_EQ(host->clipPreparations, 1);  // in the constructor call, mode 1
  EXPECT_EQ(bridge->actionStack().depth(), 0u);

  FakeNode* plain = host->addClip("p", nullptr, "_level0.p");
  bridge->constructNodeObject(host->clipObject(plain));
  EXPECT_EQ(host->clipObject(plain)->prototype(), clipPrototype);
  EXPECT_EQ(host->clipPreparations, 2);
}

TEST_F(FrameCallsTest, LegacyEventsReachTheListenerObjects) {
  host->global = object();
  ScriptObject* mouse = object();
  static std::vector<ScriptAtom> seen;
  seen.clear();
  bridge->defineNativeFunction(
      mouse, name("broadcastMessage"),
      [](NativeCallInfo& call) {
        seen.assign(call.args, call.args + call.argc);
        call.result = kTrueValue;
      },
      0);
  set(host->global, "Mouse", objectAtom(mouse));
  ScriptAtom args[] = {intAtom(4)};
  EXPECT_TRUE(bridge->broadcastLegacyEvent("Mouse", "onMouseDown", args, 1, 0, false, nullptr));
  EXPECT_EQ(seen, (std::vector<ScriptAtom>{name("onMouseDown"), intAtom(4)}));
  EXPECT_FALSE(bridge->broadcastLegacyEvent("Key", "onKeyDown", nullptr, 0, 0, false, nullptr));
  ScriptObject* system = object();
  set(host->global, "System", objectAtom(system));
  set(system, "ime", objectAtom(mouse));
  EXPECT_TRUE(bridge->broadcastLegacyEvent("System.ime", "onIMEComposition", nullptr, 0, 0, false, nullptr));
}

}  // namespace
}  // namespace coreplayer::testing
