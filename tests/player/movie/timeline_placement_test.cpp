// Timeline placement over a real display list: same-depth rules by version, automatic names, cached-surface
// kinds of filters, deferred removal of clips with unload handlers, the instantiation depth limit, depth
// swaps, and the frame merge of a backward jump.
#include "tests/player/movie/timeline_stage_fixture.h"

namespace coreplayer::testing {
namespace {

using tarro::testing::MovieBuilder;
using tarro::testing::tagRecord;

class PlacementTest : public StageTest {};

TEST_F(PlacementTest, SameDepthPlacementsStayInOldContentAndAreIgnoredFromVersion6) {
  for (uint8_t version : {5, 6}) {
    MovieBuilder b;
    b.version(version).tag(2, shapeTag(1)).tag(2, shapeTag(2));
    b.tag(26, place2(1, 3)).tag(26, place2(2, 3)).showFrame().end();
    ScriptPlayer* m = load(b.plain());
    ASSERT_EQ(m->seekFrame(0, false), kTagExecuted);
    std::vector<SObject*> kids = children(m->displayNode);
    if (version == 5) {
      ASSERT_EQ(kids.size(), 2u);
      EXPECT_EQ(kids[0]->character()->id, 2) << "the newer node goes before the older";
      EXPECT_EQ(kids[1]->character()->id, 1);
    } else {
      ASSERT_EQ(kids.size(), 1u);
      EXPECT_EQ(kids[0]->character()->id, 1);
    }
  }
}

TEST_F(PlacementTest, UnnamedClipsAreNumberedAndLegacyShapesStayUnnamed) {
  MovieBuilder b;
  b.version(6).tag(2, shapeTag(1)).tag(39, spriteTag(2, 1, tarro::testing::tagRecord(1, {})));
  b.tag(26, place2(2, 1)).tag(26, place2(1, 2)).tag(26, place2(2, 3)).showFrame().end();
  ScriptPlayer* m = load(b.plain());
  ASSERT_EQ(m->seekFrame(0, false), kTagExecuted);
  EXPECT_EQ(host.nameOf(childAt(m->displayNode, 1)), "instance1");
  EXPECT_EQ(host.nameOf(childAt(m->displayNode, 2)), "");
  EXPECT_EQ(host.nameOf(childAt(m->displayNode, 3)), "instance2");
  EXPECT_TRUE(childAt(m->displayNode, 1)->flags & kNodeAutoNamed);
  ScriptThread* clip = childAt(m->displayNode, 3)->timeline();
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->displayNode, childAt(m->displayNode, 3));
  EXPECT_EQ(clip->currentFrame, 0) << "a placed clip runs to its first frame";
}

TEST_F(PlacementTest, FiltersReplaceOrJoinTheSurfaceKindsByVersion) {
  ScriptPlayer* m = load(MovieBuilder().version(10).tag(2, shapeTag(1)).showFrame().end().plain());
  ASSERT_EQ(m->seekFrame(0, false), kTagExecuted);
  CharacterDef* shape = m->findCharacter(1);
  ASSERT_NE(shape, nullptr);
  struct Case {
    bool modify;
    uint32_t version;
    uint32_t kinds;
  };
  const Case cases[] = {{false, 10, 0x10}, {false, 11, 0x12}, {true, 11, 0x10}, {true, 12, 0x12}};
  int32_t depth = 1;
  for (const Case& c : cases) {
    PlaceInfo info;
    info.character = shape;
    info.thread = m;
    info.depth = depth++;
    info.version = c.version;
    info.flags =
        PlaceInfo::kCharacter | PlaceInfo::kBitmapCache | (c.modify ? 0u : uint32_t{PlaceInfo::kFilters});
    info.bitmapCache = 1;
    int filters = 0;
    info.filterList = &filters;
    SObject* node = DisplayList::placeObject(&host, m->displayNode, info);
    ASSERT_NE(node, nullptr);
    if (c.modify) {
      info.flags = PlaceInfo::kMove | PlaceInfo::kBitmapCache | PlaceInfo::kFilters;
      ASSERT_EQ(DisplayList::modifyObject(&host, m->displayNode, info), node);
    }
    ASSERT_NE(node->cachedSurface(), nullptr);
    EXPECT_EQ(node->cachedSurface()->requestFlags, c.kinds) << c.modify << " " << c.version;
    EXPECT_TRUE(node->cachedSurface()->updateFlags & CachedSurface::kUpdateFilters);
  }
  EXPECT_TRUE(host.hasCachedSurfaces);
}

TEST_F(PlacementTest, AClipWithAnUnloadHandlerWaitsAtTheComplementOfItsDepth) {
  Bytes sprite = spriteTag(2, 1, tarro::testing::tagRecord(1, {}));
  for (bool handler : {true, false}) {
    host.handlerMask = handler ? 0x4 : 0;
    ScriptPlayer* m =
        load(MovieBuilder().version(6).tag(39, sprite).tag(26, place2(2, 7)).showFrame().end().plain());
    ASSERT_EQ(m->seekFrame(0, false), kTagExecuted);
    SObject* clip = childAt(m->displayNode, 7);
    ASSERT_NE(clip, nullptr);
    host.deferredRemovals = false;
    EXPECT_EQ(DisplayList::removeObjectAtDepth(&host, m->displayNode, 7, nullptr), handler ? nullptr : clip);
    std::vector<SObject*> kids = children(m->displayNode);
    if (handler) {
      ASSERT_EQ(kids.size(), 1u);
      EXPECT_EQ(kids[0], clip);
      EXPECT_EQ(clip->depth, -8);
      EXPECT_TRUE(host.deferredRemovals);
      EXPECT_TRUE(clip->timeline()->flags & ScriptThread::kSuspended)
          << "an unloading clip no longer advances";
      EXPECT_EQ(host.lists[2]->count(), 1) << "the unload handler's call is queued";
      EXPECT_EQ(DisplayList::removeObjectAtDepth(&host, m->displayNode, 7, nullptr), nullptr);
    } else {
      EXPECT_TRUE(kids.empty());
      EXPECT_TRUE(clip->isDestroyed());
    }
  }
}

TEST_F(PlacementTest, AClipThatPlacesItselfStopsAtTheInstantiationDepthLimit) {
  // Sprite 2's first frame places sprite 2, and sprites 3 and 4 place each other.
  MovieBuilder b;
  b.version(6).tag(39, spriteTag(2, 1, [] {
                     Bytes t = tarro::testing::tagRecord(26, place2(2, 1));
                     tarro::testing::putBytes(t, tarro::testing::tagRecord(1, {}));
                     return t;
                   }()));
  b.tag(26, place2(2, 1)).showFrame().end();
  ScriptPlayer* m = load(b.plain());
  EXPECT_EQ(m->seekFrame(0, false), kTagAborted);
  EXPECT_GE(host.aborts, 1);
  EXPECT_EQ(host.instantiationDepth, 0);

  StageHost& cycleHost = other;
  MovieBuilder c;
  auto placesThenShows = [](uint16_t id) {
    Bytes t = tarro::testing::tagRecord(26, place2(id, 1));
    tarro::testing::putBytes(t, tarro::testing::tagRecord(1, {}));
    return t;
  };
  c.version(6).tag(39, spriteTag(3, 1, placesThenShows(4))).tag(39, spriteTag(4, 1, placesThenShows(3)));
  c.tag(26, place2(3, 1)).showFrame().end();
  ScriptPlayer* cyc = env.movie(&cycleHost);
  Bytes file = c.plain();
  cyc->pushStreamData(file.data(), static_cast<int32_t>(file.size()), nullptr, true);
  EXPECT_EQ(cyc->seekFrame(0, false), kTagAborted);
  EXPECT_GE(cycleHost.aborts, 1);
  env.destroy(cyc);
}

TEST_F(PlacementTest, AFanningDefinitionTreeStopsAtTheInstantiationBudget) {
  // Sprite k places two copies of sprite k - 1: 2^16 clips from one placement.
  MovieBuilder b;
  b.version(6).tag(39, spriteTag(1, 1, tagRecord(1, {})));
  for (uint16_t id = 2; id <= 17; id++) {
    Bytes inner = tagRecord(26, place2(static_cast<uint16_t>(id - 1), 1));
    tarro::testing::putBytes(inner, tagRecord(26, place2(static_cast<uint16_t>(id - 1), 2)));
    tarro::testing::putBytes(inner, tagRecord(1, {}));
    b.tag(39, spriteTag(id, 1, inner));
  }
  b.tag(26, place2(17, 1)).showFrame().end();
  host.maxInstantiations = 1000;
  ScriptPlayer* m = load(b.plain());
  EXPECT_EQ(m->seekFrame(0, false), kTagAborted);
  EXPECT_GE(host.aborts, 1);
  EXPECT_LE(host.count("place"), 1100);
}

// The pixel state of a synthesised bitmap character counts its release: the character was freed.
int releasedStates = 0;
int pixelState = 0;
void countRelease(void*) {
  releasedStates++;
}

TEST_F(PlacementTest, AMoveThatReplacesAnOwnedSynthesisedCharacterFreesTheOldOne) {
  MovieBuilder b;
  b.version(10).tag(2, shapeTag(1)).tag(39, spriteTag(2, 1, tagRecord(1, {}))).showFrame().end();
  ScriptPlayer* m = load(b.plain());
  ASSERT_EQ(m->seekFrame(0, false), kTagExecuted);
  auto synthesised = [&] {
    CharacterDef* w = createBitmapWrapper(m->findCharacter(1));
    w->kindData.bitmap.image = &pixelState;
    w->kindData.bitmap.releaseImage = countRelease;
    return w;
  };
  struct Case {
    const char* what;
    uint16_t newId;  // 0: a new synthesised character
    int freedByMove;
    bool ownsAfter;
  } cases[] = {
      {"another synthesised character", 0, 1, true},
      {"a dictionary shape", 1, 1, false},
      {"a sprite, which does not replace it", 2, 0, true},
  };
  int32_t depth = 1;
  for (const Case& c : cases) {
    releasedStates = 0;
    PlaceInfo info;
    info.character = synthesised();
    info.thread = m;
    info.depth = depth;
    info.flags = PlaceInfo::kCharacter;
    SObject* node = DisplayList::placeObject(&host, m->displayNode, info);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(info.characterTaken);
    PlaceInfo move = info;
    move.characterTaken = false;
    move.flags = PlaceInfo::kMove | PlaceInfo::kCharacter;
    move.character = c.newId ? m->findCharacter(c.newId) : synthesised();
    ASSERT_EQ(DisplayList::modifyObject(&host, m->displayNode, move), node);
    EXPECT_EQ(releasedStates, c.freedByMove) << c.what;
    EXPECT_EQ(bool(node->flags & SObject::kOwnsCharacter), c.ownsAfter) << c.what;
    if (!c.newId && !move.characterTaken) freeSynthesizedCharacter(move.character);
    ASSERT_EQ(DisplayList::removeObjectAtDepth(&host, m->displayNode, depth++, nullptr), node);
    EXPECT_EQ(releasedStates, c.newId ? 1 : 2) << c.what << ": the node frees what it owns when it goes";
  }
}

TEST_F(PlacementTest, SwapDepthsExchangesOrMovesClips) {
  Bytes sprite = spriteTag(2, 1, tarro::testing::tagRecord(1, {}));
  MovieBuilder b;
  b.version(6).tag(39, sprite).tag(26, place2(2, 1)).tag(26, place2(2, 2)).showFrame().end();
  ScriptPlayer* m = load(b.plain());
  ASSERT_EQ(m->seekFrame(0, false), kTagExecuted);
  SObject* one = childAt(m->displayNode, 1);
  SObject* two = childAt(m->displayNode, 2);
  DisplayList::swapDepths(m->displayNode, 1, m->displayNode, 2);
  EXPECT_EQ(children(m->displayNode), (std::vector<SObject*>{two, one}));
  EXPECT_EQ(one->depth, 2);
  EXPECT_EQ(one->timeline()->levelNumber, 2);
  EXPECT_TRUE(one->flags & SObject::kScriptControlled);
  DisplayList::swapDepths(m->displayNode, 2, m->displayNode, 20000);
  EXPECT_EQ(one->depth, 20000);
  EXPECT_EQ(children(m->displayNode).back(), one);
}

// Frame 0 places clip 2 at depth 1 (x 0) and shape 3 at depth 2; frame 1 moves the clip to x 200 and puts
// shape 4 at depth 2; frame 2 places shape 3 at depth 5.
Bytes threeFrames(uint8_t version) {
  MovieBuilder b;
  b.version(version).frameCount(3).tag(2, shapeTag(3)).tag(2, shapeTag(4));
  b.tag(39, spriteTag(2, 1, tarro::testing::tagRecord(1, {})));
  b.tag(26, place2(2, 1, false, 0)).tag(26, place2(3, 2)).showFrame();
  b.tag(26, place2(0, 1, true, 200)).tag(28, removeTag(2)).tag(26, place2(4, 2)).showFrame();
  b.tag(26, place2(3, 5)).showFrame().end();
  return b.plain();
}

TEST_F(PlacementTest, ABackwardJumpKeepsTheSameClipAndRebuildsTheRest) {
  ScriptPlayer* m = load(threeFrames(6));
  ASSERT_EQ(m->seekFrame(2, false), kTagExecuted);
  SObject* clip = childAt(m->displayNode, 1);
  ScriptThread* clipTimeline = clip->timeline();
  EXPECT_EQ(clip->matrix().tx, 200);
  ASSERT_EQ(children(m->displayNode).size(), 3u);

  m->gotoFrameAndStop(0);
  EXPECT_EQ(m->currentFrame, 0);
  std::vector<SObject*> kids = children(m->displayNode);
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(kids[0], clip) << "same depth, character and ratio: the clip keeps its identity";
  EXPECT_EQ(clip->timeline(), clipTimeline);
  EXPECT_EQ(clip->matrix().tx, 0) << "and takes the replayed placement";
  EXPECT_EQ(kids[1]->depth, 2);
  EXPECT_EQ(kids[1]->character()->id, 3) << "a different character is replaced";
  EXPECT_FALSE(m->playing());
  EXPECT_EQ(host.frameMerge(nullptr)->slots[1].count, 0);
}

TEST_F(PlacementTest, AFrameMergeKeepsScriptChildrenWhereTheyStood) {
  ScriptPlayer* m = load(threeFrames(10));
  ASSERT_EQ(m->seekFrame(1, false), kTagExecuted);
  CharacterDef* shape = m->findCharacter(3);
  PlaceInfo info;
  info.character = shape;
  info.thread = m;
  info.depth = kScriptChildDepth;
  SObject* scripted = DisplayList::placeObject(&host, m->displayNode, info);
  info.depth = 0x4000 + 3;
  SObject* high = DisplayList::placeObject(&host, m->displayNode, info);
  ASSERT_TRUE(scripted && high);
  m->seekFrame(0, true);
  std::vector<SObject*> kids = children(m->displayNode);
  ASSERT_EQ(kids.size(), 4u);
  EXPECT_EQ(kids.front(), scripted);
  EXPECT_EQ(kids.back(), high);
  EXPECT_EQ(kids[1]->depth, 1);
  EXPECT_EQ(kids[2]->character()->id, 3);
}

}  // namespace
}  // namespace coreplayer::testing
