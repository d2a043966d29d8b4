// The player's script host over real script classes: error messages, the toplevel's checks, script blocks
// and symbol classes, the execute-queued pass and the broadcasts.
#include <string>
#include <vector>

#include "avmtest_block_a/avmtest_block_a_natives.h"
#include "avmtest_block_b/avmtest_block_b_natives.h"
#include "player/core/avm/player_broadcasts.h"
#include "player/core/avm/player_messages.h"
#include "tests/player/avm/script_host_world.h"
#include "tests/player/movie/timeline_stage_fixture.h"
#include "tests/support/movie_builder.h"
#include "vm/core/class_closure.h"
#include "vm/core/script_object.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_method_frame.h"

namespace tarro::testing {
namespace {

using coreplayer::SObject;
using Log = std::vector<std::string>;

class ScriptHostTest : public ScriptHostWorld {};

// ---- error messages

TEST(PlayerMessagesTest, PlaceholdersAreReplacedDroppedOrKept) {
  const char* args[8] = {"A", "B", nullptr, nullptr, nullptr, nullptr, nullptr, "H"};
  const std::pair<const char*, const char*> cases[] = {
      {"Class %1 must inherit", "Class A must inherit"},
      {"%1 and %2, %8", "A and B, H"},
      {"missing %3.", "missing ."},  // a null argument writes nothing
      {"nine %9 gone", "nine  gone"},
      {"other %x too", "other  too"},
      {"ends with %", "ends with %"},
  };
  for (auto& [message, expected] : cases)
    EXPECT_EQ(coreplayer::substituteMessageArguments(message, args), expected) << message;
}

TEST_F(ScriptHostTest, ErrorTextsNeedADebugger) {
  run([&] {
    EXPECT_EQ(text(core->getErrorMessage(2000)), "Error #2000");
    EXPECT_EQ(text(core->formatErrorMessageWithArgs(2023, {core->newStringUTF8Cstr("Main")})), "Error #2023");
    attachDebugger(true);
    const std::pair<int32_t, const char*> cases[] = {
        {2000, "Error #2000: No active security context."},
        {2023, "Error #2023: Class Main must inherit from Sprite to link to the root."},
        {2007, "Error #2007: Parameter Main must be non-null."},  // a code of the VM's table
        {2999, "Error #2999"},                                    // in neither table
    };
    for (auto& [code, expected] : cases)
      EXPECT_EQ(text(core->formatErrorMessageWithArgs(code, {core->newStringUTF8Cstr("Main")})), expected);
  });
}

TEST_F(ScriptHostTest, ToplevelChecksThrowTheStandardErrors) {
  run([&] {
    coreplayer::PlayerToplevel* t = core->toplevel();
    EXPECT_EQ(t->blendModeIndexOrThrow(core->newStringUTF8Cstr("normal")), 1);
    EXPECT_EQ(t->blendModeIndexOrThrow(core->newStringUTF8Cstr("shader")), 15);
    EXPECT_EQ(thrownBy([&] { t->blendModeIndexOrThrow(core->newStringUTF8Cstr("NORMAL")); }),
              "ArgumentError: Error #2008");
    EXPECT_EQ(thrownBy([&] { t->currentScriptPlayerOrThrow(); }), "SecurityError: Error #2000");
    attachDebugger(true);
    EXPECT_EQ(thrownBy([&] { t->checkArgumentCount(1, 2); }),
              "ArgumentError: Error #2001: Too few arguments were specified; got 1, 2 expected.");
    EXPECT_EQ(thrownBy([&] { t->checkArgumentCount(2, 2); }), "none");
  });
}

TEST_F(ScriptHostTest, GeometryObjectsAreMadeFromThePlayersRecords) {
  run([&] {
    coreplayer::PlayerToplevel* t = core->toplevel();
    coreplayer::ColorTransform cx;
    cx.redMul = 128;
    cx.alphaMul = 64;
    cx.blueAdd = -20;
    cx.alphaAdd = 255;
    cx.updateFlags();
    using Expected = std::vector<std::pair<const char*, double>>;
    const std::pair<korvex::ScriptObject*, Expected> cases[] = {
        {t->newObjectFromFourInts(1, 2, 3, 4), {{"x", 1}, {"y", 2}, {"width", 3}, {"height", 4}}},
        {t->newRectangleFromBounds({10, 50, -5, 15}), {{"x", 10}, {"y", -5}, {"width", 40}, {"height", 20}}},
        {t->newPoint(1.5, -2), {{"x", 1.5}, {"y", -2}}},
        {t->newColorTransform(cx),
         {{"redMultiplier", 0.5},
          {"greenMultiplier", 1},
          {"blueMultiplier", 1},
          {"alphaMultiplier", 0.25},
          {"redOffset", 0},
          {"greenOffset", 0},
          {"blueOffset", -20},
          {"alphaOffset", 255}}},
        {t->newMatrix(coreplayer::MATRIX{1 << 15, 0, 0, 2 << 16, 200, -40}),
         {{"a", 0.5}, {"b", 0}, {"c", 0}, {"d", 2}, {"tx", 10}, {"ty", -2}}},  // twips become pixels
    };
    for (const auto& [object, expected] : cases) {
      ASSERT_NE(object, nullptr);
      for (const auto& [name, value] : expected) {
        korvex::Multiname n(core->findPublicNamespace(), core->internStringLatin1(name));
        EXPECT_EQ(korvex::AvmCore::toNumber(t->getProperty(object->toAtom(), n, object->vtable())), value)
            << name;
      }
    }
    EXPECT_EQ(t->workerClass(), nullptr) << "a class the platform library lacks";

    korvex::ClassClosure* xml = t->builtinClass(37);
    korvex::Atom argv[2] = {xml->toAtom(), core->newStringUTF8Cstr("<a>b&amp;c</a>")->toAtom()};
    EXPECT_EQ(text(t->toDisplayString(xml->construct(1, argv))), "<a>b&amp;c</a>");
    EXPECT_EQ(text(t->toDisplayString(core->newStringUTF8Cstr("<a>")->toAtom())), "<a>");
  });
}

// ---- script blocks

TEST_F(ScriptHostTest, BlocksRunInTagOrderAndAThrowDoesNotStopTheNext) {
  run([&] {
    auto a = stubOf(avmtest_block_a::record), b = stubOf(avmtest_block_b::record);
    core->loadAbcBlock(a.data(), int32_t(a.size()), movie, true);
    core->loadAbcBlock(b.data(), int32_t(b.size()), movie, true);
    EXPECT_TRUE(scriptLog().empty()) << "nothing runs before the queued pass";
    core->executeQueuedScripts();
    EXPECT_EQ(scriptLog(), (Log{"a", "b"}));
    EXPECT_EQ(consoleLines(), (Log{"TypeError: Error #1009"})) << "a's error is reported as uncaught";
  });
}

TEST_F(ScriptHostTest, ALazyBlockIsPreparedButNeverRuns) {
  run([&] {
    auto a = stubOf(avmtest_block_a::record), b = stubOf(avmtest_block_b::record);
    core->loadAbcBlock(a.data(), int32_t(a.size()), movie, false);
    core->loadAbcBlock(b.data(), int32_t(b.size()), movie, true);
    core->executeQueuedScripts();
    core->executeQueuedScripts();
    EXPECT_EQ(scriptLog(), (Log{"b"}));
    EXPECT_FALSE(core->hasQueuedScripts());
  });
}

TEST_F(ScriptHostTest, BadBlocksAreReportedAndNotQueued) {
  run([&] {
    std::vector<uint8_t> unknown(24, 0);
    unknown[4] = 0x5a;  // names no compiled record
    core->loadAbcBlock(unknown.data(), int32_t(unknown.size()), movie, true);
    EXPECT_FALSE(core->hasQueuedScripts());
    EXPECT_EQ(consoleLines(), (Log{"VerifyError: Error #1107"}));
  });
}

// ---- symbol classes

TEST_F(ScriptHostTest, TheRootClassMustBeASprite) {
  run([&] {
    SObject* r = rootNode();
    loadMovieClasses();
    EXPECT_FALSE(core->bindSymbolClass(movie, "ShapeRoot", nullptr));
    EXPECT_EQ(consoleLines(), (Log{"TypeError: Error #2023"}));
    EXPECT_TRUE(player->quitRequested) << "a root class that is no Sprite closes the player";
    player->quitRequested = false;
    EXPECT_TRUE(core->bindSymbolClass(movie, "Main", nullptr)) << "a MovieClip is a Sprite";
    EXPECT_EQ(core->toplevel()->symbolClassOfCharacter(r->character()), movieClass("Main"));
    EXPECT_FALSE(core->bindSymbolClass(movie, "NoSuchClass", nullptr));
    EXPECT_EQ(consoleLines().back(), "ReferenceError: Error #1014");
    EXPECT_FALSE(player->quitRequested);
  });
}

TEST_F(ScriptHostTest, ACharacterKeepsItsFirstClass) {
  run([&] {
    SObject* clip = node(5, 6);
    SObject* font = node(6, 11);
    loadMovieClasses();
    EXPECT_TRUE(core->bindSymbolClass(movie, "Child", clip->character()));
    EXPECT_TRUE(core->bindSymbolClass(movie, "Other", clip->character()));
    coreplayer::PlayerToplevel* t = core->toplevel();
    EXPECT_EQ(t->symbolClassOfCharacter(clip->character()), movieClass("Child"));
    EXPECT_TRUE(clip->character()->flags & coreplayer::CharacterDef::kHasSymbolClass);
    // Other's traits still lead back to the character, Main's base chain to none.
    EXPECT_EQ(t->characterOfClass(movieClass("Other")->ivtable()->traits(), -1), clip->character());
    EXPECT_EQ(t->characterOfClass(movieClass("Main")->ivtable()->traits(), -1), nullptr);
    // A kind that takes no symbol class (a font) closes the player with 2136.
    EXPECT_FALSE(core->bindSymbolClass(movie, "Other", font->character()));
    EXPECT_EQ(consoleLines().back(), "Error: Error #2136") << "the stand-in error class names itself Error";
    EXPECT_TRUE(player->quitRequested);
  });
}

// The core's collected registries (a stage's listener lists, a movie's symbol classes, its queued scripts)
// are traced: what they hold outlives full collections and the reuse of the memory they would have left.
TEST_F(ScriptHostTest, TheCoresRegistriesKeepWhatTheyHoldAcrossCollections) {
  run([&] {
    SObject* r = rootNode();
    SObject* clip = node(5, 6);
    loadMovieClasses();
    ASSERT_TRUE(core->bindSymbolClass(movie, "Child", clip->character()));
    core->executeQueuedScripts();
    core->queueForConstruction(r);
    core->executeQueued();
    auto* stage = static_cast<korvex::ScriptObject*>(r->getScriptObject());
    coreplayer::StageListeners* window = core->stageListeners(stage);
    window->frameListeners(coreplayer::StageListeners::kEnterFrame).add(stage);
    window->addRenderListener(stage, movie);
    for (int pass = 0; pass < 3; pass++) {
      core->gc()->collect();
      // Small objects of every size the registries' storage takes, so that freed storage would be reused.
      for (int i = 0; i < 2000; i++) core->newStringUTF8Cstr("a string that takes a few words of storage");
    }
    EXPECT_EQ(core->stageListeners(stage), window);
    ASSERT_EQ(window->frameListeners(coreplayer::StageListeners::kEnterFrame).length(), 1u);
    EXPECT_EQ(window->frameListeners(coreplayer::StageListeners::kEnterFrame).get(0), stage);
    EXPECT_EQ(window->renderListenerCount(), 1u);
    EXPECT_EQ(core->toplevel()->symbolClassOfCharacter(clip->character()), movieClass("Child"));
  });
}

TEST_F(ScriptHostTest, ADefinitionThatGoesAwayIsForgottenByItsClasses) {
  run([&] {
    SObject* clip = node(5, 6);
    loadMovieClasses();
    coreplayer::CharacterDef* def = clip->character();
    uint16_t id = def->id;
    ASSERT_TRUE(core->bindSymbolClass(movie, "Child", def));
    ASSERT_TRUE(core->bindSymbolClass(movie, "Other", def));  // the class map leads Other to it too
    clip->setCharacter(nullptr);
    movie->retireCharacter(id, true);
    coreplayer::PlayerToplevel* t = core->toplevel();
    for (const char* name : {"Child", "Other"})
      EXPECT_EQ(t->characterOfClass(movieClass(name)->ivtable()->traits(), -1), nullptr) << name;
  });
}

// ---- the execute-queued pass

TEST_F(ScriptHostTest, ParentsAreConstructedFirstAndNamedChildrenBoundBeforeFrameScripts) {
  run([&] {
    SObject* r = rootNode();
    SObject* kid = node(5, 6, r, "kid");
    SObject* plain = node(7, 6, r, "plain");
    loadMovieClasses();
    ASSERT_TRUE(core->bindSymbolClass(movie, "Main", nullptr));
    ASSERT_TRUE(core->bindSymbolClass(movie, "Child", kid->character()));
    ASSERT_TRUE(core->bindSymbolClass(movie, "Plain", plain->character()));
    core->executeQueuedScripts();
    core->queueForConstruction(kid);  // the child first
    core->queueForConstruction(plain);
    core->queueForConstruction(r);
    core->queueForFrameScript(r);
    core->executeQueued();
    EXPECT_EQ(scriptLog(), (Log{"Main", "Child", "frame1 kid=[object Child]"}));
    EXPECT_NE(r->getScriptObject(), nullptr);
    EXPECT_EQ(plain->getScriptObject(), nullptr) << "Plain is no DisplayObject";
    EXPECT_EQ(consoleLines(), (Log{"TypeError: Error #2022"}));
    EXPECT_FALSE(r->flags & SObject::kQueuedForConstruction);
    EXPECT_EQ(hooks->dispatched, (Log{"content ready"})) << "the movie's root is reported once";
    core->executeQueued();
    EXPECT_EQ(hooks->dispatched.size(), 1u);
  });
}

TEST_F(ScriptHostTest, CharactersWithoutAClassGetTheirKindsDefault) {
  run([&] {
    SObject* r = rootNode();
    SObject* shape = node(5, 0, r);
    SObject* font = node(6, 11, r);
    loadMovieClasses();
    core->executeQueuedScripts();
    core->queueForConstruction(shape);
    core->queueForConstruction(font);
    core->executeQueued();
    ASSERT_NE(shape->getScriptObject(), nullptr);
    EXPECT_EQ(text(static_cast<korvex::ScriptObject*>(shape->getScriptObject())->toAtom()), "[object Shape]");
    EXPECT_EQ(font->getScriptObject(), nullptr) << "a kind without a default class gets no object";
  });
}

// A debugger that holds the player keeps the pass from running; errors and traces reach the player's
// script-error display only while a debugger is attached.
TEST_F(ScriptHostTest, ADebuggerHoldsThePassAndSeesErrorsAndTraces) {
  run([&] {
    SObject* r = rootNode();
    loadMovieClasses();
    core->executeQueuedScripts();
    core->trace(core->newStringUTF8Cstr("quiet"));
    EXPECT_TRUE(hooks->shown.empty());
    attachDebugger(true);
    player->paused = true;
    core->queueForConstruction(r);
    core->executeQueued();
    EXPECT_EQ(r->getScriptObject(), nullptr) << "paused under a debugger";
    player->paused = false;
    core->executeQueued();
    EXPECT_NE(r->getScriptObject(), nullptr);
    hooks->shown.clear();
    core->trace(core->newStringUTF8Cstr("hello"));
    EXPECT_EQ(hooks->shown, (Log{"hello"}));
  });
}

// ---- broadcasts

TEST_F(ScriptHostTest, ThrottleResumesOnlyAfterAnotherState) {
  run([&] {
    SObject* r = rootNode();
    loadMovieClasses();
    core->executeQueuedScripts();
    core->queueForConstruction(r);
    core->executeQueued();
    korvex::ScriptObject* listener = static_cast<korvex::ScriptObject*>(r->getScriptObject());
    core->throttleListeners().add(listener);
    hooks->dispatched.clear();
    for (const char* state : {"resume", "resume", "throttle", "resume", "resume", "pause", "pause"})
      core->broadcastThrottle(core->newStringUTF8Cstr(state), 4);
    EXPECT_EQ(hooks->dispatched, (Log{"throttle resume", "throttle throttle", "throttle resume",
                                      "throttle pause", "throttle pause"}));
  });
}

TEST_F(ScriptHostTest, ResizeRendersFromVersion12AndListenerErrorsDoNotStopTheWalk) {
  run([&] {
    SObject* r = rootNode();
    loadMovieClasses();
    core->executeQueuedScripts();
    core->queueForConstruction(r);
    core->executeQueued();
    korvex::ScriptObject* stage = static_cast<korvex::ScriptObject*>(r->getScriptObject());
    coreplayer::StageListeners* window = core->stageListeners(stage);
    QZgc::GCObject* mine = movie;
    QZgc::GCObject* other = node(9, 0);  // any collected object stands for a second security context
    window->addRenderListener(stage, mine);
    window->addRenderListener(stage, other);
    hooks->oneWay = {{mine, other}};
    for (uint32_t version : {11u, 12u}) {
      movie->swfVersion = version;
      hooks->dispatched.clear();
      window->invalidate(mine);
      core->broadcastResize(stage);
      if (version == 11)
        EXPECT_EQ(hooks->dispatched, (Log{"resize"}));
      else  // the second listener's context and the invalidating one reach each other one way only
        EXPECT_EQ(hooks->dispatched, (Log{"resize", "render"}));
    }
    EXPECT_EQ(window->invalidationCount(), 0u);
    // A throwing listener is reported and the next one still hears the event.
    core->activateListeners().add(stage);
    core->activateListeners().add(stage);
    hooks->dispatched.clear();
    hooks->onDispatch = [&](korvex::ScriptObject*) {
      if (hooks->dispatched.size() == 1) core->toplevel()->throwTypeError(korvex::kConvertNullToObjectError);
    };
    core->broadcastActivate(true);
    EXPECT_EQ(hooks->dispatched, (Log{"activate", "activate"}));
    EXPECT_EQ(consoleLines().back(), "TypeError: Error #1009");
  });
}

}  // namespace
}  // namespace tarro::testing

namespace tarro::testing {
namespace {

// A sprite that script makes skips its next frame advance: in version 9 content its own timeline only, from
// version 10 on its whole subtree (here the clip its first frame places).
TEST_F(ScriptHostTest, ScriptMadeSpritesSkipTheirNextAdvanceByVersion) {
  using coreplayer::testing::place2;
  using coreplayer::testing::spriteTag;
  Bytes inner = tagRecord(26, place2(3, 1));
  putBytes(inner, tagRecord(1, {}));
  Bytes file = MovieBuilder()
                   .version(10)
                   .tag(39, spriteTag(3, 1, tagRecord(1, {})))
                   .tag(39, spriteTag(2, 1, inner))
                   .showFrame()
                   .end()
                   .plain();
  run([&] {
    SObject* r = rootNode();
    movie->pushStreamData(file.data(), int32_t(file.size()), nullptr, true);
    movie->actionScript3 = movie->securityContextAS3 = true;
    movie->seekFrame(0, false);  // the definitions
    ASSERT_NE(movie->findCharacter(2), nullptr);
    loadMovieClasses();
    core->executeQueuedScripts();
    core->queueForConstruction(r);
    core->executeQueued();
    auto* object = static_cast<korvex::ScriptObject*>(r->getScriptObject());
    ASSERT_NE(object, nullptr);
    for (uint32_t version : {9u, 10u}) {
      movie->swfVersion = version;
      auto* context =
          coreplayer::PlayerCodeContext::create(player->gc, core->domainEnvOfMovie(movie), movie, nullptr);
      korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(context));
      SObject* made = core->createNodeForScriptObject(object, movie->findCharacter(2), nullptr);
      ASSERT_NE(made, nullptr);
      keep[15] = made;
      SObject* child = made->firstChild();
      ASSERT_TRUE(made->timeline());
      ASSERT_TRUE(child && child->timeline());
      const uint16_t skip = coreplayer::ScriptThread::kSkipAdvance;
      EXPECT_TRUE(made->timeline()->flags & skip) << version;
      EXPECT_EQ(bool(child->timeline()->flags & skip), version >= 10) << version;
      EXPECT_FALSE(made->timeline()->playing()) << "the object is not marked as playing";
    }
  });
}

}  // namespace
}  // namespace tarro::testing

namespace tarro::testing {
namespace {

TEST_F(ScriptHostTest, UncaughtErrorsArePrintedUnlessHandledOrUncatchable) {
  run([&] {
    coreplayer::PlayerToplevel* t = core->toplevel();
    auto error = [&](int32_t classIndex) {
      korvex::ClassClosure* c = t->builtinClass(classIndex);
      korvex::Atom argv[3] = {c->toAtom(), core->newStringUTF8Cstr("m")->toAtom(),
                              korvex::AvmCore::intToAtom(7)};
      return korvex::Exception::create(core, c->construct(2, argv));
    };
    QZgc::GCObject* context = movie;
    struct Case {
      const char* label;
      int32_t errorClass;
      bool listener, prevent, uncatchable, firstStartup;
      bool printed, quits;
    };
    const Case cases[] = {
        {"plain", korvex::kTypeErrorClassIndex, false, false, false, false, true, false},
        {"listener lets it through", korvex::kTypeErrorClassIndex, true, false, false, false, true, false},
        {"listener prevents it", korvex::kTypeErrorClassIndex, true, true, false, false, false, false},
        {"uncatchable", korvex::kTypeErrorClassIndex, false, false, true, false, false, false},
        {"VerifyError", korvex::kVerifyErrorClassIndex, false, false, false, false, true, true},
        {"VerifyError at first start-up", korvex::kVerifyErrorClassIndex, false, false, false, true, true,
         false},
    };
    for (const Case& c : cases) {
      player->logLines.clear();
      player->quitRequested = false;
      hooks->preventUncaught = c.prevent;
      if (c.listener) core->incrementUncaughtErrorListeners();
      core->setApplicationFirstStartup(c.firstStartup);
      korvex::Exception* e = error(c.errorClass);
      if (c.uncatchable) e->setFlags(e->flags() | korvex::Exception::kTerminationFlag);
      core->reportUncaughtException(e, context, t, movie);
      EXPECT_EQ(!player->logLines.empty(), c.printed) << c.label;
      EXPECT_EQ(player->quitRequested, c.quits) << c.label;
      if (c.listener) core->decrementUncaughtErrorListeners();
    }
    // An error raised while a report runs (in an uncaught-error listener) is dropped.
    player->logLines.clear();
    core->incrementUncaughtErrorListeners();
    hooks->preventUncaught = false;
    hooks->onUncaught = [&](korvex::Atom) {
      core->reportUncaughtException(error(korvex::kRangeErrorClassIndex), context, t, movie);
    };
    core->reportUncaughtException(error(korvex::kTypeErrorClassIndex), context, t, movie);
    EXPECT_EQ(player->logLines, (Log{"TypeError: m"}));
  });
}

}  // namespace
}  // namespace tarro::testing

namespace tarro::testing {
namespace {

// The player's own paths reach the core: its lifecycle's throttle broadcasts, a VM timeline's placement
// queues the placed node and the frame pass constructs it.
TEST_F(ScriptHostTest, ThePlayersLifecycleAndPlacementsReachTheCore) {
  using coreplayer::testing::place2;
  using coreplayer::testing::spriteTag;
  Bytes file = MovieBuilder()
                   .version(10)
                   .tag(39, spriteTag(3, 1, tagRecord(1, {})))
                   .tag(26, place2(3, 1))
                   .showFrame()
                   .end()
                   .plain();
  run([&] {
    SObject* r = rootNode();
    loadMovieClasses();
    core->executeQueuedScripts();
    movie->pushStreamData(file.data(), int32_t(file.size()), nullptr, true);
    movie->actionScript3 = movie->securityContextAS3 = true;
    movie->seekFrame(0, false);
    SObject* placed = r->firstChild();
    ASSERT_NE(placed, nullptr);
    EXPECT_TRUE(placed->flags & SObject::kQueuedForConstruction);
    core->queueForConstruction(r);
    core->executeQueued();
    ASSERT_NE(placed->getScriptObject(), nullptr);
    EXPECT_EQ(text(static_cast<korvex::ScriptObject*>(placed->getScriptObject())->toAtom()),
              "[object MovieClip]");

    core->throttleListeners().add(static_cast<korvex::ScriptObject*>(r->getScriptObject()));
    hooks->dispatched.clear();
    player->pause();
    player->resume();
    player->throttle();
    player->unthrottle();
    EXPECT_EQ(hooks->dispatched,
              (Log{"throttle pause", "throttle resume", "throttle throttle", "throttle resume"}));
  });
}

}  // namespace
}  // namespace tarro::testing

namespace tarro::testing {
namespace {

// A PlaceObject4 record's trailing bytes are one serialised value: an object reaches the placed node and
// its script object's metaData; anything else leaves the placement without metadata, errors reported.
struct MetadataCase {
  const char* what;
  Bytes amf;
  bool object;
  Log console;
};
const Bytes kObjectA = {0x0A, 0x0B, 0x01, 0x03, 'a', 0x04, 0x01, 0x01};  // {a: 1}
const MetadataCase kMetadataCases[] = {
    {"object", kObjectA, true, {}},
    // Cut before its end marker: zeros past the end would read the member name "a" back forever.
    {"cutOff", Bytes(kObjectA.begin(), kObjectA.end() - 1), false, {"Error: Error #2030"}},
    {"garbage", {0xFF, 0x00}, false, {"RangeError: Error #2006"}},
    {"notAnObject", {0x04, 0x05}, false, {}},
};

class PlacementMetadataTest : public ScriptHostWorld, public ::testing::WithParamInterface<MetadataCase> {};

TEST_P(PlacementMetadataTest, ReachesTheNodeAndItsObjectOrIsLeftOut) {
  using coreplayer::testing::spriteTag;
  const MetadataCase& c = GetParam();
  Bytes body = {0x02, 0x00};  // has a character; no PlaceObject3 flags
  putU16(body, 1);
  putU16(body, 3);
  putBytes(body, c.amf);
  Bytes file = MovieBuilder()
                   .version(10)
                   .tag(39, spriteTag(3, 1, tagRecord(1, {})))
                   .tag(94, body)
                   .showFrame()
                   .end()
                   .plain();
  run([&] {
    SObject* r = rootNode();
    loadMovieClasses();
    core->executeQueuedScripts();
    movie->pushStreamData(file.data(), int32_t(file.size()), nullptr, true);
    movie->actionScript3 = movie->securityContextAS3 = true;
    movie->seekFrame(0, false);
    SObject* placed = r->firstChild();
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->placementMetadata() != nullptr, c.object);
    core->queueForConstruction(r);
    core->executeQueued();
    auto* made = static_cast<korvex::ScriptObject*>(placed->getScriptObject());
    ASSERT_NE(made, nullptr);
    korvex::Toplevel* t = core->toplevel();
    korvex::Atom metaData = t->getPublicProperty(made, core->internStringLatin1("metaData"));
    if (c.object) {
      ASSERT_TRUE(korvex::isObject(metaData));
      auto* m = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(metaData));
      EXPECT_EQ(text(t->getPublicProperty(m, core->internStringLatin1("a"))), "1");
    }
    EXPECT_EQ(consoleLines(), c.console);
  });
}

INSTANTIATE_TEST_SUITE_P(Records, PlacementMetadataTest, ::testing::ValuesIn(kMetadataCases),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace tarro::testing
