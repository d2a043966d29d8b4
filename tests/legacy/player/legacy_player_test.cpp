// The legacy natives on the real player: the global object built on the first legacy demand, ASnative
// over the native class table, the call depth of the root player and of a movie's script limits, many
// arguments, and a local shared object written through the property store, flushed and read back by a
// second player over the same home.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "legacy/object/owner_links.h"
#include "player/core/avm/player_avm_core.h"
#include "tests/legacy/legacy_player.h"
#include "vm/gc/gc.h"
#include "vm/lib/vm_string.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

// The names of an object's enumerable properties in enumeration order.
std::vector<std::string> namesOf(LegacyPlayer& world, ScriptObject* o) {
  std::vector<std::string> out;
  PropertyIterator it;
  ScriptObject::initPropertyIterator(it, o, false);
  while (PropertyEntry* e = ScriptObject::nextProperty(it))
    if (!(e->attributes() & kPropDontEnum)) out.push_back(world.text(e->name()));
  return out;
}

std::string text(LegacyPlayer& world, ScriptAtom value) {
  return world.text(value);
}

ScriptObject* objectProperty(LegacyPlayer& world, ScriptObject* o, const char* name) {
  PropertyEntry* e = o ? o->findProperty(world.name16(name)) : nullptr;
  return e ? atomObject(e->plainValue()) : nullptr;
}

TEST(LegacyPlayerWorld, TheGlobalObjectIsBuiltOnceOnTheFirstDemand) {
  TestHome home("legacy-global");
  for (int32_t version : {6, 8}) {
    LegacyPlayer world(home.path, version);
    ASSERT_TRUE(world.started());
    world.run([&] {
      EXPECT_EQ(world.player()->contentVersion(), version);
      EXPECT_EQ(world.player()->getGlobalObject(false), nullptr) << "nothing legacy ran yet";
      ScriptObject* g = world.global();
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(world.global(), g);
      EXPECT_TRUE(namesOf(world, g).empty()) << "nothing of the global object enumerates";
      EXPECT_EQ(g->findOwn(world.name16("_global"), true), nullptr);
    });
  }
}

TEST(LegacyPlayerWorld, ASnativeGivesFunctionsOfTableClassesOnly) {
  TestHome home("legacy-asnative");
  LegacyPlayer world(home.path, 8);
  ASSERT_TRUE(world.started());
  world.run([&] {
    LegacyBridge& b = world.bridge();
    ScriptAtom factory = kUndefinedValue;
    ASSERT_TRUE(b.getPropertyByName(world.global(), "ASnative", &factory, 0, nullptr));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
      const char* label;
      std::vector<ScriptAtom> args;
      bool made;
    } cases[] = {{"one argument", {intAtom(2106)}, false},
                 {"ASnative(-1, 0)", {b.numberToAtom(-1), intAtom(0)}, false},
                 {"ASnative(NaN, 0)", {b.numberToAtom(nan), intAtom(0)}, false},
                 {"ASnative(2106, 204)", {intAtom(2106), intAtom(204)}, true}};
    for (const Case& c : cases) {
      const ScriptAtom f = world.callValue(factory, objectAtom(world.global()), c.args, false);
      EXPECT_EQ(atomObject(f) != nullptr, c.made) << c.label;
    }
    const int32_t scans = b.nativeClassScans();
    world.native(2106, 2);
    world.native(2106, 4);
    world.native(4242, 0);
    world.native(4242, 0);
    EXPECT_EQ(b.nativeClassScans(), scans + 1) << "2106 was cached, the miss of 4242 too";
  });
}

TEST(LegacyPlayerWorld, ManyArgumentsArriveWholeAndInOrder) {
  TestHome home("legacy-args");
  LegacyPlayer world(home.path, 8);
  ASSERT_TRUE(world.started());
  static std::vector<ScriptAtom> seen;
  world.run([&] {
    LegacyBridge& b = world.bridge();
    ScriptObject* f = world.keep(
        b.newNativeFunction([](NativeCallInfo& call) { seen.assign(call.args, call.args + call.argc); }, 0));
    QZgc::GC* gc = world.player()->collector();
    for (int32_t argc : {500, 501}) {
      std::vector<ScriptAtom> args;
      for (int32_t i = 0; i < argc; i++) args.push_back(intAtom(i));
      const void* top = gc->allocaTop();
      world.callValue(objectAtom(f), kUndefinedValue, args, false);
      EXPECT_EQ(seen, args) << argc;
      EXPECT_EQ(gc->allocaTop(), top) << argc;
    }
  });
}

// A native that calls itself through the bridge until the depth limit stops it.
struct Recursion {
  LegacyPlayer* world = nullptr;
  std::vector<int32_t> depths;
  std::vector<bool> aborted;
};
Recursion gRecursion;

void recurse(NativeCallInfo& call) {
  LegacyBridge& b = gRecursion.world->bridge();
  gRecursion.depths.push_back(b.callDepth);
  gRecursion.aborted.push_back(b.scriptAborted());
  gRecursion.world->callValue(objectAtom(call.function), kUndefinedValue, {}, false);
}

TEST(LegacyPlayerWorld, CallsStopAtTheDepthLimitOfThePlayerOrTheMovie) {
  TestHome home("legacy-depth");
  struct Case {
    const char* label;
    int32_t scriptLimit;  // 0: no ScriptLimits tag
    int32_t limit;
  } cases[] = {{"root player", 0, 256}, {"ScriptLimits 32", 32, 32}};
  for (const Case& c : cases) {
    coreplayer::SwfWriter w =
        movie_tags::header(8, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 30, 1);
    if (c.scriptLimit) {
      w.beginTag(65, false);
      w.writeU16(uint16_t(c.scriptLimit));
      w.writeU16(15);
      w.endTag();
    }
    movie_tags::showFrame(w);
    LegacyPlayer world(home.path, 8, movie_tags::finish(w));
    ASSERT_TRUE(world.started());
    gRecursion = Recursion{&world, {}, {}};
    world.run([&] {
      LegacyBridge& b = world.bridge();
      EXPECT_EQ(b.callDepthLimit, c.limit) << c.label;
      ScriptObject* f = world.keep(b.newNativeFunction(recurse, 0));
      world.callValue(objectAtom(f), kUndefinedValue, {}, false);
      // The call that would reach the limit still runs, without raising the depth; the calls it makes
      // return at once.
      ASSERT_EQ(gRecursion.depths.size(), size_t(c.limit)) << c.label;
      EXPECT_EQ(gRecursion.depths.back(), c.limit - 1) << c.label;
      EXPECT_FALSE(gRecursion.aborted[size_t(c.limit) - 2]) << c.label;
      EXPECT_TRUE(gRecursion.aborted.back()) << c.label;
      EXPECT_TRUE(b.scriptAborted()) << c.label;
      EXPECT_EQ(b.callDepth, 0) << c.label;
    });
  }
}

TEST(LegacyPlayerWorld, ALocalSharedObjectWrittenThroughTheStoreReadsBackInOrder) {
  TestHome home("legacy-shared");
  auto open = [](LegacyPlayer& world, ScriptObject** so) {
    ScriptObject* o = world.keep(world.bridge().createScriptObject());
    const ScriptAtom made = world.call(2106, 204, kUndefinedValue,
                                       {objectAtom(o), world.text16("progress"), kNullValue, kFalseValue});
    *so = o;
    return made;
  };
  {
    LegacyPlayer world(home.path, 8);
    ASSERT_TRUE(world.started());
    ScriptObject* so = nullptr;
    ASSERT_EQ(open(world, &so), kTrueValue);
    world.run([&] {
      EXPECT_EQ(so->kind, kObjectSharedObjectKind);
      ScriptObject* data = objectProperty(world, so, "data");
      ASSERT_NE(data, nullptr);
      for (const char* key : {"level", "score", "name"})
        data->setSlot(world.name16(key), world.text16(key), 0);
      EXPECT_TRUE(data->deleteSlot(world.name16("score")));
      data->setSlot(world.name16("score"), intAtom(120), 0);
      ScriptObject* moves = world.bridge().newArray(0);
      data->setSlot(world.name16("moves"), objectAtom(moves), 0);
      moves->setSlot(world.name16("10"), intAtom(7), 0);
      EXPECT_EQ(moves->getLength(), 11);
    });
    EXPECT_EQ(world.call(2106, 2, objectAtom(so), {}), kTrueValue) << "flushed";
  }
  LegacyPlayer again(home.path, 8);
  ASSERT_TRUE(again.started());
  ScriptObject* so = nullptr;
  ASSERT_EQ(open(again, &so), kTrueValue);
  again.run([&] {
    ScriptObject* data = objectProperty(again, so, "data");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(namesOf(again, data), (std::vector<std::string>{"level", "name", "score", "moves"}));
    ScriptObject* moves = objectProperty(again, data, "moves");
    ASSERT_NE(moves, nullptr);
    EXPECT_EQ(moves->getLength(), 11);
    ScriptAtom seventh = kUndefinedValue;
    EXPECT_TRUE(moves->getElement(10, &seventh));
    EXPECT_EQ(seventh, intAtom(7));
  });
}

TEST(LegacyPlayerWorld, NamesDifferingInCaseAreOnePropertyBeforeVersion7) {
  TestHome home("legacy-case");
  struct Case {
    int32_t version;
    size_t properties;
  } cases[] = {{6, 1}, {8, 2}};
  for (const Case& c : cases) {
    LegacyPlayer world(home.path, c.version);
    ASSERT_TRUE(world.started());
    ScriptObject* so = world.keep(world.bridge().createScriptObject());
    ASSERT_EQ(world.call(2106, 204, kUndefinedValue,
                         {objectAtom(so), world.text16("case" + std::to_string(c.version)), kNullValue,
                          kFalseValue}),
              kTrueValue);
    world.run([&] {
      ScriptObject* data = objectProperty(world, so, "data");
      ASSERT_NE(data, nullptr);
      data->setSlot(world.name16("Foo"), intAtom(1), 0);
      data->setSlot(world.name16("foo"), intAtom(2), 0);
      EXPECT_EQ(namesOf(world, data).size(), c.properties) << c.version;
      PropertyEntry* read = data->findProperty(world.name16("foo"));
      ASSERT_NE(read, nullptr);
      EXPECT_EQ(read->plainValue(), intAtom(2)) << c.version;
    });
  }
}

TEST(LegacyPlayerWorld, TraceWritesALineOfTheTraceOutput) {
  TestHome home("legacy-trace");
  LegacyPlayer world(home.path, 8);
  ASSERT_TRUE(world.started());
  world.run([&] {
    world.player()->logLines.clear();
    world.player()->legacyTrace("a");
    world.player()->legacyTrace(nullptr);
  });
  EXPECT_EQ(world.player()->logLines, (std::vector<std::string>{"a", ""}));
}

TEST(LegacyPlayerWorld, LevelPathsOfMovieClipLoads) {
  TestHome home("legacy-levels");
  LegacyPlayer world(home.path, 7);
  ASSERT_TRUE(world.started());
  struct Case {
    const char* path;
    bool resolves;
    const char* result;
    bool clearsForce;
  } cases[] = {{"_level3", true, "_level3", true},
               {"/", true, "_level0", true},
               {"_level0", true, "_level0", true},
               {"nowhere.at.all", false, "", false}};
  world.run([&] {
    for (const Case& c : cases) {
      std::string path = c.path;
      uint32_t flags = 0x41;
      EXPECT_EQ(world.player()->resolveLevelPath(&path, world.playing().root(), &flags), c.resolves)
          << c.path;
      if (!c.resolves) continue;
      EXPECT_EQ(path, c.result) << c.path;
      EXPECT_EQ(flags, c.clearsForce ? 0x01u : 0x41u) << c.path;
    }
    std::string unchanged = "anything";
    EXPECT_TRUE(world.player()->resolveLevelPath(&unchanged, world.playing().root(), nullptr));
    EXPECT_EQ(unchanged, "anything");
  });
}

TEST(LegacyPlayerWorld, WatchersAndSettersAreCalledBackThroughRecorders) {
  TestHome home("legacy-watch");
  // (Plain objects read "[type Object]" while class 101's toString is not linked; undefined reads empty
  // before version 7.)
  struct Case {
    int32_t version;
    size_t runs;  // of a watcher that writes its own property again
    const char* last;
  } cases[] = {{6, 1, "watcher [type Object] hp  1 data"},
               {7, 65, "watcher [type Object] hp undefined 3 data"}};
  for (const Case& c : cases) {
    LegacyPlayer world(home.path, c.version);
    ASSERT_TRUE(world.started());
    ScriptObject* o = nullptr;
    const ScriptAtom watcher = world.recorder(
        "watcher", intAtom(9), [&](NativeCallInfo&) { o->setSlot(world.name16("hp"), intAtom(3), 0); });
    world.run([&] {
      o = world.keep(world.bridge().createScriptObject());
      ASSERT_TRUE(o->watch(world.name16("hp"), watcher, world.text16("data"), true));
      o->setSlot(world.name16("hp"), intAtom(1), 0);
      EXPECT_EQ(o->findOwn(world.name16("hp"), true)->plainValue(), intAtom(9));
    });
    ASSERT_EQ(world.log.size(), c.runs) << c.version;
    EXPECT_EQ(world.log.back(), c.last) << c.version;
    EXPECT_EQ(world.log.front(), c.version == 6 ? c.last : "watcher [type Object] hp undefined 1 data");
  }
  // An own setter runs with the value, which is also stored; the getter answers reads.
  LegacyPlayer world(home.path, 8);
  ASSERT_TRUE(world.started());
  const ScriptAtom getter = world.recorder("get", intAtom(42));
  const ScriptAtom setter = world.recorder("set");
  world.run([&] {
    ScriptObject* o = world.keep(world.bridge().createScriptObject());
    ASSERT_TRUE(o->addProperty(world.name16("size"), getter, setter, 0));
    o->setSlot(world.name16("size"), intAtom(5), 0);
    EXPECT_EQ(o->findOwn(world.name16("size"), true)->plainValue(), intAtom(5));
    ScriptAtom read = kUndefinedValue;
    world.bridge().getPropertyByName(o, "size", &read, 0, nullptr);
    EXPECT_EQ(read, intAtom(42));
  });
  EXPECT_EQ(world.log, (std::vector<std::string>{"set [type Object] 5", "get [type Object]"}));
}

TEST(LegacyPlayerWorld, InstalledClassesConstructThroughTheTable) {
  TestHome home("legacy-class");
  LegacyPlayer world(home.path, 8);
  ASSERT_TRUE(world.started());
  world.installClass("Probe", 2198, 3);
  world.run([&] {
    ScriptAtom cls = kUndefinedValue;
    ASSERT_TRUE(world.bridge().getPropertyByName(world.global(), "Probe", &cls, 0, nullptr));
    ASSERT_NE(atomObject(cls), nullptr);
    EXPECT_EQ(atomObject(cls)->nativeIndex(), 3u);
    EXPECT_NE(objectProperty(world, atomObject(cls), "prototype"), nullptr);
  });
  // The class's dispatcher is not linked: the constructor still yields the new object.
  const ScriptAtom made = world.construct(2198, 3, {});
  EXPECT_NE(atomObject(made), nullptr);
}

TEST(LegacyPlayerWorld, AnObjectOfKind39HoldsAVmValueCounted) {
  TestHome home("legacy-vm-value");
  LegacyPlayer world(home.path, 8);
  ASSERT_TRUE(world.started());
  world.run([&] {
    world.player()->ensureScriptVm();
    auto* core = dynamic_cast<PlayerAvmCore*>(world.player()->avmCore.get());
    ASSERT_NE(core, nullptr);
    korvex::String* held = core->newStringLatin1("held");
    const korvex::Atom atom = reinterpret_cast<uintptr_t>(held) | QZgc::kAtomString;
    const uint32_t before = held->refCount();
    ScriptObject* o = world.keep(world.bridge().createScriptObject());
    o->setNativeObject(atom);
    EXPECT_EQ(o->kind, kObjectVmValue);
    EXPECT_EQ(o->nativeIndex(), atom);
    EXPECT_EQ(held->refCount(), before + 1);
    EXPECT_EQ(text(world, o->getClassName()), "Object");
    o->destroy();
    EXPECT_EQ(held->refCount(), before);
  });
}

}  // namespace
}  // namespace tarro::testing
