// The player's own calls reach the core classes on the real player: its conversions call "toString" and
// "valueOf" and wrap primitives with the global constructors; a key or a mouse move through the View is
// broadcast to the listeners of "Key" and "Mouse" by class 101's broadcastMessage, a focus change's nodes
// reach "Selection" listeners as clips; and the interval timers of class 250 fire on the virtual clock.
#include "player/movie/timeline/script_player.h"
#include "tests/legacy/natives/natives_world.h"
#include "vm/gc/enter_frame.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

using PlayerCalls = NativesWorld;

TEST_F(PlayerCalls, ConversionsCallTheClassesMethods) {
  LegacyPlayer& w = w8();
  w.run([&] {
    LegacyBridge& b = w.bridge();
    EXPECT_EQ(text(construct("Object", {})), "[object Object]");
    EXPECT_EQ(text(objectAtom(object())), "[type Object]") << "no prototype, no toString";
    const ScriptAtom n = construct("Number", {num(2.5)});
    EXPECT_EQ(text(n), "2.5");
    EXPECT_EQ(b.toNumber(n, true), 2.5);
    const ScriptAtom s = construct("String", {str("abc")});
    EXPECT_EQ(text(s), "abc");
    EXPECT_TRUE(std::isnan(b.toNumber(s, true)));
    EXPECT_TRUE(b.valuesEqual(n, num(2.5))) << "loose equality through valueOf";
    struct Case {
      ScriptAtom value;
      uint8_t kind;
    } cases[] = {{intAtom(5), kObjectNumber}, {str("ab"), kObjectString}, {kTrueValue, kObjectBoolean}};
    for (const Case& c : cases) {
      ScriptAtom wrapped = kUndefinedValue;
      ASSERT_TRUE(b.wrapPrimitive(c.value, &wrapped)) << text(c.value);
      ASSERT_NE(atomObject(wrapped), nullptr);
      EXPECT_EQ(atomObject(wrapped)->kind, c.kind) << text(c.value);
      EXPECT_EQ(text(wrapped), text(c.value));
    }
  });
}

// A global object `name` with class 101's broadcastMessage and the listeners, each with a recorder under
// `method`.
ScriptObject* broadcaster(LegacyPlayer& w, const char* name, const char* method,
                          const std::vector<ScriptAtom>& handlers) {
  ScriptObject* source = NativesWorld::object();
  source->setSlot(w.name16("broadcastMessage"), w.native(101, 12), 0);
  std::vector<ScriptAtom> listeners;
  for (ScriptAtom handler : handlers) {
    ScriptObject* l = NativesWorld::object();
    l->setSlot(w.name16(method), handler, 0);
    listeners.push_back(objectAtom(l));
  }
  source->setSlot(w.name16("_listeners"), objectAtom(NativesWorld::array(listeners)), 0);
  w.global()->setSlot(w.name16(name), objectAtom(source), 0);
  return source;
}

TEST_F(PlayerCalls, KeyAndMouseListenersHearTheView) {
  LegacyPlayer& w = w8();
  std::vector<QZgc::EnterFrame*> entries;
  auto noteEntry = [&](NativeCallInfo&) { entries.push_back(QZgc::EnterFrame::current()); };
  const ScriptAtom first = w.recorder("first", kUndefinedValue, noteEntry);
  const ScriptAtom second = w.recorder("second", kUndefinedValue, noteEntry);
  const ScriptAtom moved = w.recorder("moved");
  ScriptObject* key = nullptr;
  w.run([&] {
    key = broadcaster(w, "Key", "onKeyDown", {first, second});
    broadcaster(w, "Mouse", "onMouseMove", {moved});
  });
  View& view = w.view();
  VexilKey a;
  a.key = 'A';
  view.handleKeyDown(a, nullptr);
  std::vector<std::string> heard;
  for (const std::string& line : w.log) heard.push_back(line.substr(0, line.find(' ')));
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"})) << "each once, in array order";
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_NE(entries[0], nullptr);
  EXPECT_EQ(entries[0], entries[1]) << "both inside the one entry of the key";

  w.log.clear();
  w.run([&] { w.bridge().broadcastMessageByName(key, "onKeyDown", nullptr, 0, false); });
  heard.clear();
  for (const std::string& line : w.log) heard.push_back(line.substr(0, line.find(' ')));
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"})) << "the bridge's broadcast by name";

  w.log.clear();
  view.handleKeyUp(a);
  EXPECT_TRUE(w.log.empty()) << "no onKeyUp listener";
  view.handleMouseMove(10, 10, false);
  ASSERT_EQ(w.log.size(), 1u);
  EXPECT_EQ(w.log[0].substr(0, 6), "moved ");
}

// Focus changes name their nodes: a listener of "Selection" hears the clip of a node, null for none.
TEST_F(PlayerCalls, SelectionListenersHearTheFocusNodesAsClips) {
  LegacyPlayer& w = w8();
  const ScriptAtom focus = w.recorder("focus");
  w.run([&] { broadcaster(w, "Selection", "onSetFocus", {focus}); });
  ScriptPlayer* root = w.playing().root();
  ASSERT_NE(root->legacyObject, nullptr);
  SObject* nodes[2] = {nullptr, root->displayNode};
  w.run([&] { w.player()->broadcastLegacyEvent("Selection", "onSetFocus", 2, nodes, nullptr); });
  EXPECT_EQ(w.log, std::vector<std::string>{"focus [type Object] null _level0"});
}

TEST_F(PlayerCalls, IntervalTimersFireOnTheVirtualClock) {
  LegacyPlayer& w = w8();
  std::vector<int32_t> times;
  const ScriptAtom repeating =
      w.recorder("every", kUndefinedValue, [&](NativeCallInfo&) { times.push_back(w.playing().clock); });
  const ScriptAtom once = w.recorder("once");
  const ScriptAtom method = w.recorder("method");
  ScriptAtom id = kUndefinedValue;
  int32_t start = 0;
  w.run([&] {
    start = w.playing().clock;
    id = native(250, 0, kUndefinedValue, {repeating, intAtom(100), str("x"), intAtom(2)});
  });
  ASSERT_NE(atomKind(id), kKindUndefined);
  w.playing().runFor(350, 10);
  ASSERT_EQ(times.size(), 3u);
  // The first call waits a whole period (and the frame tick that finds it due), the next ones a period each.
  EXPECT_GE(times[0] - start, 100);
  EXPECT_LT(times[0] - start, 200);
  EXPECT_EQ(times[1] - times[0], 100);
  EXPECT_EQ(times[2] - times[1], 100);
  EXPECT_EQ(w.log[0].substr(w.log[0].size() - 4), " x 2") << "the stored arguments";
  w.run([&] { native(250, 1, kUndefinedValue, {id}); });
  w.playing().runFor(300, 10);
  EXPECT_EQ(times.size(), 3u) << "cleared";

  w.log.clear();
  w.run([&] { native(250, 2, kUndefinedValue, {once, intAtom(50)}); });
  w.playing().runFor(300, 10);
  EXPECT_EQ(w.log.size(), 1u) << "setTimeout fires once";

  // A target of another domain gets no timer.
  w.log.clear();
  ScriptAtom refused = kUndefinedValue;
  w.run([&] {
    ScriptObject* target = foreignObject();
    target->setSlot(w.name16("tick"), method, 0);
    refused = native(250, 0, kUndefinedValue, {objectAtom(target), str("tick"), intAtom(20)});
  });
  EXPECT_EQ(atomKind(refused), kKindUndefined);
  w.playing().runFor(100, 10);
  EXPECT_TRUE(w.log.empty());
}

}  // namespace
}  // namespace tarro::testing
