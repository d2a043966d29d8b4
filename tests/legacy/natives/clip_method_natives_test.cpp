// Class 900, the movie-clip methods, on the real player over a version-8 movie with two named clips of an
// exported sprite ("a" at timeline depth 1, "b" at 3): attaching by export name (the init object, the
// replaced depth, the class registered for the symbol), depths, point conversion, hit tests, bounds,
// removal, the extended record's opaque background and scroll rectangle, blend modes, dragging and a
// calling clip removed by an argument's conversion. The drawing class's empty clip goes the same way.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "player/core/player/microphone_instances.h"
#include "player/core/player/player_globals.h"
#include "player/core/player/player_parts.h"
#include "player/core/player/player_surfaces.h"
#include "player/movie/node/sobject.h"
#include "player/movie/stream/loader_variants.h"
#include "player/movie/timeline/script_thread.h"
#include "render/soft/surface_display_list.h"
#include "tests/legacy/natives/natives_world.h"
#include "tools/bundle/movie_tags.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

constexpr int32_t kScriptBase = 16384;

class ClipMethodNativesTest : public MovieNativesWorld {
 protected:
  static void SetUpTestSuite() {
    SwfWriter w = squareSpriteMovie();
    movie_tags::exportNames(w, {{2, "box"}});
    movie_tags::placeNamed(w, 2, 1, 200, 200, "a");
    movie_tags::placeNamed(w, 2, 3, 1000, 200, "b");
    // A sprite of three frames, the second labelled "two".
    SwfWriter frames;
    movie_tags::place(frames, 1, 1, 0, 0);
    movie_tags::showFrame(frames);
    movie_tags::frameLabel(frames, "two");
    movie_tags::showFrame(frames);
    movie_tags::showFrame(frames);
    movie_tags::sprite(w, 4, 3, frames);
    movie_tags::placeNamed(w, 4, 5, 0, 2000, "frames");
    movie_tags::showFrame(w);
    startWorld("legacy-clip-methods", movie_tags::finish(w));
  }
  void SetUp() override {
    w().log.clear();
    // Script-made children of "a" from an earlier case go.
    for (SObject* c : children(named("a")))
      if (c->depth >= kScriptBase) clipCall(c, 19, {});
  }

  static std::vector<SObject*> children(SObject* node) {
    std::vector<SObject*> out;
    for (SObject* c = node ? node->firstChild() : nullptr; c; c = c->nextSibling()) out.push_back(c);
    return out;
  }
  // A clip reference to the node's object (undefined for a node without one), and the object itself.
  static ScriptAtom clip(SObject* node) {
    ScriptAtom out = kUndefinedValue;
    w().run([&] {
      if (ScriptObject* o = node ? w().bridge().host().nodeObject(node) : nullptr)
        out = clipAtom(o->getHandle());
    });
    return out;
  }
  static ScriptAtom self(SObject* node) {
    ScriptObject* o = nullptr;
    w().run([&] { o = node ? w().bridge().host().nodeObject(node) : nullptr; });
    return o ? objectAtom(o) : kUndefinedValue;
  }
  static ScriptAtom clipCall(SObject* node, uint64_t index, std::vector<ScriptAtom> args) {
    return w().call(900, index, self(node), std::move(args));
  }
  // The call made from the calling clip `caller`, as a script of that clip makes it.
  static ScriptAtom callFrom(SObject* caller, uint32_t classId, uint64_t index, ScriptAtom receiver,
                             std::vector<ScriptAtom> args) {
    ScriptAtom result = kUndefinedValue;
    w().run([&] {
      LegacyBridge& b = w().bridge();
      ScriptObject* from = b.host().nodeObject(caller);
      const size_t depth = b.actionStack().depth();
      for (size_t i = args.size(); i-- > 0;) b.actionStack().push(args[i]);
      b.callFunction(b.toScriptObject(receiver), from, kUndefinedValue, int32_t(args.size()), false,
                     atomObject(w().native(classId, index)), kCallPlain);
      result = b.actionStack().depth() > depth ? b.actionStack().pop() : kUndefinedValue;
      b.actionStack().truncate(depth);
    });
    return result;
  }
  static ScriptAtom num(double d) { return w().bridge().numberToAtom(d); }
  static double number(ScriptAtom v) { return w().bridge().toNumber(v, true); }
  static ScriptAtom name(const char* text) { return w().name16(text); }
  static ScriptObject* object(std::initializer_list<std::pair<const char*, double>> members) {
    ScriptObject* o = nullptr;
    w().run([&] {
      o = w().keep(w().bridge().createScriptObject());
      for (auto [n, v] : members) o->setSlot(w().name16(n), num(v), 0);
    });
    return o;
  }
  static double member(ScriptAtom o, const char* n) {
    ScriptAtom v = kUndefinedValue;
    w().run([&] { w().bridge().getPropertyByName(w().bridge().toScriptObject(o), n, &v, 0, nullptr); });
    return number(v);
  }
  static SObject* nodeOf(ScriptAtom reference) {
    ScriptObject* o = nullptr;
    w().run([&] { o = w().bridge().toScriptObject(reference); });
    return o ? o->getDisplayObject() : nullptr;
  }
  // attachMovie("box", name, depth[, init]) on "a".
  static ScriptAtom attach(const char* n, double depth, ScriptObject* init = nullptr) {
    std::vector<ScriptAtom> args = {w().text16("box"), w().text16(n), num(depth)};
    if (init) args.push_back(objectAtom(init));
    return clipCall(named("a"), 0, args);
  }
};

TEST_F(ClipMethodNativesTest, DepthsOfTimelineAndScriptClips) {
  SObject* a = named("a");
  ASSERT_NE(a, nullptr);
  // Timeline depths are stored as read, below the script depths.
  EXPECT_EQ(number(clipCall(a, 10, {})), 1 - kScriptBase);
  EXPECT_EQ(number(clipCall(a, 22, {})), 0) << "only a timeline child";
  attach("five", 5);
  EXPECT_EQ(number(clipCall(a, 22, {})), 6);
  EXPECT_EQ(number(clipCall(nodeOf(clipCall(a, 23, {num(5)})), 10, {})), 5);
  EXPECT_EQ(clipCall(a, 23, {num(6)}), kUndefinedValue) << "an empty depth leaves the result";
  EXPECT_EQ(clipCall(a, 23, {num(0x7EFFFFFC)}), kUndefinedValue);
}

TEST_F(ClipMethodNativesTest, AttachPlacesTheExportedSymbolWithItsInitObject) {
  SObject* a = named("a");
  const ScriptAtom made = attach("copy", 2, object({{"speed", 7}}));
  SObject* node = nodeOf(made);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->parent(), a);
  EXPECT_EQ(node->depth, 2 + kScriptBase);
  EXPECT_EQ(w().text(ScriptAtom(node->name())), "copy");
  EXPECT_EQ(member(made, "speed"), 7);
  EXPECT_TRUE(node->matrix().isIdentity());
  ASSERT_NE(node->firstChild(), nullptr) << "the sprite's own frame placed its square";

  // The same depth again: the first instance goes.
  const ScriptAtom again = attach("other", 2);
  std::vector<SObject*> atTwo;
  for (SObject* c : children(a))
    if (c->depth == 2 + kScriptBase) atTwo.push_back(c);
  ASSERT_EQ(atTwo.size(), 1u);
  EXPECT_EQ(atTwo[0], nodeOf(again));

  // Refused: an unknown export, a depth above the highest, below -16384, too few arguments.
  EXPECT_EQ(clipCall(a, 0, {w().text16("nothing"), w().text16("x"), num(4)}), kUndefinedValue);
  EXPECT_EQ(attach("high", 0x7EFFFFFD), kUndefinedValue);
  EXPECT_EQ(attach("low", -16385), kUndefinedValue);
  EXPECT_EQ(clipCall(a, 0, {w().text16("box"), w().text16("x")}), kUndefinedValue);
}

TEST_F(ClipMethodNativesTest, AttachConstructsTheClassRegisteredForTheSymbol) {
  ScriptObject* prototype = object({});
  std::vector<ScriptAtom> constructed;
  const ScriptAtom ctor = w().recorder("Box", kUndefinedValue,
                                       [&](NativeCallInfo& call) { constructed.push_back(call.thisValue); });
  w().run([&] { atomObject(ctor)->setSlot(w().name16("prototype"), objectAtom(prototype), 0); });
  const ScriptAtom objectClass = objectAtom(w().globalObjectNamed("Object"));
  ASSERT_EQ(w().call(101, 8, objectClass, {w().text16("box"), ctor}), kTrueValue);
  const ScriptAtom made = attach("registered", 8);
  ASSERT_EQ(constructed.size(), 1u);
  ScriptObject* clipObject = nullptr;
  w().run([&] { clipObject = w().bridge().toScriptObject(made); });
  EXPECT_EQ(atomObject(constructed[0]), clipObject) << "the clip is `this`";
  EXPECT_EQ(clipObject->getPrototype(), prototype);
  w().call(101, 8, objectClass, {w().text16("box"), kNullValue});
}

TEST_F(ClipMethodNativesTest, SwapDepthsWithANumberAndWithASibling) {
  SObject* a = named("a");
  SObject* b = named("b");
  clipCall(a, 1, {num(10)});
  EXPECT_EQ(a->depth, 10 + kScriptBase);
  clipCall(a, 1, {clip(b)});
  EXPECT_EQ(a->depth, 3);
  EXPECT_EQ(b->depth, 10 + kScriptBase);
  clipCall(b, 1, {w().text16("a")});
  EXPECT_EQ(a->depth, 10 + kScriptBase);
  EXPECT_EQ(b->depth, 3);
  clipCall(a, 1, {num(1 - kScriptBase)});
  EXPECT_EQ(a->depth, 1);
  clipCall(a, 1, {num(-kScriptBase - 1)});  // a stored depth below 0 is refused
  EXPECT_EQ(a->depth, 1);
  clipCall(a, 1, {clip(children(a)[0])});  // not a sibling
  EXPECT_EQ(a->depth, 1);
}

TEST_F(ClipMethodNativesTest, PointsBoundsAndHitTests) {
  SObject* a = named("a");
  SObject* b = named("b");
  // "a" is at (10, 10) pixels, its square 20 pixels wide.
  ScriptObject* p = object({{"x", 5}, {"y", 6}});
  clipCall(a, 2, {objectAtom(p)});
  EXPECT_EQ(member(objectAtom(p), "x"), 15);
  EXPECT_EQ(member(objectAtom(p), "y"), 16);
  clipCall(a, 3, {objectAtom(p)});
  EXPECT_EQ(member(objectAtom(p), "x"), 5);
  EXPECT_EQ(member(objectAtom(p), "y"), 6);

  const ScriptAtom own = clipCall(a, 5, {});
  EXPECT_EQ(member(own, "xMin"), 0);
  EXPECT_EQ(member(own, "xMax"), 20);
  const ScriptAtom inB = clipCall(a, 5, {clip(b)});  // "b" is 40 pixels to the right
  EXPECT_EQ(member(inB, "xMin"), -40);
  EXPECT_EQ(member(inB, "yMax"), 20);
  EXPECT_EQ(clipCall(a, 5, {w().text16("nowhere")}), kUndefinedValue);

  struct Case {
    double x, y;
    bool hit;
  };
  const Case points[] = {{30, 20, true}, {30.05, 20, false}, {10, 10, true}, {9.9, 10, false}};
  for (const Case& c : points)
    EXPECT_EQ(clipCall(a, 4, {num(c.x), num(c.y)}), c.hit ? kTrueValue : kFalseValue) << c.x;
  EXPECT_EQ(clipCall(a, 4, {num(20), num(20), kTrueValue}), kTrueValue) << "on the square's shape";
  EXPECT_EQ(clipCall(a, 4, {clip(b)}), kFalseValue);
  clipCall(b, 1, {num(20)});
  EXPECT_EQ(clipCall(a, 4, {w().text16("a")}), kTrueValue);
  clipCall(b, 1, {num(3 - kScriptBase)});
}

TEST_F(ClipMethodNativesTest, FrameJumpsByNumberAndLabel) {
  SObject* node = named("frames");
  ASSERT_NE(node, nullptr);
  ScriptThread* t = node->timeline();
  struct Case {
    uint64_t method;
    ScriptAtom frame;
    int32_t current;
    bool playing;
  };
  const Case cases[] = {
      {17, num(3), 2, false}, {17, w().text16("two"), 1, false},
      {16, num(1), 0, true},  {17, w().text16("none"), 0, false},
      {17, num(0), 0, false}, {16, w().text16("2"), 1, true},
  };
  for (const Case& c : cases) {
    clipCall(node, c.method, {c.frame});
    EXPECT_EQ(t->currentFrame, c.current) << w().text(c.frame);
    EXPECT_EQ(t->playing(), c.playing) << w().text(c.frame);
    clipCall(node, 13, {});
  }
}

TEST_F(ClipMethodNativesTest, MasksByPathAndRemoved) {
  SObject* a = named("a");
  SObject* b = named("b");
  EXPECT_EQ(clipCall(a, 11, {w().text16("b")}), kTrueValue);
  EXPECT_TRUE(b->flags & SObject::kIsMask);
  EXPECT_EQ(clipCall(a, 11, {w().text16("nowhere")}), kFalseValue);
  EXPECT_EQ(clipCall(a, 11, {kNullValue}), kTrueValue);
  EXPECT_FALSE(b->flags & SObject::kIsMask);
}

TEST_F(ClipMethodNativesTest, RemoveTakesOnlyScriptDepths) {
  SObject* a = named("a");
  const ScriptAtom made = attach("gone", 3);
  SObject* node = nodeOf(made);
  clipCall(node, 19, {});
  for (SObject* c : children(a)) EXPECT_NE(c->depth, 3 + kScriptBase);
  clipCall(a, 19, {});  // a timeline clip stays
  EXPECT_EQ(named("a"), a);
}

TEST_F(ClipMethodNativesTest, ExtendedRecordReadsAndTheScrollRectangle) {
  SObject* n = nodeOf(attach("surface", 4));
  n->flags &= ~SObject::kScriptControlled;
  EXPECT_EQ(n->cachedSurface(), nullptr);
  EXPECT_EQ(clipCall(n, 403, {}), kUndefinedValue);
  ASSERT_NE(n->cachedSurface(), nullptr) << "the read made the record";
  EXPECT_FALSE(n->flags & SObject::kScriptControlled);
  EXPECT_EQ(clipCall(n, 405, {}), kUndefinedValue);

  clipCall(n, 404, {num(0x123456)});
  EXPECT_EQ(number(clipCall(n, 403, {})), 0x123456);
  clipCall(n, 404, {w().text16("red")});
  EXPECT_EQ(clipCall(n, 403, {}), kUndefinedValue);

  clipCall(n, 406, {objectAtom(object({{"x", 1}, {"y", 2}, {"width", 30}, {"height", 40}}))});
  w().log.clear();
  clipCall(n, 405, {});
  EXPECT_EQ(constructedValue(w()), "Rectangle 1 2 30 40");
  // A rectangle lacking its height leaves no scroll rectangle behind.
  clipCall(n, 406, {objectAtom(object({{"x", 1}, {"y", 2}, {"width", 30}}))});
  EXPECT_FALSE(n->cachedSurface()->requestFlags & CacheSettings::kScrollRect);
  EXPECT_EQ(clipCall(n, 405, {}), kUndefinedValue);
  clipCall(n, 406, {objectAtom(object({{"x", 0}, {"y", 0}, {"width", 5}, {"height", 5}}))});
  clipCall(n, 406, {num(3)});  // not an object: cleared
  EXPECT_EQ(clipCall(n, 405, {}), kUndefinedValue);
}

TEST_F(ClipMethodNativesTest, BlendModeTabIndexAndVersion) {
  SObject* a = named("a");
  clipCall(a, 501, {num(3)});
  EXPECT_EQ(w().text(clipCall(a, 500, {})), "multiply");
  clipCall(a, 501, {w().text16("Multiply")});
  EXPECT_EQ(a->blendMode(), 3);
  clipCall(a, 501, {kUndefinedValue});
  EXPECT_EQ(a->blendMode(), 1);
  clipCall(a, 201, {num(3)});
  EXPECT_EQ(number(clipCall(a, 200, {})), 3);
  clipCall(a, 201, {kUndefinedValue});
  EXPECT_EQ(clipCall(a, 200, {}), kUndefinedValue);
  EXPECT_EQ(number(clipCall(a, 24, {})), 8);
}

TEST_F(ClipMethodNativesTest, ACallingClipRemovedByAConversionEndsTheCall) {
  SObject* a = named("a");
  SObject* caller = nodeOf(attach("caller", 6));
  ScriptThread* callerTimeline = caller->timeline();
  // The depth's valueOf removes the calling clip.
  const ScriptAtom remover =
      w().recorder("valueOf", num(7), [&](NativeCallInfo& call) { call.player->removeClip(callerTimeline); });
  ScriptObject* depth = nullptr;
  w().run([&] {
    depth = w().keep(w().bridge().createScriptObject());
    depth->setSlot(w().name16("valueOf"), remover, 0);
  });
  callFrom(caller, 900, 18, clip(a), {w().text16("twin"), objectAtom(depth)});
  ASSERT_EQ(w().log.size(), 1u) << "the conversion ran";
  EXPECT_EQ(named("twin"), nullptr);
  for (SObject* n = root()->firstChild(); n; n = n->nextSibling()) EXPECT_NE(n->depth, 7 + kScriptBase);

  // From a calling clip that stays, the duplicate is made.
  const ScriptAtom twin = callFrom(a, 900, 18, clip(a), {w().text16("twin"), num(7)});
  ASSERT_NE(nodeOf(twin), nullptr);
  EXPECT_EQ(nodeOf(twin)->depth, 7 + kScriptBase);
  clipCall(nodeOf(twin), 19, {});
}

// The player's microphone table as the media devices will fill it: script objects with the audio source of
// each, a source that logs what it is asked.
class LoggedAudioSource final : public ClipAudioSource {
 public:
  LoggedAudioSource(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  void attachClip(ScriptThread*, bool laterContent) override {
    log_.push_back(name_ + (laterContent ? " attach later" : " attach"));
  }
  void detachClip(ScriptThread*) override { log_.push_back(name_ + " detach"); }

 private:
  std::string name_;
  std::vector<std::string>& log_;
};
class MicrophoneTable final : public MicrophoneInstanceManager {
 public:
  ClipAudioSource* audioSourceOf(ScriptObject* object) override {
    for (auto& [o, source] : entries)
      if (o == object) return source;
    return nullptr;
  }
  std::vector<std::pair<ScriptObject*, ClipAudioSource*>> entries;
};

// Attach audio: a microphone of the table replaces the clip's source (the current one let go first, the new
// one started with the flag of content above version 7); any other value detaches, and so does a stream
// object (kind 16) even when the table holds it. Each replacement or removal gives the clip a new audio
// stream record at the mixer's output rate; a clip that goes lets its source go.
TEST_F(ClipMethodNativesTest, AttachAudioReplacesTheClipsSource) {
  std::vector<std::string> log;
  LoggedAudioSource one("one", log), two("two", log);
  auto table = std::make_unique<MicrophoneTable>();
  MicrophoneTable& mics = *table;
  std::unique_ptr<MicrophoneInstanceManager> before =
      std::exchange(w().player()->microphones, std::move(table));
  ScriptObject* micOne = object({});
  ScriptObject* micTwo = object({});
  ScriptObject* stream = object({});
  stream->kind = kLegacyNetStreamKind;
  mics.entries = {{micOne, &one}, {micTwo, &two}, {stream, &one}};
  SObject* node = nodeOf(attach("listener", 4));
  ASSERT_TRUE(node && node->timeline());
  ScriptThread* t = node->timeline();
  const int32_t rate =
      w().player()->globals->soundMixer ? w().player()->globals->soundMixer->outputRate() : 44100;
  struct Step {
    const char* what;
    ScriptAtom argument;
    std::vector<std::string> log;
    ClipAudioSource* source;
    bool newRecord;
  };
  const Step steps[] = {
      {"a first microphone", objectAtom(micOne), {"one attach later"}, &one, false},
      {"another microphone", objectAtom(micTwo), {"one detach", "two attach later"}, &two, true},
      {"the same again", objectAtom(micTwo), {"two detach", "two attach later"}, &two, true},
      {"an object of no source", objectAtom(object({})), {"two detach"}, nullptr, true},
      {"no argument while detached", kUndefinedValue, {}, nullptr, false},
      {"the table's stream object", objectAtom(stream), {}, nullptr, false},
      {"a number", num(3), {}, nullptr, false},
      {"the first microphone again", objectAtom(micOne), {"one attach later"}, &one, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    log.clear();
    // The record there before is marked: a new one has the mixer's rate.
    if (t->audioStream) t->audioStream->sampleRate = -1;
    const bool hadRecord = t->audioStream != nullptr;
    if (step.argument == kUndefinedValue)
      clipCall(node, 8, {});
    else
      clipCall(node, 8, {step.argument});
    EXPECT_EQ(log, step.log);
    EXPECT_EQ(t->audioSource, step.source);
    if (step.newRecord) {
      ASSERT_NE(t->audioStream, nullptr);
      EXPECT_EQ(t->audioStream->sampleRate, rate);
    } else if (hadRecord) {
      EXPECT_EQ(t->audioStream->sampleRate, -1);
    } else {
      EXPECT_EQ(t->audioStream, nullptr);
    }
  }
  log.clear();
  clipCall(node, 19, {});
  EXPECT_EQ(log, (std::vector<std::string>{"one detach"}));
  w().player()->microphones = std::move(before);
}

TEST_F(ClipMethodNativesTest, DrawingClassMakesAnEmptyClip) {
  SObject* a = named("a");
  const ScriptAtom made = w().call(901, 0, self(a), {w().text16("empty"), num(9)});
  SObject* node = nodeOf(made);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->depth, 9 + kScriptBase);
  EXPECT_EQ(node->firstChild(), nullptr);
  EXPECT_EQ(number(clipCall(node, 22, {})), 0) << "no children";
  ASSERT_NE(node->timeline(), nullptr);
  EXPECT_EQ(node->timeline()->frameCount, 1);
  // A second one shares the movie's empty clip character.
  SObject* second = nodeOf(w().call(901, 0, self(a), {w().text16("empty2"), num(10)}));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->character(), node->character());
}

}  // namespace
}  // namespace tarro::testing
