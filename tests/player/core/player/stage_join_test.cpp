// The core player's own display list joined to its movies and its pointer input: a movie written in memory
// and loaded into the root movie places its nodes under the main display list's root through the player's
// tag sink, a later frame moves them, and the window draws them; a button of the movie shows its up state
// when placed, and mouse moves, presses and releases reach the window's button tracking through the pointer
// dispatch and the node hit tests, changing what the button shows and queueing its actions.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/bitmap_cache.h"
#include "media/codecs/image_builder.h"
#include "player/core/player/core_player.h"
#include "player/core/player/mouse_dispatch.h"
#include "player/core/player/movie_images.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/node/button_states.h"
#include "player/movie/node/sobject.h"
#include "player/movie/stream/synth_movie.h"
#include "player/movie/timeline/action_list.h"
#include "player/movie/timeline/placement.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/timeline_sounds.h"
#include "render/soft/filter_core.h"
#include "render/soft/surface_canvas.h"
#include "render/soft/window.h"
#include "tests/player/core/playing_movie.h"
#include "tests/player/test_player.h"
#include "tests/support/jpeg_streams.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
using namespace movie_tags;

constexpr int32_t kStageW = 4000, kStageH = 3000;  // 200 x 150 pixels

// A player whose queued actions run under their movie's own security context (the first engine would give
// it); without one nothing is queued.
class JoinPlayer : public TestPlayer {
 public:
  using TestPlayer::TestPlayer;
  QZgc::GCObject* legacySecurityContext(ScriptThread* t) override { return t->rootMovie; }
  // The first engine's handler masks: every timeline answers `handlerMask`.
  uint32_t legacyHandlerMask(ScriptThread*) override { return handlerMask; }
  // The mixer: each channel handed over is recorded (sound, loop count, timeline) and refused.
  bool addSoundChannel(CSoundChannel* channel, int32_t) override {
    channels.push_back({channel->sound, channel->info.loopCount, channel->timeline});
    return false;
  }
  struct Channel {
    CharacterDef* sound;
    uint16_t loops;
    ScriptThread* timeline;
  };
  uint32_t handlerMask = 0;
  std::vector<Channel> channels;
};

// Nothing in the movie has a script object: the script events find no target.
class NoScripts : public PointerScene, public PointerEvents {
 public:
  PointerNode* hitTest(int32_t, int32_t) override { return nullptr; }
  PointerNode* stageRoot() override { return nullptr; }
  bool isLive(PointerNode*) override { return false; }
  PointerObject* scriptObject(PointerNode*) override { return nullptr; }
  bool isStaticText(PointerNode*) override { return false; }
  bool trackAsMenu(PointerNode*) override { return false; }
  std::vector<PointerNode*> ancestorChain(PointerObject*) override { return {}; }
  int32_t contentVersion() override { return 6; }
  bool paused() override { return false; }
  bool touchScreen() override { return false; }
  bool dispatch(const PointerEvent&) override { return false; }
};

// A matrix that scales both ways by a whole factor, then translates (twips).
void scaleMatrix(SwfWriter& w, uint32_t scale, int32_t tx, int32_t ty) {
  w.writeBits(1, 1);
  w.writeBits(27, 5);
  w.writeBits(scale << 16, 27);
  w.writeBits(scale << 16, 27);
  w.writeBits(0, 1);
  const bool moved = tx || ty;
  w.writeBits(moved ? 16 : 0, 5);
  if (moved) {
    w.writeBits(uint32_t(tx), 16);
    w.writeBits(uint32_t(ty), 16);
  }
  w.flushBits();
}

SwfWriter header(uint8_t version) {
  return movie_tags::header(version, kStageW, kStageH, 12, 3);
}

class StageJoinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p = CorePlayer::make<JoinPlayer>(world.globals.get(), world.gc.get(), nullptr);
    ASSERT_NE(p, nullptr);
    p->enter([&] {
      auto list = std::make_unique<PlayerDisplayList>(p);
      stage = list.get();
      p->mainDisplayList = std::move(list);
      p->displayLists[0] = stage;
      stage->createRootNode();
      stage->setView(&view);
      stage->window()->mainList().setCanvas(&canvas);
    });
  }
  void TearDown() override {
    if (p) TestPlayerWorld::destroyPlayer(p);
  }
  // Loads the movie into the root movie and runs its first frame.
  ScriptPlayer* play(const std::vector<uint8_t>& file) {
    ScriptPlayer* movie = p->rootMovie();
    movie->pushStreamData(file.data(), int32_t(file.size()), nullptr, true);
    EXPECT_EQ(movie->seekFrame(0, false), kTagExecuted);
    stage->resizeView(0);
    return movie;
  }
  // A movie of two squares (ids 1 and 2) and the button (id 3) that `define` writes, placed at depth 2 and
  // played to its first frame; the button's node.
  SObject* playButton(uint8_t version, void (*define)(SwfWriter&), ScriptPlayer** movie) {
    SwfWriter w = header(version);
    square(w, 1, 1000, 0x20A040);
    square(w, 2, 1000, 0x000000);
    define(w);
    place(w, 3, 2, 0, 0);
    showFrame(w);
    *movie = play(finish(w));
    return childAt((*movie)->displayNode, 2);
  }
  static SObject* childAt(SObject* parent, int32_t depth) {
    for (SObject* c = parent ? parent->firstChild() : nullptr; c; c = c->nextSibling())
      if (c->depth == depth) return c;
    return nullptr;
  }
  uint32_t pixel(int32_t x, int32_t y) { return *canvas.pixel32(x, y); }

  TestPlayerWorld world;
  JoinPlayer* p = nullptr;
  PlayerDisplayList* stage = nullptr;
  FixedView view;
  MemoryCanvas canvas{200, 150, kPixelArgb32};
};

TEST_F(StageJoinTest, TimelineTagsPlaceAndMoveNodesOnThePlayersDisplayList) {
  SwfWriter w = header(8);
  square(w, 1, 1000, 0xE02020);
  place(w, 1, 1, 400, 400);
  showFrame(w);
  place(w, 0, 1, 2400, 400);
  showFrame(w);
  p->enter([&] {
    ScriptPlayer* movie = play(finish(w));
    ASSERT_NE(movie->displayNode, nullptr);
    EXPECT_EQ(movie->displayNode->parent(), stage->root) << "the root movie's node is under the stage root";
    SObject* shape = childAt(movie->displayNode, 1);
    ASSERT_NE(shape, nullptr) << "the PlaceObject2 of frame 1 made a node";
    EXPECT_EQ(shape->character(), movie->findCharacter(1));
    EXPECT_TRUE(shape->matrix().isFloat()) << "version 8 content keeps float matrices";
    stage->redraw();
    // 20 twips a pixel: the 50-pixel square from (20, 20), the window's white elsewhere.
    EXPECT_EQ(pixel(30, 30), 0xFFE02020u);
    EXPECT_EQ(pixel(150, 30), 0xFFFFFFFFu);

    ASSERT_EQ(movie->seekFrame(1, false), kTagExecuted);
    EXPECT_EQ(childAt(movie->displayNode, 1), shape) << "a move keeps the node";
    stage->redraw();
    EXPECT_EQ(pixel(30, 30), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(150, 30), 0xFFE02020u);
  });
}

// DefineButton2 (id 3): up and hit records show shape 1, over and down records shape 2; one condition
// record whose actions (ActionStop) run on release (transition 3, flag bit 3).
void button(SwfWriter& w) {
  w.beginTag(34, true);
  w.writeU16(3);
  w.writeByte(0);  // no menu tracking
  const int64_t offsetAt = w.length();
  w.writeU16(0);
  for (auto [flags, id] : {std::pair<uint8_t, uint16_t>{0x09, 1}, {0x06, 2}}) {
    w.writeByte(flags);
    w.writeU16(id);
    w.writeU16(1);
    translation(w, 0, 0);
    w.writeByte(0x00);  // colour transform with alpha: nothing
  }
  w.writeByte(0);
  w.patchU16(offsetAt, uint32_t(w.length() - offsetAt));
  w.writeU16(0);        // the last condition record
  w.writeU16(1u << 3);  // on release
  w.writeByte(0x07);    // ActionStop
  w.writeByte(0x00);
  w.endTag();
}

TEST_F(StageJoinTest, PointerPressAndReleaseDriveAButtonThroughTheWindowsTracking) {
  p->enter([&] {
    ScriptPlayer* movie = nullptr;
    SObject* b = playButton(6, button, &movie);
    ASSERT_NE(b, nullptr);
    auto shows = [&]() -> CharacterDef* {
      SObject* c = b->firstChild();
      return c && !c->nextSibling() ? c->character() : nullptr;
    };
    EXPECT_EQ(buttonStateOf(b), kButtonUp) << "a placed legacy button shows its up state";
    EXPECT_EQ(shows(), movie->findCharacter(1));

    NoScripts scene;
    PointerDispatcher pointer(scene, scene, stage);
    ActionList* main = p->actionList(2);
    struct Step {
      int32_t kind, x;
      int32_t state;
      uint16_t shown;
      int queued;
    };
    const Step steps[] = {
        {kMouseMove, 150, kButtonUp, 1, 0},   // beside the button
        {kMouseMove, 20, kButtonOver, 2, 0},  // roll over its hit record
        {kMouseDown, 20, kButtonDown, 2, 0},  // press
        {kMouseUp, 20, kButtonOver, 2, 1},    // release: its actions are queued
        {kMouseDown, 20, kButtonDown, 2, 1}, {kMouseMove, 150, kButtonOutDown, 2, 1},  // drag out
        {kMouseUp, 150, kButtonUp, 1, 1},  // release outside: no release actions
    };
    for (const Step& s : steps) {
      pointer.dispatchMouseEvent(s.kind, s.x, 20, 1, nullptr);
      EXPECT_EQ(buttonStateOf(b), s.state) << "kind " << s.kind << " at " << s.x;
      EXPECT_EQ(shows(), movie->findCharacter(s.shown)) << "kind " << s.kind << " at " << s.x;
      EXPECT_EQ(main->count(), s.queued) << "kind " << s.kind << " at " << s.x;
    }
    ASSERT_NE(main->first.get(), nullptr);
    EXPECT_EQ(main->first->target.get(), static_cast<ScriptThread*>(movie)) << "the parent's timeline";
  });
}

// A button the timeline removes and places again at the same depth with the same character and ratio is the
// tracked button still: the new node shows the state the pointer left it in.
TEST_F(StageJoinTest, AButtonRebuiltByItsTimelineKeepsItsTrackedState) {
  SwfWriter w = header(6);
  square(w, 1, 1000, 0x20A040);
  square(w, 2, 1000, 0x000000);
  button(w);
  place(w, 3, 2, 0, 0);
  showFrame(w);
  w.beginTag(28, false);  // RemoveObject2 at depth 2
  w.writeU16(2);
  w.endTag();
  showFrame(w);
  place(w, 3, 2, 0, 0);
  showFrame(w);
  p->enter([&] {
    ScriptPlayer* movie = play(finish(w));
    NoScripts scene;
    PointerDispatcher pointer(scene, scene, stage);
    pointer.dispatchMouseEvent(kMouseMove, 20, 20, 1, nullptr);
    SObject* old = childAt(movie->displayNode, 2);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(buttonStateOf(old), kButtonOver);
    ASSERT_EQ(movie->seekFrame(1, false), kTagExecuted);
    EXPECT_EQ(childAt(movie->displayNode, 2), nullptr);
    ASSERT_EQ(movie->seekFrame(2, false), kTagExecuted);
    SObject* rebuilt = childAt(movie->displayNode, 2);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(buttonStateOf(rebuilt), kButtonOver);
    ASSERT_NE(rebuilt->firstChild(), nullptr);
    EXPECT_EQ(rebuilt->firstChild()->character(), movie->findCharacter(2)) << "it shows its over record";
    EXPECT_EQ(stage->window()->buttonTracking.slots[0].node, rebuilt);
  });
}

// Nodes that script makes share the script child depth below every timeline depth: two of them under one
// parent both stay, in the order they were made, and a timeline placement at depth 1 still finds its
// depth free.
TEST_F(StageJoinTest, ScriptMadeNodesNeverTakeATimelineDepth) {
  SwfWriter w = header(10);
  square(w, 1, 1000, 0x20A040);
  showFrame(w);
  p->enter([&] {
    ScriptPlayer* movie = play(finish(w));
    SObject* parent = movie->displayNode;
    ASSERT_NE(parent, nullptr);
    auto placed = [&](int32_t depth, uint32_t flags) {
      PlaceInfo info;
      info.flags = PlaceInfo::kCharacter | flags;
      info.character = movie->findCharacter(1);
      info.depth = depth;
      info.thread = movie;
      return DisplayList::placeObject(p->placement(), parent, info);
    };
    SObject* first = placed(kScriptChildDepth, PlaceInfo::kPlacedByScript);
    SObject* second = placed(kScriptChildDepth, PlaceInfo::kPlacedByScript);
    SObject* timeline = placed(1, 0);
    ASSERT_TRUE(first && second && timeline);
    EXPECT_EQ(parent->firstChild(), first);
    EXPECT_EQ(first->nextSibling(), second);
    EXPECT_EQ(second->nextSibling(), timeline);
    EXPECT_EQ(placed(1, 0), nullptr) << "a timeline depth of version 6 and later stays taken";
  });
}

// DefineButton2 (id 3) of version 8: up and hit records show shape 1; the over and down record shows shape 2
// through one blur filter. DefineSound (id 4) and DefineButtonSound: roll over plays sound 4 three times,
// press five times; roll out and release play nothing.
void buttonWithFiltersAndSounds(SwfWriter& w) {
  w.beginTag(34, true);
  w.writeU16(3);
  w.writeByte(0);
  w.writeU16(0);  // no condition records
  for (auto [flags, id] : {std::pair<uint8_t, uint16_t>{0x09, 1}, {0x16, 2}}) {
    w.writeByte(flags);
    w.writeU16(id);
    w.writeU16(1);
    translation(w, 0, 0);
    w.writeByte(0x00);
    if (flags & 0x10) {
      const uint8_t blur[] = {1, 1, 0, 0, 4, 0, 0, 0, 4, 0, 0x08};  // one blur of 4 x 4, one pass
      w.writeBytes(blur, sizeof blur);
    }
  }
  w.writeByte(0);
  w.endTag();

  w.beginTag(14, true);  // 16-bit mono samples, two of them
  w.writeU16(4);
  w.writeByte(0x02);
  w.writeU32(2);
  w.writeU32(0);
  w.endTag();

  w.beginTag(17, true);
  w.writeU16(3);
  const std::pair<uint16_t, uint16_t> slots[] = {{0, 0}, {4, 3}, {4, 5}, {0, 0}};  // sound id, loops
  for (auto [id, loops] : slots) {
    w.writeU16(id);
    if (!id) continue;
    w.writeByte(0x04);  // a loop count follows
    w.writeU16(loops);
  }
  w.endTag();
}

// The state children of a button carry their records' filters, and each transition starts its sound for the
// button's timeline and queues the legacy handler call of its clip event.
TEST_F(StageJoinTest, ButtonRecordsShowTheirFiltersAndTransitionsStartTheirSounds) {
  p->enter([&] {
    ScriptPlayer* movie = nullptr;
    SObject* b = playButton(8, buttonWithFiltersAndSounds, &movie);
    ASSERT_NE(b, nullptr);
    auto filtersShown = [&]() -> int32_t {
      SObject* c = b->firstChild();
      CachedSurface* cs = c ? c->cachedSurface() : nullptr;
      return cs && cs->filters ? static_cast<FilterList*>(cs->filters)->count : 0;
    };
    EXPECT_EQ(filtersShown(), 0) << "the up record has no filters";

    NoScripts scene;
    PointerDispatcher pointer(scene, scene, stage);
    ActionList* main = p->actionList(2);
    p->handlerMask = 0x2000;  // the button's timeline handles roll over only
    struct Step {
      int32_t kind, x;
      uint16_t sound, loops;  // the channel started, loops 0: none
      int handlerCalls;
    };
    const Step steps[] = {
        {kMouseMove, 20, 4, 3, 1},   // roll over
        {kMouseDown, 20, 4, 5, 1},   // press
        {kMouseUp, 20, 0, 0, 1},     // release: its slot is empty
        {kMouseMove, 150, 0, 0, 1},  // roll out: its slot is empty
    };
    for (const Step& s : steps) {
      p->channels.clear();
      pointer.dispatchMouseEvent(s.kind, s.x, 20, 1, nullptr);
      SCOPED_TRACE(::testing::Message() << "kind " << s.kind << " at " << s.x);
      if (s.loops) {
        ASSERT_EQ(p->channels.size(), 1u);
        EXPECT_EQ(p->channels[0].sound, movie->findCharacter(s.sound));
        EXPECT_EQ(p->channels[0].loops, s.loops) << "its own sound-start record";
        EXPECT_EQ(p->channels[0].timeline, static_cast<ScriptThread*>(movie)) << "the parent's timeline";
      } else {
        EXPECT_TRUE(p->channels.empty());
      }
      EXPECT_EQ(main->count(), s.handlerCalls);
      if (s.kind == kMouseMove && s.x == 20) {
        EXPECT_EQ(filtersShown(), 1) << "the over record's blur";
      }
    }
    ASSERT_NE(main->first.get(), nullptr);
    EXPECT_EQ(main->first->target.get(), b->timeline()) << "the button's own timeline handles its events";
    EXPECT_EQ(main->first->event, 13) << "roll over";
  });
}

// DefineBitsLossless (id 5): 2 x 2 pixels, red and green over blue and white; DefineShape (id 6): a square
// of 1000 twips filled with it, unsmoothed and clipped, each bitmap pixel 500 twips wide.
void bitmap2x2(SwfWriter& w) {
  const uint8_t rows[] = {0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF};
  uLongf size = compressBound(sizeof rows);
  std::vector<uint8_t> packed(size);
  compress(packed.data(), &size, rows, sizeof rows);
  w.beginTag(20, true);
  w.writeU16(5);
  w.writeByte(5);
  w.writeU16(2);
  w.writeU16(2);
  w.writeBytes(packed.data(), int64_t(size));
  w.endTag();
}

// A square of 1000 twips (DefineShape `shape`) filled with bitmap `bitmap`, each of its pixels 500 twips.
void bitmapShape(SwfWriter& w, uint16_t shape, uint16_t bitmap) {
  w.beginTag(2, true);
  w.writeU16(shape);
  w.writeRect(0, 1000, 0, 1000);
  w.writeByte(1);
  w.writeByte(0x43);
  w.writeU16(bitmap);
  scaleMatrix(w, 500, 0, 0);
  squareRecords(w, 1000);
  w.endTag();
}

void bitmapSquare(SwfWriter& w) {
  bitmap2x2(w);
  bitmapShape(w, 6, 5);
}

TEST_F(StageJoinTest, ABitmapFilledShapeShowsTheMoviesDecodedBitmapOverItsBackgroundColour) {
  SwfWriter w = header(8);
  w.beginTag(9, false);  // SetBackgroundColor
  for (uint8_t c : {0x20, 0x40, 0x60}) w.writeByte(c);
  w.endTag();
  bitmapSquare(w);
  place(w, 6, 1, 400, 400);
  showFrame(w);
  p->enter([&] {
    play(finish(w));
    stage->redraw();
    // The square covers pixels 20 to 70, each bitmap pixel 25 of them.
    EXPECT_EQ(pixel(30, 30), 0xFFFF0000u);
    EXPECT_EQ(pixel(60, 30), 0xFF00FF00u);
    EXPECT_EQ(pixel(30, 60), 0xFF0000FFu);
    EXPECT_EQ(pixel(60, 60), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(80, 30), 0xFF204060u) << "the movie's background beside the square";
    EXPECT_EQ(stage->window()->backgroundColor(), 0xFF204060u);
  });
}

// The lossless square of bitmapSquare at (20, 20) pixels and, at (120, 20), a square filled with a 2 x 2
// JPEG bitmap (DefineBitsJPEG2, id 7; DefineShape id 8): placed in frames 1, 3 and 5, removed in frames 2
// and 4.
std::vector<uint8_t> twoBitmapMovie() {
  SwfWriter w = header(8);
  bitmapSquare(w);
  const std::vector<uint8_t> jpeg = jpegColourStream(2, 2, 30, 90, 200);
  w.beginTag(21, true);
  w.writeU16(7);
  w.writeBytes(jpeg.data(), int64_t(jpeg.size()));
  w.endTag();
  bitmapShape(w, 8, 7);
  for (int frame = 0; frame < 5; frame++) {
    if (frame % 2 == 0) {
      place(w, 6, 1, 400, 400);
      place(w, 8, 2, 2400, 400);
    } else {
      for (uint16_t depth : {1, 2}) {
        w.beginTag(28, false);  // RemoveObject2
        w.writeU16(depth);
        w.endTag();
      }
    }
    showFrame(w);
  }
  return finish(w);
}

// An image whose decode gives another size than its header said (a decoder of the JPEG XR kind that the test
// owns: header 8 x 8, pixels 2 x 2 of opaque blue) draws nothing: the fill made from the header never reads
// the smaller pixels by its own measures.
TEST_F(StageJoinTest, PixelsOfAnotherSizeThanTheHeaderSaidAreNeverDrawn) {
  ImageDecoderHooks& hooks = jpegXrDecoderHooks();
  struct Restore {
    ImageDecoderHooks& hooks;
    const ImageDecoderHooks saved;
    ~Restore() { hooks = saved; }
  } restore{hooks, hooks};
  hooks.header = [](const uint8_t*, size_t, int32_t* w, int32_t* h, bool* alpha) {
    *w = *h = 8;
    *alpha = false;
    return true;
  };
  hooks.decode = [](const uint8_t*, size_t, BitmapBits* bits, ImageHost*) {
    if (!bits->allocBits(bm32Bit, 2, 2, nullptr, false, false)) return false;
    bits->lockBits(true);
    for (int y = 0; y < 2; y++)
      std::fill_n(reinterpret_cast<uint32_t*>(bits->lockedPixels() + y * bits->rowBytes()), 2, 0xFF0000FFu);
    bits->unlockBits();
    return true;
  };
  SwfWriter w = header(8);
  w.beginTag(21, true);
  w.writeU16(5);
  for (uint8_t b : {0x49, 0x49, 0xBC, 0x01, 0, 0, 0, 0}) w.writeByte(b);
  w.endTag();
  bitmapShape(w, 6, 5);
  place(w, 6, 1, 400, 400);
  showFrame(w);
  p->enter([&] {
    ScriptPlayer* movie = play(finish(w));
    stage->redraw();
    std::shared_ptr<FillBitmap> fill =
        static_cast<MovieImage*>(movie->findCharacter(5)->kindData.bitmap.image)->fillBitmap();
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->width(), 8) << "made from the header";
    EXPECT_FALSE(fill->lockPixels()) << "the decoded pixels are not the header's";
    EXPECT_EQ(pixel(30, 30), 0xFFFFFFFFu) << "nothing drawn over the window's white";
  });
}

// Bitmaps that are not on stage are purged and decoded again when drawn: after the player's purge of
// everything purgeable, and after 300 frames in which nothing drew them, no pixels are left and the cache
// accounts nothing; placed again, they give the same picture as the first time.
TEST_F(StageJoinTest, PurgedBitmapsAreDecodedAgainWhenDrawnAndLookTheSame) {
  p->enter([&] {
    ScriptPlayer* movie = play(twoBitmapMovie());
    stage->redraw();
    const std::vector<uint32_t> golden(canvas.pixel32(0, 0), canvas.pixel32(0, 0) + 200 * 150);
    EXPECT_EQ(pixel(30, 30), 0xFFFF0000u);
    EXPECT_EQ(pixel(60, 60), 0xFFFFFFFFu);
    EXPECT_NE(pixel(130, 30), pixel(180, 30)) << "the JPEG square is drawn beside the window's white";
    BitmapCache* cache = p->bitmapCache.get();
    EXPECT_GT(cache->bytes(1), 0u);
    auto bitsOf = [&](uint16_t id) {
      return static_cast<MovieImage*>(movie->findCharacter(id)->kindData.bitmap.image)->bits();
    };
    for (uint16_t id : {5, 7}) {
      ASSERT_NE(bitsOf(id), nullptr) << id;
      EXPECT_TRUE(bitsOf(id)->hasPixels()) << id;
    }
    for (int round = 0; round < 2; round++) {
      ASSERT_EQ(movie->seekFrame(1 + 2 * round, false), kTagExecuted);
      stage->redraw();
      if (round == 0) {
        p->lowMemoryCleanup();
      } else {
        for (int frame = 0; frame <= 300; frame++) cache->nextFrame();
      }
      for (uint16_t id : {5, 7})
        EXPECT_FALSE(bitsOf(id)->hasPixels()) << "round " << round << ", bitmap " << id;
      EXPECT_EQ(cache->bytes(), 0u) << round;
      EXPECT_EQ(cache->items(1), 0u) << round;
      ASSERT_EQ(movie->seekFrame(2 + 2 * round, false), kTagExecuted);
      stage->redraw();
      EXPECT_TRUE(std::equal(golden.begin(), golden.end(), canvas.pixel32(0, 0))) << "round " << round;
      EXPECT_GT(cache->bytes(1), 0u) << round;
    }
  });
}

// A 64 x 64 lossless bitmap (id 9) of a pattern, drawn a quarter of its size: a square of 320 twips (id 10)
// whose bitmap pixels are 5 twips wide, placed in frames 1 and 3 and removed in frame 2.
std::vector<uint8_t> reducedBitmapMovie(uint16_t side = 64) {
  SwfWriter w = header(8);
  std::vector<uint8_t> rows;
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++)
      rows.insert(rows.end(), {0xFF, uint8_t(x * 4), uint8_t(y * 4), uint8_t((x ^ y) * 4)});
  uLongf size = compressBound(uLong(rows.size()));
  std::vector<uint8_t> packed(size);
  compress(packed.data(), &size, rows.data(), uLong(rows.size()));
  w.beginTag(20, true);
  w.writeU16(9);
  w.writeByte(5);
  w.writeU16(side);
  w.writeU16(side);
  w.writeBytes(packed.data(), int64_t(size));
  w.endTag();
  w.beginTag(2, true);
  w.writeU16(10);
  w.writeRect(0, side * 5, 0, side * 5);
  w.writeByte(1);
  w.writeByte(0x43);
  w.writeU16(9);
  scaleMatrix(w, 5, 0, 0);
  squareRecords(w, side * 5);
  w.endTag();
  place(w, 10, 1, 400, 400);
  showFrame(w);
  w.beginTag(28, false);  // RemoveObject2
  w.writeU16(1);
  w.endTag();
  showFrame(w);
  place(w, 10, 1, 400, 400);
  showFrame(w);
  return finish(w);
}

// A bitmap drawn reduced is drawn from its purgeable quarter-size level; after a purge of everything the
// level is decoded straight from the tag, the full image staying undecoded, and the picture is the same.
TEST_F(StageJoinTest, AReducedBitmapDrawsFromAPurgeableLevelDecodedAtItsOwnSize) {
  p->enter(
      [&] {
        ScriptPlayer* movie = play(reducedBitmapMovie());
        stage->redraw();
        const std::vector<uint32_t> first(canvas.pixel32(0, 0), canvas.pixel32(0, 0) + 200 * 150);
        BitmapCache* cache = p->bitmapCache.get();
        EXPECT_EQ(cache->items(2), 1u)
            << "the quarter level, halved twice from the image; the half stays unbuilt";
        BitmapBits* bits = static_cast<MovieImage*>(movie->findCharacter(9)->kindData.bitmap.image)->bits();
        ASSERT_NE(bits, nullptr);
        ASSERT_NE(bits->mipChild(), nullptr);
        BitmapBits* quarter = bits->mipChild()->mipChild();
        ASSERT_NE(quarter, nullptr);
        EXPECT_EQ(quarter->getWidth(), 16);
        ASSERT_EQ(movie->seekFrame(1, false), kTagExecuted);
        stage->redraw();
        p->lowMemoryCleanup();
        EXPECT_FALSE(bits->hasPixels());
        EXPECT_FALSE(quarter->hasPixels());
        EXPECT_EQ(cache->bytes(), 0u);
        ASSERT_EQ(movie->seekFrame(2, false), kTagExecuted);
        stage->redraw();
        EXPECT_TRUE(quarter->hasPixels());
        EXPECT_FALSE(bits->hasPixels()) << "only the level was decoded";
        EXPECT_FALSE(bits->mipChild()->hasPixels());
        EXPECT_EQ(cache->bytes(1), 0u);
        EXPECT_TRUE(std::equal(first.begin(), first.end(), canvas.pixel32(0, 0))) << "the same picture";
      });
}

// A level whose rows come back with other row bytes: built from the image its rows are aligned to 32 bytes,
// decoded from the tag they are not. An 8 x 8 bitmap shown at a quarter draws the same 2 x 2 level both ways.
TEST_F(StageJoinTest, ALevelRebuiltWithOtherRowBytesDrawsTheSame) {
  p->enter([&] {
    ScriptPlayer* movie = play(reducedBitmapMovie(8));
    auto* image = static_cast<MovieImage*>(movie->findCharacter(9)->kindData.bitmap.image);
    ASSERT_NE(image->fillBitmap(), nullptr);
    BitmapBits* bits = image->bits();
    // The image decoded whole first (an image first drawn reduced decodes only its level).
    bits->lockBits(false);
    bits->unlockBits();
    stage->redraw();
    BitmapBits* quarter = bits->mipChild() ? bits->mipChild()->mipChild() : nullptr;
    ASSERT_NE(quarter, nullptr);
    EXPECT_EQ(quarter->rowBytes(), 32);
    // The level's four pixels, each the sum of a 4 x 4 block shifted right by 2, twice.
    EXPECT_EQ(pixel(20, 20), quarter->getPixel(0, 0) | 0xFF000000u);
    EXPECT_EQ(pixel(21, 21), quarter->getPixel(1, 1) | 0xFF000000u);
    const std::vector<uint32_t> first(canvas.pixel32(0, 0), canvas.pixel32(0, 0) + 200 * 150);
    ASSERT_EQ(movie->seekFrame(1, false), kTagExecuted);
    stage->redraw();
    p->lowMemoryCleanup();
    ASSERT_EQ(movie->seekFrame(2, false), kTagExecuted);
    stage->redraw();
    EXPECT_EQ(quarter->rowBytes(), 8) << "decoded from the tag";
    EXPECT_TRUE(std::equal(first.begin(), first.end(), canvas.pixel32(0, 0)));
  });
}

// PlaceObject3 with an image: the timeline places bitmap 5 itself, scaled 10 times and moved to (20, 20)
// pixels; its node shows the definition's decoded pixels.
TEST_F(StageJoinTest, ABitmapPlacedByTheTimelineShowsItsDecodedPixels) {
  SwfWriter w = header(11);
  bitmap2x2(w);
  w.beginTag(70, true);
  w.writeByte(0x06);  // a character with a matrix
  w.writeByte(0x10);  // the character is an image
  w.writeU16(1);
  w.writeU16(5);
  scaleMatrix(w, 10, 400, 400);
  w.endTag();
  showFrame(w);
  p->enter([&] {
    ScriptPlayer* movie = play(finish(w));
    SObject* node = childAt(movie->displayNode, 1);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->kind(), kPlacedBitmapChar);
    stage->redraw();
    // Each bitmap pixel covers 10 x 10 device pixels from (20, 20).
    EXPECT_EQ(pixel(25, 25), 0xFFFF0000u);
    EXPECT_EQ(pixel(35, 25), 0xFF00FF00u);
    EXPECT_EQ(pixel(25, 35), 0xFF0000FFu);
    EXPECT_EQ(pixel(35, 35), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(45, 25), 0xFFFFFFFFu) << "the window's white beside the bitmap";
    EXPECT_EQ(pixel(15, 25), 0xFFFFFFFFu);
  });
}

}  // namespace
}  // namespace tarro::testing
